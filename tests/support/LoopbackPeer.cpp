/*
 * Plays one side of a TCP conversation, down to the way it fails. The constructor binds a port
 * chosen by the system and arranges the behaviour of the mode. After that, accept() takes one
 * connection at a time and the other methods act on it, so it must have succeeded first. Waits for
 * a connection or for data are bounded at ten seconds, so a silent client ends in a result and not
 * a hang.
 */
#include "tests/support/LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/LoopbackPorts.h"

namespace qelt::testing {

LoopbackPeer::LoopbackPeer(Mode mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("LoopbackPeer: cannot bind");
    // Port 0 was bound, so the real number has to be read back from the socket.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The socket stays bound without listening, which refuses connects and keeps the port from
    // being taken by others.
    if (mode == Mode::Refusing) return;
    if (::listen(listener_, mode == Mode::Stalling ? 0 : 4) != 0)
        throw std::runtime_error("LoopbackPeer: cannot listen");
    if (mode == Mode::Stalling) {
        // One connection fills a queue of length 0; a second one makes sure of it.
        for (int& filler : fillers_) {
            // Non-blocking, because a connect that finds the queue full would otherwise hold up
            // the constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    } else if (mode == Mode::Resetting) {
        resetter_ = std::thread([this] {
            for (;;) {
                int client = ::accept(listener_, nullptr, nullptr);
                if (client < 0 || stop_) {
                    if (client >= 0) ::close(client);
                    break;
                }
                // Lingering for zero seconds makes close() send a reset and not an orderly end.
                linger reset{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(client);
            }
        });
    }
}

LoopbackPeer::~LoopbackPeer() {
    if (resetter_.joinable()) {
        // The flag is set before the shutdown wakes the blocked accept(), so the thread sees it
        // and leaves. The listener is closed only after the join, while no thread uses it.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        resetter_.join();
    }
    closeConnection();
    for (int filler : fillers_)
        if (filler >= 0) ::close(filler);
    ::close(listener_);
}

bool LoopbackPeer::accept() {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    // Only one connection is held, so a new one replaces the last.
    closeConnection();
    connection_ = ::accept(listener_, nullptr, nullptr);
    return connection_ >= 0;
}

void LoopbackPeer::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error, where SIGPIPE would end the test process.
        ssize_t n = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("LoopbackPeer: send failed");
        sent += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> LoopbackPeer::receive(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd ready{connection_, POLLIN, 0};
        // The ten seconds apply to each read. On a timeout, error or close the result is merely
        // shorter: asking for 10 bytes when 6 arrive gives 6.
        if (::poll(&ready, 1, 10000) <= 0) break;
        ssize_t n = ::recv(connection_, bytes.data() + got, count - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool LoopbackPeer::sawClose() {
    pollfd ready{connection_, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    std::uint8_t byte = 0;
    // Pending data makes this false and costs one byte, so read what is expected first. A reset is
    // an error, not an end of stream, and gives false too.
    return ::recv(connection_, &byte, 1, 0) == 0;
}

void LoopbackPeer::resetConnection() {
    linger abort{1, 0};
    ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    closeConnection();
}

void LoopbackPeer::closeConnection() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
}

}  // namespace qelt::testing
