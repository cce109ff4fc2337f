#pragma once
// The controller's dot-matrix font libraries: one class per character set, all measuring and
// drawing glyphs and strings the way the controller does. A missing or short font file is never
// an error: its glyphs are empty cells of their normal size.
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_types.h"
#include "controller/fonts/vxf.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumivo {

// Character-set codes (FONTLIB of a screen).
enum FontCharset : int {
    kCharsetAscii = 0,
    kCharsetGb2312 = 1,
    kCharsetBig5 = 2,
    kCharsetShiftJis = 3,
    kCharsetExtendedAscii = 4,
    kCharsetKsc5601 = 5,
};

struct GlyphExtent {
    int width = 0;
    int height = 0;
};

class CDotFont {
public:
    // Inverts every byte; returns the length.
    virtual int InvertGlyph(uint8_t* buffer, int length) const;
    virtual ~CDotFont();

    int GetCharsetCode() const { return charset_; }
    void SetCharsetCode(int code) { charset_ = code; }

    // The name of a style variant for the style list of the text editors; false (out untouched)
    // when the variant has no font file for the sizes of the masks.
    virtual bool VariantName(std::string& out, int variant, uint32_t singleMask,
                             uint32_t doubleMask) const = 0;
    virtual int GlyphWidth(uint32_t code, uint32_t attr) const = 0;
    virtual int GlyphHeight(uint32_t code, uint32_t attr) const = 0;
    virtual GlyphExtent MeasureGlyph(uint32_t code, uint32_t attr) const = 0;
    // Paints the glyph cell opaque at (x, y): ink where the glyph has ink, background elsewhere
    // (a code without a glyph paints a background cell). Returns the width drawn.
    virtual int DrawGlyph(PixelTarget& target, int x, int y, uint32_t code, uint32_t attr,
                          uint32_t ink, uint32_t background) const = 0;
    // Draws the text (up to its end or a NUL) on black from x, stopping after the character
    // that brings x to rightLimit or beyond. Returns 1.
    virtual int DrawString(PixelTarget& target, int rightLimit, int x, int y, std::string_view text,
                           uint32_t attr, uint32_t ink) const = 0;
    virtual int StringWidth(std::string_view text, uint32_t attr) const = 0;
    // Fills the buffer with the glyph; returns its byte count, 0 when there is no glyph.
    virtual int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const = 0;
    // Copies length bytes at offset of memory into the buffer and returns 1. Without memory the
    // buffer is filled with 0xFF and the result is 0; a copy that would leave the memory or the
    // buffer copies nothing and gives 0.
    virtual int CopyGlyph(GlyphBuffer& buffer, std::span<const uint8_t> memory, std::size_t offset,
                          std::size_t length) const = 0;
    // Glyph index of a two-byte code, -1 when it has none.
    virtual int CodeToIndex(uint32_t code) const;

protected:
    CDotFont();
    CDotFont(const CDotFont&) = delete;
    CDotFont& operator=(const CDotFont&) = delete;

private:
    int charset_ = 0;
};

// Measuring, drawing one glyph and copying from memory for the libraries below.
class CTwFont : public CDotFont {
public:
    GlyphExtent MeasureGlyph(uint32_t code, uint32_t attr) const override;
    int DrawGlyph(PixelTarget& target, int x, int y, uint32_t code, uint32_t attr, uint32_t ink,
                  uint32_t background) const override;
    int CopyGlyph(GlyphBuffer& buffer, std::span<const uint8_t> memory, std::size_t offset,
                  std::size_t length) const override;

    const std::shared_ptr<FontStore>& store() const { return store_; }

protected:
    explicit CTwFont(std::shared_ptr<FontStore> store);
    // The glyph of a font file at byte offset (index x glyph bytes); falls back to the variant-0
    // file when the variant's file is missing and fallback is asked. 0 when nothing is read.
    int readFileBytes(GlyphBuffer& buffer, FontPrefix prefix, int sizeCode, int variant,
                      std::size_t offset, std::size_t count, bool fallback) const;
    int ReadFileGlyph(GlyphBuffer& buffer, FontPrefix prefix, int index, uint32_t attr) const;
    // Paints a w x h cell whose rows hold bytesPerRow bytes of the buffer.
    static void paintCell(PixelTarget& target, int x, int y, int w, int h, int bytesPerRow,
                          const GlyphBuffer& buffer, uint32_t ink, uint32_t background);

private:
    std::shared_ptr<FontStore> store_;
};

// Codes 32 to 126 from the "asc" files, 127 the built-in degree sign.
class CFontLib_ASCII : public CTwFont {
public:
    explicit CFontLib_ASCII(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int GlyphWidth(uint32_t code, uint32_t attr) const override;
    int GlyphHeight(uint32_t code, uint32_t attr) const override;
    int DrawString(PixelTarget& target, int rightLimit, int x, int y, std::string_view text,
                   uint32_t attr, uint32_t ink) const override;
    int StringWidth(std::string_view text, uint32_t attr) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;

private:
    const FontStore::Bytes* ascImage_ = nullptr; // "asc.fmd" in memory, null when missing
};

// Codes below 128 as the ASCII library; a byte of 128 or more leads a two-byte code.
class CFontLib_Asia : public CFontLib_ASCII {
public:
    int GlyphWidth(uint32_t code, uint32_t attr) const override;
    int DrawString(PixelTarget& target, int rightLimit, int x, int y, std::string_view text,
                   uint32_t attr, uint32_t ink) const override;
    int StringWidth(std::string_view text, uint32_t attr) const override;
    int CodeToIndex(uint32_t code) const override = 0;

protected:
    using CFontLib_ASCII::CFontLib_ASCII;
    // "Font" / "Font N" when the main prefix has a file for a size of the double-byte mask,
    // otherwise the ASCII answer for the single-byte mask.
    bool asiaVariantName(std::string& out, int variant, uint32_t singleMask, uint32_t doubleMask,
                         std::string_view mainPrefix) const;
    int finishTwoByte(GlyphBuffer& buffer, int count, uint32_t attr) const;
};

class CFontLib_GB2312 : public CFontLib_Asia {
public:
    explicit CFontLib_GB2312(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;
    int CodeToIndex(uint32_t code) const override;
};

class CFontLib_BIG5 : public CFontLib_Asia {
public:
    explicit CFontLib_BIG5(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;
    int CodeToIndex(uint32_t code) const override;
};

class CFontLib_SJIS : public CFontLib_Asia {
public:
    explicit CFontLib_SJIS(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;
    int CodeToIndex(uint32_t code) const override;
};

class CFontLib_KSC5601 : public CFontLib_Asia {
public:
    explicit CFontLib_KSC5601(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;
    int CodeToIndex(uint32_t code) const override;
};

// Extended ASCII from the ".vxf" files: every byte is a code, widths per character, square cells.
class CFontLib_AsciiEx : public CTwFont {
public:
    explicit CFontLib_AsciiEx(std::shared_ptr<FontStore> store);
    bool VariantName(std::string& out, int variant, uint32_t singleMask,
                     uint32_t doubleMask) const override;
    int GlyphWidth(uint32_t code, uint32_t attr) const override;
    int GlyphHeight(uint32_t code, uint32_t attr) const override;
    int DrawGlyph(PixelTarget& target, int x, int y, uint32_t code, uint32_t attr, uint32_t ink,
                  uint32_t background) const override;
    int DrawString(PixelTarget& target, int rightLimit, int x, int y, std::string_view text,
                   uint32_t attr, uint32_t ink) const override;
    int StringWidth(std::string_view text, uint32_t attr) const override;
    int ReadGlyph(GlyphBuffer& buffer, uint32_t code, uint32_t attr) const override;

    bool variantLoaded(int variant) const {
        return variants_[static_cast<size_t>(variant & 7)].loaded();
    }

private:
    // The attribute's variant when loaded, else the lowest loaded one; null when none is.
    const VxfFont* chosen(uint32_t attr) const;
    std::array<VxfFont, 8> variants_;
};

} // namespace lumivo
