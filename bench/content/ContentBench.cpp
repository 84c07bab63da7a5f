// CRC-32 throughput against zlib's crc32 on the same buffers in the same run, and the Lua bundle
// masking throughput. After the table, the CRC speed ratio to zlib is printed per buffer size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "src/content/Crc32.h"
#include "src/content/Masking.h"

namespace {

const std::vector<std::uint8_t>& buffer() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> bytes((16 << 20) + 64);
        std::mt19937 random(1);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return data;
}

// An odd offset, so that neither side profits from an aligned start.
constexpr std::size_t offset = 3;

void BM_Crc32Qelt(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state)
        benchmark::DoNotOptimize(qelt::Crc32::compute(std::span<const std::uint8_t>(data, n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data, static_cast<uInt>(n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_Crc32Portable(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* data = buffer().data() + offset;
    for (auto _ : state)
        benchmark::DoNotOptimize(qelt::Crc32::updatePortable(0, std::span<const std::uint8_t>(data, n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void BM_MaskData(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> data(buffer().begin(), buffer().begin() + static_cast<std::ptrdiff_t>(n));
    for (auto _ : state) {
        qelt::Masking::_MaskData(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : {64, 1024, 64 << 10, 1 << 20, 16 << 20}) b->Arg(n);
}

BENCHMARK(BM_Crc32Qelt)->Apply(sizes);
BENCHMARK(BM_Crc32Zlib)->Apply(sizes);
BENCHMARK(BM_Crc32Portable)->Apply(sizes);
BENCHMARK(BM_MaskData)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Keeps the byte rates of the runs so that the ratio to zlib can be printed at the end. Runs are
// keyed by function and argument, without the repetition suffix; with repetitions the ratio is
// taken from the medians (the reported median aggregate, or the median of the repetitions when
// only those were reported).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            Rates& rates = rates_[run.run_name.function_name + "/" + run.run_name.args];
            if (run.run_type == Run::RT_Iteration)
                rates.each.push_back(rate->second.value);
            else if (run.aggregate_name == "median")
                rates.median = rate->second.value;
        }
    }

    void printRatios() const {
        std::printf(
            "\nCRC-32 speed relative to zlib crc32 (same buffers, same run, medians of repetitions):\n");
        std::map<long long, double> bySize;
        const std::string qeltPrefix = "BM_Crc32Qelt/";
        for (const auto& [name, rates] : rates_)
            if (name.rfind(qeltPrefix, 0) == 0)
                bySize[std::stoll(name.substr(qeltPrefix.size()))] = rates.value();
        for (const auto& [bytes, rate] : bySize) {
            std::string size = std::to_string(bytes);
            double zlib = rateOf("BM_Crc32Zlib/" + size);
            double portable = rateOf("BM_Crc32Portable/" + size);
            if (zlib <= 0 || rate <= 0) continue;
            std::printf("  %10s bytes: qelt %.2f GB/s, zlib %.2f GB/s, ratio %.2fx", size.c_str(), rate / 1e9,
                        zlib / 1e9, rate / zlib);
            if (portable > 0) std::printf(" (table path %.2fx)", portable / zlib);
            std::printf("\n");
        }
        std::printf("  carry-less multiplication in use: %s\n",
                    qelt::Crc32::hasAcceleration() ? "yes" : "no");
    }

private:
    struct Rates {
        std::vector<double> each;
        double median = -1;
        double value() const {
            if (median >= 0 || each.empty()) return median;
            std::vector<double> sorted = each;
            std::sort(sorted.begin(), sorted.end());
            std::size_t n = sorted.size();
            return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
    };

    double rateOf(const std::string& name) const {
        auto it = rates_.find(name);
        return it == rates_.end() ? -1 : it->second.value();
    }

    std::map<std::string, Rates> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The three paths must agree on every measured size, or the speeds compare different work.
    for (std::size_t n : {std::size_t{64}, std::size_t{1024}, std::size_t{64} << 10, std::size_t{1} << 20,
                          std::size_t{16} << 20}) {
        std::span<const std::uint8_t> data(buffer().data() + offset, n);
        const auto zlib = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(n)));
        if (qelt::Crc32::compute(data) != zlib || qelt::Crc32::updatePortable(0, data) != zlib) {
            std::fprintf(stderr, "CRC-32 of %zu bytes differs from zlib's\n", n);
            return 1;
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
