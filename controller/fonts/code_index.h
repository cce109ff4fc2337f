#pragma once
// Character code -> glyph index of each two-byte character set. A code is the lead byte in the
// high byte and the trail byte in the low byte; every function takes any value and answers -1
// for a code without a glyph.
#include <cstdint>

namespace lumivo {

inline constexpr int kGb2312Glyphs = 7614;
inline constexpr int kGbkExtGlyphs = 14240;
inline constexpr int kBig5Glyphs = 13868;
inline constexpr int kHkscsGlyphs = 5072;
inline constexpr int kKsc5601Glyphs = 17018;
inline constexpr int kSjisGlyphs = 11280;
// The "sjis" files keep a code's glyph this many glyphs after its index.
inline constexpr int kSjisFileSkip = 159;

int gb2312Index(uint32_t code);
int gbkExtIndex(uint32_t code);
int big5Index(uint32_t code);
int hkscsIndex(uint32_t code);
int ksc5601Index(uint32_t code);
int sjisIndex(uint32_t code);

} // namespace lumivo
