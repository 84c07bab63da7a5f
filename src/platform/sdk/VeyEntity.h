#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/reflect/Value.h"

namespace qelt {

// A string-keyed map of values that is written and read as a JSON object: the common base of the
// platform SDK's parameter objects, results and records. Reading never throws: a member that is
// absent or of another kind reads as empty text, 0 or none.
class VeyEntity {
public:
    using Json = nlohmann::ordered_json;

    VeyEntity();
    VeyEntity(const VeyEntity& other);
    VeyEntity& operator=(const VeyEntity& other);
    virtual ~VeyEntity();

    // Scripts' values: none, booleans, numbers, text, lists and tables (tables become JSON objects).
    void put(const std::string& key, const Value& value);
    Value get(const std::string& key) const;
    bool has(const std::string& key) const;
    void remove(const std::string& key);

    // The member as text: text as it is, numbers and booleans in their JSON form, none as "".
    std::string getString(const std::string& key) const;
    // The member as an integer: numbers (truncated) and decimal texts; anything else gives fallback.
    int getInt(const std::string& key, int fallback = 0) const;
    // The member when it is a JSON object (its JSON text), else empty text.
    std::string getObjectJson(const std::string& key) const;
    void putJson(const std::string& key, const Json& value);
    void putText(const std::string& key, const std::string& value);
    void putInt(const std::string& key, int value);

    // Replaces the content by a JSON object text; false (and left empty) for anything else.
    bool fromJson(const std::string& text);
    std::string toJson() const;
    std::string ToString() const { return toJson(); }

    const Json& json() const noexcept { return *data_; }
    Json& json() noexcept { return *data_; }

    // Conversions between script values and JSON, shared by the records.
    static Json toJsonValue(const Value& value);
    static Value fromJsonValue(const Json& value);

private:
    std::unique_ptr<Json> data_;
};

}  // namespace qelt
