// Reading and writing a playbill of 10,000 elements, against reading the same bytes with a plain
// file read in the same run (counter x_plain_read = time / plain read time), and parsing lists of
// 1,000, 10,000 and 100,000 elements (counter per_element). After the run a summary gives the
// ratios and the cost per element from the medians (or the single runs without repetitions).
#include "playbill/playbill_file.h"
#include "support/median_collector.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumivo;
// CPU time of this thread: the machine may be shared, and a ratio of wall times would measure
// the neighbours.
struct Clock {
    using time_point = double;
    // Returns seconds as a double, so that differences are durations in seconds.
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

// Built once; only the name, width and height are set.
const tagScreenInfo& Screen() {
    static const tagScreenInfo s = [] {
        tagScreenInfo x;
        SetFieldText(x.SCRNAME, "Bench");
        x.WIDTH = 256;
        x.HEIGHT = 64;
        return x;
    }();
    return s;
}

// A scratch folder, removed at exit.
struct ScratchFolder {
    // The process id in the name keeps concurrent runs apart.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("lumivo-bench-playbill-" + std::to_string(::getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The static is created on first use and removed by its destructor at exit; callers get a copy of
// the path.
std::filesystem::path Folder() {
    static const ScratchFolder dir;
    return dir.path;
}

// Programs of 3 windows x 32 items (100 elements each), every kind of item in turn.
PlayList MakeList(int programs) {
    PlayList l;
    // Media paths point into a media subfolder of the scratch folder; only the path text is stored
    // in the items.
    const std::string media = (Folder() / "media").string() + "/";
    for (int p = 0; p < programs; ++p) {
        tagPrgItem prog = NewElement(LEVEL_PROGRAM, &Screen());
        SetFieldText(prog.program.PRGNAME, "Program " + std::to_string(p));
        l.push_back(prog);
        for (int w = 0; w < 3; ++w) {
            tagPrgItem area = NewElement(LEVEL_AREA, &Screen());
            area.area.LEFT = static_cast<std::int16_t>(w * 64);
            area.area.WIDTH = 64;
            l.push_back(area);
            for (int i = 0; i < 32; ++i) {
                tagPrgItem item = NewElement(LEVEL_ACTOR, &Screen());
                // Kinds cycle through 1 to 11, and the offset by program and window moves each
                // kind to a different item position from window to window.
                const auto kind = static_cast<std::uint16_t>(1 + (p + w + i) % 11);
                item.actor.ACTTYPE = kind;
                // Text items get the default text block, rich-text items keep the block NewElement
                // gave them, and every other kind carries none.
                if (kind == ACT_TEXT)
                    item.contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(2));
                else if (kind != ACT_RICHTEXT)
                    item.contentBlock.reset();
                SetFieldText(item.actor.MEDIA, media + "item_" + std::to_string(i) + ".bmp");
                item.actor.LOGFONT = DefaultFont();
                l.push_back(std::move(item));
            }
        }
    }
    // Renumber runs once, after every element is in the list.
    Renumber(l);
    return l;
}

// 100 programs: 10,000 elements.
const PlayList& List() {
    static const PlayList list = MakeList(100);
    return list;
}

// The file is written once, on first use, and shared by every benchmark.
const std::string& File() {
    static const std::string path = [] {
        const std::string p = (Folder() / "bench.lpl").string();
        SaveListToFile(p, List(), Screen());
        return p;
    }();
    return path;
}

// Finds the size by seeking to the end, then shrinks the buffer to what fread returned; a file
// that fails to open gives an empty vector.
std::vector<std::uint8_t> PlainRead(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// Median time of a plain read of the file, in seconds.
double PlainReadSeconds() {
    // Computed once and shared by every benchmark: with 201 runs, nth_element at index 100 yields
    // the exact median.
    static const double t = [] {
        std::vector<double> runs;
        for (int i = 0; i < 201; ++i) {
            const auto t0 = Clock::now();
            auto bytes = PlainRead(File());
            benchmark::DoNotOptimize(bytes.data());
            runs.push_back(Clock::now() - t0);
        }
        std::nth_element(runs.begin(), runs.begin() + 100, runs.end());
        return runs[100];
    }();
    return t;
}

void Report(benchmark::State& state, Clock::time_point start) {
    // start is taken before the loop, so this is the mean CPU time per iteration. Example: 2 ms
    // per iteration over a 40 us plain read gives x_plain_read 50.
    const double perIteration = (Clock::now() - start) / static_cast<double>(state.iterations());
    state.counters["x_plain_read"] = perIteration / PlainReadSeconds();
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(File()));
    // Counts the size of the playbill file once per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(File())));
}

void BM_PlainRead(benchmark::State& state) {
    // Called first so the 201 calibration reads happen before start is taken, not inside the
    // measured span.
    PlainReadSeconds();
    const auto start = Clock::now();
    for (auto _ : state) {
        auto bytes = PlainRead(File());
        benchmark::DoNotOptimize(bytes.data());
    }
    Report(state, start);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

void BM_ReadPlaybill(benchmark::State& state) {
    PlainReadSeconds();
    const auto start = Clock::now();
    for (auto _ : state) {
        PlayList list;
        // Success is a result of 1 together with all 10,000 elements coming back.
        if (LoadListFromFile(File(), list) != 1 || list.size() != 10000)
            state.SkipWithError("reading failed");
        benchmark::DoNotOptimize(list.data());
    }
    Report(state, start);
}
BENCHMARK(BM_ReadPlaybill)->Unit(benchmark::kMicrosecond);

// The same without the file: parsing bytes already in memory.
void BM_ParsePlaybill(benchmark::State& state) {
    PlainReadSeconds();
    // Read once outside the loop, so only parsing is measured.
    const std::vector<std::uint8_t> bytes = PlainRead(File());
    const auto start = Clock::now();
    for (auto _ : state) {
        PlayList list;
        if (ReadPlaybill(bytes, list, PlaybillReadOptions{}) != 1 || list.size() != 10000)
            state.SkipWithError("reading failed");
        benchmark::DoNotOptimize(list.data());
    }
    Report(state, start);
}
BENCHMARK(BM_ParsePlaybill)->Unit(benchmark::kMicrosecond);

void BM_WritePlaybill(benchmark::State& state) {
    PlainReadSeconds();
    const std::string out = (Folder() / "written.lpl").string();
    const auto start = Clock::now();
    for (auto _ : state) {
        // Each iteration overwrites the same output file.
        if (SaveListToFile(out, List(), Screen()) != SaveResult::Written)
            state.SkipWithError("writing failed");
    }
    Report(state, start);
}
BENCHMARK(BM_WritePlaybill)->Unit(benchmark::kMicrosecond);

// Parsing the bytes of a list of state.range(0) elements: the cost per element should not grow
// with the list.
void BM_ParseElements(benchmark::State& state) {
    const auto elements = static_cast<int>(state.range(0));
    std::string bytes;
    // At 100 elements per program, elements / 100 programs give exactly the requested count: 1000
    // gives 10 programs.
    WritePlaybill(bytes, MakeList(elements / 100), Screen(), -1, "");
    // The span views the string's bytes, so bytes must outlive the loop.
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    for (auto _ : state) {
        PlayList list;
        if (ReadPlaybill(span, list, PlaybillReadOptions{}) != 1 ||
            list.size() != static_cast<std::size_t>(elements))
            state.SkipWithError("reading failed");
        benchmark::DoNotOptimize(list.data());
    }
    // Seconds per element (shown with an SI prefix: "280n" is 280 ns).
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(elements),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseElements)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    std::printf("\nsummary (CPU time, medians):\n");
    // Medians are in nanoseconds.
    const double base = c.median("BM_PlainRead");
    if (base > 0) {
        std::printf("  baseline BM_PlainRead %.0f ns\n", base);
        // has() leaves out benchmarks that did not run, for example ones dropped by a filter.
        for (const char* name : {"BM_ReadPlaybill", "BM_ParsePlaybill", "BM_WritePlaybill"})
            if (c.has(name))
                std::printf("  %-20s %8.0f us  %6.1fx plain read\n", name, c.median(name) / 1e3,
                            c.median(name) / base);
    }
    for (int n : {1000, 10000, 100000}) {
        const std::string name = "BM_ParseElements/" + std::to_string(n);
        if (c.has(name))
            std::printf("  parse %6d elements: %6.1f ns/element\n", n, c.median(name) / n);
    }
    return 0;
}
