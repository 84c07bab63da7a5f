/*
 * Answers SDK calls inside the process. A call enters through invoke, which records it, parses its
 * parameters and works out a status. The two record calls also return their record directly. If
 * the parameters carry an "_id_", the status goes to deliver, which posts it to the object and
 * method stored by setCallbackDefault, so a receiver must be registered before the first such
 * request.
 */
#include "engine/android/NativeSdkBridge.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

constexpr int Succ = 1;
constexpr int Fail = -1;

// Calls the SDK accepts and simply acknowledges.
constexpr std::array<std::string_view, 10> Acknowledged = {
    "adaptCutout",  "release",      "logLoginFinish", "logSelectServer", "logCreateRole",
    "logEnterGame", "logRoleLevel", "tlog",           "tlogSetDebug",    "toast"};

bool isAcknowledged(const std::string& apiName) {
    for (std::string_view name : Acknowledged)
        if (name == apiName) return true;
    return false;
}

void console(LogType type, const std::string& line) {
    if (Engine* engine = Engine::currentOrNull()) engine->console().write(type, line);
}

// Text comes back without JSON quotes and other values as their JSON form, so an "_id_" of 7 is
// answered as the text "7".
std::string textOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.is_null() ? std::string() : value.dump();
}

}  // namespace

NativeSdkBridge::NativeSdkBridge(AndroidDeviceProfile profile) : profile_(std::move(profile)) {}

bool NativeSdkBridge::isSupport(const std::string& apiName) const {
    return apiName == "getPlatformInfo" || apiName == "getDeviceInfo" || isAcknowledged(apiName) ||
           profile_.supported.count(apiName) > 0;
}

bool NativeSdkBridge::setCallbackDefault(const std::string& callbackFuncName,
                                         const std::string& callbackObjectName) {
    callbackFunc_ = callbackFuncName;
    callbackObject_ = callbackObjectName;
    return true;
}

std::optional<std::string> NativeSdkBridge::invoke(const std::string& apiName, const std::string& json) {
    requests_.emplace_back(apiName, json);
    // Empty parameters count as {}. With exceptions switched off, malformed text yields a
    // discarded value, which the next check turns into an early return with no reply.
    Json params = Json::parse(json.empty() ? std::string("{}") : json, nullptr, false);
    if (params.is_discarded() || !params.is_object()) {
        console(LogType::Error, "[VeySDK native] " + apiName + ": the parameters are not a JSON object");
        return std::nullopt;
    }

    std::optional<std::string> result;
    Json answer = {{"code", Succ}, {"msg", "ok"}};
    if (apiName == "getPlatformInfo" || apiName == "getDeviceInfo") {
        const std::string& record =
            apiName == "getPlatformInfo" ? profile_.platformInfo : profile_.deviceInfo;
        // Only the record calls set the result, so an empty return does not by itself mean
        // failure.
        result = record;
        answer["data"] = Json::parse(record, nullptr, false);
    } else if (apiName == "toast") {
        console(LogType::Log, "[VeySDK native] toast: " + textOf(params.value("content", Json())));
    } else if (!isSupport(apiName)) {
        answer = {{"code", Fail}, {"msg", "unsupported api: " + apiName}};
    }

    if (params.contains("_id_")) {
        Json reply = {{"_id_", textOf(params["_id_"])}, {"_api_", apiName}};
        // The status fields are merged behind the two identifying ones:
        // {"_id_":"7","_api_":"release","code":1,"msg":"ok"}.
        reply.update(answer);
        deliver(reply.dump());
    }
    return result;
}

bool NativeSdkBridge::deliver(const std::string& answerJson) const {
    Engine* engine = Engine::currentOrNull();
    if (callbackObject_.empty() || !engine) {
        console(LogType::Warning, "[VeySDK native] no callback receiver registered; an answer is dropped");
        return false;
    }
    engine->postMessage(callbackObject_, callbackFunc_, answerJson);
    return true;
}

}  // namespace qelt
