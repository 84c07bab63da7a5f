#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qelt {

class WebSocketServer;

// One connected monitor client: its log filter and hot-load switch, written by the server's
// threads and read by the main thread.
class ClientController {
public:
    ClientController(std::string id, std::weak_ptr<WebSocketServer> wsm);

    const std::string id;
    // Set by "--hotload"; never switched off again.
    std::atomic<bool> hotload{false};
    const std::weak_ptr<WebSocketServer> wsm;

    // Empty until the client sends a log setting.
    std::string logMode() const;
    void setLogMode(std::string mode);

    // Sends one text message to this client; nothing happens once it or the server is gone.
    void SendToClient(std::string text) const;

private:
    mutable std::mutex mutex_;
    std::string logMode_;
};

// The connected clients by connection id, safe to enter from several threads.
class ClientControllerMap {
public:
    void add(std::shared_ptr<ClientController> client);
    void remove(const std::string& id);
    std::shared_ptr<ClientController> find(const std::string& id) const;
    // The clients in id order, as a copy that stays valid while connections come and go.
    std::vector<std::shared_ptr<ClientController>> snapshot() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ClientController>> clients_;
};

}  // namespace qelt
