#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {

// The touching collider pairs of one step against those of the step before, turned into enter,
// stay and exit events; shared by the 3D and 2D worlds (C is the collider type, V its velocity).
template <class C, class V>
class ContactPairs {
public:
    enum Phase { Enter, Stay, Exit };

    struct Pair {
        Ref<C> a;
        Ref<C> b;
        V velocityA{};  // before the step that found the pair touching
        V velocityB{};
        bool trigger = false;
        bool seen = false;
    };
    struct Event {
        Pair pair;
        Phase phase;
    };

    // Call once per step before the touching pairs are reported.
    void begin() {
        for (auto& [key, pair] : pairs_) pair.seen = false;
        entered_.clear();
    }

    void touch(C* a, C* b, V velocityA, V velocityB) {
        if (b < a) std::swap(a, b), std::swap(velocityA, velocityB);
        auto [it, isNew] = pairs_.try_emplace(Key{a, b});
        Pair& pair = it->second;
        pair.seen = true;
        pair.velocityA = velocityA;
        pair.velocityB = velocityB;
        if (isNew) {
            pair.a = a;
            pair.b = b;
            pair.trigger = a->isTrigger || b->isTrigger;
            entered_.push_back(it->first);
        }
    }

    // The events of this step, on copies, since handlers may destroy objects or add colliders.
    std::vector<Event> finish() {
        std::vector<Event> events;
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            if (!it->second.seen) {
                events.push_back({it->second, Exit});
                it = pairs_.erase(it);
                continue;
            }
            const bool isNew = std::find(entered_.begin(), entered_.end(), it->first) != entered_.end();
            events.push_back({it->second, isNew ? Enter : Stay});
            ++it;
        }
        return events;
    }

    // Calls `call` on each receiver of type Handler among the components of `receiver`.
    template <class Handler, class Call>
    static void notify(Engine& engine, const Ref<GameObject>& receiver, Call call) {
        GameObject* go = receiver.get();
        if (!go) return;
        // Held by reference: an earlier receiver may destroy a later one.
        std::vector<Ref<Component>> handlers;
        for (std::size_t i = 0; i < go->componentCount(); ++i)
            if (dynamic_cast<Handler*>(go->componentAt(i))) handlers.emplace_back(go->componentAt(i));
        for (const auto& component : handlers)
            if (auto* handler = dynamic_cast<Handler*>(component.get()))
                engine.guarded([&] { call(*handler); });
    }

private:
    using Key = std::pair<const void*, const void*>;
    std::map<Key, Pair> pairs_;
    std::vector<Key> entered_;
};

}  // namespace qelt
