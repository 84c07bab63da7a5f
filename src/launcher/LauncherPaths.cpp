/*
 * Builds the addresses of the built-in assets inside the installed package and the paths of the
 * writable out folders. The asset roots are built on first use and cached, the two platform roots
 * on top of the one without a target. The first call needs a current engine: without one the
 * package path is empty, yet the root made from it is not and stays cached.
 */
#include "src/launcher/LauncherPaths.h"

#include <string_view>

#include <fmt/format.h>

#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

namespace {

// Adds a slash only where one is missing: "/data" and "/data/" both give "/data/out/" for "out/".
// An empty folder leaves the bare relative name.
std::string joinFolder(std::string folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += name;
    return folder;
}

std::string replacedName(const std::string& fileName) {
    // Uses find rather than [], which would add an empty entry for each unknown name.
    auto it = FirstResource::FirstResReplaceDic.find(fileName);
    return it != FirstResource::FirstResReplaceDic.end() ? it->second : fileName;
}

}  // namespace

std::string LauncherPaths::GetTargetPath() {
    return "Android";
}

std::string LauncherPaths::OutFilePrefix() {
    return "file://";
}

std::string LauncherPaths::GetStreamingAssetsPathNoTarget() {
    if (!_streamingAssetPathNoTarget || _streamingAssetPathNoTarget->empty())
        _streamingAssetPathNoTarget = fmt::format("jar:file://{0}!/assets/", LauncherHost::PackagePath());
    return *_streamingAssetPathNoTarget;
}

std::string LauncherPaths::GetStreamingAssetsPath() {
    if (!_streamingAssetPath || _streamingAssetPath->empty())
        _streamingAssetPath = fmt::format("{0}{1}/", GetStreamingAssetsPathNoTarget(), GetTargetPath());
    return *_streamingAssetPath;
}

std::string LauncherPaths::GetStreamingAssetsPathABLoad() {
    // The same address as GetStreamingAssetsPath, but in a cache of its own, so either can be set
    // or reset without the other.
    if (!_assetPathAbLoad || _assetPathAbLoad->empty())
        _assetPathAbLoad = fmt::format("{0}{1}/", GetStreamingAssetsPathNoTarget(), GetTargetPath());
    return *_assetPathAbLoad;
}

std::string LauncherPaths::GetStreamingAssetsPathNoTargetReplace(const std::string& fileName) {
    return GetStreamingAssetsPathNoTarget() + replacedName(fileName);
}

std::string LauncherPaths::GetStreamingAssetsPathReplace(const std::string& fileName) {
    return GetStreamingAssetsPath() + replacedName(fileName);
}

std::string LauncherPaths::GetStreamingAssetsPathABLoadReplace(const std::string& fileName) {
    return GetStreamingAssetsPathABLoad() + replacedName(fileName);
}

void LauncherPaths::ResetOutPaths() {
    // Read anew on each call, with no cache. Both names end in a slash, so file names can be
    // appended directly.
    std::string data = LauncherHost::PersistentDataPath();
    LauncherSettings::OutDir = joinFolder(data, "out/");
    LauncherSettings::OutTmpPath = joinFolder(data, "out_tmp/");
}

}  // namespace qelt
