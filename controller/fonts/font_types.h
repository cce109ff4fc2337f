#pragma once
// Size codes, glyph attributes and the drawing surface shared by every font library.
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivo {

// One row of the size table: size code -> height and the glyph cells of both widths.
struct FontSize {
    int height;
    int singleWidth;
    int singleBytes;
    int doubleWidth;
    int doubleBytes;
    int ascOffset; // offset of the size's 95 glyphs in "asc.fmd"; -1 for sizes kept in own files
};

inline constexpr int kFontSizeCount = 8;
inline constexpr std::array<FontSize, kFontSizeCount> kFontSizes{{
    {8, 6, 8, 8, 8, 0},
    {12, 6, 12, 12, 24, 760},
    {16, 8, 16, 16, 32, 1900},
    {24, 12, 48, 24, 72, 3420},
    {32, 16, 64, 32, 128, 7980},
    {40, 20, 120, 40, 200, -1},
    {48, 24, 144, 48, 288, -1},
    {56, 28, 224, 56, 392, -1},
}};
inline constexpr int kAscGlyphCount = 95;           // codes 32 to 126
inline constexpr std::size_t kAscFileBytes = 14060; // "asc.fmd": sizes 0 to 4 one after the other
inline constexpr std::size_t kGlyphBufferBytes = 512;

using GlyphBuffer = std::array<uint8_t, kGlyphBufferBytes>;

// Glyph attribute: bits 0-2 size code, bit 3 inverse, bits 4-6 variant. The ASCII library reads
// the width of a code of 128 or more from bits 24-31, so attributes travel as 32 bits.
inline constexpr int attrSize(uint32_t attr) {
    return static_cast<int>(attr & 7u);
}
inline constexpr bool attrInverse(uint32_t attr) {
    return (attr & 8u) != 0;
}
inline constexpr int attrVariant(uint32_t attr) {
    return static_cast<int>((attr >> 4) & 7u);
}
inline constexpr const FontSize& fontSize(uint32_t attr) {
    return kFontSizes[attr & 7u];
}

// Bytes of one glyph row: ceil(width / 8).
inline constexpr int rowBytes(int width) {
    return (width + 7) / 8;
}

// A 32-bit pixel image that the libraries draw into. Colour values are written as given
// (0x00BBGGRR by convention); drawing is clipped to the image.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // pixels from one row to the next
};

} // namespace lumivo
