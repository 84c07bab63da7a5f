/*
 * Drives start-up as a chain of coroutines: awake reaches InitInfos through StatMain, InitInfos
 * starts WorkerUI once the local texts are read, and WorkerUI starts WorkerThenHandOver once the
 * loading view has been attempted. WorkerFunction then decides whether the first script bundle can
 * be used as it is or must be downloaded, and reports through _updateOk, which TakeUpdateOk turns
 * into LoadFirstLua. Results pass between steps through members such as _keyTxtResult and through
 * the static LauncherSettings, so the order of the steps matters: later ones read what earlier
 * ones stored. The loading view may be missing at any point, and the steps carry on without it. A
 * failed check leaves _updateOk false, and LoadAgain restarts from the check, not from the local
 * files.
 */
#include "src/launcher/UpdateWork.h"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "engine/assets/GameObjectTemplate.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/CompositeFormat.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/SettingsStore.h"
#include "engine/io/WebRequest.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/StandaloneInputModule.h"
#include "src/content/CrcText.h"
#include "src/content/Masking.h"
#include "src/content/SafeFiles.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstLoadingView.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherFiles.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherLanguage.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/luahost/MainLua.h"
#include "src/platform/crash/BuglyAgent.h"

// The launcher's steps from start-up to the hand-over: the local launcher files, the loading
// screen, the version check and the first script bundle. Files, downloads and the script
// registration are in UpdateWorkFiles.cpp, UpdateWorkDownloads.cpp and UpdateWorkReflect.cpp.

namespace qelt {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view XiaomiChannel = "Android_qelt_cn_Union_release_cn_xiaomi";
constexpr std::string_view ShowLogCode = "QWPN";

// Launcher texts come from a data file: a text whose placeholders do not fit is shown as it is.
std::string formatText(const std::string& text, std::string_view arg) {
    return CompositeFormat::Format(text, arg);
}

// Length in the platform's text units (UTF-16): one per character, two for those beyond the
// basic plane, so that a limit in characters means the same for Chinese text as for ASCII.
std::size_t textLength(std::string_view utf8) {
    std::size_t length = 0;
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so each character is counted at its lead
        // byte. Lead bytes from 0xF0 up begin four-byte sequences, which take a surrogate pair in
        // UTF-16. One ASCII letter, one three-byte Chinese character and one four-byte emoji are 8
        // bytes and give 1 + 1 + 2 = 4.
        if ((byte & 0xC0) != 0x80) length += byte >= 0xF0 ? 2 : 1;
    }
    return length;
}

// A key text larger than this is no check or version data, whatever it holds.
constexpr std::size_t MaxKeyTextBytes = 1u << 20;
// How much of a refused key text goes into its record.
constexpr std::size_t RecordedKeyTextBytes = 4096;

// The first `bytes` bytes of a text, not cutting a character in two.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    // The early return also guarantees that text[bytes] exists in the loop below, which looks at
    // the first byte to be left out. With a limit of 4096 and a three-byte character at offsets
    // 4094 to 4096, the loop steps back from 4096 to 4094, the lead byte, and the whole character
    // is dropped.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// A result without text becomes an empty string, so callers cannot tell a failed load from an
// empty file. LoadKeyTxt needs that difference and tests the variant itself.
std::string textOf(const UpdateWork::WebData& data) {
    if (const auto* text = std::get_if<std::string>(&data)) return *text;
    return {};
}

// A result of another type gives T's default: a null pointer for bundles and textures, false for
// the script load. Callers treat that default as the failure case.
template <class T>
T valueOf(const UpdateWork::WebData& data) {
    if (const auto* value = std::get_if<T>(&data)) return *value;
    return T{};
}

// Returns null when the store cannot be opened, after logging it. Callers must test the pointer
// and go on without saved settings.
SettingsStore* settingsStore() {
    try {
        return &SettingsStore::current();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("settings store unavailable: {0}", e.what()));
        return nullptr;
    }
}

void setLayerRecursively(Transform* transform, int layer) {
    transform->gameObject()->setLayer(layer);
    for (std::size_t i = 0; i < transform->childCount(); ++i)
        setLayerRecursively(transform->getChild(i), layer);
}

}  // namespace

// ---- helpers shared by the launcher's files ----------------------------------------------------------

bool UpdateWork::RequestSucceeded(const WebRequest& www) {
    return www.isDone() && !www.isNetworkError() && !www.isHttpError() && www.error().empty() &&
           www.result() == WebRequestResult::Success;
}

// Every file the launcher writes, reads for scripts or deletes lies in the data folder once the links
// on its way are resolved; with followLast false a link in the last place is handled as a link.
fs::path UpdateWork::InDataFolder(const fs::path& path, bool followLast) {
    return SafeFiles::ResolveWithin(LauncherHost::PersistentDataPath(), path, followLast);
}

// Temporary files of writes that a killed process never finished are of no use to anyone.
void UpdateWork::RemoveStaleTemporaries(const std::string& folder) {
    try {
        // Resolving the folder happens inside the try as well, so a refused path is logged like a
        // failed removal and start-up continues.
        std::size_t removed = SafeFiles::RemoveTemporaries(InDataFolder(folder, true));
        if (removed > 0)
            LauncherLog::WriteLog(
                fmt::format("Removed {0} unfinished temporary files from {1}", removed, folder));
    } catch (const std::exception& e) {
        Log::Error(fmt::format("temporary files of {0} left in place: {1}", folder, e.what()));
    }
}

// Throws when the file cannot be opened, with the same error code whatever the cause, so callers
// should not read the code as proof that the file is absent. An empty file gives empty bytes and
// no exception.
Bytes UpdateWork::ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot open file", path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- properties -----------------------------------------------------------------------------------

FirstLoadingView* UpdateWork::GetFirstLoadingView() const {
    // Null until BuildLoadingView has succeeded, which is why the view is fetched and tested again
    // at each use.
    return _loadingView.get();
}

void UpdateWork::SetFirstLoadingView(FirstLoadingView* view) {
    _loadingView = Ref<FirstLoadingView>(view);
}

void UpdateWork::SetProcessPercent(float value) {
    // The value is kept even while there is no view to show it.
    _processPercent = value;
    if (FirstLoadingView* view = _loadingView.get()) view->SetLoadPercent(value);
}

void UpdateWork::SetInfoTips(const std::string& text) {
    if (FirstLoadingView* view = _loadingView.get()) view->SetLoadInfo(text);
}

// ---- creation and frame ---------------------------------------------------------------------------

void UpdateWork::awake() {
    SingletonBehaviour<UpdateWork>::awake();
    Engine::current().screen().setSleepTimeout(SleepTimeout::NeverSleep);
    // The callbacks look the instance up when they are called instead of capturing this, so a call
    // made when no launcher exists does nothing.
    FirstLoadingView::UpdateWorkLoadAgain = [] {
        if (UpdateWork* work = UpdateWork::Instance()) work->LoadAgain();
    };
    FirstLoadingView::UpdateWorkSetCmdUpdateUrl = [] {
        if (UpdateWork* work = UpdateWork::Instance()) work->SetCmdUpdateUrl();
    };
    StatMain();
}

void UpdateWork::StatMain() {
    // The output paths are reset before the coroutine starts because InitInfos and InitOutDir
    // build on them. The native receiver and SDK hooks are optional and are skipped when unset.
    LauncherPaths::ResetOutPaths();
    if (AddNativeReceiver) AddNativeReceiver(*gameObject());
    FirstRecordMsg::Init();
    if (InvokeSdk) InvokeSdk("adaptCutout");
    startCoroutine(InitInfos());
}

void UpdateWork::update() {
    TakeUpdateOk();
    // Five or more simultaneous touches switch to command mode while the listener is on.
    // WorkerFunction reads _isCmd near its start and then turns the listener off, so the gesture
    // has to come before the check begins.
    if (_listnerInput && Engine::current().input().touchCount() > 4) {
        _isCmd = true;
        LauncherSettings::IsTestMode = true;
    }
    FirstRecordMsg::Update();
}

// ---- local launcher files -------------------------------------------------------------------------

std::shared_ptr<WebRequest> UpdateWork::LocalFileRequest(const std::string& address) {
    auto request = WebRequest::get(address);
    // The request is already sent when it is returned, so callers await the request itself and do
    // not call send() again.
    request->send();
    return request;
}

Routine UpdateWork::InitInfos() {
    const bool isXor = LauncherSettings::XorKey > 0;
    // Set anew by each GetPathNoTarget call to tell whether the packaged copy was chosen. It has
    // to be used for the matching GetWebData call before the next lookup overwrites it. Packaged
    // files are read with the xor flag when a key is set; copies in the data folder are read
    // without it.
    bool isLocal = true;
    std::shared_ptr<WebRequest> www;

    if (isXor) {
        www = LocalFileRequest(GetPathNoTarget("firstkey.txt", isLocal));
        co_await *www;
        std::string keys = textOf(GetWebData(www, LoadType::Text, isLocal, MsgType::LoadLocalFileFail));
        for (auto& [name, replacement] : LauncherFiles::ParseFirstKey(keys))
            FirstResource::FirstResReplaceDic[name] = replacement;
    }

    // The packaged versions come first because InitOutDir compares PackVersion with the data
    // folder and ResetPackData writes both values there.
    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("firstVersion.txt"));
    co_await *www;
    LauncherSettings::LocalFirstVersion =
        textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("version.txt"));
    co_await *www;
    LauncherSettings::PackVersion =
        textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("gameDefine.txt"));
    co_await *www;
    InitLocalGameDefine(textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail)));
    // Has to follow the parsing of gameDefine.txt, whose "id" entry supplies the ApkId tested
    // inside.
    InitBuglySDK();

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("ConstDefine.txt"));
    co_await *www;
    // ConstDefine.txt goes through the same parser, so an entry present in both files ends up with
    // the value from this one.
    InitLocalGameDefine(textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail)));
    InitBakHost();
    // Depends on IsMultLang, which the "Langs" entry of the files parsed above switches on.
    InitCurrLang();
    InitOutDir();

    // The recorded versions are read after InitOutDir because it may just have reset them to the
    // packaged ones. Reading them earlier would keep values from a previous package.
    www = LocalFileRequest(GetPathNoTarget("firstVersion.txt", isLocal));
    co_await *www;
    LauncherSettings::OutFirstVersion =
        textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetPathNoTarget("version.txt", isLocal));
    co_await *www;
    LauncherSettings::OutVersion =
        textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetPathNoTarget("initPack.txt", isLocal));
    co_await *www;
    LauncherSettings::IsInitPack =
        textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail)) == "1";

    std::string gameDefine = GetPathNoTarget("gameDefine.txt", isLocal);
    // The packaged gameDefine.txt has already been applied above, so it is parsed again only when
    // the lookup picks another copy, whose entries then override the earlier ones.
    if (!isLocal) {
        www = LocalFileRequest(gameDefine);
        co_await *www;
        InitLocalGameDefine(textOf(GetWebData(www, LoadType::Text, false, MsgType::LoadLocalFileFail)));
    }

    www = LocalFileRequest(GetPathNoTarget(LauncherLanguage::GetFirstLangPath(), isLocal));
    co_await *www;
    InitLang(textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail)));
    startCoroutine(WorkerUI());
}

void UpdateWork::InitLocalGameDefine(const std::string& localGameDefine) {
    // Runs two or three times per start, and a later file overrides an earlier one key by key.
    // Keys without a branch below are still kept in GameDefineDic. Several branches ignore an
    // empty value so that a blank entry does not wipe a setting made earlier.
    for (auto& [key, value] : LauncherFiles::ParseGameDefine(localGameDefine)) {
        LauncherSettings::GameDefineDic[key] = value;
        if (key == "SDKName") {
            LauncherSettings::SDKName = value;
        } else if (key == "serverlist_url") {
            LauncherSettings::ServerlistUrl = value;
            if (FindRegionName) FindRegionName(value);
        } else if (key == "loginbg") {
            if (!value.empty()) UpdateWorkHosts::SetIntSetting(key, value, LauncherSettings::LoginBgTag);
        } else if (key == "id") {
            LauncherSettings::ApkId = value;
            LauncherSettings::PackageName = Engine::current().application().identifier();
            LauncherSettings::Platform = LauncherPaths::GetTargetPath();
            // Plain concatenation: OutDir must already end with a separator. An OutDir of "data/"
            // and a platform of "p" give "data/p/".
            LauncherSettings::TargetPath = LauncherSettings::OutDir + LauncherSettings::Platform + "/";
            if (value.find("pc_qelt_in") != std::string::npos ||
                value.find("pc_qelt_out") != std::string::npos)
                LauncherSettings::IsPcIn = true;
        } else if (key == "nocheck") {
            UpdateWorkHosts::SetIntSetting(key, value, LauncherSettings::NoCheck);
        } else if (key == "loadingNum") {
            if (!value.empty()) UpdateWorkHosts::SetIntSetting(key, value, LauncherSettings::LoadingNum);
        } else if (key == "apmDnsIp") {
            if (!value.empty()) DiagnosticsSettings::apmDnsIp = value;
        } else if (key == "actionType") {
            if (!value.empty()) UpdateWorkHosts::SetIntSetting(key, value, LauncherSettings::ActionType);
        } else if (key == "isShowLog") {
            // Any other value, including an empty one, switches the log off again, so a later file
            // can undo an earlier one.
            DiagnosticsSettings::IsShowLog = value == ShowLogCode;
        } else if (key == "defaultLang") {
            if (!value.empty()) {
                DiagnosticsSettings::DefaultLang = value;
                // The record address is set again here and after apmHost, so it does not matter
                // which of the two entries comes first in the file.
                FirstRecordMsg::SetRecordUrl();
            }
        } else if (key == "Langs") {
            if (!value.empty()) {
                LauncherSettings::IsMultLang = true;
                LauncherSettings::Langs = value;
            }
        } else if (key == "apmHost") {
            if (!value.empty()) {
                DiagnosticsSettings::apmHost = value;
                FirstRecordMsg::SetRecordUrl();
            }
        } else if (key == "packType") {
            if (!value.empty()) UpdateWorkHosts::SetIntSetting(key, value, LauncherSettings::PackType);
        } else if (key == "eventUrl") {
            if (!value.empty()) DiagnosticsSettings::eventUrl = value;
        } else if (key == "update_url") {
            // WorkerFunction reads this back through updateUrl(), and an empty address there means
            // that no version check takes place.
            _hosts.setUpdateUrl(value);
        }
    }
}

// Sorts the start into three cases. A missing folder or packVersion.txt gives PackState 1 and
// fresh version files; a recorded version that differs from the package gives PackState 2, fresh
// version files and removal of the old script bundle; a match leaves the folder as it is.
void UpdateWork::InitOutDir() {
    const fs::path outDir = LauncherSettings::OutDir;
    std::error_code ec;
    // Leftovers are cleared before this start writes files of its own into these folders.
    RemoveStaleTemporaries(LauncherSettings::OutDir);
    RemoveStaleTemporaries(LauncherSettings::OutTmpPath);
    // With the error code overload a failing query returns false instead of throwing, so a folder
    // that cannot be examined is handled as missing.
    if (!fs::exists(outDir, ec) || !fs::exists(outDir / "packVersion.txt", ec)) {
        try {
            fs::create_directories(outDir);
        } catch (const std::exception& e) {
            // Something in the way of the folder is deleted and creation is tried once more. A
            // second failure is only reported; the steps after it still run.
            SendFileException(e, "", MsgType::HandleFileException);
            DeleteDir(LauncherSettings::OutDir);
            try {
                if (!fs::exists(outDir)) fs::create_directories(outDir);
            } catch (const std::exception& again) {
                SendFileException(again, "", MsgType::HandleFileException);
            }
        }
        LauncherSettings::PackState = 1;
        ResetPackData();
        WriteLog("Create out dir {0}", LauncherSettings::PackVersion);
        return;
    }
    std::optional<std::string> packVersion = FileRoutines::ReadAllText((outDir / "packVersion.txt").string());
    // An unreadable file becomes an empty text here, which then counts as a version mismatch. Only
    // the first line is compared, so further lines in the file have no effect.
    std::vector<std::string> lines = FileRoutines::ReadAllLines(packVersion.value_or(std::string{}));
    if (lines.empty() || lines.front() != LauncherSettings::PackVersion) {
        ResetPackData();
        LauncherSettings::PackState = 2;
        // The old bundle belongs to the previous package, while ResetPackData has just recorded
        // the packaged script version. Left in place, it would be compared with a version that is
        // not its own.
        DeleteRootFile("lua_first.ab");
        return;
    }
    WriteLog("PackVersion match ok");
}

void UpdateWork::ResetPackData() {
    // Puts the records back to the packaged state. InitInfos reads firstVersion.txt and
    // version.txt next, as OutFirstVersion and OutVersion.
    WriteOutText("firstVersion.txt", LauncherSettings::LocalFirstVersion);
    WriteOutText("packVersion.txt", LauncherSettings::PackVersion);
    WriteOutText("version.txt", LauncherSettings::PackVersion);
    WriteOutText("initPack.txt", "0");
}

void UpdateWork::InitBakHost() {
    _hosts.InitBakHost();
}

void UpdateWork::InitCurrLang() {
    if (!LauncherSettings::IsMultLang) return;
    SettingsStore* store = settingsStore();
    std::string saved = store ? store->getString(LauncherSettings::LangKey) : std::string{};
    if (!saved.empty()) {
        LauncherLanguage::CheckLang(saved);
        return;
    }
    // SetLang has to run before the save, which stores the CurrLang it settles on. Without a
    // settings store the language is chosen again at each start.
    LauncherLanguage::SetLang();
    if (store) {
        store->setString(LauncherSettings::LangKey, LauncherSettings::CurrLang);
        store->save();
    }
}

void UpdateWork::InitBuglySDK() {
    if (LauncherSettings::ApkId != XiaomiChannel) BuglyAgent::InitWithAppId(BuglyAgent::AppId);
}

void UpdateWork::InitLang(const std::string& m_Data) {
    FirstLang::Load(m_Data);
}

// ---- loading screen -------------------------------------------------------------------------------

Routine UpdateWork::WorkerUI() {
    bool isLocal = true;
    std::string path = GetAbPath("lib/ttffont/gamefont", isLocal, true);
    // Worked out after GetAbPath, which sets isLocal. It is computed again for the view bundle
    // below because each lookup may choose a different copy.
    bool isXor = isLocal && LauncherSettings::XorKey > 0;
    auto www = GetWebRequest(path, LoadType::Bundle, isXor, true, LauncherTimeout);
    co_await www->send();
    // The font bundle stays loaded in LauncherSettings, unlike the view's bundle, which
    // BuildLoadingView unloads.
    LauncherSettings::FontAb = valueOf<std::shared_ptr<AssetBundle>>(
        GetWebData(www, LoadType::Bundle, isXor, MsgType::LoadLocalFileFail));

    www = WebRequest::getTexture(GetPathNoTarget("Loading/bg_loading.png", isLocal));
    co_await www->send();
    LauncherSettings::BgLoading = valueOf<std::shared_ptr<Texture2D>>(
        GetWebData(www, LoadType::Texture, false, MsgType::LoadLocalFileFail));

    Screen& screen = Engine::current().screen();
    LauncherSettings::ScreenW = screen.width();
    LauncherSettings::ScreenH = screen.height();
    if (RectTransform* parent = UIParent.get()) {
        float height = parent->rect().height;
        // An orthographic size is half the visible height, hence the division: a parent 1600 units
        // high gives 800. Parents no higher than GAME_SCREEN_HEIGHT keep the camera as it is.
        if (height > LauncherSettings::GAME_SCREEN_HEIGHT && UICamera && SetOrthographicSize)
            SetOrthographicSize(*UICamera, height / 2.0f);
    }

    path = GetAbPath("firstui/firstloadingview", isLocal, true);
    isXor = isLocal && LauncherSettings::XorKey > 0;
    www = GetWebRequest(path, LoadType::Bundle, isXor, true, LauncherTimeout);
    co_await www->send();
    BuildLoadingView(valueOf<std::shared_ptr<AssetBundle>>(
        GetWebData(www, LoadType::Bundle, isXor, MsgType::LoadLocalFileFail)));

    if (SettingsStore* store = settingsStore(); store && store->getInt(LauncherSettings::UseInTag) == 1) {
        DiagnosticsSettings::IsShowLog = true;
        LauncherSettings::IsTestMode = true;
        LauncherSettings::UseIn = 1;
        // Without a key the command address is applied at once. With one, WorkerFunction applies
        // it after SetCheckData, so that the check data does not come after it.
        if (LauncherSettings::XorKey == 0) {
            LauncherSettings::NoCheck = 1;
            SetCmdUpdateUrl();
        }
    }
    startCoroutine(WorkerThenHandOver());
}

void UpdateWork::BuildLoadingView(const std::shared_ptr<AssetBundle>& bundle) {
    // A bundle that failed to load leaves the launcher without a view; the check still runs.
    if (!bundle) return;
    auto view = bundle->loadAsset<GameObjectTemplate>("FirstLoadingView");
    if (!view) {
        std::string text = "FirstLoadingView template missing from firstui/firstloadingview.ab";
        Log::ErrorDebug(text);
        FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail, true);
        bundle->unload(false);
        return;
    }
    GameObject* go = view->instantiate(nullptr);
    if (go) {
        RectTransform* parent = UIParent.get();
        go->transform()->setParent(parent, false);
        // Anchors at the parent's corners with zero offsets make the view fill the parent at any
        // screen size.
        if (auto* rect = dynamic_cast<RectTransform*>(go->transform())) {
            rect->setAnchorMin({0.0f, 0.0f});
            rect->setAnchorMax({1.0f, 1.0f});
            rect->setOffsetMin({0.0f, 0.0f});
            rect->setOffsetMax({0.0f, 0.0f});
        }
        go->transform()->setLocalRotation(Quaternion::identity);
        // Covers the whole subtree, since setLayer is called for one object at a time.
        if (parent) setLayerRecursively(go->transform(), parent->gameObject()->layer());
        _loadingView = Ref<FirstLoadingView>(go->addComponent<FirstLoadingView>());
    } else {
        Log::ErrorDebug("FirstLoadingView: " + view->lastError());
    }
    // Released only after the template has been instantiated from it. The event system below is
    // created even when instantiation failed, but not when the template was missing.
    bundle->unload(false);
    GameObject* eventSystem = GameObject::create("EventSystem");
    eventSystem->addComponent<EventSystem>();
    eventSystem->addComponent<StandaloneInputModule>();
}

// ---- hand-over ------------------------------------------------------------------------------------

void UpdateWork::TakeUpdateOk() {
    if (_updateOk) {
        // Cleared before InitLua because both update() and WorkerThenHandOver call this. Whichever
        // comes first takes the flag, so one finished check starts the script load once.
        _updateOk = false;
        InitLua();
    }
}

Routine UpdateWork::WorkerThenHandOver() {
    co_await WorkerFunction();
    // The hand-over follows the check at once instead of waiting for the next frame's update.
    TakeUpdateOk();
}

void UpdateWork::InitLua() {
    startCoroutine(LoadFirstLua());
}

Routine UpdateWork::LoadFirstLua() {
    bool isLocal = true;
    std::string path = GetAbPath("lua_first", isLocal, false);
    bool isXor = isLocal && LauncherSettings::XorKey > 0;
    auto www = GetWebRequest(path, LoadType::Lua, isXor, false, LauncherTimeout);
    co_await www->send();
    // For this load type the result is a bool saying whether the script bundle was taken in. A
    // failure ends here with a message on the loading screen.
    if (valueOf<bool>(GetWebData(www, LoadType::Lua, isXor, MsgType::LoadLocalFileFail))) {
        LauncherLog::AddStepLog("ParseFiristLua");
        CheckComplete();
    } else {
        LauncherLog::AddStepLog("ParseFiristLuaError");
        SetInfoTips(FirstLang::FIRST_MSG_12 + "lua_first");
    }
}

void UpdateWork::CheckComplete() {
    // LoadAgain can lead to a second hand-over, so an existing component is kept instead of adding
    // another.
    if (AddLuaHost && !gameObject()->getComponent<MainLua>()) gameObject()->addComponent<MainLua>();
}

// ---- version check --------------------------------------------------------------------------------

Routine UpdateWork::WorkerFunction() {
    // Without an update address there is nothing to compare with, so the launcher goes straight to
    // the hand-over with the local scripts.
    if (_hosts.updateUrl().empty()) {
        if (FirstLoadingView* view = _loadingView.get()) view->SetUiVisble(true);
        SetProcessPercent(100.0f);
        _updateOk = true;
        co_return;
    }
    LauncherLog::AddStepLog("InitWorker");
    // Command mode stops before any request and leaves _updateOk alone. LoadAgain clears _isCmd
    // and starts the check afresh.
    if (_isCmd) {
        if (FirstLoadingView* view = _loadingView.get()) view->SetCmdBtn();
        co_return;
    }
    _listnerInput = false;
    co_await LoadKeyTxt("check.txt", true);
    // Reached after the main host has failed twice and the backup host once. The alert lets the
    // player start over through LoadAgain.
    if (!_keyTxtLoaded) {
        if (FirstLoadingView* view = _loadingView.get())
            view->ShowNetErrorAlert(formatText(FirstLang::FIRST_MSG_2, "check.txt"), [] {
                if (UpdateWork* work = UpdateWork::Instance()) work->LoadAgain();
            });
        SetInfoTips(FirstLang::FIRST_MSG_4);
        _updateOk = false;
        co_return;
    }
    // A size of 0 means no limit in characters; the byte limit and the search for web page text
    // still apply.
    if (CheckTxtFile("check.txt", 0)) {
        if (FirstLoadingView* view = _loadingView.get())
            view->ShowNetErrorAlert(formatText(FirstLang::FIRST_MSG_1, "check.txt"), [] {
                if (UpdateWork* work = UpdateWork::Instance()) work->LoadAgain();
            });
        co_return;
    }

    // check.txt has to be used up here, because loading version.txt below overwrites
    // _keyTxtResult. UpdateUrl is copied last, after the calls that may change the hosts.
    InitCheck(_keyTxtResult);
    SetCheckData();
    if (LauncherSettings::UseIn == 1 && LauncherSettings::XorKey > 0) SetCmdUpdateUrl();
    InitBakHost();
    LauncherSettings::UpdateUrl = _hosts.updateUrl();
    LauncherLog::AddStepLog("InitCheck:" + LauncherSettings::CheckYCCtr);

    if (!DiagnosticsSettings::IsShenHe) {
        if (FirstLoadingView* view = _loadingView.get()) view->SetUiVisble(true);
    } else if (!LauncherSettings::IsMultLang) {
        FirstRecordMsg::game_version = LauncherSettings::PackVersion;
        _hosts.SetVersionRoots(LauncherSettings::PackVersion, false);
        // Server and local versions are all set to the packaged ones, so this branch finishes
        // without requesting version.txt or downloading a bundle. A package with several languages
        // does not come here and goes through the normal version check.
        LauncherSettings::OutVersion = LauncherSettings::ServerVersion = LauncherSettings::PackVersion;
        LauncherSettings::OutFirstVersion = LauncherSettings::ServerFirstVersion =
            LauncherSettings::LocalFirstVersion;
        SetProcessPercent(100.0f);
        _updateOk = true;
        co_return;
    }

    co_await LoadKeyTxt("version.txt", true);
    if (!_keyTxtLoaded) {
        SetInfoTips(FirstLang::FIRST_MSG_4);
        _updateOk = false;
        co_return;
    }
    // CheckTxtFile has already shown the message and cleared _updateOk, so leaving is enough.
    if (CheckTxtFile("version.txt", 0)) co_return;

    LauncherLog::AddStepLog("Version:" + _keyTxtResult);
    InitServerVersion(_keyTxtResult);
    FirstRecordMsg::game_version = LauncherSettings::ServerVersion;
    _hosts.SetVersionRoots(LauncherSettings::ServerVersion, LauncherSettings::IsMultLang);
    if (FirstLoadingView* view = _loadingView.get()) view->SetOutVersion(LauncherSettings::ServerVersion);
    Log::Debug(fmt::format("CheckFirstVer -- MyFirstVer:{0} ServerFirstVer:{1}",
                           LauncherSettings::OutFirstVersion, LauncherSettings::ServerFirstVersion));

    // Equal versions save the download only if the local bundle also proves usable. Different
    // versions go directly to DownloadFirstLua.
    if (LauncherSettings::ServerFirstVersion == LauncherSettings::OutFirstVersion) {
        // A damaged local copy would stop every later start at the hand-over: it counts as missing.
        co_await CheckLocalFirstLua();
        if (_localFirstLuaOk) {
            _updateOk = true;
            co_return;
        }
    }
    co_await DownloadFirstLua();
}

Routine UpdateWork::CheckLocalFirstLua() {
    // The coroutine returns no value, so the verdict goes through this member. It starts as false
    // and becomes true only after the trial load below succeeds.
    _localFirstLuaOk = false;
    bool isLocal = true;
    std::string address = GetAbPath("lua_first", isLocal, false);
    auto www = LocalFileRequest(address);
    co_await *www;
    std::string problem;
    std::optional<Bytes> bytes;
    if (RequestSucceeded(*www))
        bytes = www->data();
    else
        problem = www->error();
    // The bytes or the error text have been taken out above, so the request can be released before
    // the checks.
    www->dispose();
    // DownloadFirstLua records the server's script version once the file is written, and that
    // version is the CRC text compared here. It covers the bytes as stored, so this must come
    // before _MaskData changes them. A packaged copy skips the comparison.
    if (bytes && !isLocal && CrcText::CRC32string(*bytes) != LauncherSettings::OutFirstVersion) {
        problem = fmt::format("crc {0} is not the recorded {1}", CrcText::CRC32string(*bytes),
                              LauncherSettings::OutFirstVersion);
        bytes.reset();
    }
    if (bytes) {
        Masking::_MaskData(*bytes);
        // A trial load: the bundle is unloaded at once, and LoadFirstLua loads it again for real.
        // It catches a file that has the right CRC, or none to compare, but still cannot be
        // opened.
        if (auto bundle = AssetBundle::loadFromMemory(std::move(*bytes), &problem, address)) {
            bundle->unload(true);
            _localFirstLuaOk = true;
            co_return;
        }
    }
    std::string text = fmt::format("{0} cannot be used ({1}); downloading it again", address, problem);
    Log::ErrorDebug(text);
    FirstRecordMsg::Error(text, MsgType::LoadLocalFileFail, true);
}

Routine UpdateWork::DownloadFirstLua() {
    const std::string bundleName = "lua_first.ab";
    if (LauncherSettings::IsMultLang) LauncherLanguage::SetCurrLangFile(bundleName);
    // 1 is the one result that asks for another attempt, so starting with it lets the loop begin.
    // Any other result ends the loop at once.
    int result = 1;
    for (int attempt = 0; attempt < 3 && result == 1; ++attempt) {
        // Attempt 0 uses the address with the server's version. Attempts 1 and 2 pass an empty
        // version, for which ChangePath adds a time value instead, and attempt 2 also moves to the
        // backup host.
        std::string address = attempt == 0
                                  ? ChangePath(bundleName, LauncherSettings::ServerFirstVersion, false)
                                  : ChangePath(bundleName, std::string{}, attempt == 2);
        auto www = GetWebRequest(address, LoadType::Text, false, true, LauncherTimeout);
        co_await www->send();
        result = WriteHttpAsset(www, bundleName, LauncherSettings::ServerFirstVersion, nullptr, false,
                                nullptr, false);
    }
    switch (result) {
        case 0:
            // Recorded only after the bundle has been written. If the process stops between the
            // two, the old version remains on record, and the next start finds a difference and
            // downloads again.
            WriteOutText("firstVersion.txt", LauncherSettings::ServerFirstVersion);
            _updateOk = true;
            LauncherLog::AddStepLog("FistLuaFinish");
            co_return;
        case 1:
            SetInfoTips(FirstLang::FIRST_MSG_12 + bundleName);
            break;
        case 2:
            SetInfoTips(FirstLang::FIRST_MSG_13 + bundleName);
            break;
        default:
            SetInfoTips(FirstLang::FIRST_MSG_20 + bundleName);
            break;
    }
    _updateOk = false;
}

// The path is taken by value so that the coroutine owns it across its suspensions. Attempts 0 and
// 1 go to the main host, attempt 2 to the backup host, and failures are recorded under a separate
// type for each.
Routine UpdateWork::LoadKeyTxt(std::string path, bool isRoot) {
    // Both members are cleared first, so a failed load cannot pass off the previous file's text as
    // its own.
    _keyTxtResult.clear();
    _keyTxtLoaded = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool isBakHost = attempt == 2;
        auto www =
            GetWebRequest(GetUrl(path, isRoot, isBakHost), LoadType::Text, false, true, LauncherTimeout);
        co_await www->send();
        WebData data = GetWebData(www, LoadType::TextOrNull, false,
                                  isBakHost ? MsgType::BakHostKeyFile : MsgType::MainHostKeyFile);
        // Tests whether a text is there, not whether it has content, so an empty text counts as
        // loaded.
        if (auto* text = std::get_if<std::string>(&data)) {
            _keyTxtResult = std::move(*text);
            _keyTxtLoaded = true;
            co_return;
        }
    }
}

// Returns true when the text must not be used, having already shown the message, sent a record and
// cleared _updateOk. Web page markup means that something other than the expected file answered.
bool UpdateWork::CheckTxtFile(const std::string& fileName, int checkSize) {
    // Measured in bytes: exactly 1048576 still passes, one more is refused. The separate checkSize
    // limit counts UTF-16 units through textLength.
    const bool oversized = _keyTxtResult.size() > MaxKeyTextBytes;
    bool bad = oversized || _keyTxtResult.find("html") != std::string::npos ||
               _keyTxtResult.find("HTML") != std::string::npos ||
               (checkSize > 0 && textLength(_keyTxtResult) > static_cast<std::size_t>(checkSize));
    if (!bad) return false;
    SetInfoTips(formatText(FirstLang::FIRST_MSG_1, fileName));
    std::string_view content = oversized ? utf8Prefix(_keyTxtResult, RecordedKeyTextBytes) : _keyTxtResult;
    FirstRecordMsg::Error(
        fmt::format("utl:{0} == fileName:{1} == TxtContent:{2}", _hosts.updateUrl(), fileName, content),
        MsgType::Hijack, true);
    _updateOk = false;
    return true;
}

void UpdateWork::InitCheck(const std::string& txt) {
    SettingsStore* store = settingsStore();
    // Without a settings store the check goes on with an empty user id.
    std::string uid = store ? store->getString(LauncherSettings::UIDKey) : std::string{};
    _hosts.InitCheck(txt, FirstRecordMsg::did, uid);
}

void UpdateWork::SetCheckData() {
    _hosts.SetCheckData();
    // Called again because the check data may have changed the server list address since the local
    // files were parsed. An unset address is passed as an empty text.
    if (FindRegionName) FindRegionName(LauncherSettings::ServerlistUrl.value_or(std::string{}));
}

void UpdateWork::InitServerVersion(const std::string& serverVersion) {
    UpdateWorkHosts::InitServerVersion(serverVersion);
}

void UpdateWork::InitLoadRootPathBakHost() {
    _hosts.InitLoadRootPathBakHost();
}

void UpdateWork::SetCmdUpdateUrl() {
    _hosts.SetCmdUpdateUrl();
}

void UpdateWork::LoadAgain() {
    // Left set, this flag would make WorkerFunction stop at the command button again.
    _isCmd = false;
    if (FirstLoadingView* view = _loadingView.get()) view->CloseAlertBox();
    startCoroutine(WorkerThenHandOver());
}

std::string UpdateWork::GetUrl(const std::string& fileName, bool isRoot, bool isBakHost) {
    return _hosts.GetUrl(fileName, isRoot, isBakHost, TimeValue());
}

std::string UpdateWork::ChangePath(const std::string& fileName, std::string version, bool isBakHost) {
    // An address carries either a version or a time value. DownloadFirstLua's first attempt passes
    // the server version and so no time; its later attempts pass an empty version and get one.
    return _hosts.ChangePath(fileName, version, isBakHost, version.empty() ? TimeValue() : std::string{});
}

}  // namespace qelt
