#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {

enum class ContactPhase { Enter, Stay, Exit };

// The touching collider pairs of one step against those of the step before, turned into enter,
// stay and exit events for the receivers among the components of both objects; one tracker serves
// the 3D and the 2D world. Kind names a world's types and its receivers' calls:
//   Collider, Velocity, Record (the contact record a receiver gets), TriggerHandler, CollisionHandler,
//   triggerCalls and collisionCalls: the handlers' member functions in ContactPhase order.
template <class Kind>
class ContactTracker {
public:
    using Collider = typename Kind::Collider;
    using Velocity = typename Kind::Velocity;
    using Record = typename Kind::Record;

    // Call once per step before the touching pairs are reported.
    void begin() {
        for (auto& [key, pair] : pairs_) pair.seen = pair.entered = false;
    }

    void touch(Collider* a, Collider* b, Velocity velocityA, Velocity velocityB) {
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
            pair.entered = true;
        }
    }

    // Sends this step's events once every touching pair has been reported.
    void dispatch(Engine& engine) {
        for (const Event& event : finish()) send(engine, event.pair, event.phase);
    }

private:
    struct Pair {
        Ref<Collider> a;
        Ref<Collider> b;
        Velocity velocityA{};  // before the step that found the pair touching
        Velocity velocityB{};
        bool trigger = false;
        bool seen = false;
        bool entered = false;  // first found touching in this step
    };
    struct Event {
        Pair pair;
        ContactPhase phase;
    };

    // The events of this step, on copies, since receivers may destroy objects or add colliders.
    std::vector<Event> finish() {
        std::vector<Event> events;
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            if (!it->second.seen) {
                events.push_back({it->second, ContactPhase::Exit});
                it = pairs_.erase(it);
                continue;
            }
            events.push_back({it->second, it->second.entered ? ContactPhase::Enter : ContactPhase::Stay});
            ++it;
        }
        return events;
    }

    static void send(Engine& engine, const Pair& pair, ContactPhase phase) {
        Collider* a = pair.a.get();
        Collider* b = pair.b.get();
        if (!a || !b) return;
        // A receiver may destroy either object at once, so both are held by reference.
        const Ref<GameObject> ga = a->gameObject();
        const Ref<GameObject> gb = b->gameObject();
        const auto at = static_cast<std::size_t>(phase);
        if (pair.trigger) {
            using Handler = typename Kind::TriggerHandler;
            const auto call = Kind::triggerCalls[at];
            notify<Handler>(engine, ga, [&](Handler& h) {
                if (Collider* other = pair.b.get()) (h.*call)(other);
            });
            notify<Handler>(engine, gb, [&](Handler& h) {
                if (Collider* other = pair.a.get()) (h.*call)(other);
            });
            return;
        }
        using Handler = typename Kind::CollisionHandler;
        const auto call = Kind::collisionCalls[at];
        const auto forA = record(b, a, pair.velocityB - pair.velocityA);
        const auto forB = record(a, b, pair.velocityA - pair.velocityB);
        notify<Handler>(engine, ga, [&](Handler& h) { (h.*call)(forA); });
        notify<Handler>(engine, gb, [&](Handler& h) { (h.*call)(forB); });
    }

    // The contact as the owner of `own` sees it.
    static std::shared_ptr<Record> record(Collider* other, [[maybe_unused]] Collider* own,
                                          const Velocity& relative) {
        auto collision = std::make_shared<Record>();
        collision->collider = other;
        collision->gameObject = other->gameObject();
        collision->relativeVelocity = relative;
        if constexpr (requires { collision->otherCollider; }) collision->otherCollider = own;
        return collision;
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

    using Key = std::pair<const void*, const void*>;
    std::map<Key, Pair> pairs_;
};

}  // namespace qelt
