/*
 * Adds to the JSON entity what SDK parameters need: building from text, converting lists to and
 * from JSON array text, and a result member under ResultKey. The result can be written and read as
 * text or as a structured value, and both pairs use the same key, so the later write wins.
 */
#include "src/platform/sdk/VeyParam.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VeyParam> VeyParam::FromJson(const std::string& text) {
    auto param = std::make_shared<VeyParam>();
    param->fromJson(text);
    return param;
}

Value VeyParam::ToJson(const std::shared_ptr<const VeyEntity>& entity) {
    // A null entity gives none rather than the text of an empty object.
    return entity ? Value(entity->toJson()) : Value();
}

std::vector<Value> VeyParam::parseList(const std::string& jsonArrayText) {
    Json parsed = Json::parse(jsonArrayText, nullptr, false);
    std::vector<Value> list;
    // Malformed text and JSON other than an array give an empty list, the same as "[]" does.
    if (parsed.is_discarded() || !parsed.is_array()) return list;
    for (const Json& item : parsed) list.push_back(fromJsonValue(item));
    return list;
}

std::string VeyParam::listToString(const Value& list) {
    Json array = Json::array();
    if (list.isArray()) {
        for (const Value& item : list.asArray()) array.push_back(toJsonValue(item));
    } else if (list.isTable()) {
        // A script list arrives as a table keyed 1, 2, 3...; its values in order are the list.
        for (const auto& [key, item] : list.asTable()) array.push_back(toJsonValue(item));
    } else if (!list.isNull()) {
        // A single value is wrapped, so 5 gives "[5]", while none adds nothing and gives "[]".
        array.push_back(toJsonValue(list));
    }
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void VeyParam::putResult(const std::string& result) {
    // The text is stored as a JSON string and is not parsed, so {"a":1} put here reads back as
    // that text and not as a table.
    putJson(ResultKey, result);
}

std::string VeyParam::getReslut() const {
    return getString(ResultKey);
}

void VeyParam::putResultObj(const Value& result) {
    put(ResultKey, result);
}

Value VeyParam::getReslutObj() const {
    // Unlike getReslut, this keeps the kind of the value: a stored object comes back as a table,
    // not as JSON text.
    return get(ResultKey);
}

QELT_REFLECT(VeyParam) {
    cls.name("VeyParam", "VeySDK");
    cls.base<VeyEntity>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &VeyParam::FromJson);
    cls.staticMethod("ToJson", [](std::shared_ptr<VeyEntity> entity) { return VeyParam::ToJson(entity); });
    cls.staticMethod("parseList", &VeyParam::parseList);
    cls.staticMethod("listToString", &VeyParam::listToString);
    cls.method("putResult", &VeyParam::putResult);
    cls.method("getReslut", &VeyParam::getReslut);
    cls.method("putResultObj", &VeyParam::putResultObj);
    cls.method("getReslutObj", &VeyParam::getReslutObj);
}

}  // namespace qelt
