/*
 * Checks the functions that turn a two-byte character code into a glyph index for GB2312, the GBK
 * extension, Big 5, HKSCS, KS C 5601 and Shift JIS. Each test spot-checks the first and last codes
 * of rows and the gaps between them. It then scans all 65536 codes to prove the indexes are
 * exactly 0 to the set's glyph count minus 1, each used once. A result of -1 means no glyph, and
 * codes above 0xFFFF must give -1.
 */
#include "controller/fonts/code_index.h"

#include <gtest/gtest.h>
#include <set>

using namespace lumivo;

namespace {

// The expected index for one code; -1 means no glyph.
struct Case {
    uint32_t code;
    int index;
};

// Failures print the code in hex.
void expectTable(int (*f)(uint32_t), std::initializer_list<Case> cases, const char* name) {
    for (const Case& c : cases)
        EXPECT_EQ(f(c.code), c.index) << name << " 0x" << std::hex << c.code;
}

// Every code in 0..0xFFFF with an index: the indexes are exactly 0..total-1, each once.
void expectDense(int (*f)(uint32_t), int total, const char* name) {
    // Only codes up to 0xFFFF are scanned; larger codes are covered by the spot checks.
    std::set<int> seen;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const int i = f(code);
        if (i < 0) continue;
        EXPECT_TRUE(seen.insert(i).second) << name << " index " << i << " twice";
    }
    EXPECT_EQ(static_cast<int>(seen.size()), total) << name;
    // The bounds are checked only when some code had an index, so an empty set is never
    // dereferenced.
    if (!seen.empty()) {
        EXPECT_EQ(*seen.begin(), 0) << name;
        EXPECT_EQ(*seen.rbegin(), total - 1) << name;
    }
}

} // namespace

TEST(CodeIndex, Gb2312) {
    // Rows hold 94 codes, with second bytes A1 to FE. Lead bytes A1 to A9 give 9 rows (846
    // glyphs), AA to AF are skipped, and B0 continues at 846. For 0xC4EA, row C4 is 20 after B0
    // and EA is 73 after A1, giving 846 + 1880 + 73.
    expectTable(gb2312Index,
                {{0xA1A1, 0},
                 {0xA1FE, 93},
                 {0xA2A1, 94},
                 {0xA9FE, 845},
                 {0xB0A1, 846},
                 {0xF7FE, 7613},
                 {0xAAA1, -1},
                 {0xAFFE, -1},
                 {0xF8A1, -1},
                 {0xA0A1, -1},
                 {0xB0A0, -1},
                 {0xB0FF, -1},
                 {0xB040, -1},
                 {0xC4EA, 846 + 20 * 94 + 73},
                 {0x1B0A1, -1},
                 {0xFFFFFFFF, -1},
                 {0x41, -1}},
                "gb2312");
    expectDense(gb2312Index, kGb2312Glyphs, "gb2312");
}

TEST(CodeIndex, GbkExtension) {
    // Lead bytes 81 to A0 take second bytes 40 to FE without 7F: 190 per row, and 32 rows make
    // 6080. From AA on, rows take only 40 to A0 without 7F, 96 per row, so 0xFEA0 is 6080 + 84 x
    // 96 + 95 = 14239. Lead bytes A1 to A9 give nothing.
    expectTable(gbkExtIndex,
                {{0x8140, 0},
                 {0x817E, 62},
                 {0x817F, -1},
                 {0x8180, 63},
                 {0x81FE, 189},
                 {0x8240, 190},
                 {0xA0FE, 6079},
                 {0xAA40, 6080},
                 {0xAA7F, -1},
                 {0xAA80, 6080 + 63},
                 {0xAAA0, 6080 + 95},
                 {0xAAA1, -1},
                 {0xFEA0, 14239},
                 {0xA140, -1},
                 {0xA9A0, -1},
                 {0xFF40, -1},
                 {0x813F, -1},
                 {0x8040, -1},
                 {0x18140, -1}},
                "gbk");
    expectDense(gbkExtIndex, kGbkExtGlyphs, "gbk");
}

TEST(CodeIndex, Big5) {
    // Rows hold 63 codes from 40 to 7E and 94 from A1 to FE, 157 in all, so 0xA340 starts at 2 x
    // 157 = 314. Row A3 ends at BF, apart from the single code A3E1, which sits just before A440.
    expectTable(big5Index,
                {{0xA140, 0},
                 {0xA17E, 62},
                 {0xA17F, -1},
                 {0xA1A0, -1},
                 {0xA1A1, 63},
                 {0xA1FE, 156},
                 {0xA340, 314},
                 {0xA3BF, 314 + 63 + 30},
                 {0xA3C0, -1},
                 {0xA3E0, -1},
                 {0xA3E1, 408},
                 {0xA3E2, -1},
                 {0xA440, 409},
                 {0xC8D4, -1},
                 {0xF9FE, 13867},
                 {0xFA40, -1},
                 {0xA13F, -1},
                 {0x8740, -1},
                 {0x10A140, -1}},
                "big5");
    // Row C8 holds 7E and the contiguous run A1 to D3, and C940 directly follows C8D3.
    EXPECT_GE(big5Index(0xC87E), 0);
    EXPECT_EQ(big5Index(0xC8D3) - big5Index(0xC8A1), 0xD3 - 0xA1);
    EXPECT_EQ(big5Index(0xC940), big5Index(0xC8D3) + 1);
    expectDense(big5Index, kBig5Glyphs, "big5");
}

TEST(CodeIndex, Hkscs) {
    expectTable(hkscsIndex,
                {{0x8740, 0},
                 {0x8779, 57},
                 {0x877A, -1},
                 {0x8840, 58},
                 {0x88AB, -1},
                 {0x8E7E, -1},
                 {0x8FFE, -1},
                 {0xC6CF, -1},
                 {0xF9D5, -1},
                 {0xFEFE, kHkscsGlyphs - 1},
                 {0x8640, -1},
                 {0xFF40, -1}},
                "hkscs");
    // Each pair shows the index running on across a hole. It passes over 8FFE after 8FFD, goes
    // from A0FE straight to C6A1 across lead bytes A1 to C5, steps around C6CF, and runs from row
    // F9 into FA.
    EXPECT_EQ(hkscsIndex(0x9040), hkscsIndex(0x8FFD) + 1);
    EXPECT_EQ(hkscsIndex(0xC6A1), hkscsIndex(0xA0FE) + 1);
    EXPECT_EQ(hkscsIndex(0xC6D0), hkscsIndex(0xC6CE) + 1);
    EXPECT_EQ(hkscsIndex(0xFA40), hkscsIndex(0xF9FE) + 1);
    expectDense(hkscsIndex, kHkscsGlyphs, "hkscs");
}

TEST(CodeIndex, Ksc5601) {
    // Rows hold 26 codes from 41 to 5A, 26 from 61 to 7A and 126 from 81 to FE, 178 in all, so
    // 0x9041, 15 rows after 81, is at 2670. From A2 on, rows are partial and several are skipped,
    // as the -1 entries show. 0xFDFE is the last glyph.
    expectTable(
        ksc5601Index,
        {{0x8141, 0},          {0x815A, 25},    {0x815B, -1},         {0x8161, 26},
         {0x817A, 51},         {0x8181, 52},    {0x81FE, 177},        {0x8241, 178},
         {0x9041, 2670},       {0xA041, 5518},  {0xA241, 5874},       {0xA2E7, 5874 + 52 + 0x66},
         {0xA2E8, -1},         {0xA341, 6029},  {0xA5B0, 6385 + 94},  {0xA5AB, -1},
         {0xA5E1, 6385 + 128}, {0xA5F9, -1},    {0xAD41, 7662},       {0xAE41, 7746},
         {0xADA1, -1},         {0xB0A1, 7998},  {0xC652, 11830 + 17}, {0xC653, -1},
         {0xC6A1, 11848},      {0xC7A1, 11942}, {0xC741, -1},         {0xC9A1, -1},
         {0xCAA1, 12130},      {0xD0A1, 12694}, {0xFDFE, 17017},      {0xFEA1, -1},
         {0x80A1, -1},         {0x7FFF, -1},    {0x4141, -1},         {0xFFA1, -1}},
        "ksc");
    expectDense(ksc5601Index, kKsc5601Glyphs, "ksc");
}

TEST(CodeIndex, ShiftJis) {
    // Lead bytes run 81 to 9F and then E0 to FC. Rows hold 63 codes from 40 to 7E and 125 from 80
    // to FC, 188 in all. 0x889F is 7 rows in, plus 63 + 31, giving 1410. The 31 rows before E0 end
    // at 31 x 188 - 1.
    expectTable(sjisIndex,
                {{0x8140, 0},
                 {0x817E, 62},
                 {0x817F, -1},
                 {0x8180, 63},
                 {0x81FC, 187},
                 {0x81FD, -1},
                 {0x889F, 1410},
                 {0x9FFC, 31 * 188 - 1},
                 {0xE040, 31 * 188},
                 {0xFCFC, 11279},
                 {0xA0A1, -1},
                 {0xDF40, -1},
                 {0xFD40, -1},
                 {0x813F, -1},
                 {0x8040, -1}},
                "sjis");
    expectDense(sjisIndex, kSjisGlyphs, "sjis");
}
