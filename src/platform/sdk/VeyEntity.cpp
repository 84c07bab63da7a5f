/*
 * Keeps a string-keyed JSON object and converts its members to and from script values, text and
 * integers. Script values enter through toJsonValue and leave through fromJsonValue, both of which
 * recurse into lists and tables. The typed readers look a member up without creating it, and fall
 * back instead of throwing when it is absent or of another kind. Whole objects pass through
 * fromJson and toJson, and the content stays a JSON object as long as users of the mutable json()
 * keep it one.
 */
#include "src/platform/sdk/VeyEntity.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Starting from an object rather than a JSON null lets lookups and an empty toJson, which gives
// {}, work at once.
VeyEntity::VeyEntity() : data_(std::make_unique<Json>(Json::object())) {}

// Copies are deep, so two entities never share data. Because copying is declared and moving is
// not, a move also copies, and the source keeps a non-null data_.
VeyEntity::VeyEntity(const VeyEntity& other) : data_(std::make_unique<Json>(*other.data_)) {}

VeyEntity& VeyEntity::operator=(const VeyEntity& other) {
    if (this != &other) *data_ = *other.data_;
    return *this;
}

// Defined here because the header sees only a forward declaration of the JSON type, and unique_ptr
// needs the complete type to delete it.
VeyEntity::~VeyEntity() = default;

VeyEntity::Json VeyEntity::toJsonValue(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            // A none is stored as a JSON null: after putting it, has() is true although get()
            // gives none.
            return nullptr;
        case Value::Kind::Bool:
            return value.asBool();
        case Value::Kind::Integer:
            return value.asInteger();
        case Value::Kind::Number:
            return value.asNumber();
        case Value::Kind::Text:
            return value.asText();
        case Value::Kind::Array: {
            Json list = Json::array();
            for (const Value& item : value.asArray()) list.push_back(toJsonValue(item));
            return list;
        }
        case Value::Kind::Table: {
            Json object = Json::object();
            // Assigning by key means a repeated key keeps its first position but takes the last
            // value.
            for (const auto& [key, item] : value.asTable()) object[key] = toJsonValue(item);
            return object;
        }
        default:
            break;
    }
    // Engine objects and native values have no JSON form; their text stands in for them.
    return value.toString();
}

Value VeyEntity::fromJsonValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return static_cast<long long>(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<long long>(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return value.get<double>();
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::array: {
            Value::Array list;
            for (const Json& item : value) list.push_back(fromJsonValue(item));
            return list;
        }
        case Json::value_t::object: {
            Value::Table table;
            // Entries are appended in the order the JSON object holds them, which ordered_json
            // keeps as inserted.
            for (const auto& [key, item] : value.items()) table.emplace_back(key, fromJsonValue(item));
            return table;
        }
        // JSON null ends up here and becomes none.
        default:
            return {};
    }
}

void VeyEntity::put(const std::string& key, const Value& value) {
    (*data_)[key] = toJsonValue(value);
}

Value VeyEntity::get(const std::string& key) const {
    // Uses find because operator[] on a const object requires the key to exist.
    auto found = data_->find(key);
    return found == data_->end() ? Value() : fromJsonValue(*found);
}

bool VeyEntity::has(const std::string& key) const {
    return data_->contains(key);
}

void VeyEntity::remove(const std::string& key) {
    data_->erase(key);
}

std::string VeyEntity::getString(const std::string& key) const {
    auto found = data_->find(key);
    if (found == data_->end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    // The indent of -1 gives compact text: 12 reads as "12", true as "true" and a nested object as
    // its JSON. Bytes that are not UTF-8 are replaced, since the default handler would throw.
    return found->dump(-1, ' ', false, Json::error_handler_t::replace);
}

int VeyEntity::getInt(const std::string& key, int fallback) const {
    auto found = data_->find(key);
    if (found == data_->end()) return fallback;
    if (found->is_number_integer() || found->is_number_unsigned()) {
        std::int64_t v = found->is_number_unsigned() ? static_cast<std::int64_t>(found->get<std::uint64_t>())
                                                     : found->get<std::int64_t>();
        // An integer outside the int range gives the fallback and is not clipped, so 3000000000
        // with fallback 0 reads as 0.
        if (v < INT32_MIN || v > INT32_MAX) return fallback;
        return static_cast<int>(v);
    }
    if (found->is_number_float()) {
        double d = found->get<double>();
        // The range is tested before the cast because converting an out-of-range double to int is
        // undefined. The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX) return fallback;
        return static_cast<int>(d);
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        int v = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be consumed: "42" gives 42, while "42a", " 42", "+42" and "3.5" give
        // the fallback, as does a number too large for int.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return v;
    }
    return fallback;
}

std::string VeyEntity::getObjectJson(const std::string& key) const {
    auto found = data_->find(key);
    if (found == data_->end() || !found->is_object()) return {};
    return found->dump(-1, ' ', false, Json::error_handler_t::replace);
}

void VeyEntity::putJson(const std::string& key, const Json& value) {
    (*data_)[key] = value;
}

void VeyEntity::putText(const std::string& key, const std::string& value) {
    (*data_)[key] = value;
}

void VeyEntity::putInt(const std::string& key, int value) {
    (*data_)[key] = value;
}

bool VeyEntity::fromJson(const std::string& text) {
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches together with valid JSON that is not an object, such as [1] or 5.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        *data_ = Json::object();
        return false;
    }
    *data_ = std::move(parsed);
    return true;
}

std::string VeyEntity::toJson() const {
    // Texts from the native side may carry bytes that are not UTF-8; they are replaced, not thrown on.
    return data_->dump(-1, ' ', false, Json::error_handler_t::replace);
}

QELT_REFLECT(VeyEntity) {
    cls.name("VeyEntity", "VeySDK");
    cls.constructor<>();
    cls.method("put", &VeyEntity::put);
    cls.method("get", &VeyEntity::get);
    // The get_Item and set_Item names are second names for get and put.
    cls.method("get_Item", &VeyEntity::get);
    cls.method("set_Item", &VeyEntity::put);
    cls.method("has", &VeyEntity::has);
    cls.method("remove", &VeyEntity::remove);
    cls.method("fromJson", &VeyEntity::fromJson);
    cls.method("toJson", &VeyEntity::toJson);
    cls.method("ToString", &VeyEntity::ToString);
}

}  // namespace qelt
