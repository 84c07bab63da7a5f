#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelt {

// Defined where the socket layer is implemented.
struct SocketFlags;
struct SocketConnection;
class Socket;

enum class AddressFamily { Unspecified, InterNetwork, InterNetworkV6 };

// An IP address in its numeric text form and a port.
struct IPEndPoint {
    std::string address;
    std::int32_t port = 0;
    AddressFamily family = AddressFamily::Unspecified;

    // "127.0.0.1:9000" or "[::1]:9000".
    std::string ToString() const;
};

// One TCP client connection to a game server, polled by the scripts from their frame update.
// Connect and asynchronous sends complete on the network worker thread, which only ever raises the three
// flags below, writes log lines and files records; every other operation runs on the caller's thread.
// No failure leaves this class: each becomes a record (see SendAPM) and a flag.
class SocketLayer {
    // Outlives this object while a completion is still pending, so that the worker never writes freed flags.
    std::shared_ptr<SocketFlags> flags_;

public:
    SocketLayer();
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

    std::string serverHost;
    std::int32_t serverPort = 0;
    // Raised by a receive or send failure and when the peer has closed; never lowered by the layer.
    std::atomic<bool>& IsSockeException;
    // Raised when a connect attempt has ended; connectbackResult then tells how.
    std::atomic<bool>& connectback;
    std::atomic<bool>& connectbackResult;
    bool _isbgp = false;
    std::uint8_t SocketNameType = 0;
    // Milliseconds; the receive and the send time-out of every socket that Connect creates.
    std::int32_t ReceiveTimeout = 5000;
    // When false, new sockets switch Nagle's algorithm off.
    bool isSupportNagle = false;
    // When false, SendAPM drops every record of this class.
    static inline std::atomic<bool> IsSendApm{true};

    // The handle of the current socket, none between Close and the next Connect.
    const std::shared_ptr<Socket>& client() const noexcept { return socket_; }
    // What the handle shows of the current socket: bytes waiting, an end point (the peer's when
    // remote), the descriptor; 0, none and -1 without a socket.
    std::int32_t availableBytes() const;
    std::optional<IPEndPoint> endPointOf(bool remote) const;
    int descriptor() const;

    void Connect(const std::string& host, std::int32_t port, bool isbgp = false);
    // The layer has no connect time-out of its own: the caller decides how long to wait.
    void CheckConnectTimeout() {}

    // Never waits: 0 when nothing is waiting, else one receive of at most buffer.size() bytes.
    std::int32_t Receive(std::span<std::uint8_t> buffer);
    // Blocking send of the whole buffer, bounded by the send time-out; nothing while not Connected.
    void SendBytes(std::span<const std::uint8_t> buffer);
    // Queues the whole buffer behind earlier asynchronous sends; nothing while not Connected.
    void SendBytesAsync(std::span<const std::uint8_t> buffer);

    // A socket exists, reports itself connected, and is not readable with 0 bytes available.
    bool Connected() const;
    // A socket exists and reports itself connected.
    bool ConnectedSimple() const;

    // None when the host resolves to nothing; throws std::out_of_range for a port outside 0 to 65535.
    std::optional<IPEndPoint> MakeEndPoint(const std::string& host, std::int32_t port, AddressFamily& family);
    // A literal address as it is, else the two-stage lookup.
    std::optional<std::string> ResolveAddress(const std::string& host);
    // The host-entry lookup, then the host-addresses lookup, through the process-wide HostResolver.
    std::optional<std::string> ResolveAddress1(const std::string& host);

    // Hands a record to the diagnostic queue unless IsSendApm is off.
    static void SendAPM(std::string_view recordMsg, int code, bool repeat);

    // Shutdown, disconnect, close, release; each step guarded on its own. Nothing when there is no socket.
    void Close();

private:
    void failConnect(const std::string& message, std::string_view stack);

    std::shared_ptr<SocketConnection> client_;
    std::shared_ptr<Socket> socket_;
};

}  // namespace qelt
