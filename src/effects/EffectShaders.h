#pragma once

namespace qelt {

// The shaders the effect components bring along (mirror surface, fog of war, blur), registered under
// their "#pragma name" the first time an effect needs them; bundles may replace them later.
class EffectShaders {
public:
    static void ensureRegistered();
};

}  // namespace qelt
