#pragma once
// The video decoder: opens a video file, reports its frame size and count, and draws its frames
// one after the other into pictures, at their own size or scaled, with each frame's display
// time. FFmpeg underneath; nothing of it shows here.
#include "base/file_access.h"
#include "base/notify.h"
#include "preview/effects/surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::video {

// Frames larger than this on either side are refused rather than decoded.
inline constexpr int kMaxFrameSide = 4096;
// Display time of a frame whose stream gives no timing.
inline constexpr int kDefaultIntervalMs = 100;

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens the first video stream of a regular file. On failure the decoder is closed.
    Status open(const std::string& path);
    bool isOpen() const;
    int width() const;
    int height() const;
    // From the container; when it names none, from the stream's duration, else by counting
    // the stream's packets once at open.
    int32_t frameCount() const;
    // Frames per second as a fraction (0/1 when unknown).
    int rateNumerator() const;
    int rateDenominator() const;
    int64_t durationMs() const;

    // Draws the next frame into `target` at (x, y), scaled to w x h (w or h below 1: the
    // frame's own size), clipped to the target. 1: drawn; 0: no further frame; -1: failure.
    int drawNext(Surface& target, int x, int y, int w, int h);
    // Display time of the frame drawn last, ms (at least 1).
    int intervalMs() const;
    // Index of the frame drawNext() delivers next.
    int32_t nextIndex() const;
    // Makes `index` the next frame drawn; false when the stream cannot get there.
    bool seek(int32_t index);
    const std::string& lastError() const;

    // For the benchmark's baseline: decodes the next frame without converting it.
    int decodeOnly();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// What `lumivo-cli media info` and the property panes tell about a video or ".anx" file.
struct VideoInfo {
    std::string kind; // "video" or "anx"
    int width = 0, height = 0;
    int32_t frames = 0;
    int rateNumerator = 0, rateDenominator = 0; // videos
    int64_t durationMs = 0;
    int color = -1;                 // ".anx": the screen COLOR it was made for
    std::vector<uint32_t> delaysMs; // ".anx": every frame's duration
};
// Reads only what is needed (no frame of a video is decoded). ".anx" by its extension, letter
// case ignored; anything else as a video.
Status probeVideoFile(const std::string& path, VideoInfo& info);

// The data making job's video-to-animation conversion: every decoded frame is fitted into a
// width x height picture with `fitMode` (SHOWMODE); frames are merged until their display times
// add up to more than 49 ms, and the last of them is stored with the sum. Progress goes to
// `progress` (value = frames decoded, total = the frame count) when given.
struct AnxResult {
    int32_t decodedFrames = 0;
    uint32_t animationFrames = 0;
};
Status convertVideoToAnx(Decoder& decoder, const std::string& destination, int width, int height,
                         uint16_t color, int fitMode, NotificationSink* progress = nullptr,
                         AnxResult* result = nullptr);
// Notification code of that progress.
inline constexpr int kAnxConvertProgress = 0x5101;

} // namespace lumivo::video

namespace lumivo {

// The video library's calls over video::Decoder. A handle is owned by the caller and released
// with VxVideo_Destroy; null on failure.
struct VxVideo;
VxVideo* VxVideo_Create(const std::string& path);
// Width in the low 32 bits, height in the high 32 bits; 0 for no handle.
uint64_t VxVideo_GetSize(const VxVideo* v);
int32_t VxVideo_GetFrameCount(const VxVideo* v);
// Above 0 when a frame was drawn, 0 when there is none further, negative on failure.
int VxVideo_DrawNextFrame(VxVideo* v, Surface& target, int x, int y, int w, int h);
int32_t VxVideo_GetInterval(const VxVideo* v);
int VxVideo_Seek(VxVideo* v, int32_t index, int flags);
// The whole film as an animation file of width x height in the screen's colour; 1 / 0.
int VxVideo_SaveAsAnx(VxVideo* v, const std::string& path, int width, int height, uint16_t color,
                      int reserved);
void VxVideo_Destroy(VxVideo* v);

} // namespace lumivo
