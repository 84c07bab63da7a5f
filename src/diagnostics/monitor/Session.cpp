/*
 * Passes sessions between threads in first-in, first-out order: each method here takes the same
 * mutex, and tryPop moves the oldest session out or returns nullopt at once when none waits.
 */
#include "src/diagnostics/monitor/Session.h"

namespace qelt {

void SessionQueue::push(Session session) {
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(session));
}

std::optional<Session> SessionQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (sessions_.empty()) return std::nullopt;
    Session session = std::move(sessions_.front());
    sessions_.pop_front();
    return session;
}

std::size_t SessionQueue::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

void SessionQueue::clear() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

}  // namespace qelt
