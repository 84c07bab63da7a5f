/*
 * Wraps a property set in setters that take names, for values that belong to a draw and not to a
 * material. Names become IDs through Shader::propertyToID, the same IDs that materials and the
 * global values use, which is what lets a value here take the place of theirs.
 */
#pragma once

#include <string_view>

#include "engine/render/Shader.h"
#include "engine/render/ShaderPropertySet.h"

namespace qelt {

// Values for one draw that override the material's without copying it (colours per renderer,
// matrix buffers per instanced draw). Drawing reads the block, then the material, then the globals.
class MaterialPropertyBlock {
public:
    ShaderPropertySet& properties() noexcept { return properties_; }
    const ShaderPropertySet& properties() const noexcept { return properties_; }
    // Command execution uses this to pass no block at all when there is nothing to override.
    bool isEmpty() const noexcept { return properties_.empty(); }
    void clear() { properties_.clear(); }

    void setFloat(std::string_view name, float v) { properties_.setFloat(Shader::propertyToID(name), v); }
    void setVector(std::string_view name, const Vector4& v) {
        properties_.setVector(Shader::propertyToID(name), v);
    }
    void setColor(std::string_view name, const Color& c) {
        properties_.setColor(Shader::propertyToID(name), c);
    }
    void setMatrix(std::string_view name, const Matrix4x4& m) {
        properties_.setMatrix(Shader::propertyToID(name), m);
    }
    void setTexture(std::string_view name, ShaderTexture t) {
        properties_.setTexture(Shader::propertyToID(name), std::move(t));
    }
    // The array is taken by value and moved on, so a caller that moves its own vector in avoids
    // copying the elements.
    void setVectorArray(std::string_view name, std::vector<Vector4> v) {
        properties_.setVectorArray(Shader::propertyToID(name), std::move(v));
    }
    void setMatrixArray(std::string_view name, std::vector<Matrix4x4> v) {
        properties_.setMatrixArray(Shader::propertyToID(name), std::move(v));
    }
    void setBuffer(std::string_view name, std::shared_ptr<ComputeBuffer> buffer) {
        properties_.setBuffer(Shader::propertyToID(name), std::move(buffer));
    }
    // For callers that already hold the property ID; it skips the name lookup.
    void setBuffer(int nameId, std::shared_ptr<ComputeBuffer> buffer) {
        properties_.setBuffer(nameId, std::move(buffer));
    }
    // The getters look in this block only and do not fall back to the material or the globals.
    float getFloat(std::string_view name) const { return properties_.getFloat(Shader::propertyToID(name)); }
    Color getColor(std::string_view name) const { return properties_.getColor(Shader::propertyToID(name)); }
    Vector4 getVector(std::string_view name) const {
        return properties_.getVector(Shader::propertyToID(name));
    }

private:
    ShaderPropertySet properties_;
};

}  // namespace qelt
