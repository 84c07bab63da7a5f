#pragma once

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/reflect/Value.h"
#include "src/platform/sdk/VeyBack.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

class VeySDKClient;

// The request/answer protocol of one SDK client: sends API calls with their parameter object as JSON,
// keeps the callbacks of calls that expect an answer under a fresh id, and hands each answer to the
// callback registered under its id. Main thread only.
class VeyInvoker {
public:
    using RequestObserver =
        std::function<void(const std::string& apiName, const std::shared_ptr<VeyParam>& param)>;
    using AnswerObserver = std::function<void(const std::string& apiName, int code, const std::string& msg,
                                              const Value& dataStr)>;

    explicit VeyInvoker(std::shared_ptr<VeySDKClient> client);

    // The SDK's synchronous answer, or none (also for an empty API name, which sends nothing).
    Value invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback);
    bool isSupport(const std::string& apiName);
    bool setCallbackDefault(const std::string& callbackFuncName, const std::string& callbackObjectName);
    // One answer text of the SDK; texts that are not JSON objects, lack an id or carry an unknown one
    // call nothing.
    void onCallbackDefault(const std::string& jsonStr);

    RequestObserver requestObserver;
    AnswerObserver answerObserver;

    const std::shared_ptr<VeySDKClient>& client() const noexcept { return client_; }
    void setClient(std::shared_ptr<VeySDKClient> client) { client_ = std::move(client); }
    std::size_t pendingCount() const noexcept { return pending_.size(); }
    bool isPending(const std::string& id) const { return pending_.count(id) > 0; }
    // Ids registered under an API name (compared without regard to case).
    std::vector<std::string> pendingIds(const std::string& apiName) const;
    void clearPending() { pending_.clear(); }

    // "<ticks>_<1000000..1999999>", ticks in 100-nanosecond units since 0001-01-01 (UTC).
    std::string newId();

private:
    std::shared_ptr<VeySDKClient> client_;
    std::map<std::string, std::pair<std::string, VeyBack>> pending_;
    std::mt19937 random_;
};

}  // namespace qelt
