// Structural edits on a play list of 100 programs x 10 windows x 20 items, each as a ratio to
// copying the whole list once (measured in the same run). Every edit includes what the document
// does around it: renumbering, the command state and the schedule's columns.
#include "base/data_paths.h"
#include "playbill/document/prg_list_doc.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumivo;

namespace {

// Each program takes 1 + 10 × (1 + 20) = 211 elements, so the list holds 21,100.
constexpr int kPrograms = 100, kWindows = 10, kItems = 20;

// CPU time of this thread in nanoseconds, used both for the copy baseline and for each edit.
double cpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The same 512×128 screen is used for every new element and for the screen table the fixture
// writes.
tagScreenInfo screen() {
    tagScreenInfo s{};
    s.WIDTH = 512;
    s.HEIGHT = 128;
    return s;
}

// Built once, on first call. Each program is followed by its windows, each window by its items,
// and Renumber runs after the whole list is built.
const PlayList& bigList() {
    static const PlayList list = [] {
        const tagScreenInfo s = screen();
        PlayList l;
        for (int p = 0; p < kPrograms; ++p) {
            l.push_back(NewElement(LEVEL_PROGRAM, &s));
            for (int w = 0; w < kWindows; ++w) {
                l.push_back(NewElement(LEVEL_AREA, &s));
                for (int i = 0; i < kItems; ++i)
                    l.push_back(NewElement(LEVEL_ACTOR, &s));
            }
        }
        Renumber(l);
        return l;
    }();
    return list;
}

// Median CPU time of copying the whole list.
double copyNs() {
    // Fifteen copies, sorted, taking t[7] as the median; it is computed on first use and then
    // cached.
    static const double ns = [] {
        std::vector<double> t;
        for (int rep = 0; rep < 15; ++rep) {
            const double t0 = cpuNs();
            PlayList copy = bigList();
            benchmark::DoNotOptimize(copy.data());
            t.push_back(cpuNs() - t0);
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }();
    return ns;
}

// A document backed by its own temporary data folder, named after the process id. The screen table
// must be saved there before the document is constructed with that folder; the destructor removes
// the folder.
struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<CPrgListDoc> doc;

    Fixture() {
        folder =
            std::filesystem::temp_directory_path() / ("lumivo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        CScreenConfig table;
        table.Append(screen(), MakeResetCommInfo());
        table.Save(DataPaths{folder}.screenTable().string());
        DocumentServices services;
        services.dataFolder = folder;
        doc = std::make_unique<CPrgListDoc>(services, 0);
        doc->OnNewDocument();
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Called before every timed edit, so each edit starts from the same full list and a schedule
    // of one entry that enables all 100 programs.
    void reset() {
        // A new document's single program replaced by the big list.
        doc->OnNewDocument();
        doc->Select(0);
        doc->ReplaceProgramWithList(bigList());
        PlaySchedule& s = doc->Schedule();
        s.ClearSchedule();
        s.SetProgramCount(kPrograms);
        s.AddScheduleEntry('0', "+0123456", ScheduleDate{2024, 1, 1}, ScheduleDate{2099, 12, 31},
                           ScheduleTime{}, ScheduleTime{}, std::vector<bool>(kPrograms, true));
    }
};

int programAt(const PlayList& l, int ordinal) {
    return static_cast<int>(ProgramIndex(l, ordinal));
}

// An item inside the window of a program: the middle item of its middle window.
int itemIn(const PlayList& l, int programOrdinal) {
    // Program index, + 1 for the program row, + 5 × 21 for the five windows before the middle one,
    // + 1 for that window's row, + 10. For the program at 0 this gives 117, the 11th item of the
    // 6th window. This only holds while every window has exactly kItems items, as it does after
    // reset.
    return programAt(l, programOrdinal) + 1 + (kWindows / 2) * (kItems + 1) + 1 + kItems / 2;
}

// One fixture is reused by all iterations. Its reset happens while timing is paused, and edit_us
// comes from the thread CPU time around the edit alone, so the ratio is the mean edit time over
// the median copy time.
void runEdit(benchmark::State& state, const std::function<void(CPrgListDoc&)>& edit) {
    Fixture f;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        const double t0 = cpuNs();
        edit(*f.doc);
        total += cpuNs() - t0;
        benchmark::DoNotOptimize(f.doc->List().data());
    }
    state.counters["edit_us"] = total / static_cast<double>(state.iterations()) / 1000.0;
    state.counters["copy_us"] = copyNs() / 1000.0;
    state.counters["ratio_to_copy"] = total / static_cast<double>(state.iterations()) / copyNs();
}

// Program ordinals 0, 50 and 99, named by the matching entries of kWhere.
const int kAt[] = {0, kPrograms / 2, kPrograms - 1};
const char* kWhere[] = {"front", "middle", "end"};

void CopyWholeList(benchmark::State& state) {
    for (auto _ : state) {
        PlayList copy = bigList();
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["copy_us"] = copyNs() / 1000.0;
}

// Registers CopyWholeList and then eight edits at each of the three positions, named like
// "AddProgram/middle", each run for a fixed 30 iterations.
void register_all() {
    benchmark::RegisterBenchmark("CopyWholeList", CopyWholeList)->Unit(benchmark::kMicrosecond);
    for (int w = 0; w < 3; ++w) {
        const int p = kAt[w];
        const std::string where = kWhere[w];
        // `where` is captured by reference but only used during this call, within the same loop
        // pass; `edit` is copied into the registered closure.
        const auto reg = [&](const std::string& name, std::function<void(CPrgListDoc&)> edit) {
            benchmark::RegisterBenchmark((name + "/" + where).c_str(),
                                         [edit](benchmark::State& s) { runEdit(s, edit); })
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(30);
        };
        reg("AddProgram", [p](CPrgListDoc& d) {
            d.Select(programAt(d.List(), p));
            d.RunCommand(EditCommand::AddProgram);
        });
        reg("AddItem", [p](CPrgListDoc& d) {
            d.Select(itemIn(d.List(), p));
            d.RunCommand(EditCommand::AddItem);
        });
        reg("DeleteProgram", [p](CPrgListDoc& d) {
            d.Select(programAt(d.List(), p));
            d.RunCommand(EditCommand::Delete);
        });
        reg("DeleteItem", [p](CPrgListDoc& d) {
            d.Select(itemIn(d.List(), p));
            d.RunCommand(EditCommand::Delete);
        });
        reg("MoveProgram", [p](CPrgListDoc& d) {
            d.Select(programAt(d.List(), p));
            // The front program moves down and the others move up, so each case moves a program
            // past a neighbour.
            d.RunCommand(p == 0 ? EditCommand::MoveDown : EditCommand::MoveUp);
        });
        reg("MoveItem", [p](CPrgListDoc& d) {
            d.Select(itemIn(d.List(), p));
            d.RunCommand(EditCommand::MoveUp);
        });
        reg("SetWindowCount10to1", [p](CPrgListDoc& d) {
            d.Select(programAt(d.List(), p));
            d.SetWindowCount(1, nullptr);
        });
        reg("SetWindowCount10to10Layout", [p](CPrgListDoc& d) {
            d.Select(programAt(d.List(), p));
            d.SetWindowCount(kWindows, nullptr);
        });
    }
}

// The comma expression runs register_all during static initialisation, so the benchmarks exist
// before the runner is started.
const int registered = (register_all(), 0);

} // namespace
