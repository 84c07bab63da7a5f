// Corrupt installed packages must be refused or read without faults, every entry included.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/io/PackageArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qelt_fuzz_package_" + std::to_string(::getpid()) + ".apk");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    if (auto archive = qelt::PackageArchive::open(file, &error)) {
        for (const std::string& entry : archive->entries())
            archive->read(entry, &error);
        archive->read("assets/../../etc/passwd", &error);
    }
    return 0;
}
