#pragma once

#include <functional>
#include <vector>

#include "engine/core/Behaviour.h"

namespace qelt {

class GameObject;

// Runs a list of callables when its scene object (or the listener itself) is destroyed, unless the
// application is quitting.
class GoEventListener : public Behaviour {
    QELT_OBJECT(GoEventListener)
public:
    using Callable = std::function<void()>;

    GoEventListener() = default;

    // Called in the order added; scripts see it as `onDestroy`.
    std::vector<Callable> onDestroyList;

    // The object's listener, added when it has none.
    static GoEventListener* Get(GameObject* go);
    // Always a new listener on the object.
    static GoEventListener* GetOne(GameObject* go);

    void AddCallback(Callable callable);
    // Removes the first entry made from the same script function; nothing when there is none (a
    // callable that came from C++ matches nothing).
    void RemoveCallback(const Callable& callable);

protected:
    void onDestroy() override;
};

}  // namespace qelt
