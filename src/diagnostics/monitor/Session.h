#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qelt {

class ClientController;

// One received file waiting to run on the main thread.
struct Session {
    std::string eventType;  // "change" or "remove"
    std::string luaPath;
    std::string luaCode;
    std::shared_ptr<ClientController> clientController;
};

// Filled by the server's threads, drained by the main thread in arrival order.
class SessionQueue {
public:
    void push(Session session);
    std::optional<Session> tryPop();
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<Session> sessions_;
};

}  // namespace qelt
