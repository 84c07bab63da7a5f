/*
 * Destroys assets at once whether or not the caller asked for an immediate destroy, ignores a
 * repeated destroy, and registers the asset base and the text asset with the reflection registry.
 */
#include "engine/assets/Asset.h"

namespace qelt {

void Asset::destroyAsset() noexcept {
    if (isDestroyed()) return;
    markDestroyed();
    releaseContent();
}

void Asset::destroyObject(bool) {
    destroyAsset();
}

}  // namespace qelt

#include "engine/assets/TextAsset.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Asset) {
    cls.base<Object>();
}

QELT_REFLECT(TextAsset) {
    cls.base<Asset>();
    cls.property("text", [](const TextAsset& t) { return std::string(t.text()); });
    cls.property("bytes", [](const TextAsset& t) { return t.bytes(); });
}

}  // namespace qelt
