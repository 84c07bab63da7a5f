/*
 * Replaces files in one step and checks by their text that paths stay below a given folder.
 * WriteAtomic fills a temporary file beside the target and renames it over the target, so a reader
 * sees the old content or the new, not a part. Inside and RequireWithin compare normalized paths
 * without consulting the disk, and throw on refusal.
 */
#include "src/launcher/SafeFiles.h"

#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace qelt {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::string temporaryName(const fs::path& target)
{
    // One generator per thread, so no lock is needed. The name stays in the target's folder
    // because a rename can't cross file systems.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + target.filename().string() + "." + std::to_string(random() & 0xffffffffu) + ".part";
}

bool lexicallyWithin(const fs::path& root, const fs::path& path)
{
    fs::path normalRoot = root.lexically_normal();
    fs::path normalPath = path.lexically_normal();
    // Drops a trailing slash, so "/data/" and "/data" count as the same root.
    if (!normalRoot.empty() && !normalRoot.has_filename())
        normalRoot = normalRoot.parent_path();
    fs::path rel = normalPath.lexically_relative(normalRoot);
    if (rel.empty())
        return false;
    // Compares whole components: from "/data", "/data2/x" is "../data2/x" and is refused, while
    // the root itself is "." and passes.
    return *rel.begin() != "..";
}

} // namespace

void SafeFiles::WriteAtomic(const fs::path& target, std::span<const std::uint8_t> bytes)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::path temp = folder / temporaryName(target);
    // O_EXCL makes the call fail if the name exists, so another file is never overwritten. The
    // folder must exist already.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create file", temp, errno);
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first, since close and unlink may change errno. A write of zero bytes sets
            // none and is reported as a full disk.
            int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            fail("cannot write file", target, error);
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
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
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail("cannot replace file", target, error);
    }
    // The rename itself must reach the disk too, or a power cut may bring back the old name.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored, as the target has already been replaced.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

fs::path SafeFiles::Inside(const fs::path& base, std::string_view relative)
{
    fs::path rel(relative);
    // Joining an absolute path with / would discard the base altogether.
    if (relative.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        throw std::invalid_argument("refused path outside its folder: " + std::string(relative));
    fs::path normal = rel.lexically_normal();
    // "a/../b.txt" becomes "b.txt" and passes; "a/../../b" starts with ".." and "a/.." is the base
    // itself, so both are refused.
    if (normal.empty() || *normal.begin() == ".." || normal == ".")
        throw std::invalid_argument("refused path outside its folder: " + std::string(relative));
    return base / normal;
}

void SafeFiles::RequireWithin(const fs::path& root, const fs::path& folder)
{
    if (root.empty() || !folder.is_absolute() || !lexicallyWithin(root, folder))
        throw std::invalid_argument("refused folder outside the data folder: " + folder.string());
}

} // namespace qelt
