/*
 * Times two pieces of update work: writing a file through SafeFiles, and resolving a relative path
 * together with filling in a root address.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/assets/Bytes.h"
#include "src/content/SafeFiles.h"
#include "src/launcher/UpdateWork.h"

namespace {

namespace fs = std::filesystem;

// Crash-safe writes of downloaded files: temporary file, fsync, rename, folder fsync.
void BM_WriteAtomic(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("bench_updatework_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const qelt::Bytes bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
    // Every iteration writes the same name, so from the second on an existing file is replaced.
    for (auto _ : state) qelt::SafeFiles::WriteAtomic(folder / "asset.ab", bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(folder);
}
// The sizes are 4,096 and 1,048,576 bytes.
BENCHMARK(BM_WriteAtomic)->Arg(4 << 10)->Arg(1 << 20);

// The per-file path work of a script-driven update of thousands of files.
void BM_ResolveAndExpand(benchmark::State& state) {
    const fs::path base = "/data/app/out/Android/";
    for (auto _ : state) {
        benchmark::DoNotOptimize(qelt::SafeFiles::Inside(base, "ui/panels/shop/item_icon_0042.ab"));
        benchmark::DoNotOptimize(
            qelt::UpdateWork::ExpandRoot("https://qelt-cdnres.example/{0}/res/", "13350000000"));
    }
}
BENCHMARK(BM_ResolveAndExpand);

}  // namespace

BENCHMARK_MAIN();
