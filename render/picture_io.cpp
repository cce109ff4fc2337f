/*
 * Reads and writes pictures as RGB surfaces. PPM headers and samples go through a small reader
 * that checks every position against the data size and caps each number as it is read. Anything
 * else goes to decodePicture and is then held to the same side limit. Animated GIFs are encoded in
 * memory with giflib, one image per frame with its own colour table and a shared delay, and
 * written to disk only once the whole encoding succeeded.
 */
#include "render/picture_io.h"

#include "render/picture/picture_source.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <gif_lib.h>
#include <map>

namespace lumivo {

namespace {

struct PpmReader {
    std::span<const uint8_t> b;
    size_t pos = 0;

    bool isSpace(uint8_t c) const {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // Skips blanks and "#" comments up to the end of their line.
    void skipSeparators() {
        while (pos < b.size()) {
            if (isSpace(b[pos])) {
                ++pos;
            } else if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            } else {
                break;
            }
        }
    }
    // A decimal number up to `limit`; false when there is none or it is larger.
    bool number(int64_t limit, int64_t& out) {
        skipSeparators();
        if (pos >= b.size() || b[pos] < '0' || b[pos] > '9') return false;
        int64_t v = 0;
        while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9') {
            v = v * 10 + (b[pos] - '0');
            // The limit is checked after each digit, so v never passes limit*10+9; "65536" against
            // 65535 fails on its last digit.
            if (v > limit) return false;
            ++pos;
        }
        out = v;
        return true;
    }
};

} // namespace

bool parsePpm(std::span<const uint8_t> bytes, Surface& out) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '6' && bytes[1] != '3')) return false;
    const bool binary = bytes[1] == '6';
    PpmReader r{bytes, 2};
    int64_t w = 0, h = 0, maxval = 0;
    // Width and height are capped at kMaxPictureSide as they are read, and maxval at 65535, the
    // largest the format allows.
    if (!r.number(kMaxPictureSide, w) || !r.number(kMaxPictureSide, h) || !r.number(65535, maxval))
        return false;
    // The sides alone are not enough: 16384 x 16384 = 2^28 is refused by the 2^26 pixel cap though
    // each side passes.
    if (w < 1 || h < 1 || maxval < 1 || w * h > kMaxPicturePixels) return false;
    const int64_t samples = w * h * 3;
    Surface s(static_cast<int>(w), static_cast<int>(h));
    uint8_t* dst = s.data();
    if (binary) {
        // Exactly one blank separates the header from the samples.
        if (r.pos >= bytes.size() || !r.isSpace(bytes[r.pos])) return false;
        ++r.pos;
        // Samples above 255 take two bytes, most significant first.
        const int64_t sampleBytes = maxval > 255 ? 2 : 1;
        // The length is checked before any sample is read, so src never runs past the end;
        // trailing extra bytes are ignored.
        if (static_cast<int64_t>(bytes.size() - r.pos) < samples * sampleBytes) return false;
        const uint8_t* src = bytes.data() + r.pos;
        for (int64_t i = 0; i < samples; ++i) {
            const int64_t v = sampleBytes == 2 ? (src[2 * i] << 8 | src[2 * i + 1]) : src[i];
            // Values above maxval are clamped, then scaled: with maxval 1000, 500 gives
            // 500*255/1000 = 127.
            dst[i] = static_cast<uint8_t>(std::min<int64_t>(v, maxval) * 255 / maxval);
        }
    } else {
        // P3 samples are decimal numbers between blanks or comments; too few fails, and extra
        // numbers are ignored.
        for (int64_t i = 0; i < samples; ++i) {
            int64_t v = 0;
            if (!r.number(65535, v)) return false;
            dst[i] = static_cast<uint8_t>(std::min(v, maxval) * 255 / maxval);
        }
    }
    // out changes only when the whole picture parsed.
    out = std::move(s);
    return true;
}

std::string formatPpm(const Surface& s) {
    std::string out =
        "P6\n" + std::to_string(s.width()) + " " + std::to_string(s.height()) + "\n255\n";
    out.append(reinterpret_cast<const char*>(s.data()), s.sizeBytes());
    return out;
}

Status writePpm(const std::string& path, const Surface& s) {
    return writeFileAtomically(path, formatPpm(s));
}

Status readPicture(const std::string& path, Surface& out) {
    std::string bytes;
    if (Status read = readWholeFile(path, kPictureFileLimit, bytes); !read) return read;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    auto bad = [&] { return Status::failure("cannot read the picture " + path); };
    // A file starting with "P6" or "P3" never falls back to Qt, even when it does not parse.
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '6' || bytes[1] == '3'))
        return parsePpm({data, bytes.size()}, out) ? Status::success() : bad();
    // Other formats through Qt's readers, refused by their size before they are decoded.
    picture::DecodedPicture decoded;
    // The pixel budget is tested before decoding and the side limit after it: 20000 x 1000 =
    // 20,000,000 pixels passes the budget but is refused for its width.
    if (!picture::decodePicture({data, bytes.size()}, decoded) ||
        decoded.image.width() > kMaxPictureSide || decoded.image.height() > kMaxPictureSide)
        return bad();
    out = std::move(decoded.image);
    return Status::success();
}

namespace {
int appendGif(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return n;
}
} // namespace

Status writeAnimatedGif(const std::string& path, const std::vector<Surface>& frames,
                        uint32_t delayMs) {
    const Status refused = Status::failure("cannot write " + path + ": no picture to write");
    if (frames.empty() || frames.front().empty()) return refused;
    // Every later frame must match the first frame's size or the whole write fails.
    const int W = frames.front().width(), H = frames.front().height();
    // Encoded in memory, then written whole: no cut-off picture on a failed write.
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendGif, &error);
    if (!gif) return refused;
    EGifSetGifVersion(gif, true); // delays and looping need GIF89a
    // No global colour table: each frame carries its own local one.
    bool ok = EGifPutScreenDesc(gif, W, H, 8, 0, nullptr) != GIF_ERROR;
    // Loop forever: the NETSCAPE2.0 application block.
    if (ok) {
        const uint8_t app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // Sub-block 1 followed by a 16-bit loop count of 0, which means repeat without end.
        const uint8_t loop[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
             EGifPutExtensionBlock(gif, sizeof app, app) != GIF_ERROR &&
             EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_ERROR &&
             EGifPutExtensionTrailer(gif) != GIF_ERROR;
    }
    // Rounded to the nearest hundredth: 45 ms gives 5 and 44 ms gives 4.
    const int delayCs = static_cast<int>((delayMs + 5) / 10);
    // One index buffer is reused for every frame, since all share the first frame's size.
    std::vector<GifPixelType> indices(static_cast<size_t>(W) * static_cast<size_t>(H));
    for (const Surface& frame : frames) {
        if (!ok) break;
        if (frame.width() != W || frame.height() != H) {
            ok = false;
            break;
        }
        // Exact palette when the frame has at most 256 colours, else 3-3-2.
        std::map<uint32_t, int> colours;
        bool exact = true;
        // Counting stops at the 257th distinct colour.
        for (size_t i = 0; i < frame.sizeBytes() && exact; i += 3) {
            const uint32_t c = uint32_t{frame.data()[i]} << 16 |
                               uint32_t{frame.data()[i + 1]} << 8 | frame.data()[i + 2];
            if (colours.emplace(c, 0).second && colours.size() > 256) exact = false;
        }
        GifColorType palette[256] = {};
        if (exact) {
            int n = 0;
            // Indices follow the map's ascending colour order, and the map values become each
            // colour's index for the lookup below.
            for (auto& [c, index] : colours) {
                index = n;
                palette[n++] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
            }
        } else {
            // Index bits rrrgggbb: red and green have 8 levels scaled to 0–255 and blue has 4, so
            // 0 is black and 255 white.
            for (int i = 0; i < 256; ++i)
                palette[i] = {GifByteType((i >> 5) * 255 / 7),
                              GifByteType(((i >> 2) & 7) * 255 / 7),
                              GifByteType((i & 3) * 255 / 3)};
        }
        for (size_t p = 0; p < indices.size(); ++p) {
            const uint8_t* px = frame.data() + p * 3;
            indices[p] = exact ? GifPixelType(colours[uint32_t(px[0] << 16 | px[1] << 8 | px[2])])
                               : GifPixelType((px[0] >> 5) << 5 | (px[1] >> 5) << 2 | px[2] >> 6);
        }
        ColorMapObject* map = GifMakeMapObject(256, palette);
        GraphicsControlBlock gcb{};
        // Each frame covers the whole screen, so leaving it in place lets the next frame overwrite
        // it fully.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        // The graphics control extension carrying the delay is written just before the image it
        // applies to.
        const size_t extLen = EGifGCBToExtension(&gcb, ext);
        ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLen), ext) != GIF_ERROR &&
             EGifPutImageDesc(gif, 0, 0, W, H, false, map) != GIF_ERROR;
        for (int y = 0; ok && y < H; ++y)
            ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(W),
                             W) != GIF_ERROR;
        GifFreeMapObject(map);
    }
    // Closing writes the trailer and frees the encoder on both paths; its failure also fails the
    // write.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    if (!ok) return Status::failure("cannot write " + path + ": the frames cannot be encoded");
    // Only here is the file touched, once the whole GIF exists in memory.
    return writeFileAtomically(path, bytes);
}

} // namespace lumivo
