#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Routine.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/UpdateWorkHosts.h"
#include "src/luahost/SingletonBehaviour.h"

namespace qelt {

class AssetBundle;
class DurableWriter;
class FirstLoadingView;
class GameObject;
class Texture2D;
class WebForm;
class WebRequest;

// The first scene's driver: prepares the out folder, reads the launcher files, builds the loading
// screen, runs the version check and the download of the first script bundle, then hands over to
// the Lua host and stays as the scripts' file and download service.
class UpdateWork final : public SingletonBehaviour<UpdateWork> {
    QELT_OBJECT(UpdateWork)
public:
    enum class LoadType : std::int32_t {
        Text = 0,
        TextOrNull = 1,
        Texture = 2,
        Bundle = 3,
        Lua = 4,
        Byte = 5,
        OriginBytes = 6
    };

    // What GetWebData turns a request into; monostate is "no result".
    using WebData = std::variant<std::monostate, std::string, bool, Bytes, std::shared_ptr<Texture2D>,
                                 std::shared_ptr<AssetBundle>>;
    using TextCallback = std::function<void(const std::string&)>;
    using BundleCallback = std::function<void(const std::shared_ptr<AssetBundle>&)>;
    using AssetCallback = std::function<void(const WebData& result, const std::string& path)>;
    // eTag is none where there is no tag (not modified, no text, or no ETag header), which is not
    // the same as an empty tag.
    using CdnCallback =
        std::function<void(int code, const std::string& text, const std::optional<std::string>& eTag)>;
    using LocalCdnCallback = std::function<void(int code, const std::string& text)>;
    using PostCallback = std::function<void(const std::string* text)>;
    using ResultCallback = std::function<void(int result)>;

    static constexpr std::string_view ABExtension = ".ab";

    // Services that belong to other subsystems or to the platform; the application binds them.
    // Unbound, the step they serve is skipped.
    static inline std::function<void(GameObject&)> AddNativeReceiver;        // the native-callback receiver
    static inline std::function<void(const std::string& method)> InvokeSdk;  // the platform SDK's invoke
    static inline std::function<void(const std::string& serverlist)> FindRegionName;
    static inline std::function<void(Component& camera, float size)> SetOrthographicSize;
    // Whether the launcher adds the Lua host when its work is done (off for hosts that drive it themselves).
    static inline bool AddLuaHost = true;

    Ref<Component> UICamera;
    Ref<RectTransform> UIParent;

    UpdateWork() = default;

    // ---- properties ----
    FirstLoadingView* GetFirstLoadingView() const;
    void SetFirstLoadingView(FirstLoadingView* view);
    float ProcessPercent() const noexcept { return _processPercent; }
    void SetProcessPercent(float value);
    void SetInfoTips(const std::string& text);

    // ---- launcher steps ----
    void StatMain();
    Routine InitInfos();
    void InitLocalGameDefine(const std::string& localGameDefine);
    void InitOutDir();
    void ResetPackData();
    void InitBakHost();
    void InitCurrLang();
    void InitBuglySDK();
    void InitLang(const std::string& m_Data);
    Routine WorkerUI();
    Routine WorkerFunction();
    void InitLua();
    Routine LoadFirstLua();
    void CheckComplete();

    // ---- file and path operations ----
    void StartInitInfos();
    void ResetInitPack();
    void WriteOutText(const std::string& path, const std::string& text);
    bool WriteOutFile(const std::string& path, const Bytes& buf, const TextCallback& diskFullCallback,
                      bool isPlatform);
    bool WriteTmpFile(const std::string& path, const Bytes& buf, const TextCallback& diskFullCallback);
    void DeleteFile(const std::string& path);
    void DeleteRootFile(const std::string& path);
    void RemoveDir(const std::string& path);
    bool DeleteDir(const std::string& path);
    void SendFileException(const std::exception& e, const std::string& path, int msgType);
    template <class... A>
    void WriteLog(std::string_view msg, const A&... args);
    std::string GetPathNoTarget(const std::string& fileName, bool& isLocal) const;
    std::string GetStreamingAssetsPathNoTarget(const std::string& fileName) const;
    std::string GetAbPath(const std::string& fileName, bool& isLocal, bool isPlatform) const;

    // ---- requests ----
    std::shared_ptr<WebRequest> GetWebRequest(const std::string& path, LoadType loadType, bool isXor,
                                              bool isWriteLog, int timeout);
    WebData GetWebData(const std::shared_ptr<WebRequest>& www, LoadType loadType, bool isXor, int msgType);
    static std::string GetErrorInfo(const WebRequest& www, const std::string& keyInfo);

    // ---- version check and downloads ----
    Routine LoadKeyTxt(std::string path, bool isRoot);
    // Starts LoadKeyTxt on this component; `done`, if given, runs when it has finished.
    void StartLoadKeyTxt(const std::string& path, bool isRoot, std::function<void()> done);
    const std::string& GetKeyTxtResult() const noexcept { return _keyTxtResult; }
    void SetKeyTxtNull() { _keyTxtResult.clear(); }
    bool CheckTxtFile(const std::string& fileName, int checkSize);
    void InitCheck(const std::string& txt);
    void SetCheckData();
    void InitServerVersion(const std::string& serverVersion);
    void InitLoadRootPathBakHost();
    void SetCmdUpdateUrl();
    void LoadAgain();
    std::string GetUrl(const std::string& fileName, bool isRoot, bool isBakHost);
    std::string ChangePath(const std::string& fileName, std::string version, bool isBakHost);
    int WriteHttpAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                       const std::string& needCRC, const TextCallback& diskFullCallback, bool isTmp,
                       const BundleCallback& callback, bool isPlatform);
    int WriteHttpOutAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                          const std::string& needCRC, const TextCallback& diskFullCallback,
                          const BundleCallback& callback);
    // WriteHttpOutAsset for many files at once: waits for the request (sending it if need be), then
    // checks the CRC and writes the file crash-safe on a worker thread, so that the flushes of
    // several files overlap. `done` gets the same result codes on the main thread once the file is
    // in place (or has failed); a file appears under its name only complete and flushed.
    // `downloaded`, if given, runs on the main thread as soon as the body has arrived and gone to the
    // writer, so that a caller may start its next download while this file is still being written.
    void WriteHttpOutAssetAsync(const std::shared_ptr<WebRequest>& www, const std::string& path,
                                const std::string& needCRC, TextCallback diskFullCallback,
                                ResultCallback done, std::function<void()> downloaded = nullptr);
    bool CopyOutTmpFile(const std::vector<std::string>& fileList);
    void LoadHttpAssetByWWW(const std::string& path, int loadType, AssetCallback callback);
    void WebPost(const std::string& url, const WebForm& form, PostCallback callback);
    void GetCDNFilterString(const std::string& url, CdnCallback callback, const std::string& savePath,
                            const std::string& eTag);
    void GetLocalCDNFilterString(const std::string& savePath, const LocalCdnCallback& callback);

    static std::string ExpandRoot(std::string_view root, std::string_view value) {
        return UpdateWorkHosts::ExpandRoot(root, value);
    }
    static std::string TimeValue() { return UpdateWorkHosts::TimeValue(); }

    // ---- state, for scripts and tests ----
    const std::string& updateUrl() const noexcept { return _hosts.updateUrl(); }
    void setUpdateUrl(std::string url) { _hosts.setUpdateUrl(std::move(url)); }
    bool updateOk() const noexcept { return _updateOk; }
    bool isCmd() const noexcept { return _isCmd; }
    bool listnerInput() const noexcept { return _listnerInput; }
    const std::string& loadRootPath() const noexcept { return _hosts.loadRootPath(); }
    const std::string& loadRootMain() const noexcept { return _hosts.loadRootMain(); }
    const std::string& loadRootMainBak() const noexcept { return _hosts.loadRootMainBak(); }
    void setLoadRoots(std::string path, std::string main, std::string mainBak) {
        _hosts.setLoadRoots(std::move(path), std::move(main), std::move(mainBak));
    }
    const std::string& grayUpdateUrl() const noexcept { return _hosts.grayUpdateUrl(); }
    const std::string& grayUpdateServerListUrl() const noexcept { return _hosts.grayUpdateServerListUrl(); }

protected:
    void awake() override;
    void update() override;

private:
    friend struct UpdateWorkAccess;

    static constexpr int LauncherTimeout = 60;
    static bool RequestSucceeded(const WebRequest& www);
    // The absolute path with its links resolved, refused when it leaves the persistent data folder.
    static std::filesystem::path InDataFolder(const std::filesystem::path& path, bool followLast = false);
    static Bytes ReadFileBytes(const std::filesystem::path& path);
    // Temporary files of writes that a killed process never finished are of no use to anyone.
    static void RemoveStaleTemporaries(const std::string& folder);

    // Clears _updateOk and starts the hand-over if it was set.
    void TakeUpdateOk();
    Routine WorkerThenHandOver();
    Routine FetchAsset(std::string path, int loadType, AssetCallback callback);
    Routine VerifyAndWriteOut(std::shared_ptr<WebRequest> www, std::string path, std::string needCRC,
                              TextCallback diskFullCallback, ResultCallback done,
                              std::function<void()> downloaded);
    // The failure handling of WriteOutFile: disk-full callback, error record 1003.
    void ReportWriteFailure(const std::exception& e, const std::string& path,
                            const TextCallback& diskFullCallback);
    Routine PostForm(std::string url, std::string body, PostCallback callback);
    Routine FetchCdnFilter(std::string url, CdnCallback callback, std::string savePath, std::string eTag);
    Routine DownloadFirstLua();
    // Sets _localFirstLuaOk: whether the first bundle the hand-over would load opens and, for the out
    // folder's copy, still has the CRC recorded for it.
    Routine CheckLocalFirstLua();
    // DeleteFile and DeleteRootFile: `path` must stay inside `root`.
    void DeleteFileUnder(const std::string& root, const std::string& path);
    // Sends a request for a launcher file and waits for it.
    static std::shared_ptr<WebRequest> LocalFileRequest(const std::string& address);
    Routine LoadKeyTxtThen(std::string path, bool isRoot, std::function<void()> done);
    void BuildLoadingView(const std::shared_ptr<AssetBundle>& bundle);

    UpdateWorkHosts _hosts;
    bool _updateOk = false;
    std::string _keyTxtResult;
    bool _keyTxtLoaded = false;
    bool _localFirstLuaOk = false;
    bool _listnerInput = true;
    bool _isCmd = false;
    Ref<FirstLoadingView> _loadingView;
    float _processPercent = 0.0f;
    // Pictures and bundles handed to scripts, which hold them only weakly.
    std::vector<std::shared_ptr<Object>> _scriptHeld;
    // Made on the first asynchronous write; its threads finish their queue when it goes.
    std::shared_ptr<DurableWriter> _writer;
};

template <class... A>
void UpdateWork::WriteLog(std::string_view msg, const A&... args) {
    LauncherLog::WriteLog(msg, args...);
}

}  // namespace qelt
