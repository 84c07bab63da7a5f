#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace qelt::testing {

// A programmable HTTP server on 127.0.0.1 and a free port, served by a thread of its own. Register
// handlers on `http`, then start(); the destructor stops it.
class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server* server = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start();
    void stop();
    std::string url(const std::string& path) const;

    // A hostile host: `path` answers a chunked body that never ends (until the client hangs up or
    // the server stops). `sent` counts the body bytes handed to the connection.
    void answerEndlessly(const std::string& path, std::atomic<std::uint64_t>* sent = nullptr);
    // `path` declares a body of `length` bytes and then sends filler for as long as the client reads.
    void answerWithDeclaredLength(const std::string& path, std::uint64_t length,
                                  std::atomic<std::uint64_t>* sent = nullptr);
    // For handlers that must outlast a request: they wait until the test lets them go (or stops the server).
    void holdUntilReleased() const;

    httplib::Server& http;
    int port = 0;
    std::atomic<bool> release{false};

private:
    httplib::Server own_;
    std::thread thread_;
};

}  // namespace qelt::testing
