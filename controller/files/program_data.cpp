/*
 * Writes and reads back the "LP" program data file: a 48-byte header, a table of 16-byte window
 * entries, a table of 16-byte item records, an index of 8-byte block entries, and a data area. The
 * record builders fill a RecordBytes from a tagActorBody for each item kind, and the block
 * builders encode pixel planes, cells, frames, text and names. BuildProgramDataFile numbers the
 * blocks in order, stores each number in its record's bytes 2 and 3, and computes every table
 * offset. DecodeProgramDataFile checks that same layout, and BlockBytes, DescribeRecord and the
 * block decoders then read the parts back. Most numbers go through the little-endian helpers; a
 * few fields are stored high byte first by hand.
 */
#include "controller/files/program_data.h"

#include "controller/files/le_bytes.h"

#include <algorithm>
#include <cstdlib>

namespace lumivo::ctl {

namespace {

// The point heights behind size codes 0 to 7, the same table SizeCodeOfHeight uses.
constexpr int kSizePoints[8] = {8, 12, 16, 24, 32, 40, 48, 56};

uint8_t lo(unsigned v) {
    return static_cast<uint8_t>(v & 0xFF);
}
uint8_t hi(unsigned v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Every record starts here: the kind in byte 0, 0xFFFF in bytes 2 and 3, the border in byte 15,
// and every other byte zero.
RecordBytes base(RecordKind kind, uint8_t byte1, uint8_t border) {
    RecordBytes r{};
    r[0] = kind;
    r[1] = byte1;
    r[2] = 0xFF; // no block until the writer gives one
    r[3] = 0xFF;
    r[15] = border;
    return r;
}

// The fields pages share (kinds 1 and 3): effect, speed, stay time.
void putTiming(RecordBytes& r, const tagActorBody& a, uint16_t model) {
    // Effect, speed and stay time go little-endian into bytes 4, 6 and 8, with the effect first
    // filtered through RecordEffect for the model.
    storeU16(&r[4], RecordEffect(a.SHOWTYPE, model));
    storeU16(&r[6], a.SPEED);
    storeU16(&r[8], a.ACTTIME);
}

void putRgb(RecordBytes& r, std::size_t at, uint32_t color) {
    r[at] = redOf(color);
    r[at + 1] = greenOf(color);
    r[at + 2] = blueOf(color);
}

// The size code fills the low bits and the style bits 0x70 come from VWASTEXT, as in the
// instant-message byte 12.
uint8_t sizeAndStyle(const tagActorBody& a, int sizeCode) {
    return static_cast<uint8_t>((sizeCode & 0xFF) | (static_cast<uint32_t>(a.VWASTEXT) & 0x70));
}

uint32_t baseDate(const tagActorBody& a) {
    // Packs TCBASE[0..2] as ((a*16 + b)*32 + c), masked to 24 bits. For example, {24,3,9} gives
    // (384+3)*32+9 = 12393.
    return ((uint32_t{a.TCBASE[0]} * 16 + a.TCBASE[1]) * 32 + a.TCBASE[2]) & 0xFFFFFF;
}

// Planes present in COLOR, as component indexes 0 (red), 1 (green), 2 (blue).
int presentPlanes(uint16_t color, int out[3]) {
    // Fills `out` in ascending order: colour 5 gives {0, 2} and returns 2.
    int n = 0;
    for (int c = 0; c < 3; ++c)
        if (color & (1u << c)) out[n++] = c;
    return n;
}

} // namespace

int ModelFamily(uint16_t model) {
    // 0x6200 gives 7, 0x5200 to 0x5204 give 6, and every other model gives 0.
    if (model == 0x6200) return 7;
    if (model >= 0x5200 && model <= 0x5204) return 6;
    return 0;
}

uint16_t RecordEffect(uint16_t showType, uint16_t model) {
    // A set top bit returns 0x8000 alone and drops the low bits. Families 6 and 7 keep any other
    // value, while other models keep only 1 to 12, so 15 becomes 0 on model 0 but stays 15 on
    // 0x6200.
    if (showType & 0x8000) return 0x8000;
    if (ModelFamily(model) != 0) return showType;
    return (showType >= 1 && showType <= 12) ? showType : 0;
}

int FontSizeCode(int32_t logFontHeight, int dpi) {
    // A dpi of zero or less falls back to 96, which keeps the division below defined.
    if (dpi <= 0) dpi = 96;
    // Points rounded to nearest, as the font dialog computed the height from them.
    const int64_t h = std::llabs(static_cast<int64_t>(logFontHeight));
    // For a height of -16 at 96 dpi: 16*72 = 1152, plus 48 gives 1200, and 1200/96 = 12 in integer
    // division, so 12 points and code 1.
    const int64_t points = (h * 72 + dpi / 2) / dpi;
    int code = 0;
    // The code is the largest index whose height the points reach; anything under 12 points gives
    // 0 and 100 points gives 7.
    for (int i = 1; i < 8; ++i)
        if (points >= kSizePoints[i]) code = i;
    return code;
}

int PlaneCount(uint16_t color) {
    // Counts bits 0 to 2 only; higher bits of `color` are ignored.
    return ((color & 1) ? 1 : 0) + ((color & 2) ? 1 : 0) + ((color & 4) ? 1 : 0);
}

std::size_t PlaneBytes(int width, int height, uint16_t color) {
    if (width <= 0 || height <= 0) return 0;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // With grey levels each pixel takes a byte; otherwise rows are padded to whole bytes. A 10 by
    // 4 plane takes 2*4 = 8 bytes, or 40 with grey levels.
    return HasGreyLevels(color) ? w * h : (w + 7) / 8 * h;
}

// ---------------------------------------------------------------------------------------------
// Records

RecordBytes PlanesRecord(const tagActorBody& a, uint16_t model, uint8_t border) {
    RecordBytes r = base(kRecPlanes, a.TRANSP, border);
    putTiming(r, a, model);
    putRgb(r, 11, a.BGCOLOR);
    return r;
}

RecordBytes CellsRecord(const tagActorBody& a, uint16_t model, bool sixByteCells, uint8_t border) {
    RecordBytes r = base(kRecCells, a.TRANSP, border);
    putTiming(r, a, model);
    const auto t = static_cast<uint32_t>(a.TXT2IMG);
    // Bits 28 to 30 of TXT2IMG move to bits 4 to 6, and 0x80 marks six-byte cells. For example,
    // 0x30AB0000 gives 0x30, or 0xB0 with six-byte cells, and byte 14 becomes 0xAB.
    r[10] = static_cast<uint8_t>((((t >> 28) & 7) << 4) | (sixByteCells ? 0x80 : 0));
    putRgb(r, 11, a.BGCOLOR);
    r[14] = static_cast<uint8_t>((t >> 16) & 0xFF);
    return r;
}

RecordBytes PlanarAnimRecord(const tagActorBody& a, uint16_t frames, uint8_t border) {
    RecordBytes r = base(kRecPlanarAnim, 0, border);
    storeU16(&r[4], frames);
    storeU16(&r[6], a.ACTTIME);
    return r;
}

RecordBytes ClockRecord(const tagActorBody& a, int sizeCode, uint8_t border) {
    RecordBytes r = base(kRecClock, 0, border);
    // SHOWMODE is stored high byte first here, unlike the storeU16 fields.
    r[4] = hi(a.SHOWMODE);
    r[5] = lo(a.SHOWMODE);
    r[6] = sizeAndStyle(a, sizeCode);
    putRgb(r, 7, a.FNTCOLOR);
    storeU16(&r[10], a.ACTTIME);
    const int64_t adj = a.TIMEADJ;
    const int64_t mag = adj < 0 ? -adj : adj;
    // The adjustment is split as magnitude mod 60 with 0x80 for negative, plus magnitude / 60 in
    // the next byte. For example, -135 gives 0x8F and 2, which DescribeRecord turns back into
    // -(2*60+15).
    r[12] = static_cast<uint8_t>((mag % 60) | (adj < 0 ? 0x80 : 0));
    r[13] = static_cast<uint8_t>((mag / 60) & 0xFF);
    return r;
}

RecordBytes SensorRecord(const tagActorBody& a, int sizeCode, uint8_t border) {
    RecordBytes r = base(kRecSensor, a.TRANSP, border);
    // Only the low byte of SHOWMODE is kept, and byte 5 stays zero.
    r[4] = lo(a.SHOWMODE);
    r[6] = sizeAndStyle(a, sizeCode);
    putRgb(r, 7, a.FNTCOLOR);
    storeU16(&r[10], a.ACTTIME);
    return r;
}

RecordBytes ImageFileRecord(const tagActorBody& a, uint16_t frames, uint16_t width, uint16_t height,
                            uint8_t border) {
    RecordBytes r = base(kRecImageFile, 0, border);
    storeU16(&r[4], frames);
    storeU16(&r[6], a.ACTTIME);
    storeU16(&r[8], width);
    storeU16(&r[10], height);
    // The low nibble holds SHOWMODE and 0x80 is set for any non-zero NEGATIVE.
    r[12] = static_cast<uint8_t>((a.SHOWMODE & 0x0F) | (a.NEGATIVE != 0 ? 0x80 : 0));
    return r;
}

RecordBytes GifPagesRecord(const tagActorBody& a, uint16_t model, uint8_t border) {
    RecordBytes r = base(kRecGifPages, a.TRANSP, border);
    putTiming(r, a, model);
    // The background is packed as RGB565 in bytes 13 and 14 instead of three bytes, so bytes 11
    // and 12 stay zero. White gives 0xFFFF and pure red gives 0xF800.
    const unsigned rgb565 = (unsigned{redOf(a.BGCOLOR)} >> 3) << 11 |
                            (unsigned{greenOf(a.BGCOLOR)} >> 2) << 5 |
                            (unsigned{blueOf(a.BGCOLOR)} >> 3);
    storeU16(&r[13], rgb565);
    return r;
}

RecordBytes TimeCounterRecord(const tagActorBody& a, int sizeCode, uint8_t border) {
    RecordBytes r = base(kRecTimeCounter, a.TRANSP, border);
    // Packs TCBASE[3], [4] and [5]/2 at shifts 11, 5 and 0, so odd values of [5] lose 1. For
    // example, 13, 45, 30 give 26624+1440+15 = 0x6DAF.
    const unsigned t =
        (unsigned{a.TCBASE[3]} << 11) | (unsigned{a.TCBASE[4]} << 5) | (unsigned{a.TCBASE[5]} / 2);
    storeU16(&r[4], t & 0xFFFF);
    r[6] = sizeAndStyle(a, sizeCode);
    // Each non-zero colour component sets one bit (1, 2, 4), so intensity is lost.
    r[7] = static_cast<uint8_t>((redOf(a.FNTCOLOR) ? 1 : 0) | (greenOf(a.FNTCOLOR) ? 2 : 0) |
                                (blueOf(a.FNTCOLOR) ? 4 : 0));
    r[8] = 5;
    r[9] = a.TCMODE;
    storeU16(&r[10], a.ACTTIME);
    const uint32_t d = baseDate(a);
    // The base date goes out low byte first here, but high byte first in WorkCounterRecord;
    // DescribeRecord reads each the way it was written.
    r[12] = static_cast<uint8_t>(d & 0xFF);
    r[13] = static_cast<uint8_t>((d >> 8) & 0xFF);
    r[14] = static_cast<uint8_t>((d >> 16) & 0xFF);
    return r;
}

RecordBytes AnimationRecord(const tagActorBody& a, uint16_t frames, uint16_t lastWidth,
                            uint16_t lastHeight, uint8_t border) {
    RecordBytes r = base(kRecAnimation, 0, border);
    storeU16(&r[4], frames);
    storeU16(&r[6], a.ACTTIME);
    storeU16(&r[8], lastWidth);
    storeU16(&r[10], lastHeight);
    r[12] = lo(a.SHOWMODE);
    return r;
}

RecordBytes WorkCounterRecord(const tagActorBody& a, int sizeCode, uint8_t border) {
    RecordBytes r = base(kRecWorkCounter, a.TCMODE, border);
    r[4] = hi(a.SHOWMODE);
    r[5] = lo(a.SHOWMODE);
    // Only the low nibble of the size code is kept, and the colour bits share the byte at 0x10,
    // 0x20 and 0x40.
    r[6] = static_cast<uint8_t>((sizeCode & 0x0F) | (redOf(a.FNTCOLOR) ? 0x10 : 0) |
                                (greenOf(a.FNTCOLOR) ? 0x20 : 0) | (blueOf(a.FNTCOLOR) ? 0x40 : 0));
    // A negative TIMEADJ is stored as its low 16 two's-complement bits, so -1 becomes 0xFFFF.
    storeU16(&r[7], static_cast<uint32_t>(a.TIMEADJ) & 0xFFFF);
    r[9] = static_cast<uint8_t>(static_cast<uint32_t>(a.TXT2IMG) & 0xFF);
    storeU16(&r[10], a.ACTTIME);
    const uint32_t d = baseDate(a);
    r[12] = static_cast<uint8_t>((d >> 16) & 0xFF);
    r[13] = static_cast<uint8_t>((d >> 8) & 0xFF);
    r[14] = static_cast<uint8_t>(d & 0xFF);
    return r;
}

RecordBytes VideoRefRecord(const tagActorBody& a, uint8_t border) {
    RecordBytes r = base(kRecVideoRef, 0, border);
    r[5] = lo(a.SHOWMODE);
    storeU16(&r[6], a.ACTTIME);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Blocks

void AppendPagePlanes(std::string& out, const RgbView& page, int width, int height,
                      uint16_t color) {
    int planes[3];
    // One plane per present component, appended in red, green, blue order, each plane `height`
    // rows of `rowBytes`.
    const int n = presentPlanes(color, planes);
    if (width <= 0 || height <= 0) return;
    const bool grey = HasGreyLevels(color);
    const auto w = static_cast<std::size_t>(width);
    const std::size_t rowBytes = grey ? w : (w + 7) / 8;
    // The pixels copied are the overlap of the page and the target size; a page without data gives
    // 0, so its planes stay all zero.
    const int vw = std::min(width, page.data ? page.width : 0);
    const int vh = std::min(height, page.data ? page.height : 0);
    const std::size_t start = out.size();
    // resize zero-fills, so rows past `vh` and bytes past `vw` are left as 0 without being
    // written.
    out.resize(start + rowBytes * static_cast<std::size_t>(height) * static_cast<std::size_t>(n));
    auto* dst = reinterpret_cast<uint8_t*>(out.data()) + start;
    for (int p = 0; p < n; ++p) {
        const int c = planes[p];
        // `dst` moves on a row even when the row is skipped, which keeps every plane at exactly
        // `height` rows.
        for (int y = 0; y < height; ++y, dst += rowBytes) {
            if (y >= vh) continue; // rows below the picture stay dark
            // Offset by `c`, so src[3*x] is component `c` of pixel `x`; this assumes 3 bytes per
            // pixel.
            const uint8_t* src = page.data + static_cast<std::size_t>(y) * page.stride + c;
            if (grey) {
                for (int x = 0; x < vw; ++x)
                    dst[x] = src[3 * x];
                continue;
            }
            // The pure colour is nearer than black exactly when its component is 128 or more:
            // the other two components add the same to both distances.
            int x = 0;
            // Packs 8 pixels per byte, most significant bit first. With `vw` at 10, the second
            // byte holds pixels 8 and 9 in 0x80 and 0x40, and the rest stay 0.
            for (std::size_t byte = 0; x < vw; ++byte) {
                unsigned bits = 0;
                for (int k = 0; k < 8; ++k, ++x)
                    if (x < vw && src[3 * x] >= 128) bits |= 0x80u >> k;
                dst[byte] = static_cast<uint8_t>(bits);
            }
        }
    }
}

// Uses the same rules as AppendPagePlanes (grey counts any non-zero value, otherwise 128 or more)
// over present planes inside the overlap, and returns at the first hit.
bool PageHasLitPixel(const RgbView& page, int width, int height, uint16_t color) {
    int planes[3];
    const int n = presentPlanes(color, planes);
    const bool grey = HasGreyLevels(color);
    const int vw = std::min(width, page.data ? page.width : 0);
    const int vh = std::min(height, page.data ? page.height : 0);
    for (int y = 0; y < vh; ++y) {
        const uint8_t* row = page.data + static_cast<std::size_t>(y) * page.stride;
        for (int x = 0; x < vw; ++x)
            for (int p = 0; p < n; ++p) {
                const uint8_t v = row[3 * x + planes[p]];
                if (grey ? v != 0 : v >= 128) return true;
            }
    }
    return false;
}

std::string PlanesBlock(std::span<const RgbView> pages, int width, int height, uint16_t color) {
    std::string out;
    // Capped at 0xFFFF pages, and pages past the cap are not written.
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(pages.size(), 0xFFFF));
    putU16(out, static_cast<unsigned>(std::max(width, 0)) & 0xFFFF);
    putU16(out, static_cast<unsigned>(std::max(height, 0)) & 0xFFFF);
    // The 10-byte head is width, height, then the page count for each present component and 0 for
    // the others; planesHead expects all non-zero counts to be equal.
    for (int c = 0; c < 3; ++c)
        putU16(out, (color & (1u << c)) ? count : 0);
    out.reserve(out.size() + count * PlaneBytes(width, height, color) *
                                 static_cast<std::size_t>(PlaneCount(color)));
    for (std::size_t i = 0; i < count; ++i)
        AppendPagePlanes(out, pages[i], width, height, color);
    return out;
}

std::optional<std::string> CellsBlock(const ContentBlock& content, bool& sixByteCells) {
    // The content head is a little-endian count in bytes 0 and 1 and the cell size in byte 2,
    // where 6 means six-byte cells and anything else three-byte cells.
    const std::size_t count = content.at(0) | (std::size_t{content.at(1)} << 8);
    sixByteCells = content.at(2) == 6;
    const std::size_t size = sixByteCells ? 6 : 3;
    // The count is limited to the cells the capacity holds after the 3-byte head; no cells at all
    // gives nothing.
    const std::size_t room = content.capacity() > 3 ? (content.capacity() - 3) / size : 0;
    const std::size_t cells = std::min(count, room);
    if (cells == 0) return std::nullopt;
    auto cell = [&](std::size_t i, std::size_t b) { return content.at(3 + i * size + b); };
    // Six-byte cells shrink to three bytes only when each cell's first three bytes are 0 or 255
    // and its bits 4 to 6 of byte 3 match the first cell's.
    bool reduce = sixByteCells;
    for (std::size_t i = 0; reduce && i < cells; ++i) {
        for (std::size_t b = 0; b < 3; ++b)
            if (cell(i, b) != 0 && cell(i, b) != 255) reduce = false;
        if ((cell(i, 3) & 0x70) != (cell(0, 3) & 0x70)) reduce = false;
    }
    std::string out;
    if (reduce) {
        out.reserve(1 + cells * 3);
        putU8(out, 1);
        for (std::size_t i = 0; i < cells; ++i) {
            // For example, a cell {255, 0, 255, 0x23, 'A', 0} becomes 0x03|0x10|0x40 = 0x53, then
            // 'A', then 0.
            putU8(out, (cell(i, 3) & 0x0Fu) | (cell(i, 0) ? 0x10u : 0u) |
                           (cell(i, 1) ? 0x20u : 0u) | (cell(i, 2) ? 0x40u : 0u));
            putU8(out, cell(i, 4));
            putU8(out, cell(i, 5));
        }
        // Cleared so the caller's flag describes the three-byte cells actually written, not the
        // input.
        sixByteCells = false;
        return out;
    }
    out.reserve(1 + cells * size);
    // Marker 4 for six-byte cells and 1 for three-byte cells; reduced cells also use 1.
    putU8(out, sixByteCells ? 4 : 1);
    for (std::size_t i = 0; i < cells * size; ++i)
        putU8(out, content.at(3 + i));
    return out;
}

std::string PlanarAnimBlock(std::span<const AnimFrame> frames, int width, int height,
                            uint16_t color) {
    std::string out;
    for (const AnimFrame& f : frames) {
        // Frames with a zero delay are dropped completely, head and pixels alike.
        if (f.delayCs == 0) continue;
        putU8(out, f.delayCs & 0xFF);
        // Each frame head is 10 bytes: the delay byte, four zero bytes, width, height and the
        // colour byte, at the offsets DecodePlanarAnimBlock reads.
        putU32(out, 0);
        putU16(out, static_cast<unsigned>(std::max(width, 0)) & 0xFFFF);
        putU16(out, static_cast<unsigned>(std::max(height, 0)) & 0xFFFF);
        putU8(out, color & 0xFF);
        AppendPagePlanes(out, f.image, width, height, color);
    }
    return out;
}

std::optional<std::string> TextBlock(std::string_view text) {
    // The length is taken mod 256, so 300 bytes keeps the first 44, while 256 bytes gives nothing,
    // the same as empty text.
    const std::size_t n = text.size() % 256;
    if (n == 0) return std::nullopt;
    std::string out(text.substr(0, n));
    out.push_back('\0');
    return out;
}

std::string NamedFileBlock(std::string_view tag, std::string_view path) {
    // Tag, then the file-name part of the path, then a terminating zero byte.
    std::string out(tag);
    out += FileNamePart(path);
    out.push_back('\0');
    return out;
}

// ---------------------------------------------------------------------------------------------
// The file

std::string BuildProgramDataFile(const ProgramData& p) {
    // A block that cannot be described in 24 bits is left out rather than written with a size
    // that would spill into its kind.
    auto usable = [](const std::optional<DataBlock>& b) {
        return b && b->bytes.size() <= kMaxBlockSize;
    };
    // The background block goes in first, so when usable it takes index 0.
    std::vector<const DataBlock*> blocks;
    if (usable(p.background)) blocks.push_back(&*p.background);
    // Counts one for the background reference and one for the background block, then each record
    // block is added below; the total goes into header bytes 6 and 7.
    unsigned counter = (p.namesBackground ? 1u : 0u) + (blocks.empty() ? 0u : 1u);
    std::vector<RecordBytes> records;
    records.reserve(p.records.size());
    for (const ItemRecord& r : p.records) {
        RecordBytes bytes = r.bytes;
        if (usable(r.block)) {
            // Overrides whatever index the builder left in bytes 2 and 3: the next block number
            // when the record has a usable block, kNoBlock otherwise.
            storeU16(&bytes[2], static_cast<unsigned>(blocks.size()) & 0xFFFF);
            blocks.push_back(&*r.block);
            ++counter;
        } else {
            storeU16(&bytes[2], kNoBlock);
        }
        records.push_back(bytes);
    }
    const auto windows = static_cast<uint32_t>(p.windows.size());
    // Offsets follow the table sizes: 2 windows, 3 records and 2 blocks give 80, 128 and 144 after
    // the 48-byte header.
    const uint32_t itemTable = static_cast<uint32_t>(kProgramHeaderSize) + 16 * windows;
    const uint32_t index = itemTable + 16 * static_cast<uint32_t>(records.size());
    const uint32_t data = index + 8 * static_cast<uint32_t>(blocks.size());
    std::size_t total = data;
    for (const DataBlock* b : blocks)
        total += b->bytes.size();

    std::string out;
    out.reserve(total);
    out += "LP";
    putU8(out, 0);
    putU8(out, 1);
    putU16(out, windows & 0xFFFF);
    putU16(out, counter & 0xFFFF);
    // Background index 0 names block 0, which is the background block when it was usable.
    putU16(out, p.namesBackground ? 0 : 0xFFFF);
    putU16(out, 0);
    putU16(out, p.loopCount);
    putU16(out, p.playTime);
    putU32(out, static_cast<uint32_t>(kProgramHeaderSize));
    putU32(out, itemTable);
    putU32(out, index);
    putU32(out, data);
    // Two zero words fill the header to byte 40, the screen size goes at 40 and 42, the colour at
    // 44, and three zero bytes bring it to 48.
    putU32(out, 0);
    putU32(out, 0);
    putU16(out, p.screenWidth);
    putU16(out, p.screenHeight);
    putU8(out, p.color);
    putZeros(out, 3);
    for (const WindowRecord& w : p.windows) {
        putU8(out, w.ordinal);
        putU8(out, w.waitType);
        putU16(out, w.left);
        putU16(out, w.top);
        putU16(out, w.width);
        putU16(out, w.height);
        putU16(out, w.itemCount);
        // Written as given and not recomputed here; the decoder needs it to be a multiple of 16
        // from the item table start, with its records inside the table.
        putU32(out, w.firstRecordOffset);
    }
    for (const RecordBytes& r : records)
        out.append(reinterpret_cast<const char*>(r.data()), r.size());
    uint32_t offset = 0;
    for (const DataBlock* b : blocks) {
        const auto size = static_cast<uint32_t>(b->bytes.size());
        // The kind goes in the top byte and the size in the low 24 bits. The offset counts from
        // the start of the data area, so sizes 100 and 30 give offsets 0 and 100.
        putU32(out, (uint32_t{b->kind} << 24) | size);
        putU32(out, offset);
        offset += size;
    }
    for (const DataBlock* b : blocks)
        out += b->bytes;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading back

ProgramDataResult DecodeProgramDataFile(std::string_view b) {
    ProgramDataResult res;
    // Returns a copy of `res` with the error set, so each check can return it directly.
    auto fail = [&](std::string why) {
        res.ok = false;
        res.error = std::move(why);
        return res;
    };
    if (b.size() < kProgramHeaderSize) return fail("shorter than the 48-byte header");
    if (b.substr(0, 2) != "LP") return fail("no \"LP\" magic");
    DecodedProgramData& p = res.program;
    p.windowCount = static_cast<uint16_t>(loadU16(b, 4));
    p.blockCounter = static_cast<uint16_t>(loadU16(b, 6));
    p.backgroundIndex = static_cast<uint16_t>(loadU16(b, 8));
    p.loopCount = static_cast<uint16_t>(loadU16(b, 12));
    p.playTime = static_cast<uint16_t>(loadU16(b, 14));
    p.windowTableOffset = loadU32(b, 16);
    p.itemTableOffset = loadU32(b, 20);
    p.indexOffset = loadU32(b, 24);
    p.dataOffset = loadU32(b, 28);
    p.screenWidth = static_cast<uint16_t>(loadU16(b, 40));
    p.screenHeight = static_cast<uint16_t>(loadU16(b, 42));
    p.color = static_cast<uint8_t>(loadU8(b, 44));
    const uint64_t size = b.size();
    // The layout must match what BuildProgramDataFile writes: windows at 48, items straight after
    // them, and the index and data offsets advancing by whole 16- and 8-byte entries.
    if (p.windowTableOffset != kProgramHeaderSize) return fail("window table not at offset 48");
    if (uint64_t{p.itemTableOffset} != kProgramHeaderSize + 16ull * p.windowCount)
        return fail("item table offset does not follow the window table");
    if (p.indexOffset < p.itemTableOffset || (p.indexOffset - p.itemTableOffset) % 16 != 0)
        return fail("data index offset does not follow the item table");
    if (p.dataOffset < p.indexOffset || (p.dataOffset - p.indexOffset) % 8 != 0)
        return fail("data area offset does not follow the data index");
    // With the data offset inside the file, every table before it lies inside too, so the
    // unchecked loads below stay in bounds.
    if (p.dataOffset > size) return fail("tables run past the end of the file");
    const std::size_t records = (p.indexOffset - p.itemTableOffset) / 16;
    const std::size_t blocks = (p.dataOffset - p.indexOffset) / 8;
    for (std::size_t i = 0; i < p.windowCount; ++i) {
        const std::size_t at = kProgramHeaderSize + 16 * i;
        WindowRecord w;
        w.ordinal = static_cast<uint8_t>(loadU8(b, at));
        w.waitType = static_cast<uint8_t>(loadU8(b, at + 1));
        w.left = static_cast<uint16_t>(loadU16(b, at + 2));
        w.top = static_cast<uint16_t>(loadU16(b, at + 4));
        w.width = static_cast<uint16_t>(loadU16(b, at + 6));
        w.height = static_cast<uint16_t>(loadU16(b, at + 8));
        w.itemCount = static_cast<uint16_t>(loadU16(b, at + 10));
        w.firstRecordOffset = loadU32(b, at + 12);
        // The record offset counts from the item table; offset 32 with 3 items needs at least 5
        // records.
        if (w.firstRecordOffset % 16 != 0 ||
            uint64_t{w.firstRecordOffset} / 16 + w.itemCount > records)
            return fail("window " + std::to_string(i) + " names records outside the item table");
        p.windows.push_back(w);
    }
    for (std::size_t i = 0; i < records; ++i) {
        RecordBytes r{};
        const std::size_t at = p.itemTableOffset + 16 * i;
        for (std::size_t k = 0; k < 16; ++k)
            r[k] = static_cast<uint8_t>(loadU8(b, at + k));
        const unsigned idx = r[2] | (unsigned{r[3]} << 8);
        // A block index must be kNoBlock or below the number of index entries.
        if (idx != kNoBlock && idx >= blocks)
            return fail("record " + std::to_string(i) + " names data block " + std::to_string(idx) +
                        " of " + std::to_string(blocks));
        p.records.push_back(r);
    }
    const uint64_t area = size - p.dataOffset;
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t at = p.indexOffset + 8 * i;
        const uint32_t word = loadU32(b, at);
        IndexEntry e{static_cast<uint8_t>(word >> 24), word & 0xFFFFFF, loadU32(b, at + 4)};
        // Sums are taken in 64 bits, so a large offset plus size cannot wrap round and pass the
        // check.
        if (uint64_t{e.offset} + e.size > area)
            return fail("data block " + std::to_string(i) + " runs past the end of the file");
        p.index.push_back(e);
    }
    res.ok = true;
    return res;
}

std::string_view BlockBytes(std::string_view file, const DecodedProgramData& p, std::size_t i) {
    // Gives an empty view for an index or range outside the file; otherwise a view into `file`,
    // valid only while `file` lives.
    if (i >= p.index.size()) return {};
    const uint64_t at = uint64_t{p.dataOffset} + p.index[i].offset;
    if (at + p.index[i].size > file.size()) return {};
    return file.substr(static_cast<std::size_t>(at), p.index[i].size);
}

// Gives name and value pairs: kind and dataIndex first, the fields of that kind, then BORDER.
// Unknown kinds list bytes 4 to 14 raw.
std::vector<std::pair<std::string, int64_t>> DescribeRecord(const RecordBytes& r) {
    std::vector<std::pair<std::string, int64_t>> f;
    auto u16 = [&](std::size_t at) { return int64_t{r[at]} | (int64_t{r[at + 1]} << 8); };
    auto add = [&](const char* name, int64_t v) { f.emplace_back(name, v); };
    add("kind", r[0]);
    add("dataIndex", u16(2));
    const uint8_t kind = r[0];
    switch (kind) {
    case kRecPlanes:
    case kRecCells:
    case kRecGifPages:
        add("TRANSP", r[1]);
        add("effect", u16(4));
        add("SPEED", u16(6));
        add("ACTTIME", u16(8));
        if (kind == kRecCells) {
            add("cellFlags", r[10]);
            add("bgRed", r[11]);
            add("bgGreen", r[12]);
            add("bgBlue", r[13]);
            add("TXT2IMG16_23", r[14]);
        } else if (kind == kRecPlanes) {
            add("bgRed", r[11]);
            add("bgGreen", r[12]);
            add("bgBlue", r[13]);
        } else {
            add("BGCOLOR565", u16(13));
        }
        break;
    case kRecPlanarAnim:
        add("frames", u16(4));
        add("ACTTIME", u16(6));
        break;
    case kRecClock:
        add("SHOWMODE", (int64_t{r[4]} << 8) | r[5]);
        add("sizeCode", r[6]);
        add("fntRed", r[7]);
        add("fntGreen", r[8]);
        add("fntBlue", r[9]);
        add("ACTTIME", u16(10));
        // Reverses ClockRecord's split: byte 13 times 60 plus the low 7 bits of byte 12, negated
        // when 0x80 is set.
        add("TIMEADJ", (r[12] & 0x80 ? -1 : 1) * (int64_t{r[13]} * 60 + (r[12] & 0x7F)));
        break;
    case kRecSensor:
        add("TRANSP", r[1]);
        add("SHOWMODE", r[4]);
        add("sizeCode", r[6]);
        add("fntRed", r[7]);
        add("fntGreen", r[8]);
        add("fntBlue", r[9]);
        add("ACTTIME", u16(10));
        break;
    case kRecImageFile:
        add("frames", u16(4));
        add("ACTTIME", u16(6));
        add("width", u16(8));
        add("height", u16(10));
        add("SHOWMODE", r[12] & 0x0F);
        add("NEGATIVE", (r[12] & 0x80) ? 1 : 0);
        break;
    case kRecTimeCounter:
        add("TRANSP", r[1]);
        add("baseTime", u16(4));
        add("sizeCode", r[6]);
        add("colorBits", r[7]);
        add("five", r[8]);
        add("TCMODE", r[9]);
        add("ACTTIME", u16(10));
        add("baseDate", int64_t{r[12]} | (int64_t{r[13]} << 8) | (int64_t{r[14]} << 16));
        break;
    case kRecAnimation:
        add("frames", u16(4));
        add("ACTTIME", u16(6));
        add("width", u16(8));
        add("height", u16(10));
        add("SHOWMODE", r[12]);
        break;
    case kRecWorkCounter:
        add("TCMODE", r[1]);
        add("SHOWMODE", (int64_t{r[4]} << 8) | r[5]);
        add("sizeCode", r[6]);
        add("TIMEADJ", u16(7));
        add("TXT2IMG0_7", r[9]);
        add("ACTTIME", u16(10));
        add("baseDate", (int64_t{r[12]} << 16) | (int64_t{r[13]} << 8) | int64_t{r[14]});
        break;
    case kRecVideoRef:
        add("SHOWMODE", r[5]);
        add("ACTTIME", u16(6));
        break;
    default:
        for (std::size_t k = 4; k < 15; ++k)
            f.emplace_back("byte" + std::to_string(k), r[k]);
        break;
    }
    add("BORDER", r[15]);
    return f;
}

namespace {
// The head of a kind-1 block checked against its size; no pixel is read.
std::optional<DecodedPlanes> planesHead(std::string_view b, uint16_t color, int& planes) {
    // Rejects a short block, unequal non-zero counts, or a size other than exactly head plus
    // pages*planes*planeBytes. For example, 16 by 2 monochrome with two planes and 3 pages needs
    // the head plus 3*2*4 bytes.
    if (b.size() < kPlanesHeadSize) return std::nullopt;
    DecodedPlanes d;
    d.width = static_cast<int>(loadU16(b, 0));
    d.height = static_cast<int>(loadU16(b, 2));
    d.grey = HasGreyLevels(color);
    planes = 0;
    for (int c = 0; c < 3; ++c) {
        d.counts[c] = static_cast<int>(loadU16(b, 4 + 2 * static_cast<std::size_t>(c)));
        if (d.counts[c]) {
            if (d.pages && d.counts[c] != d.pages) return std::nullopt;
            d.pages = d.counts[c];
            ++planes;
        }
    }
    const std::size_t planeBytes = PlaneBytes(d.width, d.height, color);
    const uint64_t need = kPlanesHeadSize + uint64_t(d.pages) * uint64_t(planes) * planeBytes;
    if (need != b.size()) return std::nullopt;
    return d;
}
} // namespace

std::optional<DecodedPlanes> DecodePlanesBlock(std::string_view b, uint16_t color) {
    int planes = 0;
    auto d = planesHead(b, color, planes);
    if (!d) return std::nullopt;
    const std::size_t planeBytes = PlaneBytes(d->width, d->height, color);
    // Planes are stored page by page, so entry `pl` is plane pl % planes of page pl / planes.
    for (std::size_t pl = 0; pl < std::size_t(d->pages) * std::size_t(planes); ++pl) {
        int64_t lit = 0;
        const std::size_t at = kPlanesHeadSize + pl * planeBytes;
        for (std::size_t k = 0; k < planeBytes; ++k) {
            const unsigned v = loadU8(b, at + k);
            // Grey planes count non-zero bytes and monochrome planes count set bits, relying on
            // the zero padding bits AppendPagePlanes writes.
            if (d->grey)
                lit += v != 0;
            else
                lit += __builtin_popcount(v);
        }
        d->litPerPlane.push_back(lit);
    }
    return d;
}

std::vector<uint8_t> PlanesPageRgb(std::string_view b, uint16_t color, int page) {
    int planeNo = 0;
    const auto d = planesHead(b, color, planeNo);
    if (!d || page < 0 || page >= d->pages) return {};
    const auto w = static_cast<std::size_t>(d->width), h = static_cast<std::size_t>(d->height);
    std::vector<uint8_t> rgb(w * h * 3, 0);
    const std::size_t planeBytes = PlaneBytes(d->width, d->height, color);
    const std::size_t rowBytes = d->grey ? w : (w + 7) / 8;
    std::size_t at = kPlanesHeadSize;
    // The page's planes start after all the planes of earlier pages.
    at += static_cast<std::size_t>(page) * static_cast<std::size_t>(planeNo) * planeBytes;
    for (int c = 0; c < 3; ++c) {
        // Absent components stay 0 in the output; present ones take the next plane in red, green,
        // blue order.
        if (!d->counts[c]) continue;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                uint8_t v;
                if (d->grey)
                    v = static_cast<uint8_t>(loadU8(b, at + y * rowBytes + x));
                else
                    v = (loadU8(b, at + y * rowBytes + x / 8) & (0x80u >> (x % 8))) ? 255 : 0;
                rgb[(y * w + x) * 3 + static_cast<std::size_t>(c)] = v;
            }
        at += planeBytes;
    }
    return rgb;
}

std::optional<std::vector<DecodedFrame>> DecodePlanarAnimBlock(std::string_view b) {
    std::vector<DecodedFrame> frames;
    std::size_t at = 0;
    // Walks frame by frame and rejects a head or plane data cut short at the end; an empty block
    // gives an empty list, not nothing.
    while (at < b.size()) {
        if (b.size() - at < kFrameHeadSize) return std::nullopt;
        DecodedFrame f;
        f.delayCs = static_cast<uint8_t>(loadU8(b, at));
        // Bytes 1 to 4 of the head are skipped; `offset` marks where the frame's planes begin.
        f.width = static_cast<int>(loadU16(b, at + 5));
        f.height = static_cast<int>(loadU16(b, at + 7));
        f.color = static_cast<uint8_t>(loadU8(b, at + 9));
        f.offset = at + kFrameHeadSize;
        const uint64_t planes =
            uint64_t(PlaneCount(f.color)) * PlaneBytes(f.width, f.height, f.color);
        if (planes > b.size() - f.offset) return std::nullopt;
        at = f.offset + static_cast<std::size_t>(planes);
        frames.push_back(f);
    }
    return frames;
}

} // namespace lumivo::ctl
