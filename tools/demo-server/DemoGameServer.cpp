/*
 * Serves length-prefixed game messages over TCP, with the Asio handlers run on the one thread
 * inside Impl::serve. Bytes read by a Connection collect in its inbox, are cut into whole frames
 * and go to handle, whose replies pass through a write queue per connection. Impl holds what
 * connections share: the live set, the session table, which outlasts a single connection, and the
 * tick counter. bind has to precede serve, because it queues the first accept and timer wait that
 * keep the io_context busy. stop posts the teardown to that thread instead of touching the shared
 * state itself.
 */
#include "tools/demo-server/DemoGameServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace qelt {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t MaxBody = 65535;
constexpr int MaxBurst = 1000;

void appendBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The caller must guarantee four readable bytes. Each is widened to unsigned before the shift, so
// a high first byte cannot reach a sign bit.
std::uint32_t readBigEndian32(const std::uint8_t* data) {
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) |
           std::uint32_t{data[3]};
}

// One frame: the 2-byte big-endian body length, the type, the payload.
Bytes frame(std::uint8_t type, std::string_view payload) {
    // The length field tops out at 65535 with the type byte included, so a payload is cut after
    // 65534 bytes. For "hello" the body is 6 bytes and the frame is 00 06, the type and the five
    // letters.
    const std::size_t bodyLength = std::min(payload.size() + 1, MaxBody);
    Bytes out;
    out.reserve(bodyLength + 2);
    out.push_back(static_cast<std::uint8_t>(bodyLength >> 8));
    out.push_back(static_cast<std::uint8_t>(bodyLength & 0xff));
    out.push_back(type);
    out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(bodyLength - 1));
    return out;
}

Bytes frame(std::uint8_t type, const Bytes& payload) {
    return frame(type, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

// Keyed by session number rather than by connection, so the count survives a dropped socket and a
// reconnect can report it.
struct SessionState {
    // Messages of type 3 and 4 received from the client of this session.
    std::uint32_t received = 0;
};

}  // namespace

struct DemoGameServer::Impl {
    class Connection;

    explicit Impl(DemoServerOptions options) : options(std::move(options)), acceptor(io), pushTimer(io) {}

    DemoServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer pushTimer;
    std::thread thread;
    std::atomic<std::uint16_t> boundPort{0};
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> stopped{false};

    // Touched on the server's thread only.
    std::set<std::shared_ptr<Connection>> live;
    std::map<std::uint32_t, SessionState> sessions;
    // Incremented before use, so the first session is 1 and 0 can mean no session.
    std::uint32_t nextSession = 0;
    std::uint32_t ticks = 0;

    void bind();
    void accept();
    void schedulePush();
    void serve();
    void shutdown();
};

// Each pending read or write handler holds a shared_ptr to its connection, so removal from the
// live set does not destroy it under an outstanding handler.
class DemoGameServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {}

    void start() {
        error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        read();
    }

    // Can be reached more than once, for example by a close command and then by the aborted read.
    // erase returns 1 only the first time, so the connection count drops once.
    void close() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        if (server_.live.erase(shared_from_this()) > 0) server_.connections.fetch_sub(1);
    }

    void push(std::uint32_t tick) {
        if (session_ == 0) return;
        Bytes both = frame(DemoProtocol::Buff, "tick " + std::to_string(tick));
        Bytes json = frame(DemoProtocol::Json, "{\"tick\":" + std::to_string(tick) + "}");
        both.insert(both.end(), json.begin(), json.end());
        send(std::move(both));
    }

private:
    void read() {
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(chunk_), [self](const error_code& ec, std::size_t count) {
            if (ec) {
                self->close();
                return;
            }
            self->inbox_.insert(self->inbox_.end(), self->chunk_.begin(),
                                self->chunk_.begin() + static_cast<std::ptrdiff_t>(count));
            self->takeFrames();
            // A close command among the frames just taken may have closed the socket, which ends
            // the read chain here.
            if (self->socket_.is_open()) self->read();
        });
    }

    // TCP keeps no message boundaries, so a chunk may hold part of a frame or several. With 00 02
    // 05 41 00 in the inbox, the first four bytes make a ping with payload 41, at becomes 4, and
    // the last 00 waits for more input.
    void takeFrames() {
        std::size_t at = 0;
        while (inbox_.size() - at >= 2) {
            const std::size_t length = (std::size_t{inbox_[at]} << 8) | inbox_[at + 1];
            if (inbox_.size() - at - 2 < length) break;
            Bytes body(inbox_.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       inbox_.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            at += 2 + length;
            // A zero length is a complete frame without a type byte; handle reads body[0], so it
            // is skipped.
            if (!body.empty()) handle(body);
        }
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void handle(const Bytes& body) {
        const std::uint8_t type = body[0];
        const Bytes payload(body.begin() + 1, body.end());
        switch (type) {
            case DemoProtocol::Connect: {
                session_ = ++server_.nextSession;
                server_.sessions[session_] = SessionState{};
                Bytes reply{DemoProtocol::StatusOk};
                appendBigEndian32(reply, session_);
                send(frame(DemoProtocol::Connect, reply));
                break;
            }
            case DemoProtocol::Reconnect: {
                Bytes reply;
                // A payload too short to hold a session number is answered like an unknown
                // session.
                auto found = payload.size() >= 4 ? server_.sessions.find(readBigEndian32(payload.data()))
                                                 : server_.sessions.end();
                if (found == server_.sessions.end()) {
                    reply.push_back(DemoProtocol::StatusUnknownSession);
                    appendBigEndian32(reply, 0);
                } else {
                    // From here on this connection counts into the old session. If that session
                    // had received three messages of type 3 or 4, the reply payload is 00 00 00 00
                    // 03: the status, then the count.
                    session_ = found->first;
                    reply.push_back(DemoProtocol::StatusOk);
                    appendBigEndian32(reply, found->second.received);
                }
                send(frame(DemoProtocol::Reconnect, reply));
                break;
            }
            case DemoProtocol::Ping:
                send(frame(DemoProtocol::Pong, payload));
                break;
            case DemoProtocol::Buff:
                countReceived();
                command(std::string(payload.begin(), payload.end()));
                break;
            case DemoProtocol::Json:
                countReceived();
                send(frame(DemoProtocol::Json, payload));
                break;
            default:
                break;
        }
    }

    void countReceived() {
        if (session_ != 0) ++server_.sessions[session_].received;
    }

    void command(const std::string& text) {
        // Replies still queued go out first, and the last write handler then closes. With an empty
        // queue no such handler will come, so the close happens here.
        if (text == "close") {
            closeWhenSent_ = true;
            if (writes_.empty()) close();
            return;
        }
        if (text.rfind("burst ", 0) == 0) {
            // atoi gives 0 for text without a number, which leaves an empty buffer that send
            // drops. "burst 2" sends "burst 1/2" and "burst 2/2" in one write.
            int count = std::clamp(std::atoi(text.c_str() + 6), 0, MaxBurst);
            Bytes all;
            for (int i = 1; i <= count; ++i) {
                Bytes one =
                    frame(DemoProtocol::Buff, "burst " + std::to_string(i) + "/" + std::to_string(count));
                all.insert(all.end(), one.begin(), one.end());
            }
            send(std::move(all));
            return;
        }
        if (text.rfind("json ", 0) == 0) {
            send(frame(DemoProtocol::Json, std::string_view(text).substr(5)));
            return;
        }
        send(frame(DemoProtocol::Buff, "echo:" + text));
    }

    // Starts a write only if the queue was empty; otherwise the handler of the write in progress
    // gets to this buffer. Overlapping async_write calls on one socket could mix their bytes.
    void send(Bytes bytes) {
        if (bytes.empty() || !socket_.is_open()) return;
        writes_.push_back(std::move(bytes));
        if (writes_.size() == 1) write();
    }

    void write() {
        auto self = shared_from_this();
        // The operation reads the front element's memory, so that element stays queued until the
        // handler runs. Appending to a deque does not move it.
        asio::async_write(socket_, asio::buffer(writes_.front()), [self](const error_code& ec, std::size_t) {
            if (ec) {
                self->close();
                return;
            }
            self->writes_.pop_front();
            if (!self->writes_.empty())
                self->write();
            else if (self->closeWhenSent_)
                self->close();
        });
    }

    Impl& server_;
    tcp::socket socket_;
    std::array<std::uint8_t, 4096> chunk_{};
    Bytes inbox_;
    std::deque<Bytes> writes_;
    std::uint32_t session_ = 0;
    bool closeWhenSent_ = false;
};

void DemoGameServer::Impl::bind() {
    tcp::endpoint endPoint(asio::ip::make_address(options.host), options.port);
    acceptor.open(endPoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endPoint);
    acceptor.listen();
    // Read back from the socket, because a requested port of 0 is replaced by the system's choice.
    boundPort.store(acceptor.local_endpoint().port());
    accept();
    schedulePush();
}

void DemoGameServer::Impl::accept() {
    acceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error, which ends the chain.
        if (ec) return;
        auto connection = std::make_shared<Connection>(*this, std::move(socket));
        live.insert(connection);
        connections.fetch_add(1);
        connection->start();
        accept();
    });
}

void DemoGameServer::Impl::schedulePush() {
    pushTimer.expires_after(options.pushInterval);
    pushTimer.async_wait([this](const error_code& ec) {
        if (ec) return;
        ++ticks;
        for (const auto& connection : std::vector<std::shared_ptr<Connection>>(live.begin(), live.end()))
            connection->push(ticks);
        schedulePush();
    });
}

void DemoGameServer::Impl::serve() {
    io.run();
}

void DemoGameServer::Impl::shutdown() {
    asio::post(io, [this] {
        error_code ignored;
        acceptor.close(ignored);
        pushTimer.cancel();
        // close erases from live, so the loop walks a copy.
        for (const auto& connection : std::vector<std::shared_ptr<Connection>>(live.begin(), live.end()))
            connection->close();
        io.stop();
    });
}

DemoGameServer::DemoGameServer(DemoServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

DemoGameServer::~DemoGameServer() {
    stop();
}

std::uint16_t DemoGameServer::start() {
    // Binding on the caller's thread lets a failure be thrown from here before the serving thread
    // exists, and makes the port known on return.
    impl_->bind();
    impl_->thread = std::thread([this] { impl_->serve(); });
    return impl_->boundPort.load();
}

void DemoGameServer::run() {
    impl_->bind();
    impl_->serve();
}

void DemoGameServer::stop() {
    // Only the first call gets past this, so the destructor after an explicit stop does nothing
    // more.
    if (impl_->stopped.exchange(true)) return;
    impl_->shutdown();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t DemoGameServer::port() const {
    return impl_->boundPort.load();
}

std::size_t DemoGameServer::connectionCount() const {
    return impl_->connections.load();
}

}  // namespace qelt
