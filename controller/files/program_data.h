#pragma once
// Program data files ("SSSSPPPP.lpb"): the header, the window table, the 16-byte play-item
// records, the data index and the data blocks; how each record kind fills its bytes and each
// block its content; and the decoder that reads such a file back without trusting it.
#include "playbill/prg_item.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivo::ctl {

enum RecordKind : uint8_t {
    kRecPlanes = 1,       // bit-plane pages
    kRecCells = 3,        // character cells
    kRecPlanarAnim = 4,   // GIF frames as planes
    kRecClock = 5,        // clock caption
    kRecSensor = 6,       // sensor reading format
    kRecImageFile = 7,    // a GIF file carried whole
    kRecGifPages = 8,     // pages as one animated GIF
    kRecTimeCounter = 9,  // time counter format
    kRecAnimation = 11,   // animation file, embedded or by name
    kRecWorkCounter = 13, // work counter format
    kRecVideoRef = 16,    // video file by name
};

inline constexpr std::size_t kProgramHeaderSize = 48;
inline constexpr std::size_t kWindowRecordSize = 16;
inline constexpr std::size_t kItemRecordSize = 16;
inline constexpr std::size_t kIndexEntrySize = 8;
inline constexpr std::size_t kPlanesHeadSize = 10;
inline constexpr std::size_t kFrameHeadSize = 10;
inline constexpr uint32_t kMaxBlockSize = 0xFFFFFF; // a block size is 24 bits
inline constexpr std::size_t kMaxEmbeddedAnimation = 524288;
inline constexpr uint16_t kNoBlock = 0xFFFF;

// 7 for Kestrel-F (0x6200), 6 for Kestrel-E..A (0x5200-0x5204), else 0.
int ModelFamily(uint16_t model);
// The effect as a record carries it: bit 15 alone for random; families 6 and 7 keep every
// value, other models only 1 to 12.
uint16_t RecordEffect(uint16_t showType, uint16_t model);
// Size code 0-7 of a LOGFONT height at `dpi` dots per inch (the controller's dot sizes).
int FontSizeCode(int32_t logFontHeight, int dpi);
// Colour planes of a COLOR (bits 0-2) and whether they hold grey levels (high nibble).
int PlaneCount(uint16_t color);
inline bool HasGreyLevels(uint16_t color) {
    return (color & 0xF0) != 0;
}
// Bytes of one plane of width x height.
std::size_t PlaneBytes(int width, int height, uint16_t color);

// Red, green, blue of a 0x00BBGGRR colour.
inline uint8_t redOf(uint32_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}
inline uint8_t greenOf(uint32_t c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
inline uint8_t blueOf(uint32_t c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

using RecordBytes = std::array<uint8_t, kItemRecordSize>;

// ---------------------------------------------------------------------------------------------
// Records. Each maker fills every byte of its kind except the data index (bytes 2-3), which
// the file writer sets; `border` is the window's BORDER (byte 15).

RecordBytes PlanesRecord(const tagActorBody& a, uint16_t model, uint8_t border);
RecordBytes CellsRecord(const tagActorBody& a, uint16_t model, bool sixByteCells, uint8_t border);
RecordBytes PlanarAnimRecord(const tagActorBody& a, uint16_t frames, uint8_t border);
RecordBytes ClockRecord(const tagActorBody& a, int sizeCode, uint8_t border);
RecordBytes SensorRecord(const tagActorBody& a, int sizeCode, uint8_t border);
RecordBytes ImageFileRecord(const tagActorBody& a, uint16_t frames, uint16_t width, uint16_t height,
                            uint8_t border);
RecordBytes GifPagesRecord(const tagActorBody& a, uint16_t model, uint8_t border);
RecordBytes TimeCounterRecord(const tagActorBody& a, int sizeCode, uint8_t border);
// lastWidth/lastHeight: the most recent kind-7 image of the run (0 when none).
RecordBytes AnimationRecord(const tagActorBody& a, uint16_t frames, uint16_t lastWidth,
                            uint16_t lastHeight, uint8_t border);
RecordBytes WorkCounterRecord(const tagActorBody& a, int sizeCode, uint8_t border);
RecordBytes VideoRefRecord(const tagActorBody& a, uint8_t border);

// ---------------------------------------------------------------------------------------------
// Blocks

// An RGB picture as rows of 3-byte pixels; the caller keeps it alive while it is read.
struct RgbView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

// Appends the planes of one page (red, green, blue as present in COLOR). Without grey levels a
// pixel is lit where its colour is nearer the plane's pure colour than black; with grey levels
// each plane takes that component's byte. The page is read at width x height; pixels outside
// the view read as black.
void AppendPagePlanes(std::string& out, const RgbView& page, int width, int height, uint16_t color);
// True when any plane of the page has a lit (non-zero) pixel.
bool PageHasLitPixel(const RgbView& page, int width, int height, uint16_t color);

// Kind 1: 10-byte head (width, height, red, green, blue plane counts) and the pages.
std::string PlanesBlock(std::span<const RgbView> pages, int width, int height, uint16_t color);
// Kind 3 from the content block of an ACT_TEXT item; sixByteCells tells how the cells went in
// (after the reduction to 3-byte cells where it applies). Nothing for a block without cells.
std::optional<std::string> CellsBlock(const ContentBlock& content, bool& sixByteCells);
struct AnimFrame {
    RgbView image;
    uint32_t delayCs = 0; // hundredths of a second
};
// Kind 4: one head and the planes per frame; frames of delay 0 are left out.
std::string PlanarAnimBlock(std::span<const AnimFrame> frames, int width, int height,
                            uint16_t color);
// Kinds 5, 6, 9, 13: the text with its NUL, its length taken modulo 256; nothing when that is 0.
std::optional<std::string> TextBlock(std::string_view text);
// Kind 11 by name and kind 16: the tag ("ANX:" or "VDF:"), the file name without folder, NUL.
std::string NamedFileBlock(std::string_view tag, std::string_view path);

// ---------------------------------------------------------------------------------------------
// The file

struct DataBlock {
    uint8_t kind = 0;
    std::string bytes;
};

struct WindowRecord {
    uint8_t ordinal = 0;
    uint8_t waitType = 0;
    uint16_t left = 0, top = 0, width = 0, height = 0;
    uint16_t itemCount = 0;
    uint32_t firstRecordOffset = 0; // 16 x index of its first record
};

struct ItemRecord {
    RecordBytes bytes{};
    std::optional<DataBlock> block;
};

struct ProgramData {
    bool namesBackground = false; // BACKGRD is not empty
    std::optional<DataBlock> background;
    uint16_t loopCount = 0;
    uint16_t playTime = 0;
    uint16_t screenWidth = 0, screenHeight = 0;
    uint8_t color = 0;
    std::vector<WindowRecord> windows;
    std::vector<ItemRecord> records;
};

// The file's bytes: header, windows, records (with their data index set), index, blocks.
std::string BuildProgramDataFile(const ProgramData& program);

// ---------------------------------------------------------------------------------------------
// Reading back

struct IndexEntry {
    uint8_t kind = 0;
    uint32_t size = 0;
    uint32_t offset = 0; // relative to the data area
};

struct DecodedProgramData {
    uint16_t windowCount = 0, blockCounter = 0, backgroundIndex = 0, loopCount = 0, playTime = 0,
             screenWidth = 0, screenHeight = 0;
    uint8_t color = 0;
    uint32_t windowTableOffset = 0, itemTableOffset = 0, indexOffset = 0, dataOffset = 0;
    std::vector<WindowRecord> windows;
    std::vector<RecordBytes> records;
    std::vector<IndexEntry> index;
};

struct ProgramDataResult {
    bool ok = false;
    std::string error;
    DecodedProgramData program;
};

// Checks every table and block against the file's size; fails (with the reason) on anything that
// would read outside the bytes. The number of records is taken from the window table.
ProgramDataResult DecodeProgramDataFile(std::string_view bytes);
// The bytes of block i of a decoded file; empty when it lies outside.
std::string_view BlockBytes(std::string_view file, const DecodedProgramData& p, std::size_t i);

// A record's fields by their names, in byte order (kind, data index and border included).
std::vector<std::pair<std::string, int64_t>> DescribeRecord(const RecordBytes& r);

struct DecodedPlanes {
    int width = 0, height = 0;
    int counts[3] = {0, 0, 0}; // planes of red, green, blue
    bool grey = false;
    int pages = 0;
    std::vector<int64_t> litPerPlane; // in file order
};
// Decodes a kind-1 block for a screen of COLOR; nothing when its sizes do not add up.
std::optional<DecodedPlanes> DecodePlanesBlock(std::string_view block, uint16_t color);
// Page n of a kind-1 block as RGB rows (width x height x 3); empty when outside.
std::vector<uint8_t> PlanesPageRgb(std::string_view block, uint16_t color, int page);

struct DecodedFrame {
    uint8_t delayCs = 0;
    int width = 0, height = 0;
    uint8_t color = 0;
    std::size_t offset = 0; // of its planes, in the block
};
// Frames of a kind-4 block; nothing when a frame runs past the block.
std::optional<std::vector<DecodedFrame>> DecodePlanarAnimBlock(std::string_view block);

} // namespace lumivo::ctl
