/*
 * Covers the text form of part rectangles, "p:" followed by x,y,w,h groups ended by semicolons.
 * The tests check parsing, formatting back to text, the row label that marks a part not lying
 * inside the screen, and the corner presets of QuickSettingParts. They are table-driven and
 * independent.
 */
#include "screens/screen_parts.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

TEST(ScreenParts, ParseTable) {
    struct Case {
        std::string text;
        std::vector<tagBLOCK> parts;
    };
    // Rules the rows show: the lowercase "p:" prefix is required and a group needs four numbers.
    // The space in "1 2" is skipped, so it reads 12, and a minus sign is skipped too, so -5 reads
    // 5. In the wrapping row, 70000 keeps 70000 - 65536 = 4464, and 65537 keeps 1.
    const Case cases[] = {
        {"p:0,0,8,8;1 2,0,8,8", {{0, 0, 8, 8}, {12, 0, 8, 8}}},
        {"p:0,0,8;", {}},
        {"0,0,8,8;", {}},
        {"P:0,0,8,8;", {}},
        {"p:", {}},
        {"", {}},
        {"p:0,0,16,16;112,0,16,16;", {{0, 0, 16, 16}, {112, 0, 16, 16}}},
        // Commas before the first digit are skipped; a fourth comma ends the group.
        {"p:,,1,2,3,4,5,6,7,8;", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        // An empty number between commas counts as 0.
        {"p:1,,3,4;", {{1, 0, 3, 4}}},
        // Reading stops at the first bad group.
        {"p:1,2,3,4;5,6;7,8,9,10;", {{1, 2, 3, 4}}},
        // Stored in 16 bits, accumulated in 32 (wrapping, never overflowing).
        {"p:70000,65536,65537,99999999999;",
         {{4464, 0, 1, static_cast<std::uint16_t>(1215752191u)}}},
        {"p:-5,x,8,8;", {{5, 0, 8, 8}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseParts(c.text), c.parts) << c.text;
}

// Parsing keeps only the first 100 of 150 groups. FormatParts writes coordinates as unsigned
// 16-bit values, -5 as 65531 and -1 as 65535, and parsing that text gives back -5 and -1.
TEST(ScreenParts, AtMostAHundredPartsAndRoundTrip) {
    std::string text = "p:";
    for (int i = 0; i < 150; ++i)
        text += std::to_string(i) + ",0,1,1;";
    const auto parts = ParseParts(text);
    ASSERT_EQ(parts.size(), 100u);
    EXPECT_EQ(parts[99].x, 99);
    EXPECT_EQ(ParseParts(FormatParts(parts)), parts);
    EXPECT_EQ(FormatParts({}), "p:");
    const std::vector<tagBLOCK> negative = {{-5, -1, 8, 8}};
    EXPECT_EQ(FormatParts(negative), "p:65531,65535,8,8;");
    EXPECT_EQ(ParseParts(FormatParts(negative)), negative);
    EXPECT_EQ(FormatParts({{0, 0, 16, 16}, {112, 0, 16, 16}}), "p:0,0,16,16;112,0,16,16;");
}

// A "*" is appended when the part leaves the 128x64 screen. At x 40, a width of 100 ends at 140,
// past 128. At y 56, a height of 8 ends exactly at 64 and passes, while at y 57 it ends at 65. A
// zero width or a negative x is marked too.
TEST(ScreenParts, RowMarks) {
    struct Case {
        tagBLOCK part;
        const char* label;
    };
    const Case cases[] = {
        {{0, 0, 8, 8}, "3"},     {{40, 0, 100, 8}, "3*"}, {{120, 56, 8, 8}, "3"},
        {{120, 57, 8, 8}, "3*"}, {{0, 0, 0, 8}, "3*"},    {{-1, 0, 8, 8}, "3*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartRowLabel(3, c.part, 128, 64), c.label) << c.part.x << "," << c.part.y;
}

// Each preset line gives a screen size and two corner sizes, top then bottom: for 64x32 the file
// gives 8x4 corners at the top and 4x2 at the bottom edge. The malformed 96x32 line is passed over
// and 16x8 corners are used. nullopt means no corner parts were placed, as when a preset corner is
// wider than the screen or has zero width.
TEST(ScreenParts, QuickSetting) {
    const std::string file = "; corner presets\r\n"
                             "=64,32:8,4;4,2\r\n"
                             "=96,32:bad\r\n"
                             "=16,16:4,4;4,4\r\n"
                             "=128,64:200,8;8,8\r\n";
    struct Case {
        std::string text;
        int width, height;
        std::optional<std::string> parts;
    };
    const Case cases[] = {
        {"", 64, 32, "p:0,0,16,8;48,0,16,8;0,24,16,8;48,24,16,8;"},
        {file, 64, 32, "p:0,0,8,4;56,0,8,4;0,30,4,2;60,30,4,2;"},
        {"", 16, 16, std::nullopt},
        {file, 16, 16, "p:0,0,4,4;12,0,4,4;0,12,4,4;12,12,4,4;"},
        {file, 96, 32, "p:0,0,16,8;80,0,16,8;0,24,16,8;80,24,16,8;"},
        {"", 32, 24, "p:0,0,8,8;24,0,8,8;0,16,8,8;24,16,8,8;"},
        {"", 128, 8, std::nullopt},
        {file, 128, 64, std::nullopt}, // a preset corner wider than the screen
        {"=64,32:0,8;8,8\n", 64, 32, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickSettingParts(c.text, c.width, c.height), c.parts)
            << c.width << "x" << c.height;
}

} // namespace
} // namespace lumivo
