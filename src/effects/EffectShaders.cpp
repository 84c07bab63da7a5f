#include "src/effects/EffectShaders.h"

#include <string>

#include "engine/render/Shader.h"

namespace qelt {

// Generated from the files in shaders/ at build time.
extern const char* const kEffectShaderSources[];
extern const int kEffectShaderCount;

void EffectShaders::ensureRegistered() {
    for (int i = 0; i < kEffectShaderCount; ++i) {
        const std::string source = kEffectShaderSources[i];
        const std::string name = Shader::declaredName(source);
        // A shader of that name already known (from a bundle, or registered before) is kept.
        if (name.empty() || Shader::find(name)) continue;
        Shader::create(name, source);
    }
}

}  // namespace qelt
