#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// A point of interest near a location fix.
// Its fields are members of the JSON object under their own names.
class TencentLocationPOI : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<TencentLocationPOI> FromJson(const std::string& text);

    std::string name() const { return getString("name"); }
    void name(const std::string& value) { putText("name", value); }
    std::string address() const { return getString("address"); }
    void address(const std::string& value) { putText("address", value); }
    std::string distance() const { return getString("distance"); }
    void distance(const std::string& value) { putText("distance", value); }
    std::string latitude() const { return getString("latitude"); }
    void latitude(const std::string& value) { putText("latitude", value); }
    std::string uid() const { return getString("uid"); }
    void uid(const std::string& value) { putText("uid", value); }
};

}  // namespace qelt
