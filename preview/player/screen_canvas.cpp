#include "preview/player/screen_canvas.h"

#include <algorithm>
#include <cstring>

namespace lumivo {

ScreenCanvas::ScreenCanvas() {
    setUp(1, 512, 128, 3);
}

void ScreenCanvas::setUp(uint16_t type, int width, int height, uint16_t color) {
    std::lock_guard lock(mutex_);
    type_ = type;
    color_ = color;
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    drawing_.resize(width, height);
    display_.resize(width, height);
}

void ScreenCanvas::setParts(const std::vector<CanvasRect>& parts) {
    std::lock_guard lock(mutex_);
    parts_.clear();
    for (const CanvasRect& r : parts)
        if (r.w != 0 && r.h != 0) parts_.push_back(r);
}

void ScreenCanvas::clear(Which which) {
    std::lock_guard lock(mutex_);
    // Empty images hold no memory at all.
    if (which != Which::Display && !drawing_.empty())
        std::memset(drawing_.data(), 0, drawing_.sizeBytes());
    if (which != Which::Drawing && !display_.empty())
        std::memset(display_.data(), 0, display_.sizeBytes());
}

void ScreenCanvas::fill(int x, int y, int w, int h) {
    std::lock_guard lock(mutex_);
    drawing_.fillRect(x, y, w, h, Rgb{});
}

void ScreenCanvas::present(const Surface& surface, int x, int y, int32_t colorKey) {
    std::lock_guard lock(mutex_);
    if (colorKey < 0)
        drawing_.blit(x, y, surface, 0, 0, surface.width(), surface.height());
    else
        drawing_.blitKeyed(x, y, surface, 0, 0, surface.width(), surface.height(),
                           Rgb{uint8_t(colorKey >> 16), uint8_t(colorKey >> 8), uint8_t(colorKey)});
}

std::array<Rgb, 16> ScreenCanvas::palette(uint16_t color) {
    std::array<Rgb, 16> p{};
    const Rgb all[8] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const int count = color == 1 || color == 2 ? 2 : color == 3 ? 4 : color == 7 ? 8 : 0;
    for (int i = 0; i < count; ++i)
        p[size_t(i)] = all[i];
    return p;
}

int ScreenCanvas::nearestIndex(const std::array<Rgb, 16>& palette, Rgb c) {
    int best = 0;
    int bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb p = palette[size_t(i)];
        const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void ScreenCanvas::flush() {
    std::lock_guard lock(mutex_);
    const size_t bytes = drawing_.sizeBytes();
    if (bytes == 0) return;
    const uint8_t* src = drawing_.data();
    uint8_t* dst = display_.data();
    if (hasPalette(color_)) {
        // The palettes hold every mix of full and no intensity of the screen's planes (black
        // filling the rest), so the nearest entry is each plane's own nearest level: at or
        // above 128 full, below it none. Tests compare this with a search of the palette.
        const uint8_t planes = color_ == 3 ? 3 : color_ == 7 ? 7 : 1;
        const uint8_t keepG = (planes & 2) ? 0xFF : 0, keepB = (planes & 4) ? 0xFF : 0;
        for (size_t i = 0; i < bytes; i += 3) {
            dst[i] = src[i] >= 128 ? 255 : 0;
            dst[i + 1] = (src[i + 1] >= 128 ? 255 : 0) & keepG;
            dst[i + 2] = (src[i + 2] >= 128 ? 255 : 0) & keepB;
        }
        return;
    }
    if (color_ != 113 && color_ != 115) {
        // The player redraws every pixel of the drawing image each frame, so the finished
        // frame can simply become the display image.
        std::swap(drawing_, display_);
        return;
    }
    std::memcpy(dst, src, bytes);
    if (color_ == 113) {
        for (size_t i = 0; i < bytes; i += 3)
            dst[i + 1] = dst[i + 2] = 0;
    } else if (color_ == 115) {
        for (size_t i = 0; i < bytes; i += 3)
            dst[i + 2] = 0;
    }
}

} // namespace lumivo
