/*
 * Forwards the life events of an element to callback lists, passing the scene object each time.
 * The relay methods override hooks of the base class; disable and destroy first ask the host
 * whether the application is quitting, while the other three do not.
 */
#include "src/ui/UILifeEventListener.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

UILifeEventListener* UILifeEventListener::Get(GameObject* go) {
    auto* listener = go->getComponent<UILifeEventListener>();
    return listener ? listener : go->addComponent<UILifeEventListener>();
}

void UILifeEventListener::relayAwake() {
    onAwake.invoke(gameObject());
}

void UILifeEventListener::relayStart() {
    onStart.invoke(gameObject());
}

void UILifeEventListener::relayEnable() {
    onEnable.invoke(gameObject());
}

void UILifeEventListener::relayDisable() {
    if (UIHostHooks::quitting()) return;
    onDisable.invoke(gameObject());
}

// The local guard's destructor empties the lists when the scope ends, so they are still filled
// while onDestroy runs. They are also emptied when quitting skips the callbacks or an exception
// leaves the method, which releases what the callbacks captured.
void UILifeEventListener::relayDestroy() {
    struct ClearAfter {
        UILifeEventListener& self;
        ~ClearAfter() {
            self.onAwake.removeAllListeners();
            self.onStart.removeAllListeners();
            self.onEnable.removeAllListeners();
            self.onDisable.removeAllListeners();
            self.onDestroy.removeAllListeners();
        }
    } clear{*this};
    if (!UIHostHooks::quitting()) onDestroy.invoke(gameObject());
}

QELT_REFLECT(UILifeEventListener) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("onAwake", &UILifeEventListener::onAwake);
    cls.field("onStart", &UILifeEventListener::onStart);
    cls.field("onEnable", &UILifeEventListener::onEnable);
    cls.field("onDisable", &UILifeEventListener::onDisable);
    cls.field("onDestroy", &UILifeEventListener::onDestroy);
    cls.staticMethod("Get", &UILifeEventListener::Get);
}

}  // namespace qelt
