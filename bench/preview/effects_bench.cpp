// Every effect's average step on a 256 x 128 window against one memcpy of the window surface.
// Prints a ratio table after the benchmarks, slowest first.
#include "preview/effects/effects.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace lumivo;

constexpr int kW = 256, kH = 128;

Surface makePage() {
    Surface p(kW, kH);
    uint32_t state = 12345;
    for (size_t i = 0; i < p.sizeBytes(); ++i)
        p.data()[i] = uint8_t(effects::lcgNext(state));
    return p;
}

void BM_WindowMemcpy(benchmark::State& state) {
    Surface a(kW, kH), b(kW, kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.sizeBytes());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowMemcpy);

void BM_Effect(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const Surface page = makePage();
    Surface surface(kW, kH);
    effects::EffectWindow w;
    w.surface = &surface;
    w.page = &page;
    w.pageWidth = kW;
    w.pageHeight = kH;
    int64_t steps = 0;
    for (auto _ : state) {
        w.code = static_cast<uint16_t>(code);
        const effects::EffectStep fn = effects::startPage(w, 6, 0);
        while (!w.done && w.step < 100000) {
            fn(&w);
            if (!w.done) ++w.step;
            ++steps;
        }
        benchmark::ClobberMemory();
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Effect)->DenseRange(0, 70)->Unit(benchmark::kMicrosecond);

struct Collector : benchmark::ConsoleReporter {
    double memcpyNs = 0;
    std::map<int, double> stepNs;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Adjusted times are in the run's unit; GetTimeUnitMultiplier gives units per second.
            const double perIterNs =
                r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string name = r.benchmark_name();
            if (name.rfind("BM_WindowMemcpy", 0) == 0) {
                memcpyNs = perIterNs;
            } else if (name.rfind("BM_Effect/", 0) == 0) {
                const int code = std::stoi(name.substr(10));
                const auto it = r.counters.find("steps");
                const double steps = it == r.counters.end() ? 1 : double(it->second);
                stepNs[code] = perIterNs / std::max(steps, 1.0);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (collector.memcpyNs <= 0 || collector.stepNs.empty()) return 0;
    std::vector<std::pair<double, int>> ratios;
    for (auto [code, ns] : collector.stepNs)
        ratios.push_back({ns / collector.memcpyNs, code});
    std::sort(ratios.rbegin(), ratios.rend());
    std::printf("\nbaseline: memcpy of the %dx%d window surface = %.0f ns (CPU)\n", kW, kH,
                collector.memcpyNs);
    std::printf("average step / memcpy, slowest first:\n");
    for (auto [ratio, code] : ratios)
        std::printf("  effect %2d: %6.2fx (%.0f ns)%s\n", code, ratio, collector.stepNs[code],
                    ratio > 4 ? "  ABOVE GOAL" : "");
    return 0;
}
