// The exported-table reader takes any file: it either hands over rows or throws ConfigTableError,
// never anything else, and a row statement never escapes its walled-off environment.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "src/roguelike/ConfigTableReader.h"

namespace {

// Runs once, from the static in the entry point, and gives the path each input is written to. The
// static engine outlives this call, so the data path set on it still holds when the reader runs.
std::filesystem::path setUp() {
    static std::unique_ptr<qelt::Engine> engine;
    // The process id keeps parallel fuzz processes from overwriting each other's table.
    const auto root =
        std::filesystem::temp_directory_path() / ("qelt-fuzz-table-" + std::to_string(getpid()));
    // The data folder must exist though nothing is put in it, since "data/../table.lua" resolves
    // only through a real folder.
    std::filesystem::create_directories(root / "data");
    engine = std::make_unique<qelt::Engine>(std::make_unique<qelt::ManualClock>(0.0));
    engine->application().setDataPath((root / "data").string());
    qelt::Console::current().setLogEnabled(false);
    return root / "table.lua";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = setUp();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before Read opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    using K = qelt::ConfigTableReader::Kind;
    qelt::ConfigTableReader reader(4);
    try {
        reader.Read(
            "/../table.lua",
            {{"id", K::Integer}, {"name", K::Text}, {"Prefab", K::OptionalText}, {"level", K::Integer, -1}},
            [](const qelt::ConfigTableReader::Row& row) {
                if (row.size() != 4) std::abort();
            });
    } catch (const qelt::ConfigTableError&) {
    }
    return 0;
}
