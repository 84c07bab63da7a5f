/*
 * Gathers diagnostic texts from the game and sends them one at a time as complete records with the
 * device and player details attached. Error and Send put a text in a queue under one lock; Update
 * takes the oldest out and SendAPM builds the record around it. A flag marks a post as running,
 * and Update waits until APMBack clears it. Nothing leaves the queue before Init has run, while
 * SetRecordUrl and SetPlatformInfo later refine the address and the device details. The blocks at
 * the end give scripts the same entry points and fields.
 */
#include "src/diagnostics/FirstRecordMsg.h"
#include "engine/core/Text.h"

#include <deque>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/AppPerMonitoring.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/diagnostics/NewerEventMgr.h"
#include "src/platform/PlatformUtil.h"
#include "src/platform/crash/BuglyAgent.h"

namespace qelt {

namespace {

// Namespace-scope so that they outlive every worker thread that may still report while the process ends.
std::mutex queueMutex;
// Oldest first. When MaxQueued records wait, a new one is dropped and the waiting ones stay.
std::deque<RecordMsgVo> queue;                     // guarded by queueMutex
// Maps each text passed to Error without isRepeat to the type it first came with. The transparent
// std::less<> lets find take a string_view without building a string. Entries stay until
// ResetState.
std::map<std::string, int, std::less<>> reported;  // guarded by queueMutex

// Each id is the last path segment of a report address. Init uses the default one, and
// SetRecordUrl picks among the others by language.
constexpr std::string_view DefaultPathId = "a0c2e4b6d8f1a3c50";
constexpr std::string_view TwPathId = "b1d3f5a7c9e2b4d61";
constexpr std::string_view EnPathId = "c2e4a6b8d0f3c5e72";
constexpr std::string_view UsPathId = "d3f5b7c9e1a4d6f83";
constexpr std::string_view KrPathId = "e4a6c8d0f2b5e7a94";

std::string reportUrl(std::string_view host, std::string_view pathId) {
    std::string url = "http://";
    url.append(host).append("/api/apm/").append(pathId);
    return url;
}

// Adjacent spaces yield empty pieces, so "a  b" gives "a", "" and "b". The result has at least one
// piece, even for an empty text. On the last piece the length passed to substr is far too large,
// and substr cuts it to what is left.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = text.find(' ', start);
        pieces.push_back(text.substr(start, space - start));
        if (space == std::string::npos) return pieces;
        start = space + 1;
    }
}

}  // namespace

// Must run before Update sends anything. A stored mark below 1, or no reader at all, makes this a
// new device; the mark is then written as 1, so that the next start no longer counts as new while
// IsNewDevice stays true for this run.
void FirstRecordMsg::Init() {
    int mark = Platform.getInt ? Platform.getInt(NewDeviceTag) : 0;
    if (mark < 1) {
        IsNewDevice = true;
        if (Platform.setInt) Platform.setInt(NewDeviceTag, 1);
    }

    apmHost_ = DefaultApmHost;
    device = "android";
    Record_Url = reportUrl(apmHost_, DefaultPathId);

    DeviceFacts facts = Platform.device ? Platform.device() : DeviceFacts{};
    // Both fields first take the whole text, so a system name with fewer than three pieces is
    // reported in full in each.
    os = facts.operatingSystem;
    os_version = facts.operatingSystem;
    device_name = facts.deviceModel;

    // "iPhone OS 17.2" splits into three pieces and becomes os "iOS" with os_version "17.2".
    // "Android OS 13 / API-33" gives "Android" and "13", and the rest is ignored.
    std::vector<std::string> pieces = splitAtSpaces(os);
    if (pieces.size() > 2) {
        std::string name = pieces[0];
        name = text::replaceAll(name, "iPhone", "iOS");
        std::string version = pieces[2];
        std::erase(version, ' ');
        os = name;
        os_version = version;
    }

    // Without a device reader the facts are defaults, so this reports "CarrierData".
    Nm = facts.localAreaNetwork ? "WIFI" : "CarrierData";
    isInit_ = true;
}

// Languages without a branch here, "cn" among them, leave Record_Url as it is, normally the
// address from Init. DefaultLang and apmHost must be filled in first, because the address is built
// once and does not follow later changes to them.
void FirstRecordMsg::SetRecordUrl() {
    const std::string& lang = DiagnosticsSettings::DefaultLang;
    std::string_view pathId;
    if (lang == "tw")
        pathId = TwPathId;
    else if (lang == "en" || lang == "vn")
        pathId = EnPathId;
    else if (lang == "us")
        pathId = UsPathId;
    else if (lang == "kr")
        pathId = KrPathId;
    else
        return;
    Record_Url = reportUrl(DiagnosticsSettings::apmHost, pathId);
}

// Ignores the language and the configured host. A later SetRecordUrl replaces this address for the
// languages it handles.
void FirstRecordMsg::SetTestApmUrl() {
    Record_Url = reportUrl(DefaultApmHost, TwPathId);
}

// Call this after Init, which would otherwise overwrite the name, system and network set here with
// its own values. Both platform records must exist by then, as they are read directly.
void FirstRecordMsg::SetPlatformInfo() {
    std::shared_ptr<DeviceInfo> deviceInfo = PlatformUtil::GetDeviceInfo();
    std::shared_ptr<PlatformInfo> platformInfo = PlatformUtil::GetPlatformInfo();

    did = deviceInfo->deviceId();
    device_name = deviceInfo->deviceName();
    os = deviceInfo->deviceType();
    os_version = deviceInfo->osVersion();
    Nm = deviceInfo->networkName();
    Mno = deviceInfo->operatorName();

    NewerEventMgr::did = deviceInfo->deviceId();
    NewerEventMgr::device_name = deviceInfo->deviceName();
    NewerEventMgr::device = deviceInfo->deviceType();
    NewerEventMgr::os = deviceInfo->deviceType();
    NewerEventMgr::game_version = deviceInfo->appVersion();
    NewerEventMgr::os_version = deviceInfo->osVersion();
    NewerEventMgr::nm = deviceInfo->networkName();
    NewerEventMgr::mno = deviceInfo->operatorName();
    // With no engine running, the screen text keeps its earlier value.
    if (Engine* engine = Engine::currentOrNull())
        NewerEventMgr::screen =
            std::to_string(engine->screen().width()) + "*" + std::to_string(engine->screen().height());

    BuglyAgent::SetUserId(did);
    // The two channels differ in form: records carry veypid, while newcomer events join veypidraw
    // and veygid with "_", so "p" and "g" give "p_g".
    channel = platformInfo->veypid();
    NewerEventMgr::channel = platformInfo->veypidraw() + "_" + platformInfo->veygid();
}

// Drops the text unless this is a new device. Record, Record1 and Record2 differ only in the flag
// they test, and they take the type first, the reverse of Send.
void FirstRecordMsg::Record(int type, std::string_view recordMsg) {
    if (IsNewDevice) Send(recordMsg, type);
}

void FirstRecordMsg::Record1(int type, std::string_view recordMsg) {
    if (IsNewAccount) Send(recordMsg, type);
}

void FirstRecordMsg::Record2(int type, std::string_view recordMsg) {
    if (IsNewRole) Send(recordMsg, type);
}

// Without isRepeat a text is accepted once per process, whatever type later calls give it. The
// lookup and the insertion share one lock, so two threads reporting the same text cannot both get
// through.
void FirstRecordMsg::Error(std::string_view recordMsg, int msgType, bool isRepeat) {
    if (recordMsg.empty()) return;
    std::lock_guard lock(queueMutex);
    if (!isRepeat) {
        if (reported.find(recordMsg) != reported.end()) return;
        // The text is marked before the limits below are tested. One with type 0, or one that
        // meets a full queue, therefore still shows in recordDic and is skipped the next time.
        reported.emplace(std::string(recordMsg), msgType);
    }
    if (msgType > 0 && queue.size() < MaxQueued)
        queue.push_back(RecordMsgVo{std::string(recordMsg), msgType});
}

// Applies the same limits as Error but looks for no duplicates and accepts an empty text.
void FirstRecordMsg::Send(std::string_view recordMsg, int msgType) {
    std::lock_guard lock(queueMutex);
    if (msgType > 0 && queue.size() < MaxQueued)
        queue.push_back(RecordMsgVo{std::string(recordMsg), msgType});
}

// Sends at most one record per call, and none while an earlier post is still running.
void FirstRecordMsg::Update() {
    if (!isInit_ || isSending_.load()) return;
    RecordMsgVo next;
    {
        // The lock ends before SendAPM is called. The mutex is not recursive, so a Sender that
        // itself reports through Error or Send would otherwise block on it forever.
        std::lock_guard lock(queueMutex);
        if (queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
    }
    SendAPM(next.msg, next.msgType);
}

// The flag is atomic because a post may end on the worker thread while the main thread reads it in
// Update.
void FirstRecordMsg::APMBack() {
    isSending_.store(false);
}

// With no address the record Update has already taken out is discarded. The flag is still clear at
// that point, so later records are not held up.
void FirstRecordMsg::SendAPM(const std::string& recordMsg, int msgType) {
    if (Record_Url.empty()) return;
    // Set before the handover, since a sender may call APMBack before it even returns. Setting it
    // afterwards would undo that call and stop the queue for good.
    isSending_.store(true);

    ApmRecord record;
    record.apiUrl = Record_Url;
    record.code = msgType;
    record.server_id = selectServerId;
    record.uid = suid;
    // Role "Ann" with id "42" and text "x" gives "Ann:::42:::x". The separators stay even when
    // both role fields are empty.
    record.code_msg = roleName + ":::" + longRoleId + ":::" + recordMsg;
    record.did = did;
    record.device = device;
    record.device_name = device_name;
    record.game_version = game_version;
    record.os = os;
    record.os_version = os_version;
    record.Mno = Mno;
    record.Nm = Nm;
    record.channel = channel;
    record.geo = geo;
    // The code the follow-up report carries when the service's name does not resolve.
    record.f_code = MsgType::ApmDnsFail;

    try {
        if (Sender) {
            Sender(record);
        } else {
            AppPerMonitoring& apm = AppPerMonitoring::Inst();
            // Copies only the ApmRecord part, so the log_time and timeout of the shared object
            // keep their values.
            static_cast<ApmRecord&>(apm) = record;
            apm.Run();
        }
    } catch (const std::exception& e) {
        // A post that could not even start must not leave the queue waiting for an answer.
        APMBack();
        Log::Exception(e);
        return;
    }
    Log::Debug(recordMsg);
}

std::vector<RecordMsgVo> FirstRecordMsg::msgCacheList() {
    std::lock_guard lock(queueMutex);
    return {queue.begin(), queue.end()};
}

// Copied element by element because the stored map has a different comparator type, which makes it
// a different type from the one returned.
std::map<std::string, int> FirstRecordMsg::recordDic() {
    std::lock_guard lock(queueMutex);
    return {reported.begin(), reported.end()};
}

// Leaves Sender, Platform and DefaultApmHost alone. The stored device mark stays too, so a
// following Init that reads it back finds no new device.
void FirstRecordMsg::ResetState() {
    {
        std::lock_guard lock(queueMutex);
        queue.clear();
        reported.clear();
    }
    isSending_.store(false);
    isInit_ = false;
    apmHost_.clear();
    IsNewDevice = IsNewAccount = IsNewRole = false;
    Record_Url.clear();
    suid = "0";
    selectServerId = 0;
    roleId = 0;
    for (std::string* field : {&device, &did, &game_version, &os, &os_version, &device_name, &Nm, &Mno,
                               &channel, &geo, &roleName, &longRoleId})
        field->clear();
}

// Scripts look members up by these strings, so renaming one breaks its callers. recordDic is a
// property that returns a copy, so changing the result does not alter what counts as reported.
QELT_REFLECT(FirstRecordMsg) {
    cls.constant("NewDeviceTag", std::string(FirstRecordMsg::NewDeviceTag));
    cls.staticField("IsNewDevice", &FirstRecordMsg::IsNewDevice);
    cls.staticField("IsNewAccount", &FirstRecordMsg::IsNewAccount);
    cls.staticField("IsNewRole", &FirstRecordMsg::IsNewRole);
    cls.staticField("Record_Url", &FirstRecordMsg::Record_Url);
    cls.staticField("suid", &FirstRecordMsg::suid);
    cls.staticField("selectServerId", &FirstRecordMsg::selectServerId);
    cls.staticField("device", &FirstRecordMsg::device);
    cls.staticField("did", &FirstRecordMsg::did);
    cls.staticField("game_version", &FirstRecordMsg::game_version);
    cls.staticField("os", &FirstRecordMsg::os);
    cls.staticField("os_version", &FirstRecordMsg::os_version);
    cls.staticField("device_name", &FirstRecordMsg::device_name);
    cls.staticField("Nm", &FirstRecordMsg::Nm);
    cls.staticField("Mno", &FirstRecordMsg::Mno);
    cls.staticField("channel", &FirstRecordMsg::channel);
    cls.staticField("geo", &FirstRecordMsg::geo);
    cls.staticProperty("recordDic", &FirstRecordMsg::recordDic);
    cls.staticField("roleName", &FirstRecordMsg::roleName);
    cls.staticField("roleId", &FirstRecordMsg::roleId);
    cls.staticField("longRoleId", &FirstRecordMsg::longRoleId);

    cls.staticMethod("Init", &FirstRecordMsg::Init);
    cls.staticMethod("SetRecordUrl", &FirstRecordMsg::SetRecordUrl);
    cls.staticMethod("SetTestApmUrl", &FirstRecordMsg::SetTestApmUrl);
    cls.staticMethod("SetPlatformInfo", &FirstRecordMsg::SetPlatformInfo);
    // Taking std::string keeps the script's text alive for the call; the queue then makes its own
    // copy.
    cls.staticMethod("Record",
                     [](int type, std::string recordMsg) { FirstRecordMsg::Record(type, recordMsg); });
    cls.staticMethod("Record1",
                     [](int type, std::string recordMsg) { FirstRecordMsg::Record1(type, recordMsg); });
    cls.staticMethod("Record2",
                     [](int type, std::string recordMsg) { FirstRecordMsg::Record2(type, recordMsg); });
    cls.staticMethod("Error", [](std::string recordMsg, int msgType, bool isRepeat) {
        FirstRecordMsg::Error(recordMsg, msgType, isRepeat);
    });
    cls.staticMethod("Update", &FirstRecordMsg::Update);
    cls.staticMethod("APMBack", &FirstRecordMsg::APMBack);
}

// MsgType and RecordMsgVo have no source file of their own.
QELT_REFLECT(MsgType) {
    // Scripts pass these as the type of a record; Error and Send queue only types above 0.
    cls.constant("None", MsgType::None);
    cls.constant("LoadLocalFileFail", MsgType::LoadLocalFileFail);
    cls.constant("DownLoadNetFileFail", MsgType::DownLoadNetFileFail);
    cls.constant("WriteFileError", MsgType::WriteFileError);
    cls.constant("CrcError", MsgType::CrcError);
    cls.constant("HandleFileException", MsgType::HandleFileException);
    cls.constant("EnterGameLog", MsgType::EnterGameLog);
    cls.constant("Hijack", MsgType::Hijack);
    cls.constant("VeyInitFail", MsgType::VeyInitFail);
    cls.constant("AssetNotExist", MsgType::AssetNotExist);
    cls.constant("LoadLocalFileFail2", MsgType::LoadLocalFileFail2);
    cls.constant("DownLoadNetFileFail2", MsgType::DownLoadNetFileFail2);
    cls.constant("CrcError2", MsgType::CrcError2);
    cls.constant("WriteFileError2", MsgType::WriteFileError2);
    cls.constant("DownNetResFail", MsgType::DownNetResFail);
    cls.constant("SocketConnectException", MsgType::SocketConnectException);
    cls.constant("SocketReceiveException", MsgType::SocketReceiveException);
    cls.constant("SocketSendException", MsgType::SocketSendException);
    cls.constant("SocketCloseException", MsgType::SocketCloseException);
    cls.constant("GetHostAddresses", MsgType::GetHostAddresses);
    cls.constant("SystemError", MsgType::SystemError);
    cls.constant("SystemAssert", MsgType::SystemAssert);
    cls.constant("SystemException", MsgType::SystemException);
    cls.constant("ApmDnsFail", MsgType::ApmDnsFail);
    cls.constant("TestMsg", MsgType::TestMsg);
    cls.constant("PacketLog", MsgType::PacketLog);
    cls.constant("EnterBgp", MsgType::EnterBgp);
    cls.constant("ConnectBgpFail", MsgType::ConnectBgpFail);
    cls.constant("BakHostServerList", MsgType::BakHostServerList);
    cls.constant("BakHostKeyFile", MsgType::BakHostKeyFile);
    cls.constant("MainHostServerList", MsgType::MainHostServerList);
    cls.constant("MainHostKeyFile", MsgType::MainHostKeyFile);
}

QELT_REFLECT(RecordMsgVo) {
    cls.constructor<>();
    cls.field("msg", &RecordMsgVo::msg);
    cls.field("msgType", &RecordMsgVo::msgType);
}

}  // namespace qelt
