/*
 * Destroys an asset once, marking it destroyed before releasing its content.
 */
#include "engine/io/Asset.h"

namespace qelt {

void Asset::destroyAsset() noexcept {
    if (isDestroyed()) return;
    markDestroyed();
    releaseContent();
}

void Asset::destroyObject(bool) { destroyAsset(); }

} // namespace qelt
