#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/reflect/TypeTraits.h"

namespace qelt {

// A multicast callback of the interface toolkit: listeners run in the order they were added.
// Invoking works on the listener list as it was when the call began, so listeners may add or
// remove listeners (or clear the event) while it runs; copies of an event share nothing mutable.
// A listener built from a script function remembers that function, so removing "the same
// function" takes exactly one such listener out again.
template <class... Args>
class UIEvent {
public:
    using Function = std::function<void(Args...)>;
    using ListenerId = std::uint64_t;

    UIEvent() = default;

    // Returns an id for removeListener; empty functions are ignored (id 0).
    ListenerId addListener(Function function) {
        if (!function) return 0;
        std::shared_ptr<CallTarget> target = scriptTargetOf(function);
        return add(std::move(function), std::move(target));
    }
    ListenerId addListener(Function function, std::shared_ptr<CallTarget> target) {
        if (!function) return 0;
        return add(std::move(function), std::move(target));
    }
    // Every listener of `other`, appended in its order (combining two callbacks).
    void addListeners(const UIEvent& other) {
        if (!other.listeners_ || other.listeners_->empty()) return;
        auto next = copyList();
        for (const Listener& l : *other.listeners_)
            next->push_back(Listener{++lastId_, l.function, l.target});
        listeners_ = std::move(next);
    }

    bool removeListener(ListenerId id) {
        return removeLast([id](const Listener& l) { return l.id == id; });
    }
    // Removes the last-added listener built from the same script function; a function that did not
    // come from a script matches nothing (C++ callers remove by id).
    bool removeListener(const Function& function) {
        std::shared_ptr<CallTarget> target = scriptTargetOf(function);
        return target && removeListener(*target);
    }
    bool removeListener(const CallTarget& target) {
        return removeLast([&target](const Listener& l) { return l.target && l.target->sameTarget(target); });
    }
    void removeAllListeners() { listeners_.reset(); }

    std::size_t listenerCount() const noexcept { return listeners_ ? listeners_->size() : 0; }
    bool empty() const noexcept { return listenerCount() == 0; }
    explicit operator bool() const noexcept { return !empty(); }

    // An exception thrown by a listener stops the call and propagates to the caller.
    void invoke(Args... args) const {
        std::shared_ptr<const List> snapshot = listeners_;
        if (!snapshot) return;
        for (const Listener& l : *snapshot) l.function(args...);
    }
    void operator()(Args... args) const { invoke(args...); }

private:
    struct Listener {
        ListenerId id;
        Function function;
        std::shared_ptr<CallTarget> target;
    };
    using List = std::vector<Listener>;

    static std::shared_ptr<CallTarget> scriptTargetOf(const Function& function) {
        using Forwarder = typename reflect_detail::CallableSignature<void(Args...)>::Forwarder;
#if defined(__GNUC__) && !defined(__clang__)
// g++ 12 reports its own std::function::target as reading an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
        const auto* forwarder = function.template target<Forwarder>();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        return forwarder ? forwarder->target : nullptr;
    }

    ListenerId add(Function function, std::shared_ptr<CallTarget> target) {
        auto next = copyList();
        next->push_back(Listener{++lastId_, std::move(function), std::move(target)});
        listeners_ = std::move(next);
        return lastId_;
    }

    template <class Match>
    bool removeLast(Match match) {
        if (!listeners_) return false;
        for (std::size_t i = listeners_->size(); i-- > 0;) {
            if (!match((*listeners_)[i])) continue;
            auto next = copyList();
            next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
            if (next->empty())
                listeners_.reset();
            else
                listeners_ = std::move(next);
            return true;
        }
        return false;
    }

    std::shared_ptr<List> copyList() const {
        return listeners_ ? std::make_shared<List>(*listeners_) : std::make_shared<List>();
    }

    std::shared_ptr<const List> listeners_;
    ListenerId lastId_ = 0;
};

// Lets the registry (and through it the Lua binding) add, remove and raise listeners.
template <class... Args>
struct MulticastTraits<UIEvent<Args...>> {
    using Signature = void(Args...);
    static void add(UIEvent<Args...>& event, std::function<Signature> function,
                    std::shared_ptr<CallTarget> target) {
        event.addListener(std::move(function), std::move(target));
    }
    static void remove(UIEvent<Args...>& event, const CallTarget& target) { event.removeListener(target); }
    static void invoke(UIEvent<Args...>& event, Args... args) { event.invoke(args...); }
    static std::size_t count(const UIEvent<Args...>& event) { return event.listenerCount(); }
    static void clear(UIEvent<Args...>& event) { event.removeAllListeners(); }
};

}  // namespace qelt
