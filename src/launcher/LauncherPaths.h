#pragma once

#include <optional>
#include <string>

namespace qelt {

// The roots of the installed package's built-in assets and of the writable out folder, as the
// launcher and the scripts compose addresses from them.
class LauncherPaths {
public:
    static std::string GetTargetPath();
    static std::string OutFilePrefix();
    // "jar:file://<package>!/assets/", computed once (again while the cache is empty).
    static std::string GetStreamingAssetsPathNoTarget();
    static std::string GetStreamingAssetsPath();
    static std::string GetStreamingAssetsPathABLoad();
    // The root followed by the file's name in the built-in asset folder's replacement map, or by the
    // file name itself.
    static std::string GetStreamingAssetsPathNoTargetReplace(const std::string& fileName);
    static std::string GetStreamingAssetsPathReplace(const std::string& fileName);
    static std::string GetStreamingAssetsPathABLoadReplace(const std::string& fileName);
    // LauncherSettings::OutDir and OutTmpPath from the engine's persistent data folder.
    static void ResetOutPaths();

    // Caches of the three built-in roots; the scripts may read and reset them.
    static inline std::optional<std::string> _streamingAssetPathNoTarget;
    static inline std::optional<std::string> _streamingAssetPath;
    static inline std::optional<std::string> _assetPathAbLoad;
};

}  // namespace qelt
