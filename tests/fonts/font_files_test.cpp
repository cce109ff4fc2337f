/*
 * Checks how font file names are formed from a prefix, a size and a variant, how the missing-size
 * checks turn a requested size mask into the bits whose files are absent, and how FontStore shares
 * loaded files. Bit n of a mask stands for size n, 0 to 7, and higher bits are ignored. A file
 * counts as present if it is a regular file, even an empty one, while extended ASCII sizes come
 * from the mask in ascii.vxf's header. Libraries built on one folder share one store, which keeps
 * file contents until the last of them is gone.
 */
#include "controller/fonts/dot_font.h"
#include "controller/fonts/font_files.h"
#include "font_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumivo;
using namespace lumivo::test;

// ASCII sizes 0 to 4 share asc.fmd, while sizes 5 to 7 carry their dot count (40, 48, 56).
// Two-byte sets always carry a two-digit dot count. A variant n above 0 appends _n, and the prefix
// keeps its case.
TEST(FontFileName, NamesPerPrefixSizeAndVariant) {
    struct Case {
        const char* prefix;
        int size, variant;
        const char* name;
    } cases[] = {
        {"asc", 0, 0, "asc.fmd"},       {"asc", 4, 0, "asc.fmd"},
        {"asc", 2, 3, "asc_3.fmd"},     {"ASC", 1, 0, "ASC.fmd"},
        {"asc", 5, 0, "asc40.fmd"},     {"asc", 7, 7, "asc56_7.fmd"},
        {"gb", 0, 0, "gb08.fmd"},       {"gb", 2, 0, "gb16.fmd"},
        {"big", 3, 2, "big24_2.fmd"},   {"hkscs", 1, 0, "hkscs12.fmd"},
        {"gbex", 6, 1, "gbex48_1.fmd"}, {"sjis", 4, 0, "sjis32.fmd"},
        {"ksc", 7, 0, "ksc56.fmd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontFileBaseName(c.prefix, c.size, c.variant), c.name);
        EXPECT_EQ(FontFileName("/app", c.prefix, c.size, c.variant),
                  std::filesystem::path("/app") / c.name);
    }
    EXPECT_EQ(VxfFileBaseName(0), "ascii.vxf");
    EXPECT_EQ(VxfFileBaseName(3), "ascii_3.vxf");
}

// gb32.fmd is empty yet counts as present. For {0xFF, gb, 0}, sizes 2 (gb16) and 4 (gb32) exist,
// so removing 0x04 and 0x10 from 0xFF leaves 0xEB. Variant 1 finds only gb24_1, which leaves 0x14.
TEST(MissingSizes, FilesPresentClearTheirBits) {
    TempDir d;
    writeFile(d / "gb16.fmd", "x");
    writeFile(d / "gb32.fmd", "");
    writeFile(d / "gb24_1.fmd", "x");
    writeFile(d / "asc48.fmd", "x");
    struct Case {
        uint32_t mask;
        const char* prefix;
        int variant;
        uint32_t missing;
    } cases[] = {
        {0x1C, "gb", 0, 0x08}, {0xFF, "gb", 0, 0xEB},  {0x1C, "gb", 1, 0x14},
        {0, "gb", 0, 0},       {0x11C, "gb", 0, 0x08}, {0xFFFF0014, "gb", 0, 0},
        {0x40, "asc", 0, 0},   {0x1D, "asc", 0, 0x1D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissingSizes(d.path(), c.mask, c.prefix, c.variant), c.missing) << c.mask;
    // For ASCII, 0x7F asks for sizes 0 to 6. asc48 covers size 6, which leaves 0x3F. Once asc.fmd
    // supplies sizes 0 to 4, only size 5 (0x20) remains.
    EXPECT_EQ(MissingAsciiSizes(d.path(), 0x7F), 0x3Fu);
    writeFile(d / "asc.fmd", "");
    EXPECT_EQ(MissingAsciiSizes(d.path(), 0x7F), 0x20u);
    EXPECT_EQ(MissingAsciiSizes(d.path(), 0x35F), 0u); // bits above 7 name no size
}

TEST(MissingSizes, OnlyRegularFilesCount) {
    // A folder or a FIFO of a font file's name is no font file, and reading it must not block.
    TempDir d;
    // A directory and a FIFO named like gb16 and gb24 leave both bits of 0x0C set. The store
    // returns no file for either, and reading the FIFO's head returns empty.
    std::filesystem::create_directory(d / "gb16.fmd");
    ASSERT_EQ(::mkfifo((d / "gb24.fmd").c_str(), 0600), 0);
    EXPECT_EQ(MissingSizes(d.path(), 0x0C, "gb", 0), 0x0Cu);
    FontStore store(d.path());
    EXPECT_EQ(store.file("gb16.fmd"), nullptr);
    EXPECT_EQ(store.file("gb24.fmd"), nullptr);
    EXPECT_TRUE(readFileHead(d / "gb24.fmd", 16).empty());
}

TEST(MissingSizes, ExtendedAsciiSizesFromTheFileHeader) {
    TempDir d;
    // The header's size mask 0x0C removes sizes 2 and 3 from 0x1D, which leaves 0x11. A zero name
    // flag, a mask beyond the 260 bytes read, or a file holding only the 4-byte tag leave all of
    // 0x1D missing.
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x1Du); // no file
    VxfSpec v;
    v.sizeMask = 0x0C;
    writeFile(d / "ascii.vxf", makeVxf(v));
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x11u);
    v.nameFlag = 0; // the header is not to be read
    writeFile(d / "ascii.vxf", makeVxf(v));
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x1Du);
    v.nameFlag = 1;
    v.header = 250; // the mask lies past the 260 bytes read
    writeFile(d / "ascii.vxf", makeVxf(v));
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x1Du);
    v.header = 242; // mask at 258-259: just inside
    writeFile(d / "ascii.vxf", makeVxf(v));
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x11u);
    writeFile(d / "ascii.vxf", "VXWM");
    EXPECT_EQ(MissingExtAsciiSizes(d.path(), 0x1D), 0x1Du);
}

// Both libraries share one store, so gb16.fmd is read once and stays usable after it is removed.
// Once both go out of scope, a fresh store sees the folder anew: size 2 returns 0 bytes, and the
// newly written gb24.fmd gives 72.
TEST(FontStore, FilesAreReadOnceWhileALibraryLives) {
    TempDir d;
    writeGlyphFile(d / "gb16.fmd", 1, 32, 1);
    GlyphBuffer b{};
    {
        CFontLib_GB2312 lib(FontStore::forFolder(d.path()));
        CFontLib_GB2312 second(FontStore::forFolder(d.path()));
        EXPECT_EQ(lib.store(), second.store());
        ASSERT_EQ(lib.ReadGlyph(b, 0xA1A1, 2), 32);
        std::filesystem::remove(d / "gb16.fmd");
        EXPECT_EQ(lib.ReadGlyph(b, 0xA1A1, 2), 32); // kept in memory
        writeGlyphFile(d / "gb24.fmd", 1, 72, 1);
    }
    // The last library is gone: a new one sees the folder as it is now.
    CFontLib_GB2312 fresh(FontStore::forFolder(d.path()));
    EXPECT_EQ(fresh.ReadGlyph(b, 0xA1A1, 2), 0);
    EXPECT_EQ(fresh.ReadGlyph(b, 0xA1A1, 3), 72);
}
