#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace qelt {

// One log line kept for the first client.
struct LogCache {
    std::string type;  // a three-character prefix such as "12@"
    std::string log;   // the line with the delimiter appended
};

// The lines of the start-up window, kept until a client is there to receive them.
class LogCacheQueue {
public:
    void push(LogCache entry);
    // Takes every queued entry, leaving the queue empty.
    std::deque<LogCache> takeAll();
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<LogCache> entries_;
};

}  // namespace qelt
