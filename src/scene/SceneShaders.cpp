/*
 * Creates a shader from each built-in source under the name declared in its text, and lets scripts
 * trigger this through reflection.
 */
#include "src/scene/SceneShaders.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/Shader.h"
#include "src/scene/SceneShaderSources.h"

namespace qelt {

const std::vector<std::pair<std::string, std::string>>& SceneShaders::sources() {
    return sceneShaderSources();
}

bool SceneShaders::Register(std::vector<std::string>* errors) {
    bool ok = true;
    for (const auto& [file, source] : sources()) {
        std::string error;
        // A failure doesn't end the loop, so the remaining shaders are still created and each
        // error is kept with its file name.
        if (!Shader::create(Shader::declaredName(source), source, &error)) {
            ok = false;
            if (errors) errors->push_back(file + ": " + error);
        }
    }
    return ok;
}

static bool registerForScripts() {
    return SceneShaders::Register();
}

QELT_REFLECT(SceneShaders) {
    cls.staticMethod("Register", &registerForScripts);
}

}  // namespace qelt
