/*
 * Tests PlaySchedule, which keeps schedule entries as fixed-layout text strings alongside a
 * program count and an attribute value. Entries are added with AddScheduleEntry or AppendRawEntry,
 * read back as fields or decoded values, reshaped column by column, stored with SaveSchedule and
 * LoadSchedule, and packed into controller bytes by BuildScheduleFile or WriteScheduleFile. Tests
 * reset the changed flag before an operation so the flag reflects only that operation. The byte
 * layouts checked here come from the expected strings the tests themselves build.
 */
#include "controller/schedule/play_schedule.h"
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Turns "1010" into {true, false, true, false}; any character other than '1' counts as false.
std::vector<bool> flags(std::string_view s) {
    std::vector<bool> v;
    for (char c : s)
        v.push_back(c == '1');
    return v;
}

// Grade 2, AND, Monday to Friday, 2024-01-01 to 2099-12-31, 08:00:00 to 18:00:00.
int addWorkdays(PlaySchedule& s, std::string_view programs) {
    // Returns 0 for the first entry of a fresh schedule and -1 when the entry is refused; the flag
    // count must cover the schedule's program count.
    return s.AddScheduleEntry('2', "+_12345_", ScheduleDate{2024, 1, 1}, ScheduleDate{2099, 12, 31},
                              ScheduleTime{8, 0, 0}, ScheduleTime{18, 0, 0}, flags(programs));
}

// An entry string with the given marker, grade and program characters.
std::string raw(char marker, char grade, std::string_view programs) {
    // Marker and grade fill places 0 and 1, "00" fills 2–3, "+0123456" fills the week-day field
    // 4–11, and 28 zeros fill the date and time ranges 12–39, so the program characters start at
    // place 40.
    return std::string{marker, grade} + "00+0123456" + std::string(28, '0') + std::string(programs);
}

TEST(PlaySchedule, NewScheduleDefaults) {
    PlaySchedule s;
    EXPECT_EQ(s.programCount(), 0);
    // A new schedule starts with attribute 1, not 0.
    EXPECT_EQ(s.attrib(), 1);
    EXPECT_EQ(s.entryCount(), 0);
    EXPECT_FALSE(s.changed());
}

TEST(PlaySchedule, EntryStringAndControllerRecord) {
    PlaySchedule s;
    s.SetProgramCount(4);
    ASSERT_EQ(addWorkdays(s, "1010"), 0);
    // Reads as marker '1', grade '2', "00", week days, begin and end dates as YYYYMMDD, begin and
    // end times as HHMMSS, then one character per program.
    EXPECT_EQ(s.entries()[0], "1200+_12345_2024010120991231080000180000"
                              "1010");
    EXPECT_TRUE(s.changed());

    const auto f = s.GetScheduleEntryFields(0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->grade, '2');
    EXPECT_EQ(f->weekDays, "+_12345_");
    EXPECT_EQ(f->dateRange, "2024010120991231");
    EXPECT_EQ(f->timeRange, "080000180000");
    EXPECT_EQ(f->programs, "1010");

    const auto d = s.DecodeScheduleEntry(0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->grade, 2);
    // Days 1 to 5 set bits 1 to 5, giving 0x3E.
    EXPECT_EQ(d->weekDays, 0x3E);
    EXPECT_EQ(d->beginDate, (ScheduleDate{2024, 1, 1}));
    EXPECT_EQ(d->endTime, (ScheduleTime{18, 0, 0}));

    std::string bytes;
    ASSERT_EQ(s.BuildScheduleFile(bytes), PlaySchedule::FileStatus::Written);
    // The header is 16 bytes. Bytes 4–5 carry the program count with the high byte first, and byte
    // 7 carries the entry count.
    const std::string header("RS\x01\x00\x00\x04\x00\x01\x00\x10\x00\x00\x01\x01\x00\x00", 16);
    // The 14 fixed bytes are followed by one flag byte: "1010", packed from the top bit down,
    // gives 0xA0.
    const std::string record("\x21\x3E\x18\x01\x01\x63\x0C\x1F\x08\x00\x00\x12\x00\x00\xA0", 15);
    EXPECT_EQ(bytes, header + record);
}

TEST(PlaySchedule, OrEntryForMondayOnly) {
    PlaySchedule s;
    s.SetProgramCount(1);
    ASSERT_EQ(s.AddScheduleEntry('0', "^_1", ScheduleDate{}, ScheduleDate{}, ScheduleTime{},
                                 ScheduleTime{}, flags("1")),
              0);
    // A short week-day text is padded with '_' to eight characters.
    EXPECT_EQ(s.entries()[0].substr(4, 8), "^_1_____");
    // The '^' relation adds 0x80, and Monday adds bit 1, so the result is 0x82.
    EXPECT_EQ(s.DecodeScheduleEntry(0)->weekDays, 0x82);
    EXPECT_EQ(WeekDaysFromField("^_1_____"), 0x82);
    // The digit names the day, not its place.
    EXPECT_EQ(WeekDaysFromField("+6000000"), 0x41);
}

TEST(PlaySchedule, AddRefusesMissingOrUnwritableParts) {
    PlaySchedule s;
    s.SetProgramCount(3);
    // Clears the flag first, so the check after the refused adds shows that none of them set it.
    s.setChanged(false);
    const ScheduleDate d{2024, 1, 1};
    const ScheduleTime t{};
    const auto f = flags("111");
    // A missing date, time or flag list is refused, and so is an empty optional.
    EXPECT_EQ(s.AddScheduleEntry('0', "+", std::nullopt, d, t, t, f), -1);
    EXPECT_EQ(s.AddScheduleEntry('0', "+", d, d, t, std::nullopt, f), -1);
    EXPECT_EQ(s.AddScheduleEntry('0', "+", d, d, t, t, std::nullopt), -1);
    EXPECT_EQ(s.AddScheduleEntry('0', "+", d, d, t, t, flags("11")), -1); // too few flags
    // A year of 10000 does not fit in the four-digit date field.
    EXPECT_EQ(s.AddScheduleEntry('0', "+", ScheduleDate{10000, 1, 1}, d, t, t, f), -1);
    EXPECT_EQ(s.AddScheduleEntry('0', "+", d, d, ScheduleTime{-1, 0, 0}, t, f), -1);
    // A line break in the week-day text or in the grade is refused in the same way.
    EXPECT_EQ(s.AddScheduleEntry('0', "+\n", d, d, t, t, f), -1);
    EXPECT_EQ(s.AddScheduleEntry('\r', "+", d, d, t, t, f), -1);
    EXPECT_EQ(s.entryCount(), 0);
    EXPECT_FALSE(s.changed());
    // Longer week-day texts are cut to eight characters.
    ASSERT_EQ(s.AddScheduleEntry('9', "+0123456789", d, d, t, t, f), 0);
    EXPECT_EQ(s.entries()[0].substr(4, 8), "+0123456");
    EXPECT_TRUE(s.IsValidEntry(0));
}

TEST(PlaySchedule, InvalidEntriesAreIgnoredByEveryOperation) {
    PlaySchedule s;
    s.SetProgramCount(2);
    // AppendRawEntry stores strings unchecked, which is how these tests plant invalid entries.
    s.AppendRawEntry(raw('0', '2', "11")); // no entry marker
    s.AppendRawEntry(raw('1', '2', "1"));  // one short
    addWorkdays(s, "01");
    EXPECT_FALSE(s.GetScheduleEntryFields(0));
    EXPECT_FALSE(s.DecodeScheduleEntry(1));
    // Only indexes 0 to 2 exist, so 3 and -1 are out of range.
    EXPECT_FALSE(s.DecodeScheduleEntry(3));
    EXPECT_FALSE(s.DecodeScheduleEntry(-1));
    // Returns true because the valid entry at index 2 changed from "01" to "10"; the invalid entry
    // at index 0 stays as it was.
    EXPECT_TRUE(s.SwapProgramColumn(0, true));
    EXPECT_EQ(s.entries()[0], raw('0', '2', "11"));
    EXPECT_EQ(s.entries()[2].substr(40), "10");

    // Undecodable entries are left out of the controller file but still counted.
    std::string bytes;
    ASSERT_EQ(s.BuildScheduleFile(bytes), PlaySchedule::FileStatus::Written);
    EXPECT_EQ(bytes.size(), 16u + 15u);
    // Byte 7 is 3 because all three entries are counted, although only one 15-byte record follows.
    EXPECT_EQ(bytes[7], 3);
}

struct ColumnCase {
    const char* name;
    const char* before;
    // flag is the value given to an inserted column; result and countAfter are the expected return
    // value and program count.
    int op; // 0 insert, 1 delete, 2 swap with next, 3 swap with previous
    int position;
    bool flag;
    bool result;
    const char* after;
    int countAfter;
};

TEST(PlaySchedule, ColumnOperations) {
    const ColumnCase cases[] = {
        {"insert at the end", "1010", 0, 4, false, true, "10100", 5},
        {"insert past the end", "1010", 0, 5, false, false, "1010", 4},
        {"insert negative", "1010", 0, -1, true, false, "1010", 4},
        {"insert at front with flag", "1010", 0, 0, true, true, "11010", 5},
        {"insert in the middle", "1010", 0, 1, false, true, "10010", 5},
        {"delete program 2 of 3", "101", 1, 1, false, true, "11", 2},
        {"delete past the end", "101", 1, 3, false, false, "101", 3},
        {"swap first with next", "100", 2, 0, false, true, "010", 3},
        {"swap last with next", "100", 2, 2, false, false, "100", 3},
        {"swap first with previous", "100", 3, 0, false, false, "100", 3},
        {"swap last with previous", "001", 3, 2, false, true, "010", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaySchedule s;
        // Sizing the count from the flag string keeps the single entry valid before the operation.
        s.SetProgramCount(static_cast<int>(std::strlen(c.before)));
        addWorkdays(s, c.before);
        s.setChanged(false);
        bool r = false;
        switch (c.op) {
        case 0:
            r = s.InsertProgramColumn(c.position, c.flag);
            break;
        case 1:
            r = s.DeleteProgramColumn(c.position);
            break;
        case 2:
            r = s.SwapProgramColumn(c.position, true);
            break;
        case 3:
            r = s.SwapProgramColumn(c.position, false);
            break;
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s.programCount(), c.countAfter);
        EXPECT_EQ(s.entries()[0].substr(40), c.after);
        // The changed flag must follow the return value: a refused operation leaves it unset.
        EXPECT_EQ(s.changed(), c.result);
        EXPECT_TRUE(s.IsValidEntry(0));
    }
}

TEST(PlaySchedule, ColumnOperationsWithoutEntries) {
    PlaySchedule s;
    // With no entries, the insert still adds a column, but it reports false because no entry
    // changed.
    EXPECT_FALSE(s.InsertProgramColumn(0, false)); // no entry changed ...
    EXPECT_EQ(s.programCount(), 1);                // ... but the column is there
    EXPECT_FALSE(s.SwapProgramColumn(0, true));
    // The delete also reports false but drops the count from 1 to 0; the next delete at 0 is out
    // of range.
    EXPECT_FALSE(s.DeleteProgramColumn(0));
    EXPECT_EQ(s.programCount(), 0);
    EXPECT_FALSE(s.DeleteProgramColumn(0));
    EXPECT_FALSE(s.SwapProgramColumn(0, false));
}

TEST(PlaySchedule, ClearAndProgramCount) {
    PlaySchedule s;
    // Clearing an empty schedule does not set the changed flag.
    s.ClearSchedule();
    EXPECT_FALSE(s.changed());
    EXPECT_TRUE(s.SetProgramCount(0));
    EXPECT_FALSE(s.changed());
    // A negative count is refused and the count stays 0.
    EXPECT_FALSE(s.SetProgramCount(-1));
    EXPECT_EQ(s.programCount(), 0);
    s.SetProgramCount(2);
    addWorkdays(s, "11");
    s.setAttrib(5);
    s.setChanged(false);
    // Clearing removes only the entries: the program count and attribute survive, and the flag is
    // set because entries were removed.
    s.ClearSchedule();
    EXPECT_TRUE(s.changed());
    EXPECT_EQ(s.entryCount(), 0);
    EXPECT_EQ(s.programCount(), 2);
    EXPECT_EQ(s.attrib(), 5);
}

TEST(ScheduleFile, SaveAndLoadKeepEverything) {
    TempDir dir;
    PlaySchedule s;
    s.SetProgramCount(4);
    s.setAttrib(7);
    addWorkdays(s, "1010");
    // The begin time 23:00 falls after the end time 01:00, so this entry's time range wraps past
    // midnight.
    s.AddScheduleEntry('5', "^_1", ScheduleDate{}, ScheduleDate{}, ScheduleTime{23, 0, 0},
                       ScheduleTime{1, 0, 0}, flags("0001"));
    const auto path = dir / "av0001.rsh";
    ASSERT_EQ(s.SaveSchedule(path), 0);
    const std::string text = readFile(path);
    // The text file uses CRLF line ends. SCHCNT holds the entry count, and ITEMn lines are
    // numbered from 0, so the second entry, with marker '1' and grade '5', is ITEM1.
    EXPECT_NE(text.find("[RUNSCH]\r\n"), std::string::npos);
    EXPECT_NE(text.find("VERSION=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("SCHCNT=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("ITEM1=15"), std::string::npos);

    PlaySchedule back;
    EXPECT_EQ(back.LoadSchedule(path), 0);
    EXPECT_EQ(back.programCount(), 4);
    EXPECT_EQ(back.attrib(), 7);
    EXPECT_EQ(back.entries(), s.entries());
    // A successful load leaves the schedule marked unchanged.
    EXPECT_FALSE(back.changed());
}

TEST(ScheduleFile, NothingToStoreLeavesNoFiles) {
    TempDir dir;
    const auto rsh = dir / "a.rsh";
    const auto rsf = dir / "0001.rsf";
    writeFile(rsh, "old");
    writeFile(rsf, "old");
    PlaySchedule s;
    s.SetProgramCount(3);
    // With nothing to store, both writers return 0 and delete the existing file instead of leaving
    // it stale.
    EXPECT_EQ(s.SaveSchedule(rsh), 0);
    EXPECT_EQ(s.WriteScheduleFile(rsf), 0);
    EXPECT_FALSE(std::filesystem::exists(rsh));
    EXPECT_FALSE(std::filesystem::exists(rsf));

    // Entries but no program column.
    PlaySchedule none;
    // An entry with no program columns also counts as nothing to store.
    none.AppendRawEntry(raw('1', '0', ""));
    writeFile(rsh, "old");
    EXPECT_EQ(none.SaveSchedule(rsh), 0);
    EXPECT_FALSE(std::filesystem::exists(rsh));
}

TEST(ScheduleFile, SaveFailsOnEmptySlotAndUnwritablePath) {
    TempDir dir;
    PlaySchedule s;
    s.SetProgramCount(1);
    s.AppendRawEntry("");
    // An empty entry string makes the save fail, and no file is left behind.
    EXPECT_EQ(s.SaveSchedule(dir / "a.rsh"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.rsh"));

    PlaySchedule ok;
    ok.SetProgramCount(1);
    addWorkdays(ok, "1");
    // A path whose directory does not exist makes both writers return -1.
    EXPECT_EQ(ok.SaveSchedule(dir / "missing" / "a.rsh"), -1);
    EXPECT_EQ(ok.WriteScheduleFile(dir / "missing" / "a.rsf"), -1);
}

std::string rsh(std::string_view version, std::string_view prgcnt, std::string_view schcnt,
                std::string_view items) {
    // ATTRIB is always 1 here, so the expected attribute shows whether the header was accepted.
    return "[RUNSCH]\r\nVERSION=" + std::string(version) + "\r\nPRGCNT=" + std::string(prgcnt) +
           "\r\nSCHCNT=" + std::string(schcnt) + "\r\nATTRIB=1\r\n" + std::string(items);
}

struct LoadCase {
    const char* name;
    // An empty text means no file is written at all.
    std::string text; // empty: no file
    int programCount; // expected
    int attrib;
    int entries;
};

// The schedule loaded over has PRGCNT 3 and ATTRIB 6, kept when the file does not count.
TEST(ScheduleFile, LoadRefusesDamagedFiles) {
    // A valid entry for a PRGCNT of 1.
    const std::string one = "ITEM0=" + raw('1', '0', "1") + "\r\n";
    const LoadCase cases[] = {
        {"missing file", "", 3, 6, 0},
        {"version 2", rsh("2", "1", "1", one), 3, 6, 0},
        {"no version", "[RUNSCH]\r\nPRGCNT=1\r\nSCHCNT=1\r\n" + one, 3, 6, 0},
        {"good", rsh("1", "1", "1", one), 1, 1, 1},
        {"one entry short", rsh("1", "2", "1", one), 2, 1, 0},
        {"one entry long", rsh("1", "1", "1", "ITEM0=" + raw('1', '0', "11") + "\r\n"), 1, 1, 0},
        {"no entry marker", rsh("1", "1", "1", "ITEM0=" + raw('2', '0', "1") + "\r\n"), 1, 1, 0},
        {"no program column", rsh("1", "0", "1", "ITEM0=" + raw('1', '0', "") + "\r\n"), 0, 1, 0},
        {"absurd program count", rsh("1", "100000", "1", one), 100000, 1, 0},
        {"negative entry count", rsh("1", "1", "-4", one), 1, 1, 0},
        {"negative program count", rsh("1", "-39", "1", "ITEM0=1\r\n"), 0, 1, 0},
        {"huge entry count",
         rsh("1", "1", "2147483647",
             "ITEM7=" + raw('1', '0', "1") + "\r\nITEM2=" + raw('1', '1', "0") + "\r\n"),
         1, 1, 2},
        {"index not below the count",
         rsh("1", "1", "1", "ITEM1=" + raw('1', '0', "1") + "\r\nITEM01=" + raw('1', '0', "1")), 1,
         1, 0},
        {"binary garbage", std::string("\x00\xff[RUNSCH]\n\x01=\x02\n", 14), 3, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "x.rsh";
        if (!c.text.empty()) writeFile(path, c.text);
        PlaySchedule s;
        s.SetProgramCount(3);
        s.setAttrib(6);
        s.AppendRawEntry("stale");
        // Every case returns 0, even a missing or damaged file. The stale entry is always dropped.
        // The program count and attribute are replaced only when the header is accepted, even if
        // no entry survives.
        EXPECT_EQ(s.LoadSchedule(path), 0);
        EXPECT_EQ(s.programCount(), c.programCount);
        EXPECT_EQ(s.attrib(), c.attrib);
        EXPECT_EQ(s.entryCount(), c.entries);
    }
}

TEST(ScheduleFile, EntriesReadInIndexOrder) {
    TempDir dir;
    // ITEM2 comes before ITEM0 in the file and ITEM1 is absent, yet the entries come back in index
    // order with the gap closed.
    writeFile(dir / "x.rsh",
              rsh("1", "1", "3",
                  "ITEM2=" + raw('1', '2', "1") + "\r\nITEM0=" + raw('1', '0', "1") + "\r\n"));
    PlaySchedule s;
    s.LoadSchedule(dir / "x.rsh");
    ASSERT_EQ(s.entryCount(), 2);
    EXPECT_EQ(s.entries()[0][1], '0');
    EXPECT_EQ(s.entries()[1][1], '2');
}

TEST(ControllerScheduleFile, NineProgramsUseTwoByteSets) {
    PlaySchedule s;
    s.SetProgramCount(9);
    addWorkdays(s, "000000001");
    std::string bytes;
    ASSERT_EQ(s.BuildScheduleFile(bytes), PlaySchedule::FileStatus::Written);
    // Nine programs need two flag bytes, so the record is 14 + 2 bytes and byte 13 holds 2.
    ASSERT_EQ(bytes.size(), 16u + 14u + 2u);
    EXPECT_EQ(bytes.substr(4, 2), std::string("\x00\x09", 2));
    EXPECT_EQ(bytes[13], 2);
    EXPECT_EQ(static_cast<unsigned char>(bytes[30]), 0x00);
    // Program 9 is the top bit of the second flag byte, at offset 16 + 14 + 1 = 31.
    EXPECT_EQ(static_cast<unsigned char>(bytes[31]), 0x80);
}

TEST(ControllerScheduleFile, MoreThan1024ProgramsAreRefused) {
    TempDir dir;
    const auto path = dir / "0001.rsf";
    for (int count : {1024, 1025, 5000}) {
        SCOPED_TRACE(count);
        PlaySchedule s;
        s.SetProgramCount(count);
        std::string all(static_cast<size_t>(count), '1');
        addWorkdays(s, all);
        writeFile(path, "old");
        std::string bytes;
        if (count <= 1024) {
            EXPECT_EQ(s.BuildScheduleFile(bytes), PlaySchedule::FileStatus::Written);
            EXPECT_EQ(s.WriteScheduleFile(path), 0);
            // At the limit of 1024 programs, the record has 1024 / 8 = 128 flag bytes, and byte 13
            // holds 128.
            EXPECT_EQ(std::filesystem::file_size(path), 16u + 14u + 128u);
            EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 128);
            EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xFF);
        } else {
            EXPECT_EQ(s.BuildScheduleFile(bytes), PlaySchedule::FileStatus::TooManyPrograms);
            // When there are too many programs, the old file is left as it was.
            EXPECT_EQ(s.WriteScheduleFile(path), -1);
            EXPECT_EQ(readFile(path), "old"); // refused before anything is touched
        }
    }
}

TEST(ControllerScheduleFile, AttribLowByteAndYearModulo) {
    PlaySchedule s;
    s.SetProgramCount(1);
    s.setAttrib(0x1FE);
    s.AddScheduleEntry('9', "^", ScheduleDate{1999, 2, 3}, ScheduleDate{2100, 4, 5},
                       ScheduleTime{1, 2, 3}, ScheduleTime{4, 5, 6}, flags("1"));
    std::string b;
    ASSERT_EQ(s.BuildScheduleFile(b), PlaySchedule::FileStatus::Written);
    // Only the low byte of the attribute 0x1FE is written, giving 0xFE.
    EXPECT_EQ(static_cast<unsigned char>(b[12]), 0xFE);
    // The record is: first byte, week days (0x80 for "^" alone), then year mod 100, month and day
    // for each date (1999 gives 0x63, 2100 gives 0x00), then both times as hour, minute and
    // second, then the flag byte.
    EXPECT_EQ(b.substr(16, 15), std::string("\x91\x80\x63\x02\x03\x00\x04\x05\x01\x02\x03\x04\x05"
                                            "\x06\x80",
                                            15));
}

} // namespace
} // namespace lumivo
