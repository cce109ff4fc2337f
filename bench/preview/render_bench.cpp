// One render pass of the preview on a 512 x 128 screen with 10 windows, full colour (COLOR 119)
// and reduced (palettes 1, 3, 7; 113 red only), against a memcpy of the canvas's drawing image;
// and the canvas's flush alone, which does the reduction.
#include "preview/player/play_engine.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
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

constexpr int kColors[] = {119, 1, 3, 7, 113};

struct Scene {
    ManualTickClock clock{1000};
    ScreenCanvas canvas;
    PlayEngine engine{canvas, clock};
    explicit Scene(uint16_t color) {
        canvas.setUp(6, kW, kH, color);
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

// The drawing image (noise) to the display image. A reducing flush leaves the drawing image as
// it was; a full-colour one swaps the two images, which costs the same whatever they hold.
void BM_CanvasFlush(benchmark::State& state) {
    ScreenCanvas canvas;
    canvas.setUp(6, kW, kH, static_cast<uint16_t>(state.range(0)));
    uint32_t seed = 99;
    for (size_t i = 0; i < canvas.drawing().sizeBytes(); ++i)
        canvas.drawing().data()[i] = uint8_t(effects::lcgNext(seed));
    for (auto _ : state) {
        canvas.flush();
        benchmark::ClobberMemory();
    }
}

// A frame in which no window is due: every window presented, borders drawn, flushed.
void BM_RenderPass(benchmark::State& state) {
    Scene s(static_cast<uint16_t>(state.range(0)));
    s.engine.render();
    s.engine.advance(); // step 0 drawn; nothing is due until the clock moves
    for (auto _ : state) {
        s.engine.render();
        benchmark::ClobberMemory();
    }
}

// A frame in which every window draws an effect step ("Instant": the whole window) as well.
void BM_RenderPassAllWindowsStepping(benchmark::State& state) {
    Scene s(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
        s.engine.render();
        benchmark::ClobberMemory();
    }
}
void colors(benchmark::internal::Benchmark* b) {
    b->ArgName("COLOR");
    for (int c : kColors)
        b->Arg(c);
}
BENCHMARK(BM_CanvasFlush)->Apply(colors);
BENCHMARK(BM_RenderPass)->Apply(colors);
BENCHMARK(BM_RenderPassAllWindowsStepping)->Apply(colors);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    const double base = c.median("BM_CanvasMemcpy");
    if (base <= 0) return 0;
    std::printf("\nmedians; baseline: memcpy of the %dx%d canvas = %.0f ns (CPU)\n", kW, kH, base);
    std::printf("  %-32s %8s %10s %14s\n", "", "COLOR", "/ memcpy", "/ full colour");
    for (const char* name :
         {"BM_CanvasFlush", "BM_RenderPass", "BM_RenderPassAllWindowsStepping"}) {
        const double full = c.median(std::string(name) + "/COLOR:119");
        for (int color : kColors) {
            const double ns = c.median(std::string(name) + "/COLOR:" + std::to_string(color));
            if (ns <= 0) continue;
            std::printf("  %-32s %8d %9.2fx", name, color, ns / base);
            // A full-colour flush is a swap: no ratio against it.
            if (full > 0 && std::string(name) != "BM_CanvasFlush")
                std::printf(" %13.2fx", ns / full);
            std::printf("\n");
        }
    }
    return 0;
}
