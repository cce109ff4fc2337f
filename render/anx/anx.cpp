/*
 * Reads and writes the animation file format: a fixed header, then each frame's stored bytes, then
 * a table of fixed-size entries giving each frame's offset, size, delay and encoding, with the
 * table's CRC kept in the header. Pixels are packed from the three-byte Surface layout into a
 * per-pixel format chosen by the colour code, and unpacked back when read. Writer builds the file
 * in a temporary beside the target, leaving room for the header, then writes the table and header
 * in finish() and renames it into place; Reader checks every header field and table entry before
 * any frame is decoded, working from a file descriptor or a copy in memory. The plain functions at
 * the end wrap both classes behind handles and integer results.
 */
#include "render/anx/anx.h"

#include "preview/player/play_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace lumivo::anx {

namespace {

constexpr uint8_t kMagic[4] = {'L', 'A', 'N', 'X'};

// All multi-byte fields in the file are little-endian.
uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// zlib's crc32 takes a uInt length, so large buffers are fed in 1 GiB pieces; the result matches a
// single call over the whole buffer.
uint32_t crcOf(const uint8_t* p, size_t n) {
    uLong c = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
        c = crc32(c, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return static_cast<uint32_t>(c);
}

// The stored pixel format must be the one the colour code implies; any other pairing is rejected.
bool knownColorFormat(uint8_t color, PixelFormat f) {
    return pixelFormatFor(color) == f;
}

size_t rawSizeOf(int w, int h, PixelFormat f) {
    return size_t(w) * size_t(h) * size_t(bytesPerPixel(f));
}

// Pixels of `s` (already width x height) into the stored layout.
void pack(const Surface& s, PixelFormat f, uint8_t planes, std::vector<uint8_t>& out) {
    const size_t n = size_t(s.width()) * size_t(s.height());
    out.resize(n * size_t(bytesPerPixel(f)));
    const uint8_t* p = s.data();
    uint8_t* o = out.data();
    switch (f) {
    case PixelFormat::Planes:
        // Keeps only the top bit of each channel as bits 0 to 2, then masks with planes: a pixel
        // (200, 100, 130) gives 0b101, and 0b001 with planes 1.
        for (size_t i = 0; i < n; ++i, p += 3)
            o[i] = static_cast<uint8_t>(((p[0] >> 7) | ((p[1] >> 7) << 1) | ((p[2] >> 7) << 2)) &
                                        planes);
        break;
    case PixelFormat::Red:
        for (size_t i = 0; i < n; ++i, p += 3)
            o[i] = p[0];
        break;
    case PixelFormat::RedGreen:
        for (size_t i = 0; i < n; ++i, p += 3) {
            o[2 * i] = p[0];
            o[2 * i + 1] = p[1];
        }
        break;
    case PixelFormat::Rgb:
        std::memcpy(o, p, n * 3);
        break;
    }
}

// Inverse of pack() for reading; missing channels come back as 0, and plane bits as 0 or 255.
void unpack(const uint8_t* in, PixelFormat f, Surface& s) {
    const size_t n = size_t(s.width()) * size_t(s.height());
    uint8_t* o = s.data();
    switch (f) {
    case PixelFormat::Planes:
        for (size_t i = 0; i < n; ++i, o += 3) {
            o[0] = in[i] & 1 ? 255 : 0;
            o[1] = in[i] & 2 ? 255 : 0;
            o[2] = in[i] & 4 ? 255 : 0;
        }
        break;
    case PixelFormat::Red:
        for (size_t i = 0; i < n; ++i, o += 3) {
            o[0] = in[i];
            o[1] = o[2] = 0;
        }
        break;
    case PixelFormat::RedGreen:
        for (size_t i = 0; i < n; ++i, o += 3) {
            o[0] = in[2 * i];
            o[1] = in[2 * i + 1];
            o[2] = 0;
        }
        break;
    case PixelFormat::Rgb:
        std::memcpy(o, in, n * 3);
        break;
    }
}

// Colour 3 keeps bits 0 and 1, colours 1 and 2 keep only bit 0, and every other code keeps all
// three.
uint8_t planesOf(uint8_t color) {
    return color == 3 ? 3 : color == 7 ? 7 : color == 1 || color == 2 ? 1 : 7;
}

// Inflates exactly `out.size()` bytes from `in`; anything else (short, long, damaged) fails.
bool inflateExact(const std::vector<uint8_t>& in, uint8_t* out, size_t outSize) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out;
    z.avail_out = static_cast<uInt>(outSize);
    const int r = inflate(&z, Z_FINISH);
    // Success needs a finished stream that filled the output exactly and left no input over;
    // trailing bytes or a short stream fail.
    const bool ok = r == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

// Run-length frames: packets of a control byte c; c < 128: c + 1 literal pixels follow;
// c >= 128: one pixel follows, repeated c - 126 times (2 to 129).
void encodeRuns(const std::vector<uint8_t>& raw, size_t bpp, std::vector<uint8_t>& out) {
    out.clear();
    const size_t n = raw.size() / bpp;
    const uint8_t* p = raw.data();
    auto same = [&](size_t a, size_t b) { return std::memcmp(p + a * bpp, p + b * bpp, bpp) == 0; };
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        // Runs stop at 129 pixels, the longest a control byte up to 255 can say.
        while (i + run < n && run < 129 && same(i, i + run))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(126 + run));
            out.insert(out.end(), p + i * bpp, p + (i + 1) * bpp);
            i += run;
            continue;
        }
        // Literals up to the next run of two or more.
        size_t lit = 1;
        // Stops before a pair of equal pixels so that pair can start a run, and at 128 literals,
        // the most one control byte holds.
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1)))
            ++lit;
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), p + i * bpp, p + (i + lit) * bpp);
        i += lit;
    }
}

// Decodes exactly out.size() bytes; a packet that runs past either end fails.
bool decodeRuns(const std::vector<uint8_t>& in, size_t bpp, uint8_t* out, size_t outSize) {
    const uint8_t* p = in.data();
    const uint8_t* end = p + in.size();
    uint8_t* o = out;
    uint8_t* oend = o + outSize;
    while (p < end) {
        const uint8_t c = *p++;
        if (c < 128) {
            const size_t bytes = (size_t(c) + 1) * bpp;
            // Both the input and the output must hold the whole packet; a packet that would
            // overflow either fails instead of being cut short.
            if (size_t(end - p) < bytes || size_t(oend - o) < bytes) return false;
            std::memcpy(o, p, bytes);
            p += bytes;
            o += bytes;
        } else {
            const size_t count = size_t(c) - 126;
            if (size_t(end - p) < bpp || size_t(oend - o) < count * bpp) return false;
            if (bpp == 1) {
                std::memset(o, *p, count);
                o += count;
            } else {
                for (size_t k = 0; k < count; ++k, o += bpp)
                    std::memcpy(o, p, bpp);
            }
            p += bpp;
        }
    }
    // Input that ends before the output is full also fails.
    return o == oend;
}

Status sysFailure(const std::string& what, const std::string& path) {
    // errno is saved before the string building below can change it.
    const int e = errno;
    return Status::failure(what + " " + path + ": " + std::strerror(e), e);
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

// Codes 1, 2, 3 and 7 store plane bits, 113 one channel, 115 two channels, and any other code full
// RGB.
PixelFormat pixelFormatFor(uint8_t color) {
    switch (color) {
    case 1:
    case 2:
    case 3:
    case 7:
        return PixelFormat::Planes;
    case 113:
        return PixelFormat::Red;
    case 115:
        return PixelFormat::RedGreen;
    default:
        return PixelFormat::Rgb;
    }
}

int bytesPerPixel(PixelFormat f) {
    switch (f) {
    case PixelFormat::Planes:
    case PixelFormat::Red:
        return 1;
    case PixelFormat::RedGreen:
        return 2;
    case PixelFormat::Rgb:
        return 3;
    }
    // Only reached by a value outside the enum, as from a cast of an unchecked byte.
    return 3;
}

size_t runLengthBound(size_t pixels, int bpp) {
    // All literals: one control byte per 128 pixels.
    return pixels * size_t(bpp) + (pixels + 127) / 128;
}

// Shows what a picture looks like once stored under the colour code, by packing and unpacking it
// with the writer's rules.
Surface reduceToColor(const Surface& s, uint8_t color) {
    const PixelFormat f = pixelFormatFor(color);
    std::vector<uint8_t> packed;
    pack(s, f, planesOf(color), packed);
    Surface out(s.width(), s.height());
    unpack(packed.data(), f, out);
    return out;
}

// ---- Reader ----

Reader::Reader() = default;
Reader::~Reader() {
    reset();
}

void Reader::reset() {
    // Also called by the destructor and before each load, so a Reader can be reused.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    loaded_ = false;
    bytes_.clear();
    bytes_.shrink_to_fit();
    entries_.clear();
    width_ = height_ = 0;
    color_ = 0;
    fileType_ = 0;
    rawIndex_ = -1;
}

Status Reader::loadFile(const std::string& path) {
    reset();
    // O_NONBLOCK keeps open() from waiting on a FIFO; the S_ISREG check below then rejects it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return sysFailure("cannot open", path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Status s = sysFailure("cannot read", path);
        reset();
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        reset();
        return Status::failure(path + " is not a regular file");
    }
    // The file is not read into memory; parse() and frame() read ranges through pread.
    Status s = parse(uint64_t(st.st_size));
    if (!s) {
        reset();
        return Status::failure(path + ": " + s.error);
    }
    return s;
}

Status Reader::loadBytes(std::span<const uint8_t> bytes) {
    reset();
    // A copy, so the caller's buffer need not outlive the Reader; readAt() then serves from it
    // instead of the descriptor.
    bytes_.assign(bytes.begin(), bytes.end());
    Status s = parse(bytes_.size());
    if (!s) reset();
    return s;
}

Status Reader::readAt(uint64_t offset, uint32_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    return readAt(offset, size, out.data());
}

// Fills exactly size bytes or fails; a file that ends early, as after truncation behind the
// Reader, reports a short file.
Status Reader::readAt(uint64_t offset, uint32_t size, uint8_t* out) {
    if (fd_ < 0) {
        // parse() checked every range against the size of bytes_.
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            return Status::failure("read outside the file");
        if (size > 0) std::memcpy(out, bytes_.data() + offset, size);
        return Status::success();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd_, out + done, size - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Status::failure(std::string("read failed: ") + std::strerror(errno));
        if (r == 0) return Status::failure("the file is shorter than its frame table says");
        done += size_t(r);
    }
    return Status::success();
}

Status Reader::parse(uint64_t fileSize) {
    // The header is read at kHeaderSize bytes; headerSize from the file may be larger, and frame
    // data must start after it.
    if (fileSize < kHeaderSize) return Status::failure("not an animation file (too short)");
    std::vector<uint8_t> h;
    if (Status s = readAt(0, kHeaderSize, h); !s) return s;
    if (std::memcmp(h.data(), kMagic, 4) != 0) return Status::failure("not an animation file");
    const uint16_t version = load16(&h[4]);
    if (version != kVersion)
        return Status::failure("animation file version " + std::to_string(version) +
                               " is not supported");
    const uint32_t headerSize = load16(&h[6]);
    const int w = load16(&h[8]), ht = load16(&h[10]);
    const uint8_t color = h[12];
    const auto format = static_cast<PixelFormat>(h[13]);
    const uint32_t count = load32(&h[16]), tableOffset = load32(&h[20]),
                   declaredSize = load32(&h[24]), tableCrc = load32(&h[28]),
                   declaredMs = load32(&h[32]);
    if (headerSize < kHeaderSize) return Status::failure("header too short");
    if (w < 1 || ht < 1 || w > kMaxSide || ht > kMaxSide)
        return Status::failure("frame size " + std::to_string(w) + "x" + std::to_string(ht) +
                               " outside 1 to 4096");
    if (!knownColorFormat(color, format))
        return Status::failure("pixel format does not match colour " + std::to_string(color));
    // The declared size must equal the real one, so a truncated or extended file is refused before
    // any offsets are trusted.
    if (declaredSize != fileSize)
        return Status::failure("the header says " + std::to_string(declaredSize) +
                               " bytes, the file has " + std::to_string(fileSize));
    if (count > kMaxFrames) return Status::failure("too many frames");
    // The table must run exactly to the end of the file: for 3 frames at offset T, the file is T +
    // 3 * kEntrySize bytes long.
    if (tableOffset < headerSize || tableOffset > fileSize ||
        uint64_t(count) * kEntrySize != fileSize - tableOffset)
        return Status::failure("the frame table does not fit the file");
    std::vector<uint8_t> table;
    // After the checks above, count * kEntrySize is at most the file size, which fits in 32 bits.
    if (Status s = readAt(tableOffset, count * kEntrySize, table); !s) return s;
    if (crcOf(table.data(), table.size()) != tableCrc)
        return Status::failure("the frame table is damaged (CRC)");
    const size_t raw = rawSizeOf(w, ht, format);
    const uLong deflateLimit = compressBound(static_cast<uLong>(raw));
    std::vector<Entry> entries(count);
    uint64_t totalMs = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &table[size_t(i) * kEntrySize];
        Entry& x = entries[i];
        x.offset = load32(e);
        x.size = load32(e + 4);
        x.delayMs = load32(e + 8);
        const uint8_t enc = e[12];
        // Bytes 13 to 15 of an entry are unused and must be zero.
        if (enc > 3 || e[13] != 0 || e[14] != 0 || e[15] != 0)
            return Status::failure("frame " + std::to_string(i) + " has an unknown encoding");
        x.encoding = static_cast<Encoding>(enc);
        bool sizeOk = false;
        switch (x.encoding) {
        case Encoding::Raw:
            // Raw frames hold exactly one packed picture, so their size is known.
            sizeOk = x.size == raw;
            break;
        case Encoding::Deflate:
            sizeOk = x.size >= 1 && x.size <= deflateLimit;
            break;
        case Encoding::Repeat:
            // A repeat stores nothing and needs a frame before it to copy.
            sizeOk = x.size == 0 && i > 0;
            break;
        case Encoding::RunLength:
            sizeOk = x.size >= 1 &&
                     x.size <= runLengthBound(size_t(w) * size_t(ht), bytesPerPixel(format));
            break;
        }
        if (!sizeOk) return Status::failure("frame " + std::to_string(i) + " has a wrong size");
        // Written so nothing overflows: offset is checked against tableOffset before offset + size
        // is compared, as tableOffset - offset.
        if (x.offset < headerSize || x.offset > tableOffset || x.size > tableOffset - x.offset)
            return Status::failure("frame " + std::to_string(i) + " lies outside the data");
        // Chains of repeats resolve to the first stored frame, so decoding never walks back more
        // than one step.
        x.source = x.encoding == Encoding::Repeat ? entries[i - 1].source : i;
        totalMs += x.delayMs;
    }
    // The header's total is clamped to 32 bits, as Writer::finish stores it.
    if (std::min<uint64_t>(totalMs, 0xFFFFFFFFu) != declaredMs)
        return Status::failure("the durations do not add up to the header's total");
    // Nothing is stored until every check passed, so a failed parse leaves the Reader empty after
    // the caller's reset().
    width_ = w;
    height_ = ht;
    color_ = color;
    format_ = format;
    fileType_ = load16(&h[14]);
    entries_ = std::move(entries);
    loaded_ = true;
    return Status::success();
}

uint32_t Reader::frameDelayMs(uint32_t index) const {
    return index < entries_.size() ? entries_[index].delayMs : 0;
}

uint64_t Reader::totalDurationMs() const {
    uint64_t t = 0;
    for (const Entry& e : entries_)
        t += e.delayMs;
    return t;
}

Encoding Reader::frameEncoding(uint32_t index) const {
    return index < entries_.size() ? entries_[index].encoding : Encoding::Raw;
}

uint32_t Reader::storedBytes(uint32_t index) const {
    return index < entries_.size() ? entries_[index].size : 0;
}

// On failure out becomes an empty Surface, and delayMs is left untouched.
Status Reader::frame(uint32_t index, Surface& out, uint32_t& delayMs) {
    if (!loaded_ || index >= entries_.size()) {
        out = Surface();
        return loaded_ ? Status::failure("no frame " + std::to_string(index) + " (the file has " +
                                         std::to_string(entries_.size()) + ")")
                       : Status::failure("no animation file loaded");
    }
    // Repeat frames use the entry of the frame they copy.
    const Entry& src = entries_[entries_[index].source];
    if (out.width() != width_ || out.height() != height_) out.resize(width_, height_);
    Status s;
    if (format_ == PixelFormat::Rgb && rawIndex_ != int64_t(src.source)) {
        // Full-colour pixels are stored as the picture holds them: decoded straight into it.
        s = decode(src, out.data(), out.sizeBytes());
    } else {
        // Other formats keep the last decoded packed frame in raw_, so a run of repeats unpacks
        // without reading or inflating again; a failed decode clears the cache first.
        if (rawIndex_ != int64_t(src.source)) {
            rawIndex_ = -1;
            raw_.resize(rawSizeOf(width_, height_, format_));
            s = decode(src, raw_.data(), raw_.size());
            if (s) rawIndex_ = src.source;
        }
        if (s) unpack(raw_.data(), format_, out);
    }
    if (!s) {
        out = Surface();
        return Status::failure("frame " + std::to_string(index) + ": " + s.error);
    }
    delayMs = entries_[index].delayMs;
    return Status::success();
}

Status Reader::decode(const Entry& e, uint8_t* out, size_t size) {
    // Raw frames are read straight into the output; others go through stored_ first.
    if (e.encoding == Encoding::Raw) return readAt(e.offset, e.size, out);
    if (Status s = readAt(e.offset, e.size, stored_); !s) return s;
    // Both decoders fail unless they produce exactly size bytes.
    const bool ok = e.encoding == Encoding::Deflate
                        ? inflateExact(stored_, out, size)
                        : decodeRuns(stored_, size_t(bytesPerPixel(format_)), out, size);
    return ok ? Status::success() : Status::failure("damaged data");
}

// ---- Writer ----

Writer::Writer() = default;
Writer::~Writer() {
    abandon();
}

// A file that was never finished is deleted, so no partial output is left behind.
void Writer::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
    fd_ = -1;
}

// Errors are sticky: later addFrame() and finish() return this same failure.
Status Writer::fail(std::string why) {
    abandon();
    error_ = Status::failure(std::move(why));
    return error_;
}

Status Writer::create(const std::string& path, int width, int height, uint8_t color) {
    abandon();
    error_ = Status::success();
    table_.clear();
    previous_.clear();
    written_ = 0;
    totalMs_ = 0;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return fail("animation frames run from 1x1 to 4096x4096, not " + std::to_string(width) +
                    "x" + std::to_string(height));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return fail(path + " is a directory");
    path_ = path;
    width_ = width;
    height_ = height;
    color_ = color;
    format_ = pixelFormatFor(color);
    std::string tmpl = path + ".XXXXXX";
    // The temporary sits beside the target, so rename() in finish() stays within one filesystem
    // and replaces the target at once.
    fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const Status s = sysFailure("cannot create", path);
        error_ = s;
        return s;
    }
    temp_ = tmpl;
    ::fchmod(fd_, kSharedFileMode);
    // Room for the header, which finish() fills in once the table is known.
    const uint8_t blank[kHeaderSize] = {};
    if (!writeAll(fd_, blank, kHeaderSize)) return fail("cannot write " + path);
    written_ = kHeaderSize;
    return Status::success();
}

Status Writer::addFrame(const Surface& image, uint32_t delayMs) {
    if (!error_) return error_;
    if (fd_ < 0) return Status::failure("no animation file is open");
    // table_ holds kEntrySize bytes per frame, so its size divided by that is the frame count.
    if (table_.size() / kEntrySize >= kMaxFrames) return fail("too many frames");
    Surface frame;
    const Surface* use = &image;
    // A picture of another size is drawn at the top-left corner of a blank frame of the file's
    // size.
    if (image.width() != width_ || image.height() != height_) {
        frame = Surface(width_, height_);
        frame.blit(0, 0, image, 0, 0, image.width(), image.height());
        use = &frame;
    }
    pack(*use, format_, planesOf(color_), raw_);
    Encoding enc = Encoding::Raw;
    const uint8_t* data = raw_.data();
    size_t size = raw_.size();
    // Compared in packed form, so two pictures that differ only in bits the format drops still
    // count as a repeat.
    if (!previous_.empty() && previous_ == raw_) {
        enc = Encoding::Repeat;
        size = 0;
    } else {
        // Run-length frames decode at the speed of a copy; deflate is taken only when it is
        // clearly smaller (by more than a fifth), as it is for video pictures.
        encodeRuns(raw_, size_t(bytesPerPixel(format_)), runs_);
        uLongf packedSize = compressBound(static_cast<uLong>(raw_.size()));
        packed_.resize(packedSize);
        const bool deflated = compress2(packed_.data(), &packedSize, raw_.data(),
                                        static_cast<uLong>(raw_.size()), 6) == Z_OK;
        // Example: run-length 1000 bytes, deflate 790 gives 3950 < 4000, so deflate wins; at 800
        // it does not. Run-length is taken only when smaller than raw, else the frame is stored
        // raw.
        if (deflated && packedSize < raw_.size() && packedSize * 5 < runs_.size() * 4) {
            enc = Encoding::Deflate;
            data = packed_.data();
            size = packedSize;
        } else if (runs_.size() < raw_.size()) {
            enc = Encoding::RunLength;
            data = runs_.data();
            size = runs_.size();
        }
    }
    // Counts the data so far, this frame, and the table including this frame's entry, so every
    // offset and the final size fit in 32 bits.
    if (written_ + size + (table_.size() + kEntrySize) > 0xFFFFFFFFu)
        return fail(path_ + " would grow beyond 4 GiB");
    if (size > 0 && !writeAll(fd_, data, size)) return fail("cannot write " + path_);
    uint8_t e[kEntrySize] = {};
    // The offset is where this frame starts, before written_ grows by its size.
    store32(e, static_cast<uint32_t>(written_));
    store32(e + 4, static_cast<uint32_t>(size));
    store32(e + 8, delayMs);
    e[12] = static_cast<uint8_t>(enc);
    table_.insert(table_.end(), e, e + kEntrySize);
    written_ += size;
    totalMs_ += delayMs;
    // After a repeat previous_ already equals raw_; otherwise the swap keeps this frame for the
    // next comparison and reuses the old buffer.
    if (enc != Encoding::Repeat) previous_.swap(raw_);
    return Status::success();
}

Status Writer::finish() {
    if (!error_) return error_;
    if (fd_ < 0) return Status::failure("no animation file is open");
    const uint64_t tableOffset = written_;
    // The table goes right after the last frame, matching what Reader::parse requires.
    const uint64_t fileSize = tableOffset + table_.size();
    if (fileSize > 0xFFFFFFFFu) return fail(path_ + " would grow beyond 4 GiB");
    if (!table_.empty() && !writeAll(fd_, table_.data(), table_.size()))
        return fail("cannot write " + path_);
    uint8_t h[kHeaderSize] = {};
    std::memcpy(h, kMagic, 4);
    store16(&h[4], kVersion);
    store16(&h[6], kHeaderSize);
    store16(&h[8], static_cast<uint16_t>(width_));
    store16(&h[10], static_cast<uint16_t>(height_));
    h[12] = color_;
    h[13] = static_cast<uint8_t>(format_);
    store16(&h[14], fileType_);
    store32(&h[16], static_cast<uint32_t>(table_.size() / kEntrySize));
    store32(&h[20], static_cast<uint32_t>(tableOffset));
    store32(&h[24], static_cast<uint32_t>(fileSize));
    store32(&h[28], crcOf(table_.data(), table_.size()));
    store32(&h[32], static_cast<uint32_t>(std::min<uint64_t>(totalMs_, 0xFFFFFFFFu)));
    // The header goes in last at offset 0; fsync before rename so the renamed file holds the data
    // it names.
    if (::pwrite(fd_, h, kHeaderSize, 0) != ssize_t(kHeaderSize) || ::fsync(fd_) != 0)
        return fail("cannot write " + path_);
    if (::close(fd_) != 0) {
        // The descriptor is gone even when close fails, so the temporary is unlinked here and
        // fail() does not close it again.
        fd_ = -1;
        ::unlink(temp_.c_str());
        return fail("cannot write " + path_);
    }
    fd_ = -1;
    // On success the temporary no longer exists under its own name; on failure it is removed and
    // the target keeps its old contents.
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        Status s = sysFailure("cannot write", path_);
        ::unlink(temp_.c_str());
        error_ = s;
        return s;
    }
    return Status::success();
}

// ---- Conversion ----

Status convertFile(const std::string& source, const std::string& destination, int width, int height,
                   uint8_t color, int fitMode) {
    Reader in;
    if (Status s = in.loadFile(source); !s) return s;
    Writer out;
    // Size and colour limits are left to create().
    if (Status s = out.create(destination, width, height, color); !s) return s;
    out.setFileType(in.fileType());
    Surface frame, page;
    for (uint32_t i = 0; i < in.frameCount(); ++i) {
        uint32_t delay = 0;
        if (Status s = in.frame(i, frame, delay); !s) return s; // the writer cleans up
        // A fresh blank page per frame, so nothing from the previous frame shows where the fitted
        // picture leaves room.
        page = Surface(width, height);
        fitPicture(frame, page, fitMode, false);
        if (Status s = out.addFrame(page, delay); !s) return s;
    }
    return out.finish();
}

} // namespace lumivo::anx

// ---- The library's calls ----

namespace lumivo {

struct AnxReader {
    anx::Reader reader;
};

// Returns null if allocation fails, never throws.
AnxReader* AnxReader_Create() {
    return new (std::nothrow) AnxReader;
}

// 1 on success, 0 for a null handle or any load failure.
int AnxReader_Load(AnxReader* r, const std::string& path) {
    return r && r->reader.loadFile(path) ? 1 : 0;
}

// Each output may be null; all are 0 when nothing is loaded.
void AnxReader_GetInfo(const AnxReader* r, uint16_t* width, uint16_t* height, uint8_t* color) {
    const bool ok = r && r->reader.loaded();
    if (width) *width = ok ? static_cast<uint16_t>(r->reader.width()) : 0;
    if (height) *height = ok ? static_cast<uint16_t>(r->reader.height()) : 0;
    if (color) *color = ok ? r->reader.color() : 0;
}

int32_t AnxReader_FrameCount(const AnxReader* r) {
    return r ? static_cast<int32_t>(r->reader.frameCount()) : 0;
}

int AnxReader_GetFrameImage(AnxReader* r, int32_t index, Surface& image, int32_t* delayMs) {
    // -1 for a null handle, a negative index, or a frame that fails to decode.
    if (!r || index < 0) return -1;
    uint32_t delay = 0;
    if (!r->reader.frame(static_cast<uint32_t>(index), image, delay)) return -1;
    // Clamped so a delay above INT32_MAX does not turn negative.
    if (delayMs) *delayMs = static_cast<int32_t>(std::min<uint32_t>(delay, INT32_MAX));
    return 1;
}

void AnxReader_Destroy(AnxReader* r) {
    delete r;
}

struct AnxFile {
    anx::Writer writer;
    Surface frame;
    uint32_t delayMs = 0;
    bool open = false; // a frame begun and not yet saved
    bool failed = false;
};

// Null if allocation fails, the colour does not fit in a byte, or the file cannot be created.
AnxFile* AnxFile_CreateFile(const std::string& path, int width, int height, uint16_t color) {
    auto* f = new (std::nothrow) AnxFile;
    if (!f) return nullptr;
    if (color > 0xFF || !f->writer.create(path, width, height, static_cast<uint8_t>(color))) {
        delete f;
        return nullptr;
    }
    return f;
}

void AnxFile_SetFileType(AnxFile* f, int type) {
    if (f) f->writer.setFileType(static_cast<uint16_t>(std::clamp(type, 0, 0xFFFF)));
}

// Starts a blank frame of the file's size; a frame begun earlier and not saved is discarded, and
// negative durations become 0.
void AnxFile_FrameNew(AnxFile* f, int32_t durationMs) {
    if (!f) return;
    f->frame = Surface(f->writer.width(), f->writer.height());
    f->delayMs = static_cast<uint32_t>(std::max(0, durationMs));
    f->open = true;
}

// Ignored unless a frame is open; several images can be drawn into one frame before it is saved.
void AnxFile_FrameAddImgpt(AnxFile* f, int x, int y, const Surface& image) {
    if (!f || !f->open) return;
    f->frame.blit(x, y, image, 0, 0, image.width(), image.height());
}

void AnxFile_FrameSave(AnxFile* f) {
    if (!f || !f->open) return;
    f->open = false;
    // A failure is only recorded here and reported by AnxFile_CloseFile.
    if (!f->writer.addFrame(f->frame, f->delayMs)) f->failed = true;
    f->frame = Surface();
}

int AnxFile_CloseFile(AnxFile* f) {
    if (!f) return 0;
    // After any failed frame, finish() is skipped and deleting the handle removes the temporary
    // file.
    const bool ok = !f->failed && f->writer.finish();
    delete f;
    return ok ? 1 : 0;
}

// The unnamed int argument is ignored; the destination comes first and the source last, the
// reverse of convertFile.
int Anx_ConvertAnxFile(const std::string& destination, int width, int height, uint16_t color,
                       int fitMode, int, const std::string& source) {
    if (color > 0xFF) return 0;
    return anx::convertFile(source, destination, width, height, static_cast<uint8_t>(color),
                            fitMode)
               ? 1
               : 0;
}

} // namespace lumivo
