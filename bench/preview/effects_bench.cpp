// Every effect's average step on a 256 x 128 window against one memcpy of the window surface.
// Prints a ratio table after the benchmarks, slowest first.
#include "preview/effects/effects.h"
#include "support/median_collector.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace lumivo;

// The window size used both by every effect and by the memcpy baseline.
constexpr int kW = 256, kH = 128;

// Seeded with a fixed value, so every run draws the same page.
Surface makePage() {
    Surface p(kW, kH);
    uint32_t state = 12345;
    for (size_t i = 0; i < p.sizeBytes(); ++i)
        p.data()[i] = uint8_t(effects::lcgNext(state));
    return p;
}

void BM_WindowMemcpy(benchmark::State& state) {
    // The surfaces are left unfilled; a memcpy costs the same whatever they hold.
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
        // The effect code is set before every startPage.
        w.code = static_cast<uint16_t>(code);
        const effects::EffectStep fn = effects::startPage(w, 6, 0);
        // Runs until the effect reports done, capped at 100000 steps. step advances only while the
        // effect is not done, and steps counts every call, including the last one.
        while (!w.done && w.step < 100000) {
            fn(&w);
            if (!w.done) ++w.step;
            ++steps;
        }
        benchmark::ClobberMemory();
    }
    // kAvgIterations turns the total into steps per iteration, which perStep in main divides by.
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Effect)->DenseRange(0, 70)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double memcpyNs = collector.median("BM_WindowMemcpy");
    if (memcpyNs <= 0) return 0;
    // Time per step: each repetition's time over its own step count, then the median.
    const auto perStep = [](const lumivo::bench::MedianCollector::Sample& s) {
        const auto it = s.counters.find("steps");
        return s.cpuNs / std::max(it == s.counters.end() ? 1.0 : it->second, 1.0);
    };
    std::vector<std::pair<double, int>> ratios;
    for (int code = 0; code <= 70; ++code) {
        const std::string name = "BM_Effect/" + std::to_string(code);
        if (collector.has(name))
            ratios.push_back({collector.median(name, perStep) / memcpyNs, code});
    }
    if (ratios.empty()) return 0;
    // Sorting through reverse iterators puts the largest ratios first.
    std::sort(ratios.rbegin(), ratios.rend());
    std::printf("\nmedians; baseline: memcpy of the %dx%d window surface = %.0f ns (CPU)\n", kW, kH,
                memcpyNs);
    std::printf("average step / memcpy, slowest first:\n");
    for (auto [ratio, code] : ratios)
        std::printf("  effect %2d: %6.2fx (%.0f ns)%s\n", code, ratio, ratio * memcpyNs,
                    ratio > 4 ? "  ABOVE GOAL" : "");
    return 0;
}
