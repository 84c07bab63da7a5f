/*
 * Turns records into JSON text and back through their registered fields, skipping static ones.
 * Both directions convert between Value and JSON for booleans, integers, other numbers and text.
 * For other kinds write puts null, and read skips null, arrays and objects, so the field stays as
 * it was.
 */
#include "src/platform/push/PushRecordJson.h"

#include <nlohmann/json.hpp>

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

Json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Bool:
            return value.asBool();
        case Value::Kind::Integer:
            return value.asInteger();
        case Value::Kind::Number:
            return value.asNumber();
        case Value::Kind::Text:
            return value.asText();
        default:
            return nullptr;
    }
}

Value toValue(const Json& json) {
    if (json.is_boolean()) return json.get<bool>();
    // Integers are tested first because is_number is also true for them and would turn 7 into 7.0.
    if (json.is_number_integer()) return json.get<std::int64_t>();
    if (json.is_number()) return json.get<double>();
    if (json.is_string()) return json.get<std::string>();
    return {};
}

}  // namespace

std::string PushRecordJson::write(const ClassInfo& info, const void* record) {
    Registry::instance().ensureReady();
    Json object = Json::object();
    for (const auto& field : info.fields())
        if (!field->isStatic())
            object[std::string(field->name())] = toJson(field->get(const_cast<void*>(record)));
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool PushRecordJson::read(const ClassInfo& info, void* record, const std::string& text) {
    Registry::instance().ensureReady();
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it fails the same check as an array.
    Json object = Json::parse(text, nullptr, false);
    if (!object.is_object()) return false;
    for (const auto& field : info.fields()) {
        if (field->isStatic()) continue;
        auto member = object.find(std::string(field->name()));
        if (member == object.end()) continue;
        Value value = toValue(*member);
        if (value.isNull()) continue;
        try {
            field->set(record, value);
        } catch (const ReflectError&) {
            // A member of another kind keeps the field's default.
        }
    }
    return true;
}

}  // namespace qelt
