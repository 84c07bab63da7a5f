/*
 * Exposes the property block to scripts with its float, vector and colour accessors; matrices,
 * textures, arrays and buffers are not registered here.
 */
#include "engine/render/MaterialPropertyBlock.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Scripts make blocks and hand them to the components that fill a renderer's per-object values.
QELT_REFLECT(MaterialPropertyBlock) {
    cls.constructor<>();
    cls.property("isEmpty", &MaterialPropertyBlock::isEmpty);
    cls.method("Clear", &MaterialPropertyBlock::clear);
    // The casts name the exact signature being bound, so changing a setter's parameters in the
    // class stops this from compiling until the cast is changed as well.
    cls.method("SetFloat", static_cast<void (MaterialPropertyBlock::*)(std::string_view, float)>(
                               &MaterialPropertyBlock::setFloat));
    cls.method("SetVector", static_cast<void (MaterialPropertyBlock::*)(std::string_view, const Vector4&)>(
                                &MaterialPropertyBlock::setVector));
    cls.method("SetColor", static_cast<void (MaterialPropertyBlock::*)(std::string_view, const Color&)>(
                               &MaterialPropertyBlock::setColor));
    cls.method("GetFloat", &MaterialPropertyBlock::getFloat);
    cls.method("GetVector", &MaterialPropertyBlock::getVector);
    cls.method("GetColor", &MaterialPropertyBlock::getColor);
}

}  // namespace qelt
