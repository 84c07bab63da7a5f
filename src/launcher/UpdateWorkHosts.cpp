/*
 * Turns the check data into host roots and composes download addresses from them. InitCheck fills
 * the maps of FirstResource, SetCheckData looks this package up in them to choose the update root,
 * and SetVersionRoots and InitBakHost derive the resource and backup roots from it, so they build
 * on one another in that order. GetUrl and ChangePath then join a root, a cache value and a file
 * name. UseUrlType in LauncherSettings picks the host family, and backup requests can change it,
 * so one address request can affect the next.
 */
#include "src/launcher/UpdateWorkHosts.h"

#include <chrono>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "engine/core/CompositeFormat.h"
#include "engine/core/Text.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherFiles.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

namespace {

using text::replaceAll;
using text::trim;

// Key texts are parsed as views into the one copy of the text: a huge line must not be copied once
// per way of splitting it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // Empty parts are kept and there is at least one part, so callers may read index 0 unchecked:
    // "a;;b" gives "a", "", "b", and an empty text gives one empty part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The lines of a text as FileRoutines::ReadAllLines cuts them, without copying any.
template <class F>
void forEachLine(std::string_view text, F&& handle) {
    std::size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line, so a CR LF pair leaves an empty piece between the two,
        // which the test below drops along with blank lines.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) handle(text.substr(start, end - start));
        start = end + 1;
    }
}

// Counts one backup request and, from the third on, sets the host family to switchTo. Starting at
// 0, two calls only raise the count to 1 and 2, and the next makes it 3 and switches. The count is
// not lowered here, so later calls switch at once.
void countBackupRequest(int switchTo) {
    LauncherSettings::ErrorUrlNum += 1;
    if (LauncherSettings::ErrorUrlNum >= 3) LauncherSettings::UseUrlType = switchTo;
}

}  // namespace

void UpdateWorkHosts::setLoadRoots(std::string path, std::string main, std::string mainBak) {
    _loadRootPath = std::move(path);
    _loadRootMain = std::move(main);
    _loadRootMainBak = std::move(mainBak);
}

void UpdateWorkHosts::SetIntSetting(std::string_view key, std::string_view value, int& field) {
    int parsed = 0;
    if (LauncherFiles::ParseInt(value, parsed))
        field = parsed;
    else
        Log::Error(fmt::format("gameDefine {0} is not a decimal integer: {1}", key, value));
}

std::string UpdateWorkHosts::ExpandRoot(std::string_view root, std::string_view value) {
    return CompositeFormat::Format(root, value);
}

std::string UpdateWorkHosts::TimeValue() {
    constexpr long long secondsFrom1601To1970 = 11644473600LL;
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // One hour after the start of 1970 this gives 11644477200.
    return std::to_string(now.count() + secondsFrom1601To1970);
}

void UpdateWorkHosts::InitCheck(std::string_view txt, std::string_view did, std::string_view uid) {
    if (LauncherSettings::NoCheck == 1) return;
    LauncherSettings::CheckTxt = std::string(txt);
    auto put = [](std::map<std::string, std::string>& dic, std::string_view key, std::string_view value) {
        dic.insert_or_assign(std::string(key), std::string(value));
    };
    // Each line is cut in three independent ways, and a cut that finds no separator stores
    // nothing. The maps are not cleared first, and a later line replaces an earlier one with the
    // same key.
    forEachLine(txt, [&](std::string_view line) {
        std::vector<std::string_view> fields = split(line, ';');
        const std::string_view key = fields[0];
        // "k;;s;1" stores s as the server list and 1 as the check value but no update root: empty
        // addresses are skipped, while the fields from the fourth on are stored even when empty.
        if (fields.size() > 1 && !fields[1].empty()) put(FirstResource::UpdateUrlDic, key, fields[1]);
        if (fields.size() > 2 && !fields[2].empty()) put(FirstResource::ServerListDic, key, fields[2]);
        if (fields.size() > 3) put(FirstResource::CheckDic, key, fields[3]);
        if (fields.size() > 4) put(FirstResource::SpcCheckDic, key, fields[4]);
        if (fields.size() > 5) put(FirstResource::HotUpdateSizeDic, key, fields[5]);

        std::vector<std::string_view> bars = split(line, '|');
        if (bars.size() > 1 && !bars[1].empty()) put(FirstResource::UpdateUrlDic, bars[0], bars[1]);
        if (bars.size() > 2 && !bars[2].empty()) put(FirstResource::ServerListDic, bars[0], bars[2]);

        std::vector<std::string_view> commas = split(line, ',');
        if (commas.size() < 3) return;
        if (commas[0] == "ctr") {
            LauncherSettings::CtrPara1 = std::string(commas[1]);
            LauncherSettings::CtrPara2 = std::string(commas[2]);
        } else if (commas[0] == "grayupdate") {
            const std::string_view ids = commas[1];
            // Searching for an empty text succeeds at position 0, so without the emptiness tests a
            // device with no id would match.
            bool match = (!did.empty() && ids.find(did) != std::string_view::npos) ||
                         (!uid.empty() && ids.find(uid) != std::string_view::npos);
            if (match) {
                _grayUpdateUrl = std::string(commas[2]);
                if (commas.size() > 3) _grayUpdateServerListUrl = std::string(commas[3]);
            }
        }
    });
}

void UpdateWorkHosts::SetCheckData() {
    FirstResource::ResourceKey = LauncherSettings::ApkId + "_" + LauncherSettings::PackVersion;
    FirstResource::PackageKey = LauncherSettings::PackageName + "_" + LauncherSettings::PackVersion;
    // The order is the priority: the first key found wins, so an entry for one pack version
    // overrides the general entry of the same package.
    const std::string keys[] = {FirstResource::PackageKey, LauncherSettings::PackageName,
                                FirstResource::ResourceKey, LauncherSettings::ApkId};
    for (const std::string& key : keys) {
        auto found = FirstResource::UpdateUrlDic.find(key);
        if (found != FirstResource::UpdateUrlDic.end()) {
            _updateUrl = found->second;
            break;
        }
    }
    // A gray address beats the maps. With no entry and no gray address, _updateUrl stays as it
    // was.
    if (!_grayUpdateUrl.empty()) _updateUrl = _grayUpdateUrl;
    for (const std::string& key : keys) {
        auto found = FirstResource::ServerListDic.find(key);
        if (found != FirstResource::ServerListDic.end()) {
            LauncherSettings::ServerlistUrl = found->second;
            break;
        }
    }
    if (!_grayUpdateServerListUrl.empty()) LauncherSettings::ServerlistUrl = _grayUpdateServerListUrl;

    // Looks only under the two keys that carry a version, unlike the address searches above. Null
    // means no entry, and the setting concerned then keeps its value.
    auto pick = [](const std::map<std::string, std::string>& dic) -> const std::string* {
        for (const std::string* key : {&FirstResource::PackageKey, &FirstResource::ResourceKey}) {
            auto found = dic.find(*key);
            if (found != dic.end()) return &found->second;
        }
        return nullptr;
    };
    if (const std::string* check = pick(FirstResource::CheckDic)) LauncherSettings::CheckYCCtr = *check;
    DiagnosticsSettings::IsShenHe = LauncherSettings::CheckYCCtr == "1";
    if (const std::string* spc = pick(FirstResource::SpcCheckDic))
        SetIntSetting("spcType", *spc, LauncherSettings::SpcType);
    if (const std::string* size = pick(FirstResource::HotUpdateSizeDic))
        SetIntSetting("hotUpdateSize", *size, LauncherSettings::HotUpdateSize);
}

void UpdateWorkHosts::InitServerVersion(std::string_view serverVersion) {
    // With CurrLang "en" this is "firstVersionen". It sets the same field as plain firstVersion,
    // so under IsMultLang the later of the two lines decides.
    const std::string langKey = "firstVersion" + LauncherSettings::CurrLang;
    forEachLine(serverVersion, [&](std::string_view line) {
        std::vector<std::string_view> parts = split(line, '=');
        if (parts.size() < 2) return;
        std::string_view key = trim(parts[0]);
        // Only the text up to a second equals sign counts: "version = 1.2=3" gives "1.2".
        std::string_view value = trim(parts[1]);
        if (key == "firstVersion")
            LauncherSettings::ServerFirstVersion = std::string(value);
        else if (key == "version")
            LauncherSettings::ServerVersion = std::string(value);
        else if (LauncherSettings::IsMultLang && key == langKey)
            LauncherSettings::ServerFirstVersion = std::string(value);
    });
}

// No slash is put after _updateUrl, so it has to end in one. From "r/", version "1.2" and CurrLang
// "en" come "r/1.2/en/" and the main root "r/1.2/cn/"; without languageFolders the path is
// "r/1.2/" and _loadRootMain is left alone.
void UpdateWorkHosts::SetVersionRoots(const std::string& version, bool languageFolders) {
    _loadRootPath = _updateUrl + version + "/";
    if (languageFolders) {
        _loadRootPath += LauncherSettings::CurrLang + "/";
        _loadRootMain = _updateUrl + version + "/cn/";
    }
    LauncherSettings::LoadRootPath = _loadRootPath;
    // Must come last, since the backups are made from the roots set above.
    InitLoadRootPathBakHost();
}

// Works from the current _updateUrl, so call it after the last change to that root. A root without
// "cdnres" gives a backup equal to itself.
void UpdateWorkHosts::InitBakHost() const {
    if (LauncherSettings::IsBakHost == 1)
        LauncherSettings::BakHost = replaceAll(_updateUrl, "cdnres", "cdnres-bak");
}

void UpdateWorkHosts::InitLoadRootPathBakHost() {
    if (LauncherSettings::IsBakHost != 1) return;
    LauncherSettings::LoadRootPathBakHost = replaceAll(_loadRootPath, "cdnres", "cdnres-bak");
    if (!_loadRootMain.empty()) _loadRootMainBak = replaceAll(_loadRootMain, "cdnres", "cdnres-bak");
}

void UpdateWorkHosts::SetCmdUpdateUrl() {
    // The slashes are part of the match, so a second call changes nothing more. Roots already
    // derived keep the old host until they are derived again.
    _updateUrl = replaceAll(_updateUrl, "//qelt-cdnres", "//in-qelt-cdnres");
}

std::string UpdateWorkHosts::GetUrl(std::string_view fileName, bool isRoot, bool isBakHost,
                                    std::string_view time) {
    const std::string& main = isRoot ? _updateUrl : _loadRootPath;
    const std::string backup =
        isRoot ? LauncherSettings::BakHost : LauncherSettings::LoadRootPathBakHost.value_or(std::string{});
    // Here the root is not expanded as a template; the cache value follows the file name as a
    // query instead.
    if (LauncherSettings::IsPcIn) return fmt::format("{0}{1}?{2}", main, fileName, time);
    // In this family the backup root is used whatever isBakHost says; the flag only adds to the
    // count that leads back to type 1.
    if (LauncherSettings::UseUrlType != 1) {
        if (isBakHost) countBackupRequest(1);
        return ExpandRoot(backup, time) + std::string(fileName);
    }
    if (isBakHost) {
        std::string root = ExpandRoot(backup, time);
        // A switch takes effect from the next call: with the count at 2, this call still returns
        // the backup address and sets type 2.
        countBackupRequest(2);
        return root + std::string(fileName);
    }
    return ExpandRoot(main, time) + std::string(fileName);
}

std::string UpdateWorkHosts::ChangePath(std::string_view fileName, std::string_view version, bool isBakHost,
                                        std::string_view time) {
    if (version.empty()) version = time;
    if (LauncherSettings::IsPcIn) return fmt::format("{0}{1}?{2}", _loadRootPath, fileName, version);
    const std::string bakRoot = LauncherSettings::LoadRootPathBakHost.value_or(std::string{});
    std::string root;
    if (LauncherSettings::IsMultLang) {
        // Files listed for the current language come from its own folder, all others from the
        // main-language root.
        const bool isLangFile = LauncherSettings::CurrLangDic.contains(std::string(fileName));
        if (LauncherSettings::UseUrlType == 1) {
            // Without a backup root the request goes to the main host and is not counted, so it
            // cannot push the launcher into the backup family.
            if (isBakHost && !bakRoot.empty()) {
                root = isLangFile ? bakRoot : _loadRootMainBak;
                countBackupRequest(2);
            } else {
                root = isLangFile ? _loadRootPath : _loadRootMain;
            }
        } else {
            if (isBakHost) countBackupRequest(1);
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
        if (isBakHost) countBackupRequest(1);
        root = bakRoot;
    }
    // The version fills the template: root "r{0}/", version "7" and file "a.txt" give "r7/a.txt".
    return fmt::format("{0}{1}", ExpandRoot(root, version), fileName);
}

}  // namespace qelt
