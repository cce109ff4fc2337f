/*
 * Exercises the schedule editing layer in memory, without the command line. ScheduleRowFor turns a
 * ScheduleItemValues into the five display texts of a row, and the Read*Text functions parse those
 * texts back into values. ScheduleEditor opens on a PlaySchedule and a current program count,
 * keeps rows and a selection, and writes the rows back into the schedule only on accept; its
 * play-all box is the exception and writes the schedule's attrib at once. ScheduleItemRules
 * supplies the defaults of the add and edit dialogs and validates their values before OK is
 * enabled.
 */
#include "controller/schedule/schedule_editor.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

// Builds program flags from a string of digits: '1' gives true and any other character gives
// false, so "1010" checks programs 1 and 3.
std::vector<bool> flags(std::string_view s) {
    std::vector<bool> v;
    for (char c : s)
        v.push_back(c == '1');
    return v;
}

// Weekday bits 0x3E are days 1 to 5 with bit 0x80 clear, which the row shows as "+_12345_". The
// end date 2099-12-31 is the add dialog's default, as DefaultsForAdd shows.
ScheduleItemValues workdays() {
    ScheduleItemValues v;
    v.grade = 2;
    v.weekDays = 0x3E;
    v.beginDate = {2024, 1, 1};
    v.endDate = {2099, 12, 31};
    v.beginTime = {8, 0, 0};
    v.endTime = {18, 0, 0};
    v.programs = flags("1010");
    return v;
}

TEST(ScheduleRows, TextsOfAnItem) {
    const ScheduleRow row = ScheduleRowFor(workdays());
    EXPECT_EQ(row,
              (ScheduleRow{"2", "+_12345_", "2024.01.01-2099.12.31", "08:00:00-18:00:00", "1, 3"}));
    ScheduleItemValues none;
    // 0x82 is the OR bit 0x80 plus day 1; all-zero dates and times show as the placeholder texts
    // below, and no checked program gives an empty text.
    none.weekDays = 0x82;
    none.programs = flags("0000");
    EXPECT_EQ(ScheduleRowFor(none),
              (ScheduleRow{"0", "^_1_____", "xxxx.xx.xx-xxxx.xx.xx", "00:00:00-00:00:00", ""}));
    // A grade outside the accepted range shows as "0".
    EXPECT_EQ(ScheduleGradeText(12), "0");
}

TEST(ScheduleRows, ReadBack) {
    ScheduleDate b{1, 1, 1}, e{1, 1, 1};
    // The placeholder text resets both dates to the zero date, whatever they held before.
    ReadScheduleDateText("xxxx.xx.xx-xxxx.xx.xx", b, e);
    EXPECT_EQ(b, ScheduleDate{});
    EXPECT_EQ(e, ScheduleDate{});
    // A text one character short of the full 21 is not read, and the end date stays zero.
    ReadScheduleDateText("2024.05.01-2024.04.3", b, e); // too short
    EXPECT_EQ(e, ScheduleDate{});
    ReadScheduleDateText("2024.05.01-2025.04.30", b, e);
    EXPECT_EQ(b, (ScheduleDate{2024, 5, 1}));
    EXPECT_EQ(e, (ScheduleDate{2025, 4, 30}));

    ScheduleTime tb, te;
    ReadScheduleTimeText("08:30:15-18:45:59", tb, te);
    EXPECT_EQ(tb, (ScheduleTime{8, 30, 15}));
    EXPECT_EQ(te, (ScheduleTime{18, 45, 59}));
    // Without the full begin-end form the times read as zero.
    ReadScheduleTimeText("08:30", tb, te);
    EXPECT_EQ(tb, ScheduleTime{});

    // The week text maps back onto the same bits: "^" gives 0x80 and the digit 1 gives 0x02.
    EXPECT_EQ(ReadScheduleWeekText(""), 0);
    EXPECT_EQ(ReadScheduleWeekText("^_1_____"), 0x82);

    struct Case {
        const char* text;
        int n;
        const char* want;
    } cases[] = {
        {"1, 3", 4, "1010"},
        {"", 4, "0000"},
        {"4, 5, 0, 2", 4, "0101"},
        {"1,,  ,3", 4, "1010"},
        {"2", 1, "0"},
        {"x, 2", 3, "010"},
        {"3, ", 3, "001"},
        {"-1, 99999999999", 3, "000"},
    };
    // Each number from 1 to n checks its program; numbers out of that range, empty pieces,
    // non-numbers and values too large for an int are skipped. For example, "4, 5, 0, 2" with n =
    // 4 checks only 2 and 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadScheduleProgramText(c.text, c.n), flags(c.want));
    }
}

TEST(ScheduleEditor, OpensRowsFromValidEntriesAndWritesThemBack) {
    PlaySchedule s;
    s.SetProgramCount(4);
    const auto v = workdays();
    s.AddScheduleEntry('2', "+_12345_", v.beginDate, v.endDate, v.beginTime, v.endTime, v.programs);
    // A raw entry that does not parse as an item, and an attrib with bits beyond the play-all bit.
    s.AppendRawEntry("junk");
    s.setAttrib(7);

    // The play list has grown to 5 programs since.
    ScheduleEditor ed(s, 5);
    // Only the valid entry becomes a row. The junk entry has no row and is lost when the rows are
    // written back.
    ASSERT_EQ(ed.rows().size(), 1u);
    EXPECT_EQ(ed.rows()[0].program, "1, 3");
    // The box reads as checked for attrib 7.
    EXPECT_TRUE(ed.playAllChecked());
    // Nothing is selected right after opening, so there is nothing to edit.
    EXPECT_FALSE(ed.canEdit());

    ScheduleItemValues added = workdays();
    added.grade = 9;
    // OR relation with day 0 only.
    added.weekDays = 0x80 | 0x01;
    added.programs = flags("00001");
    ed.add(added);
    // Adding selects the new row, here index 1.
    EXPECT_EQ(ed.selection(), 1);
    // Accept rewrites the schedule from the rows with the editor's program count of 5, so the
    // entry count drops from 2 to 2 valid rows and every flag string is 5 long.
    ed.accept();
    EXPECT_EQ(s.programCount(), 5);
    ASSERT_EQ(s.entryCount(), 2);
    // Traced: "1200" carries grade 2, then week "+_12345_", begin 20240101, end 20991231, 080000,
    // 180000, and the flags 1010 padded with a fifth 0 for the new program.
    EXPECT_EQ(s.entries()[0], "1200+_12345_202401012099123108000018000010100");
    // Grade 9 gives "1900", the OR week with day 0 gives "^0______", and only program 5 is
    // checked.
    EXPECT_EQ(s.entries()[1], "1900^0______202401012099123108000018000000001");
    EXPECT_EQ(s.attrib(), 7); // the hidden bits stay unless the box is toggled
}

TEST(ScheduleEditor, PlayAllBoxStoresAtOnce) {
    PlaySchedule s;
    s.setAttrib(7);
    s.setChanged(false);
    ScheduleEditor ed(s, 0);
    EXPECT_TRUE(ed.playAllChecked());
    // The box writes attrib at once, without accept, and marks the schedule changed; unchecking
    // drops the extra bits of 7 as well.
    ed.setPlayAll(false);
    EXPECT_EQ(s.attrib(), 0);
    EXPECT_TRUE(s.changed());
    ed.setPlayAll(true);
    // Checking again stores 1, not the earlier 7.
    EXPECT_EQ(s.attrib(), 1);
}

TEST(ScheduleEditor, EditAndDeleteFollowTheSelection) {
    PlaySchedule s;
    ScheduleEditor ed(s, 4);
    for (int g = 0; g < 3; ++g) {
        auto v = workdays();
        v.grade = g;
        ed.add(v);
    }
    // With three rows the valid indexes are 0 to 2.
    EXPECT_FALSE(ed.select(3));
    ASSERT_TRUE(ed.select(1));
    auto v = ed.selectedValues();
    EXPECT_EQ(v.grade, 1);
    EXPECT_EQ(v.programs, flags("1010"));
    EXPECT_EQ(v.endDate, (ScheduleDate{2099, 12, 31}));
    v.grade = 7;
    // Replacing changes only the selected row; its grade text follows the new value.
    ed.replaceSelected(v);
    EXPECT_EQ(ed.rows()[1].grade, "7");

    // The three deletes trace the rule: a row moved into the freed place keeps the selection
    // there, else the one before it is chosen, and -1 once no rows are left.
    ASSERT_TRUE(ed.deleteSelected());
    EXPECT_EQ(ed.selection(), 1); // the row now at its place
    EXPECT_EQ(ed.rows()[1].grade, "2");
    ASSERT_TRUE(ed.deleteSelected());
    EXPECT_EQ(ed.selection(), 0); // else the one before
    ASSERT_TRUE(ed.deleteSelected());
    EXPECT_EQ(ed.selection(), -1);
    // With nothing selected there is nothing to delete.
    EXPECT_FALSE(ed.deleteSelected());
}

TEST(ScheduleItemRules, DefaultsForAdd) {
    const ScheduleDate today{2026, 12, 12};
    // The third argument is the stored Runsch Blank value; 0 gives every program checked.
    auto all = ScheduleItemRules::forAdd(3, today, 0);
    EXPECT_EQ(all.values().grade, 0);
    // 127 sets all seven day bits with the AND relation.
    EXPECT_EQ(all.values().weekDays, 127);
    EXPECT_EQ(all.values().beginDate, today);
    EXPECT_EQ(all.values().endDate, (ScheduleDate{2099, 12, 31}));
    EXPECT_EQ(all.values().beginTime, ScheduleTime{});
    EXPECT_EQ(all.values().programs, flags("111"));
    EXPECT_TRUE(all.validate().okEnabled);
    // The checked programs shown as a row text.
    EXPECT_EQ(all.checkedProgramsText(), "1, 2, 3");

    auto none = ScheduleItemRules::forAdd(3, today, 1);
    EXPECT_EQ(none.values().programs, flags("000"));
    // Value 1 starts with no programs checked and would store 1 again.
    EXPECT_EQ(none.runschBlankToStore(), 1);
    none.selectAll();
    // Select All stores 0, so the next add starts with every program; Unselect All stores 1.
    EXPECT_EQ(none.runschBlankToStore(), 0);
    none.unselectAll();
    EXPECT_EQ(none.runschBlankToStore(), 1);
    // -5 also gives every program, so among the tried values only 1 starts empty.
    EXPECT_EQ(ScheduleItemRules::forAdd(3, today, -5).values().programs, flags("111"));

    auto edit = ScheduleItemRules::forEdit(workdays(), today);
    edit.selectAll();
    // In the edit dialog Select All stores a false value as well.
    EXPECT_FALSE(edit.runschBlankToStore());
}

TEST(ScheduleItemRules, Validation) {
    struct Case {
        const char* name;
        void (*change)(ScheduleItemValues&);
        bool ok;
        const char* message;
    } cases[] = {
        {"defaults", [](ScheduleItemValues&) {}, true, ""},
        {"end before begin",
         [](ScheduleItemValues& v) {
             v.beginDate = {2024, 5, 1};
             v.endDate = {2024, 4, 30};
         },
         false, ScheduleItemRules::kEndBeforeBegin},
        {"end before today",
         [](ScheduleItemValues& v) {
             v.beginDate = {2024, 1, 1};
             v.endDate = {2024, 3, 31};
         },
         false, ScheduleItemRules::kEndBeforeToday},
        {"end today",
         [](ScheduleItemValues& v) {
             v.endDate = {2024, 4, 1};
         },
         true, ""},
        {"AND without days", [](ScheduleItemValues& v) { v.weekDays = 0; }, false, ""},
        {"OR without days", [](ScheduleItemValues& v) { v.weekDays = 0x80; }, true, ""},
        {"month 13", [](ScheduleItemValues& v) { v.endDate.month = 13; }, false, ""},
        {"day 32", [](ScheduleItemValues& v) { v.beginDate.day = 32; }, false, ""},
        {"hour 24", [](ScheduleItemValues& v) { v.endTime.hour = 24; }, false, ""},
        {"minute 60", [](ScheduleItemValues& v) { v.beginTime.minute = 60; }, false, ""},
        {"negative hour", [](ScheduleItemValues& v) { v.beginTime.hour = -1; }, false, ""},
        {"begin year only", [](ScheduleItemValues& v) { v.beginDate.year = 0; }, false, ""},
        {"end year 2100", [](ScheduleItemValues& v) { v.endDate.year = 2100; }, false, ""},
        {"typed begin year 12345", [](ScheduleItemValues& v) { v.beginDate.year = 12345; }, false,
         ScheduleItemRules::kEndBeforeBegin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the add defaults for 2 programs with today fixed at 2024-04-01,
        // then changes one value.
        auto d = ScheduleItemRules::forAdd(2, {2024, 4, 1}, 0);
        // values() gives a writable reference, so the change is what validate checks next.
        c.change(d.values());
        const auto check = d.validate();
        EXPECT_EQ(check.okEnabled, c.ok);
        // Failures without a named text give an empty message and only disable OK.
        EXPECT_EQ(check.message, c.message);
    }
}

TEST(ScheduleItemRules, EditDropsSeconds) {
    auto v = workdays();
    v.beginTime.second = 30;
    auto d = ScheduleItemRules::forEdit(v, {2024, 1, 1});
    // Editing drops the seconds: 08:00:30 becomes 08:00:00.
    EXPECT_EQ(d.values().beginTime, (ScheduleTime{8, 0, 0}));
}

} // namespace
} // namespace lumivo
