/*
 * Pins down the value types behind one screen table entry and their helpers: the two starting
 * records, fixed-capacity text fields, the optional SPECIAL string, NormaliseScreenInfo,
 * dotted-quad conversion and the model table. Each test builds its own values, so no state is
 * shared and the tests can run in any order.
 */
#include "screens/models.h"
#include "screens/screen_info.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

TEST(ScreenInfo, DefaultsAndResetStateDiffer) {
    const tagScreenInfo def{};
    EXPECT_EQ(def.TYPE, 6);
    EXPECT_EQ(def.NUMBER, 1);
    EXPECT_EQ(def.COLOR, 119);
    EXPECT_EQ(def.WIDTH, 128);
    EXPECT_EQ(def.HEIGHT, 64);
    EXPECT_EQ(def.MODEL, 0x5200);

    // The reset record is not the default record with fields cleared: TYPE and WIDTH drop to 0,
    // while the font fields get non-zero values.
    const tagScreenInfo reset = MakeResetScreenInfo();
    EXPECT_EQ(reset.TYPE, 0);
    EXPECT_EQ(reset.WIDTH, 0);
    EXPECT_EQ(reset.FONTLIB, 1);
    EXPECT_EQ(reset.ASCSIZEM, 29);
    EXPECT_EQ(reset.EXTSIZEM, 28);

    const tagCommInfo comm = MakeResetCommInfo();
    EXPECT_FALSE(comm.SPECIAL.has_value());
    EXPECT_EQ(comm.baud, 115200);
    EXPECT_EQ(comm.waitMs, 1000);
    // The address is one 32-bit value with the first octet in the top byte; the DottedQuad test
    // below shows this same value printing as 192.168.1.222.
    EXPECT_EQ(comm.IPADDR, 0xC0A801DEu);
    EXPECT_EQ(comm.IDCODE, 0xFFFFFFFFu);
    EXPECT_EQ(comm.IPPORT, 5200);
    EXPECT_EQ(comm.reserved2, 1000);
}

// Writing 100 bytes into GPRSID reads back only its first 30, and SCRNAME keeps 64 of 65, so
// SetFieldText truncates to the array's capacity.
TEST(ScreenInfo, FieldTextIsCutNeverOverrun) {
    tagCommInfo comm;
    SetFieldText(comm.GPRSID, std::string(100, 'x'));
    EXPECT_EQ(FieldText(comm.GPRSID), std::string(30, 'x'));
    // The length 5 keeps the NUL inside the view; FieldText stops at that NUL, so "cd" is not read
    // back.
    SetFieldText(comm.GPRSID, std::string_view("ab\0cd", 5));
    EXPECT_EQ(FieldText(comm.GPRSID), "ab");
    tagScreenInfo info;
    SetFieldText(info.SCRNAME, std::string(65, 'n'));
    EXPECT_EQ(FieldText(info.SCRNAME).size(), 64u);
}

TEST(ScreenInfo, CopyDeepCopiesSpecial) {
    tagCommInfo a;
    a.SPECIAL = "p:0,0,8,8;";
    tagCommInfo b = a;
    a.SPECIAL->assign("r:1");
    EXPECT_EQ(*b.SPECIAL, "p:0,0,8,8;");
}

// Worked rows: width 100 becomes 96 and 5 becomes 8; 0x0 becomes 8x1; NUMBER 255 or 0 becomes 1;
// the unknown model 1234 becomes 0x5200; TYPE 3 with model 0x5204 becomes TYPE 6 and keeps NUMBER
// 9. Only the first row, which is already valid, reports no change.
TEST(ScreenInfo, Normalise) {
    struct Case {
        std::uint16_t type, width, height, model;
        std::uint8_t number;
        std::uint16_t wantWidth, wantHeight, wantType, wantModel;
        std::uint8_t wantNumber;
        bool changed;
    };
    const Case cases[] = {
        {6, 128, 64, 0x5200, 1, 128, 64, 6, 0x5200, 1, false},
        {6, 100, 64, 0x5200, 1, 96, 64, 6, 0x5200, 1, true},
        {6, 5, 64, 0x5200, 1, 8, 64, 6, 0x5200, 1, true},
        {6, 0, 0, 0x5200, 1, 8, 1, 6, 0x5200, 1, true},
        {7, 640, 480, 0x6200, 255, 640, 480, 7, 0x6200, 1, true},
        {6, 64, 16, 1234, 0, 64, 16, 6, 0x5200, 1, true},
        {3, 64, 16, 0x5204, 9, 64, 16, 6, 0x5204, 9, true},
    };
    for (const Case& c : cases) {
        tagScreenInfo info = MakeResetScreenInfo();
        info.TYPE = c.type;
        info.WIDTH = c.width;
        info.HEIGHT = c.height;
        info.MODEL = c.model;
        info.NUMBER = c.number;
        EXPECT_EQ(NormaliseScreenInfo(info), c.changed) << c.width << "x" << c.height;
        EXPECT_EQ(info.WIDTH, c.wantWidth);
        EXPECT_EQ(info.HEIGHT, c.wantHeight);
        EXPECT_EQ(info.TYPE, c.wantType);
        EXPECT_EQ(info.MODEL, c.wantModel);
        EXPECT_EQ(info.NUMBER, c.wantNumber);
    }
}

// Parsing is lenient: missing octets count as zero, so "10.1" gives 0x0A010000, and an empty
// string gives 0. A first octet of 256 leaves the top byte 0 while the other three octets are
// kept.
TEST(ScreenInfo, DottedQuad) {
    EXPECT_EQ(DottedQuad(0xC0A801DE), "192.168.1.222");
    EXPECT_EQ(ParseDottedQuad("192.168.1.222"), 0xC0A801DEu);
    EXPECT_EQ(ParseDottedQuad("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseDottedQuad("10.1"), 0x0A010000u);
    EXPECT_EQ(ParseDottedQuad(""), 0u);
    EXPECT_EQ(ParseDottedQuad("256.1.2.3"), 0x00010203u);
}

// An unknown code gets null from FindScreenModel. ScreenModelOrFallback returns a reference
// instead, to an entry with an empty name and default color 3, so its callers need no null check.
TEST(Models, TableAndFallback) {
    ASSERT_EQ(ScreenModels().size(), 6u);
    EXPECT_EQ(ScreenModels()[0].name, "Kestrel-F");
    EXPECT_EQ(FindScreenModel(0x5204)->maxArea, 8192u);
    EXPECT_EQ(FindScreenModel(0x1234), nullptr);
    const ScreenModel& unknown = ScreenModelOrFallback(0x1234);
    EXPECT_TRUE(unknown.name.empty());
    EXPECT_EQ(unknown.defaultColor, 3);
    EXPECT_EQ(GrayLevels(7), 2);
    EXPECT_EQ(GrayLevels(119), 256);
}

} // namespace
} // namespace lumivo
