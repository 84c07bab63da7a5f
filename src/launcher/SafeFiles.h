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
    // Throws std::filesystem::filesystem_error on failure (the temporary file is removed).
    static void WriteAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
    // `base` + `relative`, refusing (with std::invalid_argument) a relative path that is absolute,
    // empty, or climbs out of base.
    static std::filesystem::path Inside(const std::filesystem::path& base, std::string_view relative);
    // Refuses (with std::invalid_argument) a folder that does not lie inside `root`.
    static void RequireWithin(const std::filesystem::path& root, const std::filesystem::path& folder);
};

} // namespace qelt
