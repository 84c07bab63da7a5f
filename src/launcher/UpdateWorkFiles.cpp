/*
 * Resolves, writes and deletes files in the launcher's folders and stores downloads whose CRC
 * matches the expected one. Names for writes and single-file deletes are confined to a root by
 * SafeFiles::Inside, and exceptions from the disk work are caught and recorded instead of reaching
 * the caller. The verified writers share downloadedBytes and the result codes 0 for written, 1 for
 * a failed download, 2 for a CRC mismatch and 3 for a failed write. Two of them work on the
 * calling thread, while WriteHttpOutAssetAsync leaves checking and writing to a DurableWriter.
 * Files staged in the temporary folder reach the target folder through CopyOutTmpFile.
 */
#include "src/launcher/UpdateWork.h"

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/WebRequest.h"
#include "src/content/CrcText.h"
#include "src/content/DurableWriter.h"
#include "src/content/SafeFiles.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"

// The launcher's file operations and the verified writes of downloaded files.

namespace qelt {

namespace fs = std::filesystem;

namespace {

// ASCII encoding as the platform does it: every character outside ASCII becomes one "?".
std::string toAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '?';
        // The UTF-8 lead byte gives the length to skip: "é" is C3 A9, so C3 gives 2 and the pair
        // becomes one "?". A stray continuation byte (80 to BF) counts as 1. A sequence cut off at
        // the end carries i past the size, which ends the loop.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i += length;
    }
    return out;
}

// Download failures go to the debug log (its day file as well as the console) while the switch is on.
void debugLog(std::string_view line) {
    // The switch silences only this log; the callers also record the failure through
    // FirstRecordMsg, whatever its setting.
    if (DiagnosticsSettings::IsShowLog) Log::Debug(line);
}

}  // namespace

// ---- file and path operations ---------------------------------------------------------------------

void UpdateWork::StartInitInfos() {
    startCoroutine(InitInfos());
}

void UpdateWork::ResetInitPack() {
    WriteOutText("initPack.txt", "0");
}

// Returns nothing, so a caller cannot see a failure; it is only recorded.
void UpdateWork::WriteOutText(const std::string& path, const std::string& text) {
    try {
        fs::path target = InDataFolder(SafeFiles::Inside(LauncherSettings::OutDir, path));
        FileRoutines::CreateFileDirectory(target.string());
        std::string ascii = toAscii(text);
        SafeFiles::WriteAtomic(target, {reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()});
        WriteLog("WriteText: {0} ok!", path);
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::WriteFileError);
    }
}

bool UpdateWork::WriteOutFile(const std::string& path, const Bytes& buf, const TextCallback& diskFullCallback,
                              bool isPlatform) {
    // isPlatform selects the root: TargetPath when true, OutDir otherwise. A path refused by
    // either check throws and ends as false, just like a failed write.
    try {
        fs::path target = InDataFolder(
            SafeFiles::Inside(isPlatform ? LauncherSettings::TargetPath : LauncherSettings::OutDir, path));
        // The path may name subfolders that do not exist yet, and the write needs its folder in
        // place.
        fs::create_directories(target.parent_path());
        SafeFiles::WriteAtomic(target, buf);
        return true;
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        return false;
    }
}

void UpdateWork::ReportWriteFailure(const std::exception& e, const std::string& path,
                                    const TextCallback& diskFullCallback) {
    // Called for whatever exception stopped the write, a refused path as well as a full disk, so
    // the callback has only the message to tell them apart.
    if (diskFullCallback) diskFullCallback(e.what());
    SendFileException(e, path, MsgType::WriteFileError);
}

// Stages a file under OutTmpPath, where CopyOutTmpFile later looks for it under the same relative
// name.
bool UpdateWork::WriteTmpFile(const std::string& path, const Bytes& buf,
                              const TextCallback& diskFullCallback) {
    try {
        fs::path target = InDataFolder(SafeFiles::Inside(LauncherSettings::OutTmpPath, path));
        fs::create_directories(target.parent_path());
        SafeFiles::WriteAtomic(target, buf);
        WriteLog("WriteTmpFile: {0} ok!", path);
        return true;
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        return false;
    }
}

void UpdateWork::DeleteFile(const std::string& path) {
    DeleteFileUnder(LauncherSettings::TargetPath, path);
}

void UpdateWork::DeleteRootFile(const std::string& path) {
    DeleteFileUnder(LauncherSettings::OutDir, path);
}

void UpdateWork::DeleteFileUnder(const std::string& root, const std::string& path) {
    WriteLog("delete File :" + path);
    try {
        fs::path target = InDataFolder(SafeFiles::Inside(root, path));
        // symlink_status examines a link itself, so a link whose target is gone still counts as
        // present and is removed. A missing file is passed over without an error.
        if (fs::exists(fs::symlink_status(target))) fs::remove(target);
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
    }
}

// Removes the folder itself, whereas DeleteDir only empties it. A missing path is no error.
void UpdateWork::RemoveDir(const std::string& path) {
    try {
        fs::path target = InDataFolder(path);
        // Tested first because fs::exists follows links and would miss one whose target is gone.
        if (fs::is_symlink(fs::symlink_status(target)))
            fs::remove(target);
        else if (fs::exists(target))
            fs::remove_all(target);  // links inside are removed as links, never followed
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
    }
}

// Empties the folder but keeps it. Returns true for a folder that was already empty, and false if
// the path is no folder or a removal fails; in the latter case, entries removed earlier stay
// removed.
bool UpdateWork::DeleteDir(const std::string& path) {
    try {
        fs::path folder = InDataFolder(path, true);
        if (!fs::is_directory(folder)) return false;
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // is_directory follows links, so the second test is needed to send a link to a folder
            // to the else branch, where the link goes and its target stays.
            if (entry.is_directory() && !entry.is_symlink())
                folders.push_back(entry.path());
            else
                fs::remove(entry.path());
        }
        for (const fs::path& sub : folders) fs::remove_all(sub);
        return true;
    } catch (const std::exception& e) {
        SendFileException(e, path, MsgType::HandleFileException);
        return false;
    }
}

void UpdateWork::SendFileException(const std::exception& e, const std::string& path, int msgType) {
    // There may be no engine at this point; the record below is made either way.
    if (Engine* engine = Engine::currentOrNull()) engine->console().error(e.what());
    // No stack trace travels with a C++ exception; its type stands in for it.
    FirstRecordMsg::Error(
        fmt::format("Message:{0} ::: Stack:{1} ::: Path:{2}", e.what(), typeid(e).name(), path), msgType,
        true);
}

// Prefers the copy in the out folder and sets isLocal to false for it; true means the packaged
// copy. The packaged path is returned without checking that the file exists.
std::string UpdateWork::GetPathNoTarget(const std::string& fileName, bool& isLocal) const {
    std::string outPath = (fs::path(LauncherSettings::OutDir) / fileName).string();
    std::error_code ec;
    // The error-code form does not throw; a path that cannot be examined falls back to the
    // packaged copy.
    if (fs::exists(outPath, ec)) {
        isLocal = false;
        return LauncherPaths::OutFilePrefix() + outPath;
    }
    isLocal = true;
    return GetStreamingAssetsPathNoTarget(fileName);
}

std::string UpdateWork::GetStreamingAssetsPathNoTarget(const std::string& fileName) const {
    return LauncherPaths::GetStreamingAssetsPathNoTargetReplace(fileName);
}

std::string UpdateWork::GetAbPath(const std::string& fileName, bool& isLocal, bool isPlatform) const {
    std::string bundleName = fileName + std::string(ABExtension);
    // For "ui" this is "ui.ab", or with isPlatform the same name inside the platform folder.
    std::string relative =
        isPlatform ? (fs::path(LauncherSettings::Platform) / bundleName).string() : bundleName;
    std::string outPath = (fs::path(LauncherSettings::OutDir) / relative).string();
    std::error_code ec;
    if (fs::exists(outPath, ec)) {
        isLocal = false;
        return LauncherPaths::OutFilePrefix() + outPath;
    }
    isLocal = true;
    // The replacement names apply to packaged files only. The lookup uses the name with its
    // extension but without the platform folder, and a name that is not in the map is used
    // unchanged.
    auto mapped = FirstResource::FirstResReplaceDic.find(bundleName);
    std::string name = mapped != FirstResource::FirstResReplaceDic.end() ? mapped->second : bundleName;
    std::string root = LauncherPaths::GetStreamingAssetsPathNoTarget();
    // The root is joined without a separator, so it has to end with one.
    return isPlatform ? root + LauncherSettings::Platform + "/" + name : root + name;
}

// ---- verified writes ------------------------------------------------------------------------------

namespace {

// The body of a finished download, or none (with the failure logged and recorded under failCode).
std::optional<Bytes> downloadedBytes(const std::shared_ptr<WebRequest>& www, int failCode,
                                     std::string& address) {
    // Kept before the request is disposed, so that callers can still name the address in their
    // messages.
    address = www ? www->url() : std::string{};
    std::optional<Bytes> bytes;
    // A null or unfinished request counts as a failed download.
    if (!www || www->isHttpError() || www->isNetworkError() || !www->isDone() ||
        www->result() != WebRequestResult::Success) {
        std::string text =
            fmt::format("{0} download error: {1}", address, www ? www->error() : std::string{});
        debugLog(text);
        FirstRecordMsg::Error(text, failCode, true);
    } else {
        // An empty body is still a value, so it goes on to the CRC check instead of counting as a
        // failed download.
        bytes = www->takeData();
    }
    // Happens on success too, so callers must not read from the request after this function.
    if (www) www->dispose();
    return bytes;
}

void reportOutCrcError(const std::string& path, const std::string& crc, const std::string& needCRC) {
    std::string text = fmt::format("{0} crc error! down:{1}  need:{2}", path, crc, needCRC);
    debugLog(text);
    FirstRecordMsg::Error(text, MsgType::CrcError, true);
}

// Flushes overlap on the disk, so a few writers at once keep it busy without crowding the machine.
constexpr std::size_t DurableWriteThreads = 8;

}  // namespace

// Does not wait: the request must already be finished, or the result is 1. The order is download
// check, CRC check, callback, write, so nothing is loaded or stored from a body with the wrong
// CRC.
int UpdateWork::WriteHttpAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                               const std::string& needCRC, const TextCallback& diskFullCallback, bool isTmp,
                               const BundleCallback& callback, bool isPlatform) {
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail, address);
    if (!bytes) return 1;
    std::string crc = CrcText::CRC32string(*bytes);
    // The two are compared as text, so needCRC must be spelled exactly as CRC32string writes it.
    if (crc != needCRC) {
        std::string text = fmt::format("{0} crc error! down:{1}  need:{2} len:{3} url:{4}", path, crc,
                                       needCRC, bytes->size(), address);
        debugLog(text);
        FirstRecordMsg::Error(text, MsgType::CrcError, true);
        return 2;
    }
    // The bundle is handed over before the write, so the callback may already have it when the
    // result is 3. It can be null if the bytes do not open as a bundle.
    if (callback) callback(AssetBundle::loadFromMemory(*bytes, nullptr, path));
    // With isTmp set, isPlatform has no effect.
    bool written = isTmp ? WriteTmpFile(path, *bytes, diskFullCallback)
                         : WriteOutFile(path, *bytes, diskFullCallback, isPlatform);
    return written ? 0 : 3;
}

// Follows the same steps as WriteHttpAsset, but writes only to TargetPath and records a failed
// download under a different code.
int UpdateWork::WriteHttpOutAsset(const std::shared_ptr<WebRequest>& www, const std::string& path,
                                  const std::string& needCRC, const TextCallback& diskFullCallback,
                                  const BundleCallback& callback) {
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail2, address);
    if (!bytes) return 1;
    std::string crc = CrcText::CRC32string(*bytes);
    if (crc != needCRC) {
        reportOutCrcError(path, crc, needCRC);
        return 2;
    }
    if (callback) callback(AssetBundle::loadFromMemory(*bytes, nullptr, path));
    return WriteOutFile(path, *bytes, diskFullCallback, true) ? 0 : 3;
}

void UpdateWork::WriteHttpOutAssetAsync(const std::shared_ptr<WebRequest>& www, const std::string& path,
                                        const std::string& needCRC, TextCallback diskFullCallback,
                                        ResultCallback done, std::function<void()> downloaded) {
    startCoroutine(VerifyAndWriteOut(www, path, needCRC, std::move(diskFullCallback), std::move(done),
                                     std::move(downloaded)));
}

Routine UpdateWork::VerifyAndWriteOut(std::shared_ptr<WebRequest> www, std::string path, std::string needCRC,
                                      TextCallback diskFullCallback, ResultCallback done,
                                      std::function<void()> downloaded) {
    if (www && !www->isSent()) www->send();
    // A null request skips the wait and is then reported by downloadedBytes as result 1.
    if (www) co_await *www;
    std::string address;
    std::optional<Bytes> bytes = downloadedBytes(www, MsgType::DownLoadNetFileFail2, address);
    if (!bytes) {
        // On this early exit and the next one, downloaded is not called, so a caller that chains
        // downloads must also move on from done.
        if (done) done(1);
        co_return;
    }
    fs::path target;
    // A name that leaves the target folder is refused here, before a writer is made or any work is
    // queued.
    try {
        target = SafeFiles::Inside(LauncherSettings::TargetPath, path);
    } catch (const std::exception& e) {
        ReportWriteFailure(e, path, diskFullCallback);
        if (done) done(3);
        co_return;
    }
    if (!_writer)
        // The temporaries lie in the out folder, so a start after a killed run removes what was left.
        _writer = std::make_shared<DurableWriter>(Engine::current().mainThreadQueue(), DurableWriteThreads,
                                                  fs::path(LauncherSettings::TargetPath) / ".writing");
    // The write can finish after this component is gone, so the lambda holds a Ref it can test
    // instead of this. The other values are captured by copy because this routine ends before the
    // write does.
    Ref<UpdateWork> self(this);
    // The writer follows the target's links and refuses one that leaves the data folder, as
    // InDataFolder does, before it looks at the bytes.
    _writer->submit(
        std::move(target), std::move(*bytes), needCRC,
        [self, path, needCRC, diskFullCallback, done](const DurableWriter::Outcome& outcome) {
            int result = 0;
            // Tested before the CRC, so an outcome with a write failure gives 3 whatever
            // crcMatched says.
            if (outcome.writeFailure) {
                result = 3;
                try {
                    // Rethrowing is the way to get from the stored exception_ptr back to an
                    // exception that ReportWriteFailure can take.
                    std::rethrow_exception(outcome.writeFailure);
                } catch (const std::exception& e) {
                    // Without the component the error record is left out, but the caller's
                    // disk-full callback still hears of the failure.
                    if (UpdateWork* work = self.get())
                        work->ReportWriteFailure(e, path, diskFullCallback);
                    else if (diskFullCallback)
                        diskFullCallback(e.what());
                }
            } else if (!outcome.crcMatched) {
                reportOutCrcError(path, outcome.crc, needCRC);
                result = 2;
            }
            // Called even if the component is gone, so what it captures must not depend on the
            // component being alive.
            if (done) done(result);
        },
        fs::path(LauncherHost::PersistentDataPath()));
    if (downloaded) downloaded();
}

// Stops at the first failure, leaving the files already copied in place. An empty list gives true,
// and the staged originals are not removed.
bool UpdateWork::CopyOutTmpFile(const std::vector<std::string>& fileList) {
    try {
        for (const std::string& name : fileList) {
            fs::path destination = InDataFolder(SafeFiles::Inside(LauncherSettings::TargetPath, name));
            fs::path source = InDataFolder(SafeFiles::Inside(LauncherSettings::OutTmpPath, name), true);
            fs::create_directories(destination.parent_path());
            // Each file is read whole into memory before its destination is written.
            SafeFiles::WriteAtomic(destination, ReadFileBytes(source));
        }
        return true;
    } catch (const std::exception& e) {
        SendFileException(e, "", MsgType::HandleFileException);
        return false;
    }
}

}  // namespace qelt
