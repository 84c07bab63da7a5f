/*
 * Stores what a draw needs besides geometry: a shader, values keyed by property ID, keyword names
 * and an optional queue. Accessors that take a name turn it into an ID through
 * Shader::propertyToID and pass it on to the property set. RenderContext reads the same set by ID,
 * and chooses the shader variant from the keywords.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderPropertySet.h"

namespace qelt {

// A shader with its property values, enabled keywords and render queue. Copies (the copy
// constructor) share the shader and start with the same values, then change independently.
class Material : public Object {
    QELT_OBJECT(Material)
public:
    // A colour property "_Color" starts white so that an untouched material shows its texture.
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material& other);

    const std::shared_ptr<Shader>& shader() const noexcept { return shader_; }
    // Only the shader changes: the values, keywords, queue override and object name stay as they
    // were.
    void setShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

    // The shader's queue unless set (-1 puts it back to the shader's).
    int renderQueue() const;
    // Any negative value, not just -1, makes renderQueue() use the shader's queue.
    void setRenderQueue(int queue) { queue_ = queue; }

    // Gives direct access by ID, which skips the name lookup that the setters below do on each
    // call.
    ShaderPropertySet& properties() noexcept { return properties_; }
    const ShaderPropertySet& properties() const noexcept { return properties_; }

    void setFloat(std::string_view name, float v) { properties_.setFloat(Shader::propertyToID(name), v); }
    void setInt(std::string_view name, int v) { properties_.setInt(Shader::propertyToID(name), v); }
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
    // The property set receives a shared handle, so the material is one of the buffer's owners.
    void setBuffer(std::string_view name, std::shared_ptr<ComputeBuffer> buffer) {
        properties_.setBuffer(Shader::propertyToID(name), std::move(buffer));
    }
    float getFloat(std::string_view name) const { return properties_.getFloat(Shader::propertyToID(name)); }
    Vector4 getVector(std::string_view name) const {
        return properties_.getVector(Shader::propertyToID(name));
    }
    Color getColor(std::string_view name) const { return properties_.getColor(Shader::propertyToID(name)); }
    Matrix4x4 getMatrix(std::string_view name) const {
        return properties_.getMatrix(Shader::propertyToID(name));
    }
    ShaderTexture getTexture(std::string_view name) const {
        return properties_.getTexture(Shader::propertyToID(name));
    }
    bool hasProperty(std::string_view name) const { return properties_.has(Shader::propertyToID(name)); }
    Color color() const { return getColor("_Color"); }
    void setColor(const Color& c) { setColor("_Color", c); }

    // The keywords form a set, so enabling one twice stores it once and a single disable removes
    // it.
    void enableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }
    // The set compares std::string keys only, so the view is copied into a string before the
    // search.
    void disableKeyword(std::string_view keyword) { keywords_.erase(std::string(keyword)); }
    bool isKeywordEnabled(std::string_view keyword) const {
        return keywords_.count(std::string(keyword)) != 0;
    }
    const std::set<std::string>& keywords() const noexcept { return keywords_; }

private:
    std::shared_ptr<Shader> shader_;
    ShaderPropertySet properties_;
    // Kept sorted, so the order of the enable calls does not affect what Shader::variant receives.
    std::set<std::string> keywords_;
    // Negative means no override.
    int queue_ = -1;
};

}  // namespace qelt
