#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/roguelike/ObjConfig.h"
#include "src/roguelike/ObjType.h"

namespace qelt {

namespace lua {
class LuaEnv;
}

// The choice lists of placed objects: monsters, NPCs and collectables grouped by map (the first three
// digits of a type id name its map), and the flat list of transport points.
class MonsterTypeAttribute {
public:
    using Records = std::map<std::int32_t, std::shared_ptr<ObjConfig>>;
    // Map keys in the order first met, with the names and ids of each map's rows in file order.
    struct ByMap {
        std::vector<std::string> keys;
        std::unordered_map<std::string, std::vector<std::string>> names;
        std::unordered_map<std::string, std::vector<std::int32_t>> ids;
    };

    static inline std::optional<Records> MonsterConfigs, NpcConfigs, CollectConfigs, TransConfigs;
    static inline Records DefaultConfigs;
    static inline ByMap Monsters, Npcs, Collects;
    static inline std::vector<std::string> TransNames;
    static inline std::vector<std::int32_t> TransId;
    static inline std::vector<std::string> DefaultNames;

    // Loads the four tables while MonsterConfigs is none; a failing file throws ConfigTableError.
    static void Init();
    static std::vector<std::string> GetMapIds(std::int32_t kind);
    static std::vector<std::string> GetNames(std::int32_t kind, const std::string& mapKey);
    static std::int32_t GetTypeId(std::int32_t kind, std::int32_t index, const std::string& mapKey);
    static std::int32_t GetDefaultIndex(std::int32_t kind, std::int32_t typeId, const std::string& mapKey);
    static std::shared_ptr<ObjConfig> GetConfigByTypeId(std::int32_t kind, std::int32_t typeId);
    static void Clear();
    // Reads one object table into `records` and either the flat lists (when given) or `byMap`.
    static void ParseLuaConfig(lua::LuaEnv& env, const std::string& relativePath, Records& records,
                               ByMap* byMap, std::vector<std::string>* flatNames,
                               std::vector<std::int32_t>* flatIds);

private:
    static const ByMap* byMapOf(std::int32_t kind);
    static const std::optional<Records>& recordsOf(std::int32_t kind);
};

}  // namespace qelt
