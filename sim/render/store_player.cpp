#include "sim/render/store_player.h"

#include "base/file_access.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "render/logfont.h"
#include "sim/render/record_items.h"

#include <algorithm>
#include <cstring>

namespace lumivo::sim {

namespace fs = std::filesystem;

namespace {

// Program data files are a few MiB at most; a bigger file is not one.
constexpr std::uintmax_t kMaxProgramFile = 64u << 20;

uint16_t u16(const ctl::RecordBytes& r, std::size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}

// Kind 1: every page of the block, window-sized.
RecordPages planesPages(std::string_view block, uint16_t color) {
    RecordPages out;
    const auto planes = ctl::DecodePlanesBlock(block, color);
    if (!planes) return out;
    out.known = true;
    for (int p = 0; p < planes->pages; ++p) {
        const std::vector<uint8_t> rgb = ctl::PlanesPageRgb(block, color, p);
        const std::size_t bytes =
            static_cast<std::size_t>(planes->width) * static_cast<std::size_t>(planes->height) * 3;
        if (rgb.size() < bytes) break;
        Surface page(planes->width, planes->height);
        std::memcpy(page.data(), rgb.data(), bytes);
        out.pages.push_back(std::move(page));
    }
    return out;
}

// Serves the decoded pages of one record as the picture renderers serve theirs.
class RecordPagesSource final : public PagedContentSource {
public:
    explicit RecordPagesSource(std::shared_ptr<const RecordPages> pages)
        : pages_(std::move(pages)) {}

private:
    int loadFirst(const tagPrgItem&, int width, int height, uint16_t, ContentPage& first) override {
        width_ = width;
        height_ = height;
        next_ = 0;
        if (!pages_ || pages_->pages.empty()) return kLoadNothing;
        return produceNext(first) ? kLoadPages : kLoadNothing;
    }
    bool produceNext(ContentPage& next) override {
        if (next_ >= pages_->pages.size()) return false;
        const Surface& p = pages_->pages[next_++];
        next.image = Surface(width_, height_);
        next.image.blit(0, 0, p, 0, 0, std::min(width_, p.width()), std::min(height_, p.height()));
        next.extentWidth = width_;
        next.extentHeight = height_;
        return true;
    }

    std::shared_ptr<const RecordPages> pages_;
    std::size_t next_ = 0;
    int width_ = 0, height_ = 0;
};

void copyName(char* field, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

StoreLoad LoadStore(const fs::path& store, const fs::path& workFolder) {
    StoreLoad r;
    std::string listBytes;
    const fs::path listPath = store / "playbill.lpp";
    if (!readWholeFile(listPath, kMaxProgramFile, listBytes)) {
        r.error = "cannot read " + listPath.string();
        return r;
    }
    const auto list = ctl::DecodeProgramList(listBytes);
    if (!list.ok) {
        r.error = listPath.string() + ": " + list.error;
        return r;
    }
    StorePlayback& pb = r.playback;
    const int dpiY = displayDpiY();
    pb.width = list.value.header.width;
    pb.height = list.value.header.height;
    pb.color = list.value.header.color;
    for (const ctl::DecodedListEntry& entry : list.value.entries) {
        std::string bytes;
        const fs::path path = store / entry.name;
        // Names with folders or a parent would read outside the store.
        if (entry.name.empty() || entry.name.find_first_of("/\\") != std::string::npos ||
            entry.name == "." || entry.name == "..") {
            pb.skipped.push_back(entry.name + ": not a file name");
            continue;
        }
        if (!readWholeFile(path, kMaxProgramFile, bytes)) {
            pb.skipped.push_back(entry.name + ": cannot be read (packs are not played)");
            continue;
        }
        const ctl::ProgramDataResult data = ctl::DecodeProgramDataFile(bytes);
        if (!data.ok) {
            pb.skipped.push_back(entry.name + ": " + data.error);
            continue;
        }
        const ctl::DecodedProgramData& p = data.program;
        tagPrgItem program(LEVEL_PROGRAM);
        copyName(program.program.PRGNAME, sizeof program.program.PRGNAME, entry.name);
        program.program.LOOPCNT = static_cast<uint8_t>(std::clamp<int>(p.loopCount, 1, 254));
        program.program.PLAYTIME = p.playTime;
        pb.list.push_back(std::move(program));
        for (const ctl::WindowRecord& w : p.windows) {
            tagPrgItem area(LEVEL_AREA);
            area.area.LEFT = static_cast<int16_t>(w.left);
            area.area.TOP = static_cast<int16_t>(w.top);
            area.area.WIDTH = w.width;
            area.area.HEIGHT = w.height;
            area.area.WAITTYPE = w.waitType;
            const std::size_t first = w.firstRecordOffset / ctl::kItemRecordSize;
            if (first < p.records.size()) area.area.BORDER = p.records[first][15];
            pb.list.push_back(std::move(area));
            for (std::size_t i = first; i < first + w.itemCount && i < p.records.size(); ++i) {
                const ctl::RecordBytes& rec = p.records[i];
                tagPrgItem actor(LEVEL_ACTOR);
                auto pages = std::make_shared<RecordPages>();
                const uint16_t index = u16(rec, 2);
                const std::string_view block =
                    index == ctl::kNoBlock ? std::string_view{} : ctl::BlockBytes(bytes, p, index);
                if (rec[0] == ctl::kRecImageFile && !block.empty() && !workFolder.empty()) {
                    // The GIF goes to a file and plays through the preview's own GIF renderer.
                    const fs::path gifPath =
                        workFolder / ("p" + std::to_string(pb.pages.size()) + ".gif");
                    if (writeFileAtomically(gifPath, block)) {
                        actor.actor.ACTTYPE = ACT_GIF;
                        SetFieldText(actor.actor.MEDIA, gifPath.string());
                        actor.actor.ACTTIME = u16(rec, 6);
                        actor.actor.SHOWMODE = rec[12] & 0x0F;
                        actor.actor.NEGATIVE = (rec[12] & 0x80) ? 1 : 0;
                        pages.reset();
                    }
                } else if (rec[0] == ctl::kRecPlanes) {
                    actor.actor.ACTTYPE = ACT_IMAGE;
                    actor.actor.TRANSP = rec[1];
                    actor.actor.SHOWTYPE = u16(rec, 4);
                    actor.actor.SPEED = u16(rec, 6);
                    actor.actor.ACTTIME = u16(rec, 8);
                    actor.actor.BGCOLOR =
                        uint32_t{rec[11]} | uint32_t{rec[12]} << 8 | uint32_t{rec[13]} << 16;
                    *pages = planesPages(block, pb.color);
                } else if (auto rebuilt = ItemFromRecord(rec, block, dpiY)) {
                    // Drawn by the preview's own renderer of the kind.
                    actor = std::move(*rebuilt);
                    pages.reset();
                }
                if (pages && !pages->known) {
                    // Still a play item: its window keeps its place in the round.
                    actor.actor.ACTTYPE = ACT_IMAGE;
                    actor.actor.ACTTIME = 1;
                    pb.skipped.push_back(entry.name + ": record " + std::to_string(i) +
                                         " of kind " + std::to_string(rec[0]) + " is not drawn");
                }
                actor.posCode = static_cast<uint32_t>(pb.pages.size());
                pb.pages.push_back(std::move(pages));
                pb.list.push_back(std::move(actor));
            }
        }
    }
    if (pb.list.empty()) {
        r.error = "no program of " + listPath.string() + " could be read";
        return r;
    }
    r.ok = true;
    return r;
}

ContentSourceFactory StoreContentFactory(const StorePlayback& playback) {
    auto pages = playback.pages;
    return [pages](const tagPrgItem& item) -> std::unique_ptr<ContentSource> {
        if (item.level == LEVEL_ACTOR && item.posCode < pages.size() && !pages[item.posCode])
            return makeContentSource(item);
        if (item.level == LEVEL_ACTOR && item.posCode < pages.size())
            return std::make_unique<RecordPagesSource>(pages[item.posCode]);
        return std::make_unique<EmptyContentSource>();
    };
}

} // namespace lumivo::sim

#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "preview/player/play_engine.h"
#include "render/gui_session.h"
#include "render/picture_io.h"
#include "render/renderers.h"

#include <cstdio>
#include <stdlib.h>

namespace lumivo::sim {

RenderResult RenderStore(const RenderOptions& o) {
    RenderResult r;
    if (o.frameMs == 0) {
        r.error = "--frame-ms must be at least 1";
        return r;
    }
    // GIF files carried whole are played from copies in a folder of the run's own.
    std::string pattern = (fs::temp_directory_path() / "lumivo-sim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        r.error = "cannot make a work folder";
        return r;
    }
    const fs::path work = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{work};
    ensureGuiApplication();
    registerBuiltInRenderers();
    // Text, clocks and counters draw with the controller's dot-matrix fonts.
    if (!o.fonts.empty()) SetFontFolder(o.fonts);
    SelectFontLibrary(o.type, o.fontlib);
    StoreLoad loaded = LoadStore(o.store, work);
    r.skipped = loaded.playback.skipped;
    if (!loaded.ok) {
        r.error = loaded.error;
        return r;
    }
    StorePlayback& pb = loaded.playback;
    const bool gif = o.out.size() > 4 && o.out.compare(o.out.size() - 4, 4, ".gif") == 0;
    if (!gif) {
        std::error_code ec;
        fs::create_directories(o.out, ec);
        if (!fs::is_directory(o.out, ec)) {
            r.error = "cannot create " + o.out;
            return r;
        }
    }
    ManualTickClock clock(0);
    // A given instant runs on with the play's clock; it stops where it got to at the end.
    struct WallClockFollow {
        bool on = false;
        ~WallClockFollow() {
            if (on) followWallClockTicks(nullptr);
        }
    } follow;
    if (o.now) {
        setWallClockFixed(*o.now, &clock);
        follow.on = true;
    }
    ScreenCanvas canvas;
    canvas.setUp(static_cast<uint16_t>(o.type), pb.width, pb.height, pb.color);
    r.width = canvas.width();
    r.height = canvas.height();
    const uint32_t start = clock.now();

    // As the preview: a frame shows the display as of the last pass of the loop.
    Surface shown(canvas.width(), canvas.height());
    bool shownBehind = false;
    auto catchUp = [&] {
        if (!shownBehind) return;
        std::lock_guard lock(canvas.mutex());
        shown = canvas.display();
        shownBehind = false;
    };
    std::vector<Surface> gifFrames;
    std::string failure;
    uint32_t nextCapture = o.frameMs;
    auto capture = [&] {
        if (!failure.empty()) return true;
        const uint32_t t = clock.now() - start;
        while (nextCapture <= t && nextCapture <= o.ms) {
            catchUp();
            if (gif) {
                gifFrames.push_back(shown);
            } else {
                char name[64];
                std::snprintf(name, sizeof name, "frame-%04d.ppm", r.frames);
                if (const Status written = writePpm((fs::path(o.out) / name).string(), shown);
                    !written) {
                    failure = written.error;
                    return true;
                }
            }
            ++r.frames;
            nextCapture += o.frameMs;
        }
        return t >= o.ms;
    };
    ensureGuiApplication();
    PlayEngine engine(canvas, clock);
    engine.setContentFactory(StoreContentFactory(pb));
    engine.setRandomTime([&clock] { return static_cast<int64_t>(clock.now() / 1000); });
    PlayerCallbacks cb;
    cb.frameReady = [&] { shownBehind = true; };
    cb.programChanged = [&](int) { catchUp(); };
    engine.setCallbacks(cb);
    engine.setList(std::move(pb.list), 0);
    engine.run(capture);
    if (!failure.empty()) {
        r.error = failure;
        return r;
    }
    if (gif) {
        if (const Status written = writeAnimatedGif(o.out, gifFrames, o.frameMs); !written) {
            r.error = written.error;
            return r;
        }
    }
    r.ok = true;
    return r;
}

} // namespace lumivo::sim
