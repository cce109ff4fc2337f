/*
 * Drives the command-line tool through runCli and checks its JSON output and exit codes for the
 * font subcommands. index maps a code in a charset to a glyph index and file prefix, glyph returns
 * bitmap bytes, draw renders text to a PPM or PNG image, check reports masks of missing sizes, and
 * build generates font files from a user's outline or BDF font. Exit 0 with JSON on stdout is
 * success, 2 answers malformed arguments, and 1 is a failure with a message on stderr. Fixture
 * files written into temporary folders make the glyph bytes predictable, while GeneratedFontData
 * reads the files the build placed next to the binaries.
 */
#include "controller/fonts/font_library.h"
#include "font_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivo;
using namespace lumivo::test;
using nlohmann::json;

namespace {

// Runs the tool and parses stdout as JSON, reporting stderr if the exit code is not 0 without
// stopping the test. Parsing with exceptions off turns bad output into a discarded value, so the
// caller's comparison fails instead of the test throwing.
json cliJson(const std::vector<std::string>& args) {
    auto r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

// Writes each byte as two lowercase hex digits, the form of the JSON bytes field. buf holds the
// two digits plus the terminating NUL, so {0x0A, 0xFF} gives "0aff".
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string h;
    char buf[3];
    for (auto b : bytes)
        std::snprintf(buf, sizeof buf, "%02x", b), h += buf;
    return h;
}

// Folder where the build places its generated font files; GeneratedFontData requires asc.fmd to be
// there.
const std::filesystem::path kAppFolder = std::filesystem::path(LUMIVO_BINARY_DIR) / "bin";

} // namespace

// Each case gives a charset number, a code as hex or decimal text, and the exact JSON wanted.
// Single-byte codes index from 32: 65 under charset 0 gives 33, and 255 under charset 4 gives 223.
// A code with no glyph yields only index -1, 127 is marked builtin, and 4294967295 still parses as
// a 32-bit value but has no glyph.
TEST(FontCli, Index) {
    struct Case {
        int charset;
        const char* code;
        const char* want;
    } cases[] = {
        {1, "0xC4EA", R"({"index":2799,"prefix":"gb","glyph":2799})"},
        {1, "0xAA40", R"({"index":6080,"prefix":"gbex","glyph":6080})"},
        {1, "0xAAA1", R"({"index":-1})"},
        {2, "0xA440", R"({"index":409,"prefix":"big","glyph":409})"},
        {2, "0x8740", R"({"index":0,"prefix":"hkscs","glyph":0})"},
        {3, "0x889F", R"({"index":1410,"prefix":"sjis","glyph":1569})"},
        {5, "0xB0A1", R"({"index":7998,"prefix":"ksc","glyph":7998})"},
        {5, "0xC9A1", R"({"index":-1})"},
        {0, "0xB0A1", R"({"index":-1})"},
        {0, "65", R"({"index":33,"prefix":"asc","glyph":33})"},
        {1, "127", R"({"index":-1,"builtin":true})"},
        {4, "255", R"({"index":223,"prefix":"ascii","glyph":223})"},
        {1, "4294967295", R"({"index":-1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            cliJson({"font", "index", "--charset", std::to_string(c.charset), "--code", c.code}),
            json::parse(c.want))
            << c.code;
    // Text that is not a number, and a value one past the 32-bit range, are rejected with exit 2
    // rather than answered with index -1.
    EXPECT_EQ(runCli({"font", "index", "--charset", "1", "--code", "zz"}).exitCode, 2);
    EXPECT_EQ(runCli({"font", "index", "--charset", "1", "--code", "0x100000000"}).exitCode, 2);
}

TEST(FontCli, GlyphDrawAndCheckOnFixtureFiles) {
    // The folder holds asc.fmd with sizes 0 to 4 and a 900-glyph gb16.fmd of 32-byte glyphs with
    // salt 1. There is no file for the 24-dot size.
    TempDir app;
    writeAscFile(app / "asc.fmd", 0);
    writeGlyphFile(app / "gb16.fmd", 900, 32, 1);
    // Attr 2 selects the 16-dot size, so gb16.fmd is read. The code maps to glyph 846, so the
    // reply must equal that fixture glyph's bytes.
    auto g = cliJson({"--app", app.path().string(), "font", "glyph", "--charset", "1", "--code",
                      "0xB0A1", "--attr", "2"});
    const auto want = expectedGlyph(846, 32, 1);
    EXPECT_EQ(g["width"], 16);
    EXPECT_EQ(g["height"], 16);
    EXPECT_EQ(g["bytes"], hex(want));
    // Attr 3 is the 24-dot size. With no gb24.fmd the reply still gives the width but carries
    // empty bytes.
    g = cliJson({"--app", app.path().string(), "font", "glyph", "--charset", "1", "--code",
                 "0xB0A1", "--attr", "3"});
    EXPECT_EQ(g["bytes"], "");
    EXPECT_EQ(g["width"], 24);

    // "A" then the GB2312 code: 8 + 16 dots wide, 16 high, white on black.
    const auto ppm = app / "line.ppm";
    auto d = cliJson({"--app", app.path().string(), "font", "draw", "--charset", "1", "--attr", "2",
                      "--text-hex", "41b0a1", "--out", ppm.string()});
    EXPECT_EQ(d["width"], 24);
    const std::string image = lumivo::test::readFile(ppm);
    // A binary PPM starts with a 13-byte header, followed by one RGB triple per pixel, so the file
    // must be 13 + 24·16·3 = 1165 bytes.
    ASSERT_EQ(image.substr(0, 13), "P6\n24 16\n255\n");
    ASSERT_EQ(image.size(), 13u + 24 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The fixture glyph is stored most significant bit first, two bytes per 16-dot row.
            // For pixel (x=9, y=3) this reads byte 7, bit 6.
            const bool ink = (want[size_t(y * 2 + x / 8)] >> (7 - x % 8)) & 1;
            // Only the first channel is checked, at column 8 + x because the 8-dot "A" fills
            // columns 0 to 7. For (9, 3) the offset is 13 + (3·24 + 17)·3 = 280.
            const auto px = static_cast<unsigned char>(image[13 + size_t((y * 24 + 8 + x) * 3)]);
            ASSERT_EQ(px, ink ? 255 : 0) << x << "," << y;
        }
    const auto png = app / "line.png";
    cliJson({"--app", app.path().string(), "font", "draw", "--charset", "1", "--attr", "2",
             "--text-hex", "41b0a1", "--out", png.string()});
    // The same draw with a .png path must write a file that starts with the PNG signature.
    EXPECT_EQ(lumivo::test::readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // An odd number of hex digits cannot form whole bytes and is refused with exit 2.
    EXPECT_EQ(
        runCli({"font", "draw", "--charset", "1", "--text-hex", "4", "--out", "x.ppm"}).exitCode,
        2);
    // An output path ending in .bmp is refused with exit 2.
    EXPECT_EQ(
        runCli({"font", "draw", "--charset", "1", "--text-hex", "41", "--out", "x.bmp"}).exitCode,
        2);
    // Charset 4 cannot be drawn in a folder holding only asc.fmd and gb16.fmd. The tool exits with
    // 1, and stderr starts with "error: ".
    auto empty = runCli({"--app", app.path().string(), "font", "draw", "--charset", "4",
                         "--text-hex", "41", "--out", (app / "e.ppm").string()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err.rfind("error: ", 0), 0u);

    // Asc mask 29 is sizes 0, 2, 3 and 4, all held in asc.fmd, so A is 0. Ext mask 0x1C is sizes 2
    // to 4, and only gb16.fmd exists, so B is 0x18 = 24 and the text lists 24-dot and 32-dot.
    auto c = cliJson({"--app", app.path().string(), "font", "check", "--charset", "1", "--asc",
                      "29", "--ext", "0x1C"});
    EXPECT_EQ(
        c,
        json::parse(
            R"({"A":0,"B":24,"text":"[A]:                \n[B]:                \n    24-dot\n    32-dot\n"})"));
}

TEST(FontCli, BuildFromAUsersFont) {
    TempDir out;
    // The DejaVu Sans Mono file must exist at this system path, since the build reads it as the
    // outline source.
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // Builds the sets asc, vxf and ksc as variant 2, which adds _2 to every name. Twelve files are
    // expected: four asc files (asc_2 plus the 40, 48 and 56-dot ones), one ascii_2.vxf, and seven
    // ksc files for sizes 1 to 7.
    auto r = cliJson({"font", "build", "--ttf", ttf, "--sets", "asc,vxf,ksc", "--variant", "2",
                      "--out", out.path().string()});
    ASSERT_TRUE(r["files"].is_array());
    EXPECT_EQ(r["files"].size(), 4u + 1 + 7);
    EXPECT_TRUE(std::filesystem::exists(out / "asc_2.fmd"));
    // asc_2.fmd must have the full fixed ASCII layout. asc56_2.fmd holds 95 glyphs of 224 bytes,
    // and ksc16_2.fmd holds 17018 glyphs of 32 bytes.
    EXPECT_EQ(std::filesystem::file_size(out / "asc_2.fmd"), kAscFileBytes);
    EXPECT_EQ(std::filesystem::file_size(out / "asc56_2.fmd"), 95u * 224);
    EXPECT_EQ(std::filesystem::file_size(out / "ksc16_2.fmd"), 17018u * 32);
    EXPECT_TRUE(std::filesystem::exists(out / "ascii_2.vxf"));
    // gb was not among the requested sets, so no gb file is made.
    EXPECT_FALSE(std::filesystem::exists(out / "gb16_2.fmd"));

    // Reading the output back: variant 2 of the extended ASCII data loads, and its name matches
    // the outline font's family name.
    CFontLib_AsciiEx ex(FontStore::forFolder(out.path()));
    EXPECT_TRUE(ex.variantLoaded(2));
    std::string name;
    EXPECT_TRUE(ex.VariantName(name, 2, 0, 0));
    EXPECT_EQ(name, "DejaVu Sans Mono");

    // A missing outline file fails with exit 1 and "cannot open font". An unknown set name also
    // fails with exit 1, not with the usage code 2.
    auto bad = runCli({"font", "build", "--ttf", "/nonexistent.ttf", "--out", out.path().string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("cannot open font"), std::string::npos);
    EXPECT_EQ(runCli({"font", "build", "--ttf", ttf, "--sets", "xyz", "--out", out.path().string()})
                  .exitCode,
              1);
}

// The files the build made in the application folder: every set has ink at every size, and a
// horizontal stroke ("one") sits in the middle rows of its cell.
TEST(GeneratedFontData, EverySetDrawsAtEverySize) {
    // Stops at once, showing the folder path, when the build left no files there, instead of
    // failing every sample.
    ASSERT_TRUE(std::filesystem::exists(kAppFolder / "asc.fmd")) << kAppFolder;
    // Pairs a charset number (1 GB2312, 2 Big 5, 3 Shift JIS, 5 KSC5601) with the code of its
    // character "one" and one other code. The last two rows repeat sets 1 and 2 with codes whose
    // lead byte is below 0xA1.
    struct Sample {
        int fontlib;
        uint32_t one; // the character "one" in the set
        uint32_t other;
    } samples[] = {{1, 0xD2BB, 0xB0A1}, {2, 0xA440, 0xA4A4}, {3, 0x88EA, 0x93FA},
                   {5, 0xECE9, 0xB0A1}, {1, 0xD2BB, 0x8140}, {2, 0xA440, 0x8840}};
    for (const Sample& s : samples) {
        // Type 6 picks the library class by charset number, as the SelectFontLibrary cases show.
        auto lib = CreateFontLibrary(6, s.fontlib, kAppFolder);
        for (int size = 1; size < 8; ++size) {
            const int h = kFontSizes[size_t(size)].height;
            GlyphBuffer b{};
            for (uint32_t code : {s.one, s.other, uint32_t('A')}) {
                // Each read returns its byte count. A glyph passes with more than h / 2 set bits,
                // for example at least 9 bits when h is 16.
                const int n = lib->ReadGlyph(b, code, uint32_t(size));
                int ink = 0;
                for (int i = 0; i < n; ++i)
                    ink += __builtin_popcount(b[size_t(i)]);
                EXPECT_GT(ink, h / 2)
                    << s.fontlib << " size " << size << " code " << std::hex << code;
            }
            ASSERT_GT(lib->ReadGlyph(b, s.one, uint32_t(size)), 0);
            // The stroke of "one" must lie strictly between a quarter and three quarters of the
            // height. For h = 16, only rows 5 to 11 may hold ink.
            const int bpr = rowBytes(h);
            for (int y = 0; y < h; ++y) {
                bool rowInk = false;
                for (int x = 0; x < bpr; ++x)
                    rowInk |= b[size_t(y * bpr + x)] != 0;
                if (rowInk) {
                    EXPECT_TRUE(y > h / 4 && y < h * 3 / 4)
                        << s.fontlib << " size " << size << " ink in row " << y;
                }
            }
        }
    }
    // Extended ASCII must give 0xE9 a width and a bitmap at all eight sizes, size 0 included.
    CFontLib_AsciiEx ex(FontStore::forFolder(kAppFolder));
    for (int size = 0; size < 8; ++size) {
        EXPECT_GT(ex.GlyphWidth(0xE9, uint32_t(size)), 0); // e acute
        GlyphBuffer b{};
        EXPECT_GT(ex.ReadGlyph(b, 0xE9, uint32_t(size)), 0);
    }
    // With everything generated, charset 1 with every size requested reports nothing missing, and
    // so does charset 4's A check for 0xFF.
    auto c = cliJson({"--app", kAppFolder.string(), "font", "check", "--charset", "1", "--asc",
                      "0xFF", "--ext", "0xFE"});
    EXPECT_EQ(c["A"], 0);
    EXPECT_EQ(c["B"], 0);
    c = cliJson({"--app", kAppFolder.string(), "font", "check", "--charset", "4", "--asc", "0xFF",
                 "--ext", "0"});
    EXPECT_EQ(c["A"], 0);
}

// A user's BDF font is used where its strike fits (8 dots here), the outline font elsewhere and
// for the characters the BDF lacks.
TEST(FontCli, BuildPrefersABitmapFontsStrike) {
    TempDir dir;
    writeFile(dir / "tiny.bdf", R"(STARTFONT 2.1
FONT -test-tiny-medium-r-normal--8-80-75-75-c-60-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 6 8 0 -1
STARTPROPERTIES 4
FONT_ASCENT 7
FONT_DESCENT 1
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 480 0
DWIDTH 6 0
BBX 5 7 0 0
BITMAP
20
50
88
88
F8
88
88
ENDCHAR
ENDFONT
)");
    auto r = runCli(
        {"font", "build", "--ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "--bdf",
         (dir / "tiny.bdf").string(), "--sets", "asc", "--out", (dir / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string asc = lumivo::test::readFile(dir / "out" / "asc.fmd");
    ASSERT_EQ(asc.size(), kAscFileBytes);
    EXPECT_EQ(asc.substr(33 * 8, 8), std::string("\x20\x50\x88\x88\xF8\x88\x88\x00", 8));
    EXPECT_NE(asc.substr(34 * 8, 8), std::string(8, '\0'));           // "B" from the outline font
    EXPECT_NE(asc.substr(1900 + 33 * 16, 16), std::string(16, '\0')); // 16 dots: outline
    auto bad = runCli(
        {"font", "build", "--ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "--bdf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--out", (dir / "out").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("no bitmap strike"), std::string::npos);
    bad = runCli(
        {"font", "build", "--ttf", (dir / "tiny.bdf").string(), "--out", (dir / "out").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("is not an outline font"), std::string::npos);
}
