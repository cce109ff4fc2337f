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

    // The palettes hold every mix of full and no intensity of the screen's planes (black
    // filling the rest), so the nearest entry is each plane's own nearest level: at or above
    // 128 full, below it none, and nothing on a plane the screen lacks. 113 keeps red only,
    // 115 red and green, at any level. Tests compare this with a search of the palette.
    uint8_t planes = 7;
    reduction_ = Reduction::None;
    if (hasPalette(color)) {
        reduction_ = Reduction::NearestLevel;
        planes = color == 3 ? 3 : color == 7 ? 7 : 1;
    } else if (color == 113 || color == 115) {
        reduction_ = Reduction::Planes;
        planes = color == 113 ? 1 : 3;
    }
    // One row of byte masks, so that a row reduces in one plain loop over its bytes.
    planeMask_.assign(drawing_.stride(), 0);
    for (size_t i = 0; i < planeMask_.size(); ++i)
        planeMask_[i] = (planes >> (i % 3)) & 1 ? 0xFF : 0;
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
    // Reduced in place, then swapped: the player redraws every pixel of the drawing image each
    // frame, so the finished frame can simply become the display image.
    if (reduction_ != Reduction::None) {
        const size_t stride = drawing_.stride();
        const uint8_t* keep = planeMask_.data();
        for (int y = 0; y < drawing_.height(); ++y) {
            uint8_t* p = drawing_.row(y);
            if (reduction_ == Reduction::NearestLevel) {
                for (size_t i = 0; i < stride; ++i)
                    p[i] = (p[i] >= 128 ? 0xFF : 0) & keep[i];
            } else {
                for (size_t i = 0; i < stride; ++i)
                    p[i] &= keep[i];
            }
        }
    }
    std::swap(drawing_, display_);
}

} // namespace lumivo
