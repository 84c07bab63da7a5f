/*
 * Publishes the clip node proxy to scripts, with the general node methods coming from its base.
 * Scripts construct the proxy empty and call Create to give it a node, since the getters and
 * setters work on the stored handle.
 */
#include "src/playables/AnimationClipPlayableProxy.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AvatarMask.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(AnimationClipPlayableProxy) {
    cls.base<PlayableNodeProxy>();
    cls.constructor<>();
    cls.method("Create", &AnimationClipPlayableProxy::Create);
    cls.method("GetAnimationClip", &AnimationClipPlayableProxy::GetAnimationClip);
    cls.method("GetApplyFootIK", &AnimationClipPlayableProxy::GetApplyFootIK);
    cls.method("SetApplyFootIK", &AnimationClipPlayableProxy::SetApplyFootIK);
    cls.method("GetApplyPlayableIK", &AnimationClipPlayableProxy::GetApplyPlayableIK);
    cls.method("SetApplyPlayableIK", &AnimationClipPlayableProxy::SetApplyPlayableIK);
}

}  // namespace qelt
