// The rules of the device operations without a controller: display of the power times and the
// brightness table, the sliders, the version texts, the temperature texts, the adjustment value,
// the instant-message block and its pieces, the port choices.
#include "controller/devops/auto_task.h"
#include "controller/devops/comm_setting.h"
#include "controller/devops/instant_message.h"
#include "controller/devops/time_temp.h"
#include "screens/screen_data.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumivo;
using namespace lumivo::devops;

namespace {

// Builds a std::tm from calendar values. tm_year counts from 1900 and tm_mon from 0, so at(2026,
// 12, 13, 5, 41) sets tm_year 126 and tm_mon 11. Every field not named, seconds and weekday
// included, stays zero.
std::tm at(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

} // namespace

// Each case gives the four wire bytes in the order on hour, on minute, off hour, off minute. It
// also gives the view ShowPower must produce from them. A valid schedule keeps its times. When any
// byte is out of range, the view shows the current time for both on and off and reads as disabled.
TEST(AutoTask, PowerTimesShowAsTheDialogShowsThem) {
    // "now" only matters for the rows whose bytes give no usable schedule: they show 05:41 for
    // both times.
    const std::tm now = at(2026, 12, 13, 5, 41);
    struct Case {
        PowerBytes bytes;
        bool enabled;
        int onH, onM, offH, offM;
    } cases[] = {
        {{7, 30, 22, 0}, true, 7, 30, 22, 0},
        {{7, 30, 7, 30}, false, 7, 30, 7, 30},           // equal times: disabled
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, 5, 41, 5, 41}, // disabled on the wire: now
        {{24, 0, 6, 0}, false, 5, 41, 5, 41},            // hour above 23
        {{6, 0, 23, 60}, false, 5, 41, 5, 41},           // minute above 59
        {{23, 59, 0, 0}, true, 23, 59, 0, 0},
    };
    for (const Case& c : cases) {
        const PowerView v = ShowPower(c.bytes, now);
        // The on time is streamed with the failure so that a broken row can be told apart in the
        // loop.
        EXPECT_EQ(v.enabled, c.enabled) << int(c.bytes[0]) << ":" << int(c.bytes[1]);
        EXPECT_EQ(v.onHour, c.onH);
        EXPECT_EQ(v.onMinute, c.onM);
        EXPECT_EQ(v.offHour, c.offH);
        EXPECT_EQ(v.offMinute, c.offM);
    }
    // PowerFromView writes an enabled view's four values unchanged, even an off minute of 5 that
    // no table row uses. A disabled view goes out as four FF bytes whatever times it holds.
    PowerView v{true, 7, 30, 22, 5};
    EXPECT_EQ(PowerFromView(v), (PowerBytes{7, 30, 22, 5}));
    v.enabled = false;
    EXPECT_EQ(PowerFromView(v), (PowerBytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(AutoTask, LevelsCellsAndSliders) {
    // Cells outside 0-31, -1 included, go out as FF; read values above 31 show as -1.
    const struct {
        const char* cell;
        int level;
        std::uint8_t sent;
    } cells[] = {{"-1", -1, 0xFF}, {"45", 45, 0xFF}, {"0", 0, 0},     {"31", 31, 31},
                 {"32", 32, 0xFF}, {" 7 ", 7, 7},    {"x", -1, 0xFF}, {"", -1, 0xFF}};
    // LevelFromCellText trims blanks (" 7 " is 7) and gives -1 for text that is not a number. It
    // keeps numbers outside 0-31, such as 45. ByteFromLevel then sends every level outside 0-31 as
    // FF, so -1, 32 and 45 all go out the same.
    for (const auto& c : cells) {
        EXPECT_EQ(LevelFromCellText(c.cell), c.level) << c.cell;
        EXPECT_EQ(ByteFromLevel(LevelFromCellText(c.cell)), c.sent) << c.cell;
    }
    // On the way in, every byte above 31, FF included, reads back as -1.
    EXPECT_EQ(LevelFromByte(0xFF), -1);
    EXPECT_EQ(LevelFromByte(32), -1);
    EXPECT_EQ(LevelFromByte(31), 31);
    // Slider position s is level 31 - s; 32 is -1; both ways.
    const struct { int position, level; } slides[] = {{0, 31}, {31, 0}, {32, -1}, {10, 21}};
    // For example, position 10 gives 31 - 10 = 21, and level 21 gives 31 - 21 = 10 back.
    for (const auto& s : slides) {
        EXPECT_EQ(LevelFromSlider(s.position), s.level);
        EXPECT_EQ(SliderFromLevel(s.level), s.position);
    }
    // Any level outside 0-31, not only -1, puts the slider at 32, the automatic position.
    EXPECT_EQ(SliderFromLevel(45), 32);

    // The table read here gives hour h level h, except hours 8 and 20. Hour 8 is FF and hour 20 is
    // 45, and both read as -1.
    BrightnessRules b;
    BrightnessBytes read{};
    for (std::size_t h = 0; h < 24; ++h)
        read[h] = static_cast<std::uint8_t>(h);
    read[8] = 0xFF;
    read[20] = 45;
    // Show loads the 24 read bytes and sets the range sliders and the all slider from them.
    b.Show(read);
    EXPECT_EQ(b.Level(8), -1);
    EXPECT_EQ(b.Level(20), -1);
    EXPECT_EQ(b.RangePosition(0), 31); // hour 0, level 0
    EXPECT_EQ(b.RangePosition(1), 27); // hour 4, level 4
    EXPECT_EQ(b.RangePosition(2), 32); // hour 8, automatic
    // The all slider reads 31, that is level 0, which is the level of hour 0 in this table.
    EXPECT_EQ(b.AllPosition(), 31);

    // Position 11 is level 31 - 11 = 20. Range slider 3 covers hours 12-15, as RangeLabel numbers
    // ranges in steps of four.
    b.MoveRange(3, 11); // hours 12-15 at level 20, and they are the selection
    for (int h = 0; h < 24; ++h) {
        EXPECT_EQ(b.Selected(h), h >= 12 && h <= 15) << h;
        if (h >= 12 && h <= 15) {
            EXPECT_EQ(b.Level(h), 20);
        }
    }
    // An hour outside the moved range keeps the level it was read with.
    EXPECT_EQ(b.Level(11), 11);
    // Select adds hour 0 to the selection left by MoveRange. The next move therefore changes hours
    // 0 and 12-15 together.
    b.Select(0, true);
    b.MoveSelection(32); // selected cells become automatic
    EXPECT_EQ(b.Level(0), -1);
    EXPECT_EQ(b.Level(13), -1);
    // Hour 16 lies outside the selection and keeps its read level. Bytes() shows an automatic cell
    // as FF.
    EXPECT_EQ(b.Level(16), 16);
    EXPECT_EQ(b.Bytes()[13], 0xFF);

    // Position 1 is level 31 - 1 = 30.
    b.MoveAll(1); // level 30 everywhere, every range slider follows
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(b.Level(h), 30);
    for (int k = 0; k < kRangeSliders; ++k)
        EXPECT_EQ(b.RangePosition(k), 1);
    // SetCell accepts a level outside 0-31, and Bytes() sends it as FF.
    b.SetCell(5, 45);
    EXPECT_EQ(b.Bytes()[5], 0xFF);
    // Range k is labelled from 4k to 4k + 4, so range 5 is "20 - 24".
    EXPECT_EQ(BrightnessRules::RangeLabel(0), "0 - 4");
    EXPECT_EQ(BrightnessRules::RangeLabel(5), "20 - 24");
}

// A nonzero byte 1 selects the current layout. There bytes 2-7 give BIOS, LOGIC and APP two bytes
// each, one digit per nibble: 0x01 0x02 is 0.1.0.2.
TEST(Versions, TextsInBothLayouts) {
    const std::uint8_t current[8] = {0, 0x62, 0x01, 0x02, 0x02, 0x01, 0x22, 0x13};
    EXPECT_EQ(VersionTitleText(current, 8),
              "Version information:\nBIOS:\t0.1.0.2\nLOGIC:\t0.2.0.1\nAPP:\t2.2.1.3");
    EXPECT_EQ(VersionShortText(current, 8), "0.1.0.2-0.2.0.1-2.2.1.3");
    // Byte 1 zero selects the old layout, where each of bytes 2-7 gives only its low nibble. So
    // 0x31 0x02 reads as 1.2 and 0x02 0xF1 as 2.1. The title text then gets a bracketed form with
    // two trailing spaces.
    const std::uint8_t old[8] = {0, 0x00, 0x31, 0x02, 0x04, 0x05, 0x02, 0xF1};
    EXPECT_EQ(VersionTitleText(old, 8), "(Version information: 1.2-4.5-2.1)  ");
    EXPECT_EQ(VersionShortText(old, 8), "1.2-4.5-2.1");
    // A buffer shorter than eight bytes, or a null one, gives empty text rather than a partial
    // version.
    EXPECT_EQ(VersionTitleText(old, 7), "");
    EXPECT_EQ(VersionTitleText(nullptr, 8), "");
}

// A record yields text only when it has six bytes and byte 0 is nonzero. The last byte is the
// adjustment in the AdjustValue encoding: 0xC5 shows as "[ -5F ]" and 0x3F as "[ +63C ]".
TEST(TimeTemp, TemperatureTexts) {
    const struct {
        std::vector<std::uint8_t> record;
        const char* text; // nullptr: no value
    } cases[] = {
        {{0x01, 0x80, 0xA5, 0x00, 0x00, 0x00}, "-10.5C ( 0.0F ) [ +0C ]"},
        {{0x01, 0x01, 0x93, 0x04, 0xD7, 0xC5}, "25.3C ( 77.7F ) [ -5F ]"},
        {{0x01, 0x00, 0x00, 0x80, 0x12, 0x3F}, "0.0C ( -1.2F ) [ +63C ]"},
        {{0x00, 0x01, 0x93, 0x04, 0xD7, 0x00}, nullptr},
        {{0x01, 0x01, 0x93}, nullptr}, // short record
    };
    // The size passed in is the record's real length, so the three-byte record tests the
    // short-record check.
    for (const auto& c : cases) {
        const auto t = TemperatureText(c.record.data(), static_cast<int>(c.record.size()));
        if (c.text == nullptr)
            EXPECT_FALSE(t.has_value());
        else
            EXPECT_EQ(t.value_or("?"), c.text);
    }
}

// The cases show the value's layout. Bit 7 marks Fahrenheit, bit 6 a negative value, and the low
// six bits hold the magnitude. So -5 in Celsius is 0x40 | 5 = 0x45, and +12 in Fahrenheit is 0x80
// | 12 = 0x8C.
TEST(TimeTemp, AdjustmentValuesAndTexts) {
    const struct {
        int adjust;
        bool fahrenheit;
        std::uint8_t value;
        const char* text;
    } cases[] = {{-5, true, 0xC5, "-5"}, {-5, false, 0x45, "-5"},  {0, false, 0x00, "+0"},
                 {0, true, 0x80, "+0"},  {63, false, 0x3F, "+63"}, {-63, true, 0xFF, "-63"},
                 {12, true, 0x8C, "+12"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AdjustValue(c.adjust, c.fahrenheit), c.value) << c.adjust;
        // AdjustText ignores the unit and always signs the number, zero as "+0".
        EXPECT_EQ(AdjustText(c.adjust), c.text);
    }
}

// ClockProblem returns nothing for years 2000 through 2099 and the range message for years outside
// them. The edges are checked on both sides.
TEST(TimeTemp, YearRangeAndTimeTexts) {
    EXPECT_FALSE(ClockProblem(at(2000, 1, 1, 0, 0)));
    EXPECT_FALSE(ClockProblem(at(2099, 12, 31, 23, 59)));
    EXPECT_EQ(ClockProblem(at(1999, 12, 31, 23, 59)).value_or(""),
              "The year is out of range(2000-2099)!");
    EXPECT_TRUE(ClockProblem(at(2100, 1, 1, 0, 0)));
    // The seven read bytes are seconds, minutes, hours, weekday, day, month and year after 2000.
    // The weekday is not shown. The text ends with a space.
    const std::uint8_t t7[7] = {9, 8, 7, 2, 6, 5, 31};
    EXPECT_EQ(ReadTimeText(t7), "2031-05-06 07:08:09 ");
}

// The block is a 22-byte header followed by the text. Width and height are written big-endian at
// bytes 8-9 and 10-11 (320 is 0x01 0x40). Byte 12 carries the style bits over the size code, here
// 0x50 | 2. The effect is at bytes 16-17, and bytes 20-21 hold the text length.
TEST(InstantMessage, BlockLayout) {
    InstantMessage m;
    m.text = "hello";
    m.loop = 4;
    m.style = kStyleBold | kStyleUnderline;
    m.effect = 11;
    m.speed = 80;
    m.stay = 9;
    const auto b = BuildMessageBlock(m, 320, 48);
    ASSERT_EQ(b.size(), 27u);
    // The check sum bytes 1-2 are zero in this template and are filled in below from bytes 3-21.
    const std::vector<std::uint8_t> header = {0x77, 0x00, 0x00, 4,    0,    0, 0, 0,
                                              0x01, 0x40, 0x00, 0x30, 0x52, 0, 0, 0,
                                              0x00, 11,   20,   9,    0x00, 5};
    std::vector<std::uint8_t> expect = header;
    int sum = 0;
    for (std::size_t i = 3; i <= 21; ++i)
        sum += expect[i];
    expect[1] = static_cast<std::uint8_t>(sum >> 8);
    expect[2] = static_cast<std::uint8_t>(sum);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 22), expect);
    EXPECT_EQ(std::string(b.begin() + 22, b.end()), "hello");
    // The check sum is big-endian over bytes 3-21: here 4+1+0x40+0x30+0x52+11+20+9+5 = 0xF4.
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 0xF4);
    InstantMessage big;
    big.text = "hello";
    big.loop = 255;
    big.style = kStyleBold | kStyleItalic | kStyleUnderline;
    big.effect = 11;
    big.speed = 1;
    big.stay = 255;
    const auto e = BuildMessageBlock(big, 0xFFFF, 0xFFFF);
    // Width and height 0xFFFF contribute four bytes of 255, and loop and stay add two more, which
    // gives 255 * 6. Speed 1 is written as 99, while speed 80 above was written as 20.
    EXPECT_EQ(e[1], 0x06); // 255 * 6 + 0x72 + 11 + 99 + 5 = 0x06DF
    EXPECT_EQ(e[2], 0xDF);

    // Values clamp to their fields; the size list's odd heights give code 2.
    m.loop = 0;
    m.speed = 0;
    m.stay = 999;
    m.height = 17;
    m.style = 0;
    // Loop 0 is raised to 1, speed 0 is written as 99 like speed 1, and stay 999 is held to 255.
    // The set height, not the height argument, picks size code 2.
    const auto c = BuildMessageBlock(m, 64, 16);
    EXPECT_EQ(c[3], 1);
    EXPECT_EQ(c[18], 99);
    EXPECT_EQ(c[19], 255);
    EXPECT_EQ(c[12], 2);
    // Heights 8 and 56 are the ends of the size list, codes 0 and 7.
    EXPECT_EQ(SizeCodeOfHeight(8), 0);
    EXPECT_EQ(SizeCodeOfHeight(56), 7);

    // The text is cut to what the block holds.
    m.text.assign(7000, 'x');
    // A 7000-byte text makes the block exactly kMessageMaxBlock long, with the stored length equal
    // to kMessageMaxText.
    const auto d = BuildMessageBlock(m, 64, 16);
    EXPECT_EQ(d.size(), static_cast<std::size_t>(kMessageMaxBlock));
    EXPECT_EQ(d[20] * 256 + d[21], kMessageMaxText);
    // 2000 four-byte characters are more than the block holds: cut between characters.
    std::string wide;
    for (int i = 0; i < 2000; ++i)
        wide += "\xF0\x9F\x98\x80";
    m.text = wide;
    const auto w = BuildMessageBlock(m, 64, 16);
    // 6120 is 1530 whole characters of four bytes, so the cut stays on a character boundary and no
    // partial sequence is sent.
    EXPECT_EQ(w[20] * 256 + w[21], 6120);
    EXPECT_EQ(std::string(w.begin() + 22, w.end()), wide.substr(0, 6120));
}

// PlanPieces cuts a block into pieces of at most 128 bytes. Every piece but the last carries flags
// 0x01 and the last carries 0x11. A block of exactly 128 bytes is one final piece, and length 0
// gives no pieces.
TEST(InstantMessage, PiecesAndVersionGate) {
    const struct {
        int length;
        std::vector<MessagePiece> pieces;
    } cases[] = {
        {322, {{0, 128, 0x01}, {128, 128, 0x01}, {256, 66, 0x11}}}, // 300 text bytes
        {128, {{0, 128, 0x11}}},
        {129, {{0, 128, 0x01}, {128, 1, 0x11}}},
        {22, {{0, 22, 0x11}}},
        {0, {}},
    };
    for (const auto& c : cases) {
        const auto p = PlanPieces(c.length);
        ASSERT_EQ(p.size(), c.pieces.size()) << c.length;
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].offset, c.pieces[i].offset);
            EXPECT_EQ(p[i].length, c.pieces[i].length);
            EXPECT_EQ(p[i].flags, c.pieces[i].flags);
        }
    }
    // 300 text bytes plus the 22-byte header give the 322 planned in the first case.
    InstantMessage m;
    m.text.assign(300, 'a');
    EXPECT_EQ(BuildMessageBlock(m, 64, 32).size(), 322u);

    const struct {
        std::uint8_t b1, b6, b7;
        bool shows;
    } versions[] = {{0x62, 0x00, 0x00, true}, {0x00, 0x02, 0x02, true},  {0x00, 0x02, 0x01, false},
                    {0x00, 0x03, 0x00, true}, {0x00, 0x01, 0x09, false}, {0x00, 0xF2, 0xE2, true},
                    {0x00, 0x12, 0x11, false}};
    // With byte 1 nonzero, messages are always allowed. On the old layout the application version
    // from the low nibbles of bytes 6 and 7 must be at least 2.2: 2.2 and 3.0 pass, while 2.1 and
    // 1.9 fail, and 0xF2 0xE2 passes as 2.2.
    for (const auto& v : versions) {
        const std::uint8_t bytes[8] = {0, v.b1, 0, 0, 0, 0, v.b6, v.b7};
        EXPECT_EQ(VersionShowsMessages(bytes, 8), v.shows)
            << int(v.b1) << " " << int(v.b6) << "." << int(v.b7);
    }
    // A null version buffer never allows messages.
    EXPECT_FALSE(VersionShowsMessages(nullptr, 8));
    // Stay applies to effect 0 and not to effects 10, 11 or 12.
    EXPECT_TRUE(StayApplies(0));
    for (int e : {10, 11, 12})
        EXPECT_FALSE(StayApplies(e));
}

// Screens 1, 2 and 3 are appended with port indexes 0, 1 and 2 and baud 9600, 19200 and 28800, so
// table row i holds screen i + 1.
TEST(CommSetting, PortsPerScreenAndForAll) {
    CScreenData table;
    for (int id : {1, 2, 3}) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = static_cast<std::uint8_t>(id);
        tagCommInfo c = MakeResetCommInfo();
        c.portIndex = static_cast<std::uint8_t>(id - 1);
        c.baud = 9600 * id;
        ASSERT_TRUE(table.Append(s, c));
    }
    CommSettingRules rules(table);
    EXPECT_EQ(rules.Count(), 3);
    EXPECT_EQ(rules.Baud(1), 19200);
    // PortText adds one to the index, so index 2 is COM3 and index 98 is COM99.
    EXPECT_EQ(CommSettingRules::PortText(rules.PortIndex(2)), "COM3");
    EXPECT_EQ(CommSettingRules::PortText(98), "COM99");
    // ChooseScreen picks table row 1, and ChoosePort takes an index. Choosing the index that row
    // already has leaves Changed false, and Apply then reports that nothing was written.
    rules.ChooseScreen(1);
    rules.ChoosePort(1); // the same port: nothing changed
    EXPECT_FALSE(rules.Changed());
    CScreenData copy(table);
    EXPECT_FALSE(rules.Apply(copy));
    // Without the for-all flag, only the chosen row changes, and row 0 keeps index 0.
    rules.ChoosePort(4);
    EXPECT_TRUE(rules.Changed());
    EXPECT_EQ(rules.PortIndex(1), 4);
    EXPECT_EQ(rules.PortIndex(0), 0);
    rules.ChoosePort(99); // no COM100
    EXPECT_EQ(rules.PortIndex(1), 4);
    // With the for-all flag set, one choice sets every row.
    rules.SetForAll(true);
    rules.ChoosePort(7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rules.PortIndex(i), 7);
    // Apply writes the choices into the table passed to it and returns true because something
    // changed.
    ASSERT_TRUE(rules.Apply(copy));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy.Comm(i).portIndex, 7);
    EXPECT_EQ(table.Comm(0).portIndex, 0); // the dialog's table is untouched until OK
}
