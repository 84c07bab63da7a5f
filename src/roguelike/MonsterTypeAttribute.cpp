/*
 * Reads four Lua tables of placeable objects and serves them as choice lists and as records found
 * by type id. Init fills everything in one pass: monsters, NPCs and collectables go into per-map
 * groups, transport points into one flat pair of lists. GetNames and GetTypeId walk the same row
 * order, so an index picked from the labels leads back to the right id, and GetDefaultIndex does
 * the reverse. Every public lookup calls Init first.
 */
#include "src/roguelike/MonsterTypeAttribute.h"

#include <algorithm>

#include "engine/core/reflect/Registry.h"
#include "lua/LuaEnv.h"
#include "src/roguelike/ConfigTableReader.h"

namespace qelt {

namespace {

constexpr const char* kExcel = "/../../GameLua/Config/Excel/";

// Position of the first equal element, or -1 when the list lacks it.
template <class T>
std::int32_t indexOf(const std::vector<T>& list, const T& value) {
    const auto at = std::find(list.begin(), list.end(), value);
    return at == list.end() ? -1 : static_cast<std::int32_t>(at - list.begin());
}

}  // namespace

// Each row becomes a shared record, then is listed either flat or by map. Pass both flat lists or
// a non-null byMap, since byMap is dereferenced whenever a flat list is missing.
void MonsterTypeAttribute::ParseLuaConfig(lua::LuaEnv& env, const std::string& relativePath, Records& records,
                                          ByMap* byMap, std::vector<std::string>* flatNames,
                                          std::vector<std::int32_t>* flatIds) {
    using K = ConfigTableReader::Kind;
    ConfigTableReader reader(env, 4);
    reader.Read(
        relativePath,
        {{"id", K::Integer}, {"name", K::Text}, {"Prefab", K::OptionalText}, {"level", K::Integer, -1}},
        [&](const ConfigTableReader::Row& row) {
            auto config = std::make_shared<ObjConfig>();
            config->typeId = row[0].integer;
            config->name = row[1].text;
            config->Prefab = row[2].text;
            // A row without a level gets -1, which keeps it apart from a real level 0.
            config->level = row[3].present ? row[3].integer : -1;
            // A repeated id replaces the earlier record, but the choice lists below still receive
            // both rows.
            records[config->typeId] = config;
            if (flatNames && flatIds) {
                flatNames->push_back(config->name);
                flatIds->push_back(config->typeId);
                return;
            }
            const std::string id = std::to_string(config->typeId);
            // The map key needs three characters, so id 12 is refused. Flat tables have returned
            // by now and accept short ids.
            if (id.size() < 3)
                ConfigTableReader::Fail(ConfigTableReader::TablePath(relativePath),
                                        "type id " + id + " is too short to name its map");
            // Type id 10203 goes under the key "102".
            const std::string key = id.substr(0, 3);
            // The unordered maps keep no order, so each key is noted once, when its first row
            // arrives. This must precede the push into names, which would create the entry.
            if (!byMap->names.count(key)) byMap->keys.push_back(key);
            byMap->names[key].push_back(config->name);
            byMap->ids[key].push_back(config->typeId);
        });
}

void MonsterTypeAttribute::Init() {
    // MonsterConfigs stands for all four tables, so the other three are never checked on their
    // own.
    if (MonsterConfigs) return;
    lua::LuaEnv env;
    // One Lua environment serves all four reads, and its column count of 4 matches the reader's in
    // ParseLuaConfig.
    ConfigTableReader::DefineGetTable(env, 4);
    MonsterConfigs.emplace();
    // Clear leaves the grouped lists in place, so they are emptied here; otherwise a reload would
    // append every row a second time.
    Monsters = {};
    ParseLuaConfig(env, std::string(kExcel) + "dt_monster.lua", *MonsterConfigs, &Monsters, nullptr, nullptr);
    NpcConfigs.emplace();
    Npcs = {};
    ParseLuaConfig(env, std::string(kExcel) + "dt_npc.lua", *NpcConfigs, &Npcs, nullptr, nullptr);
    CollectConfigs.emplace();
    Collects = {};
    ParseLuaConfig(env, std::string(kExcel) + "dt_collect.lua", *CollectConfigs, &Collects, nullptr, nullptr);
    TransConfigs.emplace();
    TransNames.clear();
    TransId.clear();
    ParseLuaConfig(env, std::string(kExcel) + "dt_transport.lua", *TransConfigs, nullptr, &TransNames,
                   &TransId);
}

// Transport points have no map groups, so they get null like any unlisted kind, and callers must
// test for it.
const MonsterTypeAttribute::ByMap* MonsterTypeAttribute::byMapOf(std::int32_t kind) {
    switch (static_cast<ObjType>(kind)) {
        case ObjType::怪物:
            return &Monsters;
        case ObjType::Npc:
            return &Npcs;
        case ObjType::采集物:
            return &Collects;
        default:
            return nullptr;
    }
}

const std::optional<MonsterTypeAttribute::Records>& MonsterTypeAttribute::recordsOf(std::int32_t kind) {
    // The function returns a reference, so the empty answer has to be static to outlive the call.
    static const std::optional<Records> none;
    switch (static_cast<ObjType>(kind)) {
        case ObjType::怪物:
            return MonsterConfigs;
        case ObjType::Npc:
            return NpcConfigs;
        case ObjType::采集物:
            return CollectConfigs;
        case ObjType::跳转点:
            return TransConfigs;
        default:
            return none;
    }
}

std::vector<std::string> MonsterTypeAttribute::GetMapIds(std::int32_t kind) {
    Init();
    const ByMap* byMap = byMapOf(kind);
    return byMap ? byMap->keys : std::vector<std::string>{};
}

std::vector<std::string> MonsterTypeAttribute::GetNames(std::int32_t kind, const std::string& mapKey) {
    Init();
    // The flat transport list ignores mapKey and its labels carry no id suffix.
    if (kind == static_cast<std::int32_t>(ObjType::跳转点)) return TransNames;
    const ByMap* byMap = byMapOf(kind);
    if (!byMap || !byMap->names.count(mapKey)) return DefaultNames;
    const auto& names = byMap->names.at(mapKey);
    const auto& ids = byMap->ids.at(mapKey);
    std::vector<std::string> labels;
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A monster "Wolf" with id 10203 is labelled "Wolf_10203"; a second identical row becomes
        // "Wolf_10203_2".
        std::string label = names[i] + "_" + std::to_string(ids[i]);
        // Repeated labels are numbered so every row stays choosable.
        const int n = ++seen[label];
        labels.push_back(n >= 2 ? label + "_" + std::to_string(n) : label);
    }
    return labels;
}

std::int32_t MonsterTypeAttribute::GetTypeId(std::int32_t kind, std::int32_t index,
                                             const std::string& mapKey) {
    Init();
    const std::vector<std::int32_t>* ids = nullptr;
    if (kind == static_cast<std::int32_t>(ObjType::跳转点))
        ids = &TransId;
    else if (const ByMap* byMap = byMapOf(kind); byMap && byMap->ids.count(mapKey))
        ids = &byMap->ids.at(mapKey);
    // The sign is tested before the cast to an unsigned size. An unknown map or an index outside
    // the list gives 0 instead of throwing.
    if (!ids || index < 0 || static_cast<std::size_t>(index) >= ids->size()) return 0;
    return (*ids)[static_cast<std::size_t>(index)];
}

// Gives the row position that GetTypeId would turn back into typeId, or -1 for an unknown kind,
// map or id. For a repeated id it is the first row.
std::int32_t MonsterTypeAttribute::GetDefaultIndex(std::int32_t kind, std::int32_t typeId,
                                                   const std::string& mapKey) {
    Init();
    if (kind == static_cast<std::int32_t>(ObjType::跳转点)) return indexOf(TransId, typeId);
    const ByMap* byMap = byMapOf(kind);
    if (!byMap || !byMap->ids.count(mapKey)) return -1;
    return indexOf(byMap->ids.at(mapKey), typeId);
}

// Transport points are found here too, through recordsOf; an unknown kind or id gives null.
std::shared_ptr<ObjConfig> MonsterTypeAttribute::GetConfigByTypeId(std::int32_t kind, std::int32_t typeId) {
    Init();
    const auto& records = recordsOf(kind);
    if (!records) return nullptr;
    const auto at = records->find(typeId);
    return at == records->end() ? nullptr : at->second;
}

// Resetting the records is enough to make the next Init reload. Until then the name and id lists
// keep their old contents.
void MonsterTypeAttribute::Clear() {
    MonsterConfigs.reset();
    NpcConfigs.reset();
    CollectConfigs.reset();
    TransConfigs.reset();
}

QELT_REFLECT(MonsterTypeAttribute) {
    // The four record properties return copies and do not trigger loading, so they are empty
    // before Init and after Clear.
    cls.staticProperty("MonsterConfigs", [] {
        return MonsterTypeAttribute::MonsterConfigs.value_or(MonsterTypeAttribute::Records{});
    });
    cls.staticProperty("NpcConfigs", [] {
        return MonsterTypeAttribute::NpcConfigs.value_or(MonsterTypeAttribute::Records{});
    });
    cls.staticProperty("CollectConfigs", [] {
        return MonsterTypeAttribute::CollectConfigs.value_or(MonsterTypeAttribute::Records{});
    });
    cls.staticProperty("TransConfigs", [] {
        return MonsterTypeAttribute::TransConfigs.value_or(MonsterTypeAttribute::Records{});
    });
    cls.staticProperty("TransNames", [] { return MonsterTypeAttribute::TransNames; });
    cls.staticProperty("TransId", [] { return MonsterTypeAttribute::TransId; });
    cls.staticMethod("Init", &MonsterTypeAttribute::Init);
    cls.staticMethod("GetMapIds", &MonsterTypeAttribute::GetMapIds);
    cls.staticMethod("GetNames", &MonsterTypeAttribute::GetNames);
    cls.staticMethod("GetTypeId", &MonsterTypeAttribute::GetTypeId);
    cls.staticMethod("GetDefaultIndex", &MonsterTypeAttribute::GetDefaultIndex);
    cls.staticMethod("GetConfigByTypeId", &MonsterTypeAttribute::GetConfigByTypeId);
    cls.staticMethod("Clear", &MonsterTypeAttribute::Clear);
}

}  // namespace qelt
