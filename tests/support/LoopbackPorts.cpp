#include "tests/support/LoopbackPorts.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace qelt::testing {

namespace {

// Binds (or connects) a fresh socket to 127.0.0.1:port and closes it again; whether that worked.
bool tryPort(int port, bool connect) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopbackAddress(port);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    bool ok = (connect ? ::connect(fd, raw, sizeof address) : ::bind(fd, raw, sizeof address)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int freeLoopbackPort(int run) {
    // Each test process starts at its own place in [20000, 32000), 40 ports apart, so binaries run side by
    // side (consecutive process ids) probe different ports.
    static std::atomic<int> next{20000 + static_cast<int>(::getpid() % 300) * 40};
    while (true) {
        int first = next.fetch_add(run + 1);
        if (first + run >= 32000) {
            next = 20000;
            continue;
        }
        bool all = true;
        for (int p = first; p < first + run && all; ++p) all = tryPort(p, false);
        if (all) return first;
    }
}

bool canConnect(int port) {
    return tryPort(port, true);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qelt::testing
