#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/android/JavaValue.h"

namespace qelt {

class JavaObject;

// The substitute for the push service's Android plug-in behind its Java proxy object. It keeps the
// device's registration, accounts and tags as the service would, answers every operation that
// carries a callback object and index a frame later ("index#result" to "CommonSucCallback",
// "index#code#message" to "CommonFailCallback"), prints the notifications it shows, and delivers
// push events ("OnReceiverCallback" with {"Type", "Data"}) to the object registered for their type.
// Events that arrive before the device is registered, or before anyone listens to their type, wait.
class PushPlugin {
public:
    // Failure codes of the answers.
    static constexpr int ErrorNotConfigured = 10001;  // no access id or access key yet
    static constexpr int ErrorNotRegistered = 10002;  // an account or tag operation before registration
    static constexpr int ErrorInvalidArgument = 10003;
    // Tags longer than this are refused, as the service does.
    static constexpr std::size_t MaxTagLength = 50;

    PushPlugin(std::int64_t accessId, std::string accessKey, std::string deviceId);

    // The proxy object the Java class's static "Instance" hands out; its methods enter this plug-in.
    std::shared_ptr<JavaObject> makeProxy(std::weak_ptr<PushPlugin> self);

    // Delivers a push event given as {"Type": event name, "Data": record object or its JSON text}.
    // Throws std::invalid_argument for a text that is not such an event.
    void push(const std::string& eventJson);

    bool registered() const noexcept { return registered_; }
    const std::string& token() const noexcept { return token_; }
    const std::set<std::string>& accounts() const noexcept { return accounts_; }
    const std::set<std::string>& tags() const noexcept { return tags_; }
    // Event name → the scene object that receives it.
    const std::map<std::string, std::string>& receivers() const noexcept { return receivers_; }
    // Every method call so far: the method name and its arguments as printed text.
    const std::vector<std::pair<std::string, std::string>>& calls() const noexcept { return calls_; }
    // Notifications shown and not cancelled: id → "title: content".
    const std::map<int, std::string>& notifications() const noexcept { return notifications_; }
    std::size_t pendingEvents() const noexcept { return pending_.size(); }
    bool debug() const noexcept { return debug_; }
    bool otherPush() const noexcept { return otherPush_; }
    int badge() const noexcept { return badge_; }

    // The event names the plug-in can deliver.
    static bool isEventName(std::string_view name);

private:
    struct Callback {
        std::string object;
        std::string index;
    };

    JavaValue call(std::string_view method, JavaArgs args);
    // The callback that the last two arguments name; empty object when they are none.
    static Callback callbackOf(JavaArgs args);
    void succeed(const Callback& cb, const std::string& result) const;
    void fail(const Callback& cb, int code, const std::string& message) const;
    // An operation's outcome: its callback answer and, when someone listens, its result event.
    void answer(const Callback& cb, const std::string& event, int code, const std::string& message) const;
    void sendEvent(const std::string& type, const std::string& dataJson) const;
    void flushPending();
    int show(const std::string& title, const std::string& content, int notificationId);
    void tagOperation(std::string_view method, JavaArgs args, const Callback& cb);
    void registerPush(const Callback& cb);

    std::int64_t accessId_;
    std::string accessKey_;
    std::string deviceId_;
    bool registered_ = false;
    std::string token_;
    std::set<std::string> accounts_;
    std::set<std::string> tags_;
    std::map<std::string, std::string> receivers_;
    std::map<std::string, std::string> channels_;
    std::map<int, std::string> notifications_;
    int nextNotificationId_ = 1;
    std::vector<std::pair<std::string, std::string>> pending_;
    std::vector<std::pair<std::string, std::string>> calls_;
    bool debug_ = false;
    bool otherPush_ = false;
    int badge_ = 0;
};

}  // namespace qelt
