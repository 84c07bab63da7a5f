/*
 * Runs a WebSocket server on one io_context shared by a small pool of threads. The accept loop has
 * its own strand and so has each connection, which goes through readRequest, onRequest and
 * onAccepted and then loops between readNext and onRead, feeding the behaviour, while writes drain
 * from a queue beside it. Pending handlers own their connection; the server's map holds only weak
 * pointers, for sending by id and for the sweep in stop. The map and the open count are guarded by
 * Impl's mutex.
 */
#include "src/diagnostics/monitor/WebSocketServer.h"

#include "src/diagnostics/monitor/UriText.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qelt {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string newConnectionId() {
    // The generator is shared by all servers and threads of the process, hence the lock. Two
    // 64-bit numbers of 16 digits each plus the terminator fill the 33 bytes.
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

// Compares without an early exit, so the time taken does not tell how much of a guess was right.
bool sameKey(std::string_view given, std::string_view expected) {
    // An empty expected key matches nothing, so a server without a key refuses every request; the
    // check also keeps the modulo below from dividing by zero.
    if (expected.empty()) return false;
    // A length difference alone already decides the result: "ab" against "abc" has no differing
    // byte in the loop, but diff starts at 1.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return diff == 0;
}

// Ways a connection ends in ordinary use, a timeout included; finish reports anything else through
// onError.
bool isNormalEnd(const beast::error_code& ec) {
    return ec == websocket::error::closed || ec == net::error::eof || ec == net::error::operation_aborted ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe || ec == beast::error::timeout;
}

}  // namespace

class WebSocketConnection;

// State shared by the accept loop, the connections and the public methods. `connections` and
// `openCount` need the mutex; the atomics are read without it.
struct WebSocketServer::Impl {
    Options options;
    BehaviorFactory factory;
    WebSocketServer* owner = nullptr;
    net::io_context ioc;
    tcp::acceptor acceptor{net::make_strand(ioc)};
    // Paces the next accept after a failed one, on the acceptor's strand.
    net::steady_timer acceptRetry{acceptor.get_executor()};
    std::vector<std::thread> threads;
    // `running` lets stop do its work once per start; `stopping` tells handlers already under way
    // not to begin anything new.
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    int boundPort = 0;

    mutable std::mutex mutex;
    // Every live connection by id; `open` ones are counted and reachable by send().
    std::unordered_map<std::string, std::weak_ptr<WebSocketConnection>> connections;
    std::size_t openCount = 0;
    std::atomic<std::size_t> refused{0};
    std::atomic<std::size_t> failedAccepts{0};

    void doAccept();
    void retryAccept();
};

// One accepted socket and its behaviour. It must be owned by a shared_ptr, as its handlers capture
// shared_from_this, and it dies when the last of them is gone. open_, outbox_ and the buffers are
// used on the stream's strand only and so need no lock.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
public:
    WebSocketConnection(WebSocketServer::Impl& server, tcp::socket socket,
                        std::unique_ptr<WebSocketBehavior> behavior)
        : server_(server), ws_(std::move(socket)), behavior_(std::move(behavior)) {}

    const std::string& id() const { return behavior_->id(); }

    void run() {
        // Moves from the acceptor's strand, where run is called, to the connection's own.
        net::dispatch(ws_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
    }

    void send(std::string text) {
        auto message = std::make_shared<std::string>(std::move(text));
        // Posting lets any thread call send and keeps the messages of one caller in order.
        net::post(ws_.get_executor(), [self = shared_from_this(), message] {
            if (!self->open_) return;
            self->outbox_.push_back(message);
            // The front of the queue is the message being written, and the stream allows one write
            // at a time. A size of 1 means that none is running; otherwise the completion handler
            // in writeNext picks this message up.
            if (self->outbox_.size() == 1) self->writeNext();
        });
    }

    // Cuts the TCP connection without a WebSocket closing handshake. The pending operation then
    // fails, and its handler leads to finish or forget.
    void close() {
        net::post(ws_.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(self->ws_).close();
        });
    }

private:
    void readRequest() {
        parser_.emplace();
        // Bounds what a peer can make the server buffer before its key has been checked.
        parser_->header_limit(8192);
        parser_->body_limit(0);
        beast::get_lowest_layer(ws_).expires_after(server_.options.handshakeTimeout);
        http::async_read(
            ws_.next_layer(), buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void onRequest(beast::error_code ec) {
        // Up to onAccepted the connection is in the map but not counted as open, so a failure here
        // goes to forget and not to finish.
        if (ec) return forget();
        auto& request = parser_->get();
        std::string_view target(request.target().data(), request.target().size());
        // The query is cut off before comparing: "/lua?key=a" has the path "/lua".
        std::string_view path = target.substr(0, target.find('?'));
        if (!websocket::is_upgrade(request))
            return refuse(http::status::bad_request, "WebSocket upgrade expected");
        if (path != server_.options.path) return refuse(http::status::not_found, "no service at this path");
        auto header = request.find("X-LuaMon-Key");
        std::string_view headerKey = header == request.end()
                                         ? std::string_view{}
                                         : std::string_view(header->value().data(), header->value().size());
        if (!sameKey(WebSocketServer::presentedKey(target, headerKey), server_.options.accessKey))
            return refuse(http::status::forbidden, "wrong key");

        // The TCP stream's own deadline has to be off before the WebSocket stream's timeouts take
        // over, or both would act on the same socket.
        beast::get_lowest_layer(ws_).expires_never();
        // The rest of the handshake (the server's answer) runs under what is left of the same limit.
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.handshake_timeout = server_.options.handshakeTimeout;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, "qelt-monitor"); }));
        ws_.read_message_max(server_.options.maxMessageSize);
        // Sends each message as a single frame.
        ws_.auto_fragment(false);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code acceptError) {
            self->onAccepted(acceptError);
        });
    }

    void refuse(http::status status, std::string reason) {
        // Shared with the completion handler, since the response must live until the write has
        // ended. The deadline set in readRequest still runs, so a peer that does not read the
        // answer cannot hold the connection.
        auto response = std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
        response->set(http::field::server, "qelt-monitor");
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->keep_alive(false);
        response->body() = std::move(reason);
        response->prepare_payload();
        http::async_write(ws_.next_layer(), *response,
                          [self = shared_from_this(), response](beast::error_code, std::size_t) {
                              // Closes only the sending side, so that the peer can still read the
                              // whole response and then sees its end.
                              beast::error_code ignored;
                              beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_send,
                                                                                   ignored);
                              self->forget();
                          });
    }

    void onAccepted(beast::error_code ec) {
        if (ec) return forget();
        {
            // Counted before onOpen, so that an event which asks for connectionCount sees itself
            // included. The lock has to be released first, because connectionCount takes the same
            // mutex.
            std::lock_guard lock(server_.mutex);
            ++server_.openCount;
        }
        open_ = true;
        behavior_->onOpen();
        readNext();
    }

    // Only one read is pending at a time, and the next starts after the event has returned; that
    // is what gives a behaviour its messages one by one.
    void readNext() {
        ws_.async_read(inbox_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) return finish(ec);
        auto data = inbox_.data();
        // A view into inbox_, valid only until the consume below; a behaviour that keeps data must
        // copy it.
        std::string_view message(static_cast<const char*>(data.data()), data.size());
        try {
            behavior_->onMessage(message, ws_.got_binary());
        } catch (const std::exception& e) {
            // An exception from the behaviour is reported but does not end the connection; reading
            // goes on.
            behavior_->onError(e.what());
        }
        // async_read appends to the buffer, so a message left here would become the start of the
        // next one.
        inbox_.consume(inbox_.size());
        // A content of several megabytes should not keep its buffer for the rest of the connection.
        if (inbox_.capacity() > 2 * 1024 * 1024) inbox_.shrink_to_fit();
        readNext();
    }

    void writeNext() {
        ws_.text(true);
        // The buffer points into the front message, which therefore stays queued until the write
        // is done.
        ws_.async_write(net::buffer(*outbox_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) {
                                // A failed write only drops what is queued. The end of the
                                // connection is left to the read side, as finish is reached from
                                // onRead alone.
                                self->outbox_.clear();
                                return;
                            }
                            self->outbox_.pop_front();
                            if (!self->outbox_.empty()) self->writeNext();
                        });
    }

    // Runs once per opened connection, because no read follows it. The entry is erased and the
    // count lowered before the events, so onClose already sees the connection as gone; after an
    // abnormal end onError comes first, then onClose.
    void finish(beast::error_code ec) {
        open_ = false;
        outbox_.clear();
        {
            std::lock_guard lock(server_.mutex);
            --server_.openCount;
            server_.connections.erase(id());
        }
        if (!isNormalEnd(ec) && !server_.stopping) behavior_->onError(ec.message());
        behavior_->onClose();
    }

    // For connections that never opened: no event is raised and the open count stays untouched.
    void forget() {
        std::lock_guard lock(server_.mutex);
        server_.connections.erase(id());
    }

    // A plain reference: Impl has to outlive the connection's handlers, and each server thread
    // holds a shared pointer to it while they run.
    WebSocketServer::Impl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    std::unique_ptr<WebSocketBehavior> behavior_;
    beast::flat_buffer buffer_;
    beast::flat_buffer inbox_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::deque<std::shared_ptr<std::string>> outbox_;
    bool open_ = false;
};

// Keeps one accept pending. The handler starts the next one itself: at once after a success or a
// refusal, after a pause when the accept failed, and not at all once the server is stopping.
void WebSocketServer::Impl::doAccept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, an aborted peer, a short-lived kernel shortage: the listener stays.
            ++failedAccepts;
            return retryAccept();
        }
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            // The map also holds connections still in their handshake, so these use up the cap
            // too: with a cap of 16 and 16 entries, the next socket is closed at once.
            if (options.maxConnections > 0 && connections.size() >= options.maxConnections) {
                ++refused;
                beast::error_code ignored;
                socket.close(ignored);
                net::post(acceptor.get_executor(), [this] { doAccept(); });
                return;
            }
        }
        // Replies are small and awaited one by one, so they must not wait for coalescing.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto behavior = factory();
        // Id and server are set only after the factory has returned, so a behaviour's constructor
        // cannot use id() or server() yet.
        behavior->id_ = newConnectionId();
        behavior->server_ = owner;
        auto connection =
            std::make_shared<WebSocketConnection>(*this, std::move(socket), std::move(behavior));
        {
            // Checked under the lock that stop() takes, so no connection slips past the closing sweep.
            std::lock_guard lock(mutex);
            if (stopping) return;
            connections.emplace(connection->id(), connection);
        }
        connection->run();
        doAccept();
    });
}

void WebSocketServer::Impl::retryAccept() {
    // A pending connection that could not be taken stays queued, so an immediate retry would spin.
    acceptRetry.expires_after(std::chrono::milliseconds(50));
    acceptRetry.async_wait([this](beast::error_code ec) {
        // Cancelling the timer in stop arrives here as an error and ends the loop.
        if (!ec && !stopping) doAccept();
    });
}

void WebSocketBehavior::send(std::string text) const {
    if (server_) server_->send(id_, std::move(text));
}

WebSocketServer::WebSocketServer(Options options, BehaviorFactory factory) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->factory = std::move(factory);
    impl_->owner = this;
}

// stop joins the threads, so no event can use the raw owner pointer once the server is gone.
WebSocketServer::~WebSocketServer() {
    stop();
}

void WebSocketServer::start() {
    if (impl_->running) return;
    auto& acceptor = impl_->acceptor;
    beast::error_code ec;
    // A literal IP address is taken as it is; anything else is resolved as a host name, blocking
    // the caller, and the first result is used.
    net::ip::address address = net::ip::make_address(impl_->options.address, ec);
    if (ec) {
        tcp::resolver resolver(impl_->ioc);
        auto results = resolver.resolve(impl_->options.address, "", ec);
        if (ec || results.empty()) throw std::runtime_error(ec ? ec.message() : "address not found");
        address = results.begin()->endpoint().address();
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->options.port));
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so `ec` keeps the first error.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        // Closed again so that a later start can open it anew; `running` is still false at this
        // point.
        acceptor.close(ignored);
        throw std::runtime_error(ec.message());
    }
    impl_->boundPort = acceptor.local_endpoint().port();
    impl_->stopping = false;
    impl_->running = true;
    // The first accept must be pending before the threads start, since run() returns at once when
    // the io_context has no work.
    impl_->doAccept();
    int count = impl_->options.threads < 1 ? 1 : impl_->options.threads;
    for (int i = 0; i < count; ++i) impl_->threads.emplace_back([impl = impl_] { impl->ioc.run(); });
}

void WebSocketServer::stop() {
    // A second or concurrent call returns here at once, without waiting for the threads.
    if (!impl_->running.exchange(false)) return;
    // The timer and the acceptor are also used by the accept handlers, so they are touched on the
    // same strand.
    net::post(impl_->acceptor.get_executor(), [impl = impl_] {
        beast::error_code ignored;
        impl->acceptRetry.cancel();
        impl->acceptor.close(ignored);
    });
    std::vector<std::shared_ptr<WebSocketConnection>> live;
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex: doAccept has either registered its connection already, and the loop
        // below finds it, or sees the flag and drops it.
        impl_->stopping = true;
        for (auto& [id, weak] : impl_->connections)
            if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
    for (auto& connection : live) connection->close();
    live.clear();
    // Every operation ends once its socket is closed, so the threads run out of work and return.
    for (auto& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    // An io_context that ran out of work stays stopped; without this a new start would get threads
    // that return immediately.
    impl_->ioc.restart();
}

bool WebSocketServer::running() const noexcept {
    return impl_->running;
}

bool WebSocketServer::send(const std::string& id, std::string text) {
    std::shared_ptr<WebSocketConnection> connection;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->connections.find(id);
        if (it != impl_->connections.end()) connection = it->second.lock();
    }
    if (!connection) return false;
    connection->send(std::move(text));
    // True only means that the text was handed over: a connection still in its handshake, or one
    // that has just ended, drops it on its strand.
    return true;
}

// Counts opened connections only, unlike the cap, which counts handshakes as well.
std::size_t WebSocketServer::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->openCount;
}

std::size_t WebSocketServer::refusedCount() const {
    return impl_->refused;
}

std::size_t WebSocketServer::failedAcceptCount() const {
    return impl_->failedAccepts;
}

int WebSocketServer::port() const noexcept {
    return impl_->boundPort;
}

std::string WebSocketServer::presentedKey(std::string_view target, std::string_view header) {
    // The header is taken literally, while the query value is unescaped: "/lua?key=a%20b" presents
    // "a b".
    if (!header.empty()) return std::string(header);
    std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    return UriText::queryValue(target.substr(question + 1), "key");
}

}  // namespace qelt
