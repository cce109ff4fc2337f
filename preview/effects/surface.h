#pragma once
// A plain 24-bit RGB picture: the window surfaces, page images and canvases of the preview.
// Every drawing call clips to the picture, so callers may pass any rectangle.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colours of the playbill are stored as 0x00BBGGRR.
inline Rgb rgbFromColorRef(uint32_t c) {
    return Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

class Surface {
public:
    static constexpr int kBytesPerPixel = 3;

    Surface() = default;
    // Negative sizes give an empty picture.
    Surface(int width, int height, Rgb fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    size_t stride() const { return static_cast<size_t>(width_) * kBytesPerPixel; }
    size_t sizeBytes() const { return pixels_.size(); }

    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    // Row y, which the caller keeps inside [0, height).
    uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride(); }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Outside the picture: black.
    Rgb pixel(int x, int y) const;
    // Outside the picture: nothing happens.
    void setPixel(int x, int y, Rgb c);

    void resize(int width, int height, Rgb fill = {});
    void fill(Rgb c);
    void fillRect(int x, int y, int w, int h, Rgb c);
    // Copies the rectangle (sx, sy, w, h) of `src` to (dx, dy), clipped to both pictures.
    void blit(int dx, int dy, const Surface& src, int sx, int sy, int w, int h);
    // As blit, but pixels of exactly `key` are left out.
    void blitKeyed(int dx, int dy, const Surface& src, int sx, int sy, int w, int h, Rgb key);

    friend bool operator==(const Surface& a, const Surface& b) {
        return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Clips a copy of a w x h rectangle from (sx, sy) in a picture of sw x sh to (dx, dy) in a
// picture of dw x dh. Returns false when nothing is left; otherwise all values are adjusted.
bool clipCopy(int& dx, int& dy, int& sx, int& sy, int& w, int& h, int dw, int dh, int sw, int sh);

// 64-bit FNV-1a of the size and pixels; tests compare whole pictures through it.
uint64_t surfaceHash(const Surface& s);

} // namespace lumivo
