/*
 * Replaces files so that a reader finds either the old content or the complete new one, and checks
 * that a path stays below a given folder. A write creates a temporary file, flushes and closes it,
 * renames it over the target and then flushes the folder if asked; that order is what makes it
 * survive a power cut. Failed writes throw filesystem_error, refused paths throw invalid_argument.
 * The temporary names follow one fixed form, by which the clean-up finds what killed writes left
 * behind.
 */
#include "src/content/SafeFiles.h"

#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelt {

namespace fs = std::filesystem;

namespace {

// The error number is passed in because the close and unlink calls before a throw can overwrite
// errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

constexpr std::string_view TemporarySuffix = ".part";

// For "dir/a.txt" this gives a name such as ".a.txt.123.part"; IsTemporaryName must accept
// whatever is built here.
std::string temporaryName(const fs::path& target) {
    // One generator per thread, so that concurrent writers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + target.filename().string() + "." + std::to_string(random() & 0xffffffffu) +
           std::string(TemporarySuffix);
}

// Writes bytes to a new file `temp` and flushes it; on failure the file is removed and the error
// names `target`.
void writeTemporary(const fs::path& temp, const fs::path& target, std::span<const std::uint8_t> bytes) {
    // O_EXCL makes an existing name, even a link, an error instead of overwriting another writer's
    // file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot create file", temp, errno);
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    // A write may take only part of the bytes, so the loop goes on from where it stopped; empty
    // input skips it and leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported for it.
            int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            fail("cannot write file", target, error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename; otherwise the new name could reach the disk ahead of the content.
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail("cannot flush file", target, error);
    }
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail("cannot close file", target, error);
    }
}

[[noreturn]] void refuse(const fs::path& path, std::string_view why) {
    throw std::invalid_argument("refused path " + std::string(why) + ": " + path.string());
}

// Compares whole names, not characters: "/data2" relative to "/data" is "../data2" and so outside,
// while the root itself gives "." and counts as within.
bool lexicallyWithin(const fs::path& root, const fs::path& path) {
    fs::path normalRoot = root.lexically_normal();
    fs::path normalPath = path.lexically_normal();
    if (!normalRoot.empty() && !normalRoot.has_filename()) normalRoot = normalRoot.parent_path();
    fs::path rel = normalPath.lexically_relative(normalRoot);
    // Empty when the two cannot be related, such as an absolute and a relative path.
    if (rel.empty()) return false;
    return *rel.begin() != "..";
}

}  // namespace

void SafeFiles::WriteAtomic(const fs::path& target, std::span<const std::uint8_t> bytes, bool syncFolder,
                            const fs::path& temporaryFolder) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::path temp = (temporaryFolder.empty() ? folder : temporaryFolder) / temporaryName(target);
    writeTemporary(temp, target, bytes);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        // A target on another file system than the temporaries' folder is written beside itself.
        if (error != EXDEV || temporaryFolder.empty()) fail("cannot replace file", target, error);
        // A rename cannot cross file systems, so all bytes are written and flushed again, under a
        // new name.
        temp = folder / temporaryName(target);
        writeTemporary(temp, target, bytes);
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            error = errno;
            ::unlink(temp.c_str());
            fail("cannot replace file", target, error);
        }
    }
    // The rename itself must reach the disk too, or a power cut may bring back the old name.
    if (syncFolder) SyncFolder(folder);
}

bool SafeFiles::SyncFolder(const fs::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

fs::path SafeFiles::Inside(const fs::path& base, std::string_view relative) {
    fs::path rel(relative);
    if (relative.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        throw std::invalid_argument("refused path outside its folder: " + std::string(relative));
    // Normalised before the check: "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and
    // is refused. Links are not looked at here.
    fs::path normal = rel.lexically_normal();
    if (normal.empty() || *normal.begin() == ".." || normal == ".")
        throw std::invalid_argument("refused path outside its folder: " + std::string(relative));
    return base / normal;
}

fs::path SafeFiles::ResolveWithin(const fs::path& root, const fs::path& path, bool followLast) {
    if (root.empty() || !path.is_absolute()) refuse(path, "outside the data folder");
    std::error_code ec;
    // The root is resolved too, since a root reached through a link would otherwise never match
    // the resolved path.
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) refuse(path, "under an unreadable data folder");

    // Walked one name at a time as the system does, so that ".." after a link climbs from where
    // the link leads, not from where it stands.
    const fs::path relative = path.relative_path();
    std::vector<fs::path> parts(relative.begin(), relative.end());
    while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
    fs::path resolved = path.root_path();
    bool missing = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const fs::path& part = parts[i];
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        fs::path next = resolved / part;
        const bool last = i + 1 == parts.size();
        if (!missing && (followLast || !last)) {
            fs::file_status status = fs::symlink_status(next, ec);
            if (fs::is_symlink(status)) {
                // Follows a whole chain of links at once. With "a" in the root linking to
                // "/other", "a/x" becomes "/other/x" and fails the final check.
                next = fs::canonical(next, ec);
                if (ec) refuse(path, "through a link that leads nowhere");
            } else if (!fs::exists(status)) {
                // From here on names are appended without a look-up, so a target whose folders do
                // not exist yet can still be resolved.
                missing = true;
            }
        }
        resolved = std::move(next);
    }
    if (!lexicallyWithin(realRoot, resolved)) refuse(path, "outside the data folder");
    return resolved;
}

bool SafeFiles::IsTemporaryName(std::string_view name) {
    // "." + the target's name + "." + decimal digits + ".part"
    if (name.size() < 1 + 1 + 1 + 1 + TemporarySuffix.size() || name.front() != '.' ||
        !name.ends_with(TemporarySuffix))
        return false;
    name.remove_suffix(TemporarySuffix.size());
    // The last dot is taken because the target's name may hold dots itself: ".a.txt.123" splits at
    // index 6. An index below 2 would mean an empty target name.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == name.size()) return false;
    for (char c : name.substr(dot + 1))
        if (c < '0' || c > '9') return false;
    return true;
}

// Must not run while a write into the tree is under way, as its temporary file has the same form
// and would be removed.
std::size_t SafeFiles::RemoveTemporaries(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
    // Collected first and removed after the walk, so that the folders do not change under the
    // iterator.
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && IsTemporaryName(it->path().filename().string()))
            found.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const fs::path& file : found)
        if (fs::remove(file, ec)) ++removed;
    return removed;
}

}  // namespace qelt
