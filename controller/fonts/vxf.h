#pragma once
// The Extended ASCII ".vxf" font file: "VXWM", character range, a font header at a big-endian
// offset H (name, size mask) and one block per size present (widths, then square glyphs).
// Every read is checked against the file's length.
#include "controller/fonts/font_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumivo {

inline constexpr std::size_t kVxfMinBytes = 904;

class VxfFont {
public:
    // An unloaded font unless the bytes are a usable file (long enough, magic, header inside
    // the file, at least one size among 0 to 7). The bytes must outlive the font.
    static VxfFont parse(std::span<const uint8_t> file);

    bool loaded() const { return loaded_; }
    int charCount() const { return count_; } // 96 (codes 32 to 127) or 224 (32 to 255)
    bool hasSize(int sizeCode) const {
        return loaded_ && present_[static_cast<size_t>(sizeCode & 7)];
    }
    // Whether the size's whole width table lies inside the file.
    bool hasWidthTable(int sizeCode) const;
    // The character's width byte; 0 for a code outside the range, an absent size or a width past
    // the end of the file.
    int width(uint32_t code, int sizeCode) const;
    // Reads the square glyph (double-byte byte count of the size) into buffer; returns the count,
    // or 0 for a code outside the range, an absent size or a glyph past the end of the file.
    int glyph(uint32_t code, int sizeCode, GlyphBuffer& buffer) const;

private:
    std::span<const uint8_t> file_;
    bool loaded_ = false;
    int count_ = 0;
    std::array<bool, kFontSizeCount> present_{};
    std::array<uint64_t, kFontSizeCount> block_{};
};

// From the first bytes of a file: the 16-byte font name at H (cut at its first NUL) when the
// u16 at 16 is not 0, H is at most 94 and the name lies within the bytes.
std::optional<std::string> vxfFontName(std::span<const uint8_t> head);
// From the first bytes of a file: the size mask at H + 16 when the u16 at 16 is not 0 and the
// mask lies within the bytes.
bool vxfHeadSizeMask(std::span<const uint8_t> head, uint32_t& sizeMask);

} // namespace lumivo
