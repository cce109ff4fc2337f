// Sending against lumivo-sim's controller over TCP on 127.0.0.1 (in this process), wall times of
// one whole run, ratios of medians measured in the same run:
// - a send of a 50-program playbill end to end (make, delete, upload, restart, as `send` does it)
//   against making alone plus uploading alone: what the send adds on top of its two halves;
// - one made file set sent to 20 controllers against the same set sent to one: sends run one
//   after the other on one worker, so about 20 is expected.
#include "base/notify.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/link_param.h"
#include "controller/files/program_list.h"
#include "controller/make/screen_data_maker.h"
#include "controller/send/send_job.h"
#include "playbill/playbill_file.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumivo;
namespace fs = std::filesystem;

namespace {

// Number of programs put in the playbill of screen 1, and the count printed in the summary line of
// the end-to-end send.
constexpr int kPrograms = 50;
// Number of simulated controllers, one screen each. It is also the larger argument of
// BM_SendToScreens and the ratio the summary expects from sending to all of them against sending
// to one.
constexpr int kScreens = 20;

// Rich-text page filled in by playbill() with the program number and that number modulo 7. For
// example, p = 9 gives "Program 9" and "Floor 2".
const char kRtf[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl ;\\red255"
    "\\green0\\blue0;}\\pard\\qc\\f0\\fs16\\cf1 Program %d\\par Floor %d\\par}";

// A red 128 x 32 screen: one rich-text page of a program is a few upload blocks, so the run
// measures the send's steps more than the protocol's block pacing.
tagScreenInfo screenOf(int id) {
    // Value-initialized, so every field not set below stays zero. NUMBER is cut to 8 bits; ids
    // here run only from 1 to 20.
    tagScreenInfo s{};
    s.NUMBER = static_cast<std::uint8_t>(id);
    s.WIDTH = 128;
    s.HEIGHT = 32;
    s.COLOR = 1;
    return s;
}

// Each program adds three elements in order: the program, its area, and one text actor. So 50
// programs give 150 elements.
PlayList playbill(const tagScreenInfo& screen) {
    PlayList list;
    for (int p = 0; p < kPrograms; ++p) {
        list.push_back(NewElement(LEVEL_PROGRAM, &screen));
        list.push_back(NewElement(LEVEL_AREA, &screen));
        NewElementSettings settings;
        settings.defaultTextMode = 1;
        tagPrgItem item = NewElement(LEVEL_ACTOR, &screen, settings);
        char rtf[400];
        std::snprintf(rtf, sizeof rtf, kRtf, p, p % 7);
        // n counts the terminating NUL as well. The block begins with a 4-byte little-endian
        // length whose upper two bytes are written as 0, so n must stay below 65536, which the
        // 400-byte buffer ensures. For example, n = 180 gives B4 00 00 00.
        const auto n = static_cast<std::uint32_t>(std::strlen(rtf) + 1);
        std::vector<std::uint8_t> block{static_cast<std::uint8_t>(n),
                                        static_cast<std::uint8_t>(n >> 8), 0, 0};
        // Copies all n bytes, NUL included, after the 4-byte length.
        block.insert(block.end(), rtf, rtf + n);
        item.contentBlock->assign(block);
        list.push_back(std::move(item));
    }
    return list;
}

// One simulated controller, the TCP server that serves it, and the folder where it keeps what it
// receives.
struct Controller {
    std::unique_ptr<sim::SimController> controller;
    std::unique_ptr<sim::TcpServer> server;
    fs::path store;
};

// Fixture shared by every benchmark. It is built once through world(): 20 controllers, a screen
// table pointing at them, and the playbill of screen 1.
struct World {
    fs::path data;
    CScreenData table; // screen i + 1 on controller i
    std::vector<Controller> controllers;
    fs::path disk;

    World() {
        ensureGuiApplication();
        registerBuiltInRenderers();
        // The process id in the folder name keeps two runs at the same time apart.
        data = fs::temp_directory_path() / ("lumivo-bench-send-" + std::to_string(::getpid()));
        fs::create_directories(data);
        for (int i = 0; i < kScreens; ++i) {
            Controller c;
            c.store = data / ("store" + std::to_string(i + 1));
            sim::ControllerOptions o;
            o.store = c.store;
            c.controller = std::make_unique<sim::SimController>(o);
            c.server = std::make_unique<sim::TcpServer>(*c.controller);
            std::string why;
            // Port 0 lets the system choose a free port, read back below for the table. If any
            // controller fails to start, the process exits, because the benchmarks address all of
            // them.
            if (!c.server->start(0, why)) {
                std::fprintf(stderr, "controller %d: %s\n", i + 1, why.c_str());
                std::exit(1);
            }
            // Entry i of the table reaches controller i through its own loopback port.
            tagCommInfo comm = MakeResetCommInfo();
            comm.commType = kCommNetwork;
            comm.IPADDR = ParseDottedQuad("127.0.0.1");
            comm.IPPORT = c.server->port();
            table.Append(screenOf(i + 1), comm);
            controllers.push_back(std::move(c));
        }
        // Only screen 1 gets a playbill. make(0) builds from it, and BM_SendToScreens sends those
        // same made files to every controller.
        const tagScreenInfo first = table.Screen(0);
        SaveListToFile(WorkingFilePath(first, data), playbill(first), first);
        // The folder where made files land; uploads and sends read from it.
        disk = make::SetUpMaker(first, table.Comm(0), data).diskFolder;
    }
    // Servers are stopped before the folder holding their stores is removed.
    ~World() {
        for (Controller& c : controllers)
            c.server->stop();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    // Returns MakeScreenData's result, which callers treat as success only when it is 0.
    int make(int index) {
        make::MakeOptions o;
        o.dataFolder = data;
        o.screenIndex = index;
        return make::MakeScreenData(table.Screen(index), table.Comm(index), o);
    }
    // Each upload starts from an empty store, so every repetition does the same work. Errors are
    // ignored through ec.
    void clearStore(int index) {
        std::error_code ec;
        fs::remove_all(controllers[static_cast<std::size_t>(index)].store, ec);
        fs::create_directories(controllers[static_cast<std::size_t>(index)].store, ec);
    }
};

// A function-local static, so the fixture is built on the first benchmark that runs and torn down
// at process exit.
World& world() {
    static World w;
    return w;
}

using Clock = std::chrono::steady_clock;

// Manual time: the iteration reports this wall time. It is also kept as counter "ms", the value
// whose median main reads.
void record(benchmark::State& state, Clock::time_point start) {
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["ms"] = s * 1000;
}

void BM_MakeAlone(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        const auto start = Clock::now();
        // On failure the run is still recorded, but the collector drops runs marked as errors.
        if (w.make(0) != 0) state.SkipWithError("make failed");
        record(state, start);
    }
}

void BM_UploadAlone(benchmark::State& state) {
    World& w = world();
    // Made once, outside the loop, so that only the transfer is timed.
    if (w.make(0) != 0) state.SkipWithError("make failed");
    const auto files = ctl::CollectScreenFiles(w.disk, 1);
    state.counters["files"] = static_cast<double>(files.size());
    for (auto _ : state) {
        w.clearStore(0);
        const auto start = Clock::now();
        CA32DiskMng disk;
        tagLinkParam param = MakeLinkParam(w.table.Screen(0), w.table.Comm(0));
        // The && chain stops sending at the first failure. EndBatch still runs, and the time is
        // recorded before the error is raised.
        bool ok = disk.Attach(param, 6) && disk.BeginBatch(1);
        for (const fs::path& f : files)
            ok = ok && disk.SendFile(f, send::ControllerName(f), nullptr);
        disk.EndBatch();
        record(state, start);
        if (!ok) state.SkipWithError("upload failed");
    }
}

void BM_SendEndToEnd(benchmark::State& state) {
    World& w = world();
    send::SendQueueJob job;
    job.diskFolder = w.disk;
    // Giving the job a make step makes RunSendQueue remake the screen each iteration. It captures
    // the static world by reference, which outlives the job.
    job.make = [&w](int index, std::string&) { return w.make(index); };
    for (auto _ : state) {
        w.clearStore(0);
        const auto start = Clock::now();
        CA32DiskMng disk;
        // The queue holds screen index 0 alone, so success means exactly one successful screen in
        // the report.
        const send::SendReport r = send::RunSendQueue(disk, w.table, {0}, -1, job);
        record(state, start);
        if (r.Successful() != 1) state.SkipWithError(r.Text().c_str());
    }
}

// Screen 1's made files to the first n controllers, one after the other.
void BM_SendToScreens(benchmark::State& state) {
    World& w = world();
    if (w.make(0) != 0) state.SkipWithError("make failed");
    // n is 1 or kScreens, which gives the names BM_SendToScreens/1 and BM_SendToScreens/20 that
    // main reads.
    const int n = static_cast<int>(state.range(0));
    std::vector<int> queue;
    for (int i = 0; i < n; ++i)
        queue.push_back(i);
    send::SendQueueJob job; // made already: no make
    job.diskFolder = w.disk;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            w.clearStore(i);
        const auto start = Clock::now();
        CA32DiskMng disk;
        const send::SendReport r = send::RunSendQueue(disk, w.table, queue, 0, job);
        record(state, start);
        // Every queued screen has to succeed, otherwise the ratio to one screen means nothing.
        if (r.Successful() != n) state.SkipWithError(r.Text().c_str());
    }
}

// Each repetition is one timed run; the collector keeps the 5 runs and main takes their median.
BENCHMARK(BM_MakeAlone)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadAlone)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendEndToEnd)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToScreens)
    ->Arg(1)
    ->Arg(kScreens)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    // The collector prints as the console reporter does and also keeps each run's counters for the
    // summary.
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    // Median of counter "ms" over a benchmark's repetitions. It is 0 when the benchmark was
    // filtered out or failed, and the guards below then skip that line.
    auto ms = [&](const std::string& name) {
        return c.median(name, [](const lumivo::bench::MedianCollector::Sample& s) {
            const auto it = s.counters.find("ms");
            return it == s.counters.end() ? 0.0 : it->second;
        });
    };
    std::printf("\nsummary (wall time of one run, medians):\n");
    const double make = ms("BM_MakeAlone"), upload = ms("BM_UploadAlone");
    const double send = ms("BM_SendEndToEnd");
    // For example, send 600 ms, make 300 ms and upload 200 ms give 600 / 500 = 1.20, right at the
    // goal.
    if (make > 0 && upload > 0 && send > 0)
        std::printf("  send of %d programs end to end: %.0f ms; make %.0f ms + upload %.0f ms = "
                    "%.0f ms; ratio %.2f (goal 1.20 or less)\n",
                    kPrograms, send, make, upload, make + upload, send / (make + upload));
    // For example, 4000 ms for 20 screens against 200 ms for one prints a ratio of 20.0.
    const double one = ms("BM_SendToScreens/1");
    const double many = ms("BM_SendToScreens/" + std::to_string(kScreens));
    if (one > 0 && many > 0)
        std::printf("  one file set to %d screens: %.0f ms, to one: %.0f ms; ratio %.1f "
                    "(sequential sends: about %d expected)\n",
                    kScreens, many, one, many / one, kScreens);
    return 0;
}
