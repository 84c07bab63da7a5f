/*
 * Keeps callables on a scene object and runs them when the listener is destroyed. Removal has to
 * recognise a script function inside a std::function, which has no equality of its own, so it
 * compares the script targets underneath.
 */
#include "src/luahost/GoEventListener.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

namespace {

// A std::function yields its content only when asked for the exact stored type, so a C++ lambda
// gives null here. The pointer belongs to the callable and is good only as long as that lives.
const CallTarget* scriptTargetOf(const GoEventListener::Callable& callable) {
    using Forwarder = reflect_detail::CallableSignature<void()>::Forwarder;
    const auto* forwarder = callable.target<Forwarder>();
    return forwarder ? forwarder->target.get() : nullptr;
}

}  // namespace

GoEventListener* GoEventListener::Get(GameObject* go) {
    if (GoEventListener* existing = go->getComponent<GoEventListener>()) return existing;
    return go->addComponent<GoEventListener>();
}

GoEventListener* GoEventListener::GetOne(GameObject* go) {
    return go->addComponent<GoEventListener>();
}

void GoEventListener::AddCallback(Callable callable) {
    onDestroyList.push_back(std::move(callable));
}

void GoEventListener::RemoveCallback(const Callable& callable) {
    const CallTarget* target = scriptTargetOf(callable);
    if (!target) return;
    for (auto it = onDestroyList.begin(); it != onDestroyList.end(); ++it) {
        const CallTarget* entry = scriptTargetOf(*it);
        if (entry && entry->sameTarget(*target)) {
            onDestroyList.erase(it);
            return;
        }
    }
}

void GoEventListener::onDestroy() {
    if (CommonVar::IsQuitApp) return;
    // The callables may change the list while they run.
    std::vector<Callable> callables = std::move(onDestroyList);
    // A moved-from vector has no specified content, so it is emptied explicitly; callables added
    // during the run land in this list and are not part of the loop below.
    onDestroyList.clear();
    for (const Callable& callable : callables) {
        // Calling an empty std::function throws, so empty entries are skipped.
        if (callable) callable();
    }
}

QELT_REFLECT(GoEventListener) {
    cls.base<Behaviour>();
    cls.field("onDestroy", &GoEventListener::onDestroyList);
    cls.staticMethod("Get", &GoEventListener::Get);
    cls.staticMethod("GetOne", &GoEventListener::GetOne);
    cls.method("AddCallback", &GoEventListener::AddCallback);
    cls.method("RemoveCallback", &GoEventListener::RemoveCallback);
}

}  // namespace qelt
