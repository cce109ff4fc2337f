#pragma once
// Animated GIFs read by our own bounded reader: a scan of the block structure that finds every
// frame with its graphic control extension (delay, disposal, transparent index), and a composer
// that decodes the frames one after the other onto a canvas of the logical screen size. Qt's
// reader is not used here because it rewrites the stored delays.
//
// Memory is bounded whatever the file says: the canvas is refused above kGifCanvasPixelBudget
// pixels, frames beyond kMaxGifFrames are not played, and decoding keeps one canvas, one saved
// rectangle (for "restore to previous") and fixed LZW tables.
#include "preview/effects/surface.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivo::picture {

inline constexpr int64_t kGifCanvasPixelBudget = int64_t{16} << 20; // 16 Mpx, e.g. 4096 x 4096
inline constexpr size_t kMaxGifFrames = 100000;

// Disposal methods of the graphic control extension.
enum GifDisposal : uint8_t {
    kDisposeNone = 0,     // not specified: left in place
    kDisposeKeep = 1,     // left in place
    kDisposeClear = 2,    // the frame's rectangle goes back to the background (black)
    kDisposePrevious = 3, // the rectangle goes back to what it was before the frame
};

struct GifFrameInfo {
    size_t descriptor = 0; // offset of the image separator ','
    int left = 0, top = 0, width = 0, height = 0;
    uint8_t disposal = 0;
    int transparentIndex = -1;
    int storedDelay = 0; // hundredths of a second as the file stores them (0 without extension)
};

struct GifInfo {
    int width = 0, height = 0; // the logical screen
    std::vector<GifFrameInfo> frames;
    bool cut = false; // the file ended (or went wrong) before its trailer
};

// The display time of a frame in ms from its stored delay d: 10 x d for d in 1..255, 100 ms
// for 0 or less, 2550 ms for 256 or more.
uint32_t gifDelayMs(int storedDelay);

// Walks the blocks of a GIF: false when it is not a GIF or its logical screen is empty or above
// the pixel budget. Frames whose descriptor is whole are listed, at most kMaxGifFrames; a file
// cut short keeps the frames found before the cut. Never reads outside `bytes`.
bool scanGif(std::span<const uint8_t> bytes, GifInfo& out,
             int64_t canvasPixelBudget = kGifCanvasPixelBudget);

// Decodes the frames of a scanned GIF in order onto a canvas of the logical screen size: frame
// i is drawn over what frames 0 to i - 1 left after their disposal. A fresh canvas is black.
class GifComposer {
public:
    // Takes the file's bytes and scans them; false as scanGif.
    bool open(std::string bytes, int64_t canvasPixelBudget = kGifCanvasPixelBudget);
    const GifInfo& info() const { return info_; }
    int frameCount() const { return static_cast<int>(info_.frames.size()); }
    // The index the next composeNext draws.
    int nextFrame() const { return next_; }
    // Back to before frame 0.
    void rewind();
    // Draws the next frame; false (and the composer stops there) when it cannot be produced:
    // an empty, damaged or over-budget frame, or no frame left.
    bool composeNext();
    const Surface& canvas() const { return canvas_; }

private:
    bool decodeFrame(const GifFrameInfo& f);
    std::string bytes_;
    GifInfo info_;
    Surface canvas_;
    Surface saved_; // the rectangle under a "restore to previous" frame
    int next_ = 0;
    bool failed_ = false;
    int64_t budget_ = kGifCanvasPixelBudget;
    std::vector<uint8_t> indices_; // one frame's colour indices
};

} // namespace lumivo::picture
