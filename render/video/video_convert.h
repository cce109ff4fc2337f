#pragma once
// The video converter: reads a video's frame size and rate, and re-encodes it to a window's
// size (cropped or scaled by the item's fit mode) as MPEG-4 part 2 video with MP3 audio.
#include "base/file_access.h"
#include "base/notify.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lumivo::video {

struct MediaInfo {
    int32_t width = 0, height = 0;
    int32_t rateNumerator = 0, rateDenominator = 0;
    int64_t durationMs = 0;
    bool hasAudio = false;
};

// The converter's information block: width (i32) at 0, height (i32) at 4, frame-rate numerator
// (i32) at 24 and denominator (i32) at 28, little-endian, the rest zero.
inline constexpr size_t kMediaInfoBlockSize = 32;
std::array<uint8_t, kMediaInfoBlockSize> formatMediaInfoBlock(const MediaInfo& info);

// Codec numbers of the parameter block. They are the block's own older numbering, mapped to
// today's codecs in one table in video_convert.cpp; no other value is accepted.
inline constexpr uint32_t kBlockCodecMpeg4Part2 = 13;
inline constexpr uint32_t kBlockCodecMp3 = 0x15001;

// The conversion parameters (the 52-byte block, little-endian).
struct ConvertParams {
    bool crop = false;    // 0: take the rectangle below out of the source
    int32_t x = 0, y = 0; // the rectangle's corner (crop only)
    int32_t width = 0;    // output width (the rectangle's width when cropping)
    int32_t height = 0;
    uint32_t videoCodec = kBlockCodecMpeg4Part2;
    uint32_t audioCodec = kBlockCodecMp3;
    int32_t frameRate = 0; // frames per second, used when useFrameRate
    bool useFrameRate = false;
};
inline constexpr size_t kConvertBlockSize = 52;

// The rectangle and frame-rate rules: fit mode 0 crops the window's size out of the middle of
// a larger source, 1 and 2 scale the whole source to the window, 3 and 4 (and any other value)
// crop from the top-left corner. A frame rate is forced only when the source's fraction has a
// part above 65535, which the encoder cannot take: then it is the whole frames per second, and
// 25 when that is 0 or the fraction is broken.
ConvertParams makeConvertParams(int sourceWidth, int sourceHeight, int windowWidth,
                                int windowHeight, int fitMode, int64_t rateNumerator,
                                int64_t rateDenominator);

// The block's bytes; offsets 44 to 51 (a 32-bit progress function and its context in the old
// layout) stay zero: progress goes to a NotificationSink instead.
std::array<uint8_t, kConvertBlockSize> formatConvertBlock(const ConvertParams& p);

// Converts `source` to `destination` (its container by its extension, ".mp4" as a rule). The
// destination is written whole or not at all. Progress: kVideoConvertProgress notifications,
// value = milliseconds of the source done, total = its duration (0 when unknown).
Status convertVideo(const std::string& source, const std::string& destination,
                    const ConvertParams& params, NotificationSink* progress = nullptr);
inline constexpr int kVideoConvertProgress = 0x5102;

// Whether this system's FFmpeg can encode MP3 (audio of a source is dropped with an error
// otherwise, and the conversion fails).
bool canEncodeMp3();

} // namespace lumivo::video

namespace lumivo {

// The converter's calls. Results: 0 or more on success, -1 on failure.
int VideoTrans_GetFileMediaInfo(const std::string& path, video::MediaInfo& info);
// Parses a parameter block with explicit little-endian loads; refuses a block of another size,
// a codec number outside the table, a negative rectangle or size, or a set crop switch byte
// other than 0 or 1.
Status VideoTrans_ParamsFromRaw(std::span<const uint8_t> raw, video::ConvertParams& params);
int VideoTrans_Convert(const std::string& source, const std::string& destination,
                       std::span<const uint8_t> parameterBlock, NotificationSink* progress);

// A progress notification of the converter as the progress block: total (i64) at 16,
// position (i64) at 32, little-endian, the rest zero.
using ProgressBlock = std::array<uint8_t, 48>;
int VideoTrans_ParamsFromRaw(const Notification& raw, ProgressBlock& block);

} // namespace lumivo
