#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace qelt {

// Identifies one subscription of an Event; 0 is never handed out.
using EventToken = std::uint64_t;

// A multicast event. Handlers are called in the order they were added. Adding or removing
// handlers while the event is being raised is safe: a handler removed during a raise is not
// called afterwards, a handler added during a raise is first called by the next raise.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventToken add(Handler handler) {
        EventToken token = ++lastToken_;
        entries_.push_back(Entry{token, std::move(handler), false});
        return token;
    }

    // Returns false when the token is not (or no longer) subscribed.
    bool remove(EventToken token) {
        for (auto& entry : entries_) {
            if (entry.token == token && !entry.removed) {
                entry.removed = true;
                if (depth_ == 0) compact();
                return true;
            }
        }
        return false;
    }

    // Removes the first subscribed handler for which pred(handler) is true (the binding finds a
    // script's handler this way); returns false when none matches.
    template <class Pred>
    bool removeFirstIf(Pred&& pred) {
        for (auto& entry : entries_) {
            if (!entry.removed && pred(static_cast<const Handler&>(entry.handler))) {
                entry.removed = true;
                if (depth_ == 0) compact();
                return true;
            }
        }
        return false;
    }

    bool contains(EventToken token) const {
        for (const auto& entry : entries_)
            if (entry.token == token && !entry.removed) return true;
        return false;
    }

    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& entry : entries_) n += entry.removed ? 0 : 1;
        return n;
    }
    bool empty() const { return size() == 0; }

    void clear() {
        for (auto& entry : entries_) entry.removed = true;
        if (depth_ == 0) compact();
    }

    // Calls every handler; an exception thrown by a handler stops the raise and propagates.
    void invoke(Args... args) {
        Raise raise(*this);
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (entries_[i].removed) continue;
            Handler& handler = entries_[i].handler;
            handler(args...);
        }
    }

    // Calls every handler; an exception thrown by one is handed to onError and the raise goes on.
    template <class OnError>
    void invokeCatching(OnError&& onError, Args... args) {
        Raise raise(*this);
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (entries_[i].removed) continue;
            try {
                Handler& handler = entries_[i].handler;
                handler(args...);
            } catch (...) {
                onError(std::current_exception());
            }
        }
    }

private:
    struct Entry {
        EventToken token;
        Handler handler;
        bool removed;
    };

    // Keeps entries in place while any raise is running, so indices stay valid.
    struct Raise {
        explicit Raise(Event& e) : event(e) { ++event.depth_; }
        ~Raise() {
            if (--event.depth_ == 0) event.compact();
        }
        Event& event;
    };

    void compact() {
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    }

    std::vector<Entry> entries_;
    EventToken lastToken_ = 0;
    int depth_ = 0;
};

}  // namespace qelt
