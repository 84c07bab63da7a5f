#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/core/CompositeFormat.h"
#include "engine/assets/Bytes.h"

namespace qelt {

class Graphic;

class AssetBundle;
class Texture2D;
class WebRequest;

// The launcher's static toolbox and settings holder. Every field is a script-visible setting;
// the header defines them inline so that the log can read the debug switch without linking the launcher.
class FirstUtil {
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
    static inline std::string DefaultLang = "cn";
    static inline std::optional<std::string> CheckTxt;
    static inline bool IsInitPack = false;
    static inline std::string TargetPath;
    static inline bool IsShenHe = false;
    static inline int ScreenW = 0;
    static inline int ScreenH = 0;
    static inline bool IsPcIn = false;
    static inline int ActionType = -1;
    static inline int LoginBgTag = 0;
    static inline int LoadingNum = 0;
    static inline std::string apmHost;
    static inline std::optional<std::string> apmDnsIp;
    static inline std::optional<std::string> eventUrl;
    static inline int PackType = 0;
    static inline int UseIn = 0;
    static inline std::optional<std::string> IosParam;
    static inline int UseUrlType = 1;
    static inline int ErrorUrlNum = 0;
    static inline bool IsRemoveOut = false;
    static inline std::map<std::string, int> CurrLangDic;
    // The persistent data folder combined with "out/" and "out_tmp/"; ResetOutPaths fills them.
    static inline std::string OutDir;
    static inline std::string OutTmpPath;
    static inline int XorKey = 0;
    // Never used while XorKey is 0; whoever switches masking on sets the key too.
    static inline std::string XorKeyStr = "000";

    static constexpr std::array<std::uint32_t, 256> MakeCRC32Table()
    {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }
    static inline std::array<std::uint32_t, 256> CRC32Table = MakeCRC32Table();

    static inline std::optional<std::string> _streamingAssetPathNoTarget;
    static inline std::optional<std::string> _streamingAssetPath;
    static inline std::optional<std::string> _assetPathAbLoad;
    static inline bool IsShowLog = true;
    static inline std::vector<std::string> StepLogList;
    static inline std::string sb;

    // Paths.
    static std::string GetTargetPath();
    static std::string OutFilePrefix();
    static std::string GetStreamingAssetsPathNoTarget();
    static std::string GetStreamingAssetsPath();
    static std::string GetStreamingAssetsPathABLoad();
    static std::string GetStreamingAssetsPathNoTargetReplace(const std::string& fileName);
    static std::string GetStreamingAssetsPathReplace(const std::string& fileName);
    static std::string GetStreamingAssetsPathABLoadReplace(const std::string& fileName);
    // OutDir and OutTmpPath from the engine's persistent data folder.
    static void ResetOutPaths();

    // Checksums and masking.
    static std::uint32_t CRC32(std::span<const std::uint8_t> bytes);
    static std::uint32_t CRC32(std::string_view bytes);
    // The one text form of every CRC in the system: lowercase hex without leading zeros.
    static std::string CRC32string(std::span<const std::uint8_t> bytes);
    static std::string CRC32string(std::string_view bytes);
    static std::string CRC32file(const std::string& path);
    // Empty (with a logged error) when a group is not a decimal byte.
    static Bytes ParseXorKey(std::string_view xorKeyStr);
    static void SimpleXor(std::span<std::uint8_t> data, std::span<const std::uint8_t> keyData);
    static std::string SimpleStringXor(std::string_view c);
    static void _MaskData(std::span<std::uint8_t> data);

    // Files and folders.
    static void CreateDirectory(const std::string& path);
    static void CreateFileDirectory(const std::string& path);
    static std::vector<std::string> ReadAllLines(std::string_view txt);
    static std::optional<std::string> ReadAllText(const std::string& path);
    static void WriteOutText(const std::string& path, std::string_view text);
    static void WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff);
    static void AppendLine(std::string_view msg);
    static void WriteMsg();
    static std::shared_ptr<WebRequest> GetDownloadHandlerFile(const std::string& loadPath, const std::string& outPath);

    // Log and step log.
    static void WriteLog(std::string_view msg);
    template <class... A>
        requires(sizeof...(A) > 0)
    static void WriteLog(std::string_view msg, const A&... args)
    {
        if (IsShowLog)
            WriteDebugConsole(CompositeFormat::Format(msg, args...));
    }
    static void AddStepLog(std::string_view log);
    static void SendStepLogList();

    // Exit.
    static void ReleaseAndExit(bool isRemoveOut);
    static void ExitApp(bool isRemoveOut);

    // Fits a background picture to the screen's shape against the root of the interface it is under:
    // stretched across on relatively wider screens, from top to bottom on relatively taller ones.
    // A picture outside any interface is left as it is.
    static void SetLoadingBgSize(Graphic* bgLoading);

    // Language.
    static void SetLang();
    static void CheckLang(const std::string& lang);
    static void SetPcLang();
    static std::string GetFirstLangPath();
    static void SetCurrLangFile(const std::string& filePath);

private:
    static void WriteDebugConsole(std::string_view line);
};

} // namespace qelt
