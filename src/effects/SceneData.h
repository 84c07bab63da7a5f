#pragma once

#include <memory>
#include <vector>

#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "src/luahost/LuaBehaviour.h"

namespace qelt {

// A scene's sun and sky for the scripts.
class SceneData : public LuaBehaviour {
    QELT_OBJECT(SceneData)
public:
    Ref<Light> SunLight;
    std::shared_ptr<Material> SkyBox;
};

}  // namespace qelt
