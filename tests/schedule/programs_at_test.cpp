/*
 * Tests ProgramsAt, which takes a PlaySchedule, one ProgramPeriod per play-list program and a
 * moment, and returns the programs to play together with a source that tells why. WeekDayOf
 * numbers days from Sunday as 0. Every schedule built by make has three program columns. Expected
 * results follow from grade precedence, AND or OR relations, an end time that is excluded, and the
 * attribute that decides what plays when no entry matches.
 */
#include "controller/schedule/programs_at.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

std::vector<bool> flags(std::string_view s) {
    std::vector<bool> v;
    for (char c : s)
        v.push_back(c == '1');
    return v;
}

TEST(ProgramsAt, WeekDayOf) {
    // 1970-01-01 was a Thursday, which gives 4.
    EXPECT_EQ(WeekDayOf({1970, 1, 1}), 4);
    EXPECT_EQ(WeekDayOf({2024, 1, 1}), 1);   // a Monday
    EXPECT_EQ(WeekDayOf({2026, 12, 12}), 6); // a Saturday
    EXPECT_EQ(WeekDayOf({2000, 2, 29}), 2);
}

struct Entry {
    char grade;
    const char* week;
    ScheduleDate b, e;
    ScheduleTime tb, te;
    const char* programs;
};

// Any refused entry fails the test here, before ProgramsAt runs.
PlaySchedule make(int attrib, std::initializer_list<Entry> entries) {
    PlaySchedule s;
    s.SetProgramCount(3);
    s.setAttrib(attrib);
    for (const auto& e : entries)
        EXPECT_GE(s.AddScheduleEntry(e.grade, e.week, e.b, e.e, e.tb, e.te, flags(e.programs)), 0);
    return s;
}

TEST(ProgramsAt, EntriesGradesAndRelations) {
    // Value-initialised periods, which in these cases restrict no program; the array length sets
    // how many programs are considered.
    const ProgramPeriod always[3] = {};
    // 2024-01-01 is a Monday.
    const Entry workdays{'0',       "+_12345_", {2024, 1, 1}, {2024, 12, 31},
                         {8, 0, 0}, {18, 0, 0}, "100"};
    const Entry weekend{'0', "+0_____6", {}, {}, {}, {}, "010"};
    const Entry special{'5', "^", {2024, 3, 1}, {2024, 3, 1}, {}, {}, "001"};
    // 22:00 to 06:00 crosses midnight, so the entry matches late in the evening and early in the
    // morning.
    const Entry night{'1', "+0123456", {}, {}, {22, 0, 0}, {6, 0, 0}, "011"};
    struct Case {
        const char* name;
        int attrib;
        std::initializer_list<Entry> entries;
        ScheduleMoment at;
        std::vector<int> want;
        ProgramsAtResult::Source source;
    } cases[] = {
        {"no entries: every program",
         0,
         {},
         {{2024, 1, 1}, {12, 0, 0}},
         {0, 1, 2},
         ProgramsAtResult::Source::NoSchedule},
        {"monday noon",
         0,
         {workdays, weekend},
         {{2024, 1, 1}, {12, 0, 0}},
         {0},
         ProgramsAtResult::Source::Entries},
        {"end time excluded, undefined plays all",
         1,
         {workdays},
         {{2024, 1, 1}, {18, 0, 0}},
         {0, 1, 2},
         ProgramsAtResult::Source::UndefinedAll},
        {"undefined plays none",
         0,
         {workdays},
         {{2024, 1, 1}, {7, 59, 59}},
         {},
         ProgramsAtResult::Source::UndefinedNone},
        {"saturday",
         0,
         {workdays, weekend},
         {{2024, 1, 6}, {12, 0, 0}},
         {1},
         ProgramsAtResult::Source::Entries},
        {"outside the date range",
         0,
         {workdays},
         {{2025, 1, 1}, {12, 0, 0}},
         {},
         ProgramsAtResult::Source::UndefinedNone},
        {"higher grade wins",
         0,
         {workdays, special},
         {{2024, 3, 1}, {12, 0, 0}},
         {2},
         ProgramsAtResult::Source::Entries},
        {"OR date without days",
         0,
         {special},
         {{2024, 3, 1}, {0, 0, 0}},
         {2},
         ProgramsAtResult::Source::Entries},
        {"OR date on another day",
         0,
         {special},
         {{2024, 3, 2}, {0, 0, 0}},
         {},
         ProgramsAtResult::Source::UndefinedNone},
        {"over midnight, late",
         0,
         {night},
         {{2024, 1, 3}, {23, 0, 0}},
         {1, 2},
         ProgramsAtResult::Source::Entries},
        {"over midnight, early",
         0,
         {night},
         {{2024, 1, 3}, {5, 59, 59}},
         {1, 2},
         ProgramsAtResult::Source::Entries},
        {"same grade unites",
         0,
         {workdays, night},
         {{2024, 1, 2}, {12, 0, 0}},
         {0},
         ProgramsAtResult::Source::Entries},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlaySchedule s = make(c.attrib, c.entries);
        const auto r = ProgramsAt(s, always, c.at);
        EXPECT_EQ(r.programs, c.want);
        EXPECT_EQ(r.source, c.source);
    }
}

// With '^', the entry matches when either the date range or the week day fits: 2024-03-02 falls in
// the range, 2024-04-01 is a Monday, and 2024-04-02 fits neither.
TEST(ProgramsAt, OrRelationNeedsEither) {
    const ProgramPeriod always[3] = {};
    const Entry orEntry{'0', "^_1", {2024, 3, 1}, {2024, 3, 31}, {}, {}, "110"};
    const PlaySchedule s = make(0, {orEntry});
    EXPECT_EQ(ProgramsAt(s, always, {{2024, 3, 2}, {}}).programs, (std::vector<int>{0, 1}));
    EXPECT_EQ(ProgramsAt(s, always, {{2024, 4, 1}, {}}).programs, (std::vector<int>{0, 1}));
    EXPECT_TRUE(ProgramsAt(s, always, {{2024, 4, 2}, {}}).programs.empty());
}

TEST(ProgramsAt, ProgramPeriodsLimitTheAnswer) {
    // Program 0 Mondays only; program 1 from 09:00 to 10:00 every day; program 2 any time.
    const ProgramPeriod periods[3] = {{0x0002, 0, 0}, {0x017F, 0x0900, 0x0A00}, {0x007F, 0, 0}};
    PlaySchedule none;
    EXPECT_EQ(ProgramsAt(none, periods, {{2024, 1, 1}, {9, 30, 0}}).programs,
              (std::vector<int>{0, 1, 2}));
    // On Tuesday at 10:00, program 0 is excluded by the day and program 1 by its excluded end
    // time, even with no schedule entries.
    EXPECT_EQ(ProgramsAt(none, periods, {{2024, 1, 2}, {10, 0, 0}}).programs,
              (std::vector<int>{2}));
}

TEST(ProgramsAt, ColumnsBeyondThePlayListAreIgnored) {
    const ProgramPeriod two[2] = {};
    const Entry e{'0', "+0123456", {}, {}, {}, {}, "001"};
    const PlaySchedule s = make(0, {e});
    // Only two periods are passed, so the flagged third column is never considered.
    EXPECT_TRUE(ProgramsAt(s, two, {{2024, 1, 1}, {}}).programs.empty());
}

} // namespace
} // namespace lumivo
