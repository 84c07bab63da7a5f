// Corrupt bundles must be refused or read without faults, assets included.
#include "engine/io/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    auto bundle = qelt::AssetBundle::loadFromMemory(qelt::Bytes(data, data + size), &error);
    if (bundle) {
        for (const std::string& name : bundle->assetNames())
            bundle->loadAsset(name);
        bundle->loadAllAssets();
        bundle->unload(true);
    }
    return 0;
}
