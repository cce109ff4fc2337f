// One render pass of the preview on a 512 x 128 full-colour screen with 10 windows, against a
// memcpy of the canvas's drawing image.
#include "preview/player/play_engine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace lumivo;

constexpr int kW = 512, kH = 128;

class NoisePages final : public PagedContentSource {
protected:
    int loadFirst(const tagPrgItem&, int w, int h, uint16_t, ContentPage& first) override {
        first.image = Surface(w, h);
        uint32_t state = static_cast<uint32_t>(w * 31 + h);
        for (size_t i = 0; i < first.image.sizeBytes(); ++i)
            first.image.data()[i] = uint8_t(effects::lcgNext(state));
        first.extentWidth = w;
        first.extentHeight = h;
        return kLoadPages;
    }
    bool produceNext(ContentPage&) override { return false; }
};

// Two rows of five windows covering the screen, each with one item; the third has a colour
// key and the fifth a border, as a busy playbill would.
PlayList tenWindows() {
    PlayList list;
    list.push_back(NewElement(LEVEL_PROGRAM, nullptr));
    const int widths[5] = {104, 104, 104, 104, 96};
    for (int row = 0; row < 2; ++row) {
        int x = 0;
        for (int col = 0; col < 5; ++col) {
            tagPrgItem a = NewElement(LEVEL_AREA, nullptr);
            a.area.LEFT = int16_t(x);
            a.area.TOP = int16_t(row * 64);
            a.area.WIDTH = uint16_t(widths[col]);
            a.area.HEIGHT = 64;
            a.area.BORDER = col == 4 ? 0x12 : 0;
            list.push_back(a);
            tagPrgItem i = NewElement(LEVEL_ACTOR, nullptr);
            i.contentBlock.reset();
            i.actor.ACTTYPE = ACT_IMAGE;
            i.actor.SHOWTYPE = 0;
            i.actor.ACTTIME = 5;
            i.actor.TRANSP = col == 2 ? 0xF0 : 0;
            list.push_back(i);
            x += widths[col];
        }
    }
    return list;
}

struct Scene {
    ManualTickClock clock{1000};
    ScreenCanvas canvas;
    PlayEngine engine{canvas, clock};
    Scene() {
        canvas.setUp(6, kW, kH, 119);
        engine.setContentFactory([](const tagPrgItem&) { return std::make_unique<NoisePages>(); });
        engine.setList(tenWindows(), 0);
        engine.loadProgram();
    }
};

void BM_CanvasMemcpy(benchmark::State& state) {
    Surface a(kW, kH), b(kW, kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.sizeBytes());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CanvasMemcpy);

// A frame in which no window is due: every window presented, borders drawn, flushed.
void BM_RenderPass(benchmark::State& state) {
    Scene s;
    s.engine.render();
    s.engine.advance(); // step 0 drawn; nothing is due until the clock moves
    for (auto _ : state) {
        s.engine.render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderPass);

// A frame in which every window draws an effect step ("Instant": the whole window) as well.
void BM_RenderPassAllWindowsStepping(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.engine.render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderPassAllWindowsStepping);

struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, double> cpuNs;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            cpuNs[r.benchmark_name()] =
                r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    const double base = c.cpuNs["BM_CanvasMemcpy"];
    if (base <= 0) return 0;
    std::printf("\nbaseline: memcpy of the %dx%d canvas = %.0f ns (CPU)\n", kW, kH, base);
    for (const char* name : {"BM_RenderPass", "BM_RenderPassAllWindowsStepping"})
        if (c.cpuNs.count(name)) std::printf("  %-32s %.2fx\n", name, c.cpuNs[name] / base);
    return 0;
}
