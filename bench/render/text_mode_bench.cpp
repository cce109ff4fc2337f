// Text-mode pages of a 128 x 32 window in 16-dot GB2312 glyphs (two lines of eight a page),
// against drawing the same glyphs with the font library's DrawString alone. The fonts are read
// from LUMIVO_FONT_DIR when set, else from the program's folder.
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "playbill/prg_item.h"
#include "render/text/text_mode.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace lumivo;

constexpr int kW = 128, kH = 32;
constexpr int kPages = 10;
constexpr int kGlyphsPerLine = kW / 16;
constexpr uint32_t kAttr = 2; // 16 dots

// Two-byte GB2312 codes from the first rows of hanzi: 0xB0A1 onwards.
std::string lineText(int line) {
    std::string s;
    for (int i = 0; i < kGlyphsPerLine; ++i) {
        const int n = line * kGlyphsPerLine + i;
        s += static_cast<char>(0xB0 + n / 94);
        s += static_cast<char>(0xA1 + n % 94);
    }
    return s;
}

tagPrgItem textItem() {
    std::vector<uint8_t> b;
    for (int line = 0; line < kPages * 2; ++line) {
        const std::string t = lineText(line);
        for (std::size_t i = 0; i < t.size(); i += 2)
            b.insert(b.end(), {0x12, static_cast<uint8_t>(t[i]), static_cast<uint8_t>(t[i + 1])});
    }
    const auto cells = b.size() / 3;
    b.insert(b.begin(), {static_cast<uint8_t>(cells & 0xFF), static_cast<uint8_t>(cells >> 8), 3});
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr, {0, 2, 0});
    item.actor.SHOWTYPE = 0;
    item.contentBlock->assign(b);
    return item;
}

void selectFonts() {
    if (const char* dir = std::getenv("LUMIVO_FONT_DIR")) SetFontFolder(dir);
    SelectFontLibrary(6, kCharsetGb2312);
}

// Every page of the item, as the preview asks for them.
void BM_TextModePages(benchmark::State& state) {
    selectFonts();
    const tagPrgItem item = textItem();
    textmode::TextModeSource source;
    int pages = 0;
    for (auto _ : state) {
        if (source.load(item, kW, kH, 119) == kLoadNothing) {
            state.SkipWithError("nothing loaded");
            return;
        }
        pages = 1;
        while (source.nextPage())
            ++pages;
        benchmark::DoNotOptimize(source.page().image.data());
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TextModePages);

// The same glyphs drawn line by line with DrawString into a page-sized target.
void BM_DrawStringAlone(benchmark::State& state) {
    selectFonts();
    const auto font = CurrentFontLibrary();
    std::vector<std::string> lines;
    for (int line = 0; line < kPages * 2; ++line)
        lines.push_back(lineText(line));
    std::vector<uint32_t> pixels(kW * kH);
    PixelTarget target{pixels.data(), kW, kH, kW};
    for (auto _ : state) {
        for (int line = 0; line < kPages * 2; ++line)
            font->DrawString(target, kW, 0, (line % 2) * 16, lines[static_cast<size_t>(line)],
                             kAttr, 0x0000FF);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawStringAlone);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    const double base = c.median("BM_DrawStringAlone");
    const double pages = c.median("BM_TextModePages");
    if (base <= 0 || pages <= 0) return 0;
    // Glyphs that read as empty would make both sides cheap: say so rather than print a ratio.
    {
        selectFonts();
        GlyphBuffer g{};
        if (CurrentFontLibrary()->ReadGlyph(g, 0xB0A1, kAttr) == 0)
            std::printf("\nwarning: no 16-dot GB2312 glyphs found (set LUMIVO_FONT_DIR)\n");
    }
    std::printf("\nmedians (CPU): %d pages of %dx%d, 16-dot GB2312\n", kPages, kW, kH);
    std::printf("  DrawString alone   %10.0f ns\n", base);
    std::printf("  text-mode pages    %10.0f ns   %.2fx (goal: at most 1.5x)\n", pages,
                pages / base);
    return 0;
}
