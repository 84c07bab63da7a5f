#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

class AssetBundle;
class Texture2D;

// The launcher's settings with their defaults: what it reads from its settings files, the installed
// package, the out folder and the check data, and what the scripts read and write afterwards (they see
// every field as a field of FirstUtil). The settings the diagnostics read are theirs
// (DiagnosticsSettings); the launcher writes those too.
class LauncherSettings {
public:
    static constexpr std::string_view LangKey = "LangKey";
    static constexpr std::string_view UIDKey = "UIDKey";
    static constexpr std::string_view ScreenKey = "ScreenKey";
    static constexpr std::string_view UseInTag = "UseInTag";
    static constexpr int GAME_SCREEN_WIDTH = 720;
    static constexpr int GAME_SCREEN_HEIGHT = 1440;

    // The build's platform: this build is the Android one.
    static constexpr bool IsEditor = false;
    static constexpr bool IsAndroid = true;
    static constexpr bool IsIOS = false;
    static constexpr bool IsStandalone = false;

    static inline std::string LocalFirstVersion;
    static inline std::string OutFirstVersion;
    static inline std::string PackVersion;
    static inline std::string OutVersion;
    static inline std::string ServerFirstVersion;
    static inline std::string ServerVersion;
    static inline std::string LocalGameDefine;
    static inline std::string Platform;
    static inline std::string SDKName;
    static inline std::string ApkUrl;
    static inline std::string ApkId;
    static inline std::string PackageName;
    static inline std::optional<std::vector<std::string>> PriorityList;
    static inline std::map<std::string, std::string> GameDefineDic;
    static inline std::optional<std::string> ServerlistUrl;
    static inline std::optional<std::string> UpdateUrl;
    static inline std::optional<std::string> LoadRootPath;
    static inline std::shared_ptr<AssetBundle> FontAb;
    static inline std::shared_ptr<Texture2D> BgLoading;
    static inline int NoCheck = 0;
    static inline std::string CheckYCCtr;
    static inline int SpcType = 0;
    static inline int HotUpdateSize = 5;
    static inline std::optional<std::string> CtrPara1;
    static inline std::optional<std::string> CtrPara2;
    static inline bool IsTestMode = false;
    static inline int PackState = 0;
    static inline int IsBakHost = 1;
    static inline std::string BakHost;
    static inline std::optional<std::string> LoadRootPathBakHost;
    static inline std::string CurrLang = "en";
    static inline bool IsMultLang = false;
    static inline std::optional<std::string> Langs;
    static inline std::optional<std::string> CheckTxt;
    static inline bool IsInitPack = false;
    static inline std::string TargetPath;
    static inline int ScreenW = 0;
    static inline int ScreenH = 0;
    static inline bool IsPcIn = false;
    static inline int ActionType = -1;
    static inline int LoginBgTag = 0;
    static inline int LoadingNum = 0;
    static inline int PackType = 0;
    static inline int UseIn = 0;
    static inline std::optional<std::string> IosParam;
    static inline int UseUrlType = 1;
    static inline int ErrorUrlNum = 0;
    static inline bool IsRemoveOut = false;
    static inline std::map<std::string, int> CurrLangDic;
    // The persistent data folder combined with "out/" and "out_tmp/"; LauncherPaths::ResetOutPaths fills
    // them.
    static inline std::string OutDir;
    static inline std::string OutTmpPath;
    static inline int XorKey = 0;
    // Never used while XorKey is 0; whoever switches masking on sets the key too.
    static inline std::string XorKeyStr = "000";
};

}  // namespace qelt
