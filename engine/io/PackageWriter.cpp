/*
 * Gathers a package's files in memory, then writes them and a generated manifest as one zip
 * archive. Files come in singly or from a folder scan, and both ways pass the same name check and
 * end in the same list, whose order becomes the order in the archive. No output is created before
 * the write, which leaves the gathered data unchanged and so can be repeated.
 */
#include "engine/io/PackageWriter.h"
#include "engine/core/Text.h"

#include "engine/io/PackageArchive.h"

#include <zip.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qelt {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Bundles and pictures are compressed already: storing them keeps reads from the package cheap.
bool storeUncompressed(const std::string& entry) {
    auto dot = entry.rfind('.');
    if (dot == std::string::npos) return false;
    // Lower-casing makes "Icon.PNG" match ".png"; a name without a dot has already been left to
    // the default compression.
    const std::string ext = text::toLowerAscii(std::string_view(entry).substr(dot));
    return ext == ".ab" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".ogg" ||
           ext == ".mp3" || ext == ".bank";
}

bool addEntry(zip_t* archive, const std::string& name, const void* data, std::size_t size,
              std::string* error) {
    // The final 0 leaves the buffer with the caller. libzip reads it only when the archive is
    // closed, so the data must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (!source) {
        setError(error, std::string("cannot add ") + name + ": " + zip_strerror(archive));
        return false;
    }
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds, so after a failure it has to
        // be freed here.
        zip_source_free(source);
        setError(error, std::string("cannot add ") + name + ": " + zip_strerror(archive));
        return false;
    }
    if (storeUncompressed(name))
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    return true;
}

}  // namespace

PackageWriter::PackageWriter(std::string packageId, std::string productName)
    : packageId_(std::move(packageId)), productName_(std::move(productName)) {}

bool PackageWriter::addAsset(const std::string& entry, Bytes data) {
    // The name check also turns away an empty name, which back() relies on.
    if (!PackageArchive::isSafeEntryName(entry) || entry.back() == '/') return false;
    // Adding "a", "b" and then "a" again finds position 0 for the third call, so the new bytes
    // replace the old ones in place and the order stays "a", "b".
    auto [at, added] = positions_.try_emplace(entry, assets_.size());
    if (added)
        assets_.emplace_back(entry, std::move(data));
    else
        assets_[at->second].second = std::move(data);
    return true;
}

bool PackageWriter::addAssetsFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        setError(error, "not a folder: " + folder.string());
        return false;
    }
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) {
        setError(error, "cannot list " + folder.string() + ": " + ec.message());
        return false;
    }
    // Directory iteration has no fixed order; sorting gives the same folder the same archive order
    // on each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            setError(error, "cannot read " + file.string());
            return false;
        }
        // generic_string() puts "/" between the parts on every platform, as zip entry names need.
        std::string entry = std::filesystem::relative(file, folder).generic_string();
        if (!addAsset(entry, std::move(data))) {
            setError(error, "unusable file name " + entry);
            return false;
        }
    }
    return true;
}

bool PackageWriter::write(const std::filesystem::path& out, std::string* error) const {
    nlohmann::json fields{{"id", packageId_}, {"name", productName_}};
    if (!maskKey_.empty()) fields["xorKey"] = maskKey_;
    // This string must live until zip_close, because the archive refers to its bytes without
    // copying them.
    std::string manifest = fields.dump(2);
    int code = 0;
    // libzip writes into a temporary file and renames it over `out` only when everything was written.
    zip_t* archive = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        setError(error, "cannot create " + out.string() + ": " + zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    bool ok = addEntry(archive, std::string(PackageArchive::ManifestEntry), manifest.data(), manifest.size(),
                       error);
    for (const auto& [entry, data] : assets_) {
        if (!ok) break;
        ok = addEntry(archive, std::string(PackageArchive::AssetsFolder) + entry, data.data(), data.size(),
                      error);
    }
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) != 0) {
        setError(error, "cannot write " + out.string() + ": " + zip_strerror(archive));
        // A failed zip_close leaves the archive open, so it still has to be discarded, after its
        // error text has been read.
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace qelt
