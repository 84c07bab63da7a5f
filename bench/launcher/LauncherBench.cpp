// CRC-32 throughput against zlib's crc32 on the same buffers in the same run, and the Lua bundle
// masking throughput. After the table, the CRC speed ratio to zlib is printed per buffer size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "src/launcher/Crc32.h"
#include "src/launcher/FirstUtil.h"

namespace {

// Filled once, on the first call, and shared read-only from then on. Building it in a
// function-local static keeps the cost out of the timed loops.
const std::vector<std::uint8_t>& buffer()
{
    static const std::vector<std::uint8_t> data = [] {
        // The 64 spare bytes leave room for the odd start: the largest run reads up to byte 3 +
        // 16,777,216, and the vector holds 16,777,280.
        std::vector<std::uint8_t> bytes((16 << 20) + 64);
        // A fixed seed yields the same bytes in every run, so figures from separate runs stay
        // comparable.
        std::mt19937 random(1);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return data;
}

// An odd offset, so that neither side profits from an aligned start.
constexpr std::size_t offset = 3;

void BM_Crc32Qelt(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state)
        benchmark::DoNotOptimize(qelt::FirstUtil::CRC32(std::span<const std::uint8_t>(data, n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_Crc32Zlib(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data, static_cast<uInt>(n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_Crc32Portable(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state)
        benchmark::DoNotOptimize(qelt::Crc32::updatePortable(0, std::span<const std::uint8_t>(data, n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_MaskData(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Masking needs a writable vector of exactly n bytes, while buffer() is const and feeds the
    // CRC runs too, hence the copy. It is not refilled between iterations.
    std::vector<std::uint8_t> data(buffer().begin(), buffer().begin() + static_cast<std::ptrdiff_t>(n));
    for (auto _ : state) {
        qelt::FirstUtil::_MaskData(data);
        // Makes the compiler treat the masked bytes as observed, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// The three CRC benchmarks must keep the same sizes, because printRatios pairs their results by
// the size at the end of the name.
void sizes(benchmark::internal::Benchmark* b)
{
    for (std::int64_t n : {64, 1024, 64 << 10, 1 << 20, 16 << 20})
        b->Arg(n);
}

BENCHMARK(BM_Crc32Qelt)->Apply(sizes);
BENCHMARK(BM_Crc32Zlib)->Apply(sizes);
BENCHMARK(BM_Crc32Portable)->Apply(sizes);
BENCHMARK(BM_MaskData)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Keeps the byte rates of the runs so that the ratio to zlib can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class still prints the usual table; the loop below only picks up rates on the
        // side.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The counter comes from SetBytesProcessed. The map key is the full run name, such as
            // "BM_Crc32Zlib/1024", and a name reported again overwrites the earlier rate.
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                rates_[run.benchmark_name()] = rate->second.value;
        }
    }

    void printRatios() const
    {
        std::printf("\nCRC-32 speed relative to zlib crc32 (same buffers, same run):\n");
        // Numeric keys list the sizes in ascending order; as strings, "1024" would come before
        // "64".
        std::map<long long, double> bySize;
        for (const auto& [name, rate] : rates_)
            if (name.rfind("BM_Crc32Qelt/", 0) == 0)
                bySize[std::stoll(name.substr(std::string("BM_Crc32Qelt/").size()))] = rate;
        for (const auto& [bytes, rate] : bySize) {
            std::string size = std::to_string(bytes);
            auto zlib = rates_.find("BM_Crc32Zlib/" + size);
            auto portable = rates_.find("BM_Crc32Portable/" + size);
            // A command-line filter can leave out the zlib run. Without its rate there is no
            // ratio, and the check also keeps zero out of the divisions below.
            if (zlib == rates_.end() || zlib->second <= 0)
                continue;
            std::printf("  %10s bytes: qelt %.2f GB/s, zlib %.2f GB/s, ratio %.2fx", size.c_str(), rate / 1e9,
                        zlib->second / 1e9, rate / zlib->second);
            if (portable != rates_.end())
                std::printf(" (table path %.2fx)", portable->second / zlib->second);
            std::printf("\n");
        }
        std::printf("  carry-less multiplication in use: %s\n", qelt::Crc32::hasAcceleration() ? "yes" : "no");
    }

private:
    std::map<std::string, double> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever remains is a mistyped or
    // unknown option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the rates are collected while the benchmarks report.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
