// Corrupt bundles must be refused or read without faults, assets included. An input that starts with
// 'B' describes the assets of a well-formed bundle (see FuzzAssets), so that mutations reach the
// picture, font and template decoding behind the zip checksums; any other input is the bundle itself.
#include "engine/io/AssetBundle.h"
#include "fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    qelt::Bytes bytes = !input.empty() && input.front() == 'B'
                            ? qelt::FuzzAssets::buildBundle(input.substr(1))
                            : qelt::Bytes(data, data + size);
    std::string error;
    if (auto bundle = qelt::AssetBundle::loadFromMemory(std::move(bytes), &error))
        qelt::FuzzAssets::exercise(*bundle);
    return 0;
}
