#pragma once

#include <mutex>
#include <utility>

namespace qelt {

// A value set on one thread and read on others: reads return a copy taken under the lock.
template <class T>
class GuardedValue {
public:
    GuardedValue() = default;
    GuardedValue(const GuardedValue&) = delete;
    GuardedValue& operator=(const GuardedValue&) = delete;

    GuardedValue& operator=(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        return *this;
    }
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void reset() { *this = T{}; }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace qelt
