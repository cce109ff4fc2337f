#pragma once
// The ".anx" animation file: frames of one size and screen colour, each with its duration,
// each stored raw, deflated, or as a repeat of the frame before (docs/anx-format.md). Pure
// bytes: the preview, the data making job and the virtual controller all read it through here.
#include "base/file_access.h"
#include "preview/effects/surface.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumivo::anx {

inline constexpr int kMaxSide = 4096;
inline constexpr uint32_t kMaxFrames = uint32_t{1} << 20;
inline constexpr uint32_t kHeaderSize = 40;
inline constexpr uint32_t kEntrySize = 16;
inline constexpr uint16_t kVersion = 1;
// The file type AnxFile_SetFileType records when nobody sets one.
inline constexpr uint16_t kDefaultFileType = 2;

// How one pixel is stored, decided by the screen's COLOR.
enum class PixelFormat : uint8_t {
    Planes = 1,   // 1 byte: bit 0 red, bit 1 green, bit 2 blue, each on or off (COLOR 1, 2, 3, 7)
    Red = 2,      // 1 byte: red level (113)
    RedGreen = 3, // 2 bytes: red, green (115)
    Rgb = 4,      // 3 bytes: red, green, blue (119 and anything else)
};
PixelFormat pixelFormatFor(uint8_t color);
int bytesPerPixel(PixelFormat f);

enum class Encoding : uint8_t { Raw = 0, Deflate = 1, Repeat = 2, RunLength = 3 };

// Longest stored size of a run-length frame of `pixels` pixels of `bpp` bytes.
size_t runLengthBound(size_t pixels, int bpp);

// Reduces a picture to what a screen of `color` shows, as the frame stores it: planes at 128
// and above are full, missing planes are dropped.
Surface reduceToColor(const Surface& s, uint8_t color);

// Reads an animation file from a file or from bytes. Everything the header and the frame table
// claim is checked at load (sizes, offsets, counts, the table's CRC); a frame's data is checked
// when it is decoded. Memory: the frame table (at most 16 MiB) plus two frames' pixels.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Status loadFile(const std::string& path);
    // Copies the bytes; the caller may drop them afterwards.
    Status loadBytes(std::span<const uint8_t> bytes);

    bool loaded() const { return loaded_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t color() const { return color_; }
    uint16_t fileType() const { return fileType_; }
    PixelFormat pixelFormat() const { return format_; }
    uint32_t frameCount() const { return static_cast<uint32_t>(entries_.size()); }
    // The frame's duration, 0 for an index outside the file.
    uint32_t frameDelayMs(uint32_t index) const;
    uint64_t totalDurationMs() const;
    Encoding frameEncoding(uint32_t index) const;
    uint32_t storedBytes(uint32_t index) const;

    // Decodes frame `index` into a width x height picture. On failure `out` is left empty.
    Status frame(uint32_t index, Surface& out, uint32_t& delayMs);

private:
    struct Entry {
        uint32_t offset = 0, size = 0, delayMs = 0, source = 0;
        Encoding encoding = Encoding::Raw;
    };
    Status parse(uint64_t fileSize);
    Status readAt(uint64_t offset, uint32_t size, std::vector<uint8_t>& out);
    Status readAt(uint64_t offset, uint32_t size, uint8_t* out);
    // The frame's stored bytes decoded into `size` bytes at `out`.
    Status decode(const Entry& e, uint8_t* out, size_t size);
    void reset();

    bool loaded_ = false;
    int fd_ = -1;
    std::vector<uint8_t> bytes_; // the file when loaded from bytes
    int width_ = 0, height_ = 0;
    uint8_t color_ = 0;
    uint16_t fileType_ = 0;
    PixelFormat format_ = PixelFormat::Rgb;
    std::vector<Entry> entries_;
    std::vector<uint8_t> stored_, raw_;
    int64_t rawIndex_ = -1; // the frame whose pixels raw_ holds
};

// Writes an animation file frame by frame into a temporary file beside the target, renamed over
// it by finish(); a writer destroyed unfinished leaves nothing behind. Memory: two frames.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Status create(const std::string& path, int width, int height, uint8_t color);
    void setFileType(uint16_t type) { fileType_ = type; }
    // Adds a frame: `image` drawn at (0, 0) of a black width x height frame, reduced to the
    // colour. A frame equal to the one before is stored as a repeat.
    Status addFrame(const Surface& image, uint32_t delayMs);
    Status finish();
    uint32_t frameCount() const { return static_cast<uint32_t>(table_.size() / kEntrySize); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Status fail(std::string why);
    void abandon();

    int fd_ = -1;
    std::string path_, temp_;
    int width_ = 0, height_ = 0;
    uint8_t color_ = 0;
    uint16_t fileType_ = kDefaultFileType;
    PixelFormat format_ = PixelFormat::Rgb;
    uint64_t written_ = 0;
    uint64_t totalMs_ = 0;
    std::vector<uint8_t> table_, raw_, previous_, packed_, runs_;
    Status error_;
};

// Converts an animation file to another size, colour and fit mode (SHOWMODE) frame by frame.
Status convertFile(const std::string& source, const std::string& destination, int width, int height,
                   uint8_t color, int fitMode);

} // namespace lumivo::anx

namespace lumivo {

// The animation-file library's calls, over anx::Reader and anx::Writer. Handles are owned by
// the caller and released with the matching _Destroy / _CloseFile.
struct AnxReader;
AnxReader* AnxReader_Create();
int AnxReader_Load(AnxReader* reader, const std::string& path); // non-zero on success
void AnxReader_GetInfo(const AnxReader* reader, uint16_t* width, uint16_t* height, uint8_t* color);
int32_t AnxReader_FrameCount(const AnxReader* reader);
// The frame as a picture of the file's size; negative on failure.
int AnxReader_GetFrameImage(AnxReader* reader, int32_t index, Surface& image, int32_t* delayMs);
void AnxReader_Destroy(AnxReader* reader);

struct AnxFile;
AnxFile* AnxFile_CreateFile(const std::string& path, int width, int height, uint16_t color);
void AnxFile_SetFileType(AnxFile* file, int type);
void AnxFile_FrameNew(AnxFile* file, int32_t durationMs);
// Draws `image` at (x, y) of the frame begun by AnxFile_FrameNew.
void AnxFile_FrameAddImgpt(AnxFile* file, int x, int y, const Surface& image);
void AnxFile_FrameSave(AnxFile* file);
// Finishes the file and releases the handle: 1 when the whole file was written, else 0 and
// nothing is left at the path (a frame that failed fails the file).
int AnxFile_CloseFile(AnxFile* file);

// 1 on success, 0 on failure (nothing written).
int Anx_ConvertAnxFile(const std::string& destination, int width, int height, uint16_t color,
                       int fitMode, int reserved, const std::string& source);

} // namespace lumivo
