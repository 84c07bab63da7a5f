#include "src/effects/EffectShaders.h"

#include <string>

#include "engine/core/reflect/Registry.h"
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

// Scripts find the effect shaders by name (Shader.Find) before any effect component exists; the
// registry's blocks run before the first script does, so the shaders are registered with them.
QELT_REFLECT(EffectShaders) {
    cls.staticMethod("EnsureRegistered", &EffectShaders::ensureRegistered);
    EffectShaders::ensureRegistered();
}

}  // namespace qelt
