#include "src/diagnostics/monitor/ClientController.h"

#include "src/diagnostics/monitor/WebSocketServer.h"

namespace qelt {

ClientController::ClientController(std::string id, std::weak_ptr<WebSocketServer> wsm)
    : id(std::move(id)), wsm(std::move(wsm)) {}

std::string ClientController::logMode() const {
    std::lock_guard lock(mutex_);
    return logMode_;
}

void ClientController::setLogMode(std::string mode) {
    std::lock_guard lock(mutex_);
    logMode_ = std::move(mode);
}

void ClientController::SendToClient(std::string text) const {
    if (auto server = wsm.lock()) server->send(id, std::move(text));
}

void ClientControllerMap::add(std::shared_ptr<ClientController> client) {
    std::lock_guard lock(mutex_);
    clients_[client->id] = std::move(client);
}

void ClientControllerMap::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    clients_.erase(id);
}

std::shared_ptr<ClientController> ClientControllerMap::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ClientController>> ClientControllerMap::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<ClientController>> out;
    out.reserve(clients_.size());
    for (const auto& [id, client] : clients_) out.push_back(client);
    return out;
}

std::size_t ClientControllerMap::size() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void ClientControllerMap::clear() {
    std::lock_guard lock(mutex_);
    clients_.clear();
}

}  // namespace qelt
