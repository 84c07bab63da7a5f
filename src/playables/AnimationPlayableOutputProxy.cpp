/*
 * Publishes the animation output proxy to scripts. They construct it empty, call Create to obtain
 * an output in a graph, and then choose the source node, port and weight on it.
 */
#include "src/playables/AnimationPlayableOutputProxy.h"

#include "engine/anim/Animator.h"
#include "engine/anim/NotificationReceiver.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(AnimationPlayableOutputProxy) {
    using P = AnimationPlayableOutputProxy;
    cls.constructor<>();
    cls.method("Create", &P::Create);
    cls.method("GetPlayableOutput", &P::GetPlayableOutput);
    cls.method("GetTarget", &P::GetTarget);
    cls.method("SetTarget", &P::SetTarget);
    cls.method("GetSourcePlayable", &P::GetSourcePlayable);
    // A member pointer does not carry C++ default arguments, so the port's default of 0 is given
    // again here. It must be kept equal to the one in the header.
    cls.method("SetSourcePlayable", &P::SetSourcePlayable, defaults(0));
    cls.method("SetSourcePlayableMix", &P::SetSourcePlayableMix, defaults(0));
    // A second script name for SetSourcePlayable: it takes a node handle, unlike the Mix form
    // above, which takes a mixer proxy.
    cls.method("SetSourcePlayableClip", &P::SetSourcePlayable, defaults(0));
    cls.method("GetSourceOutputPort", &P::GetSourceOutputPort);
    cls.method("SetSourceOutputPort", &P::SetSourceOutputPort);
    cls.method("GetWeight", &P::GetWeight);
    cls.method("SetWeight", &P::SetWeight);
    cls.method("GetUserData", &P::GetUserData);
    cls.method("SetUserData", &P::SetUserData);
    cls.method("GetReferenceObject", &P::GetReferenceObject);
    cls.method("SetReferenceObject", &P::SetReferenceObject);
    cls.method("IsOutputNull", &P::IsOutputNull);
    cls.method("IsOutputValid", &P::IsOutputValid);
    cls.method("AddNotificationReceiver", &P::AddNotificationReceiver);
    cls.method("RemoveNotificationReceiver", &P::RemoveNotificationReceiver);
    cls.method("GetNotificationReceivers", &P::GetNotificationReceivers);
    cls.method("PushNotification", &P::PushNotification);
}

}  // namespace qelt
