// Feeds arbitrary bytes to the ".vxf" loader and reads every width and glyph it then offers.
#include "controller/fonts/vxf.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    const std::span<const uint8_t> bytes(data, size);
    std::string name;
    // The name and size-mask readers get at most the first 110 and 260 bytes, so short inputs give
    // them short spans.
    if (auto n = vxfFontName(bytes.first(std::min<size_t>(size, 110)))) name = *n;
    uint32_t mask = 0;
    vxfHeadSizeMask(bytes.first(std::min<size_t>(size, 260)), mask);
    const VxfFont font = VxfFont::parse(bytes);
    GlyphBuffer buffer{};
    unsigned sum = 0;
    for (int s = 0; s < kFontSizeCount; ++s) {
        sum += font.hasWidthTable(s);
        for (uint32_t code = 0; code < 300; ++code) {
            sum += static_cast<unsigned>(font.width(code, s));
            if (font.glyph(code, s, buffer) > 0) sum += buffer[0];
        }
    }
    // Masking with zero always returns 0, while every width and glyph read still feeds the sum.
    return static_cast<int>(sum & 0);
}
