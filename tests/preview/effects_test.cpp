// The transition effects: the list and classes, the random draw, the drawing primitives and
// every effect's steps on whole window surfaces.
#include "effect_fixture.h"
#include "picture_fixture.h"
#include "preview/effects/effect_tables.h"
#include "preview/effects/effects.h"

#include <gtest/gtest.h>
#include <set>

namespace lumivo::effects {
namespace {

using test::EffectRun;
using test::mask;

// Entry 0 is "Random" with code 0x8000, and list positions are not effect numbers: entry 13 holds
// code 14 and entry 67 holds code 70.
TEST(EffectList, OrderNamesAndIndexOf) {
    EXPECT_EQ(effectEntry(0).code, 0x8000);
    EXPECT_EQ(effectEntry(0).name, "Random");
    EXPECT_EQ(effectEntry(13).code, 14);
    EXPECT_EQ(effectEntry(13).name, "Scroll left continuously");
    EXPECT_EQ(effectEntry(54).name, "Scroll up continuously)");
    EXPECT_EQ(effectEntry(67).code, 70);
    // Indexes past either end of the list fall back to entry 0 rather than failing.
    EXPECT_EQ(effectEntry(68).code, 0x8000); // outside the list: entry 0
    EXPECT_EQ(effectEntry(-1).code, 0x8000);
    std::set<uint16_t> codes;
    for (int i = 0; i < kEffectListCount; ++i) {
        codes.insert(effectEntry(i).code);
        // indexOf has to invert effectEntry at every position, so two entries sharing a code would
        // fail here as well as on the set size below.
        EXPECT_EQ(indexOf(effectEntry(i).code), i);
    }
    EXPECT_EQ(codes.size(), 68u);
    // indexOf compares the whole code, so 0x8001 is not found even though 0x8000 is entry 0.
    for (uint16_t missing : std::initializer_list<uint16_t>{55, 56, 59, 68, 71, 0x8001})
        EXPECT_EQ(indexOf(missing), -1);
}

// Each predicate gets the bare number and the number with 0x8000 set, and both must give the same
// answer.
TEST(EffectList, ClassesAndLayoutIgnoreTheRandomFlag) {
    struct Row {
        uint16_t number;
        bool continuous, horizontal, vertical, rightward, plain;
        int layout;
    };
    // In these rows, horizontal scrolls (11, 12, 14, 15) use layout 1, vertical ones (10, 53, 54,
    // 64) use layout 2, and the others use 0; 14, 15, 53 and 54 are the continuous ones.
    const Row rows[] = {
        {10, false, false, true, false, true, 2},  {11, false, true, false, false, true, 1},
        {12, false, true, false, true, true, 1},   {13, false, false, false, false, false, 0},
        {14, true, true, false, false, false, 1},  {15, true, true, false, true, false, 1},
        {53, true, false, true, false, false, 2},  {54, true, false, true, false, false, 2},
        {64, false, false, true, false, true, 2},  {9, false, false, false, false, false, 0},
        {0, false, false, false, false, false, 0},
    };
    for (const Row& r : rows) {
        for (uint16_t code :
             std::initializer_list<uint16_t>{r.number, uint16_t(r.number | 0x8000)}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(isContinuousScroll(code), r.continuous);
            EXPECT_EQ(isHorizontalScroll(code), r.horizontal);
            EXPECT_EQ(isVerticalScroll(code), r.vertical);
            EXPECT_EQ(isRightwardScroll(code), r.rightward);
            EXPECT_EQ(isPlainScroll(code), r.plain);
            // isAnyScroll must be exactly the union of the horizontal and vertical classes, with
            // no third kind.
            EXPECT_EQ(isAnyScroll(code), r.horizontal || r.vertical);
            EXPECT_EQ(layoutMode(code), r.layout);
        }
    }
}

// The pool runs in ascending number order but skips gaps: entries 0 to 8 are numbers 1 to 9, entry
// 9 jumps to 16, and entry 46 jumps from 52 to 57.
TEST(RandomDraw, PoolOrder) {
    EXPECT_EQ(randomPoolEntry(0), 1);
    EXPECT_EQ(randomPoolEntry(8), 9);
    EXPECT_EQ(randomPoolEntry(9), 16);
    EXPECT_EQ(randomPoolEntry(45), 52);
    EXPECT_EQ(randomPoolEntry(46), 57);
    EXPECT_EQ(randomPoolEntry(56), 70);
    std::set<int> pool;
    for (int i = 0; i < kRandomPoolSize; ++i)
        pool.insert(randomPoolEntry(i));
    // 57 distinct numbers means no number is drawn with double weight.
    EXPECT_EQ(pool.size(), 57u);
    // No pool entry is code 0, a scroll (10 to 15, 53, 54, 64), or a code missing from the list.
    for (int absent : {0, 10, 11, 12, 13, 14, 15, 53, 54, 55, 56, 59, 64, 68}) {
        EXPECT_EQ(pool.count(absent), 0u) << absent;
    }
}

// The running total is shared state that each draw adds its r to, so every check here starts by
// resetting it.
TEST(RandomDraw, ReproducibleWithAFixedTimeAndRunningTotal) {
    // Worked by hand: seed 1000 -> state 216544011 -> r = 3304 -> entry 55 of the pool (69).
    // Then seed 1000 + 3304 -> r = 14093 -> entry 14 (21).
    setRandomRunningTotal(0);
    // The drawn number keeps the random flag 0x8000 in its code.
    EXPECT_EQ(drawRandomEffect(1000), 0x8000 | 69);
    // After the first draw the total equals that draw's r, so the next seed becomes 1000 + 3304.
    EXPECT_EQ(randomRunningTotal(), 3304u);
    EXPECT_EQ(drawRandomEffect(1000), 0x8000 | 21);
    EXPECT_EQ(randomRunningTotal(), 3304u + 14093u);

    // pickEffect redraws for every page and keeps the flag so that the next page draws anew.
    setRandomRunningTotal(0);
    EffectWindow w;
    Surface s(8, 8);
    w.surface = &s;
    w.code = 0x8000;
    // The second argument is the screen type; 6 matches the EffectRun default.
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 0x8000 | 69);
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 0x8000 | 21);
    // A code without the flag is kept as it is, and the running total stays unchanged.
    w.code = 5;
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 5); // no flag, no draw
    EXPECT_EQ(randomRunningTotal(), 3304u + 14093u);
}

// The draw itself does not depend on the screen type; only the step function chosen for the drawn
// number does.
TEST(RandomDraw, OtherScreenTypesPlayDrawsAbove15AsInstant) {
    setRandomRunningTotal(0);
    EffectWindow w;
    Surface s(8, 8);
    w.surface = &s;
    w.code = 0x8000;
    // On type 1 the drawn 69 still lands in w.code, yet it plays through the code-0 function of
    // type 6.
    const EffectStep fn = pickEffect(w, 1, 1000); // draws 69 as on any screen
    EXPECT_EQ(w.code, 0x8000 | 69);
    EXPECT_EQ(fn, stepFunction(0, 6));
    // Numbers up to 15 get the same function on type 1 as on type 6, while 16 has its own function
    // on type 6 but falls back to the code-0 function on type 3.
    EXPECT_EQ(stepFunction(15, 1), stepFunction(15, 6));
    EXPECT_NE(stepFunction(16, 6), stepFunction(0, 6));
    EXPECT_EQ(stepFunction(16, 3), stepFunction(0, 6));
    // Unlisted numbers, 0x7FFF and a negative code all map to the code-0 function of type 7.
    for (int code : {55, 56, 59, 68, 71, 0x7FFF, -4})
        EXPECT_EQ(stepFunction(code, 7), stepFunction(0, 7));
}

// Cells are (col, row) on an 8 x 8 grid; outward index 0 is left out of this loop because the
// final copy owns it.
TEST(EffectTables, SpiralsMosaicAndPhases) {
    const auto& out = outwardSpiral();
    const Cell start[] = {{3, 3}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3},
                          {2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(out[size_t(i + 1)].col, start[i].col) << i;
        EXPECT_EQ(out[size_t(i + 1)].row, start[i].row) << i;
    }
    // The outward spiral's last two cells close along row 7, at (2, 7) and then (1, 7).
    EXPECT_EQ(out[62].col, 2);
    EXPECT_EQ(out[62].row, 7);
    EXPECT_EQ(out[63].col, 1);
    EXPECT_EQ(out[63].row, 7);
    // The inward spiral ends near the grid centre at (3, 4), where the outward one began.
    const auto& in = inwardSpiral();
    EXPECT_EQ(in[7].col, 7);
    EXPECT_EQ(in[8].row, 1);
    EXPECT_EQ(in[60].col, 3);
    EXPECT_EQ(in[61].col, 4);
    EXPECT_EQ(in[62].row, 4);
    EXPECT_EQ(in[63].col, 3);
    EXPECT_EQ(in[63].row, 4);
    // Every spiral and the mosaic order visit all 64 cells once ((0, 7) is the final copy's).
    for (const auto* table : {&in, &mosaicOrder()}) {
        std::set<int> cells;
        for (Cell c : *table)
            cells.insert(c.row * 8 + c.col);
        EXPECT_EQ(cells.size(), 64u);
    }
    // Seeding the set with (0, 7) stands for outward index 0, so the 63 other cells must fill the
    // remaining 63 places.
    std::set<int> outward{7 * 8 + 0};
    for (int n = 1; n < 64; ++n)
        outward.insert(out[size_t(n)].row * 8 + out[size_t(n)].col);
    EXPECT_EQ(outward.size(), 64u);

    // Phase values lie in 0 to 31, and the first 768 entries already use all 32 of them, so
    // nothing later adds a new value.
    const auto& phase = phaseTable();
    const int head[32] = {19, 22, 20, 24, 5,  29, 9,  31, 0, 31, 12, 23, 16, 8,  13, 2,
                          0,  3,  22, 22, 31, 22, 11, 16, 4, 13, 20, 11, 16, 20, 30, 17};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(phase[size_t(i)], head[i]);
    std::set<int> dropDown(phase.begin(), phase.begin() + 768), all(phase.begin(), phase.end());
    EXPECT_EQ(dropDown.size(), 32u);
    EXPECT_EQ(all.size(), 32u);
    EXPECT_LE(*all.rbegin(), 31);
}

// copy takes destination x and y, then source x and y, then width and height; every clip must
// leave untouched pixels as 'o'.
TEST(EffectPrimitives, CopyClipsToBothPicturesAndFillsWhileBlank) {
    Surface s(6, 4, test::kBefore);
    const Surface page = test::coordinatePage(3, 3);
    EffectWindow w;
    w.surface = &s;
    w.page = &page;
    // Destination (-1, -1) drops the first page row and column, and the 3 x 3 page limits the rest
    // to 2 x 2; each pixel moved diagonally, so the mask shows '?'.
    copy(w, -1, -1, 0, 0, 10, 10); // page (1, 1) lands at (0, 0), clipped by the 3 x 3 page
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooooo", "oooooo"}));
    // Only page (2, 2) exists for a source start of (2, 2), so it lands alone at (4, 2) and shows
    // '>' because its red of 2 is below x = 4.
    copy(w, 4, 2, 2, 2, 100, 100);
    copy(w, 0, 0, -5, 0, 2, 2);  // wholly outside the page
    copy(w, 2, 0, 0, 0, 0, 3);   // zero width
    copy(w, 0, 0, 0, 0, -3, -3); // negative sizes
    // Coordinates and sizes near the int limit must draw nothing.
    copy(w, 2000000000, 0, 0, 0, 2000000000, 1);
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooo>o", "oooooo"}));
    // With pageBlank set, copy fills the clipped destination with the background colour instead of
    // reading the page.
    w.pageBlank = true;
    w.background = Rgb{1, 2, 3};
    copy(w, 5, 3, 0, 0, 9, 9);
    EXPECT_EQ(s.pixel(5, 3), (Rgb{1, 2, 3}));
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooo>o", "ooooob"}));
}

// maskedRowCopy takes the window row, the page row and an 8-bit mask that repeats every 8 columns
// with 0x80 as the leftmost column; cleared bits turn black.
TEST(EffectPrimitives, MaskedRowsAndShifts) {
    Surface s(10, 3, test::kBefore);
    const Surface page = test::coordinatePage(10, 3);
    EffectWindow w;
    w.surface = &s;
    w.page = &page;
    // 0x81 sets bits 7 and 0, giving columns 0 and 7, and column 8 starts the pattern again at bit
    // 7; column 9 falls on bit 6, which is clear, so it turns black.
    maskedRowCopy(w, 0, 0, 0x81); // columns 0, 7 and 8
    maskedRowCopy(w, 1, 2, 0x20); // column 2 from row 2
    // When the page row is out of range, the window row is left as it was, not blackened.
    maskedRowCopy(w, 2, 3, 0xFF); // no page row 3: nothing drawn
    maskedRowCopy(w, 5, 0, 0xFF); // no window row 5
    EXPECT_EQ(mask(s), test::rows({"#......##.", "..^.......", "oooooooooo"}));
    // One shift left moves every pixel one column: the '#' at column 0 falls off, and columns 7
    // and 8 land at 6 and 7 as '<'.
    shiftLeft(w);
    EXPECT_EQ(mask(s).substr(0, 11), "......<<..\n");
    shiftRight(w);
    shiftRight(w);
    EXPECT_EQ(mask(s).substr(0, 11), "........>>\n"); // freed columns turn black
    Surface t(2, 3);
    t.setPixel(0, 0, Rgb{9, 9, 9});
    t.setPixel(0, 2, Rgb{5, 5, 5});
    w.surface = &t;
    // On a 2 x 3 surface, shiftUp copies row 2 into row 1; shiftDown then blackens row 0 and
    // copies row 1 into row 2.
    shiftUp(w);
    EXPECT_EQ(t.pixel(0, 1), (Rgb{5, 5, 5}));
    EXPECT_EQ(t.pixel(0, 2), (Rgb{5, 5, 5})); // the freed row keeps its pixels
    shiftDown(w);
    EXPECT_EQ(t.pixel(0, 0), Rgb{});
    EXPECT_EQ(t.pixel(0, 2), (Rgb{5, 5, 5}));
    // Step functions report -1 for a null window and for a window with no surfaces set.
    EXPECT_EQ(stepFunction(3, 6)(nullptr), -1);
    EffectWindow none;
    EXPECT_EQ(stepFunction(42, 6)(&none), -1);
}

// rows is the expected mask after drawing every step from 0 up to step, one string per window row.
struct MaskCase {
    int code, width, height, step;
    std::vector<const char*> rows;
};

// Hand-checked against the drawing rules: which pixels show the page in place ('#'), black
// ('.'), the picture before ('o'), or a page pixel moved from elsewhere ('<', '>', '^', 'v',
// '?').
const MaskCase kMaskCases[] = {
    {3, 5, 3, 0, {"o##oo", "o##oo", "o##oo"}},
    {3, 5, 3, 1, {"####o", "####o", "####o"}},
    {3, 5, 3, 2, {"#####", "#####", "#####"}},
    {5, 9, 3, 0, {"#...#...#", "#...#...#", "#...#...#"}},
    {5, 9, 3, 4, {"##..##..#", "##..##..#", "##..##..#"}},
    {6, 4, 3, 0, {"ooo>", "ooo>", "ooo>"}},
    {6, 4, 3, 1, {"oo>>", "oo>>", "oo>>"}},
    {9, 3, 4, 0, {"^^^", "ooo", "ooo", "ooo"}},
    {9, 3, 4, 1, {"^^^", "^^^", "ooo", "ooo"}},
    {17,
     16,
     12,
     1,
     {"........######..", "........#####...", "........####....", "........###.....",
      "........##......", "........#.......", "................", "................",
      "................", "................", "................", "................"}},
    {17,
     16,
     12,
     3,
     {"........########", "........########", "........########", "........########",
      "........########", "........########", "........########", ".........#######",
      "..........######", "...........#####", "............####", ".............###"}},
    {17,
     16,
     12,
     7,
     {"##......########", "###.....########", "####....########", "#####...########",
      "######..########", "#######.########", "################", "################",
      "################", "################", "################", "################"}},
    {18,
     16,
     12,
     3,
     {"########........", "########........", "########........", "########........",
      "########........", "########........", "########........", "#######.........",
      "######..........", "#####...........", "####............", "###............."}},
    {18,
     16,
     12,
     7,
     {"########......##", "########.....###", "########....####", "########...#####",
      "########..######", "########.#######", "################", "################",
      "################", "################", "################", "################"}},
    {21, 9, 5, 2, {".........", "..####...", "..####...", ".........", "........."}},
    {21, 9, 5, 3, {".........", ".######..", ".######..", ".........", "........."}},
    {22, 8, 6, 3, {"########", "########", "###..###", "###..###", "########", "########"}},
    {23, 9, 6, 3, {".........", "....#....", "...###...", "...###...", "....#....", "........."}},
    {24, 8, 6, 3, {"##....##", "#......#", "........", "........", "#......#", "##....##"}},
    {25, 9, 6, 4, {".........", "....#....", ".#######.", ".#######.", "....#....", "........."}},
    {26, 9, 6, 1, {"###..####", "........#", ".........", ".........", "........#", "###..####"}},
    {26, 9, 6, 3, {"#########", "###..####", "#......##", "#......##", "###..####", "#########"}},
    {27, 8, 4, 1, {"###.....", "#.......", "........", "........"}},
    {27, 8, 4, 2, {"#######.", "#####...", "###.....", "#......."}},
    {31, 8, 4, 2, {"###.....", "#.......", ".......#", ".....###"}},
    {33, 8, 4, 2, {"????....", "????....", "........", "........"}},
    {37, 8, 6, 2, {"##....##", "##....##", "........", "........", "##....##", "##....##"}},
    {38, 8, 6, 2, {"..####..", "########", "########", "########", "########", "..####.."}},
    {39,
     6,
     9,
     1,
     {"###...", "###...", "###...", "###...", "######", "...###", "...###", "...###", "...###"}},
    {40, 9, 6, 1, {"#####....", "#####....", "#####....", "....#####", "....#####", "....#####"}},
    {41,
     16,
     8,
     2,
     {"................", "................", "................", "........##......",
      "......##........", "................", "................", "................"}},
    {43, 4, 5, 2, {"^^^^", "^^^^", "^^^^", "####", "####"}},
    {44, 4, 5, 2, {"####", "####", "####", "vvvv", "vvvv"}},
    {45, 4, 6, 1, {"....", "....", "^^^^", "....", "####", "####"}},
    {46, 8, 4, 2, {"........", ".......#", "........", "........"}},
    {46, 8, 4, 5, {"########", "########", ".#......", "#......."}},
    {47, 8, 2, 2, {"<<....>>", "<<....>>"}},
    {48, 2, 6, 1, {"^^", "..", "..", "..", "..", "vv"}},
    {49,
     16,
     16,
     3,
     {"................", "................", "................", "................",
      "................", "................", "......####......", "......####......",
      "........##......", "........##......", "................", "................",
      "................", "................", "................", "................"}},
    {50,
     16,
     16,
     9,
     {"################", "################", "..............##", "..............##",
      "................", "................", "................", "................",
      "................", "................", "................", "................",
      "................", "................", "................", "................"}},
    {51,
     16,
     5,
     1,
     {"#...#...#...#...", "#...#...#...#...", "..#...#...#...#.", "..#...#...#...#.",
      "#...#...#...#..."}},
    {51,
     16,
     5,
     3,
     {"###.###.###.###.", "###.###.###.###.", "#.###.###.###.##", "#.###.###.###.##",
      "###.###.###.###."}},
    {52,
     16,
     6,
     1,
     {"##..##..##..##..", "................", "..##..##..##..##", "................",
      "##..##..##..##..", "................"}},
    {52,
     16,
     6,
     3,
     {"################", "##..##..##..##..", "################", "..##..##..##..##",
      "################", "##..##..##..##.."}},
    {57, 2, 8, 1, {"^^", "^^", "..", "..", "..", "..", "..", ".."}},
    {58, 2, 8, 1, {"..", "..", "..", "..", "..", "..", "vv", "##"}},
    {60, 2, 8, 1, {"..", "..", "..", "##", "^^", "..", "..", ".."}},
    {61, 10, 2, 4, {".......#..", ".......#.."}},
    {61, 10, 2, 12, {".....###..", ".....###.."}},
    {63, 8, 3, 1, {".....^..", ".......^", "........"}},
    {63, 8, 3, 4, {".^......", "...^....", ".....#.#"}},
    {63, 8, 3, 12, {"...^....", ".....#.#", "########"}},
    {65, 8, 2, 3, {"###..###", "###..###"}},
    {66, 2, 8, 2, {"##", "##", "..", "..", "..", "..", "##", "##"}},
    {69,
     6,
     9,
     2,
     {"<<....", "<<....", "<<....", "<<....", "...>>.", "...>>.", "...>>.", "...>>.", "<<...."}},
    {70, 9, 6, 2, {"^^^^....^", "^^^^....^", ".........", "....vvvv.", "....vvvv.", "........."}},
    {7, 4, 3, 1, {"<<oo", "<<oo", "<<oo"}},
    {8, 3, 4, 1, {"ooo", "ooo", "vvv", "vvv"}},
    {4, 3, 5, 0, {"ooo", "###", "###", "ooo", "ooo"}},
    {4, 3, 5, 1, {"###", "###", "###", "###", "ooo"}},
};

// Each case gets a fresh run, so no picture carries over from the case before.
TEST(EffectSteps, HandCheckedShapes) {
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.code << " " << c.width << "x" << c.height
                                        << " step " << c.step);
        EffectRun run(uint16_t(c.code), c.width, c.height);
        std::string expected;
        for (const char* r : c.rows)
            expected += std::string(r) + "\n";
        EXPECT_EQ(run.to(c.step), expected);
    }
}

// doneAt is the first step that sets done; 0 means the effect finishes on its very first step.
struct DoneCase {
    int code, doneAt;
};

// Every effect on an odd 37 x 23 window over a page of its own size, the window black-grey
// before: the step that finishes, and the pictures after steps 1, 5 and 12 as fixtures
// (fixtures/effects/effect-CC-step-SS.ppm).
const DoneCase kOddWindowCases[] = {
    {0, 0},    {1, 36},  {2, 36},  {3, 18},  {4, 11},   {5, 60},  {6, 36},  {7, 36},   {8, 22},
    {9, 22},   {10, 22}, {11, 36}, {12, 36}, {13, 100}, {14, 36}, {15, 36}, {16, 28},  {17, 18},
    {18, 18},  {19, 4},  {20, 4},  {21, 18}, {22, 18},  {23, 37}, {24, 37}, {25, 37},  {26, 26},
    {27, 18},  {28, 18}, {29, 18}, {30, 18}, {31, 18},  {32, 18}, {33, 23}, {34, 23},  {35, 23},
    {36, 23},  {37, 11}, {38, 11}, {39, 5},  {40, 9},   {41, 64}, {42, 33}, {43, 23},  {44, 23},
    {45, 23},  {46, 46}, {47, 18}, {48, 11}, {49, 64},  {50, 64}, {51, 10}, {52, 10},  {53, 22},
    {54, 22},  {55, 0},  {56, 0},  {57, 11}, {58, 11},  {59, 0},  {60, 11}, {61, 111}, {62, 92},
    {63, 207}, {64, 22}, {65, 18}, {66, 11}, {67, 18},  {68, 0},  {69, 37}, {70, 23},
};

// to() draws cumulatively, so the picture checked at step 5 includes steps 2 to 4 drawn on top of
// step 1.
TEST(EffectSteps, EveryEffectOnAnOddWindow) {
    for (const DoneCase& c : kOddWindowCases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.code);
        EffectRun run(uint16_t(c.code), 37, 23);
        for (int step : {1, 5, 12}) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            run.to(step);
            char name[64];
            std::snprintf(name, sizeof name, "effect-%02d-step-%02d.ppm", c.code, step);
            test::expectPicture(run.surface,
                                std::filesystem::path(LUMIVO_PREVIEW_FIXTURES) / "effects" / name);
        }
        // A second run measures the finishing step from step 0, independent of the fixture run
        // above.
        EffectRun fresh(uint16_t(c.code), 37, 23);
        EXPECT_EQ(fresh.finish(), c.doneAt);
        // Whatever the effect, the finished window shows the page.
        EXPECT_EQ(fresh.surface, fresh.page);
    }
}

// Growing shapes skip the pixels the page already revealed; that must leave exactly what
// drawing every step in full leaves, at every step and on every size.
TEST(EffectSteps, RevealCacheChangesNoPixel) {
    const int sizes[][2] = {{37, 23}, {16, 12}, {9, 40}, {5, 3}, {1, 1}, {3, 1}, {64, 8}};
    // Every effect number is checked, including numbers that fall back to the code-0 function.
    for (int code = 0; code <= kMaxEffectNumber; ++code) {
        for (const auto& sz : sizes) {
            SCOPED_TRACE(testing::Message() << "effect " << code << " " << sz[0] << "x" << sz[1]);
            EffectRun cached(uint16_t(code), sz[0], sz[1]);
            EffectRun plain(uint16_t(code), sz[0], sz[1]);
            // The 400-step bound stops an effect that never finishes; the loop otherwise ends only
            // once both runs are done.
            for (int n = 0; n < 400 && !(cached.win.done && plain.win.done); ++n) {
                cached.step();
                // The cache is off only around the plain run's step and is switched back on at
                // once, so the cached run and later tests keep it.
                setRevealCacheEnabled(false);
                plain.step();
                setRevealCacheEnabled(true);
                // ASSERT stops this size at the first differing step, so the message names where
                // the two runs diverge.
                ASSERT_EQ(cached.surface, plain.surface) << "step " << n;
            }
            EXPECT_EQ(cached.doneAt, plain.doneAt);
        }
    }
}

TEST(EffectSteps, TinyAndEmptyWindowsReachTheFinalCopy) {
    // Windows of width or height 0, 1 or 3 and pages larger or smaller than the window: every
    // effect finishes and never touches memory outside its pictures (checked under asan).
    const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {3, 3}, {1, 7}, {7, 1}, {3, 9}};
    // Codes up to 75 go past the list to cover the fallback for unlisted numbers.
    for (int code = 0; code <= 75; ++code) {
        for (const auto& sz : sizes) {
            // Scale 0 gives an empty page, 1 a page the window's size, and 3 a page three times
            // larger in each direction.
            for (int pageScale : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << code << " " << sz[0] << "x" << sz[1]);
                EffectRun run(uint16_t(code), sz[0], sz[1], sz[0] * pageScale, sz[1] * pageScale);
                // finish returns -1 when done never comes within 1000 steps, so any result of 0 or
                // more means the effect finished.
                EXPECT_GE(run.finish(1000), 0);
            }
        }
    }
}

TEST(EffectSteps, EdgeCases) {
    // Below 8 pixels the cells of the mosaics and slewings are empty until the final copy.
    for (int code : {41, 42, 49, 50}) {
        // At width 7 no whole 8-pixel cell fits, so every step before the last draws nothing new.
        EffectRun run(uint16_t(code), 7, 20);
        const std::string black = run.to(1);
        // 42 finishes at 33 and the others at 64, so the picture must stay as at step 1 until just
        // before the final copy.
        EXPECT_EQ(run.to(code == 42 ? 32 : 63), black) << code;
        EXPECT_EQ(run.finish(), code == 42 ? 33 : 64);
    }
    // Zebra cross with K = 0: clears at step 0, whole page at step 1.
    for (auto [code, w, h] : {std::tuple{39, 9, 3}, std::tuple{40, 3, 9}}) {
        // On these sizes the first step clears the window to the same pixels as a freshly made
        // surface.
        EffectRun run(uint16_t(code), w, h);
        run.step();
        EXPECT_EQ(run.surface, Surface(w, h));
        EXPECT_EQ(run.finish(), 1);
    }
    // "Open horizontal" on an odd width reveals the last column at step cx.
    {
        // Columns open in pairs around the centre, and the leftover column comes at step width /
        // 2: 9 / 2 = 4 here, as 37 / 2 = 18 in the odd-window table.
        EffectRun run(3, 9, 2);
        EXPECT_EQ(run.to(3), test::rows({"########o", "########o"}));
        EXPECT_EQ(run.finish(), 4);
        EXPECT_EQ(run.surface, run.page);
    }
    // "Blink" shows the page at its last step.
    {
        // Blink keeps the window black through at least step 19 and ends at step 100.
        EffectRun run(13, 4, 2);
        EXPECT_EQ(run.to(19), test::rows({"....", "...."}));
        EXPECT_EQ(run.finish(), 100);
        EXPECT_EQ(run.surface, run.page);
    }
    // Codes 55, 56, 59, 68 and above 70 play as "Instant".
    for (uint16_t code : std::initializer_list<uint16_t>{55, 56, 59, 68, 71, 200, 0x7FFF}) {
        // Each of these finishes at step 0 with the page fully shown.
        EffectRun run(code, 5, 5);
        EXPECT_EQ(run.finish(), 0) << code;
        EXPECT_EQ(run.surface, run.page);
    }
    // "Snow fall" on a page one row high completes at step 9.
    {
        // A one-row page under a four-row window finishes at step 9, against 207 for the 37 x 23
        // window.
        EffectRun run(63, 16, 4, 16, 1);
        EXPECT_EQ(run.finish(), 9);
    }
}

TEST(EffectSteps, ScrollNarrowerThanTheWindowThenItsBlankPage) {
    // "Scroll left" of a 3-pixel page through a 6-pixel window ends after 3 steps with the
    // earlier picture still on the left; the blank page then scrolls 6 columns of BGCOLOR.
    EffectRun run(11, 6, 2, 3, 2);
    // Steps 0 to 2 each scroll one column, so a 3-pixel page is done at step 2.
    EXPECT_EQ(run.finish(), 2);
    // Page columns 0 to 2 sit at x = 3 to 5 and read '>' because their red values are below x.
    EXPECT_EQ(mask(run.surface), test::rows({"ooo>>>", "ooo>>>"}));
    // The blank page is 6 wide, so it scrolls the whole window; startPage restarts the step
    // function, and doneAt is cleared so finish reports this page's own end.
    run.win.pageBlank = true;
    run.win.background = Rgb{1, 2, 3};
    run.win.pageWidth = 6;
    run.fn = startPage(run.win, 6, 0);
    run.doneAt = -1;
    // Two steps have run: the old picture moved two columns left and two background columns came
    // in on the right.
    EXPECT_EQ(run.to(1), test::rows({"o>>>bb", "o>>>bb"}));
    // Six blank columns take steps 0 to 5, leaving the whole window background.
    EXPECT_EQ(run.finish(), 5);
    EXPECT_EQ(mask(run.surface), test::rows({"bbbbbb", "bbbbbb"}));

    // "Scroll up" of a strip taller than the window runs for the strip's height.
    EffectRun up(10, 4, 3, 4, 10);
    EXPECT_EQ(up.finish(), 9);
    // "Scroll right" reads the strip from its right end.
    EffectRun right(12, 3, 1, 8, 1);
    // After one step the window's first pixel is page column 7, the right end of the 8-wide strip.
    right.step();
    EXPECT_EQ(right.surface.pixel(0, 0), (Rgb{7, 0, 200}));
    EXPECT_EQ(right.finish(), 7);
}

} // namespace
} // namespace lumivo::effects
