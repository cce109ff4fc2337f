// A 20 KB RTF document (Latin and Chinese, several fonts, sizes, colours and alignments) in
// 64 x 32 pages: read and typeset alone (the baseline), then read, typeset, cut and every page
// drawn, as the preview does for one load. Prints milliseconds per document and the ratio
// of the whole job to typesetting, from medians.
#include "render/gui_session.h"
#include "render/rich/rich_text_source.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace lumivo;

const std::string& document() {
    static const std::string rtf = [] {
        std::string s =
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}"
            "{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f2\\froman DejaVu Serif;}}"
            "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
            "\\red255\\green255\\blue0;}\\viewkind4\\uc1";
        const char* aligns[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        for (int i = 0; s.size() < 20 * 1024; ++i) {
            s += "\\pard";
            s += aligns[i % 4];
            s += "\\f0\\fs" + std::to_string(16 + (i % 3) * 4) + "\\cf" + std::to_string(1 + i % 3);
            s += " Line " + std::to_string(i) +
                 " of the notice: \\b open\\b0  today, \\i until\\i0 "
                 "nine.\\f1\\cf2 \\'c4\\'e3\\'ba\\'c3\\'d6\\'d0\\'ce\\'c4\\f2\\cf3  end.\\par\r\n";
        }
        return s + "}";
    }();
    return rtf;
}

tagPrgItem item(uint16_t effect) {
    tagPrgItem it(LEVEL_ACTOR);
    it.actor.ACTTYPE = ACT_RICHTEXT;
    it.actor.SHOWTYPE = effect;
    const std::string& rtf = document();
    std::vector<uint8_t> block(4);
    const auto n = static_cast<uint32_t>(rtf.size() + 1);
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    block.insert(block.end(), rtf.begin(), rtf.end());
    block.push_back(0);
    // Larger than the editor's 16 KB: this block holds the whole 20 KB document.
    it.contentBlock = std::make_unique<ContentBlock>(block.size(), block);
    return it;
}

void BM_Typeset(benchmark::State& state) {
    ensureGuiApplication();
    const std::string& rtf = document();
    size_t lines = 0;
    for (auto _ : state) {
        rich::RichTextLayout layout;
        layout.load({reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()});
        lines = layout.typeset(state.range(0) == 2 ? 30000 : 64 + 5).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_TypesetCutDraw(benchmark::State& state) {
    ensureGuiApplication();
    const tagPrgItem it = item(state.range(0) == 2 ? 11 : 0);
    size_t pages = 0;
    for (auto _ : state) {
        rich::RichTextSource source;
        pages = 0;
        if (source.load(it, 64, 32, 119) == kLoadPages) ++pages;
        while (source.nextPage())
            ++pages;
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
}

// Argument: the cut (0 pages of whole lines, 2 pieces of the horizontal scrolls).
BENCHMARK(BM_Typeset)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypesetCutDraw)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu bytes of RTF, 64 x 32 pages (medians)\n", document().size());
    for (const char* arg : {"0", "2"}) {
        const double typeset = reporter.median(std::string("BM_Typeset/") + arg) / 1e6;
        const double whole = reporter.median(std::string("BM_TypesetCutDraw/") + arg) / 1e6;
        if (typeset <= 0 || whole <= 0) continue;
        std::printf("%s: typeset %.2f ms, typeset + cut + draw %.2f ms per document, ratio %.2f\n",
                    arg[0] == '0' ? "pages " : "pieces", typeset, whole, whole / typeset);
    }
    benchmark::Shutdown();
    return 0;
}
