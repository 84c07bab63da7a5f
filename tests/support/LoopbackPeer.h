#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qelt::testing {

// A raw TCP socket on 127.0.0.1 and a port of its own, behaving as the test needs:
//   Answering  listens; the test takes a connection and decides every byte it sends.
//   Refusing   bound but never listening, held for the peer's lifetime: a connect is refused.
//   Stalling   listens with its accept queue kept full: a connect stays pending (its handshake is never
//              answered) until the connecting side gives up.
//   Resetting  accepts every connection and resets it at once.
class LoopbackPeer {
public:
    enum class Mode { Answering, Refusing, Stalling, Resetting };

    explicit LoopbackPeer(Mode mode = Mode::Answering);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::int32_t port() const { return port_; }

    // Takes the next connection; false when none came.
    bool accept();
    void send(const std::vector<std::uint8_t>& bytes);
    // Reads until `count` bytes came or the peer closed.
    std::vector<std::uint8_t> receive(std::size_t count);
    // True once the client's side has closed (end of stream).
    bool sawClose();
    // Ends the connection with a reset instead of an orderly close.
    void resetConnection();
    void closeConnection();

private:
    int listener_ = -1;
    int connection_ = -1;
    int fillers_[2] = {-1, -1};
    std::int32_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread resetter_;
};

}  // namespace qelt::testing
