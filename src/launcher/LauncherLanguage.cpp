/*
 * Settles LauncherSettings::CurrLang and builds language file paths from it. SetLang derives it
 * from the system language and the build's family, CheckLang from a given code, and SetPcLang from
 * the command line or the stored choice, falling back on the other two. GetFirstLangPath reads the
 * result, so the language must be settled before it is called.
 */
#include "src/launcher/LauncherLanguage.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/io/SettingsStore.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

void LauncherLanguage::SetLang() {
    const std::string system = LauncherHost::SystemLanguage();
    const std::string& family = DiagnosticsSettings::DefaultLang;
    // Stays "en" for a family other than "en" and "us", and for a system language that the family
    // does not list.
    std::string lang = "en";
    if (family == "en") {
        if (system == "zh")
            lang = "cn";
        else if (system == "id")
            lang = "id";
        else if (system == "th")
            lang = "th";
        else if (system == "vi")
            lang = "vn";
    } else if (family == "us") {
        if (system == "zh")
            lang = "cn";
        else if (system == "fr" || system == "de" || system == "pt" || system == "es" || system == "tr")
            lang = system;
    }
    LauncherSettings::CurrLang = lang;
}

void LauncherLanguage::CheckLang(const std::string& lang) {
    static constexpr std::string_view accepted[] = {"th", "vn", "cn", "de", "id", "fr", "pt", "es", "tr"};
    for (std::string_view code : accepted) {
        if (lang == code) {
            LauncherSettings::CurrLang = lang;
            return;
        }
    }
    LauncherSettings::CurrLang = "en";
}

namespace {

// The language member of the parameter object that a PC launcher passes as the second argument.
std::optional<std::string> languageFromArgument(const std::string& argument) {
    static constexpr std::string_view separator = "\"}&";
    std::string_view rest = argument;
    std::string piece;
    while (true) {
        // Cuts the argument at each "}& sequence, including its opening quote, and takes the first
        // piece that is not empty. From {"language":"ko"}&x=1 that is {"language":"ko without its
        // end.
        std::size_t at = rest.find(separator);
        std::string_view candidate = rest.substr(0, at);
        if (!candidate.empty()) {
            piece = std::string(candidate);
            break;
        }
        if (at == std::string_view::npos) throw std::invalid_argument("the argument holds no parameter text");
        rest.remove_prefix(at + separator.size());
    }
    // Puts back the quote and brace that the cut took away, so that the example is whole JSON
    // again.
    std::string jsonStr = piece + "\"}";
    Log::Debug("jsonStr:" + jsonStr);
    nlohmann::json param = nlohmann::json::parse(jsonStr);
    if (!param.is_object()) throw std::invalid_argument("the parameter text is not an object");
    auto language = param.find("language");
    // A missing or null member is no error: the caller then falls back on SetLang, as it does for
    // an empty text.
    if (language == param.end() || language->is_null()) return std::nullopt;
    if (!language->is_string()) throw std::invalid_argument("the language member is not a text");
    return language->get<std::string>();
}

}  // namespace

void LauncherLanguage::SetPcLang() {
    std::vector<std::string> args = LauncherHost::CommandLineArgs();
    for (const std::string& arg : args) LauncherLog::WriteDebugConsole(arg);

    // A reference, so what SetLang writes to CurrLang is also what gets stored at the end.
    std::string& currLang = LauncherSettings::CurrLang;
    SettingsStore& store = SettingsStore::current();
    // The first argument is the program itself. With a second one the stored choice is not
    // consulted but overwritten below.
    if (args.size() >= 2) {
        std::optional<std::string> language;
        try {
            language = languageFromArgument(args[1]);
        } catch (const std::exception& e) {
            Log::Debug(fmt::format("SetPcLang: {0}", e.what()));
            language.reset();
        }
        if (language == "zh_cn")
            currLang = "cn";
        else if (language == "zh_tw")
            currLang = "tw";
        else if (language == "ko")
            currLang = "kr";
        else if (!language || language->empty())
            SetLang();
        else
            currLang = *language;
        Log::Debug("CurrLang:" + currLang);
    } else {
        std::string stored = store.getString(LauncherSettings::LangKey);
        if (!stored.empty()) {
            CheckLang(stored);
            // Returns before the save: the stored text stays as it is, even when CheckLang has
            // settled on "en".
            return;
        }
        SetLang();
    }
    store.setString(LauncherSettings::LangKey, currLang);
    store.save();
}

std::string LauncherLanguage::GetFirstLangPath() {
    // "cn" uses the file at the top level, as does a build without multiple languages; "th" gives
    // "Langs/th/FirstLang.txt".
    if (!LauncherSettings::IsMultLang || LauncherSettings::CurrLang == "cn") return "FirstLang.txt";
    return fmt::format("Langs/{0}/FirstLang.txt", LauncherSettings::CurrLang);
}

void LauncherLanguage::SetCurrLangFile(const std::string& filePath) {
    // The map serves as a set: the 1 is only a mark, and marking a file twice changes nothing.
    LauncherSettings::CurrLangDic[filePath] = 1;
}

}  // namespace qelt
