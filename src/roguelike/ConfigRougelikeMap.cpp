/*
 * Picks the texture coordinates of a map marker by its type and registers the map record with
 * reflection.
 */
#include "src/roguelike/ConfigRougelikeMap.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::vector<Vector2> ConfigRougelikeMap::GetMeshUI(std::int32_t type) {
    float a = 0.0f;
    float b = 0.0f;
    switch (type) {
        case 1:
            a = 1.0f, b = 0.875f;
            break;
        case 2:
            a = 0.75f, b = 0.615f;
            break;
        case 3:
            a = 0.875f, b = 0.75f;
            break;
        case 4:
            a = 0.615f, b = 0.5f;
            break;
        default:
            return std::vector<Vector2>(6, Vector2(0.0f, 0.0f));
    }
    const float u0 = 0.25f;
    const float u1 = 0.365f;
    // Two triangles without an index list, so the corners (u0, a) and (u1, b) appear twice. Type 1
    // covers u 0.25 to 0.365 and v 0.875 to 1; the other types move only the v range.
    return {{u0, a}, {u1, a}, {u1, b}, {u0, a}, {u1, b}, {u0, b}};
}

QELT_REFLECT(ConfigRougelikeMap) {
    cls.constructor<>();
    cls.field("MapId", &ConfigRougelikeMap::MapId);
    cls.field("Length", &ConfigRougelikeMap::Length);
    cls.field("Width", &ConfigRougelikeMap::Width);
    cls.field("Path", &ConfigRougelikeMap::Path);
    cls.field("LogicY", &ConfigRougelikeMap::LogicY);
    cls.field("LogicX", &ConfigRougelikeMap::LogicX);
    cls.staticMethod("GetMeshUI", &ConfigRougelikeMap::GetMeshUI);
}

}  // namespace qelt
