// Making the controller files of a playbill of 50 programs x 4 windows x 5 items (text mode and
// rich text, pictures too once a picture source is registered) on a 256 x 64 screen of COLOR 3
// and of COLOR 119, against drawing the same pages alone in the same run. Prints the ratios of
// medians: what planes, records and files add to the drawing, pages per second, and a second
// make of the unchanged playbill against the first.
#include "base/file_access.h"
#include "controller/make/item_converters.h"
#include "controller/make/screen_data_maker.h"
#include "playbill/playbill_file.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "support/median_collector.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace lumivo;
namespace fs = std::filesystem;

// Each program is 1 program element, 4 areas and 20 items, so 25 elements; the playbill holds 1250
// elements, 1000 of them items.
constexpr int kPrograms = 50, kWindows = 4, kItems = 5;

// The two %d take the program index and the item's number within its program (w * kItems + i).
const char kRtf[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}{\\colortbl ;\\red255\\green0"
    "\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;}\\pard\\qc\\f0\\fs20\\cf1 Today "
    "%d\\par\\cf2 Doors open 9:00\\par\\cf3\\b Welcome\\b0\\par\\cf1 Floor %d\\par}";

// Only width, height and COLOR are set; every other field stays zero.
tagScreenInfo screenOf(uint16_t color) {
    tagScreenInfo s{};
    s.WIDTH = 256;
    s.HEIGHT = 64;
    s.COLOR = color;
    return s;
}

// Elements go in order: a program, then each area followed by its own items.
PlayList playbill(const tagScreenInfo& screen, bool pictures, const fs::path& picture) {
    PlayList list;
    for (int p = 0; p < kPrograms; ++p) {
        list.push_back(NewElement(LEVEL_PROGRAM, &screen));
        for (int w = 0; w < kWindows; ++w) {
            tagPrgItem area = NewElement(LEVEL_AREA, &screen);
            // The four 64-wide windows sit side by side at 0, 64, 128 and 192 and fill the
            // 256-wide screen.
            area.area.LEFT = static_cast<int16_t>(64 * w);
            area.area.WIDTH = 64;
            list.push_back(std::move(area));
            for (int i = 0; i < kItems; ++i) {
                NewElementSettings s;
                // Alternates the default text mode from item to item, so NewElement picks a kind
                // for each setting; the rich-text items get their content below.
                s.defaultTextMode = i % 2;
                tagPrgItem item = NewElement(LEVEL_ACTOR, &screen, s);
                // With pictures on, the fifth item of every window becomes a picture that refers
                // to the BMP through MEDIA instead of carrying a content block.
                if (pictures && i == 4) {
                    item.actor.ACTTYPE = ACT_IMAGE;
                    item.contentBlock.reset();
                    SetFieldText(item.actor.MEDIA, picture.string());
                } else if (item.actor.ACTTYPE == ACT_RICHTEXT) {
                    char rtf[512];
                    // The output is cut to fit the 512-byte buffer if it would be longer.
                    std::snprintf(rtf, sizeof rtf, kRtf, p, w * kItems + i);
                    // The length n counts the terminating NUL, which is copied into the block too.
                    const auto n = static_cast<uint32_t>(std::strlen(rtf) + 1);
                    // The block starts with a 4-byte little-endian length; the upper two bytes
                    // stay zero, which holds because n is at most 512.
                    std::vector<uint8_t> block{static_cast<uint8_t>(n),
                                               static_cast<uint8_t>(n >> 8), 0, 0};
                    block.insert(block.end(), rtf, rtf + n);
                    item.contentBlock->assign(block);
                }
                list.push_back(std::move(item));
            }
        }
    }
    return list;
}

struct Setup {
    fs::path data;
    tagScreenInfo screen;
    PlayList list;
    bool pictures = false;
};

// Builds one Setup per colour on first use and caches it in a static map. Later calls return the
// same entry, and std::map references stay valid across later emplaces.
Setup& setupFor(uint16_t color) {
    static std::map<uint16_t, Setup> setups;
    auto it = setups.find(color);
    if (it != setups.end()) return it->second;
    // The GUI application and the built-in renderers are set up before any page is drawn.
    ensureGuiApplication();
    registerBuiltInRenderers();
    Setup s;
    s.data = fs::temp_directory_path() /
             ("lumivo-bench-make-" + std::to_string(::getpid()) + "-" + std::to_string(color));
    fs::create_directories(s.data);
    s.screen = screenOf(color);
    const auto waiting = make::KindsWaitingForMedia();
    // Pictures are used only when ACT_IMAGE is not among the kinds still waiting for a media
    // source.
    s.pictures = std::find(waiting.begin(), waiting.end(), ACT_IMAGE) == waiting.end();
    // A 64 x 64 gradient as a 24-bit BMP, a format the picture readers take.
    const fs::path picture = s.data / "picture.bmp";
    std::string bmp = "BM";
    auto u32 = [&bmp](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // BMP header fields: total file size (54 header bytes plus 64 * 64 * 3 pixel bytes), a
    // reserved zero, then the pixel data offset of 54.
    u32(54 + 64 * 64 * 3);
    u32(0);
    u32(54);
    // Info header size, width, height, then planes (1) in the low half and 24 bits per pixel in
    // the high half of one word; the six zeros fill the remaining info fields.
    u32(40);
    u32(64);
    u32(64);
    u32(1 | (24u << 16));
    for (int i = 0; i < 6; ++i)
        u32(0);
    // Three bytes per pixel: a constant, a value rising with the row, and a value cycling with the
    // pixel index. Rows of 192 bytes are already a multiple of 4, so no padding is needed.
    for (int i = 0; i < 64 * 64; ++i) {
        bmp.push_back(static_cast<char>(128));
        bmp.push_back(static_cast<char>(i / 64 * 4));
        bmp.push_back(static_cast<char>(i % 256));
    }
    writeFileAtomically(picture, bmp);
    s.list = playbill(s.screen, s.pictures, picture);
    // Saved to this screen's working file in the data folder; the make benchmarks pass only the
    // screen and that folder.
    SaveListToFile(WorkingFilePath(s.screen, s.data), s.list, s.screen);
    return setups.emplace(color, std::move(s)).first->second;
}

// The pages the job draws (everything but text-mode cells), drawn alone.
void BM_DrawPages(benchmark::State& state) {
    // range(0) is the COLOR value, 3 or 119.
    Setup& s = setupFor(static_cast<uint16_t>(state.range(0)));
    int64_t pages = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter holds the page count of a single pass.
        pages = 0;
        for (const tagPrgItem& e : s.list)
            if (e.level == LEVEL_ACTOR && e.actor.ACTTYPE != ACT_TEXT)
                pages +=
                    static_cast<int64_t>(make::ItemPages(e, 64, 64, s.screen.COLOR, 1000).size());
    }
    state.counters["pages"] = static_cast<double>(pages);
}

void BM_Make(benchmark::State& state) {
    Setup& s = setupFor(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the previous output outside the timed span makes every timed make start from
        // nothing.
        fs::remove_all(s.data / "work" / "a32sd");
        state.ResumeTiming();
        make::MakeOptions o;
        o.dataFolder = s.data;
        // Any non-zero result counts as a failure.
        if (make::MakeScreenData(s.screen, tagCommInfo{}, o) != 0)
            state.SkipWithError("make failed");
    }
}

// A second make over the set the first one left.
void BM_MakeAgain(benchmark::State& state) {
    Setup& s = setupFor(static_cast<uint16_t>(state.range(0)));
    make::MakeOptions o;
    o.dataFolder = s.data;
    // An untimed first make leaves its set behind, so every timed iteration is a repeat over the
    // unchanged playbill.
    make::MakeScreenData(s.screen, tagCommInfo{}, o);
    for (auto _ : state)
        if (make::MakeScreenData(s.screen, tagCommInfo{}, o) != 0)
            state.SkipWithError("make failed");
}

// The Args are COLOR values; they yield names such as "BM_Make/3" that main looks up.
BENCHMARK(BM_DrawPages)->Arg(3)->Arg(119)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Make)->Arg(3)->Arg(119)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeAgain)->Arg(3)->Arg(119)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d programs x %d windows x %d items, 256 x 64 (medians)\n", kPrograms, kWindows,
                kItems);
    for (const char* c : {"3", "119"}) {
        // The medians are in nanoseconds; dividing by 1e6 gives milliseconds.
        const double draw = reporter.median(std::string("BM_DrawPages/") + c) / 1e6;
        const double made = reporter.median(std::string("BM_Make/") + c) / 1e6;
        const double again = reporter.median(std::string("BM_MakeAgain/") + c) / 1e6;
        const double pages = reporter.median(std::string("BM_DrawPages/") + c,
                                             [](const auto& s) { return s.counters.at("pages"); });
        // A colour is skipped when either its draw or its make median is missing.
        if (draw <= 0 || made <= 0) continue;
        // Example: a 100 ms draw, a 150 ms make and 2000 pages print ratio 1.50, +50% and 13333
        // pages/s.
        std::printf("COLOR %s: draw %.1f ms, make %.1f ms (ratio %.2f, +%.0f%%), %.0f pages, "
                    "%.0f pages/s made; second make %.1f ms (ratio %.2f to the first)\n",
                    c, draw, made, made / draw, (made / draw - 1) * 100, pages,
                    pages / (made / 1000), again, again / made);
    }
    for (const int c : {3, 119}) {
        std::error_code ec;
        // The path matches the one setupFor built; the error_code overload keeps a missing folder
        // from throwing.
        fs::remove_all(
            fs::temp_directory_path() /
                ("lumivo-bench-make-" + std::to_string(::getpid()) + "-" + std::to_string(c)),
            ec);
    }
    benchmark::Shutdown();
    return 0;
}
