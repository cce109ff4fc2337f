#include "render/picture/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumivo::picture {

namespace {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Skips a chain of data sub-blocks starting at `pos`; false when the file ends inside it.
bool skipSubBlocks(std::span<const uint8_t> b, size_t& pos) {
    while (pos < b.size()) {
        const size_t n = b[pos];
        ++pos;
        if (n == 0) return true;
        if (b.size() - pos < n) {
            pos = b.size();
            return false;
        }
        pos += n;
    }
    return false;
}

size_t colorTableBytes(uint8_t packed) {
    return (packed & 0x80) ? 3u * (size_t{1} << ((packed & 7) + 1)) : 0u;
}

// Reads the LZW data of a frame (sub-blocks from `pos`) bit by bit, least significant first.
class CodeReader {
public:
    CodeReader(std::span<const uint8_t> b, size_t pos) : b_(b), pos_(pos) {}
    // The next code of `bits` bits; false when the data ends first.
    bool read(int bits, int& code) {
        while (count_ < bits) {
            if (left_ == 0) {
                if (pos_ >= b_.size()) {
                    cut_ = true;
                    return false;
                }
                left_ = b_[pos_++];
                if (left_ == 0) {
                    ended_ = true; // the terminator: no more data, the file is whole
                    return false;
                }
            }
            if (pos_ >= b_.size()) {
                cut_ = true;
                return false;
            }
            acc_ |= uint32_t{b_[pos_++]} << count_;
            count_ += 8;
            --left_;
        }
        code = static_cast<int>(acc_ & ((1u << bits) - 1));
        acc_ >>= bits;
        count_ -= bits;
        return true;
    }
    bool cut() const { return cut_; }

private:
    std::span<const uint8_t> b_;
    size_t pos_;
    size_t left_ = 0;
    uint32_t acc_ = 0;
    int count_ = 0;
    bool cut_ = false;
    bool ended_ = false;
};

// Decodes LZW codes into `out` (its size = the pixels wanted). Returns the pixels written;
// `cut` is set when the file ended inside the data.
size_t decodeLzw(std::span<const uint8_t> b, size_t pos, int minCodeSize, std::span<uint8_t> out,
                 bool& cut) {
    constexpr int kMaxCodes = 4096;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes + 1> stack{};
    const int clear = 1 << minCodeSize, end = clear + 1;
    for (int i = 0; i < clear; ++i)
        suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    int codeSize = minCodeSize + 1, next = clear + 2, prev = -1;
    uint8_t first = 0;
    size_t written = 0;
    CodeReader in(b, pos);
    int code = 0;
    while (written < out.size() && in.read(codeSize, code)) {
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) break;
        if (prev < 0) {
            if (code >= clear) break; // the first code after a clear must be a root
            first = static_cast<uint8_t>(code);
            out[written++] = first;
            prev = code;
            continue;
        }
        const int incoming = code;
        size_t depth = 0;
        if (code > next || (code == next && next >= kMaxCodes)) break; // damaged data
        if (code == next) {
            stack[depth++] = first;
            code = prev;
        }
        while (code > end) {
            if (depth >= kMaxCodes) break;
            stack[depth++] = suffix[static_cast<size_t>(code)];
            code = prefix[static_cast<size_t>(code)];
        }
        if (code >= clear) break; // a chain that does not end in a root
        first = static_cast<uint8_t>(code);
        stack[depth++] = first;
        while (depth > 0 && written < out.size())
            out[written++] = stack[--depth];
        if (next < kMaxCodes) {
            prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(prev);
            suffix[static_cast<size_t>(next)] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        prev = incoming;
    }
    cut = in.cut();
    return written;
}

} // namespace

uint32_t gifDelayMs(int storedDelay) {
    if (storedDelay <= 0) return 100;
    if (storedDelay >= 256) return 2550;
    return static_cast<uint32_t>(storedDelay) * 10;
}

bool scanGif(std::span<const uint8_t> b, GifInfo& out, int64_t canvasPixelBudget) {
    out = GifInfo{};
    if (b.size() < 13 || std::memcmp(b.data(), "GIF", 3) != 0) return false;
    out.width = le16(b.data() + 6);
    out.height = le16(b.data() + 8);
    if (out.width == 0 || out.height == 0 || int64_t{out.width} * out.height > canvasPixelBudget)
        return false;
    size_t pos = 13 + colorTableBytes(b[10]);
    GifFrameInfo pending; // what the last graphic control extension said
    bool havePending = false;
    for (;;) {
        if (pos >= b.size()) {
            out.cut = true;
            break;
        }
        const uint8_t kind = b[pos];
        if (kind == 0x3B) break; // trailer
        if (kind == 0x21) {
            if (b.size() - pos < 2) {
                out.cut = true;
                break;
            }
            const uint8_t label = b[pos + 1];
            pos += 2;
            if (label == 0xF9 && pos < b.size() && b[pos] >= 4 && b.size() - pos >= 5) {
                const uint8_t* g = b.data() + pos + 1;
                pending = GifFrameInfo{};
                pending.disposal = static_cast<uint8_t>((g[0] >> 2) & 7);
                pending.storedDelay = le16(g + 1);
                pending.transparentIndex = (g[0] & 1) ? g[3] : -1;
                havePending = true;
            }
            if (!skipSubBlocks(b, pos)) {
                out.cut = true;
                break;
            }
            continue;
        }
        if (kind != 0x2C || b.size() - pos < 10) {
            out.cut = true; // unknown block or a cut descriptor: nothing after it is trusted
            break;
        }
        GifFrameInfo f = havePending ? pending : GifFrameInfo{};
        havePending = false;
        f.descriptor = pos;
        f.left = le16(b.data() + pos + 1);
        f.top = le16(b.data() + pos + 3);
        f.width = le16(b.data() + pos + 5);
        f.height = le16(b.data() + pos + 7);
        const size_t table = colorTableBytes(b[pos + 9]);
        if (out.frames.size() < kMaxGifFrames) out.frames.push_back(f);
        pos += 10;
        if (b.size() - pos < table + 1) {
            out.cut = true;
            break;
        }
        pos += table + 1; // the table and the LZW code size
        if (!skipSubBlocks(b, pos)) {
            out.cut = true;
            break;
        }
    }
    return true;
}

bool GifComposer::open(std::string bytes, int64_t canvasPixelBudget) {
    bytes_ = std::move(bytes);
    const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes_.data()),
                                     bytes_.size());
    budget_ = canvasPixelBudget;
    if (!scanGif(b, info_, canvasPixelBudget)) {
        info_ = GifInfo{};
        return false;
    }
    rewind();
    return true;
}

void GifComposer::rewind() {
    canvas_ = Surface(info_.width, info_.height);
    saved_ = Surface();
    next_ = 0;
    failed_ = false;
}

bool GifComposer::composeNext() {
    if (failed_ || next_ >= frameCount()) return false;
    const auto i = static_cast<size_t>(next_);
    if (next_ > 0) {
        // What the previous frame asked to be done with its rectangle.
        const GifFrameInfo& p = info_.frames[i - 1];
        if (p.disposal == kDisposeClear)
            canvas_.fillRect(p.left, p.top, p.width, p.height, Rgb{});
        else if (p.disposal == kDisposePrevious && !saved_.empty())
            canvas_.blit(p.left, p.top, saved_, 0, 0, saved_.width(), saved_.height());
    }
    const GifFrameInfo& f = info_.frames[i];
    if (f.disposal == kDisposePrevious) {
        // Only the visible part is kept, so the copy never exceeds the canvas.
        const int x0 = std::clamp(f.left, 0, canvas_.width());
        const int y0 = std::clamp(f.top, 0, canvas_.height());
        const int x1 = std::clamp(f.left + f.width, 0, canvas_.width());
        const int y1 = std::clamp(f.top + f.height, 0, canvas_.height());
        saved_ = Surface(x1 - x0, y1 - y0);
        saved_.blit(0, 0, canvas_, x0, y0, x1 - x0, y1 - y0);
        if (x0 != f.left || y0 != f.top) saved_ = Surface(); // partly outside: nothing restored
    } else {
        saved_ = Surface();
    }
    if (!decodeFrame(f)) {
        failed_ = true;
        return false;
    }
    ++next_;
    return true;
}

bool GifComposer::decodeFrame(const GifFrameInfo& f) {
    if (f.width == 0 || f.height == 0) return false;
    const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes_.data()),
                                     bytes_.size());
    size_t pos = f.descriptor + 10;
    if (pos > b.size()) return false;
    const uint8_t packed = b[f.descriptor + 9];
    const uint8_t* table = nullptr;
    size_t tableSize = 0;
    if (packed & 0x80) {
        table = b.data() + pos;
        tableSize = colorTableBytes(packed) / 3;
        if (b.size() - pos < tableSize * 3) return false;
        pos += tableSize * 3;
    } else if (b[10] & 0x80) {
        table = b.data() + 13;
        tableSize = colorTableBytes(b[10]) / 3;
    }
    if (pos >= b.size()) return false;
    const int minCodeSize = b[pos++];
    if (minCodeSize < 1 || minCodeSize > 8) return false;
    // Only the part of the frame on the canvas is kept; the rest is decoded and dropped. A frame
    // may claim any size up to 65535 x 65535, so it is held to the canvas budget too.
    const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    if (static_cast<int64_t>(pixels) > budget_) return false;
    indices_.assign(pixels, 0);
    bool cut = false;
    const size_t got = decodeLzw(b, pos, minCodeSize, indices_, cut);
    if (got == 0 || (cut && got < pixels)) return false;
    const bool interlaced = packed & 0x40;
    // Rows of an interlaced frame come in four passes.
    std::vector<int> rowOf;
    if (interlaced) {
        rowOf.reserve(static_cast<size_t>(f.height));
        for (int start : {0, 4, 2, 1}) {
            const int step = start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2;
            for (int r = start; r < f.height; r += step)
                rowOf.push_back(r);
        }
    }
    const size_t rowsWritten =
        (got + static_cast<size_t>(f.width) - 1) / static_cast<size_t>(f.width);
    for (size_t n = 0; n < rowsWritten; ++n) {
        const int row = interlaced ? rowOf[n] : static_cast<int>(n);
        const int y = f.top + row;
        if (y < 0 || y >= canvas_.height()) continue;
        uint8_t* dst = canvas_.row(y);
        const size_t base = n * static_cast<size_t>(f.width);
        for (int col = 0; col < f.width; ++col) {
            const size_t k = base + static_cast<size_t>(col);
            if (k >= got) break;
            const int x = f.left + col;
            if (x >= canvas_.width()) break;
            const uint8_t index = indices_[k];
            if (index == f.transparentIndex) continue;
            uint8_t* p = dst + static_cast<size_t>(x) * 3;
            if (table && index < tableSize) {
                std::memcpy(p, table + size_t{index} * 3, 3);
            } else {
                p[0] = p[1] = p[2] = 0; // an index the table does not have: black
            }
        }
    }
    return true;
}

} // namespace lumivo::picture
