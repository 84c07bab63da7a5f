#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelt::test {

// A programmable HTTP server on 127.0.0.1 and a free port. Register handlers on `http`, then start().
class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server* server = nullptr) : http(server ? *server : own_) {}
    ~LoopbackServer() { stop(); }

    void start() {
        // One request per connection, so that stopping never waits for an idle keep-alive client.
        http.set_keep_alive_max_count(1);
        port = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it before handing the server out.
        for (int i = 0; i < 10000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        release = true;
        if (thread_.joinable()) {
            http.stop();
            thread_.join();
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // A hostile host: `path` answers a chunked body that never ends (until the client hangs up or
    // the server stops). `sent` counts the body bytes handed to the connection.
    void answerEndlessly(const std::string& path, std::atomic<std::uint64_t>* sent = nullptr) {
        http.Get(path, [this, sent](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this, sent](std::size_t, httplib::DataSink& sink) {
                static const std::string filler(64 * 1024, 'x');
                if (release || !sink.write(filler.data(), filler.size())) return false;
                if (sent) *sent += filler.size();
                return true;
            });
        });
    }
    // `path` declares a body of `length` bytes and then sends filler for as long as the client reads.
    void answerWithDeclaredLength(const std::string& path, std::uint64_t length,
                                  std::atomic<std::uint64_t>* sent = nullptr) {
        http.Get(path, [this, length, sent](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(static_cast<std::size_t>(length), "application/octet-stream",
                                     [this, sent](std::size_t, std::size_t left, httplib::DataSink& sink) {
                                         static const std::string filler(64 * 1024, 'y');
                                         std::size_t n = std::min(left, filler.size());
                                         if (release || !sink.write(filler.data(), n)) return false;
                                         if (sent) *sent += n;
                                         return true;
                                     });
        });
    }

    // For handlers that must outlast a request: they wait until the test lets them go.
    void holdUntilReleased() const {
        for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    httplib::Server& http;
    int port = 0;
    std::atomic<bool> release{false};

private:
    httplib::Server own_;
    std::thread thread_;
};

// A loopback port that refuses connections: bound, never listening, held for the test's lifetime.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    int port = 0;

private:
    int fd_ = -1;
};

} // namespace qelt::test
