/*
 * Runs one TCP connection at a time: resolving the host, connecting, sending, receiving and
 * closing. Connect reports its outcome through the flags connectback and connectbackResult. Reads
 * and writes go straight to the non-blocking descriptor on the caller's thread, and a worker
 * thread completes connects and takes over a queued send when the socket is full. The state of a
 * connection is shared with the worker's completions and guarded by its mutex, while a connection
 * id tells them whether they still belong to the layer. Socket failures while sending or receiving
 * raise IsSockeException instead of an exception.
 */
#include "src/net/SocketLayer.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include "engine/assets/Bytes.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/HostResolver.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/net/Socket.h"

namespace qelt {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using boost::system::system_error;

namespace {

// The one worker thread on which connect and send completions run.
class NetService {
public:
    static asio::io_context& context() {
        static NetService service;
        return service.io_;
    }

private:
    // Without the guard, run would return as soon as no completion is pending, and the thread
    // would end before the first connect.
    NetService() : guard_(asio::make_work_guard(io_)), thread_([this] { run(); }) {}
    // Stopping abandons completions still queued, and the join must come before io_ goes away,
    // because the thread is inside it.
    ~NetService() {
        guard_.reset();
        io_.stop();
        thread_.join();
    }

    void run() {
        for (;;) {
            try {
                // Returns normally once stopped or out of work. After a handler has thrown, run
                // may be called again without a restart, so the loop simply re-enters it.
                io_.run();
                return;
            } catch (...) {
                // Completions catch their own failures; anything else must not end the worker.
            }
        }
    }

    // The order of declaration matters: the thread uses io_ at once, so it is built last and io_
    // first.
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

// Starts at 1, because 0 in SocketFlags::currentId means no connection.
std::atomic<std::uint64_t> nextConnectionId{1};

std::string stackOf(std::string_view operation) {
    return fmt::format("at SocketLayer.{}", operation);
}

std::string messageOf(const std::exception& failure) {
    if (const auto* systemFailure = dynamic_cast<const system_error*>(&failure))
        return systemFailure->code().message();
    return failure.what();
}

std::string errorText(int error) {
    return boost::system::system_category().message(error);
}

// The text that goes after "Stack:" for a socket error: the error number right before the stack.
std::string codeAndStack(int code, std::string_view operation) {
    return std::to_string(code) + stackOf(operation);
}

std::string tagText(std::uint8_t tag) {
    return std::to_string(static_cast<unsigned>(tag));
}

std::string endPointText(const tcp::endpoint& endPoint) {
    const asio::ip::address address = endPoint.address();
    // The brackets keep the port apart from the colons of an IPv6 address, as in [::1]:80.
    if (address.is_v6()) return fmt::format("[{}]:{}", address.to_string(), endPoint.port());
    return fmt::format("{}:{}", address.to_string(), endPoint.port());
}

// Errors with which a socket reports a connection that has gone away: the state in which it polls
// readable with nothing to read.
bool isConnectionGone(int error) {
    // Receive takes these as the end of the connection and flags it without a record; other errors
    // are recorded as well.
    switch (error) {
        case ECONNRESET:
        case ECONNABORTED:
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EPIPE:
        case ENOTCONN:
        case ESHUTDOWN:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ENETRESET:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void throwErrno(const char* operation) {
    // errno is read here, so nothing that could change it may run between the failed call and this
    // one.
    throw system_error(error_code(errno, boost::system::system_category()), operation);
}

void setTimeout(int fd, int option, std::int32_t milliseconds) {
    // A value of 0 or less leaves the zero timeval, which the socket options take as no timeout.
    // 1500 ms becomes 1 s and 500000 us.
    timeval value{};
    if (milliseconds > 0) {
        value.tv_sec = milliseconds / 1000;
        value.tv_usec = (milliseconds % 1000) * 1000;
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) throwErrno("setsockopt");
}

std::optional<std::string> literalAddress(const std::string& host) {
    std::string text = host;
    // Strips the brackets of an IPv6 literal, so [::1] is parsed as ::1. The length test keeps []
    // whole, which then fails to parse and is left to the resolver.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    error_code ec;
    asio::ip::address address = asio::ip::make_address(text, ec);
    if (ec) return std::nullopt;
    return address.to_string();
}

}  // namespace

// Flags that outlive either side: the layer and each of its connections hold them through a
// shared_ptr, so a completion can still write them after the layer is gone.
struct SocketFlags {
    std::atomic<bool> IsSockeException{false};
    std::atomic<bool> connectback{false};
    std::atomic<bool> connectbackResult{false};
    // Id of the connection that is the current `client`, 0 for none: a completion of any other is stale.
    std::atomic<std::uint64_t> currentId{0};

    void endConnect(bool connected) {
        // The result goes first: a thread that sees connectback set then reads the outcome that
        // belongs to it.
        connectbackResult.store(connected);
        connectback.store(true);
    }
};

// One socket and what its completions need. The descriptor is a plain non-blocking socket that the caller's
// thread reads and writes directly; it is handed to the worker's reactor (`waiter`) only while a connect or a
// send waits for it, so that arriving data wakes nobody. `waiter` and the write queue are touched under
// `mutex` only; the caller's thread alone closes the descriptor.
struct SocketConnection {
    SocketConnection(asio::io_context& io, std::shared_ptr<SocketFlags> flags)
        : waiter(io), id(nextConnectionId.fetch_add(1)), flags(std::move(flags)) {}
    ~SocketConnection() {
        // The reactor's object would close the descriptor on its own; it is ours to close.
        endWait();
        if (fd >= 0) ::close(fd);
    }

    std::mutex mutex;
    asio::posix::stream_descriptor waiter;  // guarded by mutex
    const std::uint64_t id;
    const std::shared_ptr<SocketFlags> flags;
    int fd = -1;
    // Milliseconds, taken from ReceiveTimeout at connect; 0 or less lets sendAll wait without
    // limit.
    std::int32_t sendTimeout = 0;
    // Whether the socket reports itself connected.
    std::atomic<bool> connected{false};
    // Set by Close. The descriptor is -1 from then on, so completions test this before using it.
    bool released = false;                         // guarded by mutex
    std::deque<std::vector<std::uint8_t>> writes;  // guarded by mutex; the front is partly sent
    std::size_t frontSent = 0;                     // guarded by mutex
    // While set, new buffers are just queued, which keeps the bytes in order and leaves one wait
    // at a time.
    bool waitingToWrite = false;                   // guarded by mutex

    bool isCurrent() const { return flags->currentId.load() == id; }

    // Hands the descriptor to the reactor for one wait. Needs the mutex.
    template <class Handler>
    void awaitWritable(Handler&& handler) {
        if (!waiter.is_open()) waiter.assign(fd);
        waiter.async_wait(asio::posix::stream_descriptor::wait_write, std::forward<Handler>(handler));
    }
    // Takes the descriptor back from the reactor. Needs the mutex.
    void endWait() noexcept {
        // release hands the descriptor back open, where close would shut the socket.
        if (waiter.is_open()) waiter.release();
    }
};

namespace {

// A copy of the connect's parameters, so that the worker does not read layer fields that the
// caller's thread or a script may change meanwhile.
struct ConnectContext {
    std::string host;
    std::int32_t port = 0;
    bool isbgp = false;
    std::uint8_t tag = 0;
    std::string remote;
};

void recordConnectFailure(const ConnectContext& context, std::string_view message, std::string_view stack,
                          bool disposed) {
    // The disposed case differs in the wording of its records. With isbgp set, either case writes
    // a second record that carries host and port.
    if (disposed) {
        SocketLayer::SendAPM(fmt::format("ObjectDisposedExceptionMessage:{0} Stack:{1}", message, stack),
                             MsgType::SocketConnectException, false);
        if (context.isbgp)
            SocketLayer::SendAPM(fmt::format("ObjectDisposedExceptionHost:{0} port:{1} msg:{2}", context.host,
                                             context.port, stack),
                                 MsgType::ConnectBgpFail, false);
        return;
    }
    SocketLayer::SendAPM(fmt::format("Message:{0} Stack:{1}", message, stack),
                         MsgType::SocketConnectException, false);
    if (context.isbgp)
        SocketLayer::SendAPM(fmt::format("Host:{0} port:{1} msg:{2}", context.host, context.port, stack),
                             MsgType::ConnectBgpFail, false);
}

}  // namespace

// The completion of an asynchronous connect, on the worker thread.
static void ConnectCallback(const std::shared_ptr<SocketConnection>& connection,
                            const ConnectContext& context, error_code ec);

namespace {

// Starts the connect; its outcome always arrives through ConnectCallback on the worker thread.
void beginConnect(const std::shared_ptr<SocketConnection>& connection, const tcp::endpoint& target,
                  ConnectContext context) {
    // Held until the wait is registered: a completion that fires at once blocks on the same mutex
    // and finds the wait fully set up.
    std::lock_guard lock(connection->mutex);
    int result = ::connect(connection->fd, target.data(), static_cast<socklen_t>(target.size()));
    int error = result == 0 ? 0 : errno;
    // An interrupted connect goes on in the background like one in progress, and calling connect
    // again would not restart it; both wait until the socket is writable.
    if (error == EINPROGRESS || error == EINTR) {
        connection->awaitWritable([connection, context](const error_code& waited) {
            error_code outcome = waited;
            {
                std::lock_guard lock(connection->mutex);
                connection->endWait();
                if (!outcome && !connection->released) {
                    // Writable means just that the attempt has ended; SO_ERROR tells how, with 0
                    // for success.
                    int pending = 0;
                    socklen_t length = sizeof pending;
                    if (::getsockopt(connection->fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
                        pending = errno;
                    outcome = error_code(pending, boost::system::system_category());
                }
            }
            // Outside the block, because ConnectCallback locks the same non-recursive mutex.
            ConnectCallback(connection, context, outcome);
        });
        return;
    }
    error_code outcome = error ? error_code(error, boost::system::system_category()) : error_code();
    // Calling ConnectCallback directly would deadlock on the mutex held here; posting runs it
    // later.
    asio::post(NetService::context(),
               [connection, context, outcome] { ConnectCallback(connection, context, outcome); });
}

}  // namespace

// flags_ has to exist before the three references that bind into it.
SocketLayer::SocketLayer()
    : flags_(std::make_shared<SocketFlags>()),
      IsSockeException(flags_->IsSockeException),
      connectback(flags_->connectback),
      connectbackResult(flags_->connectbackResult) {}

SocketLayer::~SocketLayer() {
    try {
        Close();
    } catch (...) {
        // A log line that cannot be written must not escape a destructor.
    }
}

std::string IPEndPoint::ToString() const {
    if (family == AddressFamily::InterNetworkV6) return fmt::format("[{}]:{}", address, port);
    return fmt::format("{}:{}", address, port);
}

void SocketLayer::SendAPM(std::string_view recordMsg, int code, bool repeat) {
    if (IsSendApm.load()) FirstRecordMsg::Error(recordMsg, code, repeat);
}

// Ends a connect that failed before it reached the worker: the records come first, then the
// connect flags.
void SocketLayer::failConnect(const std::string& message, std::string_view stack) {
    ConnectContext context{serverHost, serverPort, _isbgp, SocketNameType, {}};
    recordConnectFailure(context, message, stack, false);
    flags_->endConnect(false);
}

void SocketLayer::Connect(const std::string& host, std::int32_t port, bool isbgp) {
    try {
        Close();
        Log::Debug("Connect Socket host:" + host + ", port:" + std::to_string(port) +
                   ",type:" + tagText(SocketNameType));
        serverHost = host;
        serverPort = port;
        _isbgp = isbgp;

        AddressFamily family = AddressFamily::Unspecified;
        std::optional<IPEndPoint> endPoint = MakeEndPoint(host, port, family);
        if (!endPoint) {
            flags_->endConnect(false);
            return;
        }
        if (isbgp) SendAPM("1", MsgType::EnterBgp, false);

        tcp::endpoint target(asio::ip::make_address(endPoint->address),
                             static_cast<unsigned short>(endPoint->port));
        if (!client_) {
            auto connection = std::make_shared<SocketConnection>(NetService::context(), flags_);
            const int domain = family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET;
            // Non-blocking lets connect return at once and leave the wait to the worker;
            // close-on-exec keeps child programs from inheriting the socket.
            connection->fd = ::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (connection->fd < 0) throwErrno("socket");
            client_ = connection;
            socket_ = std::make_shared<Socket>(*this, family);
            // Must be stored before beginConnect, or a fast completion would take itself for stale
            // and leave the connect without a result.
            flags_->currentId.store(connection->id);
            // Fixed for the life of this connection: a later change of ReceiveTimeout applies from
            // the next Connect.
            connection->sendTimeout = ReceiveTimeout;
            setTimeout(connection->fd, SO_RCVTIMEO, ReceiveTimeout);
            setTimeout(connection->fd, SO_SNDTIMEO, ReceiveTimeout);
            if (!isSupportNagle) {
                int on = 1;
                if (::setsockopt(connection->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
                    throwErrno("setsockopt");
            }
        }

        Log::Debug("Socket BeginConnect准备连接,type:" + tagText(SocketNameType));
        beginConnect(client_, target,
                     ConnectContext{serverHost, serverPort, _isbgp, SocketNameType, endPointText(target)});
        Log::Debug("Socket BeginConnect开始连接");
    } catch (const std::exception& failure) {
        // A bad port, a failed socket call or an option that cannot be set all end here, as a
        // failed connect and not as an exception for the caller.
        failConnect(messageOf(failure), stackOf("Connect"));
    }
}

static void ConnectCallback(const std::shared_ptr<SocketConnection>& connection,
                            const ConnectContext& context, error_code ec) {
    // A connect that Close has cut off, or that a newer one replaced, ends here without touching
    // the flags.
    if (!connection->isCurrent()) return;
    std::string stack = stackOf("ConnectCallback");
    try {
        bool released = false;
        {
            // Close may have run since the check above. The lock covers just this read, so logging
            // and recording do not hold up the caller's thread.
            std::lock_guard lock(connection->mutex);
            released = connection->released;
        }
        // The closing side ended this attempt, so a record is written but the connect flags stay
        // as they are.
        if (released || ec == asio::error::operation_aborted) {
            recordConnectFailure(context, "Cannot access a disposed object.", stack, true);
            return;
        }
        if (ec) throw system_error(ec);
        // Set before endConnect, so that whoever sees connectback finds the connection ready for
        // sending.
        connection->connected.store(true);
        Log::Debug("Socket sucessfully connected to：" + context.remote + ",type:" + tagText(context.tag));
        connection->flags->endConnect(true);
    } catch (const std::exception& failure) {
        recordConnectFailure(context, messageOf(failure), stack, false);
        connection->flags->endConnect(false);
    }
}

// Throws std::out_of_range for a port outside 0 to 65535; Connect turns that into a failed
// attempt. The port is tested after the lookup, so an unresolved host gives nullopt whatever the
// port. family is written on success alone.
std::optional<IPEndPoint> SocketLayer::MakeEndPoint(const std::string& host, std::int32_t port,
                                                    AddressFamily& family) {
    std::optional<std::string> address = ResolveAddress(host);
    if (!address) {
        SendAPM("域名解析不出IP", MsgType::GetHostAddresses, false);
        return std::nullopt;
    }
    if (port < 0 || port > 65535)
        throw std::out_of_range("port " + std::to_string(port) + " is outside 0 to 65535");
    asio::ip::address parsed = asio::ip::make_address(*address);
    family = parsed.is_v6() ? AddressFamily::InterNetworkV6 : AddressFamily::InterNetwork;
    return IPEndPoint{parsed.to_string(), port, family};
}

std::optional<std::string> SocketLayer::ResolveAddress(const std::string& host) {
    // A literal address skips the resolver and comes back in its normalised form, without
    // brackets.
    if (std::optional<std::string> literal = literalAddress(host)) return literal;
    return ResolveAddress1(host);
}

// Two lookups in turn on the caller's thread, the first address of either being the answer. A
// lookup that throws is recorded and counts as empty, so the second still runs; two empty ones
// give nullopt without a record.
std::optional<std::string> SocketLayer::ResolveAddress1(const std::string& host) {
    std::shared_ptr<HostResolver> resolver = HostResolver::current();
    try {
        std::vector<std::string> entry = resolver->hostEntry(host);
        if (!entry.empty()) return entry.front();
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("GetHostEntry==hostStr:{0} Message:{1} Stack:{2}", host, failure.what(),
                            stackOf("ResolveAddress1")),
                MsgType::GetHostAddresses, false);
    }
    try {
        std::vector<std::string> addresses = resolver->hostAddresses(host);
        if (!addresses.empty()) return addresses.front();
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("GetHostAddresses==hostStr:{0} Message:{1} Stack:{2}", host, failure.what(),
                            stackOf("ResolveAddress1")),
                MsgType::GetHostAddresses, false);
    }
    return std::nullopt;
}

bool SocketLayer::ConnectedSimple() const {
    return client_ && client_->connected.load();
}

bool SocketLayer::Connected() const {
    if (!ConnectedSimple()) return false;
    // Readable with no bytes waiting means that the peer has closed or the connection failed. With
    // 12 bytes waiting the answer stays true, so that they can still be read. The zero timeout
    // makes poll return at once.
    pollfd readable{client_->fd, POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0 && (readable.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        int available = 0;
        if (::ioctl(client_->fd, FIONREAD, &available) != 0 || available <= 0) return false;
    }
    return true;
}

std::int32_t SocketLayer::availableBytes() const {
    int available = 0;
    if (!client_ || client_->fd < 0 || ::ioctl(client_->fd, FIONREAD, &available) != 0) return 0;
    return available;
}

std::optional<IPEndPoint> SocketLayer::endPointOf(bool remote) const {
    if (!ConnectedSimple()) return std::nullopt;
    tcp::endpoint endPoint;
    // length goes in as the room for either address family and comes back as the size used; resize
    // then fits the endpoint to it.
    socklen_t length = static_cast<socklen_t>(endPoint.capacity());
    const int result = remote ? ::getpeername(client_->fd, endPoint.data(), &length)
                              : ::getsockname(client_->fd, endPoint.data(), &length);
    if (result != 0) return std::nullopt;
    endPoint.resize(length);
    const asio::ip::address address = endPoint.address();
    return IPEndPoint{address.to_string(), endPoint.port(),
                      address.is_v6() ? AddressFamily::InterNetworkV6 : AddressFamily::InterNetwork};
}

int SocketLayer::descriptor() const {
    return client_ ? client_->fd : -1;
}

// Returns 0 when not connected, when nothing is waiting, and when the connection has ended or
// failed; in the last case IsSockeException is raised as well, which tells it from the others.
std::int32_t SocketLayer::Receive(std::span<std::uint8_t> buffer) {
    if (!ConnectedSimple()) return 0;
    SocketConnection& connection = *client_;
    try {
        if (buffer.empty()) {
            // Nothing can be read into an empty buffer; only the closed state is worth telling.
            if (!Connected()) IsSockeException.store(true);
            return 0;
        }
        ssize_t count = ::recv(connection.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count > 0) return static_cast<std::int32_t>(count);
        // For a stream socket and a non-empty buffer, 0 bytes means that the peer has finished
        // sending.
        if (count == 0) {
            IsSockeException.store(true);
            return 0;
        }
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 0;
        if (isConnectionGone(error)) {
            IsSockeException.store(true);
            return 0;
        }
        connection.connected.store(false);
        SendAPM(
            fmt::format("Receive1==Message:{0} Stack:{1}", errorText(error), codeAndStack(error, "Receive")),
            MsgType::SocketReceiveException, false);
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("Receive2==Message:{0} Stack:{1}", failure.what(), stackOf("Receive")),
                MsgType::SocketReceiveException, false);
    }
    IsSockeException.store(true);
    return 0;
}

namespace {

// Sends all of `data` on a descriptor that may be in non-blocking mode; 0 or the error number.
int sendAll(int fd, std::span<const std::uint8_t> data, std::int32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole buffer, not for each send: with 5000 ms of which 3000 have gone,
    // the next poll waits 2000 at most.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE would by
        // default end the process.
        ssize_t count = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) return error;
        // -1 makes poll wait without limit, which is what a timeout of 0 or less asks for.
        int wait = -1;
        if (timeoutMs > 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            wait = static_cast<int>(left);
        }
        pollfd writable{fd, POLLOUT, 0};
        int ready = ::poll(&writable, 1, wait);
        if (ready == 0) return ETIMEDOUT;
        if (ready < 0 && errno != EINTR) return errno;
    }
    return 0;
}

void SendCallback(const std::shared_ptr<SocketConnection>& connection, error_code ec);

// Needs the connection's mutex. Makes the worker run SendCallback once the socket has room, and
// the captured pointer keeps the connection alive until then.
void awaitWritable(const std::shared_ptr<SocketConnection>& connection) {
    connection->waitingToWrite = true;
    connection->awaitWritable([connection](const error_code& ec) { SendCallback(connection, ec); });
}

// Writes what the socket takes now from the queued buffers; 0, EAGAIN or the error number.
// Needs the connection's mutex.
int flushWrites(SocketConnection& connection) {
    // Buffers go out in queue order. If 600 of 1000 bytes are taken, frontSent stays at 600 and
    // the next call continues there, so nothing is sent twice.
    while (!connection.writes.empty()) {
        std::vector<std::uint8_t>& front = connection.writes.front();
        while (connection.frontSent < front.size()) {
            ssize_t count = ::send(connection.fd, front.data() + connection.frontSent,
                                   front.size() - connection.frontSent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count >= 0) {
                connection.frontSent += static_cast<std::size_t>(count);
                continue;
            }
            int error = errno;
            if (error == EINTR) continue;
            return error == EWOULDBLOCK ? EAGAIN : error;
        }
        connection.writes.pop_front();
        connection.frontSent = 0;
    }
    return 0;
}

// The completion of an asynchronous send, on the worker thread: the socket has room again.
void SendCallback(const std::shared_ptr<SocketConnection>& connection, error_code ec) {
    std::string stack = stackOf("SendCallback");
    // Filled under the lock and sent after it, so that recording does not block the caller's
    // thread.
    std::string record;
    {
        std::lock_guard lock(connection->mutex);
        // The wait is over and the descriptor comes back before anything else, so that
        // awaitWritable below can hand it out again.
        connection->waitingToWrite = false;
        connection->endWait();
        try {
            if (connection->released || ec == asio::error::operation_aborted) {
                record = fmt::format("SendCallback2==Message:{0} Stack:{1}",
                                     "Cannot access a disposed object.", stack);
                connection->writes.clear();
            } else {
                if (ec) throw system_error(ec);
                int error = flushWrites(*connection);
                if (error == EAGAIN)
                    awaitWritable(connection);
                else if (error != 0) {
                    // Buffers behind a failed write could no longer follow it in order, so the
                    // queue is dropped.
                    connection->writes.clear();
                    connection->connected.store(false);
                    record = fmt::format("SendCallback1==Message:{0} Stack:{1}", errorText(error),
                                         codeAndStack(error, "SendCallback"));
                }
            }
        } catch (const system_error& failure) {
            connection->writes.clear();
            record = fmt::format("SendCallback1==Message:{0} Stack:{1}", failure.code().message(),
                                 codeAndStack(failure.code().value(), "SendCallback"));
        } catch (const std::exception& failure) {
            connection->writes.clear();
            record = fmt::format("SendCallback2==Message:{0} Stack:{1}", failure.what(), stack);
        }
    }
    if (record.empty()) return;
    SocketLayer::SendAPM(record, MsgType::SocketSendException, false);
    // A send that was cut off by closing its socket must not mark a later connection of the same layer.
    if (connection->isCurrent()) connection->flags->IsSockeException.store(true);
}

}  // namespace

// Returns once the system has taken every byte, or on failure or timeout; meanwhile the caller's
// thread waits. Without a connection the bytes are dropped silently.
void SocketLayer::SendBytes(std::span<const std::uint8_t> buffer) {
    if (!Connected()) return;
    SocketConnection& connection = *client_;
    try {
        int error = sendAll(connection.fd, buffer, connection.sendTimeout);
        if (error == 0) return;
        connection.connected.store(false);
        SendAPM(fmt::format("SendBytes1==Message:{0} Stack:{1}", errorText(error),
                            codeAndStack(error, "SendBytes")),
                MsgType::SocketSendException, false);
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("SendBytes2==Message:{0} Stack:{1}", failure.what(), stackOf("SendBytes")),
                MsgType::SocketSendException, false);
    }
    IsSockeException.store(true);
}

// Sends what fits at once on the caller's thread and leaves the rest to the worker. The bytes are
// copied, so the buffer may be reused after the call; without a connection they are dropped.
void SocketLayer::SendBytesAsync(std::span<const std::uint8_t> buffer) {
    if (!Connected()) return;
    std::shared_ptr<SocketConnection> connection = client_;
    try {
        std::lock_guard lock(connection->mutex);
        connection->writes.emplace_back(buffer.begin(), buffer.end());
        // The worker is already waiting for room, and SendCallback will flush this buffer after
        // those ahead of it, so no second wait is started.
        if (connection->waitingToWrite) return;
        int error = flushWrites(*connection);
        if (error == 0) return;
        if (error == EAGAIN) {
            awaitWritable(connection);
            return;
        }
        connection->writes.clear();
        connection->connected.store(false);
        SendAPM(fmt::format("SendBytesAsync1==Message:{0} Stack:{1}", errorText(error),
                            codeAndStack(error, "SendBytesAsync")),
                MsgType::SocketSendException, false);
    } catch (const std::exception& failure) {
        SendAPM(
            fmt::format("SendBytesAsync2==Message:{0} Stack:{1}", failure.what(), stackOf("SendBytesAsync")),
            MsgType::SocketSendException, false);
    }
    IsSockeException.store(true);
}

// Ends the connection in steps: detach it from the layer, stop the worker's wait, shut down,
// close, mark released. Bytes still queued are dropped, and a second call returns at once.
void SocketLayer::Close() {
    if (!client_) return;
    Log::Debug("Socket Close,type:" + tagText(SocketNameType));
    std::shared_ptr<SocketConnection> connection = std::move(client_);
    // A handle a script still holds reports a released socket from now on.
    if (std::shared_ptr<Socket> handle = std::exchange(socket_, nullptr)) handle->detach();
    flags_->currentId.store(0);

    // Waits for a completion that is in its locked part, so the descriptor is not closed under a
    // running send.
    std::lock_guard lock(connection->mutex);
    // A pending wait ends now; its completion finds the connection released.
    if (connection->waiter.is_open()) {
        error_code ignored;
        connection->waiter.cancel(ignored);
        // The reactor has to let go of the descriptor before it is closed below.
        connection->endWait();
    }
    // Each step has its own try, so a failure is recorded and the next ones still run; the
    // descriptor is closed even if shutdown fails.
    try {
        if (connection->connected.load() && ::shutdown(connection->fd, SHUT_RDWR) != 0)
            throwErrno("shutdown");
    } catch (const std::exception& failure) {
        connection->connected.store(false);
        SendAPM(fmt::format("Shutdown==Message:{0} Stack:{1}", messageOf(failure), stackOf("Close")),
                MsgType::SocketCloseException, false);
    }
    try {
        // The association ends here; the descriptor itself goes with the next step.
        if (connection->connected.load()) connection->connected.store(false);
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("Disconnect==Message:{0} Stack:{1}", messageOf(failure), stackOf("Close")),
                MsgType::SocketCloseException, false);
    }
    try {
        // Cleared before the close, so that even a failed close is not repeated by the destructor,
        // when the number may belong to another file.
        const int fd = std::exchange(connection->fd, -1);
        if (::close(fd) != 0) throwErrno("close");
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("Close==Message:{0} Stack:{1}", messageOf(failure), stackOf("Close")),
                MsgType::SocketCloseException, false);
    }
    try {
        // Still under the mutex: a completion sees either a working descriptor or the released
        // mark, not the state between.
        connection->released = true;
        connection->writes.clear();
    } catch (const std::exception& failure) {
        SendAPM(fmt::format("Dispose==Message:{0} Stack:{1}", messageOf(failure), stackOf("Close")),
                MsgType::SocketCloseException, false);
    }
}

namespace {

Value optionalText(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value();
}

}  // namespace

QELT_REFLECT_ENUM(AddressFamily, "AddressFamily") {
    e.value("Unspecified", AddressFamily::Unspecified);
    e.value("InterNetwork", AddressFamily::InterNetwork);
    e.value("InterNetworkV6", AddressFamily::InterNetworkV6);
}

QELT_REFLECT(IPEndPoint) {
    cls.constructor<>();
    cls.field("address", &IPEndPoint::address);
    cls.field("port", &IPEndPoint::port);
    cls.field("family", &IPEndPoint::family);
    cls.method("ToString", &IPEndPoint::ToString);
}

QELT_REFLECT(SocketLayer) {
    cls.property("client", [](const SocketLayer& s) { return s.client(); });
    cls.field("serverHost", &SocketLayer::serverHost);
    cls.field("serverPort", &SocketLayer::serverPort);
    cls.property(
        "IsSockeException", [](const SocketLayer& s) { return s.IsSockeException.load(); },
        [](SocketLayer& s, bool value) { s.IsSockeException.store(value); });
    cls.property(
        "connectback", [](const SocketLayer& s) { return s.connectback.load(); },
        [](SocketLayer& s, bool value) { s.connectback.store(value); });
    cls.property(
        "connectbackResult", [](const SocketLayer& s) { return s.connectbackResult.load(); },
        [](SocketLayer& s, bool value) { s.connectbackResult.store(value); });
    cls.field("_isbgp", &SocketLayer::_isbgp);
    cls.field("SocketNameType", &SocketLayer::SocketNameType);
    cls.field("ReceiveTimeout", &SocketLayer::ReceiveTimeout);
    cls.field("isSupportNagle", &SocketLayer::isSupportNagle);
    cls.staticProperty(
        "IsSendApm", [] { return SocketLayer::IsSendApm.load(); },
        [](bool value) { SocketLayer::IsSendApm.store(value); });

    cls.method("Connect", [](SocketLayer& s, std::string host, std::int32_t port) { s.Connect(host, port); });
    cls.method("Connect", [](SocketLayer& s, std::string host, std::int32_t port, bool isbgp) {
        s.Connect(host, port, isbgp);
    });
    cls.method("CheckConnectTimeout", &SocketLayer::CheckConnectTimeout);
    // A script's byte array is an immutable text: the bytes received come back as a second result.
    cls.method("Receive", [](SocketLayer& s, Bytes& buffer) {
        // The length of the array passed in sets the most that is read. With 1024 passed and 300
        // received, it shrinks to 300; with 0 it comes back empty.
        const std::int32_t count = s.Receive(buffer);
        buffer.resize(static_cast<std::size_t>(count));
        return count;
    });
    cls.method("SendBytes", [](SocketLayer& s, const Bytes& buffer) { s.SendBytes(buffer); });
    cls.method("SendBytesAsync", [](SocketLayer& s, const Bytes& buffer) { s.SendBytesAsync(buffer); });
    cls.property("Connected", &SocketLayer::Connected);
    cls.property("ConnectedSimple", &SocketLayer::ConnectedSimple);
    // The family is an out value, written by MakeEndPoint when the host resolves; without an
    // address the end point is null.
    cls.method("MakeEndPoint",
               [](SocketLayer& s, std::string host, std::int32_t port, AddressFamily& family) {
                   std::optional<IPEndPoint> endPoint = s.MakeEndPoint(host, port, family);
                   return endPoint ? std::make_shared<IPEndPoint>(*endPoint) : nullptr;
               });
    cls.method("ResolveAddress",
               [](SocketLayer& s, std::string host) { return optionalText(s.ResolveAddress(host)); });
    cls.method("ResolveAddress1",
               [](SocketLayer& s, std::string host) { return optionalText(s.ResolveAddress1(host)); });
    cls.staticMethod("SendAPM", [](std::string recordMsg, std::int32_t code, bool repeat) {
        SocketLayer::SendAPM(recordMsg, code, repeat);
    });
    cls.method("Close", &SocketLayer::Close);
}

}  // namespace qelt
