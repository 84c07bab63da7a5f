/*
 * Keeps an in-memory list of devices that announce themselves over HTTP, and offers a small
 * blocking client to query such a registry. start opens the port and runs an io_context on its own
 * thread, where each connection is read, answered once and shut down. A /pulse request passes the
 * key check and goes to record, which updates the device map and reports a new entry to the
 * handler; /devices returns the map as text. The mutex guards only the map, which the serving
 * thread shares with callers of devices(). The key and the handler must therefore be set before
 * start.
 */
#include "tools/qelt-mon/MonRegistry.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "src/diagnostics/monitor/UriText.h"

namespace qelt {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct MonRegistry::Impl : std::enable_shared_from_this<MonRegistry::Impl> {
    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    int port = 0;
    std::string key;
    std::function<void(const MonDevice&)> newDevice;
    mutable std::mutex mutex;
    std::map<std::string, MonDevice> devices;

    void accept() {
        acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
            // Once an accept fails, no further one is queued.
            if (ec) return;
            self->serve(std::make_shared<beast::tcp_stream>(std::move(socket)));
            self->accept();
        });
    }

    void serve(std::shared_ptr<beast::tcp_stream> stream) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto request = std::make_shared<http::request<http::empty_body>>();
        // Set once per connection, so reading the request and writing the answer share these 10
        // seconds.
        stream->expires_after(std::chrono::seconds(10));
        // The stream, buffer and request are captured by shared_ptr because the read uses them
        // after serve has returned. The response is held by the write handler for the same reason.
        http::async_read(
            *stream, *buffer, *request,
            [self = shared_from_this(), stream, buffer, request](beast::error_code ec, std::size_t) {
                if (ec) return;
                // The overload taking an error code keeps a peer that has already gone from
                // throwing inside the handler.
                auto response = std::make_shared<http::response<http::string_body>>(
                    self->answer(*request, stream->socket().remote_endpoint(ec).address().to_string()));
                http::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {
                    beast::error_code ignored;
                    stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
                });
            });
    }

    http::response<http::string_body> answer(const http::request<http::empty_body>& request,
                                             const std::string& peer) {
        std::string_view target(request.target().data(), request.target().size());
        // Without a question mark, find returns npos and the whole target is the path.
        // "/pulse?port=8080" gives the path "/pulse" of 6 characters and a query starting at
        // position 7; "/devices" gives an empty query.
        std::string_view path = target.substr(0, target.find('?'));
        std::string_view query =
            path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view{};
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.keep_alive(false);
        if (path == "/pulse") {
            // An empty key switches the comparison off, so every pulse is recorded.
            if (!key.empty() && UriText::queryValue(query, "key") != key) {
                response.result(http::status::forbidden);
                response.body() = "wrong key";
            } else {
                record(query, peer);
                response.body() = "ok";
            }
        } else if (path == "/probe") {
            // Lets a client on the developer's network use the registry as its reachability probe.
            response.body() = "ok";
        } else if (path == "/devices") {
            std::vector<MonDevice> list;
            {
                // The lock covers only the copying; sorting and formatting work on the copy, so
                // callers of devices() wait less.
                std::lock_guard lock(mutex);
                for (const auto& [id, device] : devices) list.push_back(device);
            }
            response.body() = formatDevices(list);
        } else {
            response.result(http::status::not_found);
            response.body() = "not found";
        }
        // Derives Content-Length from the body, so it has to follow the last change to it.
        response.prepare_payload();
        return response;
    }

    void record(std::string_view query, const std::string& peer) {
        MonDevice device;
        device.ip = UriText::queryValue(query, "ip");
        // A device that does not state its address is listed under the one its connection came
        // from.
        if (device.ip.empty()) device.ip = peer;
        // atoi turns text that does not start with a number into port 0.
        device.port = std::atoi(UriText::queryValue(query, "port").c_str());
        device.type = UriText::queryValue(query, "type");
        device.name = UriText::queryValue(query, "name");
        device.model = UriText::queryValue(query, "model");
        device.project = UriText::queryValue(query, "project");
        device.platform = UriText::queryValue(query, "platform");
        device.lastSeen = std::chrono::steady_clock::now();
        bool isNew;
        {
            std::lock_guard lock(mutex);
            auto id = device.ip + ":" + std::to_string(device.port);
            // Address and port together identify a device, so two ports on one address make two
            // entries. The lookup has to precede the assignment, which creates the entry. A later
            // pulse replaces all fields, including the time last seen.
            isNew = devices.find(id) == devices.end();
            devices[id] = device;
        }
        // Called after the lock is released, so the handler may call devices() without a deadlock.
        // It runs on the serving thread, and requests wait while it works.
        if (isNew && newDevice) newDevice(device);
    }
};

MonRegistry::MonRegistry() : impl_(std::make_shared<Impl>()) {}

MonRegistry::~MonRegistry() {
    stop();
}

void MonRegistry::setKey(std::string key) {
    impl_->key = std::move(key);
}

void MonRegistry::onNewDevice(std::function<void(const MonDevice&)> handler) {
    impl_->newDevice = std::move(handler);
}

void MonRegistry::start(const std::string& address, int port) {
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("not an address: " + address);
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure
    // when the exception is built.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 ec.message());
    // Read back from the socket, because port 0 asks the system to pick one.
    impl_->port = acceptor.local_endpoint().port();
    // Queued before the thread starts, since run() returns at once when it finds no work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_] { impl->ioc.run(); });
}

// Without a running thread this does nothing, so the destructor may follow an explicit stop. It
// must not be called from the new-device handler, which runs on the very thread being joined.
void MonRegistry::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->ioc.stop();
    impl_->thread.join();
}

int MonRegistry::port() const {
    return impl_->port;
}

// Returns a copy in the order of the address and port text, unlike formatDevices, which sorts by
// time.
std::vector<MonDevice> MonRegistry::devices() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<MonDevice> list;
    for (const auto& [id, device] : impl_->devices) list.push_back(device);
    return list;
}

std::string MonRegistry::formatDevices(const std::vector<MonDevice>& devices) {
    // Newest pulse first; the argument is left unsorted, so a copy is needed.
    auto sorted = devices;
    std::sort(sorted.begin(), sorted.end(),
              [](const MonDevice& a, const MonDevice& b) { return a.lastSeen > b.lastSeen; });
    auto now = std::chrono::steady_clock::now();
    std::string out;
    for (const auto& d : sorted) {
        // The cast drops fractions: a pulse 1900 ms old shows as "1s ago".
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - d.lastSeen).count();
        out += d.ip + ":" + std::to_string(d.port) + "\t" + d.name + "\t" + d.model + "\t" + d.type + "\t" +
               d.platform + "\t" + d.project + "\t" + std::to_string(age) + "s ago\n";
    }
    return out;
}

std::string MonRegistry::fetch(const std::string& host, int port, const std::string& target,
                               std::chrono::milliseconds timeout) {
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) throw std::runtime_error("cannot resolve " + host + ": " + ec.message());
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, host);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    // One deadline covers connecting, writing and reading together; the lookup above is
    // synchronous and not part of it.
    stream.expires_after(timeout);
    stream.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
        ec = e;
        if (ec) return;
        // Each step starts the next only on success, so ec ends up with the first error or with
        // the result of the read.
        http::async_write(stream, request, [&](beast::error_code e2, std::size_t) {
            ec = e2;
            if (ec) return;
            http::async_read(stream, buffer, response, [&](beast::error_code e3, std::size_t) { ec = e3; });
        });
    });
    // Returns when the chain has finished or failed, which is why the handlers can refer to
    // locals.
    ioc.run();
    if (ec == net::error::connection_refused)
        throw std::runtime_error("nothing is listening at " + host + ":" + std::to_string(port));
    if (ec)
        throw std::runtime_error("request to " + host + ":" + std::to_string(port) +
                                 " failed: " + ec.message());
    // The body of such an answer is dropped: a refused key shows up as "registry answered HTTP
    // 403", without "wrong key".
    if (response.result() != http::status::ok)
        throw std::runtime_error("registry answered HTTP " + std::to_string(response.result_int()));
    return response.body();
}

}  // namespace qelt
