#pragma once

#include <memory>
#include <string>

#include <vector>

#include "src/platform/sdk/TencentLocationPOI.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// A location fix with its address and the points of interest around it.
// Its fields are members of the JSON object under their own names.
class TencentLocationData : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<TencentLocationData> FromJson(const std::string& text);

    std::string latitude() const { return getString("latitude"); }
    void latitude(const std::string& value) { putText("latitude", value); }
    std::string longitude() const { return getString("longitude"); }
    void longitude(const std::string& value) { putText("longitude", value); }
    std::string name() const { return getString("name"); }
    void name(const std::string& value) { putText("name", value); }
    std::string address() const { return getString("address"); }
    void address(const std::string& value) { putText("address", value); }
    std::string city() const { return getString("city"); }
    void city(const std::string& value) { putText("city", value); }

    // Entries that are not JSON objects are left out.
    std::vector<std::shared_ptr<TencentLocationPOI>> poiList() const;
    void poiList(const std::vector<std::shared_ptr<TencentLocationPOI>>& list);
};

}  // namespace qelt
