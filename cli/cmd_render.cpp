// lumivo-cli render: the pages one play item makes for its window, as the preview would load
// them, written as PPM files with their extents.
#include "app/folders.h"
#include "cli/cli.h"
#include "cli/now_option.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "playbill/playbill_file.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/office/office_source.h"
#include "render/picture_io.h"
#include "render/renderers.h"

#include <cstdio>
#include <filesystem>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// Loads a playbill, checks that the chosen element is a play item with a window earlier in its own
// program, and lets that item's content source load for the window's width and height and the
// screen's colour type. The font library is chosen from the playbill's screen section before
// loading and released once the pages are written. Each page the source yields is written as
// page-NNNN.ppm in the output folder until --pages is reached or the source has no next page. Each
// page's extent, start, delay and blank flag go into the printed JSON together with the load
// result. kMaxPages is both the default and the ceiling of --pages.
constexpr int kMaxPages = 1000;
constexpr uint64_t kDefaultMaxOutputBytes = uint64_t{1} << 30;

// Option values of one run; setup binds the command-line options to a static instance, so the
// values are still there when the callback runs.
struct RenderArgs {
    std::string playbill, out;
    int element = -1;
    int screenColor = -1; // -1: the playbill screen's COLOR
    int pages = kMaxPages;
    uint64_t maxOutputBytes = kDefaultMaxOutputBytes;
    std::optional<std::string> now; // the instant clocks and counters draw
};

// Zero-padded to four digits so the files sort in page order; n stays below kMaxPages, so four
// digits always suffice, e.g. 7 gives page-0007.ppm.
std::string pageName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.ppm", n);
    return name;
}

// The window an item plays in: the nearest window element before it.
const tagPrgItem* windowOf(const PlayList& list, std::size_t item) {
    // Walks backward, starting at the element just before the item; for item 0 the loop body never
    // runs. Meeting the program element first ends the search, so a window belonging to an earlier
    // program is never used.
    for (std::size_t i = item; i-- > 0;) {
        if (list[i].level == LEVEL_AREA) return &list[i];
        if (list[i].level == LEVEL_PROGRAM) break;
    }
    return nullptr;
}

void runRender(const Context& ctx, const RenderArgs& a) {
    if (a.now) applyNowOption(*a.now);
    std::error_code ec;
    // The absolute path is what the loader and PeekScreen get; if it cannot be formed, the text as
    // given is used instead.
    const fs::path full = fs::absolute(a.playbill, ec);
    const std::string path = ec ? a.playbill : full.string();
    PlayList list;
    std::string error;
    PlaybillReadInfo info;
    // Only a return of 1 counts as a loaded playbill.
    if (LoadListFromFile(path, list, nullptr, &info, &error) != 1) throw Failure{error};
    if (a.element < 0 || static_cast<std::size_t>(a.element) >= list.size())
        throw Failure{"no element " + std::to_string(a.element) + " in " + a.playbill + " (" +
                      std::to_string(list.size()) + " elements)"};
    const auto index = static_cast<std::size_t>(a.element);
    const tagPrgItem& item = list[index];
    if (item.level != LEVEL_ACTOR)
        throw Failure{"element " + std::to_string(a.element) + " is not a play item"};
    const tagPrgItem* window = windowOf(list, index);
    if (!window) throw Failure{"element " + std::to_string(a.element) + " has no window"};
    const int width = window->area.WIDTH, height = window->area.HEIGHT;

    // The screen the playbill was made for decides the character set of the fonts.
    // The reading gave the screen section; only a cut-off one needs the file's start again.
    tagScreenInfo screen;
    if (info.hasScreen)
        screen = info.screen;
    else
        PeekScreen(path, screen);
    // CLI::Range has kept --screen-color within 0 to 0xFFFF, so the cast to 16 bits loses nothing;
    // -1 selects the screen's own COLOR.
    const auto color = static_cast<uint16_t>(a.screenColor >= 0 ? a.screenColor : screen.COLOR);
    SetFontFolder(appDir(ctx));
    SelectFontLibrary(screen);

    // The GUI application and the built-in renderers are set up before makeContentSource is
    // called.
    ensureGuiApplication();
    registerBuiltInRenderers();
    // Office documents convert into the temporary folder; a ".doc" shown as text is converted
    // first, as a preview start does.
    if (item.actor.ACTTYPE == ACT_OFFICE) {
        office::setTemporaryFolder(foldersOf(ctx).tempFolder());
        office::prepareOfficeItem(item);
    }
    const auto source = makeContentSource(item);
    const int result = source->load(item, width, height, color);

    nlohmann::json pages = nlohmann::json::array();
    if (result != kLoadNothing) {
        // Bytes of one page file, counted as 20 header bytes plus 3 per pixel, e.g. a 64 x 32
        // window gives 20 + 6144 = 6164.
        const uint64_t pageBytes = 20 + uint64_t(width) * uint64_t(height) * 3;
        // The folder is made only when the load produced something; its error code is judged by
        // the is_directory test that follows.
        fs::create_directories(a.out, ec);
        if (!fs::is_directory(a.out, ec)) throw Failure{"cannot create " + a.out};
        for (int n = 0; n < a.pages; ++n) {
            // Tested before page n is written, counting that page: with 6164-byte pages and a
            // 10000-byte limit, page 0 is written, then page 1 throws and page-0000.ppm stays
            // behind.
            if (uint64_t(n + 1) * pageBytes > a.maxOutputBytes)
                throw Failure{"the pages would take more than " + sizeText(a.maxOutputBytes) +
                              " (--max-output-bytes)"};
            const ContentPage& page = source->page();
            if (const Status written =
                    writePpm((fs::path(a.out) / pageName(n)).string(), page.image);
                !written)
                throw Failure{written.error};
            pages.push_back({{"extent", {page.extentWidth, page.extentHeight}},
                             {"start", page.startPosition},
                             {"delay", page.frameDelayMs},
                             {"blank", page.blank}});
            // The source advances only after the current page is recorded; false ends the loop
            // before --pages is reached.
            if (!source->nextPage()) break;
        }
    }
    // When nothing loaded, no folder is made and pages stays an empty array.
    ReleaseFontLibrary();
    printJson({{"result", result}, {"pages", std::move(pages)}});
}

void setup(CLI::App& root, Context& ctx) {
    // Static because the callback runs during parsing, after setup has returned; ctx is captured
    // by reference, so it must live as long as the parse.
    static RenderArgs r;
    CLI::App* render = root.add_subcommand(
        "render", "write the pages one play item makes for its window as PPM files");
    render->add_option("--playbill", r.playbill, "playbill file")->required();
    render->add_option("--element", r.element, "list index of the play item (as playbill dump)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    render
        ->add_option("--screen-color", r.screenColor,
                     "screen COLOR passed to the renderer (default: the playbill's screen)")
        ->check(CLI::Range(0, 0xFFFF));
    render
        ->add_option("--pages", r.pages,
                     "write at most this many pages (default all, 1000 at most)")
        ->check(CLI::Range(1, kMaxPages));
    render->add_option("--out", r.out, "folder for page-NNNN.ppm")->required();
    render->add_option("--now", r.now, std::string(kNowOptionHelp) + " (default: the computer's)");
    render->add_option("--max-output-bytes", r.maxOutputBytes,
                       "refuse to write more than this (default 1 GiB)");
    render->callback([&ctx] { runRender(ctx, r); });
}

const Registrar registrar("render", setup);

} // namespace

} // namespace lumivo::cli
