#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qelt {

class WebSocketServer;
class WebSocketConnection;

// The behaviour of one connection. The server creates one per accepted connection and calls its
// events on the server's own threads, one event at a time for a given connection.
class WebSocketBehavior {
public:
    virtual ~WebSocketBehavior() = default;

    // The connection id: 32 hexadecimal digits, unique for the life of the process.
    const std::string& id() const noexcept { return id_; }
    // Queues one text message to this connection; may be called from any thread.
    void send(std::string text) const;
    WebSocketServer& server() const noexcept { return *server_; }

    virtual void onOpen() {}
    virtual void onMessage(std::string_view data, bool binary) = 0;
    virtual void onClose() {}
    virtual void onError(const std::string& message) { (void)message; }

private:
    friend class WebSocketServer;
    std::string id_;
    WebSocketServer* server_ = nullptr;
};

// A WebSocket server over Boost.Beast serving one path. A connection is accepted only when its
// opening request names the path and presents the access key, in the query ("?key=...") or in the
// X-LuaMon-Key header; any other request is answered with an HTTP error before a frame is read.
// A failed accept (descriptor exhaustion among others) never ends the listener: it tries again a
// moment later. Connections beyond the cap are closed as soon as they are accepted, and a peer that
// has not finished its opening handshake in time is dropped, so idle sockets cannot hold the server.
class WebSocketServer : public std::enable_shared_from_this<WebSocketServer> {
public:
    using BehaviorFactory = std::function<std::unique_ptr<WebSocketBehavior>()>;

    struct Options {
        std::string address = "127.0.0.1";
        int port = 0;
        std::string path = "/";
        std::string accessKey;
        int threads = 2;
        // Messages above this size close the connection inside the library.
        std::size_t maxMessageSize = 4 * 1024 * 1024;
        // Connections open or still in their handshake; 0 means no cap.
        std::size_t maxConnections = 16;
        // Longest time from the accept to the end of the WebSocket handshake.
        std::chrono::milliseconds handshakeTimeout{10000};
    };

    WebSocketServer(Options options, BehaviorFactory factory);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Binds, listens and starts the server's threads. Throws std::runtime_error with the system's
    // message when the address cannot be bound.
    void start();
    // Closes the listener and every connection and joins the server's threads. Must not be called
    // from a connection event.
    void stop();
    bool running() const noexcept;

    // Queues a text message to the connection `id`; false when no such connection is open.
    bool send(const std::string& id, std::string text);
    std::size_t connectionCount() const;
    // Connections closed at once because the cap was reached, and accepts that failed, so far.
    std::size_t refusedCount() const;
    std::size_t failedAcceptCount() const;
    // The bound port (the chosen one when the options asked for port 0).
    int port() const noexcept;

    // The key a client presents: the X-LuaMon-Key header wins over the "key" query parameter.
    static std::string presentedKey(std::string_view target, std::string_view header);

private:
    friend class WebSocketConnection;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace qelt
