/*
 * Reads, writes and splits small files for the launcher, and prepares downloads into its platform
 * folder. The public routines that touch the disk catch exceptions at their own boundary and log
 * them, while the internal writeFile throws, so both writing routines share its checks. The
 * message buffer sb lives for the whole process: AppendLine grows it and WriteMsg saves it.
 */
#include "src/launcher/FileRoutines.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/io/WebRequest.h"
#include "src/content/SafeFiles.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

// Replaces the file's whole content; the folder must exist already, since opening a stream creates
// none.
void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A stream need not set errno, and code 0 would describe success, so EIO stands in.
    if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + path);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the stream's buffer, so the check has to come after it: a full disk may show
    // up only here.
    out.close();
    if (!out) throw std::system_error(EIO, std::generic_category(), "cannot write " + path);
}

}  // namespace

void FileRoutines::CreateDirectory(const std::string& path) {
    try {
        // Trailing separators go first because parent_path() of "a/b/" is "a/b", not "a". A lone
        // "/" is kept.
        std::string folder = path;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        if (folder.empty() || fs::is_directory(folder)) return;
        fs::path parent = fs::path(folder).parent_path();
        // create_directory makes one level only, so the parents come first: "a/b/c" recurses to
        // "a/b", then to "a". The comparison ends the recursion at a root, which is its own
        // parent.
        if (!parent.empty() && parent != fs::path(folder)) CreateDirectory(parent.string());
        fs::create_directory(folder);
    } catch (const std::exception& e) {
        Log::Debug("创建" + path + "的时候报错了：" + e.what());
    }
}

void FileRoutines::CreateFileDirectory(const std::string& path) {
    CreateDirectory(fs::path(path).parent_path().string());
}

std::vector<std::string> FileRoutines::ReadAllLines(std::string_view txt) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < txt.size()) {
        // In "a\r\nb" the piece between the two line ends is empty and dropped, so Windows line
        // ends add no blank lines. A last line without a line end is still taken.
        std::size_t end = txt.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = txt.size();
        if (end > start) lines.emplace_back(txt.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> FileRoutines::ReadAllText(const std::string& path) {
    try {
        // A missing file is an ordinary answer and is not logged, unlike the failures below.
        if (!fs::exists(path)) return std::nullopt;
        if (fs::is_directory(path))
            throw std::system_error(EISDIR, std::generic_category(), "cannot read the folder " + path);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + path);
        std::ostringstream text;
        // An empty file sets the fail bit on text, not on in, so it comes back as an empty string
        // and not as none.
        text << in.rdbuf();
        if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
        return std::move(text).str();
    } catch (const std::exception& e) {
        Log::Exception(e);
        return std::nullopt;
    }
}

void FileRoutines::WriteOutText(const std::string& path, std::string_view text) {
    try {
        writeFile(path, text.data(), text.size());
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

void FileRoutines::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff) {
    try {
        writeFile(path, buff.data(), buff.size());
        LauncherLog::WriteLog("WriteBuff: {0} ok!", path);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

void FileRoutines::AppendLine(std::string_view msg) {
    sb += msg;
    sb += '\n';
}

// The buffer is not emptied, so each call rewrites the file with everything appended so far.
// OutDir is joined without a separator and has to end in one.
void FileRoutines::WriteMsg() {
    WriteOutText(LauncherSettings::OutDir + "testmsg.txt", sb);
}

std::shared_ptr<WebRequest> FileRoutines::GetDownloadHandlerFile(const std::string& loadPath,
                                                                 const std::string& outPath) {
    // Declared outside the try so that the return can reach it; it stays null when WebRequest::get
    // throws.
    std::shared_ptr<WebRequest> request;
    try {
        request = WebRequest::get(loadPath);
        // The name comes from a host's file list: it must stay in the platform folder, and no link
        // may carry the body out of the data folder.
        fs::path target =
            SafeFiles::ResolveWithin(LauncherHost::PersistentDataPath(),
                                     SafeFiles::Inside(LauncherSettings::TargetPath, outPath), false);
        request->setDownloadFile(target.string());
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    return request;
}

}  // namespace qelt
