/*
 * Implements the RGB picture: pixels are packed row by row, three bytes per pixel in r, g, b
 * order, with a stride of width * 3 and no padding. Every drawing call clips before touching
 * memory. blit and blitKeyed share clipCopy, which trims the source and destination rectangles
 * together so that matching pixels stay paired. surfaceHash folds the size and every byte into one
 * number.
 */
#include "preview/effects/surface.h"

#include <algorithm>
#include <cstring>

namespace lumivo {

Surface::Surface(int width, int height, Rgb fill) {
    resize(width, height, fill);
}

void Surface::resize(int width, int height, Rgb fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A zero in either dimension makes both zero, so empty() and a zero sizeBytes() always agree;
    // for example, 5 x 0 becomes 0 x 0.
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * kBytesPerPixel, 0);
    // assign has already zeroed the pixels, so black needs no second pass.
    if (fill != Rgb{}) this->fill(fill);
}

Rgb Surface::pixel(int x, int y) const {
    if (!contains(x, y)) return {};
    const uint8_t* p = row(y) + static_cast<size_t>(x) * kBytesPerPixel;
    return {p[0], p[1], p[2]};
}

void Surface::setPixel(int x, int y, Rgb c) {
    if (!contains(x, y)) return;
    uint8_t* p = row(y) + static_cast<size_t>(x) * kBytesPerPixel;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Surface::fill(Rgb c) {
    fillRect(0, 0, width_, height_, c);
}

void Surface::fillRect(int x, int y, int w, int h, Rgb c) {
    if (w <= 0 || h <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // 64-bit sums: callers may pass any int.
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + w, width_));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + h, height_));
    if (x0 >= x1 || y0 >= y1) return;
    const size_t n = static_cast<size_t>(x1 - x0) * kBytesPerPixel;
    // When all three channels are equal, each byte of the run has the same value, so one memset
    // per row is enough. Otherwise the first row is written pixel by pixel and then copied to
    // every following row.
    if (c.r == c.g && c.g == c.b) {
        for (int yy = y0; yy < y1; ++yy)
            std::memset(row(yy) + x0 * kBytesPerPixel, c.r, n);
        return;
    }
    uint8_t* first = row(y0) + x0 * kBytesPerPixel;
    for (int xx = 0; xx < x1 - x0; ++xx) {
        first[xx * 3] = c.r;
        first[xx * 3 + 1] = c.g;
        first[xx * 3 + 2] = c.b;
    }
    for (int yy = y0 + 1; yy < y1; ++yy)
        std::memcpy(row(yy) + x0 * kBytesPerPixel, first, n);
}

bool clipCopy(int& dx, int& dy, int& sx, int& sy, int& w, int& h, int dw, int dh, int sw, int sh) {
    if (w <= 0 || h <= 0) return false;
    int64_t ldx = dx, ldy = dy, lsx = sx, lsy = sy, lw = w, lh = h;
    // A negative source start moves the destination by the same amount and shortens the run; for
    // example, sx = -2, dx = 5, w = 10 gives sx = 0, dx = 7, w = 8. The next three lines do the
    // same for the other axis and for the destination.
    if (lsx < 0) ldx -= lsx, lw += lsx, lsx = 0;
    if (lsy < 0) ldy -= lsy, lh += lsy, lsy = 0;
    if (ldx < 0) lsx -= ldx, lw += ldx, ldx = 0;
    if (ldy < 0) lsy -= ldy, lh += ldy, ldy = 0;
    // The run is limited by whichever right or bottom edge comes first. The 64-bit values keep
    // sums such as dw - dx from overflowing for extreme inputs.
    lw = std::min({lw, int64_t{sw} - lsx, int64_t{dw} - ldx});
    lh = std::min({lh, int64_t{sh} - lsy, int64_t{dh} - ldy});
    if (lw <= 0 || lh <= 0) return false;
    dx = static_cast<int>(ldx), dy = static_cast<int>(ldy);
    sx = static_cast<int>(lsx), sy = static_cast<int>(lsy);
    w = static_cast<int>(lw), h = static_cast<int>(lh);
    return true;
}

void Surface::blit(int dx, int dy, const Surface& src, int sx, int sy, int w, int h) {
    if (!clipCopy(dx, dy, sx, sy, w, h, width_, height_, src.width_, src.height_)) return;
    const size_t n = static_cast<size_t>(w) * kBytesPerPixel;
    for (int i = 0; i < h; ++i)
        std::memmove(row(dy + i) + dx * kBytesPerPixel, src.row(sy + i) + sx * kBytesPerPixel, n);
}

void Surface::blitKeyed(int dx, int dy, const Surface& src, int sx, int sy, int w, int h, Rgb key) {
    if (!clipCopy(dx, dy, sx, sy, w, h, width_, height_, src.width_, src.height_)) return;
    for (int i = 0; i < h; ++i) {
        uint8_t* d = row(dy + i) + dx * kBytesPerPixel;
        const uint8_t* s = src.row(sy + i) + sx * kBytesPerPixel;
        for (int x = 0; x < w; ++x, d += 3, s += 3) {
            // Only an exact match on all three channels is skipped; a near match is still copied.
            if (s[0] == key.r && s[1] == key.g && s[2] == key.b) continue;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

uint64_t surfaceHash(const Surface& s) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    // Width and height are each mixed as four low-to-high bytes, so a 2 x 3 and a 3 x 2 picture
    // with identical bytes still hash differently.
    for (int v : {s.width(), s.height()})
        for (int i = 0; i < 4; ++i)
            mix(static_cast<uint8_t>(v >> (8 * i)));
    for (size_t i = 0; i < s.sizeBytes(); ++i)
        mix(s.data()[i]);
    return h;
}

} // namespace lumivo
