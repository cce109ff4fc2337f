#pragma once
// Test media made on the spot: pictures written with QImageWriter, GIFs written with giflib
// exactly as a case needs them (delays, disposal, transparency, damaged data).
#include "playbill/prg_item.h"
#include "preview/effects/surface.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::mediatest {

// r = x, g = y (both mod 256), b = 200: every pixel tells where it came from.
QImage patternImage(int w, int h);
// Writes `image` in the format of the path's extension ("bmp", "jpg", "png", "tif", "gif"),
// or in `format` when given.
void writeImage(const std::filesystem::path& path, const QImage& image,
                const char* format = nullptr);

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices; // width x height, row by row
    int delay = -1;               // stored delay; -1: no graphic control extension
    int disposal = 0;
    int transparent = -1;
    bool interlaced = false;
    std::vector<uint32_t> localPalette; // 0xRRGGBB; empty: the global one
};

// Palette entries are 0xRRGGBB; the palette is padded to a power of two.
std::string makeGif(int width, int height, const std::vector<uint32_t>& palette,
                    const std::vector<GifFrame>& frames);
// A frame filling (left, top, w, h) with one index.
GifFrame solidFrame(int left, int top, int w, int h, uint8_t index, int delay = 10,
                    int disposal = 0);

// A play item of `kind` showing `path`.
tagPrgItem mediaItem(uint16_t kind, const std::string& path, uint16_t showMode = 0);

inline Rgb rgb(uint32_t c) {
    return Rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

} // namespace lumivo::mediatest
