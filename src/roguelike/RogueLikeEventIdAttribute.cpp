/*
 * Builds the event choice list and the readable type names used in it. typeLabel maps a type
 * number to its text, GetTypeName joins number and text, and the label function in List() puts
 * that in front of the event's id and name. All static methods and reflected properties work on
 * the single EventChoices object that List() returns.
 */
#include "src/roguelike/RogueLikeEventIdAttribute.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Returns a string literal, so the pointer stays valid for the whole run. A null result marks an
// unlisted type, such as 8 or 1006, and GetTypeName depends on that to choose its fallback.
const char* typeLabel(std::int32_t type) {
    switch (type) {
        case 0:
            return "起点";
        case 1:
            return "怪物巢穴";
        case 2:
            return "秘境卡牌";
        case 3:
            return "生命之泉";
        case 4:
            return "祭祀雕像";
        case 5:
            return "普通宝箱";
        case 6:
            return "特殊宝箱";
        case 7:
            return "玩家镜像";
        case 1007:
            return "普通传送门入口";
        case 1008:
            return "普通传送门出口";
        case 1009:
            return "浮台铁门开关";
        case 1010:
            return "浮台";
        case 1011:
            return "铁门";
        case 1012:
            return "一次性传送门入口";
        case 1013:
            return "一次性传送门出口";
        case 1014:
            return "喷火的龙";
        case 1015:
            return "龙的开关";
        case 1016:
            return "龙的铁轨";
        case 1017:
            return "木桶";
        case 1018:
            return "宝箱铁笼";
        case 1019:
            return "风扇";
        case 1020:
            return "血狱图腾";
        case 1021:
            return "冰封血狱";
        case 1022:
            return "不可走的装饰";
        default:
            return nullptr;
    }
}

}  // namespace

// Type 1019 gives "1019风扇", while type 8 has no label and gives "序号8".
std::string RogueLikeEventIdAttribute::GetTypeName(std::int32_t type) {
    const char* label = typeLabel(type);
    return label ? std::to_string(type) + label : "序号" + std::to_string(type);
}

// The filter rejects three types and lets all others through, even ones without a label; type 1022
// therefore appears both here and in the decoration list. An event of type 5 with id 42 and name
// "x" is labelled "5普通宝箱/42x".
EventChoices& RogueLikeEventIdAttribute::List() {
    static EventChoices list([](std::int32_t type) { return type != 2 && type != 1016 && type != 1018; },
                             [](const ConfigRoguelikeEvent& e) {
                                 return GetTypeName(e.type) + "/" + std::to_string(e.EventId) + e.name;
                             });
    return list;
}

// The properties read the list's current state without calling Init, and give empty vectors while
// Types or Names holds no value.
QELT_REFLECT(RogueLikeEventIdAttribute) {
    cls.staticProperty("Types", [] {
        return RogueLikeEventIdAttribute::List().Types.value_or(std::vector<std::int32_t>{});
    });
    cls.staticProperty(
        "Names", [] { return RogueLikeEventIdAttribute::List().Names.value_or(std::vector<std::string>{}); });
    cls.staticProperty("REventConfigs",
                       [] { return RogueLikeEventIdAttribute::List().REventConfigs.toMap(); });
    cls.staticMethod("Init", &RogueLikeEventIdAttribute::Init);
    cls.staticMethod("initREventConfigs", &RogueLikeEventIdAttribute::initREventConfigs);
    cls.staticMethod("GetTypeName", &RogueLikeEventIdAttribute::GetTypeName);
    cls.staticMethod("GetNames", &RogueLikeEventIdAttribute::GetNames);
    cls.staticMethod("GetMapTypeByIdx", &RogueLikeEventIdAttribute::GetMapTypeByIdx);
    cls.staticMethod("GetDefaultIndex", &RogueLikeEventIdAttribute::GetDefaultIndex);
    cls.staticMethod("Clear", &RogueLikeEventIdAttribute::Clear);
    cls.staticMethod("GetEventConfigById", &RogueLikeEventIdAttribute::GetEventConfigById);
}

}  // namespace qelt
