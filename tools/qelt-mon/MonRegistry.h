#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qelt {

// A running client as its announcements describe it.
struct MonDevice {
    std::string ip;
    int port = 0;
    std::string type, name, model, project, platform;
    std::chrono::steady_clock::time_point lastSeen;
};

// The registry that monitors announce themselves to ("GET /pulse?ip=...&port=..."), with the list
// of the devices heard from at "GET /devices". Serves on one thread of its own.
class MonRegistry {
public:
    MonRegistry();
    ~MonRegistry();

    // Only announcements that carry this key are recorded when it is not empty.
    void setKey(std::string key);
    // Called for the first announcement of each device (from the registry's thread).
    void onNewDevice(std::function<void(const MonDevice&)> handler);

    // Binds and starts serving; throws std::runtime_error when the address cannot be bound.
    void start(const std::string& address, int port);
    void stop();
    int port() const;

    std::vector<MonDevice> devices() const;
    // The /devices body: one line per device, tab-separated, most recent first.
    static std::string formatDevices(const std::vector<MonDevice>& devices);

    // A GET to http://host:port{target}; the body, or throws std::runtime_error.
    static std::string fetch(const std::string& host, int port, const std::string& target,
                             std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace qelt
