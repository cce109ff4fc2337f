#pragma once
// The preview surface of one screen: the drawing image the player composes each frame into and
// the display image reduced to the screen's colours, both guarded by one lock.
#include "preview/effects/surface.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace lumivo {

struct CanvasRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class ScreenCanvas {
public:
    // Larger screens than any model offers are cut to this size.
    static constexpr int kMaxSide = 4096;
    enum class Which { Drawing, Display, Both };

    // Set up as TYPE 1, 512 x 128, COLOR 3, as at start-up.
    ScreenCanvas();

    // Sizes below 0 count as 0, above kMaxSide as kMaxSide. Both images black.
    void setUp(uint16_t type, int width, int height, uint16_t color);
    // Screen parts; rectangles of zero width or height are not kept.
    void setParts(const std::vector<CanvasRect>& parts);

    uint16_t type() const { return type_; }
    uint16_t color() const { return color_; }
    int width() const { return drawing_.width(); }
    int height() const { return drawing_.height(); }
    int bytesPerOneBitRow() const { return (width() + 7) / 8; }
    const std::vector<CanvasRect>& parts() const { return parts_; }

    // The lock guards both images; the operations below take it themselves.
    std::mutex& mutex() const { return mutex_; }
    void lock() const { mutex_.lock(); }
    void unlock() const { mutex_.unlock(); }

    void clear(Which which);
    // Black rectangle on the drawing image.
    void fill(int x, int y, int w, int h);
    // Copies a window surface onto the drawing image at (x, y); with a colour key (0xRRGGBB,
    // -1 none) pixels of exactly that colour are left out.
    void present(const Surface& surface, int x, int y, int32_t colorKey);
    // Drawing image to display image: palette screens take the nearest palette colour; 113
    // keeps red only, 115 red and green; other colours take the picture as it is. Afterwards
    // the drawing image's pixels are undefined: the next frame draws all of them again.
    void flush();

    // For the player and the preview window; hold the lock while reading or writing.
    Surface& drawing() { return drawing_; }
    const Surface& drawing() const { return drawing_; }
    const Surface& display() const { return display_; }

    // The fixed palette of a 4-bit display image (16 entries, unused ones black); all black for
    // colours without a palette.
    static std::array<Rgb, 16> palette(uint16_t color);
    static bool hasPalette(uint16_t color) {
        return color == 1 || color == 2 || color == 3 || color == 7;
    }
    // Index of the palette entry nearest to c (squared distance; the lower index on a tie).
    static int nearestIndex(const std::array<Rgb, 16>& palette, Rgb c);

private:
    enum class Reduction { None, NearestLevel, Planes };

    mutable std::mutex mutex_;
    uint16_t type_ = 1;
    uint16_t color_ = 3;
    Reduction reduction_ = Reduction::None;
    std::vector<uint8_t> planeMask_; // per byte of a row: 0xFF where the screen has the plane
    Surface drawing_;
    Surface display_;
    std::vector<CanvasRect> parts_;
};

} // namespace lumivo
