/*
 * Turns a placed object's kind and type id into a named scene object with a template instance
 * below it. Init looks up the config row, loads the row's template through ResourceLoader and
 * hangs the instance under this object. CachedGo keeps that instance so UpdateYRotation can turn
 * it later without rebuilding.
 */
#include "src/roguelike/ObjInfo.h"

#include <vector>

#include "engine/assets/GameObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "src/roguelike/MonsterTypeAttribute.h"

namespace qelt {

// Rebuilds from scratch, so it can run again after Type or TypeId changes: the old children go
// first, then name, template and instance are derived anew.
void ObjInfo::Init() {
    Prefab = nullptr;
    // The children are copied out first because destroying them while walking by index would shift
    // the remaining ones.
    std::vector<GameObject*> children;
    for (std::size_t i = 0; i < gameObject()->childCount(); ++i) children.push_back(gameObject()->childAt(i));
    for (GameObject* child : children) destroyImmediate(child);

    config = MonsterTypeAttribute::GetConfigByTypeId(static_cast<std::int32_t>(Type), TypeId);
    if (config) {
        if (!config->Prefab.empty() && ResourceLoader) Prefab = ResourceLoader(config->Prefab);
        gameObject()->setName(config->name);
    } else {
        // Without a row the object is named after its enum value, and the enum's reflection data
        // has to be ready before enumInfo is asked.
        Registry::instance().ensureReady();
        gameObject()->setName(std::string(enumInfo<ObjType>().nameOf(static_cast<std::int64_t>(Type))));
    }
    if (!Prefab) {
        CachedGo = nullptr;
        return;
    }
    GameObject* instance = Prefab->instantiate(transform());
    if (!instance) {
        CachedGo = nullptr;
        return;
    }
    instance->transform()->setLocalPosition({0.0f, 0.0f, 0.0f});
    instance->transform()->setLocalEulerAngles({0.0f, static_cast<float>(YRotation), 0.0f});
    CachedGo = instance;
}

// Turns the existing instance only; YRotation keeps its value, and the next Init applies that
// field again.
void ObjInfo::UpdateYRotation(std::int32_t angle) {
    if (CachedGo) CachedGo->transform()->setLocalEulerAngles({0.0f, static_cast<float>(angle), 0.0f});
}

QELT_REFLECT(ObjInfo) {
    cls.base<Component>();
    cls.component();
    cls.field("Type", &ObjInfo::Type);
    cls.field("TypeId", &ObjInfo::TypeId);
    cls.field("YRotation", &ObjInfo::YRotation);
    cls.field("ToMapId", &ObjInfo::ToMapId);
    cls.field("ToX", &ObjInfo::ToX);
    cls.field("ToY", &ObjInfo::ToY);
    cls.field("TransType", &ObjInfo::TransType);
    cls.field("Params", &ObjInfo::Params);
    cls.field("CameraAngleX", &ObjInfo::CameraAngleX);
    cls.field("Prefab", &ObjInfo::Prefab);
    cls.field("config", &ObjInfo::config);
    cls.field("MapId", &ObjInfo::MapId);
    cls.field("CachedGo", &ObjInfo::CachedGo);
    cls.method("Init", &ObjInfo::Init);
    cls.method("UpdateYRotation", &ObjInfo::UpdateYRotation);
}

}  // namespace qelt
