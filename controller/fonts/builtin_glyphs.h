#pragma once
// Glyphs that every library carries itself: the degree sign (code 127) of the single-byte fonts
// and the 8 x 8 date and number characters of the GB2312 and Big 5 libraries at size code 0.
#include <cstdint>
#include <span>

namespace lumivo {

// The degree sign at a size code (0 to 7), in the single-byte cell of that size.
std::span<const uint8_t> degreeGlyph(int sizeCode);

// Eight one-byte rows, or an empty span when the code has no built-in glyph.
std::span<const uint8_t> builtinGb2312Glyph8(uint32_t code);
std::span<const uint8_t> builtinBig5Glyph8(uint32_t code);

} // namespace lumivo
