/*
 * Opens a zip read-only and serves its entries by name. open() lists the file entries and picks up
 * optional settings from a manifest, and read() later unpacks a whole entry on demand. Names that
 * could lead outside the package are left out of the list and refused by exists() and read().
 * These two share one libzip handle and take the mutex around each use of it.
 */
#include "engine/io/PackageArchive.h"

#include <nlohmann/json.hpp>
#include "engine/io/ZipSupport.h"

namespace qelt {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool PackageArchive::isSafeEntryName(std::string_view entry) {
    if (entry.empty() || entry.front() == '/') return false;
    // A NUL would cut the name short at c_str(), so the name looked up would differ from the one
    // checked here.
    if (entry.find('\\') != std::string_view::npos || entry.find('\0') != std::string_view::npos)
        return false;
    // Refuses drive prefixes such as "C:".
    if (entry.size() >= 2 && entry[1] == ':') return false;
    std::size_t start = 0;
    // Compares whole path segments: "a/../b" is refused, "a..b" passes. The last segment sets
    // start to size + 1, which ends the loop before substr could throw.
    while (start <= entry.size()) {
        std::size_t end = entry.find('/', start);
        if (end == std::string_view::npos) end = entry.size();
        if (entry.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::shared_ptr<PackageArchive> PackageArchive::open(const std::filesystem::path& path, std::string* error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        setError(error, "cannot open package " + path.string() + ": " + zipsupport::errorText(code));
        return nullptr;
    }
    // From here the package owns the archive, so the early returns below close it through the
    // destructor.
    std::shared_ptr<PackageArchive> package(new PackageArchive());
    package->path_ = path;
    package->zip_ = archive;

    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::string_view view(name);
        // Names ending in a slash are directories.
        if (view.empty() || view.back() == '/' || !isSafeEntryName(view)) continue;
        package->entries_.emplace_back(view);
    }

    // The manifest may be absent, but one that is present and unreadable or not a JSON object
    // fails the open.
    if (package->exists(ManifestEntry)) {
        std::string readError;
        auto manifest = package->read(ManifestEntry, &readError);
        if (!manifest) {
            setError(error, "package " + path.string() + ": " + readError);
            return nullptr;
        }
        // The final false makes bad JSON come back as a discarded value instead of an exception.
        auto json = nlohmann::json::parse(manifest->begin(), manifest->end(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            setError(error, "package " + path.string() + ": manifest.json is not a JSON object");
            return nullptr;
        }
        // A missing or non-string field leaves its member as it was.
        if (auto it = json.find("id"); it != json.end() && it->is_string()) package->packageId_ = *it;
        if (auto it = json.find("name"); it != json.end() && it->is_string()) package->productName_ = *it;
        if (auto it = json.find("xorKey"); it != json.end() && it->is_string()) package->maskKey_ = *it;
    }
    return package;
}

PackageArchive::~PackageArchive() {
    // Discarding closes the archive without trying to write anything back.
    if (zip_) zip_discard(zip_);
}

bool PackageArchive::exists(std::string_view entry) const {
    if (!isSafeEntryName(entry)) return false;
    std::lock_guard lock(mutex_);
    // The copy supplies the terminating NUL that a string_view does not guarantee.
    return zip_name_locate(zip_, std::string(entry).c_str(), 0) >= 0;
}

std::optional<Bytes> PackageArchive::read(std::string_view entry, std::string* error) const {
    if (!isSafeEntryName(entry)) {
        setError(error, "refused entry name that leaves the package: " + std::string(entry));
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    zip_int64_t index = zip_name_locate(zip_, std::string(entry).c_str(), 0);
    if (index < 0) {
        setError(error, "no entry " + std::string(entry) + " in " + path_.string());
        return std::nullopt;
    }
    std::string readError;
    auto bytes = zipsupport::readEntry(zip_, static_cast<zip_uint64_t>(index), &readError);
    // A damaged entry gets a different message from a missing one, and both return nullopt.
    if (!bytes) setError(error, "damaged entry " + std::string(entry) + ": " + readError);
    return bytes;
}

}  // namespace qelt
