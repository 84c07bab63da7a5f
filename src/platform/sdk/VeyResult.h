#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyEntity.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// An answer of the platform SDK: a result code, a message and a data object, plus the control
// members ("_id_", "_api_", "_keep_") the answer carries.
class VeyResult : public VeyEntity {
public:
    VeyResult() = default;
    // Reads the answer's JSON text; ok() tells whether it was a JSON object.
    explicit VeyResult(const std::string& jsonText);

    bool ok() const noexcept { return ok_; }

    int code() const { return getInt("code"); }
    std::string msg() const { return getString("msg"); }
    // Null when the answer has no data object.
    std::shared_ptr<VeyParam> data() const;
    // The data member as JSON text (a text member as it is), none when there is none.
    Value dataStr() const;

    std::string id() const { return getString(VeyParam::IdKey); }
    std::string api() const { return getString(VeyParam::ApiKey); }
    // True only for the text "true" in any case (a JSON true counts as that text).
    bool keep() const;

private:
    bool ok_ = false;
};

}  // namespace qelt
