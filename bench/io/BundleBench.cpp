// Opening a bundle of 1,000 text assets (the size of a script bundle) and taking every asset; and
// writing and opening bundles of 1k, 10k and 100k small assets, whose ns_per_asset should stay flat.
#include "engine/assets/TextAsset.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

namespace {

// The bundle's contents, the name list and the item counts all depend on this value.
constexpr int AssetCount = 1000;

// Script-like texts of a few hundred bytes to a few kilobytes.
qelt::Bytes makeBundle() {
    qelt::AssetBundleWriter writer;
    for (int i = 0; i < AssetCount; ++i) {
        std::string text = "local M = {}\n";
        // Gives 10 to 69 functions: asset 59 has 69, and asset 60 is back to 10.
        for (int line = 0; line < 10 + i % 60; ++line)
            text += "function M.f" + std::to_string(line) + "(a, b) return a * " + std::to_string(i) +
                    " + b end\n";
        writer.addText("Game.Module" + std::to_string(i), text + "return M\n");
    }
    return writer.writeToMemory();
}

// Built on the first call and shared afterwards; callers fetch it before their timed loop, so
// building is not measured.
const qelt::Bytes& bundleBytes() {
    static const qelt::Bytes bytes = makeBundle();
    return bytes;
}

void BM_OpenFromMemoryAndTakeAll(benchmark::State& state) {
    const auto& bytes = bundleBytes();
    for (auto _ : state) {
        auto bundle = qelt::AssetBundle::loadFromMemory(bytes);
        auto texts = bundle->loadAllAssets<qelt::TextAsset>();
        // A bundle that yields fewer or more texts is reported as an error, not as a speed.
        if (texts.size() != AssetCount) state.SkipWithError("assets missing");
        // Unloading is timed, as is the release of the texts and the bundle when the iteration
        // ends.
        bundle->unload(false);
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations() * AssetCount);
    // Counts the size of the whole archive, not of the texts taken out of it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_OpenFromMemoryAndTakeAll)->Unit(benchmark::kMillisecond);

void BM_OpenFromFileAndTakeEachByName(benchmark::State& state) {
    // The process id keeps benchmarks running at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("qelt-bench-" + std::to_string(::getpid()) + ".ab");
    {
        // Copies the in-memory bundle asset by asset into a file with the same names. The scope
        // frees the writer and the source before timing starts.
        qelt::AssetBundleWriter writer;
        auto source = qelt::AssetBundle::loadFromMemory(bundleBytes());
        for (const auto& text : source->loadAllAssets<qelt::TextAsset>())
            writer.addBytes(text->name(), text->bytes());
        writer.writeToFile(path);
    }
    // Built ahead so that making the strings is not timed. The names must match those in
    // makeBundle, since each lookup result is used directly.
    std::vector<std::string> names;
    for (int i = 0; i < AssetCount; ++i) names.push_back("Game.Module" + std::to_string(i));
    for (auto _ : state) {
        auto bundle = qelt::AssetBundle::loadFromFile(path);
        std::size_t total = 0;
        for (const auto& name : names) total += bundle->loadAsset<qelt::TextAsset>(name)->bytes().size();
        bundle->unload(false);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * AssetCount);
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenFromFileAndTakeEachByName)->Unit(benchmark::kMillisecond);

// Total assets over elapsed time, inverted to seconds per asset: 10 iterations of 1,000 assets in
// 20 ms give 2e-6, shown as 2u.
void perAsset(benchmark::State& state, std::int64_t count) {
    state.counters["ns_per_asset"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The product makes each text different while keeping it short: 9 bytes for asset 0, 17 for asset
// 99,999.
std::string smallText(std::int64_t i) {
    return "return " + std::to_string(i * 7919) + "\n";
}

// Adding every asset (each name checked against the earlier ones) and building the archive.
void BM_WriteBundle(benchmark::State& state) {
    const auto count = state.range(0);
    std::vector<std::string> names;
    // The running number keeps names unique although the middle part repeats every 97: 0 and 97
    // give Game.Sub0.Module0 and Game.Sub0.Module97.
    for (std::int64_t i = 0; i < count; ++i)
        names.push_back("Game.Sub" + std::to_string(i % 97) + ".Module" + std::to_string(i));
    for (auto _ : state) {
        // A new writer each time, because adding the same names to a used one would no longer
        // measure building from empty.
        qelt::AssetBundleWriter writer;
        for (std::int64_t i = 0; i < count; ++i)
            writer.addText(names[static_cast<std::size_t>(i)], smallText(i));
        auto bytes = writer.writeToMemory();
        benchmark::DoNotOptimize(bytes.data());
    }
    perAsset(state, count);
}
BENCHMARK(BM_WriteBundle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening (reading the archive's directory and the index), without taking the assets.
void BM_OpenBundle(benchmark::State& state) {
    const auto count = state.range(0);
    qelt::AssetBundleWriter writer;
    for (std::int64_t i = 0; i < count; ++i) writer.addText("Game.Module" + std::to_string(i), smallText(i));
    // The archive is built once, outside the loop, and the same bytes are opened in every
    // iteration.
    const qelt::Bytes bytes = writer.writeToMemory();
    for (auto _ : state) {
        auto bundle = qelt::AssetBundle::loadFromMemory(bytes);
        if (!bundle) state.SkipWithError("bundle does not open");
        benchmark::DoNotOptimize(bundle.get());
    }
    perAsset(state, count);
}
BENCHMARK(BM_OpenBundle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
