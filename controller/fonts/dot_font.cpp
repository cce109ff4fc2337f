/*
 * Draws bitmap text into a 32-bit pixel target. CTwFont reads glyph bytes from FontStore files by
 * prefix, size code and variant, measures a cell with GlyphWidth and GlyphHeight, and paints its
 * one-bit rows with paintCell. The ASCII library serves single bytes from a built-in degree sign,
 * an image loaded at construction, or per-size files. Each two-byte library sends codes below 128
 * to it and maps the rest through the code_index functions to file offsets. The AsciiEx library
 * parses up to eight glyph files at construction and picks one per call.
 */
#include "controller/fonts/dot_font.h"

#include "controller/fonts/builtin_glyphs.h"
#include "controller/fonts/code_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumivo {

namespace {

// Variant 0 is "Font"; variant 3 is "Font 3".
std::string variantLabel(int variant) {
    return variant == 0 ? std::string("Font") : "Font " + std::to_string(variant);
}

// Returns the number of bytes copied, or 0 when there is no built-in glyph.
int copyBuiltin(GlyphBuffer& buffer, std::span<const uint8_t> glyph) {
    if (glyph.empty()) return 0;
    std::memcpy(buffer.data(), glyph.data(), glyph.size());
    return static_cast<int>(glyph.size());
}

// Text ends at its size or at its first NUL byte, whichever comes first.
bool atEnd(std::string_view text, std::size_t i) {
    return i >= text.size() || text[i] == '\0';
}

// Walks the text as the two-byte libraries form characters: a byte of 128 or more joins the byte
// after it; one followed by the end of the text ends the text.
template <class F> void forEachAsiaChar(std::string_view text, F&& f) {
    for (std::size_t i = 0; !atEnd(text, i);) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            if (!f(static_cast<uint32_t>(lead))) return;
            ++i;
            continue;
        }
        // A lead byte with nothing after it is dropped. "A\xB0" yields only 0x41, while
        // "A\xB0\xA1" yields 0x41 and then 0xB0A1.
        if (atEnd(text, i + 1)) return;
        if (!f(static_cast<uint32_t>(lead) << 8 | static_cast<uint8_t>(text[i + 1]))) return;
        i += 2;
    }
}

} // namespace

// ---- CDotFont

CDotFont::CDotFont() = default;
CDotFont::~CDotFont() = default;

// Flips every bit, so set dots become clear and clear dots become set. Returns the same length.
int CDotFont::InvertGlyph(uint8_t* buffer, int length) const {
    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<uint8_t>(~buffer[i]);
    return length;
}

int CDotFont::CodeToIndex(uint32_t) const {
    return -1;
}

// ---- CTwFont

CTwFont::CTwFont(std::shared_ptr<FontStore> store) : store_(std::move(store)) {}

GlyphExtent CTwFont::MeasureGlyph(uint32_t code, uint32_t attr) const {
    return {GlyphWidth(code, attr), GlyphHeight(code, attr)};
}

int CTwFont::CopyGlyph(GlyphBuffer& buffer, std::span<const uint8_t> memory, std::size_t offset,
                       std::size_t length) const {
    // Memory with no data fills the buffer with 0xFF and still reports failure. Callers that treat
    // 0 as a missing glyph then clear or ignore it.
    if (memory.data() == nullptr) {
        std::memset(buffer.data(), 0xFF, std::min(length, buffer.size()));
        return 0;
    }
    // offset is compared first so that memory.size() - offset cannot wrap.
    if (length > buffer.size() || offset > memory.size() || length > memory.size() - offset)
        return 0;
    std::memcpy(buffer.data(), memory.data() + offset, length);
    // Reports 1 rather than a byte count; ReadGlyph turns it into the count.
    return 1;
}

int CTwFont::readFileBytes(GlyphBuffer& buffer, FontPrefix prefix, int sizeCode, int variant,
                           std::size_t offset, std::size_t count, bool fallback) const {
    const FontStore::Bytes* file = store_->file(prefix, sizeCode, variant);
    // A missing variant file falls back to variant 0 of the same prefix and size, but only when
    // fallback is asked for.
    if (!file && fallback && variant != 0) file = store_->file(prefix, sizeCode, 0);
    if (!file || count > buffer.size() || offset > file->size() || count > file->size() - offset)
        return 0;
    std::memcpy(buffer.data(), file->data() + offset, count);
    return static_cast<int>(count);
}

// A glyph's bytes start at index × glyph size. For example, index 3 with 32 double-byte bytes is
// read from offset 96. Negative indices read nothing.
int CTwFont::ReadFileGlyph(GlyphBuffer& buffer, FontPrefix prefix, int index, uint32_t attr) const {
    if (index < 0) return 0;
    const FontSize& size = fontSize(attr);
    const auto count =
        static_cast<std::size_t>(prefix == FontPrefix::Asc ? size.singleBytes : size.doubleBytes);
    return readFileBytes(buffer, prefix, attrSize(attr), attrVariant(attr),
                         static_cast<std::size_t>(index) * count, count, true);
}

// Each buffer row holds bytesPerRow bytes, with the high bit as the leftmost dot. A dot is ink
// when its bit is set and background otherwise. c0..c1 and r0..r1 are the cell's columns and rows
// that fall inside the target.
void CTwFont::paintCell(PixelTarget& target, int x, int y, int w, int h, int bytesPerRow,
                        const GlyphBuffer& buffer, uint32_t ink, uint32_t background) {
    // For example, x = -3, w = 8 and a 100-wide target give columns 3 to 8.
    const int c0 = std::max(0, -x), c1 = std::min(w, target.width - x);
    const int r0 = std::max(0, -y), r1 = std::min(h, target.height - y);
    if (c0 >= c1 || r0 >= r1 || !target.pixels) return;
    // background ^ (flip & mask) yields ink when the mask is all ones (0 - 1) and background when
    // it is 0.
    const uint32_t flip = ink ^ background;
    for (int r = r0; r < r1; ++r) {
        uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y + r) * target.stride + x;
        const std::size_t rowStart =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(bytesPerRow);
        // Dots past the buffer (wider cells than any glyph holds) are background.
        const int stored =
            rowStart >= buffer.size()
                ? 0
                : static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(bytesPerRow) * 8,
                                                         (buffer.size() - rowStart) * 8));
        const uint8_t* row = buffer.data() + std::min(rowStart, buffer.size());
        const int inkEnd = std::min(c1, stored);
        int c = c0;
        // Whole bytes eight dots at a time (the common, unclipped case), then the rest.
        for (; (c & 7) != 0 && c < inkEnd; ++c) {
            const uint32_t bit = (uint32_t{row[c >> 3]} >> (7 - (c & 7))) & 1u;
            dst[c] = background ^ (flip & (0u - bit));
        }
        for (; c + 8 <= inkEnd; c += 8) {
            const uint32_t bits = row[c >> 3];
            for (int k = 0; k < 8; ++k)
                dst[c + k] = background ^ (flip & (0u - ((bits >> (7 - k)) & 1u)));
        }
        for (; c < inkEnd; ++c) {
            const uint32_t bit = (uint32_t{row[c >> 3]} >> (7 - (c & 7))) & 1u;
            dst[c] = background ^ (flip & (0u - bit));
        }
        // Columns past the stored dots are painted as background.
        for (; c < c1; ++c)
            dst[c] = background;
    }
}

int CTwFont::DrawGlyph(PixelTarget& target, int x, int y, uint32_t code, uint32_t attr,
                       uint32_t ink, uint32_t background) const {
    GlyphBuffer buffer{};
    // A glyph that cannot be read is drawn as an all-background cell of its measured size.
    if (ReadGlyph(buffer, code, attr) == 0) buffer.fill(0);
    const auto [w, h] = MeasureGlyph(code, attr);
    if (w < 1 || h < 1) return 0;
    paintCell(target, x, y, w, h, rowBytes(w), buffer, ink, background);
    // The returned width is what DrawString adds to x; an empty extent draws nothing and returns
    // 0.
    return w;
}

// ---- CFontLib_ASCII

CFontLib_ASCII::CFontLib_ASCII(std::shared_ptr<FontStore> store) : CTwFont(std::move(store)) {
    // May be null. For size codes below 5, ReadGlyph reads glyphs at each size's ascOffset inside
    // this image.
    ascImage_ = this->store()->file(FontPrefix::Asc, 0, 0);
}

bool CFontLib_ASCII::VariantName(std::string& out, int variant, uint32_t singleMask,
                                 uint32_t) const {
    // No name when MissingSizes returns exactly the low byte of singleMask.
    if (MissingSizes(store()->folder(), singleMask, "asc", variant) == (singleMask & 0xFFu))
        return false;
    out = variantLabel(variant);
    return true;
}

int CFontLib_ASCII::GlyphWidth(uint32_t code, uint32_t attr) const {
    if (code < 128) return fontSize(attr).singleWidth;
    // Codes of 128 and above take their width from the top byte of attr: 0x0C000000 gives 12.
    return static_cast<int>(attr >> 24);
}

int CFontLib_ASCII::GlyphHeight(uint32_t, uint32_t attr) const {
    return fontSize(attr).height;
}

int CFontLib_ASCII::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    const int sizeCode = attrSize(attr);
    const FontSize& size = kFontSizes[static_cast<std::size_t>(sizeCode)];
    const auto count = static_cast<std::size_t>(size.singleBytes);
    int n = 0;
    // Code 127 is always the built-in degree sign. Other codes outside 32-126 have no glyph.
    if (code == 127) {
        n = copyBuiltin(buffer, degreeGlyph(sizeCode));
    } else if (code < 32 || code > 126) {
        return 0;
    } else if (sizeCode >= 5) {
        n = ReadFileGlyph(buffer, FontPrefix::Asc, static_cast<int>(code - 32), attr);
    } else {
        // Glyph code-32 starts that many glyphs past ascOffset, so 'A' (65) is 33 × count bytes
        // in.
        const std::size_t offset = static_cast<std::size_t>(size.ascOffset) + (code - 32) * count;
        const int variant = attrVariant(attr);
        if (!ascImage_) {
            // Without the image, the size's own file is read, falling back to variant 0.
            n = readFileBytes(buffer, FontPrefix::Asc, sizeCode, variant, offset, count, true);
        } else if (variant != 0 && readFileBytes(buffer, FontPrefix::Asc, sizeCode, variant, offset,
                                                 count, false)) {
            n = static_cast<int>(count);
        } else {
            n = CopyGlyph(buffer, *ascImage_, offset, count) ? static_cast<int>(count) : 0;
        }
    }
    // Inversion is applied only when bytes were read.
    if (n && attrInverse(attr)) InvertGlyph(buffer.data(), n);
    return n;
}

// Bytes of 128 or more are drawn, and measured, as blanks.
int CFontLib_ASCII::DrawString(PixelTarget& target, int rightLimit, int x, int y,
                               std::string_view text, uint32_t attr, uint32_t ink) const {
    // Returns 1 in every case. It stops after the glyph that reaches rightLimit, so that glyph may
    // run past it. The background is 0.
    for (std::size_t i = 0; !atEnd(text, i); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        x += DrawGlyph(target, x, y, byte >= 128 ? 32u : byte, attr, ink, 0);
        if (x >= rightLimit) break;
    }
    return 1;
}

int CFontLib_ASCII::StringWidth(std::string_view text, uint32_t attr) const {
    // The width is measured with the 0xF8 bits of attr cleared.
    attr &= ~0xF8u;
    int width = 0;
    for (std::size_t i = 0; !atEnd(text, i); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        width += GlyphWidth(byte >= 128 ? 32u : byte, attr);
    }
    return width;
}

// ---- CFontLib_Asia

int CFontLib_Asia::GlyphWidth(uint32_t code, uint32_t attr) const {
    // Codes below 128 take the single-byte width; two-byte codes take the size's double width.
    if (code < 128) return CFontLib_ASCII::GlyphWidth(code, attr);
    return fontSize(attr).doubleWidth;
}

int CFontLib_Asia::DrawString(PixelTarget& target, int rightLimit, int x, int y,
                              std::string_view text, uint32_t attr, uint32_t ink) const {
    forEachAsiaChar(text, [&](uint32_t code) {
        x += DrawGlyph(target, x, y, code, attr, ink, 0);
        // Drawing stops once x reaches rightLimit, after the glyph that got there.
        return x < rightLimit;
    });
    return 1;
}

int CFontLib_Asia::StringWidth(std::string_view text, uint32_t attr) const {
    attr &= ~0xF8u;
    int width = 0;
    forEachAsiaChar(text, [&](uint32_t code) {
        width += GlyphWidth(code, attr);
        return true;
    });
    return width;
}

bool CFontLib_Asia::asiaVariantName(std::string& out, int variant, uint32_t singleMask,
                                    uint32_t doubleMask, std::string_view mainPrefix) const {
    // When every requested double-byte size of the main prefix is missing, the single-byte check
    // decides, so a variant with only asc files can still be named.
    if (MissingSizes(store()->folder(), doubleMask, mainPrefix, variant) == (doubleMask & 0xFFu))
        return CFontLib_ASCII::VariantName(out, variant, singleMask, doubleMask);
    out = variantLabel(variant);
    return true;
}

// Like the ASCII path, inversion applies only when count is non-zero.
int CFontLib_Asia::finishTwoByte(GlyphBuffer& buffer, int count, uint32_t attr) const {
    if (count && attrInverse(attr)) InvertGlyph(buffer.data(), count);
    return count;
}

// ---- the two-byte libraries

CFontLib_GB2312::CFontLib_GB2312(std::shared_ptr<FontStore> store)
    : CFontLib_Asia(std::move(store)) {}

bool CFontLib_GB2312::VariantName(std::string& out, int variant, uint32_t singleMask,
                                  uint32_t doubleMask) const {
    return asiaVariantName(out, variant, singleMask, doubleMask, "gb");
}

int CFontLib_GB2312::CodeToIndex(uint32_t code) const {
    return gb2312Index(code);
}

int CFontLib_GB2312::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    if (code < 128) return CFontLib_ASCII::ReadGlyph(buffer, code, attr);
    FontPrefix prefix = FontPrefix::Gb;
    int index = CodeToIndex(code);
    // gb2312Index and gbkExtIndex accept disjoint codes, so at most one file is searched per code:
    // GbEx only takes codes GB2312 refuses.
    if (index < 0) {
        prefix = FontPrefix::GbEx;
        index = gbkExtIndex(code);
    }
    if (index < 0) return 0;
    // Size code 0 draws only the built-in 8 × 8 glyphs. A code with none reads 0 bytes even though
    // its index was valid.
    if (attrSize(attr) == 0)
        return finishTwoByte(buffer, copyBuiltin(buffer, builtinGb2312Glyph8(code)), attr);
    return finishTwoByte(buffer, ReadFileGlyph(buffer, prefix, index, attr), attr);
}

CFontLib_BIG5::CFontLib_BIG5(std::shared_ptr<FontStore> store) : CFontLib_Asia(std::move(store)) {}

bool CFontLib_BIG5::VariantName(std::string& out, int variant, uint32_t singleMask,
                                uint32_t doubleMask) const {
    return asiaVariantName(out, variant, singleMask, doubleMask, "big");
}

int CFontLib_BIG5::CodeToIndex(uint32_t code) const {
    return big5Index(code);
}

int CFontLib_BIG5::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    if (code < 128) return CFontLib_ASCII::ReadGlyph(buffer, code, attr);
    FontPrefix prefix = FontPrefix::Big;
    int index = CodeToIndex(code);
    // Big5 first, then HKSCS for codes Big5 refuses.
    if (index < 0) {
        prefix = FontPrefix::Hkscs;
        index = hkscsIndex(code);
    }
    if (index < 0) return 0;
    if (attrSize(attr) == 0)
        return finishTwoByte(buffer, copyBuiltin(buffer, builtinBig5Glyph8(code)), attr);
    return finishTwoByte(buffer, ReadFileGlyph(buffer, prefix, index, attr), attr);
}

CFontLib_SJIS::CFontLib_SJIS(std::shared_ptr<FontStore> store) : CFontLib_Asia(std::move(store)) {}

bool CFontLib_SJIS::VariantName(std::string& out, int variant, uint32_t singleMask,
                                uint32_t doubleMask) const {
    return asiaVariantName(out, variant, singleMask, doubleMask, "sjis");
}

int CFontLib_SJIS::CodeToIndex(uint32_t code) const {
    return sjisIndex(code);
}

int CFontLib_SJIS::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    if (code < 128) return CFontLib_ASCII::ReadGlyph(buffer, code, attr);
    const int index = CodeToIndex(code);
    // Shift JIS has no built-in glyphs, so size code 0 reads nothing.
    if (index < 0 || attrSize(attr) == 0) return 0;
    // Code 0x8140 has index 0 and is read as glyph 159 of the file.
    return finishTwoByte(
        buffer, ReadFileGlyph(buffer, FontPrefix::Sjis, index + kSjisFileSkip, attr), attr);
}

CFontLib_KSC5601::CFontLib_KSC5601(std::shared_ptr<FontStore> store)
    : CFontLib_Asia(std::move(store)) {}

bool CFontLib_KSC5601::VariantName(std::string& out, int variant, uint32_t singleMask,
                                   uint32_t doubleMask) const {
    return asiaVariantName(out, variant, singleMask, doubleMask, "ksc");
}

int CFontLib_KSC5601::CodeToIndex(uint32_t code) const {
    return ksc5601Index(code);
}

int CFontLib_KSC5601::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    if (code < 128) return CFontLib_ASCII::ReadGlyph(buffer, code, attr);
    const int index = CodeToIndex(code);
    // As with Shift JIS, size code 0 has no glyphs here.
    if (index < 0 || attrSize(attr) == 0) return 0;
    return finishTwoByte(buffer, ReadFileGlyph(buffer, FontPrefix::Ksc, index, attr), attr);
}

// ---- CFontLib_AsciiEx

CFontLib_AsciiEx::CFontLib_AsciiEx(std::shared_ptr<FontStore> store) : CTwFont(std::move(store)) {
    // Variants whose file is missing stay unloaded.
    for (int v = 0; v < 8; ++v) {
        const FontStore::Bytes* file = this->store()->file(VxfFileBaseName(v));
        if (file) variants_[static_cast<std::size_t>(v)] = VxfFont::parse(*file);
    }
}

// Uses the requested variant when it is loaded, otherwise the first loaded one. It returns null
// when none is loaded, which makes widths 0 and glyphs empty.
const VxfFont* CFontLib_AsciiEx::chosen(uint32_t attr) const {
    const auto& wanted = variants_[static_cast<std::size_t>(attrVariant(attr))];
    if (wanted.loaded()) return &wanted;
    for (const auto& v : variants_)
        if (v.loaded()) return &v;
    return nullptr;
}

bool CFontLib_AsciiEx::VariantName(std::string& out, int variant, uint32_t, uint32_t) const {
    // The name may end at byte 110 (H up to 94), so read that far.
    auto name = vxfFontName(readFileHead(store()->folder() / VxfFileBaseName(variant & 7), 110));
    if (!name) return false;
    out = *name;
    return true;
}

int CFontLib_AsciiEx::GlyphWidth(uint32_t code, uint32_t attr) const {
    const VxfFont* font = chosen(attr);
    return font ? font->width(code, attrSize(attr)) : 0;
}

int CFontLib_AsciiEx::GlyphHeight(uint32_t, uint32_t attr) const {
    return fontSize(attr).height;
}

int CFontLib_AsciiEx::ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const {
    const VxfFont* font = chosen(attr);
    return font ? font->glyph(code, attrSize(attr), buffer) : 0;
}

int CFontLib_AsciiEx::DrawGlyph(PixelTarget& target, int x, int y, uint32_t code, uint32_t attr,
                                uint32_t ink, uint32_t background) const {
    GlyphBuffer buffer{};
    // An unreadable glyph paints as background.
    if (ReadGlyph(buffer, code, attr) == 0) buffer.fill(0);
    const auto [w, h] = MeasureGlyph(code, attr);
    if (w < 1 || h < 1) return 0;
    paintCell(target, x, y, w, h, rowBytes(h), buffer, ink, background);
    return w;
}

int CFontLib_AsciiEx::DrawString(PixelTarget& target, int rightLimit, int x, int y,
                                 std::string_view text, uint32_t attr, uint32_t ink) const {
    for (std::size_t i = 0; !atEnd(text, i); ++i) {
        // Every byte, including those of 128 and more, is drawn as its own code, unlike in the
        // ASCII library.
        x += DrawGlyph(target, x, y, static_cast<uint8_t>(text[i]), attr, ink, 0);
        if (x >= rightLimit) break;
    }
    return 1;
}

// Widths differ between variants here, so unlike the other libraries the variant bits are kept
// and the width matches what DrawString draws.
int CFontLib_AsciiEx::StringWidth(std::string_view text, uint32_t attr) const {
    attr &= ~0x88u;
    int width = 0;
    for (std::size_t i = 0; !atEnd(text, i); ++i)
        width += GlyphWidth(static_cast<uint8_t>(text[i]), attr);
    return width;
}

} // namespace lumivo
