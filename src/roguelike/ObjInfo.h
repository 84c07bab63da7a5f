#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "src/roguelike/ObjConfig.h"
#include "src/roguelike/ObjType.h"

namespace qelt {

class GameObject;
class GameObjectTemplate;

// One placed level object: its kind and type id become a named scene object holding an instance of
// the row's template.
class ObjInfo : public Component {
    QELT_OBJECT(ObjInfo)
public:
    // Loads a template from the application's built-in resources by path; a build without them
    // leaves it empty and objects get no instance.
    using TemplateLoader = std::function<std::shared_ptr<GameObjectTemplate>(const std::string& path)>;
    static inline TemplateLoader ResourceLoader;

    ObjType Type = ObjType::请选择类型;
    std::int32_t TypeId = 0;
    std::int32_t YRotation = 180;
    std::int32_t ToMapId = 0;
    std::int32_t ToX = 0;
    std::int32_t ToY = 0;
    std::int32_t TransType = 0;
    std::int32_t Params = 0;
    std::int32_t CameraAngleX = 0;
    std::shared_ptr<GameObjectTemplate> Prefab;
    std::shared_ptr<ObjConfig> config;
    std::string MapId;
    Ref<GameObject> CachedGo;

    void Init();
    void UpdateYRotation(std::int32_t angle);
};

}  // namespace qelt
