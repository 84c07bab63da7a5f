#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/platform/sdk/VeyEntity.h"

namespace qelt {

// The parameter object of a platform SDK request, and the base of the SDK's records. Besides its
// members it carries a free result value under "_result_".
class VeyParam : public VeyEntity {
public:
    static constexpr const char* ResultKey = "_result_";
    // Control members of requests and answers.
    static constexpr const char* IdKey = "_id_";
    static constexpr const char* ApiKey = "_api_";
    static constexpr const char* KeepKey = "_keep_";

    // A parameter object read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<VeyParam> FromJson(const std::string& text);
    // The JSON text of a parameter object, none for an absent one.
    static Value ToJson(const std::shared_ptr<const VeyEntity>& entity);

    // A JSON array text as a list (empty when the text is not an array).
    static std::vector<Value> parseList(const std::string& jsonArrayText);
    // A list (a script table or array) as JSON array text.
    static std::string listToString(const Value& list);

    void putResult(const std::string& result);
    std::string getReslut() const;
    void putResultObj(const Value& result);
    Value getReslutObj() const;
};

}  // namespace qelt
