// lumivo-cli effect and preview: run one transition effect step by step, or play a playbill
// headless on a stepped clock, writing the pictures as PPM files (or one animated GIF).
#include "app/folders.h"
#include "cli/cli.h"
#include "cli/now_option.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "playbill/playbill_file.h"
#include "preview/effects/effects.h"
#include "preview/player/player.h"
#include "render/gui_session.h"
#include "render/office/office_source.h"
#include "render/picture_io.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "screens/screen_parts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// Steps of one effect run are bounded so that a bad code or extent cannot run forever.
constexpr int kMaxEffectSteps = 100000;

// Makes names such as step-0007.ppm from ("step", 7, "ppm"). Four digits is a minimum width, so
// step 12345 gives step-12345.ppm.
std::string numbered(const char* prefix, int n, const char* ext) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.%s", prefix, n, ext);
    return name;
}

// Errors from create_directories are ignored. The folder counts as made only if a directory exists
// there afterwards, so one that is already there is accepted.
void makeOutputDir(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) throw Failure{"cannot create " + dir};
}

Surface readOrFail(const std::string& path) {
    Surface s;
    if (const Status read = readPicture(path, s); !read) throw Failure{read.error};
    return s;
}

// Runs that would write more than this are refused before anything is written.
constexpr uint64_t kDefaultMaxOutputBytes = uint64_t{1} << 30;

// A P6 picture: a header of at most 20 bytes and three bytes a pixel.
uint64_t ppmBytes(int width, int height) {
    // Example: a 640x32 window gives 20 + 640 * 32 * 3 = 61460 bytes.
    return 20 + uint64_t(width) * uint64_t(height) * 3;
}

[[noreturn]] void tooMuchOutput(uint64_t bytes, uint64_t limit, const std::string& what) {
    throw Failure{"the run would write " + what + sizeText(bytes) + ", more than the limit of " +
                  sizeText(limit) + " (--max-output-bytes)"};
}

struct EffectArgs {
    std::string code = "0";
    std::string page, surface, out, extent;
    int width = 0, height = 0, speed = 0, type = 6;
    int64_t seconds = 0;
    bool blank = false;
    uint32_t background = 0;
    uint64_t maxOutputBytes = kDefaultMaxOutputBytes;
};

// Base 0 takes decimal, 0x-prefixed hex and leading-zero octal, so "0x8000" and "32768" give the
// same code. Trailing text, a value above 0xFFFF and the errors stoul throws all fail with exit
// code 2.
uint16_t parseCode(const std::string& text) {
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFF) throw Failure{"bad effect code " + text, 2};
        return static_cast<uint16_t>(v);
    } catch (const std::logic_error&) {
        throw Failure{"bad effect code " + text, 2};
    }
}

void runEffect(const EffectArgs& a) {
    const uint16_t code = parseCode(a.code);
    if (a.width < 0 || a.height < 0 || a.width > ScreenCanvas::kMaxSide ||
        a.height > ScreenCanvas::kMaxSide)
        throw Failure{"window sizes run from 0 to 4096", 2};
    int pw = -1, ph = -1;
    // --extent must be two non-negative numbers joined by 'x'. "640x32" gives pw 640 and ph 32,
    // while "640" alone leaves ph at -1 and fails. Without --extent, the page picture's own size
    // is used.
    if (!a.extent.empty()) {
        const char* first = a.extent.data();
        const char* last = first + a.extent.size();
        auto r = std::from_chars(first, last, pw);
        if (r.ec == std::errc() && r.ptr < last && *r.ptr == 'x')
            r = std::from_chars(r.ptr + 1, last, ph);
        if (r.ec != std::errc() || r.ptr != last || pw < 0 || ph < 0)
            throw Failure{"--extent is PwxPh, for example 640x32", 2};
    }
    const Surface page = readOrFail(a.page);
    Surface before;
    if (!a.surface.empty()) before = readOrFail(a.surface);

    // One run of the effect; `each` sees every step's picture.
    struct Run {
        int steps = 0, doneAt = -1;
        uint16_t code = 0;
    };
    // Each run starts from a fresh surface of the window size with the --surface picture copied to
    // its top-left corner, so both runs begin from the same picture and arguments. The loop stops
    // at the step where the window reports done, or after kMaxEffectSteps steps with doneAt still
    // -1.
    auto run = [&](auto&& each) {
        Surface surface(a.width, a.height);
        if (!before.empty()) surface.blit(0, 0, before, 0, 0, before.width(), before.height());
        effects::EffectWindow w;
        w.surface = &surface;
        w.page = &page;
        w.pageWidth = a.extent.empty() ? page.width() : pw;
        w.pageHeight = a.extent.empty() ? page.height() : ph;
        w.pageBlank = a.blank;
        w.background = rgbFromColorRef(a.background);
        w.code = code;
        const effects::EffectStep step =
            effects::startPage(w, static_cast<uint16_t>(a.type), a.seconds);
        Run r;
        for (int n = 0; n < kMaxEffectSteps; ++n) {
            w.step = n;
            step(&w);
            ++r.steps;
            each(n, surface);
            if (w.done) {
                r.doneAt = n;
                break;
            }
        }
        // The code is reported as the window holds it after the run.
        r.code = w.code;
        return r;
    };
    // The number of steps is known only by running the effect: a first run without writing
    // stops as soon as the pictures would pass the limit.
    const uint64_t stepBytes = ppmBytes(a.width, a.height);
    // Throws at the first step whose pictures would pass the limit. With the default 1 GiB and
    // 61460-byte steps, steps 0 to 17469 pass and step 17470 is refused.
    run([&](int n, const Surface&) {
        if (uint64_t(n + 1) * stepBytes > a.maxOutputBytes)
            tooMuchOutput(uint64_t(n + 1) * stepBytes, a.maxOutputBytes, "at least ");
    });
    makeOutputDir(a.out);
    // The second run writes step-NNNN.ppm for every step into --out, which is created only after
    // the first run has passed.
    const Run done = run([&](int n, const Surface& surface) {
        if (const Status written =
                writePpm((fs::path(a.out) / numbered("step", n, "ppm")).string(), surface);
            !written)
            throw Failure{written.error};
    });
    // SPEED is clamped to 0-99 and reported as 5 * SPEED + 10 ms per step: 0 gives 10 ms and 99
    // gives 505 ms.
    const int speed = std::clamp(a.speed, 0, 99);
    printJson({{"steps", done.steps},
               {"done_at", done.doneAt},
               {"code", done.code},
               {"step_ms", 5 * speed + 10}});
}

// By default one second is played with a frame every 40 ms, which gives 25 frames. element -1
// means none was given.
struct PreviewArgs {
    std::string playbill, mode = "playbill", out;
    std::optional<std::string> now;
    int screen = 0, element = -1;
    uint32_t ms = 1000, frameMs = 40;
    uint64_t maxOutputBytes = kDefaultMaxOutputBytes;
};

// The screen NUMBER from the data folder's table, else the playbill's own SCREEN section.
bool findScreen(const Context& ctx, const std::string& playbill, int number, tagScreenInfo& info,
                std::vector<CanvasRect>& parts) {
    CScreenData table;
    const fs::path cfg = foldersOf(ctx).screenTable();
    std::error_code ec;
    if (fs::exists(cfg, ec)) table.Load(cfg.string(), false);
    // The first table entry whose NUMBER matches wins. Its SPECIAL text, when present, adds the
    // screen's parts as canvas rectangles.
    for (int i = 0; i < table.Count(); ++i) {
        if (table.Screen(i).NUMBER != number) continue;
        info = table.Screen(i);
        if (table.Comm(i).SPECIAL)
            for (const tagBLOCK& b : ParseParts(*table.Comm(i).SPECIAL))
                parts.push_back({b.x, b.y, b.w, b.h});
        return true;
    }
    tagScreenInfo own;
    // The playbill's own screen is used only when its NUMBER matches too, and it brings no parts.
    if (PeekScreen(playbill, own) && own.NUMBER == number) {
        info = own;
        return true;
    }
    return false;
}

void runPreview(const Context& ctx, const PreviewArgs& a) {
    // --now is applied before anything else in the run.
    if (a.now) applyNowOption(*a.now);
    PlayMode mode;
    if (a.mode == "playbill")
        mode = PlayMode::Playbill;
    else if (a.mode == "background")
        mode = PlayMode::Background;
    else if (a.mode == "item")
        mode = PlayMode::Item;
    else
        throw Failure{"--mode is playbill, background or item", 2};
    // Background and item modes play one element, so they need its list index.
    if (mode != PlayMode::Playbill && a.element < 0)
        throw Failure{"--mode " + a.mode + " needs --element", 2};
    // A frame step of 0 is refused before it divides the play time below.
    if (a.frameMs == 0) throw Failure{"--frame-ms must be at least 1", 2};
    tagScreenInfo screen;
    std::vector<CanvasRect> parts;
    if (!findScreen(ctx, a.playbill, a.screen, screen, parts))
        throw Failure{"no screen " + std::to_string(a.screen) +
                      " in the screen table or the playbill"};
    PlayList list;
    std::string error;
    // Media paths stored relative (".\\name") resolve against the playbill's folder, which a
    // bare file name does not give.
    std::error_code ec;
    const fs::path full = fs::absolute(a.playbill, ec);
    // Only a negative result counts as a failed load here.
    if (LoadListFromFile(ec ? a.playbill : full.string(), list, &screen, nullptr, &error) < 0)
        throw Failure{error};
    // Text and clocks draw with the screen's own dot-matrix fonts, as the sign does.
    SetFontFolder(appDir(ctx));
    SelectFontLibrary(screen);

    // GIF output is chosen by a name longer than four characters that ends in lower-case ".gif".
    // Anything else is a folder for PPM files.
    const bool gif = a.out.size() > 4 && a.out.compare(a.out.size() - 4, 4, ".gif") == 0;

    ManualTickClock clock(0);
    const NowFollows nowFollows(clock);
    ScreenCanvas canvas;
    canvas.setUp(screen.TYPE, screen.WIDTH, screen.HEIGHT, screen.COLOR);
    canvas.setParts(parts);
    // Every frame is a whole picture (held in memory for a GIF): refuse before writing.
    const uint64_t frameCount = a.ms / a.frameMs;
    const uint64_t outputBytes = frameCount * ppmBytes(canvas.width(), canvas.height());
    if (outputBytes > a.maxOutputBytes)
        tooMuchOutput(outputBytes, a.maxOutputBytes,
                      std::to_string(frameCount) + " frames of " +
                          sizeText(ppmBytes(canvas.width(), canvas.height())) + ", ");
    if (!gif) makeOutputDir(a.out);
    const uint32_t start = clock.now();

    // What the preview window would show: the display image as of the last frame. Copied from
    // the canvas only when a frame is taken, or before a program change clears the canvas.
    Surface shown(canvas.width(), canvas.height());
    bool shownBehind = false; // a frame was drawn since `shown` was copied
    // Copies the display under the canvas lock, and only when a frame has been drawn since the
    // last copy.
    auto catchUp = [&] {
        if (!shownBehind) return;
        std::lock_guard lock(canvas.mutex());
        shown = canvas.display();
        shownBehind = false;
    };
    std::vector<Surface> gifFrames;
    int frames = 0;
    // Starts with program 0, so program_changes counts the entries after it.
    std::vector<int> programs{0};
    uint32_t nextCapture = a.frameMs;
    // Takes every frame whose time has come, up to --ms, from the same copy. If the clock jumps
    // from 30 to 125 ms with 40 ms frames, the frames at 40, 80 and 120 all come from one picture.
    // Returns true once the play time is used up.
    auto capture = [&] {
        const uint32_t t = clock.now() - start;
        while (nextCapture <= t && nextCapture <= a.ms) {
            catchUp();
            if (gif) {
                gifFrames.push_back(shown);
            } else if (const Status written = writePpm(
                           (fs::path(a.out) / numbered("frame", frames, "ppm")).string(), shown);
                       !written) {
                throw Failure{written.error};
            }
            ++frames;
            nextCapture += a.frameMs;
        }
        return t >= a.ms;
    };

    ensureGuiApplication();
    registerBuiltInRenderers();
    // Text is drawn with the dot-matrix fonts of the screen's character set.
    SetFontFolder(appDir(ctx));
    SelectFontLibrary(screen);
    PlayEngine engine(canvas, clock);
    engine.setBackgroundLoader(loadBackgroundPicture);
    // The random draw gets the stepped clock in whole seconds, not the computer's time.
    engine.setRandomTime([&clock] { return static_cast<int64_t>(clock.now() / 1000); });
    PlayerCallbacks cb;
    cb.frameReady = [&] { shownBehind = true; };
    // The copy is taken before the canvas is cleared, so the old program's last picture serves the
    // next frame.
    cb.programChanged = [&](int p) {
        catchUp();
        programs.push_back(p);
    };
    engine.setCallbacks(cb);

    bool played = false;
    // Play happens only for screens where IsKestrelType holds and only when copyForMode gives a
    // list for the mode and element; everything else falls through to the black run below.
    if (IsKestrelType(screen.TYPE)) {
        if (auto copy = copyForMode(list, mode, a.element)) {
            // ".doc" items shown as text are converted before play, as the player's start does.
            office::setTemporaryFolder(foldersOf(ctx).tempFolder());
            for (const tagPrgItem& e : copy->list)
                office::prepareOfficeItem(e);
            engine.setList(std::move(copy->list), copy->marker);
            engine.run(capture);
            played = true;
        }
    }
    // The clock moves 5 ms per capture call until capture reports that --ms is used up.
    if (!played) {
        // Nothing to play: the canvas stays black for the whole time.
        while (!capture())
            clock.advance(5);
    }
    if (gif) {
        // All GIF frames are written at the end, each with --frame-ms as its delay.
        if (const Status written = writeAnimatedGif(a.out, gifFrames, a.frameMs); !written)
            throw Failure{written.error};
    }
    printJson({{"frames", frames},
               {"played", played},
               {"program_changes", static_cast<int>(programs.size()) - 1},
               {"programs", programs},
               {"width", canvas.width()},
               {"height", canvas.height()},
               {"COLOR", canvas.color()},
               {"TYPE", canvas.type()}});
}

void setup(CLI::App& root, Context& ctx) {
    // The argument sets are static so the callbacks, which run after setup returns, see the parsed
    // values; --type defaults to 6.
    static EffectArgs e;
    CLI::App* effect = root.add_subcommand("effect", "run one transition effect step by step");
    effect->add_option("--code", e.code, "effect code (decimal or 0x..., 0x8000 random)")
        ->required();
    effect->add_option("--page", e.page, "page picture (PPM or PNG)")->required();
    effect->add_option("--width", e.width, "window width")->required();
    effect->add_option("--height", e.height, "window height")->required();
    effect->add_option("--surface", e.surface, "the window's picture before (default black)");
    effect->add_option("--speed", e.speed, "SPEED 0-99 (reported as the step time)")
        ->check(CLI::Range(0, 99));
    effect->add_option("--extent", e.extent, "page extent PwxPh for scrolls");
    effect->add_flag("--blank", e.blank, "the page is the blank page after a plain scroll");
    effect->add_option("--bgcolor", e.background, "BGCOLOR as 0x00BBGGRR for the blank page");
    effect->add_option("--type", e.type, "screen TYPE (6 or 7 play every effect)");
    effect->add_option("--seconds", e.seconds, "time in seconds for the random draw");
    effect->add_option("--out", e.out, "folder for step-NNNN.ppm")->required();
    effect->add_option("--max-output-bytes", e.maxOutputBytes,
                       "refuse a run that would write more (default 1 GiB)");
    effect->callback([] { runEffect(e); });

    static PreviewArgs p;
    CLI::App* preview =
        root.add_subcommand("preview", "play a playbill headless on a stepped clock");
    preview->add_option("--playbill", p.playbill, "playbill file")->required();
    preview->add_option("--screen", p.screen, "screen NUMBER")->required();
    preview->add_option("--mode", p.mode, "playbill, background or item");
    preview->add_option("--element", p.element, "list index of the program or item");
    preview->add_option("--ms", p.ms, "milliseconds to play");
    preview->add_option("--frame-ms", p.frameMs, "milliseconds between written frames");
    preview->add_option("--out", p.out, "folder for frame-NNNN.ppm, or a .gif file")->required();
    preview->add_option("--max-output-bytes", p.maxOutputBytes,
                        "refuse a run that would write more (default 1 GiB)");
    preview->add_option("--now", p.now, std::string(kNowOptionHelp) + " (default: the computer's)");
    preview->callback([&ctx] { runPreview(ctx, p); });
}

const Registrar registrar("preview", setup);

} // namespace

} // namespace lumivo::cli
