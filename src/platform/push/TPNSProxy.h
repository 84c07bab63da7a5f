#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/android/AndroidJavaObject.h"
#include "engine/core/Behaviour.h"
#include "src/platform/push/TPNSMessageReceiver.h"
#include "src/platform/push/XGIOperateCallback.h"
#include "src/platform/push/XGLocalMessage.h"

namespace qelt {

// The scripts' side of the push service: calls the plug-in's Java proxy object by method name,
// keeps the callbacks of each operation under a fresh index until the plug-in answers it on this
// component's scene object, and hands push events to the receiver's handlers. Main thread only.
class TPNSProxy : public Behaviour {
    QELT_OBJECT(TPNSProxy)
public:
    using SuccessCallback = std::function<void(std::string result)>;
    using FailCallback = std::function<void(int code, std::string msg)>;

    static constexpr const char* ObjectName = "TPNSProxy";
    // The plug-in's proxy class; its static "Instance" gives the proxy object.
    static constexpr const char* JavaProxyClassName = "com.qelt.push.TPNSProxy";

    // The one proxy, created with its scene object, a fresh callback map and a new receiver on first
    // use and again after a scene change destroyed it. Null without a running engine.
    static TPNSProxy* Instance();

    AndroidJavaObject m_JavaProxy;
    int m_CbIdx = 0;
    std::map<std::string, XGIOperateCallback> m_callbackMap;

    const std::shared_ptr<TPNSMessageReceiver>& Receiver() const noexcept { return receiver_; }
    // Connects the new receiver, which asks at once for the events it already has handlers for.
    void SetReceiver(std::shared_ptr<TPNSMessageReceiver> receiver);

    void RegisterPush(SuccessCallback success, FailCallback fail);
    void Unregister(SuccessCallback success, FailCallback fail);
    void BindAccount(const std::string& account, SuccessCallback success, FailCallback fail);
    void AppendAccount(const std::string& account, SuccessCallback success, FailCallback fail);
    void DelAccount(const std::string& account, SuccessCallback success, FailCallback fail);
    void DelAllAccount(SuccessCallback success, FailCallback fail);
    void SetTag(const std::string& tagStr, SuccessCallback success, FailCallback fail);
    void DeleteTag(const std::string& tagStr, SuccessCallback success, FailCallback fail);
    // The tags travel to the plug-in as one JSON array text.
    void SetTags(const std::string& operationName, const std::vector<std::string>& tags,
                 SuccessCallback success, FailCallback fail);
    void AddTags(const std::string& operationName, const std::vector<std::string>& tags,
                 SuccessCallback success, FailCallback fail);
    void DeleteTags(const std::string& operationName, const std::vector<std::string>& tags,
                    SuccessCallback success, FailCallback fail);
    void CleanTags(const std::string& operationName, SuccessCallback success, FailCallback fail);
    std::string GetToken();
    std::string GetOtherPushToken();
    void CreateNotificationChannel(const std::string& channelId, const std::string& channelName,
                                   bool enableVibration, bool enableLights, bool enableSound,
                                   const std::string& soundUri);
    void CancelNotifaction(int notifactionId);
    void CancelAllNotifaction();
    void AddLocalNotification(int type, const std::string& title, const std::string& content,
                              const std::string& date, const std::string& hour, const std::string& minute,
                              const std::string& activityName);
    void AddLocalNotification(const std::shared_ptr<XGLocalMessage>& msg);
    void SetAccessId(std::int64_t accessId);
    void SetAccessKey(const std::string& accessKey);
    void SetOppoPushAppKeyAndSecret();
    void SetOppoPushAppKeyAndSecret(const std::string& appKey, const std::string& appSecret);
    void SetMiPushAppIdAndKey();
    void SetMiPushAppIdAndKey(const std::string& appId, const std::string& appKey);
    void SetMeizuPushAppIdAndKey();
    void SetMeizuPushAppIdAndKey(const std::string& appId, const std::string& appKey);
    void EnableOtherPush(bool isEnable);
    void EnableDebug(bool isEnable);
    void ChangeHuaweiBadgeNum(int num);
    void ResetHuaweiBadgeNum();

    // The plug-in's messages to this scene object.
    void OnReceiverCallback(const std::string& json);
    // "index#result".
    void CommonSucCallback(const std::string& text);
    // "index#code#message".
    void CommonFailCallback(const std::string& text);

private:
    // The scene object's name and a new index when a callback is given; two nulls otherwise.
    std::vector<JavaValue> callbackArgs(SuccessCallback success, FailCallback fail);
    // Calls the proxy; a failure is logged, and the operation's callbacks are dropped, as no answer will
    // come.
    JavaValue callJava(std::string_view method, std::vector<JavaValue> args);
    void operate(std::string_view method, std::vector<JavaValue> args, SuccessCallback success,
                 FailCallback fail);
    // Cuts "index#param" and takes the index's callbacks out of the map; false when there are none.
    bool takeCallback(const std::string& text, XGIOperateCallback& callback, std::string& param);

    std::shared_ptr<TPNSMessageReceiver> receiver_;
};

}  // namespace qelt
