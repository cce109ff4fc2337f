#pragma once
// Small font files written by the tests: glyph k of a file holds bytes that name it, so a read
// shows which glyph of which file came back.
#include "controller/fonts/font_types.h"
#include "support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::test {

inline uint8_t glyphByte(int glyph, int byte, int salt) {
    return static_cast<uint8_t>((glyph * 7 + byte * 13 + salt * 31 + 1) | 1);
}

inline std::vector<uint8_t> expectedGlyph(int glyph, int bytes, int salt) {
    std::vector<uint8_t> g(static_cast<size_t>(bytes));
    for (int j = 0; j < bytes; ++j)
        g[static_cast<size_t>(j)] = glyphByte(glyph, j, salt);
    return g;
}

// A ".fmd" file of `glyphs` glyphs of `bytes` bytes each.
inline void writeGlyphFile(const std::filesystem::path& path, int glyphs, int bytes, int salt) {
    std::string data;
    data.reserve(static_cast<size_t>(glyphs * bytes));
    for (int k = 0; k < glyphs; ++k)
        for (int j = 0; j < bytes; ++j)
            data.push_back(static_cast<char>(glyphByte(k, j, salt)));
    writeFile(path, data);
}

// "asc.fmd": sizes 0 to 4 at their offsets; each size's glyphs carry the salt salt + size.
inline void writeAscFile(const std::filesystem::path& path, int salt) {
    std::string data(kAscFileBytes, '\0');
    for (int s = 0; s <= 4; ++s) {
        const FontSize& size = kFontSizes[static_cast<size_t>(s)];
        for (int k = 0; k < kAscGlyphCount; ++k)
            for (int j = 0; j < size.singleBytes; ++j)
                data[static_cast<size_t>(size.ascOffset + k * size.singleBytes + j)] =
                    static_cast<char>(glyphByte(k, j, salt + s));
    }
    writeFile(path, data);
}

// A ".vxf" file. widthOf(code) gives each width; glyph bytes follow glyphByte(code - 32, j,
// salt + size).
struct VxfSpec {
    uint8_t range = 1;     // byte 4
    uint16_t nameFlag = 1; // u16 at 16
    uint32_t header = 32;  // H
    std::string name = "Test Face";
    uint16_t sizeMask = 0x04; // 16 dots
    int salt = 0;
    int width = 9;              // every character's width
    std::size_t truncateTo = 0; // cut the file to this length when not 0
};

inline std::string makeVxf(const VxfSpec& v) {
    std::string d(std::max<std::size_t>(v.header + 18, 22), '\0');
    d.replace(0, 4, "VXWM");
    d[4] = static_cast<char>(v.range);
    d[16] = static_cast<char>(v.nameFlag >> 8);
    d[17] = static_cast<char>(v.nameFlag);
    for (int i = 0; i < 4; ++i)
        d[18 + static_cast<size_t>(i)] = static_cast<char>(v.header >> (24 - 8 * i));
    if (v.header + 18 <= d.size()) {
        d.replace(v.header, std::min<std::size_t>(v.name.size(), 16), v.name.substr(0, 16));
        d[v.header + 16] = static_cast<char>(v.sizeMask >> 8);
        d[v.header + 17] = static_cast<char>(v.sizeMask);
    }
    const int count = v.range == 1 ? 224 : 96;
    for (int s = 0; s < kFontSizeCount; ++s) {
        if (!((v.sizeMask >> s) & 1)) continue;
        const int bytes = kFontSizes[static_cast<size_t>(s)].doubleBytes;
        d.append(static_cast<size_t>(count), static_cast<char>(v.width));
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < bytes; ++j)
                d.push_back(static_cast<char>(glyphByte(k, j, v.salt + s)));
    }
    if (d.size() < 904) d.resize(904, '\0');
    if (v.truncateTo) d.resize(v.truncateTo);
    return d;
}

} // namespace lumivo::test
