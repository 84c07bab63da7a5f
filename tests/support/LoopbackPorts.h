#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>

namespace qelt::testing {

// The address 127.0.0.1:port.
sockaddr_in loopbackAddress(int port);

// A port on 127.0.0.1 that nothing is bound to right now and, with `run`, that many in a row (for
// servers that move on to the next port when one is busy). Taken from the middle of the range, away
// from the ephemeral ports the system hands out to outgoing connections.
int freeLoopbackPort(int run = 1);

// Whether a TCP connection to 127.0.0.1:port is accepted.
bool canConnect(int port);

// Polls `done` until it holds or a generous bound passes; the bound only stops a broken test from hanging.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace qelt::testing
