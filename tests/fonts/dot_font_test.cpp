/*
 * Checks the dot-matrix font libraries against glyph files written into a temporary folder. The
 * tests cover which file and position a code is read from, what short or missing files give, the
 * built-in glyphs, widths, and the painting of glyphs and strings into a pixel target. In the
 * attribute word, the low three bits pick an entry of kFontSizes, 8 inverts, and bits 4-7 pick a
 * file variant; for the ASCII library, bits 24-31 give a two-byte code's width. Expected bytes
 * come from expectedGlyph with the glyph's position and the file's salt, so a read from the wrong
 * file or offset fails.
 */
#include "controller/fonts/code_index.h"
#include "controller/fonts/dot_font.h"
#include "controller/fonts/font_library.h"
#include "font_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// n is the count ReadGlyph returned; bytes past it in the buffer are not compared.
std::vector<uint8_t> bytesOf(const GlyphBuffer& b, int n) {
    return {b.begin(), b.begin() + n};
}

// The complement of each byte: what a read with attribute bit 8 set is expected to return.
std::vector<uint8_t> inverted(std::vector<uint8_t> v) {
    for (auto& b : v)
        b = static_cast<uint8_t>(~b);
    return v;
}

// A small raster that the tests draw into and read back.
struct Image {
    int width, height;
    std::vector<uint32_t> pixels;
    // The fill marks pixels no draw touched; tests check that it survives outside the drawn cell.
    Image(int w, int h, uint32_t fill = 0x123456)
        : width(w), height(h), pixels(size_t(w * h), fill) {}
    PixelTarget target() { return {pixels.data(), width, height, width}; }
    // Row-major: pixel (x, y) is at y * width + x.
    uint32_t at(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

// Both colours differ from Image's default fill, so each pixel tells apart a set dot, a clear dot
// and an untouched pixel.
constexpr uint32_t kInk = 0x00FFFFFF, kPaper = 0x00000080;

class FontFiles : public ::testing::Test {
protected:
    TempDir dir;
    // Each call makes a new store over the test's own folder. A library built after a file is
    // written sees that file.
    std::shared_ptr<FontStore> store() { return FontStore::forFolder(dir.path()); }
    std::filesystem::path at(const std::string& name) { return dir / name; }
};

} // namespace

TEST_F(FontFiles, AsciiGlyphsComeFromTheImageAtTheSizeOffsets) {
    writeAscFile(at("asc.fmd"), 0);
    CFontLib_ASCII lib(store());
    GlyphBuffer b{};
    // "A" at 16 dots: the 16 bytes at 1900 + 33 x 16 of the image.
    ASSERT_EQ(lib.ReadGlyph(b, 'A', 2), 16);
    EXPECT_EQ(bytesOf(b, 16), expectedGlyph(33, 16, 2));
    // With 8 added, the same bytes come back inverted.
    ASSERT_EQ(lib.ReadGlyph(b, 'A', 2 | 8), 16);
    EXPECT_EQ(bytesOf(b, 16), inverted(expectedGlyph(33, 16, 2)));
    // Sizes 0 to 4 all come from the one image. '~' is glyph 94 and ' ' is glyph 0, the last and
    // first of the 95 per size; each takes that size's singleBytes.
    for (int s = 0; s <= 4; ++s) {
        const int n = kFontSizes[size_t(s)].singleBytes;
        ASSERT_EQ(lib.ReadGlyph(b, '~', uint32_t(s)), n) << s;
        EXPECT_EQ(bytesOf(b, n), expectedGlyph(94, n, s)) << s;
        EXPECT_EQ(lib.ReadGlyph(b, ' ', uint32_t(s)), n);
        EXPECT_EQ(bytesOf(b, n), expectedGlyph(0, n, s)) << s;
    }
    // No glyph outside 32 to 126 (127 is built in) and none at sizes 5-7 without asc40.fmd etc.
    for (uint32_t code : {0u, 31u, 128u, 255u, 0x4141u, 0xFFFFFFFFu})
        EXPECT_EQ(lib.ReadGlyph(b, code, 2), 0);
    // Size 5 has no block in asc.fmd and no file of its own yet.
    EXPECT_EQ(lib.ReadGlyph(b, 'A', 5), 0);
    writeGlyphFile(at("asc48.fmd"), 95, 144, 60);
    // A new library is built because the file was added after the first library was made. 'B' is
    // glyph 34, its code minus 32.
    CFontLib_ASCII fresh(store());
    ASSERT_EQ(fresh.ReadGlyph(b, 'B', 6), 144);
    EXPECT_EQ(bytesOf(b, 144), expectedGlyph(34, 144, 60));
}

TEST_F(FontFiles, AsciiVariantsFallBackToTheImage) {
    writeAscFile(at("asc.fmd"), 0);
    writeAscFile(at("asc_3.fmd"), 40);
    writeGlyphFile(at("asc40.fmd"), 95, 120, 70);
    CFontLib_ASCII lib(store());
    GlyphBuffer b{};
    ASSERT_EQ(lib.ReadGlyph(b, 'A', 2 | 3 << 4), 16);
    // Variant 3 reads asc_3.fmd, whose bytes differ from the image's, so the salt of 42 rather
    // than 2 shows which file answered.
    EXPECT_EQ(bytesOf(b, 16), expectedGlyph(33, 16, 42));
    ASSERT_EQ(lib.ReadGlyph(b, 'A', 2 | 5 << 4), 16); // no asc_5.fmd: the image
    EXPECT_EQ(bytesOf(b, 16), expectedGlyph(33, 16, 2));
    // Without asc40_5.fmd, the size-5 read falls back to asc40.fmd, not to the image, which has no
    // size 5.
    ASSERT_EQ(lib.ReadGlyph(b, 'A', 5 | 5 << 4), 120); // no asc40_5.fmd: asc40.fmd
    EXPECT_EQ(bytesOf(b, 120), expectedGlyph(33, 120, 70));
}

TEST_F(FontFiles, ShortAndMissingFilesGiveEmptyCellsOfTheNormalSize) {
    // asc.fmd ends inside size 2; gb16.fmd holds 10 glyphs.
    std::string asc(2000, '\x55');
    writeFile(at("asc.fmd"), asc);
    writeGlyphFile(at("gb16.fmd"), 10, 32, 0);
    CFontLib_GB2312 lib(store());
    GlyphBuffer b{};
    // The GB2312 library also reads single-byte codes from asc.fmd. Its 2000 bytes end inside the
    // size-2 block, so '~', at 1900 + 94 x 16, lies past the end.
    EXPECT_EQ(lib.ReadGlyph(b, ' ', 2), 16); // bytes 1900-1915 are there
    EXPECT_EQ(lib.ReadGlyph(b, '~', 2), 0);  // past the end
    EXPECT_EQ(lib.ReadGlyph(b, 'A', 4), 0);
    // 0xA1AA is GB2312 index 9, the last of the ten glyphs in gb16.fmd; 0xA1AB would be the
    // eleventh.
    EXPECT_EQ(lib.ReadGlyph(b, 0xA1AA, 2), 32); // glyph 9
    EXPECT_EQ(lib.ReadGlyph(b, 0xA1AB, 2), 0);  // glyph 10: past the end
    EXPECT_EQ(lib.ReadGlyph(b, 0xB0A1, 3), 0);  // no gb24.fmd
    // Widths come from the size, not from the files, so they are reported even when no glyph can
    // be read.
    EXPECT_EQ(lib.GlyphWidth(0xB0A1, 3), 24);
    EXPECT_EQ(lib.GlyphWidth('A', 4), 16);

    Image img(40, 20);
    auto t = img.target();
    // The missing glyph still returns the 16-dot width and paints the whole 16 x 16 cell at (1, 2)
    // with paper, even with the invert bit set. Nothing outside the cell changes.
    EXPECT_EQ(lib.DrawGlyph(t, 1, 2, 0xA1AB, 2 | 8, kInk, kPaper), 16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool cell = x >= 1 && x < 17 && y >= 2 && y < 18;
            EXPECT_EQ(img.at(x, y), cell ? kPaper : 0x123456u) << x << "," << y;
        }
}

TEST_F(FontFiles, NoFilesAtAll) {
    CFontLib_ASCII ascii(store());
    CFontLib_GB2312 gb(store());
    CFontLib_AsciiEx ex(store());
    GlyphBuffer b{};
    EXPECT_EQ(ascii.ReadGlyph(b, 'A', 2), 0);
    EXPECT_EQ(gb.ReadGlyph(b, 0xB0A1, 2), 0);
    // Without files, StringWidth still counts normal widths: "AB" is 2 x 8, and "A" plus one
    // two-byte GB2312 code is 8 + 16. The extended ASCII library has no widths at all without its
    // file, and it draws nothing.
    EXPECT_EQ(ascii.StringWidth("AB", 2), 16);
    EXPECT_EQ(gb.StringWidth("A\xB0\xA1", 2), 24);
    EXPECT_EQ(ex.StringWidth("AB", 2), 0);
    Image img(8, 8);
    auto t = img.target();
    EXPECT_EQ(ex.DrawGlyph(t, 0, 0, 'A', 2, kInk, kPaper), 0);
    EXPECT_EQ(img.at(0, 0), 0x123456u);
}

// Code 127 is built into each single-byte library CreateFontLibrary makes for the listed numbers,
// so it is read from an empty folder: 8 bytes and 6 dots wide at size 0.
TEST(BuiltinGlyphs, DegreeSignInEverySingleByteLibrary) {
    TempDir dir;
    auto store = FontStore::forFolder(dir.path());
    std::vector<std::unique_ptr<CDotFont>> libs;
    for (int fontlib : {0, 1, 2, 3, 5})
        libs.push_back(CreateFontLibrary(6, fontlib, dir.path()));
    for (auto& lib : libs) {
        GlyphBuffer b{};
        ASSERT_EQ(lib->ReadGlyph(b, 127, 0), 8);
        EXPECT_EQ(bytesOf(b, 8), (std::vector<uint8_t>{0x30, 0x48, 0x48, 0x30, 0, 0, 0, 0}));
        EXPECT_EQ(lib->GlyphWidth(127, 0), 6);
        // 56 dots: 4 bytes a row, ink rows 6 to 22.
        ASSERT_EQ(lib->ReadGlyph(b, 127, 7), 224);
        EXPECT_EQ(b[6 * 4 + 1], 0x1F);
        EXPECT_EQ(b[6 * 4 + 2], 0xF0);
        EXPECT_EQ(b[22 * 4 + 2], 0xF0);
        EXPECT_EQ(b[23 * 4 + 1], 0);
        // Size 3 uses 2 bytes a row, so b[3 * 2] is the first byte of row 3. With inversion, the
        // blank rows read 0xFF.
        ASSERT_EQ(lib->ReadGlyph(b, 127, 3 | 8), 48); // inverted: the blank rows are all ink
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[3 * 2], static_cast<uint8_t>(~0x03));
    }
}

TEST(BuiltinGlyphs, SizeZeroOfTheTwoByteSets) {
    TempDir dir;
    writeGlyphFile(dir / "gb08.fmd", 8000, 8, 0); // never read: size 0 is built in
    auto gb = CreateFontLibrary(6, 1, dir.path());
    auto big = CreateFontLibrary(6, 2, dir.path());
    auto sjis = CreateFontLibrary(6, 3, dir.path());
    auto ksc = CreateFontLibrary(6, 5, dir.path());
    GlyphBuffer b{};
    const std::vector<uint8_t> year{0x10, 0x3e, 0x48, 0xbe, 0x28, 0xff, 0x08, 0x08};
    // The same built-in glyph is found through each set's own code: 0xC4EA in GB2312 and 0xA67E in
    // Big 5. A code from one set gives nothing in the other.
    ASSERT_EQ(gb->ReadGlyph(b, 0xC4EA, 0), 8);
    EXPECT_EQ(bytesOf(b, 8), year);
    ASSERT_EQ(big->ReadGlyph(b, 0xA67E, 0), 8);
    EXPECT_EQ(bytesOf(b, 8), year);
    ASSERT_EQ(gb->ReadGlyph(b, 0xC1F9, 0 | 8), 8); // six, inverted
    EXPECT_EQ(b[7], static_cast<uint8_t>(~0x82));
    EXPECT_EQ(gb->ReadGlyph(b, 0xB0A1, 0), 0);
    EXPECT_EQ(gb->ReadGlyph(b, 0xA67E, 0), 0); // a Big 5 code means nothing to GB2312
    EXPECT_EQ(big->ReadGlyph(b, 0xC4EA, 0), 0);
    // Shift JIS and KS C 5601 have no built-in size-0 glyph for these codes.
    EXPECT_EQ(sjis->ReadGlyph(b, 0x889F, 0), 0);
    EXPECT_EQ(ksc->ReadGlyph(b, 0xB0A1, 0), 0);

    // Every other code draws an empty 8 x 8 cell.
    for (auto* lib : {gb.get(), sjis.get(), ksc.get()}) {
        Image img(8, 8);
        auto t = img.target();
        // A code without a built-in glyph still returns 8 and paints the cell with paper only.
        EXPECT_EQ(lib->DrawGlyph(t, 0, 0, 0xB0A1, 0, kInk, kPaper), 8);
        for (uint32_t p : img.pixels)
            EXPECT_EQ(p, kPaper);
    }
    Image img(8, 8);
    auto t = img.target();
    gb->DrawGlyph(t, 0, 0, 0xC4EA, 0, kInk, kPaper);
    // Each byte is one row, with its highest bit as the leftmost dot, so dot x is bit 7 - x.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.at(x, y), (year[size_t(y)] >> (7 - x)) & 1 ? kInk : kPaper);
}

// Each file gets its own salt, so the expected bytes show which file a code was read from.
// gb16.fmd holds every GB2312 glyph; the other files hold only enough for the cases.
TEST_F(FontFiles, TwoByteCodesReadTheirSetsFiles) {
    writeGlyphFile(at("gb16.fmd"), kGb2312Glyphs, 32, 1);
    writeGlyphFile(at("gbex16.fmd"), 6100, 32, 2);
    writeGlyphFile(at("big16.fmd"), 500, 32, 3);
    writeGlyphFile(at("hkscs16.fmd"), 10, 32, 4);
    writeGlyphFile(at("sjis16.fmd"), 1600, 32, 5);
    writeGlyphFile(at("ksc16.fmd"), 8000, 32, 6);
    writeGlyphFile(at("gb16_2.fmd"), 900, 32, 7);
    auto s = store();
    CFontLib_GB2312 gb(s);
    CFontLib_BIG5 big(s);
    CFontLib_SJIS sjis(s);
    CFontLib_KSC5601 ksc(s);
    // GB2312 codes outside the main table read the GBK extension file. Variant 2 reads gb16_2.fmd,
    // and variant 3, having no gb16_3.fmd, falls back to gb16.fmd. Big 5 codes in the HKSCS range
    // read hkscs16.fmd. For Shift JIS, the position in sjis16.fmd is 1569, while sjisIndex(0x889F)
    // is 1410.
    struct Case {
        const CDotFont* lib;
        uint32_t code, attr;
        int glyph, salt; // -1: no glyph
    } cases[] = {
        {&gb, 0xA1A1, 2, 0, 1},
        {&gb, 0xB0A1, 2, 846, 1},
        {&gb, 0xAAA1, 2, -1, 0},
        {&gb, 0x8140, 2, 0, 2},
        {&gb, 0x8180, 2, 63, 2},
        {&gb, 0xAA40, 2, 6080, 2},
        {&gb, 0xB0A1, 2 | 2 << 4, 846, 7},
        {&gb, 0xB0A1, 2 | 3 << 4, 846, 1},
        {&gb, 0xFFFF, 2, -1, 0},
        {&big, 0xA440, 2, 409, 3},
        {&big, 0xA3E1, 2, 408, 3},
        {&big, 0xA3E2, 2, -1, 0},
        {&big, 0x8740, 2, 0, 4},
        {&big, 0x8140, 2, -1, 0},
        {&sjis, 0x889F, 2, 1569, 5},
        {&sjis, 0xA0A1, 2, -1, 0},
        {&ksc, 0xB0A1, 2, 7998, 6},
        {&ksc, 0xC9A1, 2, -1, 0},
    };
    for (const Case& c : cases) {
        GlyphBuffer b{};
        const int n = c.lib->ReadGlyph(b, c.code, c.attr);
        if (c.glyph < 0) {
            EXPECT_EQ(n, 0) << std::hex << c.code;
            continue;
        }
        // Every present two-byte glyph at size 2 is 32 bytes, 16 rows of 2; each is then read
        // again with inversion.
        ASSERT_EQ(n, 32) << std::hex << c.code;
        EXPECT_EQ(bytesOf(b, 32), expectedGlyph(c.glyph, 32, c.salt)) << std::hex << c.code;
        ASSERT_EQ(c.lib->ReadGlyph(b, c.code, c.attr | 8), 32);
        EXPECT_EQ(bytesOf(b, 32), inverted(expectedGlyph(c.glyph, 32, c.salt)));
    }
}

TEST_F(FontFiles, Widths) {
    CFontLib_ASCII ascii(store());
    CFontLib_GB2312 gb(store());
    // Widths follow kFontSizes whether or not files exist. A single-byte code, even control code
    // 5, is singleWidth wide, and a GB2312 code is square, as wide as the size is high. 0xF8 adds
    // inversion and variant 15, and neither changes the measure.
    for (int s = 0; s < 8; ++s) {
        const FontSize& size = kFontSizes[size_t(s)];
        EXPECT_EQ(ascii.GlyphWidth('A', uint32_t(s)), size.singleWidth);
        EXPECT_EQ(ascii.GlyphWidth(5, uint32_t(s)), size.singleWidth);
        EXPECT_EQ(gb.GlyphWidth(0xB0A1, uint32_t(s)), size.height);
        EXPECT_EQ(gb.GlyphHeight(0xB0A1, uint32_t(s)), size.height);
        auto e = gb.MeasureGlyph('x', uint32_t(s) | 0xF8);
        EXPECT_EQ(e.width, size.singleWidth);
        EXPECT_EQ(e.height, size.height);
    }
    // The ASCII library takes a two-byte code's width from attribute bits 24-31.
    EXPECT_EQ(ascii.GlyphWidth(0xB0A1, 2), 0);
    EXPECT_EQ(ascii.GlyphWidth(0xB0A1, 2 | 20u << 24), 20);
}

TEST_F(FontFiles, DrawGlyphPaintsRowsAndClipsToTheTarget) {
    // One 24-byte glyph at size 1: 12 x 12 dots in rows of 2 bytes, which dot unpacks.
    writeGlyphFile(at("gb12.fmd"), 1, 24, 0);
    CFontLib_GB2312 gb(store());
    GlyphBuffer g{};
    ASSERT_EQ(gb.ReadGlyph(g, 0xA1A1, 1), 24);
    auto dot = [&](int x, int y) { return (g[size_t(y * 2 + x / 8)] >> (7 - x % 8)) & 1; };
    // The offsets push the cell past the left, top and right edges of the 16 x 14 image. Only
    // pixels inside both the image and the cell change, and either way the full cell width of 12
    // is returned.
    for (int ox : {-5, 0, 3, 10}) {
        for (int oy : {-4, 0, 5}) {
            Image img(16, 14);
            auto t = img.target();
            EXPECT_EQ(gb.DrawGlyph(t, ox, oy, 0xA1A1, 1, kInk, kPaper), 12);
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int gx = x - ox, gy = y - oy;
                    const uint32_t want = gx < 0 || gx >= 12 || gy < 0 || gy >= 12 ? 0x123456u
                                          : dot(gx, gy)                            ? kInk
                                                                                   : kPaper;
                    ASSERT_EQ(img.at(x, y), want) << ox << "," << oy << " at " << x << "," << y;
                }
        }
    }
    // Entirely outside, or a target without pixels: nothing happens.
    Image img(4, 4);
    auto t = img.target();
    // The width is still returned.
    EXPECT_EQ(gb.DrawGlyph(t, 100, 100, 0xA1A1, 1, kInk, kPaper), 12);
    PixelTarget none{};
    EXPECT_EQ(gb.DrawGlyph(none, 0, 0, 0xA1A1, 1, kInk, kPaper), 12);
    // A cell wider than a glyph buffer holds (width from attribute bits 24-31) stays in bounds.
    CFontLib_ASCII ascii(store());
    Image wide(255, 56);
    auto wt = wide.target();
    // To the ASCII library, 0x8000 is a two-byte code, so bits 24-31 make the cell 255 dots wide
    // and size 7 makes it 56 high. Its last pixel is painted with paper.
    EXPECT_EQ(ascii.DrawGlyph(wt, 0, 0, 0x8000, 7 | 255u << 24, kInk, kPaper), 255);
    EXPECT_EQ(wide.at(254, 55), kPaper);
}

TEST_F(FontFiles, StringsFormCharactersPerLibrary) {
    writeAscFile(at("asc.fmd"), 0);
    writeGlyphFile(at("big16.fmd"), 500, 32, 3);
    CFontLib_ASCII ascii(store());
    CFontLib_BIG5 big(store());
    // For each text, StringWidth with and without bits 3-7 set agrees with the drawn extent: every
    // column of row 8 left of the width changes, and none to its right. Big 5 "\x7f\x7f" is two
    // built-in 127 glyphs of 8 dots each. A lead byte followed by NUL ends the text with nothing
    // drawn.
    struct Case {
        const CDotFont* lib;
        std::string text;
        int width;
    } cases[] = {
        {&ascii, "AB", 16},
        {&ascii, std::string("A\xA4\x40", 3), 24}, // each byte of 128+ is a blank
        {&ascii, std::string("A\0B", 3), 8},       // NUL ends the text
        {&big, std::string("A\xA4\x40", 3), 24},
        {&big, std::string("\xA4\x40\xA4", 3), 16}, // a lone lead byte at the end is dropped
        {&big, std::string("\xA4", 1), 0},
        {&big, std::string("\xA4\0\x40", 3), 0},
        {&big, std::string("\x7f\x7f", 2), 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lib->StringWidth(c.text, 2), c.width) << c.text;
        EXPECT_EQ(c.lib->StringWidth(c.text, 2 | 0xF8), c.width) << c.text;
        // Drawn the same width: ink only within [0, width).
        Image img(64, 16, 0x777777);
        auto t = img.target();
        EXPECT_EQ(c.lib->DrawString(t, 1000, 0, 0, c.text, 2, kInk), 1);
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(img.at(x, 8) == 0x777777u, x >= c.width) << c.text << " x=" << x;
    }
    // A two-byte code's bytes are blanks in the ASCII library: drawn as two spaces.
    Image img(24, 16, 0x777777), spaces(24, 16, 0x777777);
    auto t = img.target();
    auto ts = spaces.target();
    ascii.DrawString(t, 1000, 0, 0, std::string("\xB0\xA1", 2), 2, kInk);
    ascii.DrawString(ts, 1000, 0, 0, "  ", 2, kInk);
    // The ASCII library draws the two bytes of a two-byte code exactly as two spaces.
    EXPECT_EQ(img.pixels, spaces.pixels);
}

TEST_F(FontFiles, DrawStringStopsAfterTheCharacterReachingTheLimit) {
    CFontLib_ASCII ascii(store());
    // Characters are 8 dots wide, and drawing stops after the character whose right edge reaches
    // or passes the limit. A limit of 9 draws two characters (16 dots) and 17 draws three. At
    // least one character is drawn, even for a limit of 0.
    for (auto [limit, drawn] : {std::pair{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {0, 8}}) {
        Image img(40, 16, 0x777777);
        auto t = img.target();
        ascii.DrawString(t, limit, 0, 0, "ABCDE", 2, kInk);
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(img.at(x, 0) == 0x777777u, x >= drawn) << "limit " << limit << " x " << x;
    }
}

TEST(CopyGlyph, MemoryBounds) {
    TempDir dir;
    CFontLib_ASCII lib(FontStore::forFolder(dir.path()));
    GlyphBuffer b{};
    // With no memory, CopyGlyph returns 0 and fills exactly the requested 16 bytes with 0xFF.
    EXPECT_EQ(lib.CopyGlyph(b, {}, 0, 16), 0);
    EXPECT_EQ(b[15], 0xFF);
    EXPECT_EQ(b[16], 0);
    std::vector<uint8_t> mem(20, 7);
    b.fill(0);
    // Offset 4 plus 16 bytes ends exactly at the end of the 20-byte block and is copied. Offset 5
    // would run one byte past it and is refused.
    EXPECT_EQ(lib.CopyGlyph(b, mem, 4, 16), 1);
    EXPECT_EQ(b[15], 7);
    EXPECT_EQ(lib.CopyGlyph(b, mem, 5, 16), 0);
    EXPECT_EQ(lib.CopyGlyph(b, mem, 100, 1), 0);
    // An offset of SIZE_MAX is refused rather than wrapping around when the length is added.
    EXPECT_EQ(lib.CopyGlyph(b, mem, SIZE_MAX, 2), 0);
    std::vector<uint8_t> big(1024, 1);
    // 513 bytes are refused, although the 1024-byte block holds them.
    EXPECT_EQ(lib.CopyGlyph(b, big, 0, 513), 0);
    // Here InvertGlyph returns 2, the count passed.
    EXPECT_EQ(lib.InvertGlyph(b.data(), 2), 2);
}

TEST_F(FontFiles, VariantNames) {
    writeAscFile(at("asc.fmd"), 0);
    writeGlyphFile(at("asc48_2.fmd"), 95, 144, 0);
    writeGlyphFile(at("gb16.fmd"), 1, 32, 0);
    writeGlyphFile(at("gb24_3.fmd"), 1, 72, 0);
    CFontLib_ASCII ascii(store());
    CFontLib_GB2312 gb(store());
    // As the cases show, the masks act as one bit per size, and a variant is named when some
    // requested size has a file for it. "Font 2" comes from asc48_2.fmd through bit 0x40 (size 6).
    // This holds even when bit 0x100, beyond the eight sizes, is also set, or when the two-byte
    // mask asks for the missing gb16_2.fmd. On false, out is left unchanged.
    struct Case {
        const CDotFont* lib;
        int variant;
        uint32_t single, dbl;
        const char* name; // nullptr: no such variant
    } cases[] = {
        {&ascii, 0, 29, 28, "Font"},    {&ascii, 0, 0xE0, 0, nullptr},
        {&ascii, 0, 0, 0, nullptr},     {&ascii, 2, 29, 28, nullptr},
        {&ascii, 2, 0x40, 0, "Font 2"}, {&ascii, 2, 0x140, 0, "Font 2"},
        {&ascii, 0, 0x100, 0, nullptr}, {&gb, 3, 0, 0x08, "Font 3"},
        {&gb, 3, 0, 0x04, nullptr},     {&gb, 2, 0x40, 0x04, "Font 2"},
        {&gb, 0, 0, 0x04, "Font"},      {&gb, 5, 0x01, 0x1C, nullptr},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(c.lib->VariantName(out, c.variant, c.single, c.dbl), c.name != nullptr)
            << c.variant << " " << c.single << " " << c.dbl;
        EXPECT_EQ(out, c.name ? c.name : "unchanged");
    }
}

// ---- Extended ASCII

TEST_F(FontFiles, ExtendedAsciiRangesWidthsAndGlyphs) {
    // With range 0, variant 0 answers only codes 32 to 127, and only in the two sizes of its mask.
    // The second file, ascii_2.vxf, is variant 2, with every code up to 255 and a width of 11.
    VxfSpec v96;
    v96.range = 0;
    v96.sizeMask = 0x0C; // 16 and 24 dots
    v96.width = 5;
    writeFile(at("ascii.vxf"), makeVxf(v96));
    VxfSpec v224;
    v224.salt = 50;
    v224.width = 11;
    writeFile(at("ascii_2.vxf"), makeVxf(v224));
    CFontLib_AsciiEx ex(store());
    EXPECT_TRUE(ex.variantLoaded(0));
    EXPECT_TRUE(ex.variantLoaded(2));
    GlyphBuffer b{};
    // Variant 0: 96 characters.
    EXPECT_EQ(ex.GlyphWidth(127, 2), 5);
    EXPECT_EQ(ex.GlyphWidth(128, 2), 0);
    EXPECT_EQ(ex.GlyphWidth(31, 2), 0);
    EXPECT_EQ(ex.GlyphWidth('A', 4), 0); // size absent
    EXPECT_EQ(ex.ReadGlyph(b, 128, 2), 0);
    ASSERT_EQ(ex.ReadGlyph(b, 'A', 3), 72);
    EXPECT_EQ(bytesOf(b, 72), expectedGlyph(33, 72, 3));
    // Inversion is not applied here.
    ASSERT_EQ(ex.ReadGlyph(b, 'A', 3 | 8), 72);
    EXPECT_EQ(bytesOf(b, 72), expectedGlyph(33, 72, 3));
    // Variant 2: 224 characters; an unloaded variant falls back to the lowest loaded one.
    EXPECT_EQ(ex.GlyphWidth(255, 2 | 2 << 4), 11);
    ASSERT_EQ(ex.ReadGlyph(b, 255, 2 | 2 << 4), 32);
    // 255 is glyph 223, its code minus 32.
    EXPECT_EQ(bytesOf(b, 32), expectedGlyph(223, 32, 52));
    // Variant 5 is not loaded, so variant 0 answers: it has no 255, and 'A' gets its width of 5.
    EXPECT_EQ(ex.GlyphWidth(255, 2 | 5 << 4), 0);
    EXPECT_EQ(ex.GlyphWidth('A', 2 | 5 << 4), 5);
    // 'A' and 'B' are 5 dots each in variant 0 and 11 each in variant 2.
    EXPECT_EQ(ex.StringWidth("AB", 2), 10);
    EXPECT_EQ(ex.StringWidth("AB", 2 | 2 << 4), 22); // widths follow the variant
    EXPECT_EQ(ex.StringWidth(std::string("A\xFF", 2), 2 | 2 << 4), 22);
    // The height follows the size table, even though variant 0 has no size 7.
    EXPECT_EQ(ex.GlyphHeight('A', 7), 56);

    // The cell is the width wide; rows hold ceil(height / 8) bytes.
    Image img(20, 16, 0x777777);
    auto t = img.target();
    // Returns the width of 11. Columns 11 and up keep the fill, and each 16-dot row is read from 2
    // bytes of the glyph.
    EXPECT_EQ(ex.DrawGlyph(t, 0, 0, 'A', 2 | 2 << 4, kInk, kPaper), 11);
    const auto g = expectedGlyph(33, 32, 52);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t want = x >= 11                                         ? 0x777777u
                                  : (g[size_t(y * 2 + x / 8)] >> (7 - x % 8)) & 1 ? kInk
                                                                                  : kPaper;
            ASSERT_EQ(img.at(x, y), want) << x << "," << y;
        }
    std::string name;
    // Variant 2 is loaded and named; variant 4 is not loaded, so it gives no name for any mask.
    EXPECT_TRUE(ex.VariantName(name, 2, 0, 0));
    EXPECT_EQ(name, "Test Face");
    EXPECT_FALSE(ex.VariantName(name, 4, 0xFF, 0xFF));
}

TEST_F(FontFiles, ExtendedAsciiFilesThatAreNotUsed) {
    // Overwrites the four bytes at offset 18 with a header value, most significant byte first.
    auto withHeader = [](VxfSpec v, uint32_t header) {
        std::string d = makeVxf(v);
        for (int i = 0; i < 4; ++i)
            d[18 + size_t(i)] = char(header >> (24 - 8 * i));
        return d;
    };
    VxfSpec good;
    const std::string valid = makeVxf(good);
    VxfSpec onlyHigh;
    onlyHigh.sizeMask = 0x0100;
    VxfSpec truncated;
    // Keeps the widths and 30 glyphs, so glyph 9 (code 41) is present and 'A', glyph 33, is not.
    truncated.truncateTo = 32 + 18 + 224 + 30 * 32; // widths and 30 glyphs
    // 903 bytes is too short to load, while 904 bytes loads; that file has only size 0, so size-2
    // reads give 0. A wrong magic, a header pointing past the end (even by one byte), or a size
    // mask without sizes 0 to 7 leaves the variant unloaded.
    struct Case {
        const char* what;
        std::string bytes;
        bool loaded;
        int widthA; // 'A' at 16 dots
        int readA, read40;
    } cases[] = {
        {"valid", valid, true, 9, 32, 32},
        {"short", valid.substr(0, 903), false, 0, 0, 0},
        {"exactly 904",
         makeVxf([] {
             VxfSpec s;
             s.sizeMask = 0x01;
             return s;
         }())
             .substr(0, 904),
         true, 0, 0, 0},
        {"bad magic", "VXWN" + valid.substr(4), false, 0, 0, 0},
        {"header past the end", withHeader(good, 0xFFFFFFF0u), false, 0, 0, 0},
        {"header one past the end", withHeader(good, uint32_t(valid.size() - 17)), false, 0, 0, 0},
        {"no size 0-7", makeVxf(onlyHigh), false, 0, 0, 0},
        {"truncated blocks", makeVxf(truncated), true, 9, 0, 32},
    };
    for (const Case& c : cases) {
        TempDir d;
        writeFile(d / "ascii.vxf", c.bytes);
        CFontLib_AsciiEx ex(FontStore::forFolder(d.path()));
        EXPECT_EQ(ex.variantLoaded(0), c.loaded) << c.what;
        EXPECT_EQ(ex.GlyphWidth('A', 2), c.widthA) << c.what;
        GlyphBuffer b{};
        EXPECT_EQ(ex.ReadGlyph(b, 'A', 2), c.readA) << c.what;
        EXPECT_EQ(ex.ReadGlyph(b, 32 + 9, 2), c.read40) << c.what;
        // Each file is read at size 2 and measured at size 7 for every code up to 299, including
        // codes past 255. The test requires only that these calls return.
        for (uint32_t code = 0; code < 300; ++code) {
            ex.ReadGlyph(b, code, 2);
            ex.GlyphWidth(code, 7);
        }
    }
}

// Header values 32 and 94 give a name, while 95 does not, and flag 0 gives none either. Of the
// 19-character name, only the first 16 characters come back.
TEST(ExtendedAsciiNames, HeaderOffsetLimits) {
    struct Case {
        uint32_t header;
        uint16_t flag;
        bool named;
    } cases[] = {{32, 1, true}, {94, 1, true}, {95, 1, false}, {32, 0, false}};
    for (const Case& c : cases) {
        TempDir d;
        VxfSpec v;
        v.header = c.header;
        v.nameFlag = c.flag;
        v.name = "0123456789abcdefXYZ"; // 16 bytes are the name
        std::string bytes = makeVxf(v);
        writeFile(d / "ascii.vxf", bytes);
        CFontLib_AsciiEx ex(FontStore::forFolder(d.path()));
        std::string name;
        EXPECT_EQ(ex.VariantName(name, 0, 0, 0), c.named) << c.header;
        if (c.named) {
            EXPECT_EQ(name, "0123456789abcdef");
        }
    }
}
