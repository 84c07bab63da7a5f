#include "engine/core/Text.h"
#include "src/launcher/UpdateWork.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/CompositeFormat.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/ClassBuilder.h"
#include "engine/core/reflect/Registry.h"
#include "engine/core/reflect/Value.h"
#include "engine/core/Transform.h"
#include "engine/io/AssetBundle.h"
#include "engine/assets/GameObjectTemplate.h"
#include "engine/io/SettingsStore.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/StandaloneInputModule.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/CryptoUtil.h"
#include "src/content/DurableWriter.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstLoadingView.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherFiles.h"
#include "src/launcher/LauncherHost.h"
#include "src/content/SafeFiles.h"
#include "src/luahost/MainLua.h"
#include "src/platform/crash/BuglyAgent.h"
#include "src/content/CrcText.h"
#include "src/content/Masking.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/LauncherLanguage.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/MaskKey.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

using text::replaceAll;
using text::trim;

constexpr int LauncherTimeout = 60;
constexpr std::string_view XiaomiChannel = "Android_qelt_cn_Union_release_cn_xiaomi";
constexpr std::string_view ShowLogCode = "QWPN";

// Launcher texts come from a data file: a text whose placeholders do not fit is shown as it is.
std::string formatText(const std::string& text, std::string_view arg)
{
    return CompositeFormat::Format(text, arg);
}

// Key texts are parsed as views into the one copy of the text: a huge line must not be copied once
// per way of splitting it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// The lines of a text as FileRoutines::ReadAllLines cuts them, without copying any.
template <class F>
void forEachLine(std::string_view text, F&& handle)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            handle(text.substr(start, end - start));
        start = end + 1;
    }
}

// Length in the platform's text units (UTF-16): one per character, two for those beyond the
// basic plane, so that a limit in characters means the same for Chinese text as for ASCII.
std::size_t textLength(std::string_view utf8)
{
    std::size_t length = 0;
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            length += byte >= 0xF0 ? 2 : 1;
    }
    return length;
}

// A key text larger than this is no check or version data, whatever it holds.
constexpr std::size_t MaxKeyTextBytes = 1u << 20;
// How much of a refused key text goes into its record.
constexpr std::size_t RecordedKeyTextBytes = 4096;

// The first `bytes` bytes of a text, not cutting a character in two.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// ASCII encoding as the platform does it: every character outside ASCII becomes one "?".
std::string toAscii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '?';
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i += length;
    }
    return out;
}

std::string textOf(const UpdateWork::WebData& data)
{
    if (const auto* text = std::get_if<std::string>(&data))
        return *text;
    return {};
}

template <class T>
T valueOf(const UpdateWork::WebData& data)
{
    if (const auto* value = std::get_if<T>(&data))
        return *value;
    return T{};
}

bool requestSucceeded(const WebRequest& www)
{
    return www.isDone() && !www.isNetworkError() && !www.isHttpError() && www.error().empty() &&
           www.result() == WebRequestResult::Success;
}

// Download failures go to the debug log (its day file as well as the console) while the switch is on.
void debugLog(std::string_view line)
{
    if (DiagnosticsSettings::IsShowLog)
        Log::Debug(line);
}

// Disposes a request when the routine that owns it ends or is abandoned.
struct DisposeGuard {
    std::shared_ptr<WebRequest> request;
    ~DisposeGuard()
    {
        if (request && !request->isDestroyed())
            request->dispose();
    }
};

SettingsStore* settingsStore()
{
    try {
        return &SettingsStore::current();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("settings store unavailable: {0}", e.what()));
        return nullptr;
    }
}

void setIntSetting(const std::string& key, const std::string& value, int& field)
{
    int parsed = 0;
    if (LauncherFiles::ParseInt(value, parsed))
        field = parsed;
    else
        Log::Error(fmt::format("gameDefine {0} is not a decimal integer: {1}", key, value));
}

void setLayerRecursively(Transform* transform, int layer)
{
    transform->gameObject()->setLayer(layer);
    for (std::size_t i = 0; i < transform->childCount(); ++i)
        setLayerRecursively(transform->getChild(i), layer);
}

Bytes readFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot open file", path, std::make_error_code(std::errc::no_such_file_or_directory));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file the launcher writes, reads for scripts or deletes lies in the data folder once the links
// on its way are resolved; with followLast false a link in the last place is handled as a link.
fs::path confined(const fs::path& path, bool followLast = false)
{
    return SafeFiles::ResolveWithin(LauncherHost::PersistentDataPath(), path, followLast);
}

// Temporary files of writes that a killed process never finished are of no use to anyone.
void removeStaleTemporaries(const std::string& folder)
{
    try {
        std::size_t removed = SafeFiles::RemoveTemporaries(confined(folder, true));
        if (removed > 0)
            LauncherLog::WriteLog(fmt::format("Removed {0} unfinished temporary files from {1}", removed, folder));
    } catch (const std::exception& e) {
        Log::Error(fmt::format("temporary files of {0} left in place: {1}", folder, e.what()));
    }
}

std::string decryptFilter(const Bytes& bytes)
{
    CryptoUtil::FilterKey key = CryptoUtil::CdnFilterKey();
    return toText(CryptoUtil::AESDecrypte(bytes, key.Key, key.IV));
}

} // namespace

// ---- properties -----------------------------------------------------------------------------------

FirstLoadingView* UpdateWork::GetFirstLoadingView() const
{
    return _loadingView.get();
}

void UpdateWork::SetFirstLoadingView(FirstLoadingView* view)
{
    _loadingView = Ref<FirstLoadingView>(view);
}

void UpdateWork::SetProcessPercent(float value)
{
    _processPercent = value;
    if (FirstLoadingView* view = _loadingView.get())
        view->SetLoadPercent(value);
}

void UpdateWork::SetInfoTips(const std::string& text)
{
    if (FirstLoadingView* view = _loadingView.get())
        view->SetLoadInfo(text);
}

// ---- creation and frame ---------------------------------------------------------------------------

void UpdateWork::awake()
{
    SingletonBehaviour<UpdateWork>::awake();
    Engine::current().screen().setSleepTimeout(SleepTimeout::NeverSleep);
    FirstLoadingView::UpdateWorkLoadAgain = [] {
        if (UpdateWork* work = UpdateWork::Instance())
            work->LoadAgain();
    };
    FirstLoadingView::UpdateWorkSetCmdUpdateUrl = [] {
        if (UpdateWork* work = UpdateWork::Instance())
            work->SetCmdUpdateUrl();
    };
    StatMain();
}

void UpdateWork::StatMain()
{
    LauncherPaths::ResetOutPaths();
    if (AddNativeReceiver)
        AddNativeReceiver(*gameObject());
    FirstRecordMsg::Init();
    if (InvokeSdk)
        InvokeSdk("adaptCutout");
    startCoroutine(InitInfos());
}

void UpdateWork::update()
{
    TakeUpdateOk();
    if (_listnerInput && Engine::current().input().touchCount() > 4) {
        _isCmd = true;
        LauncherSettings::IsTestMode = true;
    }
    FirstRecordMsg::Update();
}

// ---- local launcher files -------------------------------------------------------------------------

std::shared_ptr<WebRequest> UpdateWork::LocalFileRequest(const std::string& address)
{
    auto request = WebRequest::get(address);
    request->send();
    return request;
}

Routine UpdateWork::InitInfos()
{
    const bool isXor = LauncherSettings::XorKey > 0;
    bool isLocal = true;
    std::shared_ptr<WebRequest> www;

    if (isXor) {
        www = LocalFileRequest(GetPathNoTarget("firstkey.txt", isLocal));
        co_await *www;
        std::string keys = textOf(GetWebData(www, LoadType::Text, isLocal, MsgType::LoadLocalFileFail));
        for (auto& [name, replacement] : LauncherFiles::ParseFirstKey(keys))
            FirstResource::FirstResReplaceDic[name] = replacement;
    }

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("firstVersion.txt"));
    co_await *www;
    LauncherSettings::LocalFirstVersion = textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("version.txt"));
    co_await *www;
    LauncherSettings::PackVersion = textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("gameDefine.txt"));
    co_await *www;
    InitLocalGameDefine(textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail)));
    InitBuglySDK();

    www = LocalFileRequest(GetStreamingAssetsPathNoTarget("ConstDefine.txt"));
    co_await *www;
    InitLocalGameDefine(textOf(GetWebData(www, LoadType::Text, isXor, MsgType::LoadLocalFileFail)));
    InitBakHost();
    InitCurrLang();
    InitOutDir();

    www = LocalFileRequest(GetPathNoTarget("firstVersion.txt", isLocal));
    co_await *www;
    LauncherSettings::OutFirstVersion =
        textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetPathNoTarget("version.txt", isLocal));
    co_await *www;
    LauncherSettings::OutVersion = textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail));

    www = LocalFileRequest(GetPathNoTarget("initPack.txt", isLocal));
    co_await *www;
    LauncherSettings::IsInitPack =
        textOf(GetWebData(www, LoadType::Text, isXor && isLocal, MsgType::LoadLocalFileFail)) == "1";

    std::string gameDefine = GetPathNoTarget("gameDefine.txt", isLocal);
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

void UpdateWork::InitLocalGameDefine(const std::string& localGameDefine)
{
    for (auto& [key, value] : LauncherFiles::ParseGameDefine(localGameDefine)) {
        LauncherSettings::GameDefineDic[key] = value;
        if (key == "SDKName") {
            LauncherSettings::SDKName = value;
        } else if (key == "serverlist_url") {
            LauncherSettings::ServerlistUrl = value;
            if (FindRegionName)
                FindRegionName(value);
        } else if (key == "loginbg") {
            if (!value.empty())
                setIntSetting(key, value, LauncherSettings::LoginBgTag);
        } else if (key == "id") {
            LauncherSettings::ApkId = value;
            LauncherSettings::PackageName = Engine::current().application().identifier();
            LauncherSettings::Platform = LauncherPaths::GetTargetPath();
            LauncherSettings::TargetPath = LauncherSettings::OutDir + LauncherSettings::Platform + "/";
            if (value.find("pc_qelt_in") != std::string::npos || value.find("pc_qelt_out") != std::string::npos)
                LauncherSettings::IsPcIn = true;
        } else if (key == "nocheck") {
            setIntSetting(key, value, LauncherSettings::NoCheck);
        } else if (key == "loadingNum") {
            if (!value.empty())
                setIntSetting(key, value, LauncherSettings::LoadingNum);
        } else if (key == "apmDnsIp") {
            if (!value.empty())
                DiagnosticsSettings::apmDnsIp = value;
        } else if (key == "actionType") {
            if (!value.empty())
                setIntSetting(key, value, LauncherSettings::ActionType);
        } else if (key == "isShowLog") {
            DiagnosticsSettings::IsShowLog = value == ShowLogCode;
        } else if (key == "defaultLang") {
            if (!value.empty()) {
                DiagnosticsSettings::DefaultLang = value;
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
            if (!value.empty())
                setIntSetting(key, value, LauncherSettings::PackType);
        } else if (key == "eventUrl") {
            if (!value.empty())
                DiagnosticsSettings::eventUrl = value;
        } else if (key == "update_url") {
            _updateUrl = value;
        }
    }
}

void UpdateWork::InitOutDir()
{
    const fs::path outDir = LauncherSettings::OutDir;
    std::error_code ec;
    removeStaleTemporaries(LauncherSettings::OutDir);
    removeStaleTemporaries(LauncherSettings::OutTmpPath);
    if (!fs::exists(outDir, ec) || !fs::exists(outDir / "packVersion.txt", ec)) {
        try {
            fs::create_directories(outDir);
        } catch (const std::exception& e) {
            SendFileException(e, "", MsgType::HandleFileException);
            DeleteDir(LauncherSettings::OutDir);
            try {
                if (!fs::exists(outDir))
                    fs::create_directories(outDir);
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
    std::vector<std::string> lines = FileRoutines::ReadAllLines(packVersion.value_or(std::string{}));
    if (lines.empty() || lines.front() != LauncherSettings::PackVersion) {
        ResetPackData();
        LauncherSettings::PackState = 2;
        DeleteRootFile("lua_first.ab");
        return;
    }
    WriteLog("PackVersion match ok");
}

void UpdateWork::ResetPackData()
{
    WriteOutText("firstVersion.txt", LauncherSettings::LocalFirstVersion);
    WriteOutText("packVersion.txt", LauncherSettings::PackVersion);
    WriteOutText("version.txt", LauncherSettings::PackVersion);
    WriteOutText("initPack.txt", "0");
}

void UpdateWork::InitBakHost()
{
    if (LauncherSettings::IsBakHost == 1)
        LauncherSettings::BakHost = replaceAll(_updateUrl, "cdnres", "cdnres-bak");
}

void UpdateWork::InitCurrLang()
{
    if (!LauncherSettings::IsMultLang)
        return;
    SettingsStore* store = settingsStore();
    std::string saved = store ? store->getString(LauncherSettings::LangKey) : std::string{};
    if (!saved.empty()) {
        LauncherLanguage::CheckLang(saved);
        return;
    }
    LauncherLanguage::SetLang();
    if (store) {
        store->setString(LauncherSettings::LangKey, LauncherSettings::CurrLang);
        store->save();
    }
}

void UpdateWork::InitBuglySDK()
{
    if (LauncherSettings::ApkId != XiaomiChannel)
        BuglyAgent::InitWithAppId(BuglyAgent::AppId);
}

void UpdateWork::InitLang(const std::string& m_Data)
{
    FirstLang::Load(m_Data);
}

// ---- loading screen -------------------------------------------------------------------------------

Routine UpdateWork::WorkerUI()
{
    bool isLocal = true;
    std::string path = GetAbPath("lib/ttffont/gamefont", isLocal, true);
    bool isXor = isLocal && LauncherSettings::XorKey > 0;
    auto www = GetWebRequest(path, LoadType::Bundle, isXor, true, LauncherTimeout);
    co_await www->send();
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
        if (LauncherSettings::XorKey == 0) {
            LauncherSettings::NoCheck = 1;
            SetCmdUpdateUrl();
        }
    }
    startCoroutine(WorkerThenHandOver());
}

void UpdateWork::BuildLoadingView(const std::shared_ptr<AssetBundle>& bundle)
{
    if (!bundle)
        return;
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
        if (auto* rect = dynamic_cast<RectTransform*>(go->transform())) {
            rect->setAnchorMin({0.0f, 0.0f});
            rect->setAnchorMax({1.0f, 1.0f});
            rect->setOffsetMin({0.0f, 0.0f});
            rect->setOffsetMax({0.0f, 0.0f});
        }
        go->transform()->setLocalRotation(Quaternion::identity);
        if (parent)
            setLayerRecursively(go->transform(), parent->gameObject()->layer());
        _loadingView = Ref<FirstLoadingView>(go->addComponent<FirstLoadingView>());
    } else {
        Log::ErrorDebug("FirstLoadingView: " + view->lastError());
    }
    bundle->unload(false);
    GameObject* eventSystem = GameObject::create("EventSystem");
    eventSystem->addComponent<EventSystem>();
    eventSystem->addComponent<StandaloneInputModule>();
}

// ---- hand-over ------------------------------------------------------------------------------------

void UpdateWork::TakeUpdateOk()
{
    if (_updateOk) {
        _updateOk = false;
        InitLua();
    }
}

Routine UpdateWork::WorkerThenHandOver()
{
    co_await WorkerFunction();
    // The hand-over follows the check at once instead of waiting for the next frame's update.
    TakeUpdateOk();
}

void UpdateWork::InitLua()
{
    startCoroutine(LoadFirstLua());
}

Routine UpdateWork::LoadFirstLua()
{
    bool isLocal = true;
    std::string path = GetAbPath("lua_first", isLocal, false);
    bool isXor = isLocal && LauncherSettings::XorKey > 0;
    auto www = GetWebRequest(path, LoadType::Lua, isXor, false, LauncherTimeout);
    co_await www->send();
    if (valueOf<bool>(GetWebData(www, LoadType::Lua, isXor, MsgType::LoadLocalFileFail))) {
        LauncherLog::AddStepLog("ParseFiristLua");
        CheckComplete();
    } else {
        LauncherLog::AddStepLog("ParseFiristLuaError");
        SetInfoTips(FirstLang::FIRST_MSG_12 + "lua_first");
    }
}

void UpdateWork::CheckComplete()
{
    if (AddLuaHost && !gameObject()->getComponent<MainLua>())
        gameObject()->addComponent<MainLua>();
}

// ---- file and path operations ---------------------------------------------------------------------

void UpdateWork::StartInitInfos()
{
    startCoroutine(InitInfos());
}

void UpdateWork::ResetInitPack()
{
    WriteOutText("initPack.txt", "0");
}

void UpdateWork::WriteOutText(const std::string& path, const std::string& text)
{
    try {
        fs::path target = confined(SafeFiles::Inside(LauncherSettings::OutDir, path));
        FileRoutines::CreateFileDirectory(target.string());
        std::string ascii = toAscii(text);
        SafeFiles::WriteAtomic(target, {reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()});
        WriteLog("WriteText: {0} ok!", path);
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::WriteFileError);
    }
}

bool UpdateWork::WriteOutFile(const std::string& path, const Bytes& buf, const TextCallback& diskFullCallback,
                              bool isPlatform)
{
    try {
        fs::path target = confined(SafeFiles::Inside(isPlatform ? LauncherSettings::TargetPath : LauncherSettings::OutDir, path));
        fs::create_directories(target.parent_path());
        SafeFiles::WriteAtomic(target, buf);
        return true;
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        return false;
    }
}

void UpdateWork::ReportWriteFailure(const std::exception& e, const std::string& path,
                                    const TextCallback& diskFullCallback)
{
    if (diskFullCallback)
        diskFullCallback(e.what());
    SendFileException(e, path, MsgType::WriteFileError);
}

bool UpdateWork::WriteTmpFile(const std::string& path, const Bytes& buf, const TextCallback& diskFullCallback)
{
    try {
        fs::path target = confined(SafeFiles::Inside(LauncherSettings::OutTmpPath, path));
        fs::create_directories(target.parent_path());
        SafeFiles::WriteAtomic(target, buf);
        WriteLog("WriteTmpFile: {0} ok!", path);
        return true;
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        return false;
    }
}

void UpdateWork::DeleteFile(const std::string& path)
{
    DeleteFileUnder(LauncherSettings::TargetPath, path);
}

void UpdateWork::DeleteRootFile(const std::string& path)
{
    DeleteFileUnder(LauncherSettings::OutDir, path);
}

void UpdateWork::DeleteFileUnder(const std::string& root, const std::string& path)
{
    WriteLog("delete File :" + path);
    try {
        fs::path target = confined(SafeFiles::Inside(root, path));
        if (fs::exists(fs::symlink_status(target)))
            fs::remove(target);
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
    }
}

void UpdateWork::RemoveDir(const std::string& path)
{
    try {
        fs::path target = confined(path);
        if (fs::is_symlink(fs::symlink_status(target)))
            fs::remove(target);
        else if (fs::exists(target))
            fs::remove_all(target); // links inside are removed as links, never followed
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
    }
}

bool UpdateWork::DeleteDir(const std::string& path)
{
    try {
        fs::path folder = confined(path, true);
        if (!fs::is_directory(folder))
            return false;
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_directory() && !entry.is_symlink())
                folders.push_back(entry.path());
            else
                fs::remove(entry.path());
        }
        for (const fs::path& sub : folders)
            fs::remove_all(sub);
        return true;
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
        return false;
    }
}

void UpdateWork::SendFileException(const std::exception& e, const std::string& path, int msgType)
{
    if (Engine* engine = Engine::currentOrNull())
        engine->console().error(e.what());
    // No stack trace travels with a C++ exception; its type stands in for it.
    FirstRecordMsg::Error(fmt::format("Message:{0} ::: Stack:{1} ::: Path:{2}", e.what(), typeid(e).name(), path),
                          msgType, true);
}

std::string UpdateWork::GetPathNoTarget(const std::string& fileName, bool& isLocal) const
{
    std::string outPath = (fs::path(LauncherSettings::OutDir) / fileName).string();
    std::error_code ec;
    if (fs::exists(outPath, ec)) {
        isLocal = false;
        return LauncherPaths::OutFilePrefix() + outPath;
    }
    isLocal = true;
    return GetStreamingAssetsPathNoTarget(fileName);
}

std::string UpdateWork::GetStreamingAssetsPathNoTarget(const std::string& fileName) const
{
    return LauncherPaths::GetStreamingAssetsPathNoTargetReplace(fileName);
}

std::string UpdateWork::GetAbPath(const std::string& fileName, bool& isLocal, bool isPlatform) const
{
    std::string bundleName = fileName + std::string(ABExtension);
    std::string relative = isPlatform ? (fs::path(LauncherSettings::Platform) / bundleName).string() : bundleName;
    std::string outPath = (fs::path(LauncherSettings::OutDir) / relative).string();
    std::error_code ec;
    if (fs::exists(outPath, ec)) {
        isLocal = false;
        return LauncherPaths::OutFilePrefix() + outPath;
    }
    isLocal = true;
    auto mapped = FirstResource::FirstResReplaceDic.find(bundleName);
    std::string name = mapped != FirstResource::FirstResReplaceDic.end() ? mapped->second : bundleName;
    std::string root = LauncherPaths::GetStreamingAssetsPathNoTarget();
    return isPlatform ? root + LauncherSettings::Platform + "/" + name : root + name;
}

// ---- requests -------------------------------------------------------------------------------------

std::shared_ptr<WebRequest> UpdateWork::GetWebRequest(const std::string& path, LoadType loadType, bool isXor,
                                                      bool isWriteLog, int timeout)
{
    if (isWriteLog)
        WriteLog("Begin download file:" + path);
    std::shared_ptr<WebRequest> request;
    if (loadType == LoadType::Texture)
        request = WebRequest::getTexture(path);
    else if (loadType == LoadType::Bundle && !isXor)
        request = WebRequest::getAssetBundle(path);
    else
        request = WebRequest::get(path);
    request->setTimeout(timeout);
    return request;
}

UpdateWork::WebData UpdateWork::GetWebData(const std::shared_ptr<WebRequest>& www, LoadType loadType, bool isXor,
                                           int msgType)
{
    WebData result;
    bool reported = false;
    if (www && requestSucceeded(*www)) {
        Bytes unmasked;
        if (isXor) {
            unmasked = www->data();
            Masking::SimpleXor(unmasked, MaskKey::ParseXorKey(LauncherSettings::XorKeyStr));
        }
        switch (loadType) {
        case LoadType::Text:
        case LoadType::TextOrNull:
            result = isXor ? toText(unmasked) : www->text();
            break;
        case LoadType::Texture:
            if (www->texture())
                result = www->texture();
            break;
        case LoadType::Bundle:
            if (isXor) {
                if (auto bundle = AssetBundle::loadFromMemory(std::move(unmasked), nullptr, www->url()))
                    result = bundle;
            } else if (www->assetBundle()) {
                result = www->assetBundle();
            }
            break;
        case LoadType::Lua: {
            Bytes copy = www->data();
            Masking::_MaskData(copy);
            std::string error;
            auto bundle = AssetBundle::loadFromMemory(std::move(copy), &error, www->url());
            if (!bundle) {
                result = false;
                reported = true;
                break;
            }
            for (auto& asset : bundle->loadAllAssets<TextAsset>())
                MainLua::LuaDic[asset->name()] = asset;
            bundle->unload(false);
            result = true;
            break;
        }
        case LoadType::Byte:
            result = isXor ? std::move(unmasked) : www->data();
            break;
        case LoadType::OriginBytes:
            result = www->data();
            break;
        }
        if (!reported && result.index() != 0) {
            www->dispose();
            return result;
        }
    }
    if (!reported) {
        if (loadType == LoadType::Lua)
            result = false;
        else if (loadType == LoadType::Text)
            result = std::string{};
        else
            result = std::monostate{};
    }
    if (msgType > 0) {
        std::string text;
        switch (msgType) {
        case MsgType::BakHostServerList:
            text = www ? GetErrorInfo(*www, "BakHostServerList Download Error:") : std::string{};
            break;
        case MsgType::BakHostKeyFile:
            text = www ? GetErrorInfo(*www, "BakHost Download Error:") : std::string{};
            break;
        case MsgType::MainHostServerList:
            text = www ? GetErrorInfo(*www, "MainHostServerList Download Error:") : std::string{};
            break;
        case MsgType::MainHostKeyFile:
            text = www ? GetErrorInfo(*www, "MainHost Download Error:") : std::string{};
            break;
        default:
            text = fmt::format("{0} download error: {1}", www ? www->url() : std::string{},
                               www ? www->error() : std::string{});
            break;
        }
        Log::ErrorDebug(text);
        FirstRecordMsg::Error(text, msgType, true);
    }
    if (www)
        www->dispose();
    return result;
}

std::string UpdateWork::GetErrorInfo(const WebRequest& www, const std::string& keyInfo)
{
    std::string text = keyInfo + "\n";
    text += fmt::format("url:{0}\n", www.url());
    text += fmt::format("errorInfo:{0}\n", www.error());
    text += fmt::format("responseCode:{0}\n", static_cast<long long>(www.responseCode()));
    text += "ResponseHeaders:\n";
    for (const auto& [name, value] : www.responseHeaders())
        text += fmt::format("{0}:{1}\n", name, value);
    return text;
}

// ---- version check --------------------------------------------------------------------------------

std::string UpdateWork::ExpandRoot(std::string_view root, std::string_view value)
{
    return CompositeFormat::Format(root, value);
}

std::string UpdateWork::TimeValue()
{
    constexpr long long secondsFrom1601To1970 = 11644473600LL;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::to_string(now.count() + secondsFrom1601To1970);
}

Routine UpdateWork::WorkerFunction()
{
    if (_updateUrl.empty()) {
        if (FirstLoadingView* view = _loadingView.get())
            view->SetUiVisble(true);
        SetProcessPercent(100.0f);
        _updateOk = true;
        co_return;
    }
    LauncherLog::AddStepLog("InitWorker");
    if (_isCmd) {
        if (FirstLoadingView* view = _loadingView.get())
            view->SetCmdBtn();
        co_return;
    }
    _listnerInput = false;
    co_await LoadKeyTxt("check.txt", true);
    if (!_keyTxtLoaded) {
        if (FirstLoadingView* view = _loadingView.get())
            view->ShowNetErrorAlert(formatText(FirstLang::FIRST_MSG_2, "check.txt"), [] {
                if (UpdateWork* work = UpdateWork::Instance())
                    work->LoadAgain();
            });
        SetInfoTips(FirstLang::FIRST_MSG_4);
        _updateOk = false;
        co_return;
    }
    if (CheckTxtFile("check.txt", 0)) {
        if (FirstLoadingView* view = _loadingView.get())
            view->ShowNetErrorAlert(formatText(FirstLang::FIRST_MSG_1, "check.txt"), [] {
                if (UpdateWork* work = UpdateWork::Instance())
                    work->LoadAgain();
            });
        co_return;
    }

    InitCheck(_keyTxtResult);
    SetCheckData();
    if (LauncherSettings::UseIn == 1 && LauncherSettings::XorKey > 0)
        SetCmdUpdateUrl();
    InitBakHost();
    LauncherSettings::UpdateUrl = _updateUrl;
    LauncherLog::AddStepLog("InitCheck:" + LauncherSettings::CheckYCCtr);

    if (!DiagnosticsSettings::IsShenHe) {
        if (FirstLoadingView* view = _loadingView.get())
            view->SetUiVisble(true);
    } else if (!LauncherSettings::IsMultLang) {
        FirstRecordMsg::game_version = LauncherSettings::PackVersion;
        _loadRootPath = _updateUrl + LauncherSettings::PackVersion + "/";
        LauncherSettings::LoadRootPath = _loadRootPath;
        InitLoadRootPathBakHost();
        LauncherSettings::OutVersion = LauncherSettings::ServerVersion = LauncherSettings::PackVersion;
        LauncherSettings::OutFirstVersion = LauncherSettings::ServerFirstVersion = LauncherSettings::LocalFirstVersion;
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
    if (CheckTxtFile("version.txt", 0))
        co_return;

    LauncherLog::AddStepLog("Version:" + _keyTxtResult);
    InitServerVersion(_keyTxtResult);
    FirstRecordMsg::game_version = LauncherSettings::ServerVersion;
    _loadRootPath = _updateUrl + LauncherSettings::ServerVersion + "/";
    if (LauncherSettings::IsMultLang) {
        _loadRootPath += LauncherSettings::CurrLang + "/";
        _loadRootMain = _updateUrl + LauncherSettings::ServerVersion + "/cn/";
    }
    LauncherSettings::LoadRootPath = _loadRootPath;
    InitLoadRootPathBakHost();
    if (FirstLoadingView* view = _loadingView.get())
        view->SetOutVersion(LauncherSettings::ServerVersion);
    Log::Debug(fmt::format("CheckFirstVer -- MyFirstVer:{0} ServerFirstVer:{1}", LauncherSettings::OutFirstVersion,
                           LauncherSettings::ServerFirstVersion));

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

Routine UpdateWork::CheckLocalFirstLua()
{
    _localFirstLuaOk = false;
    bool isLocal = true;
    std::string address = GetAbPath("lua_first", isLocal, false);
    auto www = LocalFileRequest(address);
    co_await *www;
    std::string problem;
    std::optional<Bytes> bytes;
    if (requestSucceeded(*www))
        bytes = www->data();
    else
        problem = www->error();
    www->dispose();
    if (bytes && !isLocal && CrcText::CRC32string(*bytes) != LauncherSettings::OutFirstVersion) {
        problem = fmt::format("crc {0} is not the recorded {1}", CrcText::CRC32string(*bytes),
                              LauncherSettings::OutFirstVersion);
        bytes.reset();
    }
    if (bytes) {
        Masking::_MaskData(*bytes);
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

Routine UpdateWork::DownloadFirstLua()
{
    const std::string bundleName = "lua_first.ab";
    if (LauncherSettings::IsMultLang)
        LauncherLanguage::SetCurrLangFile(bundleName);
    int result = 1;
    for (int attempt = 0; attempt < 3 && result == 1; ++attempt) {
        std::string address = attempt == 0 ? ChangePath(bundleName, LauncherSettings::ServerFirstVersion, false)
                                           : ChangePath(bundleName, std::string{}, attempt == 2);
        auto www = GetWebRequest(address, LoadType::Text, false, true, LauncherTimeout);
        co_await www->send();
        result = WriteHttpAsset(www, bundleName, LauncherSettings::ServerFirstVersion, nullptr, false, nullptr, false);
    }
    switch (result) {
    case 0:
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

Routine UpdateWork::LoadKeyTxt(std::string path, bool isRoot)
{
    _keyTxtResult.clear();
    _keyTxtLoaded = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool isBakHost = attempt == 2;
        auto www = GetWebRequest(GetUrl(path, isRoot, isBakHost), LoadType::Text, false, true, LauncherTimeout);
        co_await www->send();
        WebData data = GetWebData(www, LoadType::TextOrNull, false,
                                  isBakHost ? MsgType::BakHostKeyFile : MsgType::MainHostKeyFile);
        if (auto* text = std::get_if<std::string>(&data)) {
            _keyTxtResult = std::move(*text);
            _keyTxtLoaded = true;
            co_return;
        }
    }
}

bool UpdateWork::CheckTxtFile(const std::string& fileName, int checkSize)
{
    const bool oversized = _keyTxtResult.size() > MaxKeyTextBytes;
    bool bad = oversized || _keyTxtResult.find("html") != std::string::npos ||
               _keyTxtResult.find("HTML") != std::string::npos ||
               (checkSize > 0 && textLength(_keyTxtResult) > static_cast<std::size_t>(checkSize));
    if (!bad)
        return false;
    SetInfoTips(formatText(FirstLang::FIRST_MSG_1, fileName));
    std::string_view content = oversized ? utf8Prefix(_keyTxtResult, RecordedKeyTextBytes) : _keyTxtResult;
    FirstRecordMsg::Error(fmt::format("utl:{0} == fileName:{1} == TxtContent:{2}", _updateUrl, fileName, content),
                          MsgType::Hijack, true);
    _updateOk = false;
    return true;
}

void UpdateWork::InitCheck(const std::string& txt)
{
    if (LauncherSettings::NoCheck == 1)
        return;
    LauncherSettings::CheckTxt = txt;
    std::string did = FirstRecordMsg::did;
    SettingsStore* store = settingsStore();
    std::string uid = store ? store->getString(LauncherSettings::UIDKey) : std::string{};
    auto put = [](std::map<std::string, std::string>& dic, std::string_view key, std::string_view value) {
        dic.insert_or_assign(std::string(key), std::string(value));
    };
    forEachLine(txt, [&](std::string_view line) {
        std::vector<std::string_view> fields = split(line, ';');
        const std::string_view key = fields[0];
        if (fields.size() > 1 && !fields[1].empty())
            put(FirstResource::UpdateUrlDic, key, fields[1]);
        if (fields.size() > 2 && !fields[2].empty())
            put(FirstResource::ServerListDic, key, fields[2]);
        if (fields.size() > 3)
            put(FirstResource::CheckDic, key, fields[3]);
        if (fields.size() > 4)
            put(FirstResource::SpcCheckDic, key, fields[4]);
        if (fields.size() > 5)
            put(FirstResource::HotUpdateSizeDic, key, fields[5]);

        std::vector<std::string_view> bars = split(line, '|');
        if (bars.size() > 1 && !bars[1].empty())
            put(FirstResource::UpdateUrlDic, bars[0], bars[1]);
        if (bars.size() > 2 && !bars[2].empty())
            put(FirstResource::ServerListDic, bars[0], bars[2]);

        std::vector<std::string_view> commas = split(line, ',');
        if (commas.size() < 3)
            return;
        if (commas[0] == "ctr") {
            LauncherSettings::CtrPara1 = std::string(commas[1]);
            LauncherSettings::CtrPara2 = std::string(commas[2]);
        } else if (commas[0] == "grayupdate") {
            const std::string_view ids = commas[1];
            bool match = (!did.empty() && ids.find(did) != std::string_view::npos) ||
                         (!uid.empty() && ids.find(uid) != std::string_view::npos);
            if (match) {
                tempGrayUpdateUrl = std::string(commas[2]);
                if (commas.size() > 3)
                    tempGrayUpdateServerListUrl = std::string(commas[3]);
            }
        }
    });
}

void UpdateWork::SetCheckData()
{
    FirstResource::ResourceKey = LauncherSettings::ApkId + "_" + LauncherSettings::PackVersion;
    FirstResource::PackageKey = LauncherSettings::PackageName + "_" + LauncherSettings::PackVersion;
    const std::string keys[] = {FirstResource::PackageKey, LauncherSettings::PackageName, FirstResource::ResourceKey,
                                LauncherSettings::ApkId};
    for (const std::string& key : keys) {
        auto found = FirstResource::UpdateUrlDic.find(key);
        if (found != FirstResource::UpdateUrlDic.end()) {
            _updateUrl = found->second;
            break;
        }
    }
    if (!tempGrayUpdateUrl.empty())
        _updateUrl = tempGrayUpdateUrl;
    for (const std::string& key : keys) {
        auto found = FirstResource::ServerListDic.find(key);
        if (found != FirstResource::ServerListDic.end()) {
            LauncherSettings::ServerlistUrl = found->second;
            break;
        }
    }
    if (!tempGrayUpdateServerListUrl.empty())
        LauncherSettings::ServerlistUrl = tempGrayUpdateServerListUrl;

    auto pick = [](const std::map<std::string, std::string>& dic) -> const std::string* {
        for (const std::string* key : {&FirstResource::PackageKey, &FirstResource::ResourceKey}) {
            auto found = dic.find(*key);
            if (found != dic.end())
                return &found->second;
        }
        return nullptr;
    };
    if (const std::string* check = pick(FirstResource::CheckDic))
        LauncherSettings::CheckYCCtr = *check;
    DiagnosticsSettings::IsShenHe = LauncherSettings::CheckYCCtr == "1";
    if (const std::string* spc = pick(FirstResource::SpcCheckDic))
        setIntSetting("spcType", *spc, LauncherSettings::SpcType);
    if (const std::string* size = pick(FirstResource::HotUpdateSizeDic))
        setIntSetting("hotUpdateSize", *size, LauncherSettings::HotUpdateSize);
    if (FindRegionName)
        FindRegionName(LauncherSettings::ServerlistUrl.value_or(std::string{}));
}

void UpdateWork::InitServerVersion(const std::string& serverVersion)
{
    const std::string langKey = "firstVersion" + LauncherSettings::CurrLang;
    forEachLine(serverVersion, [&](std::string_view line) {
        std::vector<std::string_view> parts = split(line, '=');
        if (parts.size() < 2)
            return;
        std::string_view key = trim(parts[0]);
        std::string_view value = trim(parts[1]);
        if (key == "firstVersion")
            LauncherSettings::ServerFirstVersion = std::string(value);
        else if (key == "version")
            LauncherSettings::ServerVersion = std::string(value);
        else if (LauncherSettings::IsMultLang && key == langKey)
            LauncherSettings::ServerFirstVersion = std::string(value);
    });
}

void UpdateWork::InitLoadRootPathBakHost()
{
    if (LauncherSettings::IsBakHost != 1)
        return;
    LauncherSettings::LoadRootPathBakHost = replaceAll(_loadRootPath, "cdnres", "cdnres-bak");
    if (!_loadRootMain.empty())
        _loadRootMainBak = replaceAll(_loadRootMain, "cdnres", "cdnres-bak");
}

void UpdateWork::SetCmdUpdateUrl()
{
    _updateUrl = replaceAll(_updateUrl, "//qelt-cdnres", "//in-qelt-cdnres");
}

void UpdateWork::LoadAgain()
{
    _isCmd = false;
    if (FirstLoadingView* view = _loadingView.get())
        view->CloseAlertBox();
    startCoroutine(WorkerThenHandOver());
}

namespace {

void countBackupRequest(int switchTo)
{
    LauncherSettings::ErrorUrlNum += 1;
    if (LauncherSettings::ErrorUrlNum >= 3)
        LauncherSettings::UseUrlType = switchTo;
}

} // namespace

std::string UpdateWork::GetUrl(const std::string& fileName, bool isRoot, bool isBakHost)
{
    const std::string& main = isRoot ? _updateUrl : _loadRootPath;
    const std::string backup = isRoot ? LauncherSettings::BakHost : LauncherSettings::LoadRootPathBakHost.value_or(std::string{});
    const std::string time = TimeValue();
    if (LauncherSettings::IsPcIn)
        return fmt::format("{0}{1}?{2}", main, fileName, time);
    if (LauncherSettings::UseUrlType != 1) {
        if (isBakHost)
            countBackupRequest(1);
        return ExpandRoot(backup, time) + fileName;
    }
    if (isBakHost) {
        std::string root = ExpandRoot(backup, time);
        countBackupRequest(2);
        return root + fileName;
    }
    return ExpandRoot(main, time) + fileName;
}

std::string UpdateWork::ChangePath(const std::string& fileName, std::string version, bool isBakHost)
{
    if (version.empty())
        version = TimeValue();
    if (LauncherSettings::IsPcIn)
        return _loadRootPath + fileName + "?" + version;
    const std::string bakRoot = LauncherSettings::LoadRootPathBakHost.value_or(std::string{});
    std::string root;
    if (LauncherSettings::IsMultLang) {
        const bool isLangFile = LauncherSettings::CurrLangDic.contains(fileName);
        if (LauncherSettings::UseUrlType == 1) {
            if (isBakHost && !bakRoot.empty()) {
                root = isLangFile ? bakRoot : _loadRootMainBak;
                countBackupRequest(2);
            } else {
                root = isLangFile ? _loadRootPath : _loadRootMain;
            }
        } else {
            if (isBakHost)
                countBackupRequest(1);
            root = isLangFile ? bakRoot : _loadRootMainBak;
        }
    } else if (LauncherSettings::UseUrlType == 1) {
        if (isBakHost && !bakRoot.empty()) {
            root = bakRoot;
            countBackupRequest(2);
        } else {
            root = _loadRootPath;
        }
    } else {
        if (isBakHost)
            countBackupRequest(1);
        root = bakRoot;
    }
    return fmt::format("{0}{1}", ExpandRoot(root, version), fileName);
}

// ---- verified writes ------------------------------------------------------------------------------

namespace {

// The body of a finished download, or none (with the failure logged and recorded under failCode).
std::optional<Bytes> downloadedBytes(const std::shared_ptr<WebRequest>& www, int failCode, std::string& address)
{
    address = www ? www->url() : std::string{};
    std::optional<Bytes> bytes;
    if (!www || www->isHttpError() || www->isNetworkError() || !www->isDone() ||
        www->result() != WebRequestResult::Success) {
        std::string text = fmt::format("{0} download error: {1}", address, www ? www->error() : std::string{});
        debugLog(text);
        FirstRecordMsg::Error(text, failCode, true);
    } else {
        bytes = www->data();
    }
    if (www)
        www->dispose();
    return bytes;
}

void reportOutCrcError(const std::string& path, const std::string& crc, const std::string& needCRC)
{
    std::string text = fmt::format("{0} crc error! down:{1}  need:{2}", path, crc, needCRC);
    debugLog(text);
    FirstRecordMsg::Error(text, MsgType::CrcError, true);
}

// Flushes overlap on the disk, so a few writers at once keep it busy without crowding the machine.
constexpr std::size_t DurableWriteThreads = 8;

} // namespace

int UpdateWork::WriteHttpAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                               const std::string& needCRC, const TextCallback& diskFullCallback, bool isTmp,
                               const BundleCallback& callback, bool isPlatform)
{
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail, address);
    if (!bytes)
        return 1;
    std::string crc = CrcText::CRC32string(*bytes);
    if (crc != needCRC) {
        std::string text =
            fmt::format("{0} crc error! down:{1}  need:{2} len:{3} url:{4}", path, crc, needCRC, bytes->size(), address);
        debugLog(text);
        FirstRecordMsg::Error(text, MsgType::CrcError, true);
        return 2;
    }
    if (callback)
        callback(AssetBundle::loadFromMemory(*bytes, nullptr, path));
    bool written = isTmp ? WriteTmpFile(path, *bytes, diskFullCallback)
                         : WriteOutFile(path, *bytes, diskFullCallback, isPlatform);
    return written ? 0 : 3;
}

int UpdateWork::WriteHttpOutAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                                  const std::string& needCRC, const TextCallback& diskFullCallback,
                                  const BundleCallback& callback)
{
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail2, address);
    if (!bytes)
        return 1;
    std::string crc = CrcText::CRC32string(*bytes);
    if (crc != needCRC) {
        reportOutCrcError(path, crc, needCRC);
        return 2;
    }
    if (callback)
        callback(AssetBundle::loadFromMemory(*bytes, nullptr, path));
    return WriteOutFile(path, *bytes, diskFullCallback, true) ? 0 : 3;
}

void UpdateWork::WriteHttpOutAssetAsync(const std::shared_ptr<WebRequest>& www, const std::string& path,
                                        const std::string& needCRC, TextCallback diskFullCallback, ResultCallback done)
{
    startCoroutine(VerifyAndWriteOut(www, path, needCRC, std::move(diskFullCallback), std::move(done)));
}

Routine UpdateWork::VerifyAndWriteOut(std::shared_ptr<WebRequest> www, std::string path, std::string needCRC,
                                      TextCallback diskFullCallback, ResultCallback done)
{
    if (www && !www->isSent())
        www->send();
    if (www)
        co_await *www;
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail2, address);
    if (!bytes) {
        if (done)
            done(1);
        co_return;
    }
    fs::path target;
    try {
        target = confined(SafeFiles::Inside(LauncherSettings::TargetPath, path));
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        if (done)
            done(3);
        co_return;
    }
    if (!_writer)
        _writer = std::make_shared<DurableWriter>(Engine::current().mainThreadQueue(), DurableWriteThreads);
    Ref<UpdateWork> self(this);
    _writer->submit(std::move(target), std::move(*bytes), needCRC,
                    [self, path, needCRC, diskFullCallback, done](const DurableWriter::Outcome& outcome) {
                        int result = 0;
                        if (!outcome.crcMatched) {
                            reportOutCrcError(path, outcome.crc, needCRC);
                            result = 2;
                        } else if (outcome.writeFailure) {
                            result = 3;
                            try {
                                std::rethrow_exception(outcome.writeFailure);
                            } catch (const std::exception& e) {
                                if (UpdateWork* work = self.get())
                                    work->ReportWriteFailure(e, path, diskFullCallback);
                                else if (diskFullCallback)
                                    diskFullCallback(e.what());
                            }
                        }
                        if (done)
                            done(result);
                    });
}

bool UpdateWork::CopyOutTmpFile(const std::vector<std::string>& fileList)
{
    try {
        for (const std::string& name : fileList) {
            fs::path destination = confined(SafeFiles::Inside(LauncherSettings::TargetPath, name));
            fs::path source = confined(SafeFiles::Inside(LauncherSettings::OutTmpPath, name), true);
            fs::create_directories(destination.parent_path());
            SafeFiles::WriteAtomic(destination, readFileBytes(source));
        }
        return true;
    } catch (const std::exception& e) {
        SendFileException(e, "", MsgType::HandleFileException);
        return false;
    }
}

// ---- script downloads -----------------------------------------------------------------------------

void UpdateWork::LoadHttpAssetByWWW(const std::string& path, int loadType, AssetCallback callback)
{
    startCoroutine(FetchAsset(path, loadType, std::move(callback)));
}

Routine UpdateWork::FetchAsset(std::string path, int loadType, AssetCallback callback)
{
    DisposeGuard guard;
    if (loadType == 3)
        guard.request = WebRequest::getTexture(path);
    else if (loadType == 4)
        guard.request = WebRequest::getAssetBundle(path);
    else
        guard.request = WebRequest::get(path);
    co_await guard.request->send();
    const WebRequest& www = *guard.request;
    WebData result;
    if (www.isDone() && www.error().empty()) {
        switch (loadType) {
        case 1:
            result = www.text();
            break;
        case 2:
            result = www.data();
            break;
        case 3:
            if (www.texture())
                result = www.texture();
            break;
        case 4:
            if (www.assetBundle())
                result = www.assetBundle();
            break;
        default:
            break;
        }
    } else {
        std::string text = fmt::format("Error Path:{0}||Error Msg:{1}", path, www.error());
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::DownNetResFail, true);
    }
    guard.request->dispose();
    if (callback)
        callback(result, path);
}

void UpdateWork::WebPost(const std::string& url, const WebForm& form, PostCallback callback)
{
    startCoroutine(PostForm(url, form.encode(), std::move(callback)));
}

Routine UpdateWork::PostForm(std::string url, std::string body, PostCallback callback)
{
    DisposeGuard guard{WebRequest::post(url, std::move(body), std::string(WebForm::ContentType))};
    co_await guard.request->send();
    std::optional<std::string> text;
    if (!guard.request->isNetworkError() && !guard.request->isHttpError())
        text = guard.request->text();
    guard.request->dispose();
    if (callback)
        callback(text ? &*text : nullptr);
}

void UpdateWork::GetCDNFilterString(const std::string& url, CdnCallback callback, const std::string& savePath,
                                    const std::string& eTag)
{
    startCoroutine(FetchCdnFilter(url, std::move(callback), savePath, eTag));
}

Routine UpdateWork::FetchCdnFilter(std::string url, CdnCallback callback, std::string savePath, std::string eTag)
{
    DisposeGuard guard{GetWebRequest(url, LoadType::OriginBytes, false, true, LauncherTimeout)};
    if (!eTag.empty())
        guard.request->setRequestHeader("If-None-Match", eTag);
    co_await guard.request->send();
    if (guard.request->responseCode() == 304) {
        guard.request->dispose();
        if (callback)
            callback(2, "", std::nullopt);
        co_return;
    }
    std::optional<std::string> newTag = guard.request->responseHeader("ETag");
    WebData data = GetWebData(guard.request, LoadType::OriginBytes, false, 0);
    const Bytes* bytes = std::get_if<Bytes>(&data);
    if (!bytes) {
        if (callback)
            callback(0, "", std::nullopt);
        co_return;
    }
    std::string text;
    try {
        text = decryptFilter(*bytes);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("CDN filter text cannot be decrypted: {0}", e.what()));
        if (callback)
            callback(0, "", std::nullopt);
        co_return;
    }
    if (callback)
        callback(1, text, newTag);
    if (!savePath.empty()) {
        try {
            fs::path target = confined(savePath);
            if (target.has_parent_path())
                fs::create_directories(target.parent_path());
            SafeFiles::WriteAtomic(target, *bytes);
        } catch (const std::exception& e) {
            SendFileException(e, savePath, MsgType::WriteFileError);
        }
    }
}

void UpdateWork::GetLocalCDNFilterString(const std::string& savePath, const LocalCdnCallback& callback)
{
    std::error_code ec;
    if (!fs::exists(savePath, ec)) {
        if (callback)
            callback(0, "");
        return;
    }
    std::string text;
    try {
        text = decryptFilter(readFileBytes(confined(savePath, true)));
    } catch (const std::exception& e) {
        Log::Error(fmt::format("CDN filter text cannot be decrypted: {0}", e.what()));
        if (callback)
            callback(0, "");
        return;
    }
    if (callback)
        callback(1, text);
}

void UpdateWork::StartLoadKeyTxt(const std::string& path, bool isRoot, std::function<void()> done)
{
    startCoroutine(LoadKeyTxtThen(path, isRoot, std::move(done)));
}

Routine UpdateWork::LoadKeyTxtThen(std::string path, bool isRoot, std::function<void()> done)
{
    co_await LoadKeyTxt(std::move(path), isRoot);
    if (done)
        done();
}

// ---- script access --------------------------------------------------------------------------------

namespace {

Value scriptValue(UpdateWork& work, const UpdateWork::WebData& data, std::vector<std::shared_ptr<Object>>& held)
{
    (void)work;
    return std::visit(
        [&held](const auto& item) -> Value {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Value();
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return Value(item);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return Value(toText(item)); // byte arrays cross to scripts as byte strings
            } else {
                if (!item)
                    return Value();
                held.push_back(item);
                return Value(Ref<Object>(item.get()));
            }
        },
        data);
}

WebForm formOf(const Value& fields)
{
    WebForm form;
    if (fields.kind() == Value::Kind::Table) {
        for (const auto& [name, value] : fields.asTable()) {
            if (value.kind() == Value::Kind::Integer)
                form.addField(name, static_cast<long long>(value.asInteger()));
            else
                form.addField(name, value.isText() ? value.asText() : value.toString());
        }
    }
    return form;
}

UpdateWork::TextCallback textCallback(std::function<void(std::string)> fn)
{
    if (!fn)
        return {};
    return [fn = std::move(fn)](const std::string& text) { fn(text); };
}

UpdateWork::BundleCallback bundleCallback(std::function<void(AssetBundle*)> fn)
{
    if (!fn)
        return {};
    return [fn = std::move(fn)](const std::shared_ptr<AssetBundle>& bundle) { fn(bundle.get()); };
}

} // namespace

struct UpdateWorkAccess {
    static std::vector<std::shared_ptr<Object>>& held(UpdateWork& work) { return work._scriptHeld; }
};

QELT_REFLECT(UpdateWork)
{
    using LT = UpdateWork::LoadType;
    cls.base<Behaviour>();
    reflectSingletonBehaviour(cls);
    cls.enumeration<LT>("LoadType", {{"Text", LT::Text},
                                      {"TextOrNull", LT::TextOrNull},
                                      {"Texture", LT::Texture},
                                      {"Bundle", LT::Bundle},
                                      {"Lua", LT::Lua},
                                      {"Byte", LT::Byte},
                                      {"OriginBytes", LT::OriginBytes}});
    cls.constant("ABExtension", std::string(UpdateWork::ABExtension));
    cls.field("UICamera", &UpdateWork::UICamera);
    cls.field("UIParent", &UpdateWork::UIParent);
    cls.property("FirstLoadingView", &UpdateWork::GetFirstLoadingView, &UpdateWork::SetFirstLoadingView);
    cls.property("ProcessPercent", &UpdateWork::ProcessPercent, &UpdateWork::SetProcessPercent);
    cls.property("InfoTips", [](const UpdateWork&) { return std::string{}; },
                 [](UpdateWork& work, const std::string& text) { work.SetInfoTips(text); });

    cls.method("StartInitInfos", &UpdateWork::StartInitInfos);
    cls.method("ResetInitPack", &UpdateWork::ResetInitPack);
    cls.method("WriteOutText", &UpdateWork::WriteOutText);
    cls.method("WriteOutFile", [](UpdateWork& work, const std::string& path, const Bytes& buf,
                                  std::function<void(std::string)> diskFull, bool isPlatform) {
        return work.WriteOutFile(path, buf, textCallback(std::move(diskFull)), isPlatform);
    });
    cls.method("WriteTmpFile", [](UpdateWork& work, const std::string& path, const Bytes& buf,
                                  std::function<void(std::string)> diskFull) {
        return work.WriteTmpFile(path, buf, textCallback(std::move(diskFull)));
    });
    cls.method("DeleteFile", &UpdateWork::DeleteFile);
    cls.method("DeleteRootFile", &UpdateWork::DeleteRootFile);
    cls.method("RemoveDir", &UpdateWork::RemoveDir);
    cls.method("DeleteDir", &UpdateWork::DeleteDir);
    cls.method("GetPathNoTarget", &UpdateWork::GetPathNoTarget);
    cls.method("GetAbPath", &UpdateWork::GetAbPath);
    cls.method("GetWebRequest", &UpdateWork::GetWebRequest);
    cls.method("GetWebData", [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, LT loadType, bool isXor,
                                int msgType) {
        return scriptValue(work, work.GetWebData(www, loadType, isXor, msgType), UpdateWorkAccess::held(work));
    });

    cls.method("LoadKeyTxt", [](UpdateWork& work, const std::string& path, bool isRoot) {
        work.StartLoadKeyTxt(path, isRoot, nullptr);
    });
    cls.method("LoadKeyTxt", [](UpdateWork& work, const std::string& path, bool isRoot, std::function<void()> done) {
        work.StartLoadKeyTxt(path, isRoot, std::move(done));
    });
    cls.method("GetKeyTxtResult", [](const UpdateWork& work) { return work.GetKeyTxtResult(); });
    cls.method("SetKeyTxtNull", &UpdateWork::SetKeyTxtNull);
    cls.method("CheckTxtFile", &UpdateWork::CheckTxtFile);
    cls.method("SetCmdUpdateUrl", &UpdateWork::SetCmdUpdateUrl);
    cls.method("LoadAgain", &UpdateWork::LoadAgain);
    cls.method("ChangePath", [](UpdateWork& work, const std::string& fileName, const std::string& version,
                                bool isBakHost) { return work.ChangePath(fileName, version, isBakHost); });
    cls.method("WriteHttpAsset",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull, bool isTmp,
                  std::function<void(AssetBundle*)> callback, bool isPlatform) {
                   return work.WriteHttpAsset(www, path, needCRC, textCallback(std::move(diskFull)), isTmp,
                                              bundleCallback(std::move(callback)), isPlatform);
               });
    cls.method("WriteHttpOutAsset",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull,
                  std::function<void(AssetBundle*)> callback) {
                   return work.WriteHttpOutAsset(www, path, needCRC, textCallback(std::move(diskFull)),
                                                 bundleCallback(std::move(callback)));
               });
    cls.method("WriteHttpOutAssetAsync",
               [](UpdateWork& work, const std::shared_ptr<WebRequest>& www, const std::string& path,
                  const std::string& needCRC, std::function<void(std::string)> diskFull, std::function<void(int)> done) {
                   work.WriteHttpOutAssetAsync(www, path, needCRC, textCallback(std::move(diskFull)), std::move(done));
               });
    cls.method("CopyOutTmpFile", &UpdateWork::CopyOutTmpFile);
    cls.method("LoadHttpAssetByWWW", [](UpdateWork& work, const std::string& path, int loadType,
                                        std::function<void(Value, std::string)> callback) {
        UpdateWork* self = &work;
        work.LoadHttpAssetByWWW(path, loadType, [self, callback](const UpdateWork::WebData& data, const std::string& p) {
            if (callback)
                callback(scriptValue(*self, data, UpdateWorkAccess::held(*self)), p);
        });
    });
    cls.method("WebPost", [](UpdateWork& work, const std::string& url, const Value& form,
                             std::function<void(Value)> callback) {
        work.WebPost(url, formOf(form), [callback](const std::string* text) {
            if (callback)
                callback(text ? Value(*text) : Value());
        });
    });
    cls.method("GetCDNFilterString", [](UpdateWork& work, const std::string& url,
                                        std::function<void(int, std::string, Value)> callback,
                                        const std::string& savePath, const std::string& eTag) {
        UpdateWork::CdnCallback cb;
        if (callback)
            cb = [callback](int code, const std::string& text, const std::optional<std::string>& tag) {
                callback(code, text, tag ? Value(*tag) : Value());
            };
        work.GetCDNFilterString(url, std::move(cb), savePath, eTag);
    });
    cls.method("GetLocalCDNFilterString", [](UpdateWork& work, const std::string& savePath,
                                             std::function<void(int, std::string)> callback) {
        work.GetLocalCDNFilterString(savePath, [callback](int code, const std::string& text) {
            if (callback)
                callback(code, text);
        });
    });
}

} // namespace qelt
