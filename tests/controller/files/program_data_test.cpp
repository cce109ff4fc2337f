// Program data files checked byte by byte against the layout tables: sizes, offsets, every
// record kind, the block formats, and a decoder that reads them back without trusting them.
#include "controller/files/program_data.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::ctl;

namespace {

// Reads a little-endian 16-bit value. Each char goes through uint8_t first so that bytes above
// 0x7F do not widen with a sign. u32 joins two such halves, the low half first.
unsigned u16(const std::string& b, std::size_t at) {
    return unsigned{static_cast<uint8_t>(b[at])} | (unsigned{static_cast<uint8_t>(b[at + 1])} << 8);
}
uint32_t u32(const std::string& b, std::size_t at) {
    return u16(b, at) | (uint32_t{u16(b, at + 2)} << 16);
}

// Records start from the body of a tagPrgItem built at LEVEL_ACTOR, so each test changes only the
// fields it checks.
tagActorBody actor() {
    tagPrgItem item(LEVEL_ACTOR);
    return item.actor;
}

// A one-window, one-image program on a 64 x 32 COLOR 1 screen.
ProgramData imageProgram(bool background) {
    // Every pixel of the 64 x 32 page is white, so every bit of every one-colour plane row is lit.
    // The optional background reuses the same page as its block.
    ProgramData p;
    p.screenWidth = 64;
    p.screenHeight = 32;
    p.color = 1;
    p.loopCount = 2;
    p.playTime = 30;
    std::vector<uint8_t> white(64 * 32 * 3, 255);
    const RgbView page{white.data(), 64, 32, 64 * 3};
    if (background) {
        p.namesBackground = true;
        p.background = DataBlock{1, PlanesBlock(std::span(&page, 1), 64, 32, 1)};
    }
    p.windows.push_back({0, 1, 0, 0, 64, 32, 1, 0});
    tagActorBody a = actor();
    ItemRecord r;
    // The record is a planes record for model 0x5200 with border 0. Its block index is filled in
    // by BuildProgramDataFile.
    r.bytes = PlanesRecord(a, 0x5200, 0);
    r.block = DataBlock{1, PlanesBlock(std::span(&page, 1), 64, 32, 1)};
    p.records.push_back(r);
    return p;
}

} // namespace

// The table starts are at 16, 20, 24 and 28: windows at 48, records at 64, the index at 80 and
// data at 88. A window record and an item record are 16 bytes each, and an index entry is 8. The
// one block is 10 head bytes plus 32 rows of 64 / 8 = 8 bytes, which is 266. So 88 + 266 = 354.
TEST(ProgramDataFile, OneImageOnAMonoScreenHasTheTableSizes) {
    const std::string f = BuildProgramDataFile(imageProgram(false));
    ASSERT_EQ(f.size(), 354u);
    EXPECT_EQ(f.substr(0, 4), std::string("LP\0\1", 4));
    EXPECT_EQ(u16(f, 4), 1u);      // windows
    EXPECT_EQ(u16(f, 6), 1u);      // block counter
    EXPECT_EQ(u16(f, 8), 0xFFFFu); // no background
    EXPECT_EQ(u16(f, 12), 2u);
    EXPECT_EQ(u16(f, 14), 30u);
    EXPECT_EQ(u32(f, 16), 48u);
    EXPECT_EQ(u32(f, 20), 64u);
    EXPECT_EQ(u32(f, 24), 80u);
    EXPECT_EQ(u32(f, 28), 88u);
    EXPECT_EQ(u16(f, 40), 64u);
    EXPECT_EQ(u16(f, 42), 32u);
    EXPECT_EQ(static_cast<uint8_t>(f[44]), 1);
    // window record
    EXPECT_EQ(static_cast<uint8_t>(f[48]), 0);
    EXPECT_EQ(static_cast<uint8_t>(f[49]), 1);
    EXPECT_EQ(u16(f, 54), 64u);
    EXPECT_EQ(u16(f, 56), 32u);
    EXPECT_EQ(u16(f, 58), 1u);
    EXPECT_EQ(u32(f, 60), 0u);
    // record: kind 1, data index 0
    EXPECT_EQ(static_cast<uint8_t>(f[64]), 1);
    EXPECT_EQ(u16(f, 66), 0u);
    // index entry: kind 1, size 10 + 8 x 32
    EXPECT_EQ(u32(f, 80), (1u << 24) | 266u);
    EXPECT_EQ(u32(f, 84), 0u);
    // the block head and the first plane row, all lit
    EXPECT_EQ(u16(f, 88), 64u);
    EXPECT_EQ(u16(f, 90), 32u);
    EXPECT_EQ(u16(f, 92), 1u);
    EXPECT_EQ(u16(f, 94), 0u);
    EXPECT_EQ(u16(f, 96), 0u);
    // The first byte covers eight white pixels, all lit.
    EXPECT_EQ(static_cast<uint8_t>(f[98]), 0xFF);
}

TEST(ProgramDataFile, BackgroundComesFirstAndCountsTwice) {
    const std::string f = BuildProgramDataFile(imageProgram(true));
    // The block counter is 3 with two blocks, the background counted twice as the test name says.
    // Byte 8 changes from 0xFFFF to index 0, because the background is written first.
    EXPECT_EQ(u16(f, 6), 3u);
    EXPECT_EQ(u16(f, 8), 0u);
    // Two index entries push the data area to 48 + 16 + 16 + 16 = 96. The second block then sits
    // at offset 266 and the file is 96 + 532 bytes.
    EXPECT_EQ(u32(f, 28), 48u + 16 + 16 + 16);
    EXPECT_EQ(u16(f, 66), 1u); // the item's block index
    EXPECT_EQ(u32(f, 80), (1u << 24) | 266u);
    EXPECT_EQ(u32(f, 84), 0u);
    EXPECT_EQ(u32(f, 88), (1u << 24) | 266u);
    EXPECT_EQ(u32(f, 92), 266u);
    EXPECT_EQ(f.size(), 96u + 2 * 266);

    // The decoder reads the same counter and offsets back. BlockBytes cuts block 1 out by its
    // index entry.
    const auto d = DecodeProgramDataFile(f);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.program.blockCounter, 3);
    ASSERT_EQ(d.program.index.size(), 2u);
    EXPECT_EQ(d.program.index[1].offset, 266u);
    EXPECT_EQ(BlockBytes(f, d.program, 1).size(), 266u);
}

TEST(ProgramDataFile, RecordWithoutBlockGetsNoIndexEntry) {
    ProgramData p = imageProgram(false);
    p.records[0].block.reset();
    const std::string f = BuildProgramDataFile(p);
    // Without a block the counter is 0 and the record's index is 0xFFFF. The index table is empty,
    // so the data offset equals the index offset and the file ends at 48 + 16 + 16 = 80.
    EXPECT_EQ(u16(f, 6), 0u);
    EXPECT_EQ(u16(f, 66), 0xFFFFu);
    EXPECT_EQ(u32(f, 24), u32(f, 28));
    EXPECT_EQ(f.size(), 80u);
}

TEST(Planes, RowsAndPlanesFollowTheColour) {
    // 100 x 2, COLOR 3: rows of 13 bytes, red then green.
    std::vector<uint8_t> px(100 * 2 * 3, 0);
    px[0] = 200; // (0,0): red 200, green 100 -> red lit, green not
    px[1] = 100;
    px[3 * 99 + 1] = 255; // (99,0): green only
    const RgbView v{px.data(), 100, 2, 300};
    const std::string b = PlanesBlock(std::span(&v, 1), 100, 2, 3);
    // 100 pixels need 13 bytes per row (12 full bytes and 4 bits). Two rows of two planes after
    // the 10-byte head give 62 bytes.
    ASSERT_EQ(b.size(), 10u + 2 * 13 * 2);
    EXPECT_EQ(u16(b, 4), 1u);
    EXPECT_EQ(u16(b, 6), 1u);
    EXPECT_EQ(u16(b, 8), 0u);
    EXPECT_EQ(static_cast<uint8_t>(b[10]), 0x80); // red plane, first pixel
    EXPECT_EQ(static_cast<uint8_t>(b[10 + 12]), 0);
    EXPECT_EQ(static_cast<uint8_t>(b[10 + 26]), 0);         // green plane first byte
    // Bits run from the high bit down. Pixel 99 is bit 99 mod 8 = 3 of byte 12, which is mask 0x80
    // >> 3 = 0x10.
    EXPECT_EQ(static_cast<uint8_t>(b[10 + 26 + 12]), 0x10); // pixel 99 = bit 4 of byte 12

    // COLOR 119: three 8-bit planes of width x height bytes each.
    const std::string g = PlanesBlock(std::span(&v, 1), 100, 2, 119);
    // In this format bytes are not packed: each plane is the raw channel value, one byte per
    // pixel, so 200 pixels take 200 bytes per plane.
    ASSERT_EQ(g.size(), 10u + 3 * 200);
    EXPECT_EQ(static_cast<uint8_t>(g[10]), 200);
    EXPECT_EQ(static_cast<uint8_t>(g[10 + 200]), 100);
    EXPECT_EQ(static_cast<uint8_t>(g[10 + 200 + 99]), 255);

    const auto d = DecodePlanesBlock(g, 119);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pages, 1);
    // Lit means nonzero. Red has one (200), green two (100 and 255), and blue none.
    EXPECT_EQ(d->litPerPlane, (std::vector<int64_t>{1, 2, 0}));
    const auto rgb = PlanesPageRgb(g, 119, 0);
    ASSERT_EQ(rgb.size(), px.size());
    // With eight-bit planes, turning the block back into RGB gives exactly the input pixels.
    EXPECT_EQ(rgb, px);
}

TEST(Planes, NearestOfBlackAndThePureColour) {
    struct Case {
        uint8_t px[3];
        uint8_t red, green, blue;
    } cases[] = {
        {{127, 0, 0}, 0, 0, 0},     {{128, 0, 0}, 1, 0, 0},    {{255, 255, 255}, 1, 1, 1},
        {{128, 128, 128}, 1, 1, 1}, {{10, 200, 130}, 0, 1, 1}, {{255, 0, 255}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const RgbView v{c.px, 1, 1, 3};
        // A 1 x 1 page gives one byte per plane after the 10-byte head, with the pixel in bit 7.
        // Each channel is lit from 128 up: 127 stays dark, so {10, 200, 130} lights green and
        // blue.
        const std::string b = PlanesBlock(std::span(&v, 1), 1, 1, 7);
        ASSERT_EQ(b.size(), 13u);
        EXPECT_EQ(static_cast<uint8_t>(b[10]) >> 7, c.red);
        EXPECT_EQ(static_cast<uint8_t>(b[11]) >> 7, c.green);
        EXPECT_EQ(static_cast<uint8_t>(b[12]) >> 7, c.blue);
    }
}

TEST(Records, EveryKindFillsItsBytes) {
    tagActorBody a = actor();
    a.TRANSP = 0x90;
    a.SHOWTYPE = 7;
    a.SPEED = 0x0102;
    a.ACTTIME = 0x0304;
    a.BGCOLOR = 0x00332211;  // r 11 g 22 b 33
    a.FNTCOLOR = 0x00000080; // red only
    a.SHOWMODE = 0x1234;
    a.VWASTEXT = 0x7F;
    a.TXT2IMG = static_cast<int32_t>(0x50AB00CDu);
    a.TCMODE = 3;
    a.NEGATIVE = 1;
    a.TIMEADJ = 0x1234;
    const uint16_t tc[6] = {2008, 8, 18, 12, 34, 56};
    std::memcpy(a.TCBASE, tc, sizeof tc);
    using B = std::vector<int>;
    // The bytes are compared as ints so that a failure prints numbers.
    auto bytes = [](const RecordBytes& r) { return B(r.begin(), r.end()); };
    // Every record is 16 bytes, with the kind first and the border last. Bytes 2-3 hold 0xFFFF
    // until a block index is written. Multi-byte fields are little-endian: SPEED 0x0102 is 2, 1
    // and BGCOLOR gives 0x11, 0x22, 0x33.
    const uint8_t bd = 9;
    // kind, byte1, 2-3 (index: 0xFFFF before writing), 4..14, border
    EXPECT_EQ(bytes(PlanesRecord(a, 0x5200, bd)),
              (B{1, 0x90, 255, 255, 7, 0, 2, 1, 4, 3, 0, 0x11, 0x22, 0x33, 0, 9}));
    // Passing true for six sets bit 7 of byte 10 on top of the bits taken from TXT2IMG.
    EXPECT_EQ(bytes(CellsRecord(a, 0x5200, true, bd)),
              (B{3, 0x90, 255, 255, 7, 0, 2, 1, 4, 3, 0x80 | 0x50, 0x11, 0x22, 0x33, 0xAB, 9}));
    EXPECT_EQ(bytes(PlanarAnimRecord(a, 5, bd)),
              (B{4, 0, 255, 255, 5, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
    a.TIMEADJ = -90;
    EXPECT_EQ(bytes(ClockRecord(a, 2, bd)),
              (B{5, 0, 255, 255, 0x12, 0x34, 0x72, 0x80, 0, 0, 4, 3, 30 + 128, 1, 0, 9}));
    EXPECT_EQ(bytes(SensorRecord(a, 2, bd)),
              (B{6, 0x90, 255, 255, 0x34, 0, 0x72, 0x80, 0, 0, 4, 3, 0, 0, 0, 9}));
    EXPECT_EQ(bytes(ImageFileRecord(a, 6, 0x0140, 0x00F0, bd)),
              (B{7, 0, 255, 255, 6, 0, 4, 3, 0x40, 1, 0xF0, 0, 0x84, 0, 0, 9}));
    // RGB565 of (0x11, 0x22, 0x33): (2 << 11) | (8 << 5) | 6 = 0x1106
    EXPECT_EQ(bytes(GifPagesRecord(a, 0x5200, bd)),
              (B{8, 0x90, 255, 255, 7, 0, 2, 1, 4, 3, 0, 0, 0, 0x06, 0x11, 9}));
    EXPECT_EQ(bytes(TimeCounterRecord(a, 2, bd)),
              (B{9, 0x90, 255, 255, 0x5C, 0x64, 0x72, 1, 5, 3, 4, 3, 0x12, 0xB1, 0x0F, 9}));
    EXPECT_EQ(bytes(AnimationRecord(a, 0x0201, 64, 32, bd)),
              (B{11, 0, 255, 255, 1, 2, 4, 3, 64, 0, 32, 0, 0x34, 0, 0, 9}));
    // TIMEADJ -90 = 0xFFA6 in its low 16 bits
    EXPECT_EQ(bytes(WorkCounterRecord(a, 2, bd)),
              (B{13, 3, 255, 255, 0x12, 0x34, 0x12, 0xA6, 0xFF, 0xCD, 4, 3, 0x0F, 0xB1, 0x12, 9}));
    EXPECT_EQ(bytes(VideoRefRecord(a, bd)),
              (B{16, 0, 255, 255, 0, 0x34, 4, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
}

// The effect 0x8005 keeps only its high bit, whatever the model. 30 stays for models 0x5200,
// 0x5204 and 0x6200. Model 0x5205 is family 0, and there 30 is cleared. Model 0x1234 keeps 12 and
// clears 13.
TEST(Records, EffectRuleByModelFamily) {
    struct Case {
        uint16_t effect, model, written;
    } cases[] = {
        {0x8005, 0x5200, 0x8000}, {0x8005, 0x1234, 0x8000}, {30, 0x5200, 30}, {30, 0x5204, 30},
        {30, 0x6200, 30},         {30, 0x5205, 0},          {12, 0x1234, 12}, {13, 0x1234, 0},
        {0, 0x1234, 0},           {1, 0x0000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordEffect(c.effect, c.model), c.written) << c.effect << " " << c.model;
    EXPECT_EQ(ModelFamily(0x6200), 7);
    EXPECT_EQ(ModelFamily(0x5203), 6);
    EXPECT_EQ(ModelFamily(0x5205), 0);
}

TEST(Records, FontSizeCodeFromPoints) {
    // LOGFONT heights at 96 dpi: -21 is 16 points, -13 is 10, -133 is 100.
    struct Case {
        int32_t height;
        int code;
    } cases[] = {{-21, 2}, {-13, 0}, {-133, 7}, {16, 1}, {-32, 3}, {-43, 4}, {0, 0}, {-75, 7}};
    // At 72 dpi a height of -16 is 16 points and gives code 2, the same as -21 at 96 dpi. A
    // positive height of 16 gives code 1, and -75 already reaches the top code 7, the same as
    // -133.
    for (const Case& c : cases)
        EXPECT_EQ(FontSizeCode(c.height, 96), c.code) << c.height;
    EXPECT_EQ(FontSizeCode(-16, 72), 2);
}

TEST(Blocks, CellsAreReducedOnlyWhenColoursArePure) {
    // The block head is the cell count (length divided by cell size), a zero, and the cell size,
    // followed by the cells.
    auto textBlock = [](std::vector<uint8_t> cells, uint8_t size) {
        std::vector<uint8_t> b{static_cast<uint8_t>(cells.size() / size), 0, size};
        b.insert(b.end(), cells.begin(), cells.end());
        return ContentBlock(ContentBlock::kNewCapacity, b);
    };
    // CellsBlock sets this out-parameter: it is true when six-byte cells were kept and false when
    // they were reduced. CellsRecord then takes it for bit 7 of byte 10.
    bool six = false;
    // two 6-byte cells, colours pure, style bits equal (0x20)
    auto pure = textBlock({255, 0, 0, 0x21, 0, 'A', 0, 255, 255, 0x2A, 0, 'B'}, 6);
    // Each channel is 0 or 255 and the style bits match, so each six-byte cell shrinks to three
    // bytes. One lead byte and two cells make 7 bytes.
    auto b = CellsBlock(pure, six);
    ASSERT_TRUE(b);
    EXPECT_FALSE(six);
    EXPECT_EQ(*b, std::string("\x01\x11\0A\x6A\0B", 7));
    EXPECT_EQ(CellsRecord(actor(), 0x5200, six, 0)[10] & 0x80, 0);

    // A red value of 128 is not pure, so the cells stay six bytes: 13 bytes in all.
    auto mixed = textBlock({128, 0, 0, 0x21, 0, 'A', 0, 255, 255, 0x2A, 0, 'B'}, 6);
    b = CellsBlock(mixed, six);
    ASSERT_TRUE(b);
    EXPECT_TRUE(six);
    EXPECT_EQ(b->size(), 13u);
    EXPECT_EQ((*b)[0], 4);

    // The style bytes 0x21 and 0x3A differ above the colour bits, so the cells are not reduced
    // even though the colours are pure.
    auto styles = textBlock({255, 0, 0, 0x21, 0, 'A', 0, 255, 255, 0x3A, 0, 'B'}, 6);
    b = CellsBlock(styles, six);
    ASSERT_TRUE(b);
    EXPECT_TRUE(six);

    // Cells that are already three bytes are copied behind the lead byte 1, and six reads false.
    auto three = textBlock({0x12, 0, 'W', 0x12, 0, 'e'}, 3);
    b = CellsBlock(three, six);
    ASSERT_TRUE(b);
    EXPECT_FALSE(six);
    EXPECT_EQ(*b, std::string("\x01\x12\0W\x12\0e", 7));

    // A text with no cells gives no block at all.
    EXPECT_FALSE(CellsBlock(textBlock({}, 3), six));
}

TEST(Blocks, TextAndNamedFiles) {
    EXPECT_EQ(*TextBlock("%H:%M"), std::string("%H:%M\0", 6));
    EXPECT_FALSE(TextBlock(""));
    EXPECT_FALSE(TextBlock(std::string(256, 'x')));
    EXPECT_EQ(TextBlock(std::string(257, 'x'))->size(), 2u);
    // Only the name after the last slash or backslash is kept. It goes behind the prefix and ends
    // with a zero byte.
    EXPECT_EQ(NamedFileBlock("ANX:", "/a/b/v0000001.anx"), std::string("ANX:v0000001.anx\0", 17));
    EXPECT_EQ(NamedFileBlock("VDF:", "C:\\m\\clip.mp4"), std::string("VDF:clip.mp4\0", 13));
}

TEST(Blocks, PlanarAnimationLeavesOutFramesWithoutDelay) {
    std::vector<uint8_t> px(16 * 2 * 3, 255);
    const RgbView v{px.data(), 16, 2, 48};
    // The frame with delay 0 is left out. The other two each take 10 head bytes plus 2 rows of 16
    // / 8 = 2 bytes.
    const AnimFrame frames[] = {{v, 10}, {v, 0}, {v, 300}};
    const std::string b = PlanarAnimBlock(frames, 16, 2, 1);
    ASSERT_EQ(b.size(), 2u * (10 + 2 * 2));
    EXPECT_EQ(static_cast<uint8_t>(b[0]), 10);
    EXPECT_EQ(u32(b, 1), 0u);
    EXPECT_EQ(u16(b, 5), 16u);
    EXPECT_EQ(u16(b, 7), 2u);
    EXPECT_EQ(static_cast<uint8_t>(b[9]), 1);
    // The second frame starts at byte 14. Its delay of 300 keeps only its low byte, 44.
    EXPECT_EQ(static_cast<uint8_t>(b[14]), 300 & 0xFF);
    const auto d = DecodePlanarAnimBlock(b);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), 2u);
    // A block one byte short of its last frame is refused rather than read past its end.
    EXPECT_FALSE(DecodePlanarAnimBlock(b.substr(0, b.size() - 1)));
}

TEST(Decoder, RefusesEveryCutAndLie) {
    // Every prefix of a valid file is refused, from empty up to one byte short.
    const std::string f = BuildProgramDataFile(imageProgram(true));
    for (std::size_t n = 0; n < f.size(); ++n)
        EXPECT_FALSE(DecodeProgramDataFile(std::string_view(f).substr(0, n)).ok) << n;
    // Three header fields are made to lie. Byte 4 claims nine windows, byte 66 names block 7, and
    // byte 58 gives the window three records. Each must be caught against the table sizes.
    std::string lie = f;
    lie[4] = 9; // more windows than the tables hold
    EXPECT_FALSE(DecodeProgramDataFile(lie).ok);
    lie = f;
    lie[66] = 7; // a record naming a block that does not exist
    EXPECT_FALSE(DecodeProgramDataFile(lie).ok);
    lie = f;
    lie[58] = 3; // a window with more records than the table
    EXPECT_FALSE(DecodeProgramDataFile(lie).ok);
}

TEST(Decoder, DescribesRecordsByFieldName) {
    tagActorBody a = actor();
    a.TIMEADJ = -90;
    const auto f = DescribeRecord(ClockRecord(a, 3, 1));
    // A name not found gives -999, so a field DescribeRecord leaves out fails its comparison
    // instead of matching by chance.
    auto value = [&](const std::string& name) {
        for (const auto& [n, v] : f)
            if (n == name) return v;
        return int64_t{-999};
    };
    EXPECT_EQ(value("kind"), 5);
    // TIMEADJ reads back as signed, -90 and not its 16-bit form. sizeCode and BORDER are the 3 and
    // 1 passed to ClockRecord.
    EXPECT_EQ(value("TIMEADJ"), -90);
    EXPECT_EQ(value("sizeCode"), 3);
    EXPECT_EQ(value("BORDER"), 1);
}
