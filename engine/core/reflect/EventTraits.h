#pragma once

#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/reflect/TypeTraits.h"

namespace qelt {

// Lets scripts add and remove handlers of engine events; a handler added by a script is
// found again through the call target it wraps.
template <class... Args>
struct MulticastTraits<Event<Args...>> {
    using Signature = void(Args...);
    using Forwarder = typename reflect_detail::CallableSignature<Signature>::Forwarder;

    static void add(Event<Args...>& event, std::function<Signature> handler,
                    const std::shared_ptr<CallTarget>&) {
        event.add(std::move(handler));
    }
    static void remove(Event<Args...>& event, const CallTarget& target) {
        event.removeFirstIf([&](const std::function<Signature>& handler) {
            const Forwarder* f = handler.template target<Forwarder>();
            return f && f->target->sameTarget(target);
        });
    }
    static void invoke(Event<Args...>& event, Args... args) { event.invoke(args...); }
    static std::size_t count(const Event<Args...>& event) { return event.size(); }
    static void clear(Event<Args...>& event) { event.clear(); }
};

}  // namespace qelt
