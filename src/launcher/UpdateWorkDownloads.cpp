/*
 * Makes the launcher's web requests, turns finished ones into typed results and runs the downloads
 * that scripts start. GetWebRequest builds a request, its caller sends and awaits it, and
 * GetWebData consumes it and disposes it on both its success and its failure return. The script
 * entry points just start a routine on this component. Each routine takes its arguments by value,
 * because its frame outlives the call that started it, and answers through a callback. The CDN
 * filter text goes to disk still encrypted, so the network path and the local path share one
 * decryption.
 */
#include "src/launcher/UpdateWork.h"

#include <fmt/format.h>

#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "src/content/Masking.h"
#include "src/content/SafeFiles.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/CryptoUtil.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/MaskKey.h"
#include "src/luahost/MainLua.h"

// The launcher's requests and the downloads that the scripts start.

namespace qelt {

namespace fs = std::filesystem;

namespace {

// Disposes a request when the routine that owns it ends or is abandoned.
struct DisposeGuard {
    // May be null, as in FetchAsset before the request kind is chosen; the destructor then does
    // nothing.
    std::shared_ptr<WebRequest> request;
    ~DisposeGuard() {
        // The routines dispose the request themselves before most callbacks, so the guard acts
        // only if that has not happened yet.
        if (request && !request->isDestroyed()) request->dispose();
    }
};

// Works on the encrypted bytes as they arrive or as they were saved. Both callers wrap it in a try
// and answer with code 0 when it throws.
std::string decryptFilter(const Bytes& bytes) {
    CryptoUtil::FilterKey key = CryptoUtil::CdnFilterKey();
    return toText(CryptoUtil::AESDecrypte(bytes, key.Key, key.IV));
}

}  // namespace

// ---- requests -------------------------------------------------------------------------------------

std::shared_ptr<WebRequest> UpdateWork::GetWebRequest(const std::string& path, LoadType loadType, bool isXor,
                                                      bool isWriteLog, int timeout) {
    if (isWriteLog) WriteLog("Begin download file:" + path);
    std::shared_ptr<WebRequest> request;
    // A masked bundle is fetched as plain bytes, because it can be opened only after GetWebData
    // has undone the XOR. GetWebData must therefore be given the same loadType and isXor as this
    // call.
    if (loadType == LoadType::Texture)
        request = WebRequest::getTexture(path);
    else if (loadType == LoadType::Bundle && !isXor)
        request = WebRequest::getAssetBundle(path);
    else
        request = WebRequest::get(path);
    // The request is returned unsent, which lets a caller still add headers, as FetchCdnFilter
    // does.
    request->setTimeout(timeout);
    return request;
}

// Expects a finished request. A usable result is returned early from inside the success branch;
// whatever falls out of that branch gets the failure value of its load type and, if msgType is
// positive, an error record.
UpdateWork::WebData UpdateWork::GetWebData(const std::shared_ptr<WebRequest>& www, LoadType loadType,
                                           bool isXor, int msgType) {
    WebData result;
    bool reported = false;
    if (www && RequestSucceeded(*www)) {
        Bytes unmasked;
        // Only Text, TextOrNull, Bundle and Byte read the unmasked buffer. Texture, Lua and
        // OriginBytes ignore isXor.
        if (isXor) {
            unmasked = www->data();
            Masking::SimpleXor(unmasked, MaskKey::ParseXorKey(LauncherSettings::XorKeyStr));
        }
        switch (loadType) {
            case LoadType::Text:
            case LoadType::TextOrNull:
                result = isXor ? toText(unmasked) : www->text();
                break;
            case LoadType::Texture:
                // A null pointer must not be stored: the variant would then hold a texture
                // alternative with a non-zero index and pass for success below. The bundle case
                // tests for null for the same reason.
                if (www->texture()) result = www->texture();
                break;
            case LoadType::Bundle:
                if (isXor) {
                    if (auto bundle = AssetBundle::loadFromMemory(std::move(unmasked), nullptr, www->url()))
                        result = bundle;
                } else if (www->assetBundle()) {
                    result = www->assetBundle();
                }
                break;
            // The bundle is only a carrier here. Its text assets are entered in MainLua::LuaDic
            // under their names, a later asset replacing an earlier one of the same name, and the
            // caller gets just true or false.
            case LoadType::Lua: {
                Bytes copy = www->data();
                Masking::_MaskData(copy);
                std::string error;
                auto bundle = AssetBundle::loadFromMemory(std::move(copy), &error, www->url());
                if (!bundle) {
                    result = false;
                    // The value false has variant index 2, so without this flag a bundle that
                    // failed to open would be returned as a success.
                    reported = true;
                    break;
                }
                for (auto& asset : bundle->loadAllAssets<TextAsset>()) MainLua::LuaDic[asset->name()] = asset;
                bundle->unload(false);
                result = true;
                break;
            }
            case LoadType::Byte:
                result = isXor ? std::move(unmasked) : www->data();
                break;
            case LoadType::OriginBytes:
                result = www->data();
                break;
        }
        // Index 0 is monostate, meaning nothing usable was found. An empty text body is still a
        // string at index 1 and counts as success.
        if (!reported && result.index() != 0) {
            www->dispose();
            return result;
        }
    }
    // Text fails as an empty string, which a caller cannot tell from an empty file; TextOrNull
    // fails as monostate, which it can.
    if (!reported) {
        if (loadType == LoadType::Lua)
            result = false;
        else if (loadType == LoadType::Text)
            result = std::string{};
        else
            result = std::monostate{};
    }
    // A msgType of 0 keeps a failure silent, as FetchCdnFilter wants. A positive one selects the
    // wording and is also the code of the record.
    if (msgType > 0) {
        std::string text;
        switch (msgType) {
            case MsgType::BakHostServerList:
                text = www ? GetErrorInfo(*www, "BakHostServerList Download Error:") : std::string{};
                break;
            case MsgType::BakHostKeyFile:
                text = www ? GetErrorInfo(*www, "BakHost Download Error:") : std::string{};
                break;
            case MsgType::MainHostServerList:
                text = www ? GetErrorInfo(*www, "MainHostServerList Download Error:") : std::string{};
                break;
            case MsgType::MainHostKeyFile:
                text = www ? GetErrorInfo(*www, "MainHost Download Error:") : std::string{};
                break;
            default:
                text = fmt::format("{0} download error: {1}", www ? www->url() : std::string{},
                                   www ? www->error() : std::string{});
                break;
        }
        Log::ErrorDebug(text);
        FirstRecordMsg::Error(text, msgType, true);
    }
    // Disposal comes last because the messages above read the address, error and headers from the
    // request.
    if (www) www->dispose();
    return result;
}

std::string UpdateWork::GetErrorInfo(const WebRequest& www, const std::string& keyInfo) {
    std::string text = keyInfo + "\n";
    text += fmt::format("url:{0}\n", www.url());
    text += fmt::format("errorInfo:{0}\n", www.error());
    text += fmt::format("responseCode:{0}\n", static_cast<long long>(www.responseCode()));
    text += "ResponseHeaders:\n";
    for (const auto& [name, value] : www.responseHeaders()) text += fmt::format("{0}:{1}\n", name, value);
    return text;
}

// ---- script downloads -----------------------------------------------------------------------------

void UpdateWork::LoadHttpAssetByWWW(const std::string& path, int loadType, AssetCallback callback) {
    startCoroutine(FetchAsset(path, loadType, std::move(callback)));
}

// The loadType numbers here are not those of the LoadType enum: 1 is text, 2 bytes, 3 a texture
// and 4 a bundle, whereas LoadType has 3 for Bundle and 4 for Lua. Another number sends a plain
// request and yields monostate without an error record.
Routine UpdateWork::FetchAsset(std::string path, int loadType, AssetCallback callback) {
    DisposeGuard guard;
    if (loadType == 3)
        guard.request = WebRequest::getTexture(path);
    else if (loadType == 4)
        guard.request = WebRequest::getAssetBundle(path);
    else
        guard.request = WebRequest::get(path);
    co_await guard.request->send();
    const WebRequest& www = *guard.request;
    WebData result;
    if (www.isDone() && www.error().empty()) {
        switch (loadType) {
            case 1:
                result = www.text();
                break;
            case 2:
                result = www.data();
                break;
            case 3:
                if (www.texture()) result = www.texture();
                break;
            case 4:
                if (www.assetBundle()) result = www.assetBundle();
                break;
            default:
                break;
        }
    } else {
        std::string text = fmt::format("Error Path:{0}||Error Msg:{1}", path, www.error());
        Log::Error(text);
        FirstRecordMsg::Error(text, MsgType::DownNetResFail, true);
    }
    guard.request->dispose();
    // Runs after failures too, with monostate as the result. The path is passed back so that one
    // callback can serve several downloads.
    if (callback) callback(result, path);
}

void UpdateWork::WebPost(const std::string& url, const WebForm& form, PostCallback callback) {
    // The form is encoded before the routine starts, so the caller's WebForm need not outlive this
    // call.
    startCoroutine(PostForm(url, form.encode(), std::move(callback)));
}

Routine UpdateWork::PostForm(std::string url, std::string body, PostCallback callback) {
    DisposeGuard guard{WebRequest::post(url, std::move(body), std::string(WebForm::ContentType))};
    co_await guard.request->send();
    std::optional<std::string> text;
    if (!guard.request->isNetworkError() && !guard.request->isHttpError()) text = guard.request->text();
    guard.request->dispose();
    // Null means a network or HTTP error, while an empty reply is a pointer to an empty string.
    // The string lives in this routine, so the callback must copy it to keep it.
    if (callback) callback(text ? &*text : nullptr);
}

void UpdateWork::GetCDNFilterString(const std::string& url, CdnCallback callback, const std::string& savePath,
                                    const std::string& eTag) {
    startCoroutine(FetchCdnFilter(url, std::move(callback), savePath, eTag));
}

// Answers with code 1 for new text, 2 for unchanged and 0 for a failed download or decryption.
Routine UpdateWork::FetchCdnFilter(std::string url, CdnCallback callback, std::string savePath,
                                   std::string eTag) {
    DisposeGuard guard{GetWebRequest(url, LoadType::OriginBytes, false, true, LauncherTimeout)};
    // With a tag the server may answer 304 instead of sending the body again; without one the
    // request is unconditional.
    if (!eTag.empty()) guard.request->setRequestHeader("If-None-Match", eTag);
    co_await guard.request->send();
    if (guard.request->responseCode() == 304) {
        guard.request->dispose();
        if (callback) callback(2, "", std::nullopt);
        co_return;
    }
    // Read now because GetWebData disposes the request.
    std::optional<std::string> newTag = guard.request->responseHeader("ETag");
    WebData data = GetWebData(guard.request, LoadType::OriginBytes, false, 0);
    const Bytes* bytes = std::get_if<Bytes>(&data);
    if (!bytes) {
        if (callback) callback(0, "", std::nullopt);
        co_return;
    }
    std::string text;
    try {
        text = decryptFilter(*bytes);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("CDN filter text cannot be decrypted: {0}", e.what()));
        if (callback) callback(0, "", std::nullopt);
        co_return;
    }
    // The callback comes before the save, so a failed write is recorded but does not change the
    // code 1 already given. A body that could not be decrypted never gets this far and leaves the
    // saved copy alone.
    if (callback) callback(1, text, newTag);
    if (!savePath.empty()) {
        try {
            fs::path target = InDataFolder(savePath);
            if (target.has_parent_path()) fs::create_directories(target.parent_path());
            SafeFiles::WriteAtomic(target, *bytes);
        } catch (const std::exception& e) {
            SendFileException(e, savePath, MsgType::WriteFileError);
        }
    }
}

void UpdateWork::GetLocalCDNFilterString(const std::string& savePath, const LocalCdnCallback& callback) {
    // With an error code, exists does not throw; a path that cannot be examined counts as missing
    // and gives code 0.
    std::error_code ec;
    if (!fs::exists(savePath, ec)) {
        if (callback) callback(0, "");
        return;
    }
    std::string text;
    try {
        text = decryptFilter(ReadFileBytes(InDataFolder(savePath, true)));
    } catch (const std::exception& e) {
        Log::Error(fmt::format("CDN filter text cannot be decrypted: {0}", e.what()));
        if (callback) callback(0, "");
        return;
    }
    // Runs before this method returns, unlike the callback of GetCDNFilterString, which comes from
    // a routine.
    if (callback) callback(1, text);
}

void UpdateWork::StartLoadKeyTxt(const std::string& path, bool isRoot, std::function<void()> done) {
    startCoroutine(LoadKeyTxtThen(path, isRoot, std::move(done)));
}

Routine UpdateWork::LoadKeyTxtThen(std::string path, bool isRoot, std::function<void()> done) {
    co_await LoadKeyTxt(std::move(path), isRoot);
    // No result is passed along; done only learns that the awaited routine has ended.
    if (done) done();
}

}  // namespace qelt
