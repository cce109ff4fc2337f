// Reading and writing a large INI store (a schedule-sized file of 10,000 keys), against a memcpy
// of the same bytes timed in the same iterations. "x_memcpy" is the time of the operation over
// the memcpy's.
#include "base/ini.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using lumivo::IniFile;

// Reads this thread's CPU clock, so time the thread spends blocked or descheduled is left out; the
// memcpy and the operation are both read from this same clock, so their ratio compares like with
// like.
double threadSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Built once, on first call, and kept for the process: 100 sections of 100 keys each makes 10,000
// keys, and the last field of each value is s * k (section 3, key 7 ends in 21).
const std::string& bigFile() {
    static const std::string bytes = [] {
        IniFile ini;
        for (int s = 0; s < 100; ++s)
            for (int k = 0; k < 100; ++k)
                ini.set("Program " + std::to_string(s), "Column" + std::to_string(k),
                        "1,0,0,23,59,127," + std::to_string(s * k));
        return ini.serialize();
    }();
    return bytes;
}

// Each iteration times the memcpy and then the operation back to back, and sums the two
// separately; x_memcpy is their ratio, or 0 if the copy's total never rose above zero on the
// thread clock.
template <typename Op> void againstMemcpy(benchmark::State& state, Op op) {
    const std::string& bytes = bigFile();
    std::vector<char> copy(bytes.size());
    double opTime = 0, copyTime = 0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Keeps the copy from being dropped as a store nobody reads.
        benchmark::DoNotOptimize(copy.data());
        double t1 = threadSeconds();
        op(bytes);
        double t2 = threadSeconds();
        copyTime += t1 - t0;
        opTime += t2 - t1;
    }
    state.counters["x_memcpy"] = copyTime > 0 ? opTime / copyTime : 0;
    // Counts the whole file once per iteration for every benchmark, including lookups that read
    // far less of it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_IniParse(benchmark::State& state) {
    againstMemcpy(state, [](const std::string& b) {
        IniFile ini = IniFile::parse(b);
        benchmark::DoNotOptimize(ini);
    });
}
BENCHMARK(BM_IniParse);

void BM_IniSerialize(benchmark::State& state) {
    // Parsed once, outside the loop, so only serialize falls inside the timed part.
    const IniFile ini = IniFile::parse(bigFile());
    againstMemcpy(state, [&](const std::string&) {
        std::string out = ini.serialize();
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_IniSerialize);

void BM_IniLookup(benchmark::State& state) {
    const IniFile ini = IniFile::parse(bigFile());
    againstMemcpy(state, [&](const std::string&) {
        // s = 0, 7, ..., 98 gives 15 lookups per iteration, and each one builds its section name
        // string inside the timed part.
        for (int s = 0; s < 100; s += 7)
            benchmark::DoNotOptimize(ini.getInt("program " + std::to_string(s), "column42", 0));
    });
}
BENCHMARK(BM_IniLookup);

} // namespace
