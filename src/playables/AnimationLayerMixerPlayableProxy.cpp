/*
 * Publishes the layer mixer proxy to scripts. An instance starts without a node of its own; Create
 * stores one, and the layer settings then go to that node by layer index.
 */
#include "src/playables/AnimationLayerMixerPlayableProxy.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AvatarMask.h"
#include "engine/core/reflect/Registry.h"
#include "src/playables/AnimationClipPlayableProxy.h"

namespace qelt {

QELT_REFLECT(AnimationLayerMixerPlayableProxy) {
    cls.base<PlayableNodeProxy>();
    cls.constructor<>();
    cls.method("Create", &AnimationLayerMixerPlayableProxy::Create);
    cls.method("IsLayerAdditive", &AnimationLayerMixerPlayableProxy::IsLayerAdditive);
    cls.method("SetLayerAdditive", &AnimationLayerMixerPlayableProxy::SetLayerAdditive);
    cls.method("SetLayerMaskFromAvatarMask", &AnimationLayerMixerPlayableProxy::SetLayerMaskFromAvatarMask);
    // These three are inherited through PlayableNodeProxy and take clip proxies, so the clip
    // proxy's header is included above.
    cls.method("AddInputClipProxy", &AnimationLayerMixerPlayableProxy::AddInputClipProxy);
    cls.method("ConnectInputClipProxy", &AnimationLayerMixerPlayableProxy::ConnectInputClipProxy);
    cls.method("SetInputWeightClipProxy", &AnimationLayerMixerPlayableProxy::SetInputWeightClipProxy);
}

}  // namespace qelt
