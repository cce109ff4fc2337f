// How long the pane beside the tree takes to follow the selection to an element of another
// kind, and what an animated effect sample costs while it runs.
#include "base/data_paths.h"
#include "playbill/document/pane_rules.h"
#include "playbill/document/prg_list_doc.h"
#include "screens/models.h"
#include "support/median_collector.h"
#include "ui/panes/effect_sample.h"
#include "ui/panes/pane_base.h"
#include "ui/panes/panes.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace lumivo;

struct Setup {
    std::filesystem::path dir;
    std::unique_ptr<CPrgListDoc> doc;
    std::vector<int> items; // program, window, then one play item of every kind
};

Setup& TheSetup() {
    static Setup s = [] {
        Setup out;
        char tmpl[] = "/tmp/lumivo-panes-bench-XXXXXX";
        out.dir = ::mkdtemp(tmpl);
        CScreenConfig table;
        tagScreenInfo info{};
        info.NUMBER = 1;
        info.WIDTH = 128;
        info.HEIGHT = 64;
        info.TYPE = 6;
        info.COLOR = 119;
        info.MODEL = kModelKestrelE;
        table.Append(info, MakeResetCommInfo());
        table.Save(DataPaths{out.dir}.screenTable().string());
        DocumentServices services;
        services.dataFolder = out.dir;
        out.doc = std::make_unique<CPrgListDoc>(services, 0);
        out.doc->SwitchScreen(0);
        out.items = {0, 1, 2};
        for (std::uint16_t kind : {ACT_IMAGE, ACT_CLOCK, ACT_TEXT, ACT_TIMECOUNTER, ACT_WORKCOUNTER,
                                   ACT_TEMPERATURE, ACT_GIF, ACT_TEXTFILE}) {
            const int last = static_cast<int>(out.doc->List().size()) - 1;
            out.doc->AddElement(LEVEL_ACTOR, last, Selecting::Select);
            const int at = out.doc->Selection();
            out.doc->modifyElement(at, [kind](tagPrgItem& e) {
                e.actor.ACTTYPE = kind;
                e.actor.LOGFONT = DefaultFont();
                if (kind == ACT_TEXT)
                    e.contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(-1));
                else
                    e.contentBlock.reset();
                if (kind == ACT_TIMECOUNTER || kind == ACT_WORKCOUNTER) {
                    e.actor.ACTTYPE = ACT_CLOCK;
                    ConvertTimeItem(e.actor, kind);
                }
            });
            out.items.push_back(at);
        }
        return out;
    }();
    return s;
}

// Switching between two elements of different kinds: the old pane goes, the new one is built
// and filled.
void BM_SwitchPane(benchmark::State& state) {
    Setup& s = TheSetup();
    ui::PaneServices services;
    services.effectSamples = state.range(0) != 0;
    ui::PropertyPaneHost host(*s.doc, services);
    host.resize(460, 640);
    host.show();
    std::size_t n = 0;
    for (auto _ : state) {
        const int index = s.items[n++ % s.items.size()];
        s.doc->Select(index);
        host.showElement(index);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(); // lay out and paint as the window would
        benchmark::DoNotOptimize(host.pane());
    }
}
BENCHMARK(BM_SwitchPane)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Baseline of the switch: an empty pane (nothing selected) each time.
void BM_SwitchToEmpty(benchmark::State& state) {
    Setup& s = TheSetup();
    ui::PropertyPaneHost host(*s.doc, {});
    host.resize(460, 640);
    host.show();
    for (auto _ : state) {
        host.showElement(-1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        benchmark::DoNotOptimize(host.pane());
    }
}
BENCHMARK(BM_SwitchToEmpty)->Unit(benchmark::kMillisecond);

// One 20 ms step of a sample: the effect step, the copy into the image and the repaint.
void BM_SampleStep(benchmark::State& state) {
    ui::EffectSample sample(6);
    sample.show();
    QApplication::processEvents(); // exposed, so repaint() really paints
    sample.setEffect(static_cast<std::uint16_t>(state.range(0)));
    int paints = 0;
    benchmark::DoNotOptimize(paints);
    for (auto _ : state) {
        sample.advance();
        sample.repaint();
        ++paints;
    }
    state.counters["exposed"] = sample.isVisible() ? 1 : 0;
}
BENCHMARK(BM_SampleStep)->Arg(1)->Arg(25)->Arg(14)->Arg(0x8000)->Unit(benchmark::kMicrosecond);

// Half a second of the window's event loop with a sample animating on its own 20 ms timer (1),
// against the same loop without one (0): the difference is what a running sample adds, timer
// dispatch and painting included. Process CPU time, as the sample's cost is the program's.
constexpr int kLoopMs = 500;
void BM_EventLoop(benchmark::State& state) {
    std::unique_ptr<ui::EffectSample> sample;
    if (state.range(0)) {
        sample = std::make_unique<ui::EffectSample>(6);
        sample->setEffect(14); // a continuous scroll: a new picture every step
        sample->show();
    }
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(kLoopMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
BENCHMARK(BM_EventLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qargc = 1;
    char name[] = "bench_ui_panes";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    std::printf("\nsummary (CPU time, medians):\n");
    const double empty = c.median("BM_SwitchToEmpty");
    for (const char* n : {"BM_SwitchPane/1", "BM_SwitchPane/0"})
        if (c.has(n) && empty > 0)
            std::printf("  %-18s %7.2f ms  %5.1fx the empty pane (%.2f ms); goal 16 ms\n", n,
                        c.median(n) / 1e6, c.median(n) / empty, empty / 1e6);
    for (const char* n :
         {"BM_SampleStep/1", "BM_SampleStep/25", "BM_SampleStep/14", "BM_SampleStep/32768"})
        if (c.has(n))
            // One step every 20 ms: the share of one core is the step's time over 20 ms.
            std::printf("  %-18s %7.1f us per step = %.3f%% of one core at 50 steps/s\n", n,
                        c.median(n) / 1e3, c.median(n) / 20e6 * 100.0);
    if (c.has("BM_EventLoop/1") && c.has("BM_EventLoop/0")) {
        const double with = c.median("BM_EventLoop/1");
        const double without = c.median("BM_EventLoop/0");
        std::printf("  animating sample   %7.3f%% of one core (%.2f ms CPU per %d ms with, %.2f "
                    "ms without); goal 2%%\n",
                    (with - without) / (kLoopMs * 1e6) * 100.0, with / 1e6, kLoopMs, without / 1e6);
    }
    std::error_code ec;
    std::filesystem::remove_all(TheSetup().dir, ec);
    return 0;
}
