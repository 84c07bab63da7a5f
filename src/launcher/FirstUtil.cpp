#include "src/launcher/FirstUtil.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/SettingsStore.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/WebRequest.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/Crc32.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/MaskConstants.h"
#include "src/launcher/SafeFiles.h"
#include "src/platform/crash/BuglyAgent.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

std::string joinFolder(std::string folder, std::string_view name)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += name;
    return folder;
}

std::string replacedName(const std::string& fileName);

void logException(const std::exception& e)
{
    Log::Exception(e);
}

} // namespace

// ---- Paths ----------------------------------------------------------------------------------------

std::string FirstUtil::GetTargetPath()
{
    return "Android";
}

std::string FirstUtil::OutFilePrefix()
{
    return "file://";
}

std::string FirstUtil::GetStreamingAssetsPathNoTarget()
{
    if (!_streamingAssetPathNoTarget || _streamingAssetPathNoTarget->empty())
        _streamingAssetPathNoTarget = fmt::format("jar:file://{0}!/assets/", LauncherHost::PackagePath());
    return *_streamingAssetPathNoTarget;
}

std::string FirstUtil::GetStreamingAssetsPath()
{
    if (!_streamingAssetPath || _streamingAssetPath->empty())
        _streamingAssetPath = fmt::format("{0}{1}/", GetStreamingAssetsPathNoTarget(), GetTargetPath());
    return *_streamingAssetPath;
}

std::string FirstUtil::GetStreamingAssetsPathABLoad()
{
    if (!_assetPathAbLoad || _assetPathAbLoad->empty())
        _assetPathAbLoad = fmt::format("{0}{1}/", GetStreamingAssetsPathNoTarget(), GetTargetPath());
    return *_assetPathAbLoad;
}

namespace {
std::string replacedName(const std::string& fileName)
{
    auto it = FirstResource::FirstResReplaceDic.find(fileName);
    return it != FirstResource::FirstResReplaceDic.end() ? it->second : fileName;
}
} // namespace

std::string FirstUtil::GetStreamingAssetsPathNoTargetReplace(const std::string& fileName)
{
    return GetStreamingAssetsPathNoTarget() + replacedName(fileName);
}

std::string FirstUtil::GetStreamingAssetsPathReplace(const std::string& fileName)
{
    return GetStreamingAssetsPath() + replacedName(fileName);
}

std::string FirstUtil::GetStreamingAssetsPathABLoadReplace(const std::string& fileName)
{
    return GetStreamingAssetsPathABLoad() + replacedName(fileName);
}

void FirstUtil::ResetOutPaths()
{
    std::string data = LauncherHost::PersistentDataPath();
    OutDir = joinFolder(data, "out/");
    OutTmpPath = joinFolder(data, "out_tmp/");
}

// ---- Checksums and masking ------------------------------------------------------------------------

std::uint32_t FirstUtil::CRC32(std::span<const std::uint8_t> bytes)
{
    return Crc32::compute(bytes);
}

std::uint32_t FirstUtil::CRC32(std::string_view bytes)
{
    return Crc32::compute({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string FirstUtil::CRC32string(std::span<const std::uint8_t> bytes)
{
    return fmt::format("{:x}", CRC32(bytes));
}

std::string FirstUtil::CRC32string(std::string_view bytes)
{
    return fmt::format("{:x}", CRC32(bytes));
}

std::string FirstUtil::CRC32file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot open " + path);
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        crc = Crc32::update(crc, {buffer.data(), got});
    }
    if (in.bad())
        throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    return fmt::format("{:x}", crc);
}

Bytes FirstUtil::ParseXorKey(std::string_view xorKeyStr)
{
    Bytes key;
    key.reserve((xorKeyStr.size() + 2) / 3);
    for (std::size_t i = 0; i < xorKeyStr.size(); i += 3) {
        std::string_view group = xorKeyStr.substr(i, 3);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(group.data(), group.data() + group.size(), value);
        if (ec != std::errc{} || end != group.data() + group.size() || value > 255) {
            Log::Error(fmt::format("XorKey group \"{0}\" at {1} is not a byte from 0 to 255; the key is rejected",
                                   group, i));
            return {};
        }
        key.push_back(static_cast<std::uint8_t>(value));
    }
    return key;
}

void FirstUtil::SimpleXor(std::span<std::uint8_t> data, std::span<const std::uint8_t> keyData)
{
    // An empty key (a rejected key text) leaves the data as it is rather than dividing by zero.
    if (keyData.empty())
        return;
    const std::size_t keyLength = keyData.size();
    std::size_t k = 0;
    for (std::uint8_t& b : data) {
        b ^= keyData[k];
        if (++k == keyLength)
            k = 0;
    }
}

std::string FirstUtil::SimpleStringXor(std::string_view c)
{
    // The bytes are kept as they come out, so that masking twice always gives the text back.
    std::string out(c);
    for (char& ch : out)
        ch = static_cast<char>(static_cast<std::uint8_t>(ch) ^ mask::StringXorMask);
    return out;
}

namespace {

// The generator advanced n steps at once: seed * A^n + C * (A^(n-1) + ... + 1).
struct Jump {
    std::uint32_t a;
    std::uint32_t c;
};

constexpr Jump jumpAhead(unsigned n)
{
    Jump j{1, 0};
    for (unsigned i = 0; i < n; ++i)
        j = {j.a * mask::LuaBundleA, j.c * mask::LuaBundleA + mask::LuaBundleC};
    return j;
}

constexpr unsigned maskLanes = 8;
constexpr Jump laneJump = jumpAhead(maskLanes);

} // namespace

void FirstUtil::_MaskData(std::span<std::uint8_t> data)
{
    if (data.size() < 4)
        return;
    std::uint8_t* p = data.data() + 4;
    std::size_t words = (data.size() - 4) / 4;
    std::size_t tail = (data.size() - 4) % 4;

    // Eight independent generator lanes, each stepping eight words ahead, keep the multiplier busy;
    // lane k always holds the state for the k-th word still to mask.
    std::uint32_t seed = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    std::uint32_t lane[maskLanes];
    for (unsigned k = 0; k < maskLanes; ++k) {
        seed = seed * mask::LuaBundleA + mask::LuaBundleC;
        lane[k] = seed;
    }
    auto maskWord = [](std::uint8_t* at, std::uint32_t state) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        word ^= state;
        std::memcpy(at, &word, 4);
#else
        for (int i = 0; i < 4; ++i)
            at[i] ^= static_cast<std::uint8_t>(state >> (8 * i));
#endif
    };
    for (; words >= maskLanes; words -= maskLanes, p += 4 * maskLanes) {
        for (unsigned k = 0; k < maskLanes; ++k) {
            maskWord(p + 4 * k, lane[k]);
            lane[k] = lane[k] * laneJump.a + laneJump.c;
        }
    }
    // Fewer than eight words remain; their states are lane[0..words), the partial word's lane[words].
    for (unsigned k = 0; k < words; ++k, p += 4)
        maskWord(p, lane[k]);
    for (std::size_t i = 0; i < tail; ++i)
        p[i] ^= static_cast<std::uint8_t>(lane[words] >> (8 * i));
}

// ---- Files and folders ----------------------------------------------------------------------------

void FirstUtil::CreateDirectory(const std::string& path)
{
    try {
        std::string folder = path;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        if (folder.empty() || fs::is_directory(folder))
            return;
        fs::path parent = fs::path(folder).parent_path();
        if (!parent.empty() && parent != fs::path(folder))
            CreateDirectory(parent.string());
        fs::create_directory(folder);
    } catch (const std::exception& e) {
        Log::Debug("创建" + path + "的时候报错了：" + e.what());
    }
}

void FirstUtil::CreateFileDirectory(const std::string& path)
{
    CreateDirectory(fs::path(path).parent_path().string());
}

std::vector<std::string> FirstUtil::ReadAllLines(std::string_view txt)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < txt.size()) {
        std::size_t end = txt.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = txt.size();
        if (end > start)
            lines.emplace_back(txt.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> FirstUtil::ReadAllText(const std::string& path)
{
    try {
        if (!fs::exists(path))
            return std::nullopt;
        if (fs::is_directory(path))
            throw std::system_error(EISDIR, std::generic_category(), "cannot read the folder " + path);
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + path);
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad())
            throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
        return std::move(text).str();
    } catch (const std::exception& e) {
        logException(e);
        return std::nullopt;
    }
}

namespace {
void writeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + path);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        throw std::system_error(EIO, std::generic_category(), "cannot write " + path);
}
} // namespace

void FirstUtil::WriteOutText(const std::string& path, std::string_view text)
{
    try {
        writeFile(path, text.data(), text.size());
    } catch (const std::exception& e) {
        logException(e);
    }
}

void FirstUtil::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff)
{
    try {
        writeFile(path, buff.data(), buff.size());
        WriteLog("WriteBuff: {0} ok!", path);
    } catch (const std::exception& e) {
        logException(e);
    }
}

void FirstUtil::AppendLine(std::string_view msg)
{
    sb += msg;
    sb += '\n';
}

void FirstUtil::WriteMsg()
{
    WriteOutText(OutDir + "testmsg.txt", sb);
}

std::shared_ptr<WebRequest> FirstUtil::GetDownloadHandlerFile(const std::string& loadPath, const std::string& outPath)
{
    std::shared_ptr<WebRequest> request;
    try {
        request = WebRequest::get(loadPath);
        // The name comes from a host's file list: it must stay in the platform folder, and no link
        // may carry the body out of the data folder.
        fs::path target = SafeFiles::ResolveWithin(LauncherHost::PersistentDataPath(),
                                                   SafeFiles::Inside(TargetPath, outPath), false);
        request->setDownloadFile(target.string());
    } catch (const std::exception& e) {
        logException(e);
    }
    return request;
}

// ---- Log and step log -----------------------------------------------------------------------------

void FirstUtil::WriteLog(std::string_view msg)
{
    if (IsShowLog)
        WriteDebugConsole(msg);
}

void FirstUtil::WriteDebugConsole(std::string_view line)
{
    LauncherHost::ConsoleLog(line);
}

void FirstUtil::AddStepLog(std::string_view log)
{
    StepLogList.push_back(fmt::format("{0}==={1}", log, static_cast<float>(LauncherHost::RealtimeSinceStartup())));
}

void FirstUtil::SendStepLogList()
{
    std::string text;
    for (const std::string& entry : StepLogList) {
        text += entry;
        text += '\n';
    }
    text += fmt::format("Send==={0}\n", static_cast<float>(LauncherHost::RealtimeSinceStartup()));
    StepLogList.clear();
    FirstRecordMsg::Error(text, MsgType::EnterGameLog, true);
    BuglyAgent::ReportException("EnterGameLog", "EnterGameLog", text);
}

// ---- Loading background ------------------------------------------------------------------------

void FirstUtil::SetLoadingBgSize(Graphic* bgLoading)
{
    if (!bgLoading || bgLoading->isDestroyed())
        return;
    RectTransform* picture = bgLoading->rectTransform();
    // The interface root is the interface parent the launcher places its screens under.
    Canvas* canvas = bgLoading->canvas();
    Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    RectTransform* uiParent = root ? root->rectTransform() : nullptr;
    if (!picture || !uiParent)
        return;
    const Screen& screen = bgLoading->gameObject()->engine().screen();
    const float ratio = static_cast<float>(screen.height()) / static_cast<float>(screen.width());
    const double r = ratio;
    if (r < 1.9) {
        picture->setAnchorMin(Vector2(0.0f, 0.5f));
        picture->setAnchorMax(Vector2(1.0f, 0.5f));
        picture->setSizeDelta(Vector2(0.0f, 2.0f * uiParent->sizeDelta().x));
    } else if (r > 2.05) {
        picture->setAnchorMin(Vector2(0.5f, 0.0f));
        picture->setAnchorMax(Vector2(0.5f, 1.0f));
        picture->setSizeDelta(Vector2(0.5f * uiParent->sizeDelta().y, 0.0f));
    }
}

// ---- Exit -----------------------------------------------------------------------------------------

void FirstUtil::ReleaseAndExit(bool isRemoveOut)
{
    IsRemoveOut = isRemoveOut;
    LauncherHost::Release([isRemoveOut] { ExitApp(isRemoveOut); });
}

void FirstUtil::ExitApp(bool isRemoveOut)
{
    if (isRemoveOut && !OutDir.empty()) {
        std::error_code ec;
        // Without its trailing separator, so that an out folder which is a link goes as a link and
        // never takes what it points at with it.
        fs::path out = fs::path(OutDir).lexically_normal();
        if (!out.has_filename())
            out = out.parent_path();
        if (fs::exists(fs::symlink_status(out, ec))) {
            fs::remove_all(out, ec);
            // The process ends either way; a folder left behind is only logged.
            if (ec)
                Log::Error(fmt::format("ExitApp: cannot delete {0}: {1}", OutDir, ec.message()));
        }
    }
    LauncherHost::Quit();
}

// ---- Language -------------------------------------------------------------------------------------

void FirstUtil::SetLang()
{
    const std::string system = LauncherHost::SystemLanguage();
    std::string lang = "en";
    if (DefaultLang == "en") {
        if (system == "zh")
            lang = "cn";
        else if (system == "id")
            lang = "id";
        else if (system == "th")
            lang = "th";
        else if (system == "vi")
            lang = "vn";
    } else if (DefaultLang == "us") {
        if (system == "zh")
            lang = "cn";
        else if (system == "fr" || system == "de" || system == "pt" || system == "es" || system == "tr")
            lang = system;
    }
    CurrLang = lang;
}

void FirstUtil::CheckLang(const std::string& lang)
{
    static constexpr std::string_view accepted[] = {"th", "vn", "cn", "de", "id", "fr", "pt", "es", "tr"};
    for (std::string_view code : accepted) {
        if (lang == code) {
            CurrLang = lang;
            return;
        }
    }
    CurrLang = "en";
}

namespace {

// The language member of the parameter object that a PC launcher passes as the second argument.
std::optional<std::string> languageFromArgument(const std::string& argument)
{
    static constexpr std::string_view separator = "\"}&";
    std::string_view rest = argument;
    std::string piece;
    while (true) {
        std::size_t at = rest.find(separator);
        std::string_view candidate = rest.substr(0, at);
        if (!candidate.empty()) {
            piece = std::string(candidate);
            break;
        }
        if (at == std::string_view::npos)
            throw std::invalid_argument("the argument holds no parameter text");
        rest.remove_prefix(at + separator.size());
    }
    std::string jsonStr = piece + "\"}";
    Log::Debug("jsonStr:" + jsonStr);
    nlohmann::json param = nlohmann::json::parse(jsonStr);
    if (!param.is_object())
        throw std::invalid_argument("the parameter text is not an object");
    auto language = param.find("language");
    if (language == param.end() || language->is_null())
        return std::nullopt;
    if (!language->is_string())
        throw std::invalid_argument("the language member is not a text");
    return language->get<std::string>();
}

} // namespace

void FirstUtil::SetPcLang()
{
    std::vector<std::string> args = LauncherHost::CommandLineArgs();
    for (const std::string& arg : args)
        WriteDebugConsole(arg);

    SettingsStore& store = SettingsStore::current();
    if (args.size() >= 2) {
        std::optional<std::string> language;
        try {
            language = languageFromArgument(args[1]);
        } catch (const std::exception& e) {
            Log::Debug(fmt::format("SetPcLang: {0}", e.what()));
            language.reset();
        }
        if (language == "zh_cn")
            CurrLang = "cn";
        else if (language == "zh_tw")
            CurrLang = "tw";
        else if (language == "ko")
            CurrLang = "kr";
        else if (!language || language->empty())
            SetLang();
        else
            CurrLang = *language;
        Log::Debug("CurrLang:" + CurrLang);
    } else {
        std::string stored = store.getString(LangKey);
        if (!stored.empty()) {
            CheckLang(stored);
            return;
        }
        SetLang();
    }
    store.setString(LangKey, CurrLang);
    store.save();
}

std::string FirstUtil::GetFirstLangPath()
{
    if (!IsMultLang || CurrLang == "cn")
        return "FirstLang.txt";
    return fmt::format("Langs/{0}/FirstLang.txt", CurrLang);
}

void FirstUtil::SetCurrLangFile(const std::string& filePath)
{
    CurrLangDic[filePath] = 1;
}

// ---- Script access --------------------------------------------------------------------------------

namespace {

Value optionalText(const std::optional<std::string>& field)
{
    return field ? Value(*field) : Value();
}

void setOptionalText(std::optional<std::string>& field, const Value& value)
{
    if (value.isNull())
        field.reset();
    else
        field = value.isText() ? value.asText() : value.toString();
}

} // namespace

#define QELT_OPTIONAL_TEXT(Name)                                                                        \
    cls.staticProperty(                                                                                \
        #Name, [] { return optionalText(FirstUtil::Name); },                                                \
        [](Value value) { setOptionalText(FirstUtil::Name, value); })

QELT_REFLECT(FirstUtil)
{
    cls.constant("LangKey", std::string(FirstUtil::LangKey));
    cls.constant("UIDKey", std::string(FirstUtil::UIDKey));
    cls.constant("ScreenKey", std::string(FirstUtil::ScreenKey));
    cls.constant("UseInTag", std::string(FirstUtil::UseInTag));
    cls.constant("GAME_SCREEN_WIDTH", FirstUtil::GAME_SCREEN_WIDTH);
    cls.constant("GAME_SCREEN_HEIGHT", FirstUtil::GAME_SCREEN_HEIGHT);
    cls.constant("IsEditor", FirstUtil::IsEditor);
    cls.constant("IsAndroid", FirstUtil::IsAndroid);
    cls.constant("IsIOS", FirstUtil::IsIOS);
    cls.constant("IsStandalone", FirstUtil::IsStandalone);

    cls.staticField("LocalFirstVersion", &FirstUtil::LocalFirstVersion);
    cls.staticField("OutFirstVersion", &FirstUtil::OutFirstVersion);
    cls.staticField("PackVersion", &FirstUtil::PackVersion);
    cls.staticField("OutVersion", &FirstUtil::OutVersion);
    cls.staticField("ServerFirstVersion", &FirstUtil::ServerFirstVersion);
    cls.staticField("ServerVersion", &FirstUtil::ServerVersion);
    cls.staticField("LocalGameDefine", &FirstUtil::LocalGameDefine);
    cls.staticField("Platform", &FirstUtil::Platform);
    cls.staticField("SDKName", &FirstUtil::SDKName);
    cls.staticField("ApkUrl", &FirstUtil::ApkUrl);
    cls.staticField("ApkId", &FirstUtil::ApkId);
    cls.staticField("PackageName", &FirstUtil::PackageName);
    cls.staticProperty("PriorityList",
        [] {
            if (!FirstUtil::PriorityList)
                return Value();
            Value::Array items;
            for (const std::string& item : *FirstUtil::PriorityList)
                items.emplace_back(item);
            return Value(std::move(items));
        },
        [](Value value) {
            if (!value.isArray()) {
                FirstUtil::PriorityList.reset();
                return;
            }
            std::vector<std::string> items;
            for (const Value& item : value.asArray())
                items.push_back(item.isText() ? item.asText() : item.toString());
            FirstUtil::PriorityList = std::move(items);
        });
    cls.staticField("GameDefineDic", &FirstUtil::GameDefineDic);
    QELT_OPTIONAL_TEXT(ServerlistUrl);
    QELT_OPTIONAL_TEXT(UpdateUrl);
    QELT_OPTIONAL_TEXT(LoadRootPath);
    cls.staticProperty("FontAb", [] { return FirstUtil::FontAb.get(); });
    cls.staticProperty("BgLoading", [] { return FirstUtil::BgLoading.get(); });
    cls.staticField("NoCheck", &FirstUtil::NoCheck);
    cls.staticField("CheckYCCtr", &FirstUtil::CheckYCCtr);
    cls.staticField("SpcType", &FirstUtil::SpcType);
    cls.staticField("HotUpdateSize", &FirstUtil::HotUpdateSize);
    QELT_OPTIONAL_TEXT(CtrPara1);
    QELT_OPTIONAL_TEXT(CtrPara2);
    cls.staticField("IsTestMode", &FirstUtil::IsTestMode);
    cls.staticField("PackState", &FirstUtil::PackState);
    cls.staticField("IsBakHost", &FirstUtil::IsBakHost);
    cls.staticField("BakHost", &FirstUtil::BakHost);
    QELT_OPTIONAL_TEXT(LoadRootPathBakHost);
    cls.staticField("CurrLang", &FirstUtil::CurrLang);
    cls.staticField("IsMultLang", &FirstUtil::IsMultLang);
    QELT_OPTIONAL_TEXT(Langs);
    cls.staticField("DefaultLang", &FirstUtil::DefaultLang);
    QELT_OPTIONAL_TEXT(CheckTxt);
    cls.staticField("IsInitPack", &FirstUtil::IsInitPack);
    cls.staticField("TargetPath", &FirstUtil::TargetPath);
    cls.staticField("IsShenHe", &FirstUtil::IsShenHe);
    cls.staticField("ScreenW", &FirstUtil::ScreenW);
    cls.staticField("ScreenH", &FirstUtil::ScreenH);
    cls.staticField("IsPcIn", &FirstUtil::IsPcIn);
    cls.staticField("ActionType", &FirstUtil::ActionType);
    cls.staticField("LoginBgTag", &FirstUtil::LoginBgTag);
    cls.staticField("LoadingNum", &FirstUtil::LoadingNum);
    cls.staticField("apmHost", &FirstUtil::apmHost);
    QELT_OPTIONAL_TEXT(apmDnsIp);
    QELT_OPTIONAL_TEXT(eventUrl);
    cls.staticField("PackType", &FirstUtil::PackType);
    cls.staticField("UseIn", &FirstUtil::UseIn);
    QELT_OPTIONAL_TEXT(IosParam);
    cls.staticField("UseUrlType", &FirstUtil::UseUrlType);
    cls.staticField("ErrorUrlNum", &FirstUtil::ErrorUrlNum);
    cls.staticField("IsRemoveOut", &FirstUtil::IsRemoveOut);
    cls.staticField("CurrLangDic", &FirstUtil::CurrLangDic);
    cls.staticField("OutDir", &FirstUtil::OutDir);
    cls.staticField("OutTmpPath", &FirstUtil::OutTmpPath);
    cls.staticField("XorKey", &FirstUtil::XorKey);
    cls.staticField("XorKeyStr", &FirstUtil::XorKeyStr);
    cls.staticField("CRC32Table", &FirstUtil::CRC32Table);
    QELT_OPTIONAL_TEXT(_streamingAssetPathNoTarget);
    QELT_OPTIONAL_TEXT(_streamingAssetPath);
    QELT_OPTIONAL_TEXT(_assetPathAbLoad);
    cls.staticField("IsShowLog", &FirstUtil::IsShowLog);
    cls.staticField("StepLogList", &FirstUtil::StepLogList);
    cls.staticField("sb", &FirstUtil::sb);

    cls.staticMethod("GetTargetPath", &FirstUtil::GetTargetPath);
    cls.constant("OutFilePrefix", FirstUtil::OutFilePrefix());
    cls.staticMethod("GetStreamingAssetsPathNoTarget", &FirstUtil::GetStreamingAssetsPathNoTarget);
    cls.staticMethod("GetStreamingAssetsPath", &FirstUtil::GetStreamingAssetsPath);
    cls.staticMethod("GetStreamingAssetsPathABLoad", &FirstUtil::GetStreamingAssetsPathABLoad);
    cls.staticMethod("GetStreamingAssetsPathNoTargetReplace", &FirstUtil::GetStreamingAssetsPathNoTargetReplace);
    cls.staticMethod("GetStreamingAssetsPathReplace", &FirstUtil::GetStreamingAssetsPathReplace);
    cls.staticMethod("GetStreamingAssetsPathABLoadReplace", &FirstUtil::GetStreamingAssetsPathABLoadReplace);

    cls.staticMethod("MakeCRC32Table", [] { FirstUtil::CRC32Table = FirstUtil::MakeCRC32Table(); });
    cls.staticMethod("CRC32", [](const Bytes& bytes) { return FirstUtil::CRC32(std::span<const std::uint8_t>(bytes)); });
    cls.staticMethod("CRC32string",
                     [](const Bytes& bytes) { return FirstUtil::CRC32string(std::span<const std::uint8_t>(bytes)); });
    cls.staticMethod("CRC32file", &FirstUtil::CRC32file);
    cls.staticMethod("ParseXorKey", [](const std::string& xorKeyStr) { return FirstUtil::ParseXorKey(xorKeyStr); });
    cls.staticMethod("SimpleXor", [](Bytes& data, const Bytes& keyData) { FirstUtil::SimpleXor(data, keyData); });
    cls.staticMethod("SimpleStringXor", [](const std::string& c) { return FirstUtil::SimpleStringXor(c); });
    cls.staticMethod("_MaskData", [](Bytes& data) { FirstUtil::_MaskData(data); });

    cls.staticMethod("CreateDirectory", &FirstUtil::CreateDirectory);
    cls.staticMethod("CreateFileDirectory", &FirstUtil::CreateFileDirectory);
    cls.staticMethod("ReadAllLines", [](const std::string& txt) { return FirstUtil::ReadAllLines(txt); });
    cls.staticMethod("ReadAllText", [](const std::string& path) { return optionalText(FirstUtil::ReadAllText(path)); });
    cls.staticMethod("WriteOutText",
                     [](const std::string& path, const std::string& text) { FirstUtil::WriteOutText(path, text); });
    cls.staticMethod("WriteAllBytes",
                     [](const std::string& path, const Bytes& buff) { FirstUtil::WriteAllBytes(path, buff); });
    cls.staticMethod("AppendLine", [](const std::string& msg) { FirstUtil::AppendLine(msg); });
    cls.staticMethod("WriteMsg", &FirstUtil::WriteMsg);
    cls.staticMethod("GetDownloadHandlerFile", &FirstUtil::GetDownloadHandlerFile);

    // Any number of format arguments; the text is formatted only while the switch is on.
    cls.staticMethod("WriteLog", [](const std::string& msg, VarArgs args) {
        if (FirstUtil::IsShowLog)
            FirstUtil::WriteLog(args.values.empty() ? msg : CompositeFormat::Format(msg, args.values));
    });
    cls.staticMethod("AddStepLog", [](const std::string& log) { FirstUtil::AddStepLog(log); });
    cls.staticMethod("SendStepLogList", &FirstUtil::SendStepLogList);

    cls.staticMethod("ReleaseAndExit", &FirstUtil::ReleaseAndExit);
    cls.staticMethod("SetLoadingBgSize", &FirstUtil::SetLoadingBgSize);
    cls.staticMethod("ExitApp", &FirstUtil::ExitApp);

    cls.staticMethod("SetLang", &FirstUtil::SetLang);
    cls.staticMethod("CheckLang", &FirstUtil::CheckLang);
    cls.staticMethod("SetPcLang", &FirstUtil::SetPcLang);
    cls.staticMethod("GetFirstLangPath", &FirstUtil::GetFirstLangPath);
    cls.staticMethod("SetCurrLangFile", &FirstUtil::SetCurrLangFile);
}

#undef QELT_OPTIONAL_TEXT

} // namespace qelt
