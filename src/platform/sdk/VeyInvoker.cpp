/*
 * Sends API calls to the SDK client as JSON and matches later answers to their callbacks. A call
 * with a callback gets a fresh id, which is stored in pending_ with the API name and also written
 * into the parameters. onCallbackDefault looks the answer's id up in that map and runs the
 * callback, dropping the entry unless the answer asks to keep it.
 */
#include "src/platform/sdk/VeyInvoker.h"

#include <chrono>

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyResult.h"
#include "src/platform/sdk/VeySDKClient.h"
#include "src/platform/sdk/VeyUtil.h"

namespace qelt {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The flag may be a boolean or text in any case, so true, "true" and "True" count, while the
// number 1 or a missing key does not.
bool keepRequested(const VeyParam& param) {
    Value keep = param.get(VeyParam::KeepKey);
    if (keep.isBool()) return keep.asBool();
    return keep.isText() && lowerCase(keep.asText()) == "true";
}

// Ticks of 1970-01-01 counted from 0001-01-01, the epoch the SDK's ids count from.
constexpr std::int64_t UnixEpochTicks = 621355968000000000LL;

}  // namespace

VeyInvoker::VeyInvoker(std::shared_ptr<VeySDKClient> client)
    : client_(std::move(client)), random_(std::random_device{}()) {}

std::string VeyInvoker::newId() {
    using namespace std::chrono;
    // Nanoseconds divided by 100 give ticks: one second after the Unix epoch is 10000000 ticks, so
    // the id starts with 621355968010000000.
    const std::int64_t ticks =
        UnixEpochTicks + duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    std::uniform_int_distribution<int> pick(1000000, 1999999);
    return std::to_string(ticks) + "_" + std::to_string(pick(random_));
}

// Returns copies of the ids, which lets invoke erase entries while it walks the result.
std::vector<std::string> VeyInvoker::pendingIds(const std::string& apiName) const {
    std::vector<std::string> ids;
    const std::string wanted = lowerCase(apiName);
    for (const auto& [id, entry] : pending_)
        if (lowerCase(entry.first) == wanted) ids.push_back(id);
    return ids;
}

Value VeyInvoker::invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback) {
    // The observer runs before any check, so it also sees empty names, may get a null param, and
    // sees the parameters before the new id is written.
    if (requestObserver) requestObserver(apiName, param);
    if (apiName.empty()) return {};
    if (!param) param = std::make_shared<VeyParam>();

    if (callback) {
        if (lowerCase(apiName).starts_with("setcallback") || keepRequested(*param)) {
            // A set-callback API keeps a single registration: the newest replaces the others.
            for (const std::string& id : pendingIds(apiName)) pending_.erase(id);
        }
        std::string id = newId();
        while (pending_.count(id)) id = newId();
        // Registered before the client is called, so an answer delivered during that call finds
        // its callback.
        pending_[id] = {apiName, std::move(callback)};
        // The id goes into the caller's own object and overwrites one left from an earlier call.
        param->putText(VeyParam::IdKey, id);
    }
    if (!client_) return {};
    return client_->invoke(apiName, param->toJson());
}

bool VeyInvoker::isSupport(const std::string& apiName) {
    return client_ && client_->isSupport(apiName);
}

bool VeyInvoker::setCallbackDefault(const std::string& callbackFuncName,
                                    const std::string& callbackObjectName) {
    return client_ && client_->setCallbackDefault(callbackFuncName, callbackObjectName);
}

void VeyInvoker::onCallbackDefault(const std::string& jsonStr) {
    if (jsonStr.empty()) return;
    VeyResult result(jsonStr);
    if (!result.ok()) {
        VeyUtil::LogError("an answer that is not a JSON object is ignored: " + jsonStr.substr(0, 200));
        return;
    }
    auto found = pending_.find(result.id());
    if (found == pending_.end()) return;
    // The callback is copied out and the entry erased before it runs, because erasing destroys the
    // stored one and the callback may itself change pending_ through a new invoke.
    VeyBack callback = found->second.second;
    if (!result.keep()) pending_.erase(found);
    const int code = result.code();
    const std::string msg = result.msg();
    const Value dataStr = result.dataStr();
    // The observer sees the answer before the callback does, and only for ids that were pending.
    if (answerObserver) answerObserver(result.api(), code, msg, dataStr);
    if (callback) callback(code, msg, dataStr);
}

QELT_REFLECT(VeyInvoker) {
    cls.name("VeyInvoker", "VeySDK");
    cls.method("invoke", &VeyInvoker::invoke);
    cls.method("isSupport", &VeyInvoker::isSupport);
    cls.method("setCallbackDefault", &VeyInvoker::setCallbackDefault);
    cls.method("onCallbackDefault", &VeyInvoker::onCallbackDefault);
    cls.field("requestObserver", &VeyInvoker::requestObserver);
    cls.field("answerObserver", &VeyInvoker::answerObserver);
}

}  // namespace qelt
