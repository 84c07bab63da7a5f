#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace qelt {

// The blocking network calls of the monitor's own threads: the reachability probe, the
// announcement and the local-address lookup. Host names go through the HostResolver seam.
class MonitorNetwork {
public:
    // GETs `url` and returns on an answer with a 2xx status; throws std::runtime_error with the
    // reason otherwise. `abort`, when given, ends the request early once it turns true.
    static void httpGet(const std::string& url, std::chrono::milliseconds timeout,
                        const std::atomic<bool>* abort = nullptr);

    // Opens a TCP connection to "host" or "host:port" (port 80 when none is given) and returns the
    // connection's local address as text. Throws std::runtime_error.
    static std::string localAddressVia(const std::string& gateway, std::chrono::milliseconds timeout);
};

}  // namespace qelt
