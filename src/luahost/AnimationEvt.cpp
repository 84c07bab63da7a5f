#include "src/luahost/AnimationEvt.h"

#include "engine/core/reflect/Registry.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

void AnimationEvt::FrameEvent(const std::shared_ptr<AnimationEvent>& evt) {
    if (!callback || CommonVar::IsQuitApp) return;
    // A copy, so that the callback may clear or replace itself while it runs.
    Callback current = callback;
    current(evt);
}

QELT_REFLECT(AnimationEvt) {
    cls.base<Behaviour>();
    cls.field("callback", &AnimationEvt::callback);
    cls.method("addListener", &AnimationEvt::addListener);
    cls.method("clearListener", &AnimationEvt::clearListener);
    cls.method("FrameEvent", &AnimationEvt::FrameEvent);
}

}  // namespace qelt
