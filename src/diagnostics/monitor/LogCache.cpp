#include "src/diagnostics/monitor/LogCache.h"

namespace qelt {

void LogCacheQueue::push(LogCache entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::deque<LogCache> LogCacheQueue::takeAll() {
    std::lock_guard lock(mutex_);
    std::deque<LogCache> out;
    out.swap(entries_);
    return out;
}

std::size_t LogCacheQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void LogCacheQueue::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace qelt
