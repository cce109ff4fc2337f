/*
 * Reads an Extended ASCII font file in place and serves width bytes and glyph bitmaps from it.
 * parse finds the font header through the big-endian offset at byte 18 and takes the size mask at
 * header + 16. It then lays out one block per size present, in size-code order, directly after the
 * header: charCount width bytes followed by charCount glyphs of the size's double-byte byte count.
 * Queries check hasSize first, which is false on an unloaded font, and bound their reads by the
 * span's length. The two free functions read only a file's first bytes and need no parsed font.
 */
#include "controller/fonts/vxf.h"

#include <cstring>

namespace lumivo {

namespace {

// Big-endian u16; the caller keeps at + 1 inside the span.
uint32_t be16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at] << 8 | b[at + 1]);
}
uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The header offset when the u16 at 16 is set and the header field fits in the bytes.
std::optional<uint64_t> headerOffset(std::span<const uint8_t> head) {
    // 22 bytes cover the u16 at 16 and the u32 at 18; a zero u16 at 16 means there is no header to
    // read.
    if (head.size() < 22 || be16(head, 16) == 0) return std::nullopt;
    return be32(head, 18);
}

} // namespace

VxfFont VxfFont::parse(std::span<const uint8_t> file) {
    VxfFont font;
    // The 904-byte minimum also keeps the reads at 4 and at 18 to 21 inside the file.
    if (file.size() < kVxfMinBytes || std::memcmp(file.data(), "VXWM", 4) != 0) return font;
    const uint64_t header = be32(file, 18);
    // The header offset is held in 64 bits, so header + 18 cannot wrap; the two mask bytes at
    // header + 16 must lie inside the file.
    if (header + 18 > file.size()) return font;
    const uint32_t sizeMask = be16(file, static_cast<size_t>(header + 16));
    // Only bits 0 to 7 name size codes; a mask with none of them set makes the file unusable.
    if ((sizeMask & 0xFFu) == 0) return font;
    font.file_ = file;
    // Byte 4 equal to 1 selects 224 characters (codes 32 to 255); any other value selects 96 (32
    // to 127).
    font.count_ = file[4] == 1 ? 224 : 96;
    uint64_t offset = header + 18;
    for (int s = 0; s < kFontSizeCount; ++s) {
        if (!((sizeMask >> s) & 1u)) continue;
        font.present_[static_cast<size_t>(s)] = true;
        font.block_[static_cast<size_t>(s)] = offset;
        // Block lengths are summed without bounds checks; reads check them later. Example: 96
        // characters at size 2 (32 bytes per glyph) take 96 * 33 = 3168 bytes.
        offset += static_cast<uint64_t>(font.count_) *
                  static_cast<uint64_t>(kFontSizes[static_cast<size_t>(s)].doubleBytes + 1);
    }
    font.loaded_ = true;
    return font;
}

bool VxfFont::hasWidthTable(int sizeCode) const {
    return hasSize(sizeCode) &&
           block_[static_cast<size_t>(sizeCode & 7)] + static_cast<uint64_t>(count_) <=
               file_.size();
}

int VxfFont::width(uint32_t code, int sizeCode) const {
    if (!hasSize(sizeCode) || code < 32 || code >= 32u + static_cast<uint32_t>(count_)) return 0;
    // The width table opens the block, one byte per code starting at code 32.
    const uint64_t at = block_[static_cast<size_t>(sizeCode & 7)] + (code - 32);
    return at < file_.size() ? file_[static_cast<size_t>(at)] : 0;
}

int VxfFont::glyph(uint32_t code, int sizeCode, GlyphBuffer& buffer) const {
    if (!hasSize(sizeCode) || code < 32 || code >= 32u + static_cast<uint32_t>(count_)) return 0;
    const auto bytes =
        static_cast<uint64_t>(kFontSizes[static_cast<size_t>(sizeCode & 7)].doubleBytes);
    // Glyphs follow the width table. Example: 96 characters, size 2, code 65 lie at block + 96 +
    // 33 * 32 = block + 1152.
    const uint64_t at = block_[static_cast<size_t>(sizeCode & 7)] + static_cast<uint64_t>(count_) +
                        (code - 32) * bytes;
    // The whole glyph must be inside the file. At most 392 bytes are copied, which fits the
    // 512-byte buffer.
    if (at + bytes > file_.size()) return 0;
    std::memcpy(buffer.data(), file_.data() + at, static_cast<size_t>(bytes));
    return static_cast<int>(bytes);
}

std::optional<std::string> vxfFontName(std::span<const uint8_t> head) {
    auto header = headerOffset(head);
    // The name is read as 16 bytes at the header offset, so both the offset limit and the span
    // length must allow it.
    if (!header || *header > 94 || *header + 16 > head.size()) return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(head.data() + *header);
    // strnlen stops at the first NUL or after 16 bytes, so an unterminated name gives 16
    // characters.
    return std::string(name, strnlen(name, 16));
}

bool vxfHeadSizeMask(std::span<const uint8_t> head, uint32_t& sizeMask) {
    auto header = headerOffset(head);
    if (!header || *header + 18 > head.size()) return false;
    sizeMask = be16(head, static_cast<size_t>(*header + 16));
    return true;
}

} // namespace lumivo
