// Corrupt installed packages must be refused or read without faults, every entry included. An input
// that starts with 'P' describes the assets of a bundle (see FuzzAssets) that a well-formed package
// carries as the launcher does, plain and masked, so that mutations reach what the bundles hold; any
// other input is the package file itself.
#include "engine/io/AssetBundle.h"
#include "engine/io/PackageArchive.h"
#include "engine/io/PackageWriter.h"
#include "fuzz/support/FuzzAssets.h"
#include "fuzz/support/FuzzHost.h"
#include "src/content/Masking.h"

namespace {

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::FuzzHost& host = qelt::FuzzHost::instance();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::filesystem::path file;
    if (!input.empty() && input.front() == 'P') {
        qelt::Bytes bundle = qelt::FuzzAssets::buildBundle(input.substr(1));
        qelt::Bytes masked = bundle;
        qelt::Masking::_MaskData(masked);
        qelt::PackageWriter writer("com.qelt.fuzz", "Fuzz");
        writer.addAsset("gameDefine.txt", qelt::toBytes("id=Android_fuzz\n"));
        writer.addAsset("lib/ttffont/gamefont.ab", std::move(bundle));
        writer.addAsset("lua_first.ab", std::move(masked));
        file = host.dataFolder() / "built.apk";
        if (!writer.write(file)) return 0;
    } else {
        file = host.writeScratch("input.apk", {data, size});
    }

    std::string error;
    if (auto archive = qelt::PackageArchive::open(file, &error)) {
        for (const std::string& entry : archive->entries()) {
            std::optional<qelt::Bytes> bytes = archive->read(entry, &error);
            if (!bytes || !endsWith(entry, ".ab")) continue;
            if (endsWith(entry, "lua_first.ab")) qelt::Masking::_MaskData(*bytes);
            if (auto bundle = qelt::AssetBundle::loadFromMemory(std::move(*bytes), &error, entry))
                qelt::FuzzAssets::exercise(*bundle);
        }
        qelt::FuzzHost::check(!archive->read("assets/../../etc/passwd", &error));
    }
    return 0;
}
