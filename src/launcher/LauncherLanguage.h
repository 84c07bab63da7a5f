#pragma once

#include <string>

namespace qelt {

// How the launcher picks its language (LauncherSettings::CurrLang) from the build's language family,
// the system, a PC launcher's argument or the stored choice, and where that language's files are.
class LauncherLanguage {
public:
    // From the system language, within the build's language family.
    static void SetLang();
    // lang when it is one of the launcher's languages, else "en".
    static void CheckLang(const std::string& lang);
    // From a PC launcher's parameter argument, else the stored choice, else SetLang; stored afterwards.
    static void SetPcLang();
    static std::string GetFirstLangPath();
    // Marks a file name as served from the language folder.
    static void SetCurrLangFile(const std::string& filePath);
};

}  // namespace qelt
