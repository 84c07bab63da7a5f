#pragma once

#include "engine/assets/Bytes.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace qelt {

// The installed application package: a zip archive whose "assets/" folder holds the launcher files
// and bundles, with "manifest.json" at the root naming the package ("id") and the product ("name"),
// and, for a package whose launcher files are masked, the key text they are masked with ("xorKey").
// Read-only; safe to share between threads.
class PackageArchive {
public:
    static constexpr std::string_view ManifestEntry = "manifest.json";
    static constexpr std::string_view AssetsFolder = "assets/";

    // Opens the archive; null with `error` filled when it is missing, corrupt or truncated.
    static std::shared_ptr<PackageArchive> open(const std::filesystem::path& path,
                                                std::string* error = nullptr);

    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // From the manifest; empty when the archive has none.
    const std::string& packageId() const noexcept { return packageId_; }
    const std::string& productName() const noexcept { return productName_; }
    const std::string& maskKey() const noexcept { return maskKey_; }

    // File entries (folders left out) in archive order; entries whose names escape the archive are never
    // listed.
    const std::vector<std::string>& entries() const noexcept { return entries_; }
    bool exists(std::string_view entry) const;
    // The entry's bytes; nullopt with `error` filled when the name is unsafe, missing, or the data is
    // damaged.
    std::optional<Bytes> read(std::string_view entry, std::string* error = nullptr) const;

    // True for a relative entry name that stays inside the archive: no "..", no leading "/", no "\\",
    // no drive letter, no empty name.
    static bool isSafeEntryName(std::string_view entry);

private:
    PackageArchive() = default;

    std::filesystem::path path_;
    zip* zip_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::string packageId_;
    std::string productName_;
    std::string maskKey_;
};

}  // namespace qelt
