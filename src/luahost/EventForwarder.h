#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/reflect/Value.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

// The common part of the components that forward N engine events of their scene object to one script
// callable, each announced by its name and passed its engine argument, while the event's flag is set.
template <class Arg, std::size_t N>
class EventForwarder : public Behaviour {
public:
    using Callback = std::function<void(const std::string& name, const Arg& other)>;

    Callback callback;
    std::array<bool, N> invoke{};

    // Empties the callback; the flags keep their values.
    void clearListener() { callback = nullptr; }

    // The flags as scripts read them (a list of booleans).
    Value invokeFlags() const {
        Value::Array flags;
        for (bool flag : invoke) flags.emplace_back(flag);
        return Value(std::move(flags));
    }

protected:
    EventForwarder() = default;

    void setListener(Callback next, const std::array<bool, N>& flags) {
        callback = std::move(next);
        invoke = flags;
    }
    void forward(std::size_t flag, const std::string& name, const Arg& other) {
        if (!invoke[flag] || !callback || CommonVar::IsQuitApp) return;
        // A copy, so that a callback may clear or replace itself (or destroy the object) while it runs.
        Callback current = callback;
        current(name, other);
    }
    void onDestroy() override { callback = nullptr; }
};

}  // namespace qelt
