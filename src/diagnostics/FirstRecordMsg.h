#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "src/diagnostics/ApmRecord.h"
#include "src/diagnostics/RecordMsgVo.h"

namespace qelt {

// What Init learns from the platform about this device.
struct DeviceFacts {
    std::string operatingSystem;
    std::string deviceModel;
    // True when the internet is reached through a local area network rather than carrier data.
    bool localAreaNetwork = false;
};

// The platform services Init reads; the application points them at the engine's settings store and
// device description. An unset settings reader finds no mark of an earlier start.
struct RecordPlatform {
    std::function<int(std::string_view key)> getInt;
    std::function<void(std::string_view key, int value)> setInt;
    std::function<DeviceFacts()> device;
};

// Collects diagnostic records in a bounded queue and hands them, one per frame, to the sender.
// Error (and so the queue and the set of reported texts) may be entered from any thread; everything
// else belongs to the main thread.
class FirstRecordMsg {
public:
    static constexpr std::string_view NewDeviceTag = "NewDeviceTag";
    static constexpr std::size_t MaxQueued = 100;

    static inline bool IsNewDevice = false;
    static inline bool IsNewAccount = false;
    static inline bool IsNewRole = false;
    static inline std::string Record_Url;
    static inline std::string suid = "0";
    static inline int selectServerId = 0;
    static inline std::string device;
    static inline std::string did;
    static inline std::string game_version;
    static inline std::string os;
    static inline std::string os_version;
    static inline std::string device_name;
    static inline std::string Nm;
    static inline std::string Mno;
    static inline std::string channel;
    static inline std::string geo;
    static inline std::string roleName;
    static inline int roleId = 0;
    static inline std::string longRoleId;

    // The report host used until the game definition names one; a deployment setting.
    static inline std::string DefaultApmHost = "apm.qelt.invalid";

    // Posts one record; the sender calls APMBack when the post has ended, whatever its outcome.
    // Unset, records go to the performance-monitoring sender (AppPerMonitoring).
    static inline std::function<void(const ApmRecord&)> Sender;
    static inline RecordPlatform Platform;

    static void Init();
    static void SetRecordUrl();
    static void SetTestApmUrl();
    // Copies the platform SDK's device and platform records into the records' and the newcomer
    // events' device description, and names the crash reports' user by the device id.
    static void SetPlatformInfo();

    static void Record(int type, std::string_view recordMsg);
    static void Record1(int type, std::string_view recordMsg);
    static void Record2(int type, std::string_view recordMsg);
    static void Error(std::string_view recordMsg, int msgType, bool isRepeat);

    static void Update();
    static void APMBack();
    static void Send(std::string_view recordMsg, int msgType);
    static void SendAPM(const std::string& recordMsg, int msgType);

    static bool isInit() { return isInit_; }
    static bool isSending() { return isSending_.load(); }
    static const std::string& apmHost() { return apmHost_; }
    // Copies, taken under the queue's lock.
    static std::vector<RecordMsgVo> msgCacheList();
    static std::map<std::string, int> recordDic();

    // Back to the state of a fresh process (empty queue, nothing reported, not initialised).
    static void ResetState();

private:
    static inline bool isInit_ = false;
    static inline std::atomic<bool> isSending_{false};
    static inline std::string apmHost_;
};

}  // namespace qelt
