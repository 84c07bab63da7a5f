#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qelt {

// File helpers for names that arrive from the content hosts' file lists.
class SafeFiles {
public:
    // Writes through a temporary file in the target's folder, flushed to disk and renamed over the
    // target, so a process killed mid-write leaves either the old file or the complete new one.
    // Throws std::filesystem::filesystem_error on failure (the temporary file is removed). The rename
    // is made durable by a flush of the folder, unless syncFolder is false: the caller then flushes
    // the folder itself before it counts the file as written (one flush may cover many renames).
    // A temporaryFolder, if given, holds the temporary file instead of the target's folder; it must
    // lie on the target's file system (a target elsewhere is written beside itself).
    static void WriteAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            bool syncFolder = true, const std::filesystem::path& temporaryFolder = {});
    // Flushes a folder's entries (the renames into it) to disk; false when that failed.
    static bool SyncFolder(const std::filesystem::path& folder);
    // `base` + `relative`, refusing (with std::invalid_argument) a relative path that is absolute,
    // empty, or climbs out of base.
    static std::filesystem::path Inside(const std::filesystem::path& base, std::string_view relative);
    // The absolute `path` with every link along it resolved, refused (with std::invalid_argument)
    // when it then lies outside `root`, or when a link on the way leads nowhere. With followLast
    // false a link in the last place is kept as it is: it is replaced or removed as a link, which
    // never touches what it points at.
    static std::filesystem::path ResolveWithin(const std::filesystem::path& root,
                                               const std::filesystem::path& path, bool followLast);
    // Whether `name` has the form of WriteAtomic's temporary files.
    static bool IsTemporaryName(std::string_view name);
    // Removes the temporary files that killed writes left anywhere below `folder` (links are not
    // descended). Returns how many were removed; a failure to remove one is skipped.
    static std::size_t RemoveTemporaries(const std::filesystem::path& folder);
};

}  // namespace qelt
