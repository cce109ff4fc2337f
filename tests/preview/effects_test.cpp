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

TEST(EffectList, OrderNamesAndIndexOf) {
    EXPECT_EQ(effectEntry(0).code, 0x8000);
    EXPECT_EQ(effectEntry(0).name, "Random");
    EXPECT_EQ(effectEntry(13).code, 14);
    EXPECT_EQ(effectEntry(13).name, "Scroll left continuously");
    EXPECT_EQ(effectEntry(54).name, "Scroll up continuously)");
    EXPECT_EQ(effectEntry(67).code, 70);
    EXPECT_EQ(effectEntry(68).code, 0x8000); // outside the list: entry 0
    EXPECT_EQ(effectEntry(-1).code, 0x8000);
    std::set<uint16_t> codes;
    for (int i = 0; i < kEffectListCount; ++i) {
        codes.insert(effectEntry(i).code);
        EXPECT_EQ(indexOf(effectEntry(i).code), i);
    }
    EXPECT_EQ(codes.size(), 68u);
    for (uint16_t missing : {55, 56, 59, 68, 71, 0x8001})
        EXPECT_EQ(indexOf(missing), -1);
}

TEST(EffectList, ClassesAndLayoutIgnoreTheRandomFlag) {
    struct Row {
        uint16_t number;
        bool continuous, horizontal, vertical, rightward, plain;
        int layout;
    };
    const Row rows[] = {
        {10, false, false, true, false, true, 2},  {11, false, true, false, false, true, 1},
        {12, false, true, false, true, true, 1},   {13, false, false, false, false, false, 0},
        {14, true, true, false, false, false, 1},  {15, true, true, false, true, false, 1},
        {53, true, false, true, false, false, 2},  {54, true, false, true, false, false, 2},
        {64, false, false, true, false, true, 2},  {9, false, false, false, false, false, 0},
        {0, false, false, false, false, false, 0},
    };
    for (const Row& r : rows) {
        for (uint16_t code : {r.number, uint16_t(r.number | 0x8000)}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(isContinuousScroll(code), r.continuous);
            EXPECT_EQ(isHorizontalScroll(code), r.horizontal);
            EXPECT_EQ(isVerticalScroll(code), r.vertical);
            EXPECT_EQ(isRightwardScroll(code), r.rightward);
            EXPECT_EQ(isPlainScroll(code), r.plain);
            EXPECT_EQ(isAnyScroll(code), r.horizontal || r.vertical);
            EXPECT_EQ(layoutMode(code), r.layout);
        }
    }
}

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
    EXPECT_EQ(pool.size(), 57u);
    for (int absent : {0, 10, 11, 12, 13, 14, 15, 53, 54, 55, 56, 59, 64, 68}) {
        EXPECT_EQ(pool.count(absent), 0u) << absent;
    }
}

TEST(RandomDraw, ReproducibleWithAFixedTimeAndRunningTotal) {
    // Worked by hand: seed 1000 -> state 216544011 -> r = 3304 -> entry 55 of the pool (69).
    // Then seed 1000 + 3304 -> r = 14093 -> entry 14 (21).
    setRandomRunningTotal(0);
    EXPECT_EQ(drawRandomEffect(1000), 0x8000 | 69);
    EXPECT_EQ(randomRunningTotal(), 3304u);
    EXPECT_EQ(drawRandomEffect(1000), 0x8000 | 21);
    EXPECT_EQ(randomRunningTotal(), 3304u + 14093u);

    // pickEffect redraws for every page and keeps the flag so that the next page draws anew.
    setRandomRunningTotal(0);
    EffectWindow w;
    Surface s(8, 8);
    w.surface = &s;
    w.code = 0x8000;
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 0x8000 | 69);
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 0x8000 | 21);
    w.code = 5;
    pickEffect(w, 6, 1000);
    EXPECT_EQ(w.code, 5); // no flag, no draw
    EXPECT_EQ(randomRunningTotal(), 3304u + 14093u);
}

TEST(RandomDraw, OtherScreenTypesPlayDrawsAbove15AsInstant) {
    setRandomRunningTotal(0);
    EffectWindow w;
    Surface s(8, 8);
    w.surface = &s;
    w.code = 0x8000;
    const EffectStep fn = pickEffect(w, 1, 1000); // draws 69 as on any screen
    EXPECT_EQ(w.code, 0x8000 | 69);
    EXPECT_EQ(fn, stepFunction(0, 6));
    EXPECT_EQ(stepFunction(15, 1), stepFunction(15, 6));
    EXPECT_NE(stepFunction(16, 6), stepFunction(0, 6));
    EXPECT_EQ(stepFunction(16, 3), stepFunction(0, 6));
    for (int code : {55, 56, 59, 68, 71, 0x7FFF, -4})
        EXPECT_EQ(stepFunction(code, 7), stepFunction(0, 7));
}

TEST(EffectTables, SpiralsMosaicAndPhases) {
    const auto& out = outwardSpiral();
    const Cell start[] = {{3, 3}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3},
                          {2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(out[size_t(i + 1)].col, start[i].col) << i;
        EXPECT_EQ(out[size_t(i + 1)].row, start[i].row) << i;
    }
    EXPECT_EQ(out[62].col, 2);
    EXPECT_EQ(out[62].row, 7);
    EXPECT_EQ(out[63].col, 1);
    EXPECT_EQ(out[63].row, 7);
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
    std::set<int> outward{7 * 8 + 0};
    for (int n = 1; n < 64; ++n)
        outward.insert(out[size_t(n)].row * 8 + out[size_t(n)].col);
    EXPECT_EQ(outward.size(), 64u);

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

TEST(EffectPrimitives, CopyClipsToBothPicturesAndFillsWhileBlank) {
    Surface s(6, 4, test::kBefore);
    const Surface page = test::coordinatePage(3, 3);
    EffectWindow w;
    w.surface = &s;
    w.page = &page;
    copy(w, -1, -1, 0, 0, 10, 10); // page (1, 1) lands at (0, 0), clipped by the 3 x 3 page
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooooo", "oooooo"}));
    copy(w, 4, 2, 2, 2, 100, 100);
    copy(w, 0, 0, -5, 0, 2, 2);  // wholly outside the page
    copy(w, 2, 0, 0, 0, 0, 3);   // zero width
    copy(w, 0, 0, 0, 0, -3, -3); // negative sizes
    copy(w, 2000000000, 0, 0, 0, 2000000000, 1);
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooo>o", "oooooo"}));
    w.pageBlank = true;
    w.background = Rgb{1, 2, 3};
    copy(w, 5, 3, 0, 0, 9, 9);
    EXPECT_EQ(s.pixel(5, 3), (Rgb{1, 2, 3}));
    EXPECT_EQ(mask(s), test::rows({"??oooo", "??oooo", "oooo>o", "ooooob"}));
}

TEST(EffectPrimitives, MaskedRowsAndShifts) {
    Surface s(10, 3, test::kBefore);
    const Surface page = test::coordinatePage(10, 3);
    EffectWindow w;
    w.surface = &s;
    w.page = &page;
    maskedRowCopy(w, 0, 0, 0x81); // columns 0, 7 and 8
    maskedRowCopy(w, 1, 2, 0x20); // column 2 from row 2
    maskedRowCopy(w, 2, 3, 0xFF); // no page row 3: nothing drawn
    maskedRowCopy(w, 5, 0, 0xFF); // no window row 5
    EXPECT_EQ(mask(s), test::rows({"#......##.", "..^.......", "oooooooooo"}));
    shiftLeft(w);
    EXPECT_EQ(mask(s).substr(0, 11), "......<<..\n");
    shiftRight(w);
    shiftRight(w);
    EXPECT_EQ(mask(s).substr(0, 11), "........>>\n"); // freed columns turn black
    Surface t(2, 3);
    t.setPixel(0, 0, Rgb{9, 9, 9});
    t.setPixel(0, 2, Rgb{5, 5, 5});
    w.surface = &t;
    shiftUp(w);
    EXPECT_EQ(t.pixel(0, 1), (Rgb{5, 5, 5}));
    EXPECT_EQ(t.pixel(0, 2), (Rgb{5, 5, 5})); // the freed row keeps its pixels
    shiftDown(w);
    EXPECT_EQ(t.pixel(0, 0), Rgb{});
    EXPECT_EQ(t.pixel(0, 2), (Rgb{5, 5, 5}));
    EXPECT_EQ(stepFunction(3, 6)(nullptr), -1);
    EffectWindow none;
    EXPECT_EQ(stepFunction(42, 6)(&none), -1);
}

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

struct HashCase {
    int code, doneAt;
    uint64_t at[3]; // after steps 1, 5 and 12
};

// Every effect on an odd 37 x 23 window over a page of its own size, the window black-grey
// before: whole-surface hashes at chosen steps and the step that finishes.
const HashCase kHashCases[] = {
    {0, 0, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {1, 36, {0xf54c0ff1b17dbf1dull, 0xe844db8dafaa0f81ull, 0xc6609b68522da7eaull}},
    {2, 36, {0xf1bad593b9274bcfull, 0x04f9f5513bedc683ull, 0x8bda2d3320f6fb22ull}},
    {3, 18, {0x684174696cd6723aull, 0x9539b0b9a09ffffaull, 0xa5be768199ff6d97ull}},
    {4, 11, {0x66351db5a6a9ef82ull, 0x3e50f3589fef27a2ull, 0x1608a6e7d75a21aaull}},
    {5, 60, {0x1c69f2ffd941a452ull, 0x1d8e95d6a5d879f2ull, 0xd82c5ab74c59c603ull}},
    {6, 36, {0x6d69978d05b08eebull, 0xf25133f8383c5853ull, 0x48b918021ea1cdaaull}},
    {7, 36, {0x4bdd42d43fbd70edull, 0x0dce28481236d58dull, 0x25e045ae40086132ull}},
    {8, 22, {0x9e1e7a48c670ec51ull, 0x550ff8d7038df555ull, 0xf5bfd2ed1d2c20c9ull}},
    {9, 22, {0x686151f64b94d977ull, 0xcc3ea16f08b7b6e3ull, 0x798bfc156b9fc273ull}},
    {10, 22, {0x9e1e7a48c670ec51ull, 0x550ff8d7038df555ull, 0xf5bfd2ed1d2c20c9ull}},
    {11, 36, {0x6d69978d05b08eebull, 0xf25133f8383c5853ull, 0x48b918021ea1cdaaull}},
    {12, 36, {0x4bdd42d43fbd70edull, 0x0dce28481236d58dull, 0x25e045ae40086132ull}},
    {13, 100, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0xa055076fb8c3af33ull}},
    {14, 36, {0x6d69978d05b08eebull, 0xf25133f8383c5853ull, 0x48b918021ea1cdaaull}},
    {15, 36, {0x4bdd42d43fbd70edull, 0x0dce28481236d58dull, 0x25e045ae40086132ull}},
    {16, 28, {0x267443a7f948c6ebull, 0x18cbfcbf38651d08ull, 0xaa964e583a368877ull}},
    {17, 18, {0x9af22df78e55705aull, 0x5cf21623e52aaeb8ull, 0xd27dd3926586976aull}},
    {18, 18, {0x824c257121a24a39ull, 0x986d69337dc595dfull, 0xf09b4ff5f753a14dull}},
    {19, 4, {0xf364b8dee956aba7ull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {20, 4, {0x55946e9688778732ull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {21, 18, {0xa055076fb8c3af33ull, 0xae2945db723e8fdfull, 0xb3ac1358d04c5413ull}},
    {22, 18, {0xeb0b92f45bb5de0full, 0x8074f43c41ef073bull, 0x730768e4bf99b22full}},
    {23, 37, {0xa055076fb8c3af33ull, 0x9e43c6f595582348ull, 0x791c423ceb0b3c8cull}},
    {24, 37, {0xa055076fb8c3af33ull, 0x747ba49eb7825983ull, 0x0616f9dc7cdd409full}},
    {25, 37, {0xa055076fb8c3af33ull, 0x1ad7d4b3630eab2cull, 0x5c560c32d83ad650ull}},
    {26, 26, {0x9d0a21212aa814d8ull, 0x3c4296b3baacc20cull, 0xf0b59460cb241894ull}},
    {27, 18, {0x6275bab03e4d8687ull, 0x567ecf819fc27c15ull, 0xe3567da5f62f26b1ull}},
    {28, 18, {0x6690a7014f2f15edull, 0x89934e62b73b9b8bull, 0x112929c1acd22981ull}},
    {29, 18, {0xa456bf0b1877dd91ull, 0x33adf45622e44fbbull, 0xfcdc6b0fc458e79bull}},
    {30, 18, {0x6511c800ca1ee95full, 0xc01cc05319943ca9ull, 0x5c18e77ea4b89513ull}},
    {31, 18, {0x793adf9b6806ef69ull, 0x2a50ca00d7136bcfull, 0xf89be754c2e4f395ull}},
    {32, 18, {0x2c8b01210e2a9809ull, 0xeef221aeecd2be73ull, 0x28360d85a7199f61ull}},
    {33, 23, {0xa8d46bfd505e6bb1ull, 0xd01c620bf3faadcbull, 0xf41208c2c3138923ull}},
    {34, 23, {0xd3b4532440e37f8dull, 0xf77de0d2386be3abull, 0xb6da4f9493767b17ull}},
    {35, 23, {0x80dab9d00e7b4297ull, 0x68028702d27125bbull, 0xabcd62cafafad147ull}},
    {36, 23, {0xa054cf6fb8c3500bull, 0xe6082d1700224c53ull, 0xe1541b07940e04d3ull}},
    {37, 11, {0xe3e2f78eeeac3fe3ull, 0x0c950184b6cb4bebull, 0x1608a6e7d75a21aaull}},
    {38, 11, {0x277beb7434741137ull, 0x9ed8d8aba82916b0ull, 0x1608a6e7d75a21aaull}},
    {39, 5, {0xb34dccd3ba30da52ull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {40, 9, {0x1301cdda5d887060ull, 0xcc60b0f7416c9057ull, 0x1608a6e7d75a21aaull}},
    {41, 64, {0xbcbdaebc930f106bull, 0xc8b70b1309086fc7ull, 0xebddb93f8289405full}},
    {42, 33, {0xa055076fb8c3af33ull, 0xa055076fb8c3af33ull, 0xf0aa611c05729d73ull}},
    {43, 23, {0x6eed470ba30663b9ull, 0xc9019d3990de0bd9ull, 0x49f0f4c43c3a8982ull}},
    {44, 23, {0x0eb51dd65f7b5899ull, 0x54fb0e90b2683925ull, 0x15e0e0ca4c07c49bull}},
    {45, 23, {0xb7a35192b1a37462ull, 0x7d0a0c70d3a0e511ull, 0xf790c168a93f26a1ull}},
    {46, 46, {0xa055076fb8c3af33ull, 0xea988c4a32d288cbull, 0xd78c12e5501025a4ull}},
    {47, 18, {0x35af4a14f559a9dcull, 0x736d0da0eedc650cull, 0xae454cb10f3f9d7bull}},
    {48, 11, {0x8da239dffb32a44aull, 0xb55d50afaedafb22ull, 0x1608a6e7d75a21aaull}},
    {49, 64, {0xddd183c147e4a277ull, 0xb78a17ec73fc794bull, 0x9a80b415368c703full}},
    {50, 64, {0xe595ce16997e3063ull, 0xe9795aeb292ab4abull, 0x7747ebe2ea72a913ull}},
    {51, 10, {0x55594d145a43c42bull, 0xf5b682e7973bf579ull, 0x1608a6e7d75a21aaull}},
    {52, 10, {0xa247c463cfcd0769ull, 0xf5b682e7973bf579ull, 0x1608a6e7d75a21aaull}},
    {53, 22, {0x9e1e7a48c670ec51ull, 0x550ff8d7038df555ull, 0xf5bfd2ed1d2c20c9ull}},
    {54, 22, {0x686151f64b94d977ull, 0xcc3ea16f08b7b6e3ull, 0x798bfc156b9fc273ull}},
    {55, 0, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {56, 0, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {57, 11, {0x4c8371b36c21dcf6ull, 0xda4d6cea956ac806ull, 0x1608a6e7d75a21aaull}},
    {58, 11, {0x634d31e05f630a7cull, 0xa9cc894e9767651cull, 0x1608a6e7d75a21aaull}},
    {59, 0, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {60, 11, {0x7b6a0940946a9fbeull, 0x671878bd11c8f50eull, 0x1608a6e7d75a21aaull}},
    {61, 111, {0xa055076fb8c3af33ull, 0x0b4da07785b2d549ull, 0x72eee8db35875983ull}},
    {62, 92, {0xa055076fb8c3af33ull, 0x44cff6912c54baceull, 0x51452d2a786e3713ull}},
    {63, 207, {0x7a02cd650d3ef6f3ull, 0x21eb521a0d1a4cadull, 0x7f630b0f3f6644e1ull}},
    {64, 22, {0x686151f64b94d977ull, 0xcc3ea16f08b7b6e3ull, 0x798bfc156b9fc273ull}},
    {65, 18, {0xeb0b92f45bb5de0full, 0x75109ea8eac21837ull, 0xb8f635dc23da901bull}},
    {66, 11, {0x0e4ff1aa74fa1431ull, 0xff557d1ee20d8bc1ull, 0x1608a6e7d75a21aaull}},
    {67, 18, {0x353df16bc1121d17ull, 0x7593f989581f67a4ull, 0x3ccd47649b4a829bull}},
    {68, 0, {0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull, 0x1608a6e7d75a21aaull}},
    {69, 37, {0x062926e05f4ff5b8ull, 0x48e5c0f8aa7af3d8ull, 0x2f6f9e8e4318e573ull}},
    {70, 23, {0x01bd84d266f2f943ull, 0x3f81b75ea6c23febull, 0xcfe528557502c6bfull}},
};

TEST(EffectSteps, EveryEffectOnAnOddWindow) {
    for (const HashCase& c : kHashCases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.code);
        EffectRun run(uint16_t(c.code), 37, 23);
        const int at[3] = {1, 5, 12};
        for (int i = 0; i < 3; ++i) {
            run.to(at[i]);
            EXPECT_EQ(surfaceHash(run.surface), c.at[i]) << "step " << at[i];
            char name[64];
            std::snprintf(name, sizeof name, "effect-%02d-step-%02d.ppm", c.code, at[i]);
            const std::filesystem::path path =
                std::filesystem::path(LUMIVO_PREVIEW_FIXTURES) / "effects" / name;
            test::expectPicture(run.surface, path);
            Surface fixture;
            ASSERT_TRUE(test::parseFixturePpm(test::readFile(path), fixture));
            EXPECT_EQ(surfaceHash(fixture), c.at[i]) << path;
        }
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
    for (int code = 0; code <= kMaxEffectNumber; ++code) {
        for (const auto& sz : sizes) {
            SCOPED_TRACE(testing::Message() << "effect " << code << " " << sz[0] << "x" << sz[1]);
            EffectRun cached(uint16_t(code), sz[0], sz[1]);
            EffectRun plain(uint16_t(code), sz[0], sz[1]);
            for (int n = 0; n < 400 && !(cached.win.done && plain.win.done); ++n) {
                cached.step();
                setRevealCacheEnabled(false);
                plain.step();
                setRevealCacheEnabled(true);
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
    for (int code = 0; code <= 75; ++code) {
        for (const auto& sz : sizes) {
            for (int pageScale : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << code << " " << sz[0] << "x" << sz[1]);
                EffectRun run(uint16_t(code), sz[0], sz[1], sz[0] * pageScale, sz[1] * pageScale);
                EXPECT_GE(run.finish(1000), 0);
            }
        }
    }
}

TEST(EffectSteps, EdgeCases) {
    // Below 8 pixels the cells of the mosaics and slewings are empty until the final copy.
    for (int code : {41, 42, 49, 50}) {
        EffectRun run(uint16_t(code), 7, 20);
        const std::string black = run.to(1);
        EXPECT_EQ(run.to(code == 42 ? 32 : 63), black) << code;
        EXPECT_EQ(run.finish(), code == 42 ? 33 : 64);
    }
    // Zebra cross with K = 0: clears at step 0, whole page at step 1.
    for (auto [code, w, h] : {std::tuple{39, 9, 3}, std::tuple{40, 3, 9}}) {
        EffectRun run(uint16_t(code), w, h);
        run.step();
        EXPECT_EQ(run.surface, Surface(w, h));
        EXPECT_EQ(run.finish(), 1);
    }
    // "Open horizontal" on an odd width reveals the last column at step cx.
    {
        EffectRun run(3, 9, 2);
        EXPECT_EQ(run.to(3), test::rows({"########o", "########o"}));
        EXPECT_EQ(run.finish(), 4);
        EXPECT_EQ(run.surface, run.page);
    }
    // "Blink" shows the page at its last step.
    {
        EffectRun run(13, 4, 2);
        EXPECT_EQ(run.to(19), test::rows({"....", "...."}));
        EXPECT_EQ(run.finish(), 100);
        EXPECT_EQ(run.surface, run.page);
    }
    // Codes 55, 56, 59, 68 and above 70 play as "Instant".
    for (uint16_t code : {55, 56, 59, 68, 71, 200, 0x7FFF}) {
        EffectRun run(code, 5, 5);
        EXPECT_EQ(run.finish(), 0) << code;
        EXPECT_EQ(run.surface, run.page);
    }
    // "Snow fall" on a page one row high completes at step 9.
    {
        EffectRun run(63, 16, 4, 16, 1);
        EXPECT_EQ(run.finish(), 9);
    }
}

TEST(EffectSteps, ScrollNarrowerThanTheWindowThenItsBlankPage) {
    // "Scroll left" of a 3-pixel page through a 6-pixel window ends after 3 steps with the
    // earlier picture still on the left; the blank page then scrolls 6 columns of BGCOLOR.
    EffectRun run(11, 6, 2, 3, 2);
    EXPECT_EQ(run.finish(), 2);
    EXPECT_EQ(mask(run.surface), test::rows({"ooo>>>", "ooo>>>"}));
    run.win.pageBlank = true;
    run.win.background = Rgb{1, 2, 3};
    run.win.pageWidth = 6;
    run.fn = startPage(run.win, 6, 0);
    run.doneAt = -1;
    EXPECT_EQ(run.to(1), test::rows({"o>>>bb", "o>>>bb"}));
    EXPECT_EQ(run.finish(), 5);
    EXPECT_EQ(mask(run.surface), test::rows({"bbbbbb", "bbbbbb"}));

    // "Scroll up" of a strip taller than the window runs for the strip's height.
    EffectRun up(10, 4, 3, 4, 10);
    EXPECT_EQ(up.finish(), 9);
    // "Scroll right" reads the strip from its right end.
    EffectRun right(12, 3, 1, 8, 1);
    right.step();
    EXPECT_EQ(right.surface.pixel(0, 0), (Rgb{7, 0, 200}));
    EXPECT_EQ(right.finish(), 7);
}

} // namespace
} // namespace lumivo::effects
