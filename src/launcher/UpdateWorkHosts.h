#pragma once

#include <string>
#include <string_view>

namespace qelt {

// The version check's choice of hosts, apart from the engine: reads the check data and the server's
// version data, picks this package's update root, derives the resource roots and composes download
// addresses, switching between the main and the backup hosts. Besides its own roots it reads and
// changes the launcher settings (LauncherSettings) and the check maps of FirstResource, which the scripts
// share. The cache value of an address is passed in, so the same inputs always give the same address.
class UpdateWorkHosts {
public:
    const std::string& updateUrl() const noexcept { return _updateUrl; }
    void setUpdateUrl(std::string url) { _updateUrl = std::move(url); }
    const std::string& loadRootPath() const noexcept { return _loadRootPath; }
    const std::string& loadRootMain() const noexcept { return _loadRootMain; }
    const std::string& loadRootMainBak() const noexcept { return _loadRootMainBak; }
    void setLoadRoots(std::string path, std::string main, std::string mainBak);
    const std::string& grayUpdateUrl() const noexcept { return _grayUpdateUrl; }
    const std::string& grayUpdateServerListUrl() const noexcept { return _grayUpdateServerListUrl; }

    // Parses the check data into the check maps; did and uid are this device's id and the user id
    // kept in the settings store (empty: none), which select the gray-update lines.
    void InitCheck(std::string_view txt, std::string_view did, std::string_view uid);
    // Chooses this package's update root, server list, review flag and sizes from the check maps.
    void SetCheckData();
    static void InitServerVersion(std::string_view serverVersion);
    // The resource root of `version` (with the language folder and the main-language root when
    // languageFolders), published in LauncherSettings with its backups.
    void SetVersionRoots(const std::string& version, bool languageFolders);
    void InitBakHost() const;
    void InitLoadRootPathBakHost();
    void SetCmdUpdateUrl();
    // Both count requests for the backup host in LauncherSettings and may switch the host family.
    std::string GetUrl(std::string_view fileName, bool isRoot, bool isBakHost, std::string_view time);
    std::string ChangePath(std::string_view fileName, std::string_view version, bool isBakHost,
                           std::string_view time);

    // A root template with "{0}" replaced by value.
    static std::string ExpandRoot(std::string_view root, std::string_view value);
    // Whole seconds since 1601-01-01 UTC, in decimal: the cache value of host addresses.
    static std::string TimeValue();
    // Sets field from a decimal text; anything else is logged and leaves it as it was.
    static void SetIntSetting(std::string_view key, std::string_view value, int& field);

private:
    std::string _updateUrl;
    std::string _loadRootPath;
    std::string _loadRootMain;
    std::string _loadRootMainBak;
    std::string _grayUpdateUrl;
    std::string _grayUpdateServerListUrl;
};

}  // namespace qelt
