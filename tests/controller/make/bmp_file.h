/*
 * Writes a surface as an uncompressed 24-bit BMP: a 54-byte header of 14 file bytes and 40 info
 * bytes, all little-endian, then the pixel rows. Everything is built in one string and written
 * with a single writeFile call.
 */
#pragma once
// A 24-bit BMP of a surface: the picture readers take BMP by its extension, PPM they do not.
#include "preview/effects/surface.h"
#include "support/test_support.h"

#include <string>

namespace lumivo::test {

inline void writeBmp(const std::filesystem::path& path, const Surface& s) {
    const auto w = static_cast<uint32_t>(s.width()), h = static_cast<uint32_t>(s.height());
    // Each row is padded to a multiple of 4 bytes: a width of 5 takes 15 bytes, padded to 16.
    const uint32_t row = (w * 3 + 3) / 4 * 4;
    std::string b;
    auto byte = [&](uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](uint32_t v) {
        byte(v);
        byte(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b += "BM";
    u32(54 + row * h);
    u32(0);
    u32(54);
    u32(40);
    u32(w);
    u32(h);
    u16(1);
    u16(24);
    u32(0);
    u32(row * h);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // A positive height in the header means rows run bottom to top, so y counts down from h-1 to
    // 0. Each pixel is written in blue, green, red order, and the row ends with its padding.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb c = s.pixel(static_cast<int>(x), static_cast<int>(y));
            byte(c.b);
            byte(c.g);
            byte(c.r);
        }
        b.append(row - w * 3, '\0');
    }
    writeFile(path, b);
}

} // namespace lumivo::test
