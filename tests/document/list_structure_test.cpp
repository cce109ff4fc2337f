/*
 * Tests the flat playbill list helpers. listOf turns a letter shape into a list of new elements,
 * and each test checks one helper over such lists. The helpers covered are well-formedness, block
 * ends and siblings, parent lookup, automatic window layout, and fitting windows to a screen.
 */
#include "playbill/document/list_structure.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

PlayList listOf(std::string_view shape) {
    PlayList list;
    for (char c : shape) {
        const int level = c == 'P'   ? LEVEL_PROGRAM
                          : c == 'W' ? LEVEL_AREA
                          : c == 'I' ? LEVEL_ACTOR
                                     : LEVEL_SCREEN;
        list.push_back(NewElement(level, nullptr));
    }
    return list;
}

TEST(ListStructure, WellFormed) {
    // An empty list is well formed. Otherwise every program needs a window and every window an
    // item, items sit only inside windows, and the list must start with a program and hold no
    // screen-level element.
    struct Case {
        const char* shape;
        bool ok;
    } cases[] = {
        {"", true},      {"PWI", true},   {"PWIIWIPWI", true}, {"P", false},
        {"PW", false},   {"PWIP", false}, {"WI", false},       {"IPWI", false},
        {"PIWI", false}, {"PWWI", false}, {"PWIS", false},     {"PPWI", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(IsWellFormed(listOf(c.shape)), c.ok);
    }
}

TEST(ListStructure, BlocksAndSiblings) {
    //                         0123456789
    const PlayList list = listOf("PWIIWIPWI");
    // BlockEnd is one past the block's last element, so program 0 spans indices 0 to 5.
    EXPECT_EQ(BlockEnd(list, 0), 6u);
    EXPECT_EQ(BlockEnd(list, 1), 4u);
    EXPECT_EQ(BlockEnd(list, 2), 3u);
    EXPECT_EQ(BlockEnd(list, 6), 9u);
    EXPECT_EQ(PreviousSibling(list, 0), -1);
    EXPECT_EQ(NextSibling(list, 0), 6);
    EXPECT_EQ(PreviousSibling(list, 6), 0);
    EXPECT_EQ(NextSibling(list, 1), 4);
    EXPECT_EQ(NextSibling(list, 4), -1); // the next window belongs to another program
    EXPECT_EQ(PreviousSibling(list, 7), -1);
    EXPECT_EQ(NextSibling(list, 2), 3);
    EXPECT_EQ(NextSibling(list, 3), -1);
    // An index past the end gives -1 rather than failing.
    EXPECT_EQ(PreviousSibling(list, 99), -1);
    EXPECT_EQ(ParentProgram(list, 5), 0);
    EXPECT_EQ(ParentProgram(list, 8), 6);
    EXPECT_EQ(WindowsOf(list, 0), (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(CountPrograms(list), 2);
}

TEST(ListStructure, AutoLayout) {
    using R = WindowRect;
    struct Case {
        int w, h, n;
        std::vector<R> want;
    } cases[] = {
        {128, 32, 3, {{0, 0, 40, 32}, {40, 0, 80, 32}, {80, 0, 128, 32}}},
        {16, 32, 2, {{0, 0, 16, 16}, {0, 16, 16, 32}}},
        {16, 16, 3, {{0, 0, 8, 16}, {8, 0, 16, 16}, {16, 0, 16, 16}}},
        {16, 8, 2, {{0, 0, 8, 8}, {8, 0, 16, 8}}}, // not tall enough for rows
        {128, 64, 1, {{0, 0, 128, 64}}},
        {128, 64, 0, {}},
        // Surplus windows stay at the right edge instead of running past it.
        {16, 16, 4, {{0, 0, 8, 16}, {8, 0, 16, 16}, {16, 0, 16, 16}, {16, 0, 16, 16}}},
    };
    // A tall, narrow 16 x 32 screen stacks two windows in rows, while 16 x 8 falls back to
    // columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " n=" + std::to_string(c.n));
        EXPECT_EQ(AutoLayout(c.w, c.h, c.n), c.want);
    }
}

TEST(ListStructure, FitWindowsToScreen) {
    tagScreenInfo screen{};
    screen.WIDTH = 96;
    screen.HEIGHT = 32;
    PlayList list = listOf("PWIWIWI");
    auto& moved = list[1].area;
    moved.LEFT = 64, moved.WIDTH = 64, moved.TOP = 0, moved.HEIGHT = 32;
    auto& wide = list[3].area;
    wide.LEFT = 0, wide.WIDTH = 128, wide.TOP = 8, wide.HEIGHT = 64;
    auto& low = list[5].area;
    low.LEFT = 8, low.WIDTH = 16, low.TOP = 24, low.HEIGHT = 16;
    // On a 96 x 32 screen, the window at left 64 moves to 32. The 128 x 64 window shrinks to the
    // whole screen. The one at top 24 moves up to 16, so its height of 16 fits.
    EXPECT_TRUE(FitWindowsToScreen(list, screen));
    EXPECT_EQ(moved.LEFT, 32);
    EXPECT_EQ(wide.WIDTH, 96);
    EXPECT_EQ(wide.LEFT, 0);
    EXPECT_EQ(wide.HEIGHT, 32);
    EXPECT_EQ(wide.TOP, 0);
    EXPECT_EQ(low.TOP, 16);
    EXPECT_EQ(low.LEFT, 8);
    // A second pass finds every window inside and reports no change.
    EXPECT_FALSE(FitWindowsToScreen(list, screen));
    // Not rounded to 8 on the left when it lands between: 100 - 24 = 76 -> 72.
    screen.WIDTH = 100;
    low.LEFT = 88, low.WIDTH = 24;
    EXPECT_TRUE(FitWindowsToScreen(list, screen));
    EXPECT_EQ(low.LEFT, 72);
}

} // namespace
} // namespace lumivo
