/*
 * Tests the plain rules behind the item and program editing panes and the time zone chooser. Each
 * test feeds plain values or a zeroed struct to one helper and checks the clamped, packed or
 * converted result. Most cases test range clamping or bit packing within one field, so the
 * expected numbers also serve as worked examples of those ranges and layouts.
 */
#include "playbill/document/pane_rules.h"
#include "playbill/document/time_zone_rules.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

TEST(PaneRules, SpeedEntryIsHundredMinusSpeed) {
    EXPECT_EQ(SpeedEntry(20), 80);
    EXPECT_EQ(SpeedEntry(0), 100);
    EXPECT_EQ(SpeedEntry(100), 0);
    // Speeds above 100 give an entry of 0 rather than a negative one.
    EXPECT_EQ(SpeedEntry(250), 0);
    struct Case {
        int entry;
        int shown;
        std::uint16_t speed;
    };
    // Entries are clamped to 1 to 100 before conversion, so an entry of 0 or -7 shows 1 and stores
    // speed 99.
    for (const Case& c : {Case{100, 100, 0}, Case{0, 1, 99}, Case{-7, 1, 99}, Case{150, 100, 0},
                          Case{37, 37, 63}}) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(ClampSpeedEntry(c.entry), c.shown);
        EXPECT_EQ(SpeedFromEntry(c.entry), c.speed);
    }
}

TEST(PaneRules, StayRangeDependsOnKind) {
    // Text items stay at most 999 and temperature items at most 255, and no kind goes below 0.
    EXPECT_EQ(ClampStay(1200, ACT_TEXT), 999);
    EXPECT_EQ(ClampStay(300, ACT_TEMPERATURE), 255);
    EXPECT_EQ(ClampStay(-1, ACT_CLOCK), 0);
    EXPECT_EQ(ClampStay(42, ACT_IMAGE), 42);
}

TEST(PaneRules, EffectChoiceRelabelsOnlyWhenTheClassChanges) {
    const int openLeft = EffectChoiceRules::ListIndexOf(1);
    const int scrollLeft = EffectChoiceRules::ListIndexOf(11);
    const int scrollLeftContinuous = EffectChoiceRules::ListIndexOf(14);
    const int instant = EffectChoiceRules::ListIndexOf(0);
    struct Case {
        std::uint16_t from;
        std::uint16_t actTime;
        int to;
        std::uint16_t actTimeAfter;
        bool redo;
    };
    // ACTTIME changes only when moving between the scroll codes 11 and 14 and any other code. Only
    // those two scroll codes make the stay count repeats.
    for (const Case& c : {
             Case{11, 0, openLeft, 3, false},            // scroll -> other: 3
             Case{0, 5, scrollLeftContinuous, 1, true},  // other -> continuous scroll: 1
             Case{0, 5, scrollLeft, 0, true},            // other -> plain scroll: 0
             Case{11, 4, scrollLeftContinuous, 4, true}, // scroll -> scroll keeps
             Case{1, 7, instant, 7, false},              // other -> other keeps
             Case{11, 3, openLeft, 3, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        tagActorBody a{};
        a.SHOWTYPE = c.from;
        a.ACTTIME = c.actTime;
        EffectChoiceRules::Choose(a, c.to);
        EXPECT_EQ(a.SHOWTYPE, EffectChoiceRules::CodeAt(c.to));
        EXPECT_EQ(a.ACTTIME, c.actTimeAfter);
        EXPECT_EQ(EffectChoiceRules::StayCountsRepeats(a.SHOWTYPE), c.redo);
    }
    EXPECT_EQ(EffectChoiceRules::ListIndexOf(0x8000), 0);
    EXPECT_EQ(EffectChoiceRules::ListIndexOf(0x7777), 0); // unknown shows the first entry
}

TEST(PaneRules, TransparentColourBits) {
    // Bit 7 carries the key flag, and the other bits are left as they are.
    EXPECT_EQ(transp::WithKey(0x05, true), 0x85);
    EXPECT_EQ(transp::WithKey(0xF5, false), 0x75);
    // Choosing a colour keeps bits 0-3 and 7.
    EXPECT_EQ(transp::WithKeyColor(0x8F, 0x00FFFF), 0x8F | 0x30);
    EXPECT_EQ(transp::WithKeyColor(0xFF, 0x000000), 0x8F);
    EXPECT_EQ(transp::WithKeyColor(0x00, 0xFF0000), 0x40);
    // Read back, a 5 in bits 4 to 6 gives 0xFF00FF.
    EXPECT_EQ(transp::KeyColor(0x50), 0xFF00FFu);
    tagScreenInfo mono;
    mono.COLOR = kColorMono;
    EXPECT_EQ(ScreenColors(&mono), (std::vector<std::uint32_t>{0, 0xFF}));
    tagScreenInfo rg;
    rg.COLOR = kColorRG;
    EXPECT_EQ(ScreenColors(&rg).size(), 4u);
    // A null screen gets the full eight-colour palette.
    EXPECT_EQ(ScreenColors(nullptr).size(), 8u);
    tagScreenInfo full;
    EXPECT_EQ(ScreenColors(&full).size(), 8u);
}

TEST(PaneRules, WindowGeometryOn128x32) {
    const WindowGeometryRules r(128, 32);
    // Left 125 becomes 120 and a width of 16 becomes 8.
    EXPECT_EQ(r.SetLeft({0, 0, 16, 32}, 125), (WindowGeometry{120, 0, 8, 32}));
    EXPECT_EQ(r.SetLeft({0, 0, 16, 32}, -3), (WindowGeometry{0, 0, 16, 32}));
    EXPECT_EQ(r.SetLeft({0, 0, 16, 32}, 200), (WindowGeometry{120, 0, 8, 32}));
    // Left 17 rounds to 16, so a full-width window shrinks to 128 - 16 = 112.
    EXPECT_EQ(r.SetLeft({0, 0, 128, 32}, 17), (WindowGeometry{16, 0, 112, 32}));
    // A width of 3 leaves 8. Other widths are rounded down to a multiple of 8 (63 gives 56) and
    // capped at the space right of the left edge.
    EXPECT_EQ(r.SetWidth({16, 0, 8, 32}, 3), (WindowGeometry{16, 0, 8, 32}));
    EXPECT_EQ(r.SetWidth({16, 0, 8, 32}, 63), (WindowGeometry{16, 0, 56, 32}));
    EXPECT_EQ(r.SetWidth({16, 0, 8, 32}, 500), (WindowGeometry{16, 0, 112, 32}));
    // Top and height are not rounded.
    EXPECT_EQ(r.SetTop({0, 0, 8, 32}, 5), (WindowGeometry{0, 5, 8, 27}));
    // Top 40 is pulled back to 24 and the height is cut to 8, the smallest height allowed.
    EXPECT_EQ(r.SetTop({0, 0, 8, 16}, 40), (WindowGeometry{0, 24, 8, 8}));
    EXPECT_EQ(r.SetTop({0, 3, 8, 16}, -1), (WindowGeometry{0, 0, 8, 16}));
    // Heights below 8 are refused; 30 is cut to 32 - 10 = 22, and 13 stays unrounded.
    EXPECT_EQ(r.SetHeight({0, 10, 8, 8}, 2), (WindowGeometry{0, 10, 8, 8}));
    EXPECT_EQ(r.SetHeight({0, 10, 8, 8}, 30), (WindowGeometry{0, 10, 8, 22}));
    EXPECT_EQ(r.SetHeight({0, 10, 8, 8}, 13), (WindowGeometry{0, 10, 8, 13}));
}

TEST(PaneRules, BorderByteRoundTrips) {
    const BorderChoice c{3, true, 2, true, false};
    // The five choices pack into one byte, and BorderFromByte restores them exactly.
    EXPECT_EQ(BorderToByte(c), 0x80 | 0x30 | 0x08 | 0x02);
    EXPECT_EQ(BorderFromByte(BorderToByte(c)), c);
    // A first field of 0 clears the whole byte, whatever the other fields say.
    EXPECT_EQ(BorderToByte(BorderChoice{0, true, 2, true, true}), 0); // no border, no options
    // The cases fit half the given side rounded up to a multiple of 8, with a minimum of 8: 36
    // gives 18 and then 24.
    EXPECT_EQ(BorderSampleSide(64), 32);
    EXPECT_EQ(BorderSampleSide(36), 24);
    EXPECT_EQ(BorderSampleSide(1), 8);
}

TEST(PaneRules, ProgramPeriodWeekDaysAndPlayTime) {
    tagProgramBody p{};
    p.LOOPCNT = 1;
    EXPECT_FALSE(ProgramPaneRules::UsesPlayTime(p));
    // Without play time, 300 is shown as the default.
    EXPECT_EQ(ProgramPaneRules::PlayTimeShown(p), 300);
    ProgramPaneRules::ChoosePlayTime(p, 70000);
    // Play times are capped at 65526.
    EXPECT_EQ(p.PLAYTIME, 65526);
    ProgramPaneRules::ChooseRepeat(p, 0);
    // A repeat of 0 clears the play time but keeps the loop count at 1.
    EXPECT_EQ(p.PLAYTIME, 0);
    EXPECT_EQ(p.LOOPCNT, 1);
    ProgramPaneRules::ChooseRepeat(p, 300);
    // Repeats are capped at 254.
    EXPECT_EQ(p.LOOPCNT, 254);

    ProgramPaneRules::SetPeriodOn(p, true);
    ProgramPaneRules::SetWeekDay(p, 0, true);
    ProgramPaneRules::SetWeekDay(p, 6, true);
    ProgramPaneRules::SetWeekDay(p, 7, true); // no eighth day
    // 0x141 is the period bit 0x100 plus days 0 and 6 as bits 0 and 6; day 7 set nothing.
    EXPECT_EQ(p.TIMESCH[0], 0x141);
    ProgramPaneRules::SetBegin(p, 8, 30);
    ProgramPaneRules::SetEnd(p, 17, 5);
    EXPECT_EQ(ProgramPaneRules::TimeText(p.TIMESCH[1]), "08:30");
    EXPECT_EQ(ProgramPaneRules::TimeText(p.TIMESCH[2]), "17:05");

    p.DISPATTR = 0x81;
    // With bit 7 of DISPATTR set, the program does not clear the previous display, and turning
    // clearing on removes only that bit.
    EXPECT_FALSE(ProgramPaneRules::ClearsPreviousDisplay(p));
    ProgramPaneRules::SetClearsPreviousDisplay(p, true);
    EXPECT_EQ(p.DISPATTR, 0x01);
    p.SHOWMODE = 9;
    // An out-of-range mode is reset to 0, and Normalise reports the change.
    EXPECT_TRUE(ProgramPaneRules::NormaliseMode(p));
    EXPECT_EQ(p.SHOWMODE, 0);
}

TEST(PaneRules, GifInformation) {
    // Frame delays are in hundredths: 10 + 10 + 20 = 40, shown as seconds with two decimals.
    EXPECT_EQ(HundredthsText(GifDurationHundredths({10, 10, 20})), "0.40");
    EXPECT_EQ(HundredthsText(3LL * GifDurationHundredths({10, 10, 20})), "1.20");
    // Each delay is clamped to 10 to 255 before adding, so 0 and -3 both count as 10.
    EXPECT_EQ(GifDurationHundredths({0, -3, 300}), 10 + 10 + 255);
    EXPECT_EQ(RepeatEntry(2), 3);
    // The entry shows one more than ACTTIME. Entries convert back with a floor of 0 and a cap of
    // 999.
    EXPECT_EQ(ActTimeFromRepeat(3), 2);
    EXPECT_EQ(ActTimeFromRepeat(0), 0);
    EXPECT_EQ(ActTimeFromRepeat(5000), 999);
}

TEST(PaneRules, RichTextRowSpacingAndOffset) {
    std::int32_t t = 200 | (40 << 16);
    // Row height 200 and offset 40 are out of range and are reset to 16 and 0, and Normalise
    // reports the change.
    EXPECT_TRUE(RichTextPaneRules::Normalise(t));
    EXPECT_EQ(RichTextPaneRules::RowHeight(t), 16);
    EXPECT_EQ(RichTextPaneRules::YOffset(t), 0);
    t = RichTextPaneRules::WithRowSpacingOn(t, true);
    t = RichTextPaneRules::WithRowHeight(t, 24);
    t = RichTextPaneRules::WithYOffset(t, 12);
    // In the packed word, the row spacing flag sits in bit 24, the Y offset in bits 16 and up, and
    // the row height in the low bits.
    EXPECT_EQ(t, (1 << 24) | (12 << 16) | 24);
    EXPECT_FALSE(RichTextPaneRules::Normalise(t));

    ContentBlock b = DefaultRichTextBlock();
    const std::string rtf = RichTextPaneRules::RtfOf(b);
    // The default rich text block holds 198 bytes of RTF.
    EXPECT_EQ(rtf.size(), 198u);
    ASSERT_TRUE(RichTextPaneRules::StoreRtf(b, "{\\rtf1 x}"));
    EXPECT_EQ(RichTextPaneRules::RtfOf(b), "{\\rtf1 x}");
    // The nine-character text gives a stored length of 14.
    EXPECT_EQ(b.dataLength(ACT_RICHTEXT), 4u + 10u);
    // Text at the block's capacity is refused, and the earlier RTF stays.
    EXPECT_FALSE(RichTextPaneRules::StoreRtf(b, std::string(ContentBlock::kNewCapacity, 'a')));
    EXPECT_EQ(RichTextPaneRules::RtfOf(b), "{\\rtf1 x}");
    // A length beyond the stored bytes reads only what is there.
    ContentBlock broken(64, std::vector<std::uint8_t>{0xFF, 0xFF, 0, 0, '{', 'x'});
    // The first four bytes hold the length, here far beyond the two bytes that follow.
    EXPECT_EQ(RichTextPaneRules::RtfOf(broken), "{x");
}

TEST(PaneRules, TextModeCellsRoundTrip) {
    ContentBlock b = DefaultTextBlock(-1);
    auto cells = TextModeRules::Cells(b);
    // The default text block decodes into seven cells.
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0].ch, 'W');
    EXPECT_EQ(cells[0].attr[0], 0x12);
    // An eighth cell holds a double-byte character as lead 0xD6 and ch 0xD0.
    cells.push_back(TextCell{{0x12, 1, 2, 3}, 0xD6, 0xD0});
    ASSERT_TRUE(TextModeRules::StoreCells(b, cells, 6));
    // The length is three bytes plus six for each of the eight cells: 3 + 48 = 51.
    EXPECT_EQ(b.dataLength(ACT_TEXT), 3u + 8u * 6u);
    EXPECT_EQ(TextModeRules::Cells(b), cells);
    ContentBlock small(12);
    // A 12-byte block cannot hold the cells, so StoreCells refuses.
    EXPECT_FALSE(TextModeRules::StoreCells(small, cells, 3));
}

TEST(PaneRules, ClockBitsStylesAndAdjust) {
    std::uint16_t m = 0x57F | 0x1000;
    // The style lives under mask 0x3800, but the index is not the raw field: bit 0x1000 alone
    // reads as style 0, and style 3 writes 0x0800.
    EXPECT_EQ(ClockPaneRules::StyleIndex(m), 0);
    m = ClockPaneRules::WithStyle(m, 3);
    EXPECT_EQ(m & 0x3800, 0x0800);
    // Bits outside the style mask are kept.
    EXPECT_EQ(m & ~0x3800, 0x57F);
    EXPECT_EQ(ClockPaneRules::WithBit(m, 15, true) & 0x8000, 0x8000);
    EXPECT_EQ(ClockPaneRules::WithBit(m, 0, false) & 1, 0);
    EXPECT_EQ(ClockPaneRules::StyleSample(0, 2008, 12, 31, 23, 45, kFontAscii),
              "2008-12-31 Wed. 23:45");
    EXPECT_EQ(ClockPaneRules::StyleSample(4, 2009, 1, 1, 1, 5, kFontAscii),
              "Thursday,01 January 2009  1:05");
    EXPECT_EQ(ClockPaneRules::StyleSample(7, 2009, 1, 1, 1, 5, kFontGb2312), "Chinese");
    // Minutes become a sign and hh:mm after a leading space, so -90 gives -01:30.
    EXPECT_EQ(ClockPaneRules::AdjustText(-90), " -01:30");
    EXPECT_EQ(ClockPaneRules::AdjustText(480), " +08:00");
}

TEST(PaneRules, SensorHumidityOnlyWhereTheScreenHasIt) {
    tagScreenInfo s;
    s.TYPE = 6;
    s.MODEL = 0x5201;
    EXPECT_TRUE(SensorPaneRules::HumidityAllowed(&s));
    s.MODEL = 0x5300;
    // With the same TYPE, whether humidity is allowed depends on MODEL.
    EXPECT_FALSE(SensorPaneRules::HumidityAllowed(&s));
    tagActorBody a{};
    a.SHOWMODE = 2;
    EXPECT_TRUE(SensorPaneRules::Normalise(a, &s));
    // Mode 2 is reset to 0 where humidity is not allowed. With TYPE 7, the same model keeps mode 2
    // and Normalise reports no change.
    EXPECT_EQ(a.SHOWMODE, 0);
    s.TYPE = 7;
    a.SHOWMODE = 2;
    EXPECT_FALSE(SensorPaneRules::Normalise(a, &s));
}

TEST(PaneRules, TimeCounterTagsKeepTheLimit) {
    std::string t = "to go";
    EXPECT_TRUE(TimeCounterPaneRules::InsertTag(t, 0, 0));
    EXPECT_EQ(t, "{!d}to go");
    // Position 100 lies past the end, so the tag is appended.
    EXPECT_TRUE(TimeCounterPaneRules::InsertTag(t, 100, 4));
    EXPECT_EQ(t, "{!d}to go{!h+}");
    std::string full(58, 'x');
    // A 58-character text takes no tag and stays unchanged.
    EXPECT_FALSE(TimeCounterPaneRules::InsertTag(full, 0, 1));
    EXPECT_EQ(full.size(), 58u);
    tagActorBody a{};
    TimeCounterPaneRules::SetBaseDate(a, 2024, 13, 0);
    TimeCounterPaneRules::SetBaseTime(a, 25, 30, 61);
    // Month 13 clamps to 12, day 0 to 1, hour 25 to 23 and second 61 to 59.
    EXPECT_EQ(a.TCBASE[1], 12);
    EXPECT_EQ(a.TCBASE[2], 1);
    EXPECT_EQ(a.TCBASE[3], 23);
    EXPECT_EQ(a.TCBASE[5], 59);
}

TEST(PaneRules, WorkCounterStartAndHours) {
    tagActorBody a{};
    a.SHOWMODE = 0x083E;
    a.TXT2IMG = 0x100 | (8 << 3) | 5; // other bits kept
    struct Case {
        int hours;
        int start;
        int expectStart;
    };
    // The start hour must leave room for the hours: 12 hours from 16 would pass 24, so the start
    // becomes 12, and 24 hours force a start of 0.
    for (const Case& c : {Case{8, 16, 16}, Case{12, 16, 12}, Case{24, 5, 0}, Case{16, 3, 3}}) {
        SCOPED_TRACE(c.hours);
        WorkCounterPaneRules::SetHoursOfDay(a, c.hours);
        WorkCounterPaneRules::SetStartHour(a, c.start);
        EXPECT_EQ(WorkCounterPaneRules::HoursOfDay(a.SHOWMODE), c.hours);
        EXPECT_EQ(WorkCounterPaneRules::StartHour(a.TXT2IMG), c.expectStart);
        EXPECT_EQ(a.SHOWMODE & 0xFF, 0x3E);
        // Only bits 3 to 7 of TXT2IMG hold the start, and the rest, 0x105, must survive.
        EXPECT_EQ(a.TXT2IMG & ~0xF8, 0x105);
    }
    // More hours move the start back.
    WorkCounterPaneRules::SetHoursOfDay(a, 8);
    WorkCounterPaneRules::SetStartHour(a, 16);
    WorkCounterPaneRules::SetHoursOfDay(a, 12);
    EXPECT_EQ(WorkCounterPaneRules::StartHour(a.TXT2IMG), 12);
    tagLogFont f = DefaultFont();
    EXPECT_EQ(WorkCounterPaneRules::PointSize(f), 12);
    WorkCounterPaneRules::SetPointSize(f, 24);
    EXPECT_EQ(WorkCounterPaneRules::PointSize(f), 24);
}

TEST(PaneRules, TimeKindConversion) {
    tagActorBody a{};
    a.ACTTYPE = ACT_CLOCK;
    a.FNTCOLOR = 0x00FFFF;
    ConvertTimeItem(a, ACT_TIMECOUNTER);
    EXPECT_EQ(a.ACTTYPE, ACT_TIMECOUNTER);
    // Converting to a time counter loads a default counter text and keeps the font colour.
    EXPECT_EQ(FieldText(a.MEDIA), "{!d}days");
    EXPECT_EQ(a.FNTCOLOR, 0x00FFFFu);
    ConvertTimeItem(a, ACT_WORKCOUNTER);
    // A work counter starts with 8 hours a day.
    EXPECT_EQ(WorkCounterPaneRules::HoursOfDay(a.SHOWMODE), 8);
    ConvertTimeItem(a, ACT_IMAGE); // not a time kind: nothing
    EXPECT_EQ(a.ACTTYPE, ACT_WORKCOUNTER);
}

} // namespace
} // namespace lumivo

namespace lumivo {
namespace {

TEST(PaneRules, TextModeTypedTextKeepsCellAttributes) {
    std::vector<TextCell> old(2);
    old[0].attr = {0x13, 0, 0, 0};
    old[1].attr = {0x15, 0, 0, 0};
    // "A", then the GB2312 bytes of one double-byte character, then "B".
    const auto cells = TextModeRules::CellsForText(old,
                                                   "A\xD6\xD0"
                                                   "B",
                                                   true);
    // With the last argument true, the two bytes form one cell, so the three characters make three
    // cells.
    ASSERT_EQ(cells.size(), 3u);
    // Cells reuse the old cells' attributes by position.
    EXPECT_EQ(cells[0].attr[0], 0x13);
    EXPECT_EQ(cells[1].lead, 0xD6);
    EXPECT_EQ(cells[1].ch, 0xD0);
    EXPECT_EQ(cells[2].attr[0], 0x15); // a new cell takes the last cell's attributes
    // With no old cells, the first cell gets attribute 0x12.
    EXPECT_EQ(TextModeRules::CellsForText({}, "x", false)[0].attr[0], 0x12);
    auto sized = cells;
    TextModeRules::SetSizeBits(sized, 4);
    // Size 4 replaces the size bits, so 0x13 becomes 0x14.
    EXPECT_EQ(sized[0].attr[0], 0x14);
    // Line spacing sits in four bits from bit 20, so 20 is capped at 15 and the other bits stay.
    EXPECT_EQ(TextModeRules::WithLineSpacing(0x10000, 20), 0x10000 | (15 << 20));
    // The field's old bits are overwritten, not ORed: even starting from -1, the spacing reads
    // back as 3.
    EXPECT_EQ(TextModeRules::LineSpacing(TextModeRules::WithLineSpacing(-1, 3)), 3);
}

} // namespace
} // namespace lumivo

namespace lumivo {
namespace {

// Searches the table by name in order, and gives -1 when no zone has that name.
int ZoneIndex(std::string_view name) {
    const auto zones = TimeZoneTable();
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].name == name) return static_cast<int>(i);
    return -1;
}

TEST(TimeZoneRules, TableRunsWestToEastWithoutGaps) {
    const auto zones = TimeZoneTable();
    // 34 zones run from -720 to +780 minutes, each strictly east of the previous one, including
    // part-hour offsets.
    ASSERT_EQ(zones.size(), 34u);
    EXPECT_EQ(zones.front().name, "GMT-12:00");
    EXPECT_EQ(zones.front().offsetMinutes, -720);
    EXPECT_EQ(zones.back().name, "GMT+13:00");
    EXPECT_EQ(zones.back().offsetMinutes, 780);
    for (std::size_t i = 1; i < zones.size(); ++i)
        EXPECT_LT(zones[i - 1].offsetMinutes, zones[i].offsetMinutes) << zones[i].name;
    EXPECT_EQ(zones[static_cast<std::size_t>(ZoneIndex("GMT+05:45"))].offsetMinutes, 345);
    EXPECT_EQ(zones[static_cast<std::size_t>(ZoneIndex("GMT-04:30"))].offsetMinutes, -270);
}

TEST(TimeZoneRules, ChoosingAZoneGivesItsDistanceFromTheLocalZone) {
    struct Case {
        int local;
        std::string_view zone;
        std::int32_t adjust;
        const char* shown;
    };
    // The adjustment is the zone's offset minus the local one: 345 - 480 = -135, and going from
    // -720 to 780 gives 1500, shown as +25:00 without wrapping.
    for (const Case& c :
         {Case{480, "GMT+05:45", -135, " -02:15"}, Case{0, "GMT+13:00", 780, " +13:00"},
          Case{-720, "GMT+13:00", 1500, " +25:00"}, Case{330, "GMT-03:30", -540, " -09:00"},
          Case{60, "GMT+01:00", 0, " +00:00"}, Case{-30, "GMT", 30, " +00:30"}}) {
        SCOPED_TRACE(testing::Message() << c.local << " " << c.zone);
        TimeZoneRules r(0, c.local);
        ASSERT_TRUE(r.chooseZone(ZoneIndex(c.zone)));
        EXPECT_EQ(r.chosenZone(), ZoneIndex(c.zone));
        EXPECT_EQ(r.adjust(), c.adjust);
        EXPECT_EQ(r.adjustText(), c.shown);
    }
}

TEST(TimeZoneRules, OpensOnTheLocalZoneWithTheItemsValue) {
    // The first argument is the item's stored adjustment, and the second is the computer's local
    // offset in minutes.
    TimeZoneRules r(-90, 480);
    ASSERT_TRUE(r.localZone());
    EXPECT_EQ(*r.localZone(), ZoneIndex("GMT+08:00"));
    EXPECT_EQ(r.chosenZone(), ZoneIndex("GMT+08:00"));
    EXPECT_EQ(r.adjust(), -90); // showing never changes the value
    EXPECT_EQ(r.adjustText(), " -01:30");
    r.setLocal();
    EXPECT_EQ(r.adjust(), 0);

    // A computer in a zone the table lacks: "Unknown", no selection, choices still work.
    TimeZoneRules odd(15, -30);
    EXPECT_FALSE(odd.localZone());
    EXPECT_EQ(odd.chosenZone(), -1);
    // Only indices 0 to 33 are valid choices.
    EXPECT_FALSE(odd.chooseZone(34));
    EXPECT_FALSE(odd.chooseZone(-1));
    EXPECT_EQ(odd.adjust(), 15);
    odd.setLocal();
    EXPECT_EQ(odd.adjust(), 0);
    EXPECT_EQ(odd.chosenZone(), -1);
}

} // namespace
} // namespace lumivo
