#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelt {

// A failure the user should read: nothing listening, a refused key, a lost connection, a time-out.
class MonClientError : public std::runtime_error {
public:
    enum class Kind { NothingListening, WrongKey, Refused, Lost, TimedOut, Other };
    MonClientError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

// The developer's end of a monitor connection, over Boost.Beast.
class MonClient {
public:
    MonClient();
    ~MonClient();
    MonClient(const MonClient&) = delete;
    MonClient& operator=(const MonClient&) = delete;

    // Opens ws://host:port/lua presenting the key; throws MonClientError.
    void connect(const std::string& host, int port, const std::string& key,
                 std::chrono::milliseconds timeout);
    void sendFrame(std::string_view frame);
    // The next message with its delimiter removed, or nothing when the time-out passes first.
    // Throws MonClientError when the connection ends.
    std::optional<std::string> receive(std::chrono::milliseconds timeout);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelt
