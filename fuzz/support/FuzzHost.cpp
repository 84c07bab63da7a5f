/*
 * Sets up one engine for the process around a scratch folder named after the process id, and takes
 * it down again. Construction silences output, empties the folder, creates the engine and points
 * its paths there before opening the settings. Destruction closes the settings, then the engine,
 * and deletes the folder last.
 */
#include "fuzz/support/FuzzHost.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/io/SettingsStore.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherPaths.h"

namespace qelt {

FuzzHost& FuzzHost::instance() {
    static FuzzHost host;
    return host;
}

FuzzHost::FuzzHost()
    : dataFolder_(std::filesystem::temp_directory_path() / ("qelt_fuzz_" + std::to_string(::getpid()))) {
    silence();
    // A folder left by an earlier process with the same id would carry its files into this run.
    std::filesystem::remove_all(dataFolder_);
    std::filesystem::create_directories(dataFolder_);
    engine_ = std::make_unique<Engine>(std::make_unique<ManualClock>());
    engine_->console().setSink({});
    engine_->application().setPersistentDataPath(dataFolder_.string() + "/");
    engine_->application().setDataPath((dataFolder_ / "client.apk").string());
    engine_->application().setIdentifier("com.qelt.fuzz");
    SettingsStore::openCurrent(dataFolder_);
    LauncherPaths::ResetOutPaths();
}

FuzzHost::~FuzzHost() {
    SettingsStore::closeCurrent();
    engine_.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dataFolder_, ignored);
}

std::filesystem::path FuzzHost::writeScratch(std::string_view name,
                                             std::span<const std::uint8_t> bytes) const {
    std::filesystem::path file = dataFolder_ / name;
    // Truncating drops the previous content, so a shorter input leaves no tail of a longer one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void FuzzHost::silence() {
    DiagnosticsSettings::IsShowLog = false;
    Log::LogLevel = Log::ERROR + 1;
}

void FuzzHost::check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace qelt
