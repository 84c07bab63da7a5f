/*
 * Builds the single script class FirstUtil out of members that live in several launcher, content
 * and diagnostics classes. Fields are registered by address, so scripts and C++ share one storage,
 * while optional texts pass through a getter and setter that map an unset value to null and back.
 * Functions are bound either directly or through small lambdas that adapt arguments and results.
 * The only state defined here is the CRC table. Scripts look members up by the registered names,
 * so renaming one breaks the scripts that use it.
 */
#include "src/launcher/FirstUtil.h"

#include <span>

#include "engine/assets/Texture2D.h"
#include "engine/core/CompositeFormat.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/WebRequest.h"
#include "engine/ui/Graphic.h"
#include "src/content/Crc32.h"
#include "src/content/CrcText.h"
#include "src/content/Masking.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/LauncherExit.h"
#include "src/launcher/LauncherLanguage.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/LoadingBackground.h"
#include "src/launcher/MaskKey.h"

namespace qelt {

// Filled during static initialisation, so scripts find a complete table without calling
// MakeCRC32Table first.
std::array<std::uint32_t, 256> FirstUtil::CRC32Table = Crc32::MakeCRC32Table();

namespace {

// An unset optional becomes a null value, while a set but empty text stays a text. setOptionalText
// is the reverse, so reading a property and writing it back changes nothing.
Value optionalText(const std::optional<std::string>& field) {
    return field ? Value(*field) : Value();
}

// Null clears the field. Other values set it: text is stored as it is, and other kinds by their
// toString form.
void setOptionalText(std::optional<std::string>& field, const Value& value) {
    if (value.isNull())
        field.reset();
    else
        field = value.isText() ? value.asText() : value.toString();
}

}  // namespace

// Registers one optional text as a property. Name serves both as the C++ member and, stringised,
// as the script's name, so the two cannot differ. Owner::Name must be a static member, since the
// lambdas capture nothing.
#define QELT_OPTIONAL_TEXT(Owner, Name)                  \
    cls.staticProperty(                                  \
        #Name, [] { return optionalText(Owner::Name); }, \
        [](Value value) { setOptionalText(Owner::Name, value); })

// The scripts' one FirstUtil class: every member forwards to the class that now holds it.
QELT_REFLECT(FirstUtil) {
    // Constants are handed over by value at registration, so unlike the fields further down they
    // have no link back to the settings.
    cls.constant("LangKey", std::string(LauncherSettings::LangKey));
    cls.constant("UIDKey", std::string(LauncherSettings::UIDKey));
    cls.constant("ScreenKey", std::string(LauncherSettings::ScreenKey));
    cls.constant("UseInTag", std::string(LauncherSettings::UseInTag));
    cls.constant("GAME_SCREEN_WIDTH", LauncherSettings::GAME_SCREEN_WIDTH);
    cls.constant("GAME_SCREEN_HEIGHT", LauncherSettings::GAME_SCREEN_HEIGHT);
    cls.constant("IsEditor", LauncherSettings::IsEditor);
    cls.constant("IsAndroid", LauncherSettings::IsAndroid);
    cls.constant("IsIOS", LauncherSettings::IsIOS);
    cls.constant("IsStandalone", LauncherSettings::IsStandalone);

    cls.staticField("LocalFirstVersion", &LauncherSettings::LocalFirstVersion);
    cls.staticField("OutFirstVersion", &LauncherSettings::OutFirstVersion);
    cls.staticField("PackVersion", &LauncherSettings::PackVersion);
    cls.staticField("OutVersion", &LauncherSettings::OutVersion);
    cls.staticField("ServerFirstVersion", &LauncherSettings::ServerFirstVersion);
    cls.staticField("ServerVersion", &LauncherSettings::ServerVersion);
    cls.staticField("LocalGameDefine", &LauncherSettings::LocalGameDefine);
    cls.staticField("Platform", &LauncherSettings::Platform);
    cls.staticField("SDKName", &LauncherSettings::SDKName);
    cls.staticField("ApkUrl", &LauncherSettings::ApkUrl);
    cls.staticField("ApkId", &LauncherSettings::ApkId);
    cls.staticField("PackageName", &LauncherSettings::PackageName);
    // The list is optional as a whole and holds several texts, so it needs a conversion of its own
    // beside QELT_OPTIONAL_TEXT.
    cls.staticProperty(
        "PriorityList",
        [] {
            // Null means that no list is set, an empty array that the list has no entries. The
            // array is built anew on every read, so a script that edits it must assign it back to
            // change the setting.
            if (!LauncherSettings::PriorityList) return Value();
            Value::Array items;
            for (const std::string& item : *LauncherSettings::PriorityList) items.emplace_back(item);
            return Value(std::move(items));
        },
        [](Value value) {
            // Null and any other value that is not an array clear the list; a lone text is not
            // taken as a list of one.
            if (!value.isArray()) {
                LauncherSettings::PriorityList.reset();
                return;
            }
            // Items are gathered apart and moved in at the end, so the setting goes from the old
            // list straight to the full new one. An array of the number 7 and a text gives two
            // texts, the first made by toString.
            std::vector<std::string> items;
            for (const Value& item : value.asArray())
                items.push_back(item.isText() ? item.asText() : item.toString());
            LauncherSettings::PriorityList = std::move(items);
        });
    cls.staticField("GameDefineDic", &LauncherSettings::GameDefineDic);
    QELT_OPTIONAL_TEXT(LauncherSettings, ServerlistUrl);
    QELT_OPTIONAL_TEXT(LauncherSettings, UpdateUrl);
    QELT_OPTIONAL_TEXT(LauncherSettings, LoadRootPath);
    // Only getters are passed for these two, so scripts can reach the object but not replace it
    // through the property.
    cls.staticProperty("FontAb", [] { return LauncherSettings::FontAb.get(); });
    cls.staticProperty("BgLoading", [] { return LauncherSettings::BgLoading.get(); });
    cls.staticField("NoCheck", &LauncherSettings::NoCheck);
    cls.staticField("CheckYCCtr", &LauncherSettings::CheckYCCtr);
    cls.staticField("SpcType", &LauncherSettings::SpcType);
    cls.staticField("HotUpdateSize", &LauncherSettings::HotUpdateSize);
    QELT_OPTIONAL_TEXT(LauncherSettings, CtrPara1);
    QELT_OPTIONAL_TEXT(LauncherSettings, CtrPara2);
    cls.staticField("IsTestMode", &LauncherSettings::IsTestMode);
    cls.staticField("PackState", &LauncherSettings::PackState);
    cls.staticField("IsBakHost", &LauncherSettings::IsBakHost);
    cls.staticField("BakHost", &LauncherSettings::BakHost);
    QELT_OPTIONAL_TEXT(LauncherSettings, LoadRootPathBakHost);
    cls.staticField("CurrLang", &LauncherSettings::CurrLang);
    cls.staticField("IsMultLang", &LauncherSettings::IsMultLang);
    QELT_OPTIONAL_TEXT(LauncherSettings, Langs);
    cls.staticField("DefaultLang", &DiagnosticsSettings::DefaultLang);
    QELT_OPTIONAL_TEXT(LauncherSettings, CheckTxt);
    cls.staticField("IsInitPack", &LauncherSettings::IsInitPack);
    cls.staticField("TargetPath", &LauncherSettings::TargetPath);
    cls.staticField("IsShenHe", &DiagnosticsSettings::IsShenHe);
    cls.staticField("ScreenW", &LauncherSettings::ScreenW);
    cls.staticField("ScreenH", &LauncherSettings::ScreenH);
    cls.staticField("IsPcIn", &LauncherSettings::IsPcIn);
    cls.staticField("ActionType", &LauncherSettings::ActionType);
    cls.staticField("LoginBgTag", &LauncherSettings::LoginBgTag);
    cls.staticField("LoadingNum", &LauncherSettings::LoadingNum);
    cls.staticField("apmHost", &DiagnosticsSettings::apmHost);
    QELT_OPTIONAL_TEXT(DiagnosticsSettings, apmDnsIp);
    QELT_OPTIONAL_TEXT(DiagnosticsSettings, eventUrl);
    cls.staticField("PackType", &LauncherSettings::PackType);
    cls.staticField("UseIn", &LauncherSettings::UseIn);
    QELT_OPTIONAL_TEXT(LauncherSettings, IosParam);
    cls.staticField("UseUrlType", &LauncherSettings::UseUrlType);
    cls.staticField("ErrorUrlNum", &LauncherSettings::ErrorUrlNum);
    // ReleaseAndExit overwrites this flag with its own argument, so a value set by a script lasts
    // only until then.
    cls.staticField("IsRemoveOut", &LauncherSettings::IsRemoveOut);
    cls.staticField("CurrLangDic", &LauncherSettings::CurrLangDic);
    // ExitApp(true) deletes this folder with all it holds, and skips the deletion if the path is
    // empty. A script that changes the path changes what is deleted.
    cls.staticField("OutDir", &LauncherSettings::OutDir);
    cls.staticField("OutTmpPath", &LauncherSettings::OutTmpPath);
    cls.staticField("XorKey", &LauncherSettings::XorKey);
    cls.staticField("XorKeyStr", &LauncherSettings::XorKeyStr);
    cls.staticField("CRC32Table", &FirstUtil::CRC32Table);
    QELT_OPTIONAL_TEXT(LauncherPaths, _streamingAssetPathNoTarget);
    QELT_OPTIONAL_TEXT(LauncherPaths, _streamingAssetPath);
    QELT_OPTIONAL_TEXT(LauncherPaths, _assetPathAbLoad);
    // The WriteLog lambda below reads this at each call, so scripts can turn its output on or off
    // while running.
    cls.staticField("IsShowLog", &DiagnosticsSettings::IsShowLog);
    cls.staticField("StepLogList", &LauncherLog::StepLogList);
    cls.staticField("sb", &FileRoutines::sb);

    cls.staticMethod("GetTargetPath", &LauncherPaths::GetTargetPath);
    // Called once, here, and registered as a constant, whereas the path functions around it run at
    // each script call.
    cls.constant("OutFilePrefix", LauncherPaths::OutFilePrefix());
    cls.staticMethod("GetStreamingAssetsPathNoTarget", &LauncherPaths::GetStreamingAssetsPathNoTarget);
    cls.staticMethod("GetStreamingAssetsPath", &LauncherPaths::GetStreamingAssetsPath);
    cls.staticMethod("GetStreamingAssetsPathABLoad", &LauncherPaths::GetStreamingAssetsPathABLoad);
    cls.staticMethod("GetStreamingAssetsPathNoTargetReplace",
                     &LauncherPaths::GetStreamingAssetsPathNoTargetReplace);
    cls.staticMethod("GetStreamingAssetsPathReplace", &LauncherPaths::GetStreamingAssetsPathReplace);
    cls.staticMethod("GetStreamingAssetsPathABLoadReplace",
                     &LauncherPaths::GetStreamingAssetsPathABLoadReplace);

    // Crc32::MakeCRC32Table returns a table instead of filling one, so the lambda stores it. A
    // script that has altered CRC32Table gets a fresh one by this call.
    cls.staticMethod("MakeCRC32Table", [] { FirstUtil::CRC32Table = Crc32::MakeCRC32Table(); });
    // The span views the script's bytes without copying them and is needed only during the call.
    cls.staticMethod("CRC32",
                     [](const Bytes& bytes) { return Crc32::compute(std::span<const std::uint8_t>(bytes)); });
    cls.staticMethod("CRC32string", [](const Bytes& bytes) {
        return CrcText::CRC32string(std::span<const std::uint8_t>(bytes));
    });
    cls.staticMethod("CRC32file", &CrcText::CRC32file);
    cls.staticMethod("ParseXorKey",
                     [](const std::string& xorKeyStr) { return MaskKey::ParseXorKey(xorKeyStr); });
    // Works in place: data is taken by non-const reference and nothing is returned. A script that
    // still needs the input must copy it first.
    cls.staticMethod("SimpleXor",
                     [](Bytes& data, const Bytes& keyData) { Masking::SimpleXor(data, keyData); });
    // Unlike the two byte versions beside it, this leaves its argument alone and hands back a
    // result.
    cls.staticMethod("SimpleStringXor", [](const std::string& c) { return Masking::SimpleStringXor(c); });
    cls.staticMethod("_MaskData", [](Bytes& data) { Masking::_MaskData(data); });

    cls.staticMethod("CreateDirectory", &FileRoutines::CreateDirectory);
    cls.staticMethod("CreateFileDirectory", &FileRoutines::CreateFileDirectory);
    cls.staticMethod("ReadAllLines", [](const std::string& txt) { return FileRoutines::ReadAllLines(txt); });
    // An unset result reaches scripts as null and an empty text as a text, so the two stay apart.
    cls.staticMethod("ReadAllText",
                     [](const std::string& path) { return optionalText(FileRoutines::ReadAllText(path)); });
    cls.staticMethod("WriteOutText", [](const std::string& path, const std::string& text) {
        FileRoutines::WriteOutText(path, text);
    });
    cls.staticMethod("WriteAllBytes", [](const std::string& path, const Bytes& buff) {
        FileRoutines::WriteAllBytes(path, buff);
    });
    cls.staticMethod("AppendLine", [](const std::string& msg) { FileRoutines::AppendLine(msg); });
    cls.staticMethod("WriteMsg", &FileRoutines::WriteMsg);
    cls.staticMethod("GetDownloadHandlerFile", &FileRoutines::GetDownloadHandlerFile);

    // Any number of format arguments; the text is formatted only while the switch is on.
    cls.staticMethod("WriteLog", [](const std::string& msg, VarArgs args) {
        // Without arguments the message is written as it is, so a {0} in it stays {0} and is not
        // read as a placeholder.
        if (DiagnosticsSettings::IsShowLog)
            LauncherLog::WriteLog(args.values.empty() ? msg : CompositeFormat::Format(msg, args.values));
    });
    cls.staticMethod("AddStepLog", [](const std::string& log) { LauncherLog::AddStepLog(log); });
    cls.staticMethod("SendStepLogList", &LauncherLog::SendStepLogList);

    // Stores its argument in IsRemoveOut, then gives LauncherHost::Release a callback that runs
    // ExitApp with the same value. Scripts that call ExitApp directly go without that release
    // step.
    cls.staticMethod("ReleaseAndExit", &LauncherExit::ReleaseAndExit);
    cls.staticMethod("SetLoadingBgSize", &LoadingBackground::SetLoadingBgSize);
    // Deletes OutDir only when asked to and when it is set, then quits even if the deletion
    // failed.
    cls.staticMethod("ExitApp", &LauncherExit::ExitApp);

    cls.staticMethod("SetLang", &LauncherLanguage::SetLang);
    cls.staticMethod("CheckLang", &LauncherLanguage::CheckLang);
    cls.staticMethod("SetPcLang", &LauncherLanguage::SetPcLang);
    cls.staticMethod("GetFirstLangPath", &LauncherLanguage::GetFirstLangPath);
    cls.staticMethod("SetCurrLangFile", &LauncherLanguage::SetCurrLangFile);
}

#undef QELT_OPTIONAL_TEXT

}  // namespace qelt
