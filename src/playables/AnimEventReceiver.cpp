/*
 * Lets scripts store a function in the callback field; PlayEffect hands it the bone name, and does
 * nothing while the field is empty.
 */
#include "src/playables/AnimEventReceiver.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void AnimEventReceiver::PlayEffect(const std::string& boneName) {
    if (!OnPlayEffect) return;
    auto callback = OnPlayEffect;  // a copy: the callback may replace itself
    callback(boneName);
}

QELT_REFLECT(AnimEventReceiver) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("OnPlayEffect", &AnimEventReceiver::OnPlayEffect);
    cls.method("PlayEffect", &AnimEventReceiver::PlayEffect);
}

}  // namespace qelt
