/*
 * Publishes the weighted mixer proxy to scripts, which construct it empty and then call Create for
 * its node.
 */
#include "src/playables/AnimationMixerPlayableProxy.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AvatarMask.h"
#include "engine/core/reflect/Registry.h"
#include "src/playables/AnimationClipPlayableProxy.h"

namespace qelt {

QELT_REFLECT(AnimationMixerPlayableProxy) {
    cls.base<PlayableNodeProxy>();
    cls.constructor<>();
    cls.method("Create", &AnimationMixerPlayableProxy::Create);
    // This and the next two are inherited through PlayableNodeProxy; the class itself adds only
    // Create.
    cls.method("AddInputClipProxy", &AnimationMixerPlayableProxy::AddInputClipProxy);
    cls.method("ConnectInputClipProxy", &AnimationMixerPlayableProxy::ConnectInputClipProxy);
    cls.method("SetInputWeightClipProxy", &AnimationMixerPlayableProxy::SetInputWeightClipProxy);
}

}  // namespace qelt
