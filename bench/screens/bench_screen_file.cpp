// Reading and writing a full 520-screen table, against a plain read of the same file's bytes.
// Each benchmark also reports "x_plain_read": its time per iteration over the plain read's,
// measured in the same run. After the run a summary gives the same ratios from the medians (or the
// single runs without repetitions), BM_PlainRead being the baseline.
#include "screens/screen_data.h"
#include "screens/screen_file.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace lumivo;
// Thread CPU time: the machine is shared, and wall time would count other programs' work.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("lumivo_bench_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A table as a busy installation has it: every screen named, every route filled in.
const std::string& TablePath() {
    static const std::string path = [] {
        CScreenData table;
        for (int i = 0; i < kMaxScreens; ++i) {
            tagScreenInfo s;
            s.NUMBER = static_cast<std::uint8_t>(i % 254 + 1);
            s.TYPE = i % 3 ? 6 : 7;
            s.MODEL = s.TYPE == 7 ? 0x6200 : 0x5200;
            SetFieldText(s.SCRNAME, "Platform sign " + std::to_string(i));
            tagCommInfo c;
            c.commType = static_cast<std::uint8_t>(i % 5);
            c.hostFlag = static_cast<std::uint8_t>(i % 2);
            SetFieldText(c.GPRSID, "device-" + std::to_string(i));
            SetFieldText(c.DOMAIN, "relay.example.test");
            SetFieldText(c.USERNAME, "operator");
            SetFieldText(c.PASSWORD, "secret");
            if (s.TYPE == 6 && i % 2) c.SPECIAL = "p:0,0,16,8;112,0,16,8;0,56,16,8;112,56,16,8;";
            table.Append(s, c);
        }
        const std::string p = TempPath("table.cfg");
        if (!table.Save(p)) std::abort();
        return p;
    }();
    return path;
}

std::string PlainRead(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[64 * 1024];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, got);
        std::fclose(f);
    }
    return bytes;
}

// Seconds per plain read of the table file, the best of several batches.
double PlainReadSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int batch = 0; batch < 20; ++batch) {
            const auto t0 = Clock::now();
            for (int i = 0; i < 50; ++i)
                benchmark::DoNotOptimize(PlainRead(TablePath()));
            const double s = std::chrono::duration<double>(Clock::now() - t0).count() / 50;
            best = std::min(best, s);
        }
        return best;
    }();
    return seconds;
}

template <typename Body> void Run(benchmark::State& state, Body body) {
    const double base = PlainReadSeconds();
    const auto t0 = Clock::now();
    for (auto _ : state)
        body();
    const double per = std::chrono::duration<double>(Clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_plain_read"] = per / base;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(TablePath())));
}

void BM_PlainRead(benchmark::State& state) {
    Run(state, [] { benchmark::DoNotOptimize(PlainRead(TablePath())); });
}

void BM_LoadTable(benchmark::State& state) {
    CScreenData table;
    Run(state, [&] {
        table.Load(TablePath(), false);
        benchmark::DoNotOptimize(table.Count());
    });
    if (table.Count() != kMaxScreens) state.SkipWithError("table not read whole");
}

// The parser alone, over bytes already in memory.
void BM_ParseTable(benchmark::State& state) {
    const std::string bytes = PlainRead(TablePath());
    Run(state, [&] {
        CScreenData table;
        ReadScreenFileBytes(bytes, table);
        benchmark::DoNotOptimize(table.Count());
    });
}

// For context: writing the same bytes to a file with a plain write, no formatting.
void BM_PlainWrite(benchmark::State& state) {
    const std::string bytes = PlainRead(TablePath());
    const std::string out = TempPath("plain.cfg");
    Run(state, [&] {
        if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
            benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
    });
    std::filesystem::remove(out);
}

void BM_SaveTable(benchmark::State& state) {
    CScreenData table;
    table.Load(TablePath(), false);
    const std::string out = TempPath("out.cfg");
    Run(state, [&] { benchmark::DoNotOptimize(table.Save(out)); });
    std::filesystem::remove(out);
}

void BM_FormatTable(benchmark::State& state) {
    CScreenData table;
    table.Load(TablePath(), false);
    Run(state, [&] { benchmark::DoNotOptimize(WriteScreenFileBytes(table)); });
}

// The table file goes with the process.
struct RemoveTable {
    ~RemoveTable() {
        std::error_code ec;
        std::filesystem::remove(TempPath("table.cfg"), ec);
    }
} removeTable;

BENCHMARK(BM_PlainRead);
BENCHMARK(BM_LoadTable);
BENCHMARK(BM_ParseTable);
BENCHMARK(BM_PlainWrite);
BENCHMARK(BM_SaveTable);
BENCHMARK(BM_FormatTable);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    const double base = c.median("BM_PlainRead");
    if (base <= 0) return 0;
    std::printf("\nsummary (CPU time, medians): baseline BM_PlainRead %.1f us\n", base / 1e3);
    for (const char* name :
         {"BM_LoadTable", "BM_ParseTable", "BM_PlainWrite", "BM_SaveTable", "BM_FormatTable"})
        if (c.has(name))
            std::printf("  %-16s %8.1f us  %6.2fx plain read\n", name, c.median(name) / 1e3,
                        c.median(name) / base);
    return 0;
}
