#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace qelt {

class Engine;

// What the fuzz targets that need an engine share: one quiet engine per process with a scratch data
// folder and its settings store, so that parsers run as they do inside the client without writing a
// console line per input.
class FuzzHost {
public:
    // Created on first use, kept for the life of the process.
    static FuzzHost& instance();

    Engine& engine() noexcept { return *engine_; }
    const std::filesystem::path& dataFolder() const noexcept { return dataFolder_; }
    // Replaces the content of a scratch file of this process and returns its path.
    std::filesystem::path writeScratch(std::string_view name, std::span<const std::uint8_t> bytes) const;

    // Turns off the launcher's console lines and the log for targets that run without an engine.
    static void silence();
    // Traps (a crash libFuzzer reports) when a promise of the code under test is broken.
    static void check(bool condition);

    ~FuzzHost();

private:
    FuzzHost();

    std::filesystem::path dataFolder_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace qelt
