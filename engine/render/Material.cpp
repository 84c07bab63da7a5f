/*
 * Builds materials, resolves their render queue and registers the class for reflection.
 * Constructors settle the name, shader and starting values; the registered lambdas then forward
 * name-based calls to the inline accessors in the header.
 */
#include "engine/render/Material.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The base is initialised before shader_, so the name is read while the parameter still holds the
// shader; a null shader gives an empty name.
Material::Material(std::shared_ptr<Shader> shader)
    : Object(shader ? shader->name() : std::string()), shader_(std::move(shader)) {
    setColor("_Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
}

// The Object base is made afresh from the name alone. A field added to the class must be listed
// here too, or copies would start with its default.
Material::Material(const Material& other)
    : Object(other.name()),
      shader_(other.shader_),
      properties_(other.properties_),
      keywords_(other.keywords_),
      queue_(other.queue_) {}

int Material::renderQueue() const {
    // Zero counts as an explicit queue; a negative value defers to the shader, so a later
    // setShader can change the result.
    if (queue_ >= 0) return queue_;
    return shader_ ? shader_->renderQueue() : Shader::DefaultQueue;
}

QELT_REFLECT(Material) {
    cls.base<Object>();
    cls.constructor(
        [](std::shared_ptr<Shader> shader) { return std::make_shared<Material>(std::move(shader)); });
    // Copying a null handle yields null instead of dereferencing it.
    cls.constructor(
        [](std::shared_ptr<Material> other) { return other ? std::make_shared<Material>(*other) : nullptr; });
    cls.property("shader", &Material::shader, &Material::setShader);
    cls.property(
        "color", [](const Material& m) { return m.color(); },
        [](Material& m, const Color& c) { m.setColor(c); });
    // Reading gives the effective queue, so writing that value back pins it: the material then
    // stops following its shader's queue.
    cls.property("renderQueue", &Material::renderQueue, &Material::setRenderQueue);
    cls.method("SetFloat", [](Material& m, const std::string& name, float v) { m.setFloat(name, v); });
    cls.method("GetFloat", [](const Material& m, const std::string& name) { return m.getFloat(name); });
    cls.method("SetColor", [](Material& m, const std::string& name, const Color& c) { m.setColor(name, c); });
    cls.method("GetColor", [](const Material& m, const std::string& name) { return m.getColor(name); });
    cls.method("SetVector",
               [](Material& m, const std::string& name, const Vector4& v) { m.setVector(name, v); });
    cls.method("SetMatrix",
               [](Material& m, const std::string& name, const Matrix4x4& v) { m.setMatrix(name, v); });
    cls.method("HasProperty", [](const Material& m, const std::string& name) { return m.hasProperty(name); });
    cls.method("EnableKeyword", [](Material& m, const std::string& k) { m.enableKeyword(k); });
    cls.method("DisableKeyword", [](Material& m, const std::string& k) { m.disableKeyword(k); });
    cls.method("IsKeywordEnabled",
               [](const Material& m, const std::string& k) { return m.isKeywordEnabled(k); });
}

}  // namespace qelt
