#pragma once

#include "engine/assets/Bytes.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qelt {

// Builds an installed package (see PackageArchive): the manifest plus every file of an assets folder.
class PackageWriter {
public:
    PackageWriter(std::string packageId, std::string productName);

    // Adds every file under `folder` as "assets/<relative path>"; false with `error` when it cannot be read.
    bool addAssetsFolder(const std::filesystem::path& folder, std::string* error = nullptr);
    // Adds one file as "assets/<entry>"; a later entry of the same name replaces the earlier one.
    // False when the name would escape the assets folder.
    bool addAsset(const std::string& entry, Bytes data);

    // The key text the package's launcher files are XOR-masked with; the manifest carries it, so the
    // client reading the package can unmask them. Empty (the default) for an unmasked package.
    void setMaskKey(std::string key) { maskKey_ = std::move(key); }

    // Writes the archive (through a temporary file, so a failed write leaves no half package).
    bool write(const std::filesystem::path& out, std::string* error = nullptr) const;

    const std::vector<std::pair<std::string, Bytes>>& assets() const noexcept { return assets_; }

private:
    std::string packageId_;
    std::string productName_;
    std::string maskKey_;
    std::vector<std::pair<std::string, Bytes>> assets_;
    // Entry name -> place in assets_, so that a repeated name is found without a pass over the others.
    std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace qelt
