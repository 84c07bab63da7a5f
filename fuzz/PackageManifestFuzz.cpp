// The manifest of an installed package as any text: a package whose manifest is not a JSON object is
// refused, and an accepted one names the package and product its "id" and "name" texts give.
#include <zip.h>

#include <nlohmann/json.hpp>

#include "engine/io/PackageArchive.h"
#include "fuzz/support/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = qelt::FuzzHost::instance().dataFolder() / "manifest.apk";
    {
        int code = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!archive) return 0;
        zip_source_t* manifest = zip_source_buffer(archive, data, size, 0);
        zip_source_t* asset = zip_source_buffer(archive, "id=x\n", 5, 0);
        if (zip_file_add(archive, "manifest.json", manifest, ZIP_FL_OVERWRITE) < 0) zip_source_free(manifest);
        if (zip_file_add(archive, "assets/gameDefine.txt", asset, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(asset);
        if (zip_close(archive) < 0) {
            zip_discard(archive);
            return 0;
        }
    }

    std::string error;
    auto package = qelt::PackageArchive::open(file, &error);
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    qelt::FuzzHost::check(static_cast<bool>(package) == (!json.is_discarded() && json.is_object()));
    if (!package) return 0;
    auto text = [&](const char* name) {
        auto it = json.find(name);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string{};
    };
    qelt::FuzzHost::check(package->packageId() == text("id"));
    qelt::FuzzHost::check(package->productName() == text("name"));
    qelt::FuzzHost::check(package->read("assets/gameDefine.txt").has_value());
    return 0;
}
