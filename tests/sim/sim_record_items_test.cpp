// Records of the kinds the controller draws itself, made as the data making job makes them and
// turned back into play items: the fields the record carries come back as they went in.
#include "controller/files/program_data.h"
#include "render/clock/clock_source.h"
#include "sim/render/record_items.h"

#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::sim::ItemFromRecord;
using lumivo::sim::LogFontHeightOfSizeCode;

namespace {

tagActorBody body(uint16_t kind) {
    tagPrgItem i(LEVEL_ACTOR);
    i.actor.ACTTYPE = kind;
    i.actor.LOGFONT = DefaultFont();
    return i.actor;
}

} // namespace

// Every size code comes back as itself from the height it gives, through both the data making
// job's rule and the preview's.
TEST(SimRecordItems, SizeCodesRoundTrip) {
    for (const int dpi : {72, 96, 120, 144}) {
        for (int code = 0; code < 8; ++code) {
            SCOPED_TRACE("dpi " + std::to_string(dpi) + " code " + std::to_string(code));
            tagLogFont font = DefaultFont();
            font.height = LogFontHeightOfSizeCode(code, dpi);
            EXPECT_EQ(ctl::FontSizeCode(font.height, dpi), code);
            EXPECT_EQ(dotFontChoice(font, dpi).sizeCode, code);
        }
    }
}

TEST(SimRecordItems, FieldsTheRecordsCarryComeBack) {
    const int dpi = 96;
    tagActorBody clock = body(ACT_CLOCK);
    clock.SHOWMODE = 0xC0B8;
    clock.VWASTEXT = 0x30;
    clock.FNTCOLOR = 0x00336699;
    clock.ACTTIME = 7;
    clock.TIMEADJ = -90;
    clock.LOGFONT.height = -32; // 24 points
    const auto c = ItemFromRecord(ctl::ClockRecord(clock, 3, 0), "Now\0", dpi);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->actor.ACTTYPE, ACT_CLOCK);
    EXPECT_EQ(c->actor.SHOWMODE, clock.SHOWMODE);
    EXPECT_EQ(c->actor.VWASTEXT, 0x30);
    EXPECT_EQ(c->actor.FNTCOLOR, clock.FNTCOLOR);
    EXPECT_EQ(c->actor.ACTTIME, 7);
    EXPECT_EQ(c->actor.TIMEADJ, -90);
    EXPECT_EQ(ctl::FontSizeCode(c->actor.LOGFONT.height, dpi), 3);
    EXPECT_EQ(FieldText(c->actor.MEDIA), "Now");

    tagActorBody sensor = body(ACT_TEMPERATURE);
    sensor.SHOWMODE = 1;
    sensor.TRANSP = 0x90;
    const auto s = ItemFromRecord(ctl::SensorRecord(sensor, 1, 0), {}, dpi);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->actor.ACTTYPE, ACT_TEMPERATURE);
    EXPECT_EQ(s->actor.SHOWMODE, 1);
    EXPECT_EQ(s->actor.TRANSP, 0x90);
    EXPECT_EQ(FieldText(s->actor.MEDIA), "");

    tagActorBody counter = body(ACT_TIMECOUNTER);
    const uint16_t base[6] = {2008, 8, 18, 12, 34, 57};
    std::copy(std::begin(base), std::end(base), counter.TCBASE);
    counter.TCMODE = 1;
    counter.FNTCOLOR = 0x00FF00FF;
    const auto t = ItemFromRecord(ctl::TimeCounterRecord(counter, 2, 0), "{!d}", dpi);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->actor.ACTTYPE, ACT_TIMECOUNTER);
    const uint16_t kept[6] = {2008, 8, 18, 12, 34, 56}; // the record keeps even seconds
    EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), t->actor.TCBASE));
    EXPECT_EQ(t->actor.TCMODE, 1);
    EXPECT_EQ(t->actor.FNTCOLOR, 0x00FF00FFu);
    EXPECT_EQ(FieldText(t->actor.MEDIA), "{!d}");

    tagActorBody work = body(ACT_WORKCOUNTER);
    std::copy(std::begin(base), std::end(base), work.TCBASE);
    work.TIMEADJ = -300;
    work.TXT2IMG = 0x48;
    work.SHOWMODE = 0x083E;
    work.TCMODE = 1;
    work.FNTCOLOR = 0x0000FF00;
    const auto w = ItemFromRecord(ctl::WorkCounterRecord(work, 4, 0), {}, dpi);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->actor.ACTTYPE, ACT_WORKCOUNTER);
    EXPECT_EQ(w->actor.TIMEADJ, -300);
    EXPECT_EQ(w->actor.TXT2IMG, 0x48);
    EXPECT_EQ(w->actor.SHOWMODE, 0x083E);
    EXPECT_EQ(w->actor.TCMODE, 1);
    EXPECT_EQ(w->actor.FNTCOLOR, 0x0000FF00u);
    EXPECT_EQ(w->actor.TCBASE[0], 2008);
    EXPECT_EQ(w->actor.TCBASE[1], 8);
    EXPECT_EQ(w->actor.TCBASE[2], 18);
    EXPECT_EQ(ctl::FontSizeCode(w->actor.LOGFONT.height, dpi), 4);
}

// Text cells come back as the content block the item had (after the reduction to 3-byte cells
// the making job applies), and a block cut inside a cell keeps the whole cells only.
TEST(SimRecordItems, TextCellsComeBackAsTheirContentBlock) {
    tagActorBody text = body(ACT_TEXT);
    text.SHOWTYPE = 0x8005;
    text.SPEED = 3;
    text.ACTTIME = 2;
    text.TRANSP = 0xA0;
    text.BGCOLOR = 0x00010203;
    text.TXT2IMG = 0x30250000;
    const std::vector<uint8_t> cells{2, 0, 6, 200, 0, 0, 1, 0, 'A', 0, 0, 255, 1, 0, 'B'};
    const ContentBlock content(ContentBlock::kReadCapacity, cells);
    bool six = false;
    const auto block = ctl::CellsBlock(content, six);
    ASSERT_TRUE(block && six);
    const auto t = ItemFromRecord(ctl::CellsRecord(text, 0x5200, six, 0), *block, 96);
    ASSERT_TRUE(t && t->contentBlock);
    EXPECT_EQ(t->actor.ACTTYPE, ACT_TEXT);
    EXPECT_EQ(t->actor.SHOWTYPE, 0x8000);
    EXPECT_EQ(t->actor.SPEED, 3);
    EXPECT_EQ(t->actor.ACTTIME, 2);
    EXPECT_EQ(t->actor.TRANSP, 0xA0);
    EXPECT_EQ(t->actor.BGCOLOR, 0x00010203u);
    EXPECT_EQ(t->actor.TXT2IMG, 0x30250000);
    const auto bytes = t->contentBlock->bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), cells);

    const auto cut = ItemFromRecord(ctl::CellsRecord(text, 0x5200, six, 0),
                                    std::string_view(*block).substr(0, 1 + 6 + 4), 96);
    ASSERT_TRUE(cut && cut->contentBlock);
    EXPECT_EQ(cut->contentBlock->at(0), 1);
    EXPECT_EQ(cut->contentBlock->bytes().size(), 3u + 6u);

    // No block: an item without cells, as the making job writes for one.
    const auto none = ItemFromRecord(ctl::CellsRecord(text, 0x5200, false, 0), {}, 96);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->contentBlock);
    EXPECT_FALSE(ItemFromRecord(ctl::PlanesRecord(text, 0x5200, 0), {}, 96));
}
