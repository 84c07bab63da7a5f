#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// The engine and platform services the launcher utilities lean on, gathered in one narrow place.
class LauncherHost {
public:
    static std::string PersistentDataPath();
    // File system path of the installed application package.
    static std::string PackagePath();
    static double RealtimeSinceStartup();
    // The engine's debug console (info level).
    static void ConsoleLog(std::string_view line);
    static std::vector<std::string> CommandLineArgs();
    // Two-letter language code of the system ("zh", "en", ...), empty when unknown.
    static std::string SystemLanguage();
    // Hands the platform SDK its "release" call; `done` runs once the SDK has answered, whatever the
    // answer, or at once when the SDK does not offer "release".
    static void Release(std::function<void()> done);
    static void Quit();

    // A file below the built-in asset folder (a plain folder or a "jar:file://" package address);
    // `relativePath` starts with "/".
    static std::optional<std::string> ReadStreamingAsset(std::string_view relativePath);
    static bool StreamingAssetFolderExists(std::string_view relativePath);

    // The process's command line as the executable received it; unset, it is read from the system.
    static inline std::optional<std::vector<std::string>> CommandLine;
    // A device setting that takes the place of the system's language code when set.
    static inline std::optional<std::string> SystemLanguageOverride;
};

}  // namespace qelt
