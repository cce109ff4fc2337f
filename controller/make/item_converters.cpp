/*
 * Turns one program item into a controller record and an optional data block, chosen by the actor
 * type. Image, text and office items become rendered pages, stored as planes or as one GIF. GIF
 * items become the file itself or planar frames, depending on the model. Movies become video
 * references or animation files, and clocks and counters become text records. ConvertContext
 * carries the model, colour, limits and folders, and it is also written back. gifItem stores the
 * last image size that movieItem later reads, movie conversions append to externalFiles and
 * referencedVideos, and videoFor adds to and saves the conversion log.
 */
#include "controller/make/item_converters.h"

#include "base/file_access.h"
#include "controller/files/program_data.h"
#include "controller/make/media_tools.h"
#include "preview/effects/effect_catalog.h"
#include "preview/player/content_source.h"
#include "preview/player/play_engine.h"
#include "render/picture_io.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace lumivo::make {

namespace fs = std::filesystem;
using ctl::DataBlock;
using ctl::ItemRecord;

namespace {

constexpr std::size_t kMediaFileLimit = 256 * kMiB;

// Lower-cased extension with its dot, so that ".AVI" compares equal to ".avi".
std::string lowerExtension(std::string_view media) {
    std::string ext = fs::path(std::string(media)).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isVideo(std::string_view media) {
    const std::string e = lowerExtension(media);
    return e == ".avi" || e == ".mpg" || e == ".mpeg" || e == ".wmv" || e == ".mp4";
}

ctl::RgbView view(const Surface& s) {
    return {s.data(), s.width(), s.height(), s.stride()};
}

bool fullColour(uint16_t color) {
    return color == kColorFull;
}

// Cuts a page into window-sized pieces (one piece when it fits).
void appendWindowPages(const Surface& image, int w, int h, std::vector<Surface>& out,
                       std::size_t limit) {
    // An empty image still yields one blank window page, so that the page count holds.
    if (image.empty()) {
        if (out.size() < limit) out.emplace_back(w, h);
        return;
    }
    if (image.width() == w && image.height() == h) {
        if (out.size() < limit) out.push_back(image);
        return;
    }
    // Pieces are counted by rounding up. Example: a 300x100 image in a 128x64 window gives 3
    // across, 2 down and six pieces.
    const int across = std::max(1, (image.width() + w - 1) / w);
    const int down = std::max(1, (image.height() + h - 1) / h);
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            // The limit is checked before each piece, so a large image cannot push the list past
            // maxPages.
            if (out.size() >= limit) return;
            Surface piece(w, h);
            piece.blit(0, 0, image, c * w, r * h, w, h);
            out.push_back(std::move(piece));
        }
}

// A kind-1 block of the pages, cut so that its size stays within 24 bits.
std::string planesWithin(std::vector<Surface>& pages, int w, int h, uint16_t color) {
    // A page's size is one plane times the number of planes the colour mode uses.
    const std::size_t perPage =
        ctl::PlaneBytes(w, h, color) * static_cast<std::size_t>(ctl::PlaneCount(color));
    if (perPage > 0) {
        const std::size_t most = (ctl::kMaxBlockSize - ctl::kPlanesHeadSize) / perPage;
        // Pages that would push the block past the 24-bit size limit are dropped from the end of
        // the caller's vector.
        if (pages.size() > most) pages.resize(most);
    }
    std::vector<ctl::RgbView> views;
    views.reserve(pages.size());
    for (const Surface& p : pages)
        views.push_back(view(p));
    return ctl::PlanesBlock(views, w, h, color);
}

std::optional<DataBlock> readWhole(const fs::path& p, uint8_t kind) {
    std::string bytes;
    // An empty file counts as unreadable, so no zero-length block is made.
    if (!readWholeFile(p, kMediaFileLimit, bytes) || bytes.empty()) return std::nullopt;
    return DataBlock{kind, std::move(bytes)};
}

// Kinds 1 and 8: pages of pictures and documents.
std::optional<ItemRecord> pagesItem(const tagPrgItem& item, int w, int h, uint8_t border,
                                    ConvertContext& ctx, bool asGif) {
    const tagActorBody& a = item.actor;
    std::vector<Surface> pages = ItemPages(item, w, h, ctx.color, ctx.maxPages);
    // The sources play rightward scrolls last page first; the files keep the content's order
    // and only the GIF of the full-colour models is joined backwards.
    const bool rightward = effects::isRightwardScroll(a.SHOWTYPE);
    // For a rightward scroll GifPages reverses a second time, so the GIF frames end in the order
    // ItemPages returned them.
    if (rightward) std::reverse(pages.begin(), pages.end());
    ItemRecord r;
    if (asGif) {
        r.bytes = ctl::GifPagesRecord(a, ctx.model, border);
        const bool reverse = rightward;
        // Images and the other page kinds use separate scratch names in the work folder.
        const char* scratch = a.ACTTYPE == ACT_IMAGE ? "~!$!H809.gif" : "~!t0.gif";
        if (!pages.empty()) {
            std::string gif = GifPages(pages, reverse, ctx.workFolder / scratch);
            if (!gif.empty()) r.block = DataBlock{ctl::kRecGifPages, std::move(gif)};
        }
        return r;
    }
    r.bytes = ctl::PlanesRecord(a, ctx.model, border);
    if (a.ACTTYPE == ACT_RICHTEXT) {
        // Trailing rich-text pages without a lit pixel are dropped, and a rich text with no lit
        // page ends with none.
        while (!pages.empty() && !ctl::PageHasLitPixel(view(pages.back()), w, h, ctx.color))
            pages.pop_back();
    }
    // A picture that cannot be read still plays: as one blank page.
    if (pages.empty() && a.ACTTYPE != ACT_RICHTEXT) pages.emplace_back(w, h);
    r.block = DataBlock{ctl::kRecPlanes, planesWithin(pages, w, h, ctx.color)};
    return r;
}

// Width, height and frame count of a GIF file as its header and frames tell them.
bool gifInfo(const std::string& bytes, const std::string& path, uint16_t& w, uint16_t& h,
             uint16_t& frames) {
    // GIF header: width at bytes 6 to 7 and height at 8 to 9, little-endian. The frame count comes
    // from the file, clamped to 0 to 0xFFFF.
    if (bytes.size() < 10 || bytes.compare(0, 4, "GIF8") != 0) return false;
    w = static_cast<uint16_t>(static_cast<uint8_t>(bytes[6]) |
                              (static_cast<uint8_t>(bytes[7]) << 8));
    h = static_cast<uint16_t>(static_cast<uint8_t>(bytes[8]) |
                              (static_cast<uint8_t>(bytes[9]) << 8));
    frames = static_cast<uint16_t>(std::clamp(CountGifFrames(path, 0xFFFF), 0, 0xFFFF));
    return true;
}

std::optional<ItemRecord> gifItem(const tagPrgItem& item, int w, int h, uint8_t border,
                                  ConvertContext& ctx) {
    const tagActorBody& a = item.actor;
    const std::string path(FieldText(a.MEDIA));
    ItemRecord r;
    // These models receive the GIF file itself; all others receive frames drawn into planes.
    if (ctx.model == 0x5200 || ctl::ModelFamily(ctx.model) == 7) {
        uint16_t gw = 0, gh = 0, frames = 0;
        std::optional<DataBlock> file = readWhole(path, ctl::kRecImageFile);
        if (file && gifInfo(file->bytes, path, gw, gh, frames)) {
            r.block = std::move(file);
        }
        // Stored even when reading failed (then 0 x 0); movieItem puts these values into its
        // record.
        ctx.lastImageWidth = gw;
        ctx.lastImageHeight = gh;
        r.bytes = ctl::ImageFileRecord(a, frames, gw, gh, border);
        return r;
    }
    const auto frames = static_cast<uint16_t>(std::clamp(CountGifFrames(path, 0xFFFF), 0, 0xFFFF));
    r.bytes = ctl::PlanarAnimRecord(a, frames, border);
    auto source = makeContentSource(item);
    if (frames > 0 && source->load(item, w, h, ctx.color) != kLoadNothing) {
        std::vector<Surface> images;
        std::vector<uint32_t> delays;
        // At most maxPages frames are taken, and fewer if the source runs out.
        for (int n = 0; n < std::min<int>(frames, ctx.maxPages); ++n) {
            const ContentPage& p = source->page();
            Surface frame(w, h);
            frame.blit(0, 0, p.image, 0, 0, w, h);
            images.push_back(std::move(frame));
            // Millisecond delays are stored in hundredths of a second. Example: 100 ms gives 10.
            delays.push_back(p.frameDelayMs / 10);
            if (!source->nextPage()) break;
        }
        std::vector<ctl::AnimFrame> list;
        for (std::size_t i = 0; i < images.size(); ++i)
            list.push_back({view(images[i]), delays[i]});
        std::string block = ctl::PlanarAnimBlock(list, w, h, ctx.color);
        if (!block.empty()) r.block = DataBlock{ctl::kRecPlanarAnim, std::move(block)};
    }
    return r;
}

// Adapts VideoConverter::frameSize to the callback form of findReusable; context must point to a
// VideoConverter.
bool converterSize(const fs::path& p, int& w, int& h, void* context) {
    return static_cast<VideoConverter*>(context)->frameSize(p, w, h);
}

// The video a kind-16 record names: the source, or a conversion of it for the window.
fs::path videoFor(const tagPrgItem& item, int w, int h, ConvertContext& ctx) {
    const fs::path source(std::string(FieldText(item.actor.MEDIA)));
    const auto converter = videoConverter();
    // With conversion switched off, no converter or no log, the source is used as it is.
    if (!ctx.convertVideo || !converter || !ctx.log) return source;
    // FreeConversionName puts '$' into the names it makes, so a name holding '$' is taken as a
    // conversion already.
    if (source.filename().string().find('$') != std::string::npos) return source;
    int sw = 0, sh = 0;
    if (!converter->frameSize(source, sw, sh) || !WantsVideoConversion(sw, sh, w, h)) return source;
    const int mode = item.actor.SHOWMODE;
    // The window size is part of the match, so the same video can have one conversion per window
    // size.
    if (auto reuse = ctx.log->findReusable(source, mode, w, h, converterSize, converter.get()))
        return *reuse;
    if (!makeSharedFolder(ctx.conversionFolder)) return source;
    const fs::path target = FreeConversionName(ctx.conversionFolder, source);
    if (!converter->convert(source, target, w, h, mode)) return source;
    std::error_code ec;
    ConvertedItem e;
    e.src = source.string();
    e.ssz = fs::file_size(source, ec);
    e.sft = FileTime(source);
    e.sm5 = Md5OfFile(source);
    e.smd = mode;
    e.dst = target.filename().string();
    e.dsz = fs::file_size(target, ec);
    e.dft = FileTime(target);
    e.dm5 = Md5OfFile(target);
    e.vw = w;
    e.vh = h;
    // Saved right after each conversion, so the log stays on disk even if later items fail.
    ctx.log->add(std::move(e));
    ctx.log->save();
    return target;
}

std::optional<ItemRecord> movieItem(const tagPrgItem& item, int w, int h, uint8_t border,
                                    ConvertContext& ctx) {
    const tagActorBody& a = item.actor;
    const std::string media(FieldText(a.MEDIA));
    ItemRecord r;
    // On family-7 models a video is referred to by name instead of being embedded.
    if (ctl::ModelFamily(ctx.model) == 7 && isVideo(media)) {
        const fs::path video = videoFor(item, w, h, ctx);
        r.bytes = ctl::VideoRefRecord(a, border);
        r.block = DataBlock{ctl::kRecVideoRef, ctl::NamedFileBlock("VDF:", video.string())};
        ctx.externalFiles.push_back(video.string());
        ctx.referencedVideos.push_back(video);
        return r;
    }
    char name[32];
    // Example: program 12, window 3, data index 5 give "v0120305.anx". The modulo keeps each field
    // to its width.
    std::snprintf(name, sizeof name, "v%03d%02d%02d.anx", ctx.programOrdinal % 1000,
                  ctx.windowOrdinal % 100, ctx.nextDataIndex % 100);
    const fs::path made = ctx.outFolder / name;
    std::error_code ec;
    // A file left from an earlier run is removed first, so the check below sees only this run's
    // output.
    fs::remove(made, ec);
    fs::path source(media);
    if (lowerExtension(media) == ".swf")
        source = ctx.workFolder / fs::path(media).filename().replace_extension(".anx");
    int frames = 0;
    if (const auto maker = animationMaker(); maker &&
                                             maker->make(item, source, made, w, h, ctx.color) &&
                                             fs::is_regular_file(made, ec)) {
        frames = maker->frameCount(made);
        const auto size = fs::file_size(made, ec);
        // An animation within the limit is embedded and its file deleted. A larger one stays in
        // the output folder and is referred to by name, and its path under diskFolder is listed as
        // external.
        if (!ec && size <= ctl::kMaxEmbeddedAnimation) {
            r.block = readWhole(made, ctl::kRecAnimation);
            fs::remove(made, ec);
        } else if (!ec) {
            r.block = DataBlock{ctl::kRecAnimation, ctl::NamedFileBlock("ANX:", name)};
            ctx.externalFiles.push_back((ctx.diskFolder / name).string());
        }
    }
    // With no animation made, the record still goes out with 0 frames.
    r.bytes = ctl::AnimationRecord(a, static_cast<uint16_t>(std::clamp(frames, 0, 0xFFFF)),
                                   ctx.lastImageWidth, ctx.lastImageHeight, border);
    return r;
}

std::optional<ItemRecord> textItem(const tagPrgItem& item, uint8_t border,
                                   const ConvertContext& ctx, int kind) {
    const tagActorBody& a = item.actor;
    // The font size code comes from the font height and the context's dpi.
    const int size = ctl::FontSizeCode(a.LOGFONT.height, ctx.dpi);
    ItemRecord r;
    switch (kind) {
    case ctl::kRecClock:
        r.bytes = ctl::ClockRecord(a, size, border);
        break;
    case ctl::kRecSensor:
        r.bytes = ctl::SensorRecord(a, size, border);
        break;
    case ctl::kRecTimeCounter:
        r.bytes = ctl::TimeCounterRecord(a, size, border);
        break;
    // Every kind not listed, including kRecWorkCounter, takes the work-counter record.
    default:
        r.bytes = ctl::WorkCounterRecord(a, size, border);
        break;
    }
    // The block's kind number is the record kind itself; with no text from TextBlock there is no
    // block.
    if (auto text = ctl::TextBlock(FieldText(a.MEDIA)))
        r.block = DataBlock{static_cast<uint8_t>(kind), std::move(*text)};
    return r;
}

} // namespace

std::vector<Surface> ItemPages(const tagPrgItem& item, int width, int height, uint16_t color,
                               int maxPages) {
    std::vector<Surface> pages;
    // Non-positive sizes or page limits give no pages, without loading the source.
    if (width <= 0 || height <= 0 || maxPages <= 0) return pages;
    const auto limit = static_cast<std::size_t>(maxPages);
    auto source = makeContentSource(item);
    if (source->load(item, width, height, color) == kLoadNothing) return pages;
    // A source that never ends is stopped at the page limit.
    for (std::size_t guard = 0; guard < limit && pages.size() < limit; ++guard) {
        const ContentPage& p = source->page();
        if (!p.blank) appendWindowPages(p.image, width, height, pages, limit);
        if (!source->nextPage()) break;
    }
    return pages;
}

std::string GifPages(const std::vector<Surface>& pages, bool reverse, const fs::path& scratch) {
    if (pages.empty()) return {};
    std::vector<Surface> frames(pages);
    // Frames are copied, so the caller's pages keep their order.
    if (reverse) std::reverse(frames.begin(), frames.end());
    if (!writeAnimatedGif(scratch.string(), frames, 1000)) return {};
    std::string bytes;
    const bool read = static_cast<bool>(readWholeFile(scratch, kMediaFileLimit, bytes));
    std::error_code ec;
    // Once the GIF is written, the scratch file is removed whether reading it back worked or not.
    fs::remove(scratch, ec);
    return read ? bytes : std::string();
}

ctl::DataBlock BackgroundBlock(const tagPrgItem& program, const ConvertContext& ctx) {
    Surface page(ctx.width, ctx.height);
    // A background that cannot be loaded becomes a blank page of the screen's size.
    if (!loadBackgroundPicture(program, page)) page = Surface(ctx.width, ctx.height);
    std::vector<Surface> pages{std::move(page)};
    return DataBlock{ctl::kRecPlanes, planesWithin(pages, ctx.width, ctx.height, ctx.color)};
}

std::optional<ItemRecord> ConvertItem(const tagPrgItem& item, int width, int height, uint8_t border,
                                      ConvertContext& ctx) {
    // Only actor-level items convert; other levels give nothing.
    if (item.level != LEVEL_ACTOR) return std::nullopt;
    const tagActorBody& a = item.actor;
    const bool full = fullColour(ctx.color);
    switch (a.ACTTYPE) {
    case ACT_IMAGE:
    case ACT_TEXTFILE:
    case ACT_RICHTEXT:
        // These kinds become a GIF only on full-colour models with VWASTEXT set; office items
        // become a GIF on any full-colour model.
        return pagesItem(item, width, height, border, ctx, full && a.VWASTEXT != 0);
    case ACT_OFFICE:
        return pagesItem(item, width, height, border, ctx, full);
    case ACT_MOVIE:
        return movieItem(item, width, height, border, ctx);
    case ACT_CLOCK:
        return textItem(item, border, ctx, ctl::kRecClock);
    case ACT_TEMPERATURE:
        return textItem(item, border, ctx, ctl::kRecSensor);
    case ACT_TIMECOUNTER:
        return textItem(item, border, ctx, ctl::kRecTimeCounter);
    case ACT_WORKCOUNTER:
        return textItem(item, border, ctx, ctl::kRecWorkCounter);
    case ACT_TEXT: {
        ItemRecord r;
        // CellsBlock sets six, and the record reports it. The record is made even when there is no
        // content block or it cannot be read.
        bool six = false;
        if (item.contentBlock)
            if (auto cells = ctl::CellsBlock(*item.contentBlock, six))
                r.block = DataBlock{ctl::kRecCells, std::move(*cells)};
        r.bytes = ctl::CellsRecord(a, ctx.model, six, border);
        return r;
    }
    case ACT_GIF:
        return gifItem(item, width, height, border, ctx);
    // Unknown actor types produce no record.
    default:
        return std::nullopt;
    }
}

std::vector<uint16_t> KindsWaitingForMedia() {
    std::vector<uint16_t> kinds;
    // Each kind is probed with a blank actor item; if the factory gives an EmptyContentSource, the
    // kind is listed.
    for (uint16_t k : {ACT_IMAGE, ACT_OFFICE, ACT_GIF}) {
        tagPrgItem item(LEVEL_ACTOR);
        item.actor.ACTTYPE = k;
        const auto source = makeContentSource(item);
        if (dynamic_cast<const EmptyContentSource*>(source.get())) kinds.push_back(k);
    }
    // Movies count as waiting when no animation maker is available.
    if (!animationMaker()) kinds.push_back(ACT_MOVIE);
    return kinds;
}

} // namespace lumivo::make
