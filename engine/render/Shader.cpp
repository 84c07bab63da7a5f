#include "engine/render/Shader.h"

#include <GLES3/gl31.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "engine/assets/TextAsset.h"
#include "engine/io/AssetBundle.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/GlInfoLog.h"
#include "engine/render/GraphicsDevice.h"

namespace qelt {

namespace {

// The transparent comparator lets find() look up a string_view without building a string.
struct ShaderLibrary {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
};

ShaderLibrary& library() {
    static ShaderLibrary lib;
    return lib;
}

// Names are stored whether or not a shader declares them; variant() picks out those that a shader
// knows.
std::set<std::string, std::less<>>& keywordSet() {
    static std::set<std::string, std::less<>> keywords;
    return keywords;
}

// A mat4 attribute takes four locations, so the instance matrix fills 4 to 7. With INSTANCING_ON
// the uniform is not declared at all, and its location in the variant is then -1.
constexpr const char* kVertexPrelude = R"(#define VERTEX 1
precision highp float;
precision highp int;
layout(location = 0) in vec3 qelt_Position;
layout(location = 1) in vec3 qelt_Normal;
layout(location = 2) in vec4 qelt_Color;
layout(location = 3) in vec2 qelt_UV;
#ifdef INSTANCING_ON
layout(location = 4) in mat4 qelt_InstanceMatrix;
#define qelt_ObjectToWorld qelt_InstanceMatrix
#else
uniform mat4 qelt_ObjectToWorld;
#endif
uniform mat4 qelt_MatrixV;
uniform mat4 qelt_MatrixVP;
)";

// GLSL ES gives fragment shaders no default precision for float or sampler3D, so without these
// lines every source would have to state its own.
constexpr const char* kFragmentPrelude = R"(#define FRAGMENT 1
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler3D;
)";

// On success the caller owns the returned shader object; on failure it is already deleted, the
// result is 0 and `error` is filled.
GLuint compileStage(GLenum stage, const std::string& text, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* data = text.c_str();
    glShaderSource(shader, 1, &data, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader object, so it is read before the delete.
        error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " stage: " + glInfoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The "#pragma <kind> <rest>" lines of a source ("# pragma" too), the rest trimmed.
std::vector<std::pair<std::string, std::string>> pragmas(std::string_view source) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines{std::string(source)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hash, pragma, kind, rest;
        words >> hash;
        if (hash == "#") {
            words >> pragma;
            hash += pragma;
        }
        if (hash != "#pragma" || !(words >> kind)) continue;
        // A kind with nothing after it, such as "library", is kept with an empty rest. The trim
        // below also drops the '\r' of CRLF files.
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
        out.emplace_back(std::move(kind), std::move(rest));
    }
    return out;
}

}  // namespace

Shader::Shader(std::string name, std::string source, ShaderIncludes::Expanded expanded)
    : Object(std::move(name)), source_(std::move(source)), expanded_(std::move(expanded)) {
    keywords_.insert("INSTANCING_ON");
    for (const auto& [kind, rest] : pragmas(expanded_.text)) {
        std::istringstream words(rest);
        // Groups are merged into one set, so nothing here keeps two keywords of the same group
        // from being on together.
        if (kind == "multi_compile" || kind == "shader_feature") {
            std::string keyword;
            // "_" stands for "none of these" in a keyword group.
            while (words >> keyword)
                if (keyword.find_first_not_of('_') != std::string::npos) keywords_.insert(keyword);
        } else if (kind == "queue") {
            int queue = DefaultQueue;
            // A value that does not parse leaves the default; with several queue lines the last
            // readable one wins.
            if (words >> queue) queue_ = queue;
        } else if (kind == "passes") {
            int passes = 1;
            // "passes 0" becomes 1 and "passes 40" becomes 16, so variant() has at least pass 0 to
            // offer.
            if (words >> passes) passes_ = std::clamp(passes, 1, 16);
        }
    }
}

// The map frees only the Variant structs; the GL programs they name have to be deleted by hand.
Shader::~Shader() {
    for (auto& [key, v] : variants_)
        if (v->program != 0) glDeleteProgram(v->program);
}

std::shared_ptr<Shader> Shader::create(std::string name, std::string source, std::string* error) {
    ShaderIncludes::Expanded expanded;
    std::string includeError;
    if (!ShaderIncludes::expand(source, expanded, includeError)) {
        if (error != nullptr) *error = "Shader \"" + name + "\": " + includeError;
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. `name` is copied because it is
    // still needed as the registry key.
    std::shared_ptr<Shader> shader(new Shader(name, std::move(source), std::move(expanded)));
    // Tries pass 0 only, with any globally enabled keywords the shader declares. Without a current
    // device the shader is registered untested, and errors appear at the first variant() call.
    if (GraphicsDevice::current() != nullptr && shader->variant({}, false) == nullptr) {
        if (error != nullptr) *error = shader->lastError();
        return nullptr;
    }
    // Registering comes last, so a source that fails leaves an earlier shader of the same name in
    // place. Holders of a replaced shader keep the old one.
    library().shaders[name] = shader;
    return shader;
}

// The first name line wins. The text is read before includes are expanded, so a name inside an
// include does not count.
std::string Shader::declaredName(std::string_view source) {
    for (auto& [kind, rest] : pragmas(source))
        if (kind == "name") return std::move(rest);
    return {};
}

// Also reads the unexpanded text, so a shader does not turn into a library by including one.
bool Shader::isLibrary(std::string_view source) {
    for (auto& [kind, rest] : pragmas(source))
        if (kind == "library") return true;
    return false;
}

std::vector<std::shared_ptr<Shader>> Shader::loadFromBundle(AssetBundle& bundle,
                                                            std::vector<std::string>* errors) {
    const auto texts = bundle.loadAllAssets<TextAsset>();
    // Libraries first, so a shader finds the includes of its bundle whatever the order of the assets.
    for (const auto& text : texts)
        if (isLibrary(text->text()))
            if (std::string name = declaredName(text->text()); !name.empty())
                ShaderIncludes::add(std::move(name), std::string(text->text()));
    std::vector<std::shared_ptr<Shader>> loaded;
    for (const auto& text : texts) {
        std::string name = declaredName(text->text());
        // Libraries were handled in the pass above, and texts without a name are skipped without
        // an error.
        if (name.empty() || isLibrary(text->text())) continue;
        std::string error;
        if (auto shader = create(name, std::string(text->text()), &error))
            loaded.push_back(std::move(shader));
        else if (errors != nullptr)
            errors->push_back(error);
    }
    return loaded;
}

// A registered shader hides a built-in one of the same name. A built-in is created on first
// request, and create() registers it, so later calls return the same object.
std::shared_ptr<Shader> Shader::find(std::string_view name) {
    auto& shaders = library().shaders;
    if (auto it = shaders.find(name); it != shaders.end()) return it->second;
    const char* builtin = builtinShaderSource(name);
    if (builtin == nullptr) return nullptr;
    return create(std::string(name), builtin);
}

// Looks up the key of pass 0 with no keywords, which is empty for a shader of one pass. The answer
// is therefore true until that variant has been tried and has failed.
bool Shader::isSupported() const {
    return failed_.find(passDefine(0)) == failed_.end();
}

// With two passes, pass 1 gives "#define QELT_PASS 1"; a shader of one pass gets no define.
std::string Shader::passDefine(int pass) const {
    return passes_ > 1 ? "#define QELT_PASS " + std::to_string(pass) + "\n" : std::string();
}

const Shader::Variant* Shader::variant(const std::set<std::string>& materialKeywords, bool instanced,
                                       int pass) {
    if (pass < 0 || pass >= passes_) {
        lastError_ = "Shader \"" + name() + "\": no pass " + std::to_string(pass);
        return nullptr;
    }
    // The key lists the variant keywords that are on, in order, so equal sets share one program.
    std::string key;
    // Example: a shader with FOG and two passes, drawn instanced with FOG on in pass 1, gets the
    // defines FOG, INSTANCING_ON and QELT_PASS 1, in that order. Keywords the shader does not
    // declare leave the key unchanged, so they cause no extra compile.
    for (const auto& keyword : keywords_) {
        // INSTANCING_ON follows the argument alone; enabling it on a material or globally has no
        // effect.
        const bool on = keyword == "INSTANCING_ON"
                            ? instanced
                            : materialKeywords.count(keyword) != 0 || isKeywordEnabled(keyword);
        if (on) key += "#define " + keyword + "\n";
    }
    key += passDefine(pass);
    if (auto it = variants_.find(key); it != variants_.end()) return it->second.get();
    // A failed key is not tried again, so a broken variant costs one compile and not one per draw.
    if (failed_.count(key) != 0) return nullptr;
    // A missing device is not recorded in failed_, so the same request can succeed once a device
    // opens.
    if (GraphicsDevice::open() == nullptr) {
        lastError_ = "no graphics device: " + GraphicsDevice::error();
        return nullptr;
    }
    std::string error;
    auto compiled = compile(key, error);
    if (!compiled) {
        lastError_ = "Shader \"" + name() + "\": " + error;
        if (const std::string legend = ShaderIncludes::legend(expanded_); !legend.empty())
            lastError_ += "\n(" + legend + ")";
        failed_.insert(key);
        return nullptr;
    }
    // Entries stay until the destructor and sit behind unique_ptr, so the returned pointer holds
    // for the life of the shader.
    return variants_.emplace(key, std::move(compiled)).first->second.get();
}

std::unique_ptr<Shader::Variant> Shader::compile(const std::string& defines, std::string& error) const {
    // Keyword defines come before the prelude, which reads INSTANCING_ON; "#line 1" after it keeps
    // the driver's line numbers those of the shader's own text (source 0; includes carry their own).
    // Devices of GLES 3.1 and later compile every program as 3.1, so any shader may read storage
    // blocks (the matrices of indirect draws); elsewhere programs stay at 3.0.
    const auto* device = GraphicsDevice::open();
    const bool es31 = device != nullptr && device->supportsComputeShaders();
    // GLSL wants #version ahead of everything else, so the defines follow it.
    const std::string head = std::string(es31 ? "#version 310 es\n" : "#version 300 es\n") + defines;
    // Both stages get the same body; the VERTEX or FRAGMENT define of the prelude selects the part
    // that counts.
    const std::string body = "#line 1\n" + expanded_.text;
    GLuint vs = compileStage(GL_VERTEX_SHADER, head + kVertexPrelude + body, error);
    if (vs == 0) return nullptr;
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, head + kFragmentPrelude + body, error);
    if (fs == 0) {
        glDeleteShader(vs);
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away with the program, on the
    // failure path below too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = "link: " + glInfoLog(program, true);
        glDeleteProgram(program);
        return nullptr;
    }
    auto v = std::make_unique<Variant>();
    v->program = program;
    // A uniform the program does not use gets location -1, which glUniform calls silently ignore.
    v->objectToWorld = glGetUniformLocation(program, "qelt_ObjectToWorld");
    v->matrixV = glGetUniformLocation(program, "qelt_MatrixV");
    v->matrixVP = glGetUniformLocation(program, "qelt_MatrixVP");
    v->lightCount = glGetUniformLocation(program, "qelt_LightCount");
    v->lightPosition = glGetUniformLocation(program, "qelt_LightPosition");
    v->lightColor = glGetUniformLocation(program, "qelt_LightColor");
    v->ambient = glGetUniformLocation(program, "qelt_Ambient");
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // glUniform1i below writes to the program in use, so it has to be bound before the loop.
    glUseProgram(program);
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        std::string uniform(name, static_cast<std::size_t>(length));
        // Engine uniforms have their own fields above; any other name with this prefix is left out
        // of the list too.
        if (uniform.rfind("qelt_", 0) == 0) continue;
        // An array "_Offsets[0]" of size 4 is listed as property "_Offsets" with count 4, while
        // the location is still asked for with the driver's spelling.
        if (uniform.size() > 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0)
            uniform.resize(uniform.size() - 3);
        const GLint location = glGetUniformLocation(program, name);
        if (location < 0) continue;  // members of uniform blocks
        int textureUnit = -1;
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D) {
            // Units count up from 0 in the driver's uniform order. The value is kept in the
            // program, so a draw only has to bind the texture to this unit.
            textureUnit = unit++;
            glUniform1i(location, textureUnit);
        }
        v->uniforms.push_back({propertyToID(uniform), location, type, size, textureUnit});
    }
    // Program interface queries came with GLES 3.1, so a 3.0 context must not reach them.
    if (es31) {
        GLint blocks = 0;
        glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i) {
            char name[256];
            GLsizei length = 0;
            glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof name,
                                     &length, name);
            // GLES fixes a block's binding in the source (layout(binding = N)), so it is read back.
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1,
                                   nullptr, &binding);
            v->blocks.push_back({propertyToID(std::string_view(name, static_cast<std::size_t>(length))),
                                 static_cast<unsigned>(binding)});
        }
    }
    // Leaves no program bound, so a caller that had one in use must bind it again.
    glUseProgram(0);
    return v;
}

ShaderPropertySet& Shader::globals() {
    static ShaderPropertySet set;
    return set;
}

// Compiles nothing; the change shows at the next variant() call of each shader that declares the
// keyword.
void Shader::enableKeyword(std::string_view keyword) {
    keywordSet().emplace(keyword);
}

void Shader::disableKeyword(std::string_view keyword) {
    // Erases by iterator, since erasing by string_view needs a newer standard library than find
    // does. Variants already compiled stay cached for when the keyword returns.
    if (auto it = keywordSet().find(keyword); it != keywordSet().end()) keywordSet().erase(it);
}

bool Shader::isKeywordEnabled(std::string_view keyword) {
    return keywordSet().find(keyword) != keywordSet().end();
}

// This is the live set, so later enable and disable calls show through the reference.
const std::set<std::string, std::less<>>& Shader::globalKeywords() {
    return keywordSet();
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Shader) {
    cls.base<Object>();
    cls.staticMethod("Find", [](std::string_view name) { return Shader::find(name); });
    cls.staticMethod("PropertyToID", [](std::string_view name) { return Shader::propertyToID(name); });
    cls.staticMethod("EnableKeyword", [](std::string_view k) { Shader::enableKeyword(k); });
    cls.staticMethod("DisableKeyword", [](std::string_view k) { Shader::disableKeyword(k); });
    cls.staticMethod("IsKeywordEnabled", [](std::string_view k) { return Shader::isKeywordEnabled(k); });
    cls.staticMethod("SetGlobalFloat",
                     [](std::string_view name, float v) { Shader::setGlobalFloat(name, v); });
    cls.staticMethod("SetGlobalVector",
                     [](std::string_view name, const Vector4& v) { Shader::setGlobalVector(name, v); });
    cls.staticMethod("SetGlobalColor",
                     [](std::string_view name, const Color& c) { Shader::setGlobalColor(name, c); });
    // The properties are registered with a getter and no setter.
    cls.property("renderQueue", &Shader::renderQueue);
    cls.property("isSupported", &Shader::isSupported);
    cls.property("passCount", &Shader::passCount);
}

}  // namespace qelt
