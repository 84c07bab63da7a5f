/*
 * Gives scripts typed access to SDK answers and JSON text. The two record getters share
 * fetchRecord, which asks VeySDK by API name and lets the record type parse the text. The other
 * helpers work on the caller's own data and make no SDK request.
 */
#include "src/platform/PlatformUtil.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeySDK.h"
#include "src/platform/sdk/VeyUtil.h"

namespace qelt {

namespace {

template <class Record>
std::shared_ptr<Record> fetchRecord(const std::string& apiName) {
    auto record = std::make_shared<Record>();
    Value answer = VeySDK::invoke(apiName, nullptr, nullptr);
    // The record already exists here, so callers get a non-null pointer even without an answer.
    if (!answer.isText()) {
        VeyUtil::LogError(apiName + " gave no answer");
        return record;
    }
    if (!record->fromJson(answer.asText()))
        VeyUtil::LogError(apiName +
                          " gave an answer that is not a JSON object: " + answer.asText().substr(0, 200));
    return record;
}

}  // namespace

std::shared_ptr<PlatformInfo> PlatformUtil::GetPlatformInfo() {
    return fetchRecord<PlatformInfo>("getPlatformInfo");
}

std::shared_ptr<DeviceInfo> PlatformUtil::GetDeviceInfo() {
    return fetchRecord<DeviceInfo>("getDeviceInfo");
}

std::shared_ptr<VeyParam> PlatformUtil::GetVeyParam(const std::string& dataStr) {
    return VeyParam::FromJson(dataStr);
}

void PlatformUtil::SetParam(const std::shared_ptr<VeyParam>& data, const std::string& key,
                            const std::string& value) {
    // A null record is skipped silently.
    if (data) data->putText(key, value);
}

std::vector<std::string> PlatformUtil::VeyParseList(const std::string& jsonArrStr) {
    using Json = nlohmann::json;
    std::vector<std::string> list;
    // The false argument turns parse exceptions off; malformed text comes back as a discarded
    // value, which the next line tests.
    Json parsed = Json::parse(jsonArrStr, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return list;
    // Strings are added without their quotes, other entries as compact JSON: ["a", 1, null] gives
    // a, 1 and null.
    for (const Json& item : parsed)
        list.push_back(item.is_string() ? item.get<std::string>()
                                        : item.dump(-1, ' ', false, Json::error_handler_t::replace));
    return list;
}

QELT_REFLECT(PlatformUtil) {
    cls.staticMethod("GetPlatformInfo", &PlatformUtil::GetPlatformInfo);
    cls.staticMethod("GetDeviceInfo", &PlatformUtil::GetDeviceInfo);
    cls.staticMethod("GetVeyParam", &PlatformUtil::GetVeyParam);
    cls.staticMethod("SetParam", &PlatformUtil::SetParam);
    cls.staticMethod("VeyParseList", &PlatformUtil::VeyParseList);
}

}  // namespace qelt
