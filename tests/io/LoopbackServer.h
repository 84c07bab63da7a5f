#pragma once

#include <httplib.h>

#include <atomic>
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
