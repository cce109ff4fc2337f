/*
 * Turns play items into pages of pixels. Still pictures are read whole and decoded by Qt's readers
 * under a pixel budget. They may then be reduced to 256 colours, and are fitted once into a single
 * page. Animated GIFs go through GifComposer, which yields one composed canvas per call; each
 * canvas is fitted into its own page with the delay stored for its frame. The colour reduction
 * builds a median-cut palette, encodes the index image as a GIF in memory with giflib and decodes
 * it again. Each source resets its own state at the start of loadFirst, before produceNext is
 * called.
 */
#include "render/picture/picture_source.h"

#include "playbill/prg_item.h"
#include "preview/effects/effect_catalog.h"
#include "preview/player/play_engine.h"
#include "render/picture/gif_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <gif_lib.h>
#include <map>

namespace lumivo::picture {

namespace {

constexpr size_t kMaxReadyBytes = 256 * kMiB; // frames of a rightward scroll made at load

// The lengths are compared first, so std::equal never reads past the end of b. Characters go
// through unsigned char because std::tolower is undefined for negative values other than EOF.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Only the part after the last '/' or '\\' is searched, so a dot in a directory name is never
// taken: "dir.v2/file" gives "" and "a/b.tar.gz" gives "gz".
std::string_view extensionOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool extensionMatches(std::string_view path, std::string_view list) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A dotless name fails here, so an empty entry in the list (as from ";;") cannot match its
    // empty extension.
    if (name.rfind('.') == std::string_view::npos) return false;
    const std::string_view ext = extensionOf(path);
    // Each ';'-separated entry loses its "*." and is compared without case. With "x.PNG" against
    // "*.bmp;*.png", "bmp" fails and "png" matches.
    while (!list.empty()) {
        const size_t semi = list.find(';');
        std::string_view entry = list.substr(0, semi);
        list = semi == std::string_view::npos ? std::string_view{} : list.substr(semi + 1);
        if (entry.starts_with("*.")) entry.remove_prefix(2);
        if (equalsNoCase(entry, ext)) return true;
    }
    return false;
}

// Other levels give an empty string, which no extension list matches because it has no dot.
std::string mediaPathOf(const tagPrgItem& e) {
    if (e.level == LEVEL_PROGRAM) return std::string(FieldText(e.program.BACKGRD));
    if (e.level == LEVEL_ACTOR) return std::string(FieldText(e.actor.MEDIA));
    return {};
}

// --- decoding --------------------------------------------------------------------------------

Status decodePicture(std::span<const uint8_t> bytes, DecodedPicture& out, int64_t pixelBudget) {
    // out is reset first, so any failure leaves an empty picture with depth 0 instead of earlier
    // contents.
    out = DecodedPicture{};
    const auto bad = [](const std::string& why) { return Status::failure(why); };
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return bad("no picture");
    // fromRawData wraps the caller's bytes without copying them, so they must outlive the reader,
    // which this function's scope ensures.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With auto-transform off, the image is not turned by an orientation tag, so the size checked
    // here and the size copied below describe the same layout.
    reader.setAutoTransform(false);
    // The size is checked before a pixel is decoded; formats that cannot tell it are checked
    // against Qt's own allocation limit and then again below.
    const QSize size = reader.size();
    // An invalid size means the format could not tell, so only a known size is tested here. With
    // the default budget of 2^25 (33,554,432), 8000 x 5000 = 40,000,000 is refused and 6000 x 4000
    // = 24,000,000 passes.
    if (size.isValid() && (size.width() <= 0 || size.height() <= 0 ||
                           int64_t{size.width()} * size.height() > pixelBudget))
        return bad("the picture is too large or empty");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return bad("cannot decode the picture: " + reader.errorString().toStdString());
    if (int64_t{image.width()} * image.height() > pixelBudget)
        return bad("the picture is too large");
    // Depth is taken before conversion, because after converting to RGB888 every image reports 24.
    out.depth = image.depth();
    image = image.convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) return bad("cannot convert the picture");
    Surface s(image.width(), image.height());
    // QImage pads each scanline to a multiple of 4 bytes, so rows are copied one at a time,
    // s.stride() bytes from each.
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(s.row(y), image.constScanLine(y), s.stride());
    out.image = std::move(s);
    return Status::success();
}

Status readPictureFile(const std::string& path, DecodedPicture& out) {
    out = DecodedPicture{};
    std::string bytes;
    if (Status read = readWholeFile(path, kPictureFileLimit, bytes); !read) return read;
    Status decoded =
        decodePicture({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
    // Only decoding errors get the path prefixed; a read failure is returned as readWholeFile gave
    // it.
    if (!decoded) decoded.error = path + ": " + decoded.error;
    return decoded;
}

// --- 256 colours -----------------------------------------------------------------------------

namespace {

// Colours are counted in bins of 5 bits a channel; each bin keeps the sum of its real colours.
struct Bin {
    // The sums are 64-bit because one bin may gather most of a picture, and 255 times tens of
    // millions of pixels exceeds 32 bits.
    uint32_t count = 0;
    uint64_t r = 0, g = 0, b = 0;
};
// 32,768 bins: 32 levels for each of three channels.
constexpr int kBins = 1 << 15;

int binOf(const uint8_t* p) {
    // Red takes bits 10–14, green 5–9 and blue 0–4. For example, (200, 100, 50) gives 25<<10 |
    // 12<<5 | 6 = 25990.
    return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
}

// A set of non-empty bins, with the range of their 5-bit coordinates per channel and the pixels
// they hold. lo and hi start inverted so the first bin measured sets both.
struct Box {
    std::vector<int> bins;
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    uint64_t pixels = 0;
    // This must run again whenever bins changes, since picking and cutting read pixels, lo and hi.
    void measure(const std::vector<Bin>& h) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = 31;
            hi[c] = 0;
        }
        pixels = 0;
        for (int i : bins) {
            const int v[3] = {i >> 10, (i >> 5) & 31, i & 31};
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], v[c]);
                hi[c] = std::max(hi[c], v[c]);
            }
            pixels += h[static_cast<size_t>(i)].count;
        }
    }
    int longest() const {
        int best = 0;
        // Only a strictly longer range replaces best, so ties go to red, then green, then blue.
        for (int c = 1; c < 3; ++c)
            if (hi[c] - lo[c] > hi[best] - lo[best]) best = c;
        return best;
    }
    int range() const { return hi[longest()] - lo[longest()]; }
};

int channel(int bin, int c) {
    return c == 0 ? bin >> 10 : c == 1 ? (bin >> 5) & 31 : bin & 31;
}

// Squared distance in 8-bit RGB. A tie keeps the lowest index, and an empty palette gives 0. The
// largest d, 3 x 255², fits an int.
int nearest(const std::vector<Rgb>& palette, const uint8_t* p) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].r - p[0], dg = palette[i].g - p[1], db = palette[i].b - p[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// giflib output callback: UserData is the std::string given to EGifOpen, and returning n reports
// every byte as written.
int writeToString(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return n;
}

struct MemoryInput {
    const std::string* bytes;
    size_t pos = 0;
};

// giflib input callback serving bytes from pos onward. A count shorter than n tells giflib the
// data ran out.
int readFromMemory(GifFileType* gif, GifByteType* to, int n) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const size_t left = in->bytes->size() - in->pos;
    const size_t take = std::min(left, static_cast<size_t>(std::max(n, 0)));
    std::memcpy(to, in->bytes->data() + in->pos, take);
    in->pos += take;
    return static_cast<int>(take);
}

} // namespace

std::vector<Rgb> medianCutPalette(const Surface& picture, int maxColours) {
    // Exact colours when there are few enough.
    std::map<uint32_t, int> exact;
    // This pass stops at the first colour beyond maxColours, so a many-colour picture is cheap
    // here. The map keeps colours in ascending 0xRRGGBB order, which is the palette's order.
    for (size_t i = 0; i < picture.sizeBytes(); i += 3) {
        const uint8_t* p = picture.data() + i;
        exact.emplace(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], 0);
        if (exact.size() > static_cast<size_t>(maxColours)) break;
    }
    std::vector<Rgb> palette;
    if (exact.size() <= static_cast<size_t>(maxColours)) {
        for (const auto& [c, unused] : exact)
            palette.push_back(Rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return palette;
    }
    // Histogram of every pixel by 5-bit bin, keeping the real colour sums for the averages below.
    std::vector<Bin> h(kBins);
    for (size_t i = 0; i < picture.sizeBytes(); i += 3) {
        const uint8_t* p = picture.data() + i;
        Bin& b = h[static_cast<size_t>(binOf(p))];
        ++b.count;
        b.r += p[0];
        b.g += p[1];
        b.b += p[2];
    }
    // One box starts with every non-empty bin.
    std::vector<Box> boxes(1);
    for (int i = 0; i < kBins; ++i)
        if (h[static_cast<size_t>(i)].count) boxes[0].bins.push_back(i);
    boxes[0].measure(h);
    while (static_cast<int>(boxes.size()) < maxColours) {
        // Split the box with most pixels among those that can still be split.
        size_t pick = boxes.size();
        // Boxes are ranked by pixels times the length of their longest side, so of two boxes with
        // equal pixels the wider one is split. A box with one bin cannot be split.
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].bins.size() > 1 &&
                (pick == boxes.size() ||
                 boxes[i].pixels * static_cast<uint64_t>(boxes[i].range()) >
                     boxes[pick].pixels * static_cast<uint64_t>(boxes[pick].range())))
                pick = i;
        // Every remaining box holds a single bin, so the palette ends with fewer than maxColours
        // entries.
        if (pick == boxes.size()) break;
        Box& box = boxes[pick];
        const int c = box.longest();
        std::sort(box.bins.begin(), box.bins.end(),
                  [c](int a, int b) { return channel(a, c) < channel(b, c); });
        // The split point where half the pixels lie on each side.
        uint64_t sum = 0;
        // cut stays between 1 and size-1, so both halves keep at least one bin. With counts 5, 1,
        // 1, 3 (10 pixels), the sum 5 reaches half at i=0, so cut=1 gives {5} and {1, 1, 3}.
        size_t cut = 1;
        for (size_t i = 0; i + 1 < box.bins.size(); ++i) {
            sum += h[static_cast<size_t>(box.bins[i])].count;
            cut = i + 1;
            if (sum * 2 >= box.pixels) break;
        }
        Box other;
        other.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        box.measure(h);
        other.measure(h);
        boxes.push_back(std::move(other));
    }
    // Each box becomes the pixel-weighted mean of the real colours in its bins, not the centre of
    // a bin, with integer division truncating.
    for (const Box& box : boxes) {
        uint64_t n = 0, r = 0, g = 0, b = 0;
        for (int i : box.bins) {
            const Bin& bin = h[static_cast<size_t>(i)];
            n += bin.count;
            r += bin.r;
            g += bin.g;
            b += bin.b;
        }
        if (n) palette.push_back(Rgb{uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)});
    }
    return palette;
}

bool reduceTo256Colours(Surface& picture) {
    // 65535 is the largest width and height a GIF descriptor can hold, as it stores both in 16
    // bits.
    if (picture.empty() || picture.width() > 65535 || picture.height() > 65535) return false;
    const std::vector<Rgb> palette = medianCutPalette(picture, 256);
    if (palette.empty()) return false;
    // The first 4096 colours met map to their nearest entry each (so an exact palette maps
    // every colour to itself); later ones take the entry of their 5-bit bin.
    std::map<uint32_t, uint8_t> exactIndex;
    // -1 marks a bin with no index yet; int16_t holds that and 0–255.
    std::vector<int16_t> binIndex(kBins, -1);
    const int W = picture.width(), H = picture.height();
    std::vector<GifPixelType> indices(static_cast<size_t>(W) * static_cast<size_t>(H));
    for (size_t p = 0; p < indices.size(); ++p) {
        const uint8_t* px = picture.data() + p * 3;
        const uint32_t c = uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
        if (const auto it = exactIndex.find(c); it != exactIndex.end()) {
            indices[p] = it->second;
            continue;
        }
        int16_t& bin = binIndex[static_cast<size_t>(binOf(px))];
        // Past the 4096-colour cache, a new colour whose bin is still unset gets its own nearest
        // entry and sets the bin. A new colour in a set bin reuses that bin's index, which may
        // differ from its own nearest.
        if (bin < 0 || exactIndex.size() < 4096) {
            const auto index = static_cast<uint8_t>(nearest(palette, px));
            if (bin < 0) bin = index;
            if (exactIndex.size() < 4096) exactIndex.emplace(c, index);
            indices[p] = index;
        } else {
            indices[p] = static_cast<GifPixelType>(bin);
        }
    }
    // Entries past the palette's size stay black; nearest returns only indices below
    // palette.size(), so no pixel points at them.
    std::array<GifColorType, 256> colours{};
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    std::string gifBytes;
    int error = 0;
    GifFileType* out = EGifOpen(&gifBytes, writeToString, &error);
    if (!out) return false;
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // The map goes in the screen descriptor as the global colour table. The image descriptor has
    // none of its own and is not interlaced, so rows go out top to bottom.
    bool ok = map && EGifPutScreenDesc(out, W, H, 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(out, 0, 0, W, H, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < H; ++y)
        ok = EGifPutLine(out, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(W),
                         W) != GIF_ERROR;
    if (map) GifFreeMapObject(map);
    // EGifCloseFile is called on both success and failure. Its own failure also fails the
    // reduction.
    if (EGifCloseFile(out, &error) == GIF_ERROR) ok = false;
    if (!ok) return false;
    // Read back: what is shown is what the GIF holds.
    MemoryInput input{&gifBytes};
    GifFileType* in = DGifOpen(&input, readFromMemory, &error);
    if (!in) return false;
    Surface back(W, H);
    // DGifSlurp reads every image in memory; only the first is used.
    ok = DGifSlurp(in) == GIF_OK && in->ImageCount >= 1;
    if (ok) {
        const SavedImage& image = in->SavedImages[0];
        // A local colour table is preferred over the global one.
        const ColorMapObject* cmap =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : in->SColorMap;
        ok = cmap && image.RasterBits && image.ImageDesc.Width == W && image.ImageDesc.Height == H;
        for (size_t p = 0; ok && p < indices.size(); ++p) {
            const int index = image.RasterBits[p];
            if (index >= cmap->ColorCount) continue;
            const GifColorType& c = cmap->Colors[index];
            uint8_t* dst = back.data() + p * 3;
            dst[0] = c.Red;
            dst[1] = c.Green;
            dst[2] = c.Blue;
        }
    }
    // The decoder is closed on both paths before the result is judged.
    DGifCloseFile(in, &error);
    if (!ok) return false;
    // picture is replaced only here, so every false return above leaves it as it was.
    picture = std::move(back);
    return true;
}

// --- the sources -----------------------------------------------------------------------------

namespace {

// One still picture as a single page: loadFirst decodes and fits everything, and produceNext never
// yields another.
class PictureSource final : public PagedContentSource {
public:
    // -1 means no transparent colour; it is set only for actors that loaded.
    int32_t colorKey() const override { return colorKey_; }

protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        // Reset first, so a failed load never keeps the key of an earlier item.
        colorKey_ = -1;
        int mode = 0;
        bool invert = false, reduce = false;
        if (item.level == LEVEL_PROGRAM) {
            // A background: centred, never inverted or reduced.
        } else if (item.level == LEVEL_ACTOR && item.actor.ACTTYPE == ACT_IMAGE) {
            mode = item.actor.SHOWMODE;
            invert = item.actor.NEGATIVE != 0;
            reduce = item.actor.VWASTEXT != 0;
        } else {
            return kLoadNothing;
        }
        const std::string path = mediaPathOf(item);
        // A wrong extension refuses the item before any file is read, even though decoding ignores
        // the extension.
        if (width <= 0 || height <= 0 || !extensionMatches(path, kPictureExtensions))
            return kLoadNothing;
        DecodedPicture picture;
        if (!readPictureFile(path, picture)) return kLoadNothing;
        // A failed reduction shows the picture as decoded.
        if (reduce && picture.depth > 8) reduceTo256Colours(picture.image);
        first.image = Surface(width, height);
        fitPicture(picture.image, first.image, mode, invert);
        first.extentWidth = width;
        first.extentHeight = height;
        if (item.level == LEVEL_ACTOR) colorKey_ = transparentColorOf(item);
        return kLoadPages;
    }
    bool produceNext(ContentPage&) override { return false; }

private:
    int32_t colorKey_ = -1;
};

// An animated GIF as a run of pages. Frames are normally composed on demand; for a rightward
// scroll they are composed at load and handed out last first.
class GifSource final : public PagedContentSource {
protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        // Both the list and the composer are reset so nothing from an earlier item survives a
        // failed load.
        ready_.clear();
        composer_ = GifComposer{};
        if (item.level != LEVEL_ACTOR || item.actor.ACTTYPE != ACT_GIF || width <= 0 || height <= 0)
            return kLoadNothing;
        const std::string path = mediaPathOf(item);
        if (!extensionMatches(path, kGifExtensions)) return kLoadNothing;
        std::string bytes;
        if (!readWholeFile(path, kPictureFileLimit, bytes)) return kLoadNothing;
        if (!composer_.open(std::move(bytes))) return kLoadNothing;
        width_ = width;
        height_ = height;
        mode_ = item.actor.SHOWMODE;
        invert_ = item.actor.NEGATIVE != 0;
        if (effects::isRightwardScroll(item.actor.SHOWTYPE)) {
            // Every frame made now, the last one first; bounded like any page list.
            ContentPage page;
            size_t bytesMade = 0;
            // The budget is tested before each frame, so the total may pass kMaxReadyBytes by one
            // frame. render returning false ends the list early.
            while (bytesMade < kMaxReadyBytes && render(page)) {
                bytesMade += page.image.sizeBytes();
                // push_front reverses the order: frames 1, 2, 3 give 3, 2, 1, so first receives
                // frame 3.
                ready_.push_front(std::move(page));
                page = ContentPage{};
            }
            if (ready_.empty()) return kLoadNothing;
            first = std::move(ready_.front());
            ready_.pop_front();
            return kLoadPages;
        }
        // Ordinary GIFs yield only the first frame here and compose the rest in produceNext.
        return render(first) ? kLoadAnimation : kLoadNothing;
    }

    bool produceNext(ContentPage& next) override {
        // The ready list is served first. If the budget cut it short, render then continues from
        // where the composer stopped.
        if (!ready_.empty()) {
            next = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        return render(next);
    }

private:
    bool render(ContentPage& page) {
        // The frame index is read before composeNext is called, and it selects the stored delay
        // passed to gifDelayMs.
        const int index = composer_.nextFrame();
        if (!composer_.composeNext()) return false;
        page.image = Surface(width_, height_);
        fitPicture(composer_.canvas(), page.image, mode_, invert_);
        page.extentWidth = width_;
        page.extentHeight = height_;
        page.frameDelayMs =
            gifDelayMs(composer_.info().frames[static_cast<size_t>(index)].storedDelay);
        return true;
    }

    GifComposer composer_;
    std::deque<ContentPage> ready_;
    int width_ = 0, height_ = 0, mode_ = 0;
    bool invert_ = false;
};

} // namespace

// Each call gives a fresh source with its own state.
std::unique_ptr<ContentSource> makePictureSource() {
    return std::make_unique<PictureSource>();
}

std::unique_ptr<ContentSource> makeGifSource() {
    return std::make_unique<GifSource>();
}

} // namespace lumivo::picture
