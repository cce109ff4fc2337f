// DrawString throughput against copying the same number of glyph bitmaps with memcpy.
// Reads the font files the build generated beside this program.
#include "controller/fonts/font_library.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace lumivo;

namespace {

constexpr int kChars = 1000;

std::string gbText() {
    std::string t;
    for (int i = 0; i < kChars; ++i) {
        // Walk the level-1 hanzi rows B0-D7 so every glyph is a different one.
        t.push_back(static_cast<char>(0xB0 + (i / 94) % 40));
        t.push_back(static_cast<char>(0xA1 + i % 94));
    }
    return t;
}

std::string asciiText() {
    std::string t;
    for (int i = 0; i < kChars; ++i) t.push_back(static_cast<char>(33 + i % 94));
    return t;
}

// CPU time of this thread, so a busy machine does not count against either side.
double cpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Nanoseconds per glyph to memcpy `glyphBytes` bytes of distinct glyphs out of a font image.
double memcpyNsPerGlyph(std::size_t glyphBytes) {
    std::vector<uint8_t> font(glyphBytes * 8000, 0x5A), out(glyphBytes);
    double best = 1e30;
    for (int rep = 0; rep < 200; ++rep) {
        const double t0 = cpuNs();
        for (int i = 0; i < kChars; ++i) {
            std::memcpy(out.data(), font.data() + static_cast<std::size_t>((i * 37) % 8000) * glyphBytes,
                        glyphBytes);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, (cpuNs() - t0) / kChars);
    }
    return best;
}

void drawString(benchmark::State& state, int fontlib, const std::string& text, int sizeCode,
                std::size_t glyphBytes) {
    auto lib = CreateFontLibrary(6, fontlib, FontFolder());
    const int width = lib->StringWidth(text, static_cast<uint32_t>(sizeCode));
    const int height = kFontSizes[static_cast<std::size_t>(sizeCode)].height;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    PixelTarget target{pixels.data(), width, height, width};
    const double baseline = memcpyNsPerGlyph(glyphBytes);
    double ns = 0;
    for (auto _ : state) {
        const double t0 = cpuNs();
        lib->DrawString(target, width, 0, 0, text, static_cast<uint32_t>(sizeCode), 0xFFFFFF);
        benchmark::DoNotOptimize(pixels.data());
        ns += cpuNs() - t0;
    }
    state.SetItemsProcessed(state.iterations() * kChars);
    const double perGlyph = ns / static_cast<double>(state.iterations() * kChars);
    state.counters["ns_per_glyph"] = perGlyph;
    state.counters["memcpy_ns_per_glyph"] = baseline;
    state.counters["x_memcpy"] = perGlyph / baseline;
}

void BM_DrawString_GB2312_16(benchmark::State& s) { drawString(s, 1, gbText(), 2, 32); }
void BM_DrawString_GB2312_32(benchmark::State& s) { drawString(s, 1, gbText(), 4, 128); }
void BM_DrawString_ASCII_16(benchmark::State& s) { drawString(s, 0, asciiText(), 2, 16); }

} // namespace

BENCHMARK(BM_DrawString_GB2312_16);
BENCHMARK(BM_DrawString_GB2312_32);
BENCHMARK(BM_DrawString_ASCII_16);
