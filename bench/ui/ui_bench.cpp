// The editor's costs against what it is built on, measured in the same run:
// - opening the main window on a playbill of 1,000 programs x 4 windows x 5 items against
//   loading that document alone (goal: under 1 s and within 3x);
// - choosing an element in the tree and refreshing every command's state (goal: under 16 ms);
// - painting a 512 x 256 preview at zoom 4, as a share of a 60 fps frame (goal: under 25%).
#include "app/app_shell.h"
#include "playbill/playbill_file.h"
#include "preview/player/screen_canvas.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "support/median_collector.h"
#include "ui/main/main_window.h"
#include "ui/main/playbill_tree.h"
#include "ui/main/preview_controller.h"
#include "ui/main/preview_window.h"

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace {

using namespace lumivo;
namespace fs = std::filesystem;

// Drops every message and answers every question yes, so no dialog stops a benchmark.
class QuietPrompts final : public UserPrompts {
public:
    void showMessage(std::string_view, std::string_view, MessageIcon) override {}
    bool ask(std::string_view, std::string_view) override { return true; }
};

struct World {
    fs::path dir;
    QuietPrompts prompts;
    std::unique_ptr<AppShell> shell;
    StartDocument start;
    size_t elements = 0;

    World() {
        dir = fs::temp_directory_path() / ("lumivo-ui-bench-" + std::to_string(::getpid()));
        // Clears anything left from an earlier run with the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        CScreenData table;
        table.CreateDefault();
        table.Save((dir / "data/screen.cfg").string());
        const tagScreenInfo screen = table.Screen(0);
        // 1,000 programs x 4 windows x 5 items.
        const PlayList one = NewPlayList(&screen);
        PlayList list;
        for (int p = 0; p < 1000; ++p) {
            // Elements 0, 1 and 2 of the new playlist are copied as the program, window and item.
            // Each program is 1 + 4 × (1 + 5) = 25 elements.
            list.push_back(one[0]);
            for (int w = 0; w < 4; ++w) {
                list.push_back(one[1]);
                for (int i = 0; i < 5; ++i)
                    list.push_back(one[2]);
            }
        }
        Renumber(list);
        // 1000 × 25 = 25,000 elements.
        elements = list.size();
        const std::string file = WorkingFilePath(screen, dir / "data");
        SaveListToFile(file, list, screen);
        AppShellOptions o;
        o.folders.dataDir = dir / "data";
        o.profileFile = dir / "profile.ini";
        o.powerOff = [] {};
        shell = std::make_unique<AppShell>(o, prompts);
        // Every window opens the same working file of screen 0.
        start.kind = StartDocument::Kind::OpenWorking;
        start.screenIndex = 0;
        start.file = file;
    }
    ~World() { fs::remove_all(dir); }

    // Each call builds a new window that the caller owns and destroys.
    std::unique_ptr<MainWindow> openWindow() {
        MainWindowOptions wo;
        wo.shell = shell.get();
        wo.prompts = &prompts;
        auto w = std::make_unique<MainWindow>(wo);
        w->openStartDocument(start);
        return w;
    }
};

// Wall time per iteration, as a counter the summary reads (the windows wait on threads).
struct WallTime {
    // The library's CPU time covers only the window thread. This wall time also catches work the
    // window waits for on other threads.
    benchmark::State& state;
    // Each loop resets began before its timed part, so set-up outside the loop is not counted.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    double total = 0;
    explicit WallTime(benchmark::State& s) : state(s) {}
    void lap() {
        const auto now = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::nano>(now - began).count();
        began = now;
    }
    ~WallTime() {
        // kAvgIterations divides the total by the iteration count, giving wall nanoseconds per
        // iteration. It is set when the benchmark function returns.
        state.counters["wall_ns"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    }
};

World& world() {
    static World w;
    return w;
}

// Baseline for opening the window: the same file loaded into a document with no window at all.
void BM_LoadDocument(benchmark::State& state) {
    World& w = world();
    WallTime wall(state);
    for (auto _ : state) {
        wall.began = std::chrono::steady_clock::now();
        DocumentServices services;
        services.dataFolder = w.dir / "data";
        CPrgListDoc doc(services);
        doc.OnOpenDocument(w.start.file.string());
        benchmark::DoNotOptimize(doc.List().size());
        wall.lap();
    }
    state.counters["elements"] = static_cast<double>(w.elements);
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMainWindow(benchmark::State& state) {
    World& w = world();
    WallTime wall(state);
    for (auto _ : state) {
        wall.began = std::chrono::steady_clock::now();
        auto window = w.openWindow();
        benchmark::DoNotOptimize(window->tree().topLevelItemCount());
        wall.lap();
        // Closing is excluded from CPU time by the pause and from wall time by the lap taken
        // before it.
        state.PauseTiming();
        window.reset(); // closing is not part of opening
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectAndRefresh(benchmark::State& state) {
    World& w = world();
    auto window = w.openWindow();
    window->show();
    QApplication::processEvents();
    // Alternate between a play item deep in the list and a program: both start a preview.
    const int a = static_cast<int>(w.elements) - 3, b = 2100;
    bool flip = false;
    WallTime wall(state);
    for (auto _ : state) {
        wall.began = std::chrono::steady_clock::now();
        // flip starts false, so the first selection is b.
        window->tree().setCurrentItem(window->tree().nodeOf(flip ? a : b));
        window->refreshCommands();
        wall.lap();
        flip = !flip;
    }
    // The preview is stopped before the window is destroyed at the end of the function.
    window->preview().stop();
}
BENCHMARK(BM_SelectAndRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PaintPreviewZoom4(benchmark::State& state) {
    ScreenCanvas canvas;
    canvas.setUp(6, 512, 256, 119);
    {
        // A fixed seed, so every run paints the same random pixels.
        std::mt19937 rng(7);
        Surface& d = canvas.drawing();
        for (int y = 0; y < d.height(); ++y)
            for (int x = 0; x < d.width(); ++x)
                d.setPixel(x, y,
                           Rgb{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                               static_cast<uint8_t>(rng())});
        canvas.flush();
    }
    PreviewWindow window(canvas, nullptr);
    window.setZoom(4);
    // The target has the zoomed window's size, so each render fills the whole image.
    QImage target(window.size(), QImage::Format_RGB32);
    WallTime wall(state);
    for (auto _ : state) {
        wall.began = std::chrono::steady_clock::now();
        window.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        wall.lap();
    }
}
BENCHMARK(BM_PaintPreviewZoom4)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is already set, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt receives argc and argv first, so it removes its own options before the benchmark library
    // parses the rest.
    QApplication app(argc, argv);
    registerBuiltInRenderers();
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    auto wall = [&c](const char* name) {
        return c.median(name, [](const lumivo::bench::MedianCollector::Sample& s) {
            const auto it = s.counters.find("wall_ns");
            return it == s.counters.end() ? 0.0 : it->second;
        });
    };
    std::printf("\nsummary (medians; wall time, CPU time of the window thread):\n");
    // Without a value function, median gives CPU nanoseconds per iteration.
    const double load = wall("BM_LoadDocument"), loadCpu = c.median("BM_LoadDocument");
    const double open = wall("BM_OpenMainWindow"), openCpu = c.median("BM_OpenMainWindow");
    // For example, open 900 ms against load 400 ms prints 2.25x.
    if (load > 0 && open > 0 && loadCpu > 0)
        std::printf("  open main window %.0f ms (cpu %.0f), load document %.0f ms (cpu %.0f): "
                    "%.2fx wall, %.2fx cpu (goal < 1000 ms, < 3x)\n",
                    open / 1e6, openCpu / 1e6, load / 1e6, loadCpu / 1e6, open / load,
                    openCpu / loadCpu);
    if (const double sel = wall("BM_SelectAndRefresh"); sel > 0)
        std::printf("  select + refresh commands %.2f ms (cpu %.2f) (goal < 16 ms)\n", sel / 1e6,
                    c.median("BM_SelectAndRefresh") / 1e6);
    if (const double paint = wall("BM_PaintPreviewZoom4"); paint > 0) {
        const double cpu = c.median("BM_PaintPreviewZoom4");
        // A 60 fps frame is 1e9 / 60 ≈ 16.67 ms, so a 4 ms paint is 24.0%.
        std::printf("  paint 512x256 at zoom 4: %.2f ms = %.1f%% of a 60 fps frame (cpu %.2f ms "
                    "= %.1f%%) (goal < 25%%)\n",
                    paint / 1e6, 100.0 * paint / (1e9 / 60), cpu / 1e6, 100.0 * cpu / (1e9 / 60));
    }
    return 0;
}
