/*
 * Loads a controller's program store into a flat play list and renders it. LoadStore reads the
 * program list, picks the programs that play at an instant, and turns each program, window and
 * record into program, area and actor items. Picture records are decoded into pages kept in a
 * vector that each actor's posCode indexes. StoreContentFactory and StoreBackgroundLoader serve
 * those pages and backgrounds to the play engine. RenderStore wires this to a manual clock and a
 * canvas, and it captures frames every frameMs into PPM files or one animated GIF.
 */
#include "sim/render/store_player.h"

#include "base/file_access.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "render/logfont.h"
#include "render/picture/gif_reader.h"
#include "sim/render/play_times.h"
#include "sim/render/record_items.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace lumivo::sim {

namespace fs = std::filesystem;

namespace {

// Program data files and packs are a few MiB at most; a bigger file is not one.
constexpr std::uintmax_t kMaxProgramFile = 64u << 20;
// Pages kept from one record: as many as the preview would play of an item, and no more
// picture bytes than a long item needs (a small block of one-bit planes can stand for a lot).
constexpr std::size_t kMaxRecordPages = 4096;
// Pages are budgeted at 3 bytes per pixel.
constexpr std::size_t kMaxRecordPictureBytes = std::size_t{256} << 20;

// Whether another page of width x height fits the record's budget.
bool roomFor(const RecordPages& r, int width, int height) {
    // The budget counts the pages already kept plus the new one. With 250 MiB used, a 640x480 page
    // (921600 bytes) still fits. Negative sizes count as zero, and the min keeps the subtraction
    // from going below zero.
    std::size_t used = 0;
    for (const Surface& p : r.pages)
        used += p.sizeBytes();
    const std::size_t more = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 3;
    return r.pages.size() < kMaxRecordPages &&
           more <= kMaxRecordPictureBytes - std::min(used, kMaxRecordPictureBytes);
}

uint16_t u16(const ctl::RecordBytes& r, std::size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}

// The window-sized page of RGB rows.
Surface pageOf(const std::vector<uint8_t>& rgb, int width, int height) {
    Surface page(width, height);
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // When the RGB data is short, the page is left as Surface constructed it.
    if (rgb.size() >= bytes) std::memcpy(page.data(), rgb.data(), bytes);
    return page;
}

// Kind 1: every page of the block, window-sized.
RecordPages planesPages(std::string_view block, uint16_t color) {
    RecordPages out;
    const auto planes = ctl::DecodePlanesBlock(block, color);
    if (!planes) return out;
    // The record is known as soon as its head decodes, even if no page follows.
    out.known = true;
    // Pages stop at the budget or at the first page that gives no RGB.
    for (int p = 0; p < planes->pages && roomFor(out, planes->width, planes->height); ++p) {
        const std::vector<uint8_t> rgb = ctl::PlanesPageRgb(block, color, p);
        if (rgb.empty()) break;
        out.pages.push_back(pageOf(rgb, planes->width, planes->height));
    }
    return out;
}

// Kind 4: the frames, each as the planes of one kind-1 page, shown for their own delay.
RecordPages planarAnimPages(std::string_view block) {
    RecordPages out;
    const auto frames = ctl::DecodePlanarAnimBlock(block);
    if (!frames) return out;
    out.known = true;
    // Makes the source report kLoadAnimation, so each frame waits for its own delay.
    out.animation = true;
    for (const ctl::DecodedFrame& f : *frames) {
        if (!roomFor(out, f.width, f.height)) break;
        // A one-page planes block: the head, then the frame's planes as they are.
        const int planes = ctl::PlaneCount(f.color);
        // Head: 16-bit width, 16-bit height, then one 16-bit flag per colour bit, as PlanesPageRgb
        // reads page 0 of a kind-1 block.
        std::string one(ctl::kPlanesHeadSize, '\0');
        auto put16 = [&one](std::size_t at, unsigned v) {
            one[at] = static_cast<char>(v & 0xFF);
            one[at + 1] = static_cast<char>(v >> 8);
        };
        put16(0, static_cast<unsigned>(f.width));
        put16(2, static_cast<unsigned>(f.height));
        for (int c = 0; c < 3; ++c)
            put16(4 + 2 * static_cast<std::size_t>(c), (f.color >> c) & 1u);
        one.append(block.substr(f.offset, static_cast<std::size_t>(planes) *
                                              ctl::PlaneBytes(f.width, f.height, f.color)));
        const std::vector<uint8_t> rgb = ctl::PlanesPageRgb(one, f.color, 0);
        // A frame that gives no RGB is skipped along with its delay, so pages and delays stay
        // paired.
        if (rgb.empty()) continue;
        out.pages.push_back(pageOf(rgb, f.width, f.height));
        // Centiseconds to milliseconds: 5 gives 50 ms.
        out.frameDelayMs.push_back(uint32_t{f.delayCs} * 10);
    }
    return out;
}

// Kind 8: the frames of the GIF, each a page (drawn over black at the window's size on play).
RecordPages gifPages(std::string_view block) {
    RecordPages out;
    picture::GifComposer gif;
    if (block.empty() || !gif.open(std::string(block))) return out;
    out.known = true;
    // Each composeNext leaves the composed frame on the canvas, and a copy of it becomes a page;
    // the budget is checked after composing.
    while (gif.composeNext() && roomFor(out, gif.canvas().width(), gif.canvas().height()))
        out.pages.push_back(gif.canvas());
    return out;
}

// Serves the decoded pages of one record as the picture renderers serve theirs.
class RecordPagesSource final : public PagedContentSource {
public:
    explicit RecordPagesSource(std::shared_ptr<const RecordPages> pages)
        : pages_(std::move(pages)) {}
    int32_t colorKey() const override { return key_; }

private:
    // Resets the cursor, so a replayed item starts again from its first page at the window's size.
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        width_ = width;
        height_ = height;
        next_ = 0;
        key_ = -1;
        // A null or empty page set plays nothing and leaves the colour key at -1.
        if (!pages_ || pages_->pages.empty()) return kLoadNothing;
        if (!produceNext(first)) return kLoadNothing;
        key_ = transparentColorOf(item);
        return pages_->animation ? kLoadAnimation : kLoadPages;
    }
    bool produceNext(ContentPage& next) override {
        if (next_ >= pages_->pages.size()) return false;
        const Surface& p = pages_->pages[next_];
        // Each page is copied onto a window-sized surface; a larger page is cropped at its right
        // and bottom.
        next.image = Surface(width_, height_);
        next.image.blit(0, 0, p, 0, 0, std::min(width_, p.width()), std::min(height_, p.height()));
        next.extentWidth = width_;
        next.extentHeight = height_;
        // Only animated records carry delays, and a page without one leaves frameDelayMs as the
        // caller had it.
        if (next_ < pages_->frameDelayMs.size()) next.frameDelayMs = pages_->frameDelayMs[next_];
        ++next_;
        return true;
    }

    std::shared_ptr<const RecordPages> pages_;
    std::size_t next_ = 0;
    int width_ = 0, height_ = 0;
    int32_t key_ = -1;
};

void copyName(char* field, std::size_t size, const std::string& text) {
    // Truncates to the field, keeping room for the NUL; `size` must be at least 1.
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A name the store holds: no folders, no parent.
bool isStoreName(std::string_view name) {
    // Rejects empty names, any slash or backslash, "." and "..".
    return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name != "." &&
           name != "..";
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

// The file a kind-11 or kind-16 block names after its tag ("ANX:", "VDF:"); empty when it
// names none.
std::string namedFile(std::string_view block, std::string_view tag) {
    // "ANX:clip.anx" followed by a NUL gives "clip.anx". A block without the tag gives an empty
    // name.
    if (block.substr(0, tag.size()) != tag) return {};
    std::string_view name = block.substr(tag.size());
    name = name.substr(0, name.find('\0'));
    return std::string(name);
}

// The bytes of a program: its own file, or its body in a pack (".lpm") at the entry's index.
// Packs are read once.
bool programBytes(const fs::path& store, const ctl::DecodedListEntry& entry,
                  std::map<std::string, std::string>& packs, std::string& bytes, std::string& why) {
    if (!endsWithNoCase(entry.name, ".lpm")) {
        if (readWholeFile(store / entry.name, kMaxProgramFile, bytes)) return true;
        why = "cannot be read";
        return false;
    }
    // The cache is keyed by entry name, so several entries of one pack read the file once. The
    // pack is still decoded for each entry.
    auto pack = packs.find(entry.name);
    if (pack == packs.end()) {
        std::string all;
        if (!readWholeFile(store / entry.name, kMaxProgramFile, all)) {
            why = "cannot be read";
            return false;
        }
        pack = packs.emplace(entry.name, std::move(all)).first;
    }
    const auto decoded = ctl::DecodePack(pack->second);
    if (!decoded.ok) {
        why = "pack: " + decoded.error;
        return false;
    }
    // For a pack entry, value is the member's index.
    if (entry.value >= decoded.value.members.size()) {
        why = "the pack holds no program " + std::to_string(entry.value);
        return false;
    }
    const ctl::PackMember& m = decoded.value.members[entry.value];
    bytes = pack->second.substr(m.offset, m.size);
    return true;
}

// The programs that play at `now`: the schedule's when the store holds one, else the timed-play
// table's, else every one.
std::vector<bool> playingPrograms(const fs::path& store, int count, const DateTime& now,
                                  std::vector<std::string>& notes) {
    std::string bytes;
    // A schedule that decodes wins. One that fails is noted, and the timed table is tried next.
    if (readWholeFile(store / "playbill.rsf", kMaxProgramFile, bytes)) {
        const ctl::ScheduleFileResult schedule = ctl::DecodeScheduleFile(bytes);
        if (schedule.ok) return ScheduledPrograms(schedule.file, count, now);
        notes.push_back("playbill.rsf: " + schedule.error);
    }
    if (readWholeFile(store / "playbill.lpt", kMaxProgramFile, bytes)) {
        const auto timed = ctl::DecodeTimedPlayTable(bytes);
        if (timed.ok) return TimedPrograms(timed.value, count, now);
        notes.push_back("playbill.lpt: " + timed.error);
    }
    // Without either file, every program plays.
    return std::vector<bool>(static_cast<std::size_t>(count), true);
}

} // namespace

StoreLoad LoadStore(const fs::path& store, const fs::path& workFolder, const DateTime& now) {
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
    // One flag per list entry, indexed by the entry's ordinal. Entries skipped below keep their
    // ordinal.
    const std::vector<bool> playing =
        playingPrograms(store, static_cast<int>(list.value.entries.size()), now, pb.skipped);
    std::map<std::string, std::string> packs;
    bool anyRead = false;
    for (std::size_t ordinal = 0; ordinal < list.value.entries.size(); ++ordinal) {
        const ctl::DecodedListEntry& entry = list.value.entries[ordinal];
        std::string bytes;
        // Names with folders or a parent would read outside the store.
        if (!isStoreName(entry.name)) {
            pb.skipped.push_back(entry.name + ": not a file name");
            continue;
        }
        if (std::string why; !programBytes(store, entry, packs, bytes, why)) {
            pb.skipped.push_back(entry.name + ": " + why);
            continue;
        }
        const ctl::ProgramDataResult data = ctl::DecodeProgramDataFile(bytes);
        if (!data.ok) {
            pb.skipped.push_back(entry.name + ": " + data.error);
            continue;
        }
        // Set before the play check: a store whose programs decode but none plays now still loads,
        // with an empty list.
        anyRead = true;
        if (!playing[ordinal]) continue;
        const ctl::DecodedProgramData& p = data.program;
        tagPrgItem program(LEVEL_PROGRAM);
        copyName(program.program.PRGNAME, sizeof program.program.PRGNAME, entry.name);
        // The loop count is kept within 1 to 254.
        program.program.LOOPCNT = static_cast<uint8_t>(std::clamp<int>(p.loopCount, 1, 254));
        program.program.PLAYTIME = p.playTime;
        if (p.backgroundIndex != ctl::kNoBlock) {
            // The background plays from its planes; the name only tells the engine it has one.
            RecordPages background =
                planesPages(ctl::BlockBytes(bytes, p, p.backgroundIndex), pb.color);
            if (!background.pages.empty()) {
                SetFieldText(program.program.BACKGRD, "background");
                // Only the background's first page is kept, and the program's posCode indexes it
                // in backgrounds.
                program.posCode = static_cast<uint32_t>(pb.backgrounds.size());
                pb.backgrounds.push_back(std::move(background.pages.front()));
            }
        }
        pb.list.push_back(std::move(program));
        for (const ctl::WindowRecord& w : p.windows) {
            tagPrgItem area(LEVEL_AREA);
            area.area.LEFT = static_cast<int16_t>(w.left);
            area.area.TOP = static_cast<int16_t>(w.top);
            area.area.WIDTH = w.width;
            area.area.HEIGHT = w.height;
            area.area.WAITTYPE = w.waitType;
            // The window names its first record by byte offset; dividing by the record size gives
            // its index. The area's border comes from byte 15 of that record.
            const std::size_t first = w.firstRecordOffset / ctl::kItemRecordSize;
            if (first < p.records.size()) area.area.BORDER = p.records[first][15];
            pb.list.push_back(std::move(area));
            // Bounded by both the window's item count and the records present.
            for (std::size_t i = first; i < first + w.itemCount && i < p.records.size(); ++i) {
                const ctl::RecordBytes& rec = p.records[i];
                tagPrgItem actor(LEVEL_ACTOR);
                // A page set that is reset to null later tells StoreContentFactory to use the
                // preview's own renderer for the item.
                auto pages = std::make_shared<RecordPages>();
                const uint16_t index = u16(rec, 2);
                const std::string_view block =
                    index == ctl::kNoBlock ? std::string_view{} : ctl::BlockBytes(bytes, p, index);
                // A movie the preview's own renderer plays from a file.
                auto movie = [&](const fs::path& file, uint8_t showMode) {
                    actor.actor.ACTTYPE = ACT_MOVIE;
                    SetFieldText(actor.actor.MEDIA, file.string());
                    actor.actor.ACTTIME = u16(rec, 6);
                    actor.actor.SHOWMODE = showMode;
                    pages.reset();
                    // The item is kept even when the file is missing, and a note is added.
                    if (std::error_code ec; !fs::is_regular_file(file, ec))
                        pb.skipped.push_back(entry.name + ": record " + std::to_string(i) +
                                             " plays " + file.filename().string() +
                                             ", which the store does not hold");
                };
                // A block carried whole goes to a file of the run's work folder.
                auto workFile = [&](const char* ext) -> fs::path {
                    // With no work folder, or when writing fails, the empty path means no file.
                    if (workFolder.empty()) return {};
                    const fs::path path =
                        workFolder / ("p" + std::to_string(pb.pages.size()) + ext);
                    return writeFileAtomically(path, block) ? path : fs::path{};
                };
                switch (rec[0]) {
                case ctl::kRecImageFile:
                    // With no block or no file, pages stay unknown, and the item becomes the
                    // placeholder below.
                    if (const fs::path gif = block.empty() ? fs::path{} : workFile(".gif");
                        !gif.empty()) {
                        // The GIF plays through the preview's own GIF renderer.
                        actor.actor.ACTTYPE = ACT_GIF;
                        SetFieldText(actor.actor.MEDIA, gif.string());
                        actor.actor.ACTTIME = u16(rec, 6);
                        actor.actor.SHOWMODE = rec[12] & 0x0F;
                        actor.actor.NEGATIVE = (rec[12] & 0x80) ? 1 : 0;
                        pages.reset();
                    }
                    break;
                case ctl::kRecPlanes:
                case ctl::kRecGifPages:
                    actor.actor.ACTTYPE = ACT_IMAGE;
                    actor.actor.TRANSP = rec[1];
                    actor.actor.SHOWTYPE = u16(rec, 4);
                    actor.actor.SPEED = u16(rec, 6);
                    actor.actor.ACTTIME = u16(rec, 8);
                    if (rec[0] == ctl::kRecPlanes) {
                        actor.actor.BGCOLOR =
                            uint32_t{rec[11]} | uint32_t{rec[12]} << 8 | uint32_t{rec[13]} << 16;
                        *pages = planesPages(block, pb.color);
                    } else {
                        // RGB565, widened as the controller shows it.
                        const unsigned c = rec[13] | unsigned{rec[14]} << 8;
                        // 0xF800 gives red 31<<3 = 248 with no green or blue, which is 0x0000F8.
                        actor.actor.BGCOLOR = ((c >> 11) << 3) | (((c >> 5) & 0x3F) << 2) << 8 |
                                              ((c & 0x1F) << 3) << 16;
                        *pages = gifPages(block);
                    }
                    break;
                case ctl::kRecPlanarAnim:
                    actor.actor.ACTTYPE = ACT_GIF;
                    actor.actor.ACTTIME = u16(rec, 6);
                    *pages = planarAnimPages(block);
                    break;
                case ctl::kRecAnimation:
                    // A named file plays only when its name is a plain store name. Otherwise the
                    // record stays unknown.
                    if (const std::string name = namedFile(block, "ANX:"); !name.empty()) {
                        if (isStoreName(name)) movie(store / name, rec[12]);
                    } else if (const fs::path anx = block.empty() ? fs::path{} : workFile(".anx");
                               !anx.empty()) {
                        movie(anx, rec[12]);
                    }
                    break;
                case ctl::kRecVideoRef:
                    // An empty or unsafe name leaves the record unknown.
                    if (const std::string name = namedFile(block, "VDF:"); isStoreName(name))
                        movie(store / name, rec[5]);
                    break;
                default:
                    if (auto rebuilt = ItemFromRecord(rec, block, dpiY)) {
                        // Drawn by the preview's own renderer of the kind.
                        actor = std::move(*rebuilt);
                        pages.reset();
                    }
                    break;
                }
                // An unknown record serves an empty page set, so nothing is drawn, and ACTTIME 1
                // lets it pass almost at once.
                if (pages && !pages->known) {
                    // Still a play item: its window keeps its place in the round.
                    actor.actor.ACTTYPE = ACT_IMAGE;
                    actor.actor.ACTTIME = 1;
                    pb.skipped.push_back(entry.name + ": record " + std::to_string(i) +
                                         " of kind " + std::to_string(rec[0]) + " is not drawn");
                }
                // posCode and the page entry are set together, so each actor's posCode indexes its
                // own page set, null or not.
                actor.posCode = static_cast<uint32_t>(pb.pages.size());
                pb.pages.push_back(std::move(pages));
                pb.list.push_back(std::move(actor));
            }
        }
    }
    // Fails only when no program decoded at all, whether or not any plays.
    if (!anyRead) {
        r.error = "no program of " + listPath.string() + " could be read";
        return r;
    }
    r.ok = true;
    return r;
}

BackgroundLoader StoreBackgroundLoader(const StorePlayback& playback) {
    // Copied into a shared vector, so the loader does not depend on the playback once it is
    // returned.
    auto backgrounds = std::make_shared<const std::vector<Surface>>(playback.backgrounds);
    return [backgrounds](const tagPrgItem& program, Surface& out) {
        // A program with no background keeps a posCode past the end and gets false.
        if (program.posCode >= backgrounds->size()) return false;
        const Surface& b = (*backgrounds)[program.posCode];
        out.blit(0, 0, b, 0, 0, std::min(out.width(), b.width()),
                 std::min(out.height(), b.height()));
        return true;
    };
}

ContentSourceFactory StoreContentFactory(const StorePlayback& playback) {
    // Copies the shared pointers, so the decoded pages live as long as the factory.
    auto pages = playback.pages;
    return [pages](const tagPrgItem& item) -> std::unique_ptr<ContentSource> {
        // Only actors are served from pages. A null entry goes to the preview's own renderers, and
        // any other item gets an empty source.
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

// Needs frameMs of at least 1. The folder and the wall-clock hook are undone on every return after
// they are set up.
RenderResult RenderStore(const RenderOptions& o) {
    RenderResult r;
    if (o.frameMs == 0) {
        r.error = "--frame-ms must be at least 1";
        return r;
    }
    // GIF files carried whole are played from copies in a folder of the run's own.
    std::string pattern = (fs::temp_directory_path() / "lumivo-sim-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's path.
    if (!mkdtemp(pattern.data())) {
        r.error = "cannot make a work folder";
        return r;
    }
    const fs::path work = pattern;
    // Removes the work folder on every return, ignoring errors.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{work};
    // The application and renderers are set up before the store loads, and fonts before any item
    // is drawn.
    ensureGuiApplication();
    registerBuiltInRenderers();
    // Text, clocks and counters draw with the controller's dot-matrix fonts.
    if (!o.fonts.empty()) SetFontFolder(o.fonts);
    SelectFontLibrary(o.type, o.fontlib);
    // The programs that play are chosen at the run's start instant.
    StoreLoad loaded = LoadStore(o.store, work, o.now ? *o.now : systemLocalTime());
    // Notes are passed on even when loading fails.
    r.skipped = loaded.playback.skipped;
    if (!loaded.ok) {
        r.error = loaded.error;
        return r;
    }
    StorePlayback& pb = loaded.playback;
    // Only an output longer than 4 characters that ends in lowercase ".gif" is a GIF; anything
    // else is a folder of PPM files.
    const bool gif = o.out.size() > 4 && o.out.compare(o.out.size() - 4, 4, ".gif") == 0;
    if (!gif) {
        std::error_code ec;
        fs::create_directories(o.out, ec);
        if (!fs::is_directory(o.out, ec)) {
            r.error = "cannot create " + o.out;
            return r;
        }
    }
    // Starts at 0 and moves only when the engine or the empty-list loop advances it.
    ManualTickClock clock(0);
    // A given instant runs on with the play's clock; it stops where it got to at the end.
    struct WallClockFollow {
        bool on = false;
        ~WallClockFollow() {
            // Detaches the wall clock from the manual clock on every return.
            if (on) followWallClockTicks(nullptr);
        }
    } follow;
    if (o.now) {
        // Clocks in the program start at the given instant and advance with the play's clock.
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
    // Set by frameReady. catchUp copies the display under the canvas lock only when a frame has
    // been drawn since the last copy.
    bool shownBehind = false;
    auto catchUp = [&] {
        if (!shownBehind) return;
        std::lock_guard lock(canvas.mutex());
        shown = canvas.display();
        shownBehind = false;
    };
    std::vector<Surface> gifFrames;
    std::string failure;
    // The first capture is at frameMs, not at 0: ms 1000 with frameMs 40 captures at 40, 80 and so
    // on up to 1000, which is 25 frames.
    uint32_t nextCapture = o.frameMs;
    auto capture = [&] {
        // Returning true after a failure stops the engine.
        if (!failure.empty()) return true;
        const uint32_t t = clock.now() - start;
        // When the clock jumped, several frames are taken from the same display.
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
        // Returns true to stop the play once ms has passed.
        return t >= o.ms;
    };
    ensureGuiApplication();
    PlayEngine engine(canvas, clock);
    engine.setContentFactory(StoreContentFactory(pb));
    // Random choices follow the play clock in seconds, so a run with the same instant repeats
    // itself.
    engine.setRandomTime([&clock] { return static_cast<int64_t>(clock.now() / 1000); });
    PlayerCallbacks cb;
    cb.frameReady = [&] { shownBehind = true; };
    // A program change copies the display at once, while a new frame only marks it as behind.
    cb.programChanged = [&](int) { catchUp(); };
    engine.setCallbacks(cb);
    engine.setBackgroundLoader(StoreBackgroundLoader(pb));
    if (pb.list.empty()) {
        // No program plays now: the screen stays black.
        while (!capture())
            clock.advance(5);
    } else {
        engine.setList(std::move(pb.list), 0);
        engine.run(capture);
    }
    if (!failure.empty()) {
        r.error = failure;
        return r;
    }
    if (gif) {
        // Every frame lasts frameMs.
        if (const Status written = writeAnimatedGif(o.out, gifFrames, o.frameMs); !written) {
            r.error = written.error;
            return r;
        }
    }
    r.ok = true;
    return r;
}

} // namespace lumivo::sim
