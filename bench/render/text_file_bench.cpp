// A 1 MB plain text file paged at 128 x 64, against reading its bytes.
#include "base/file_access.h"
#include "playbill/prg_item.h"
#include "render/gui_session.h"
#include "render/textfile/text_file_source.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Builds the sample file only once per process, on first call; the path is kept in a
// function-local static, and later calls return it without rewriting the file.
std::string sampleFile() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "lumivo-bench-1mb.txt";
        std::ofstream out(p, std::ios::binary);
        const std::string line =
            "Rates today\tbuy 7.1234 sell 7.2345 - the quick brown fox jumps\r\n";
        // n counts the bytes written so far, so whole lines are added until at least 1 MiB is
        // written; the file ends on a line boundary.
        for (std::size_t n = 0; n < (1u << 20); n += line.size())
            out << line;
        return p.string();
    }();
    return path;
}

void BM_ReadBytes(benchmark::State& state) {
    const std::string path = sampleFile();
    for (auto _ : state) {
        std::string bytes;
        // The baseline: the whole file read into memory each iteration, up to kTextFileLimit.
        benchmark::DoNotOptimize(lumivo::readWholeFile(path, lumivo::kTextFileLimit, bytes).ok);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_PageWholeFile(benchmark::State& state) {
    lumivo::ensureGuiApplication();
    const std::string path = sampleFile();
    lumivo::tagPrgItem item = lumivo::NewElement(lumivo::LEVEL_ACTOR, nullptr);
    item.actor.ACTTYPE = lumivo::ACT_TEXTFILE;
    lumivo::SetFieldText(item.actor.MEDIA, path);
    item.actor.SHOWTYPE = 1;
    item.actor.LOGFONT = lumivo::DefaultFont("DejaVu Sans");
    item.actor.LOGFONT.height = -12;
    int pages = 0;
    for (auto _ : state) {
        auto source = lumivo::makeTextFileSource();
        pages = 0;
        // A nonzero load means a first page is ready; each true nextPage adds one more page.
        if (source->load(item, 128, 64, 119) != 0) do {
                ++pages;
            } while (source->nextPage());
    }
    // pages is reset at the start of each iteration, so this is the count from the last iteration
    // only.
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PageWholeFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    const double base = c.median("BM_ReadBytes");
    const double paged = c.median("BM_PageWholeFile");
    // A median that is not positive, as when a benchmark was filtered out, suppresses the summary;
    // medians are in nanoseconds, hence the division by 1e6 for milliseconds.
    if (base > 0 && paged > 0)
        std::printf("\nsummary (CPU time, medians): read %.2f ms, paged %.1f ms, %.0fx the read\n",
                    base / 1e6, paged / 1e6, paged / base);
    return 0;
}
