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
    std::string altitude() const { return getString("altitude"); }
    void altitude(const std::string& value) { putText("altitude", value); }
    std::string accuracy() const { return getString("accuracy"); }
    void accuracy(const std::string& value) { putText("accuracy", value); }
    std::string name() const { return getString("name"); }
    void name(const std::string& value) { putText("name", value); }
    std::string address() const { return getString("address"); }
    void address(const std::string& value) { putText("address", value); }
    std::string nation() const { return getString("nation"); }
    void nation(const std::string& value) { putText("nation", value); }
    std::string province() const { return getString("province"); }
    void province(const std::string& value) { putText("province", value); }
    std::string city() const { return getString("city"); }
    void city(const std::string& value) { putText("city", value); }
    std::string district() const { return getString("district"); }
    void district(const std::string& value) { putText("district", value); }
    std::string town() const { return getString("town"); }
    void town(const std::string& value) { putText("town", value); }
    std::string village() const { return getString("village"); }
    void village(const std::string& value) { putText("village", value); }
    std::string street() const { return getString("street"); }
    void street(const std::string& value) { putText("street", value); }
    std::string streetNo() const { return getString("streetNo"); }
    void streetNo(const std::string& value) { putText("streetNo", value); }

    // Entries that are not JSON objects are left out.
    std::vector<std::shared_ptr<TencentLocationPOI>> poiList() const;
    void poiList(const std::vector<std::shared_ptr<TencentLocationPOI>>& list);
};

}  // namespace qelt
