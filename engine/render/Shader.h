#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/ShaderIncludes.h"
#include "engine/render/ShaderPropertySet.h"

namespace qelt {

class AssetBundle;

// A GLSL ES 3 program written as one text: the vertex stage inside `#ifdef VERTEX`, the fragment
// stage inside `#ifdef FRAGMENT`. The engine puts the version line, precision, the vertex inputs
// (qelt_Position, qelt_Normal, qelt_Color, qelt_UV) and the matrices (qelt_ObjectToWorld,
// qelt_MatrixV, qelt_MatrixVP) in front. Lines of the source:
//   #pragma multi_compile A B    keywords that select variants (each becomes `#define A`)
//   #pragma queue 3000           the default render queue of its materials
//   #pragma name Qelt/Grass      the name a shader shipped in a resource bundle is found by
//   #pragma library              the text is an include (ShaderIncludes) of that name, not a shader
//   #include "Qelt/Lighting"     takes in the include of that name before the shader compiles
//   #pragma passes 2             the shader has that many passes; pass n compiles with
//                                `#define QELT_PASS n` (blits and draws pick one by index)
// On devices of GLES 3.1 and later the version line is 3.1, and a storage block
// (`layout(std430, binding = N) buffer Name { ... };`) reads the GPU buffer set as the property `Name`.
// A variant is compiled the first time a draw asks for its keyword set and kept from then on;
// INSTANCING_ON is always a variant keyword (instanced draws read qelt_ObjectToWorld per instance).
class Shader : public Object {
    QELT_OBJECT(Shader)
public:
    static constexpr int DefaultQueue = 2000;
    // Queues from here on are transparent: drawn back to front after the opaque ones, blended,
    // without depth writes.
    static constexpr int TransparentQueue = 2500;

    // One compiled and linked variant, with the uniforms the engine fills per draw.
    struct Variant {
        unsigned program = 0;
        struct Uniform {
            int property;  // id of the uniform's name (arrays without their "[0]")
            int location;
            unsigned type;  // GL type (sampler2D and sampler3D bind textures)
            int count;
            int textureUnit;  // samplers only, else -1
        };
        std::vector<Uniform> uniforms;
        int objectToWorld = -1;
        int matrixV = -1;
        int matrixVP = -1;
        int lightCount = -1;
        int lightPosition = -1;
        int lightColor = -1;
        int ambient = -1;
        // Storage blocks, bound by block name to the GPU buffer of that property.
        struct Block {
            int property;
            unsigned binding;
        };
        std::vector<Block> blocks;
    };

    ~Shader() override;

    // Registers (or replaces) the shader of that name. Its includes are taken in first: one that is
    // missing, malformed, cyclic or nested too deep makes the result null with `error` saying which.
    // The variant without keywords is compiled at once when a graphics device is open: on a compile
    // or link error the result is null and `error` holds the driver's log, prefixed with the stage.
    static std::shared_ptr<Shader> create(std::string name, std::string source, std::string* error = nullptr);
    // Registers every shader of the bundle: each text asset with a "#pragma name" line, under that
    // name; those also marked "#pragma library" first, as includes for the others. Shaders that do
    // not compile are left out, each named with its log in `errors`.
    static std::vector<std::shared_ptr<Shader>> loadFromBundle(AssetBundle& bundle,
                                                               std::vector<std::string>* errors = nullptr);
    // The name a "#pragma name" line of the source gives; empty without one.
    static std::string declaredName(std::string_view source);
    // Whether the source declares itself an include ("#pragma library").
    static bool isLibrary(std::string_view source);
    // Registered shaders and the built-in ones ("Qelt/Unlit", "Qelt/Lit", "Qelt/Blit",
    // "Qelt/ColorAdjust"); null when unknown.
    static std::shared_ptr<Shader> find(std::string_view name);

    const std::string& source() const noexcept { return source_; }
    int renderQueue() const noexcept { return queue_; }
    const std::set<std::string>& variantKeywords() const noexcept { return keywords_; }
    int passCount() const noexcept { return passes_; }
    bool isSupported() const;

    // The variant for the keywords enabled on a material and globally (others are ignored) and the
    // pass; null (with lastError()) when it does not compile or the shader has no such pass.
    const Variant* variant(const std::set<std::string>& materialKeywords, bool instanced, int pass = 0);
    const std::string& lastError() const noexcept { return lastError_; }
    std::size_t compiledVariantCount() const noexcept { return variants_.size(); }

    // ---- global shader state: read by every draw where a material and a property block leave a
    //      property unset; global keywords select variants as material keywords do ----
    static ShaderPropertySet& globals();
    static int propertyToID(std::string_view name) { return ShaderPropertySet::propertyToID(name); }
    static void setGlobalFloat(std::string_view name, float value) {
        globals().setFloat(propertyToID(name), value);
    }
    static void setGlobalVector(std::string_view name, const Vector4& v) {
        globals().setVector(propertyToID(name), v);
    }
    static void setGlobalColor(std::string_view name, const Color& c) {
        globals().setColor(propertyToID(name), c);
    }
    static void setGlobalMatrix(std::string_view name, const Matrix4x4& m) {
        globals().setMatrix(propertyToID(name), m);
    }
    static void setGlobalTexture(std::string_view name, ShaderTexture t) {
        globals().setTexture(propertyToID(name), std::move(t));
    }
    static void setGlobalBuffer(std::string_view name, std::shared_ptr<ComputeBuffer> buffer) {
        globals().setBuffer(propertyToID(name), std::move(buffer));
    }
    static void enableKeyword(std::string_view keyword);
    static void disableKeyword(std::string_view keyword);
    static bool isKeywordEnabled(std::string_view keyword);
    static const std::set<std::string, std::less<>>& globalKeywords();

private:
    Shader(std::string name, std::string source, ShaderIncludes::Expanded expanded);
    std::unique_ptr<Variant> compile(const std::string& defines, std::string& error) const;
    // The defines of a pass that come after the keywords' (none for a shader of one pass).
    std::string passDefine(int pass) const;

    std::string source_;
    ShaderIncludes::Expanded expanded_;  // what the driver compiles
    int queue_ = DefaultQueue;
    int passes_ = 1;
    std::set<std::string> keywords_;
    std::map<std::string, std::unique_ptr<Variant>> variants_;
    std::set<std::string> failed_;
    std::string lastError_;
};

}  // namespace qelt
