#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qelt {

// The message types of the demo game server (see README.md beside this file).
struct DemoProtocol {
    static constexpr std::uint8_t Connect = 2;
    static constexpr std::uint8_t Buff = 3;
    static constexpr std::uint8_t Json = 4;
    static constexpr std::uint8_t Ping = 5;
    static constexpr std::uint8_t Pong = 6;
    static constexpr std::uint8_t Reconnect = 8;

    static constexpr std::uint8_t StatusOk = 0;
    static constexpr std::uint8_t StatusUnknownSession = 1;
};

struct DemoServerOptions {
    // Loopback unless told otherwise.
    std::string host = "127.0.0.1";
    // 0 picks a free port.
    std::uint16_t port = 0;
    // How often every connection that has shaken hands gets a pushed message of type 3 and of type 4.
    std::chrono::milliseconds pushInterval{1000};
};

// A small game server speaking the length-prefixed framing: answers connect and reconnect packets,
// pings, and a few text commands, and pushes messages on its own.
class DemoGameServer {
public:
    explicit DemoGameServer(DemoServerOptions options = {});
    ~DemoGameServer();
    DemoGameServer(const DemoGameServer&) = delete;
    DemoGameServer& operator=(const DemoGameServer&) = delete;

    // Binds and serves on a thread of its own; the bound port. Throws std::runtime_error when binding fails.
    std::uint16_t start();
    // Binds and serves on the calling thread until stop().
    void run();
    void stop();

    std::uint16_t port() const;
    std::size_t connectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelt
