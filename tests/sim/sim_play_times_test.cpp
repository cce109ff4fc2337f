// Which programs the simulated controller plays at an instant, by the timed-play table and by
// the schedule file.
#include "sim/render/play_times.h"

#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::sim::ScheduledPrograms;
using lumivo::sim::TimedPrograms;

namespace {

DateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    DateTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    return t;
}

ctl::TimedEntry timed(uint16_t ordinal, uint8_t days, int beginH, int beginM, int endH, int endM) {
    ctl::TimedEntry e;
    e.ordinal = ordinal;
    e.days = days;
    e.begin = static_cast<uint16_t>(beginH << 8 | beginM);
    e.end = static_cast<uint16_t>(endH << 8 | endM);
    return e;
}

// An entry as the schedule file carries it: years modulo 100.
ctl::DecodedScheduleRecord entry(int grade, uint8_t weekDays, std::array<int, 6> dates,
                                 std::array<int, 6> times, std::vector<int> programs) {
    ctl::DecodedScheduleRecord r;
    r.grade = grade;
    r.weekDays = weekDays;
    r.beginYear = dates[0], r.beginMonth = dates[1], r.beginDay = dates[2];
    r.endYear = dates[3], r.endMonth = dates[4], r.endDay = dates[5];
    r.beginHour = times[0], r.beginMinute = times[1], r.beginSecond = times[2];
    r.endHour = times[3], r.endMinute = times[4], r.endSecond = times[5];
    r.programs = std::move(programs);
    return r;
}

constexpr uint8_t kMonday = 1 << 1, kEveryDay = 0x7F, kOr = 0x80;

} // namespace

TEST(SimPlayTimes, TimedTableLimitsTheProgramsItLists) {
    ctl::DecodedTimed table;
    table.entries = {timed(1, kMonday, 7, 0, 8, 0), timed(2, kEveryDay, 22, 0, 6, 0),
                     timed(3, kEveryDay, 9, 30, 9, 30), timed(40, kEveryDay, 0, 0, 0, 1)};
    struct Case {
        DateTime now;
        std::vector<bool> playing;
    };
    // 2024-05-06 was a Monday.
    const Case cases[] = {
        {at(2024, 5, 6, 7, 8), {true, true, false, true}},
        {at(2024, 5, 6, 8, 0), {true, false, false, true}}, // the end is not in the period
        {at(2024, 5, 7, 7, 8), {true, false, false, true}}, // Tuesday
        {at(2024, 5, 7, 23, 0), {true, false, true, true}}, // past midnight ...
        {at(2024, 5, 8, 5, 59), {true, false, true, true}}, // ... to the morning
        {at(2024, 5, 8, 6, 0), {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatDateTime(c.now));
        EXPECT_EQ(TimedPrograms(table, 4, c.now), c.playing);
    }
}

TEST(SimPlayTimes, ScheduleChoosesTheHighestGradeThatHolds) {
    ctl::DecodedScheduleFile s;
    s.records = {
        // Every day, all day: programs 0 and 1, grade 1.
        entry(1, static_cast<uint8_t>(kEveryDay), {0, 0, 0, 0, 0, 0}, {0, 0, 0, 23, 59, 59},
              {0, 1}),
        // Mondays in May 2024 from 7:00 to 8:00 (AND): program 2, grade 5.
        entry(5, kMonday, {24, 5, 1, 24, 5, 31}, {7, 0, 0, 8, 0, 0}, {2}),
        // May 2024 or Mondays (OR), 22:00 to 2:00: program 3, grade 5.
        entry(5, kMonday | kOr, {24, 5, 1, 24, 5, 31}, {22, 0, 0, 2, 0, 0}, {3, 99}),
        // Mondays or no date (OR): a date range of zeros is no part of an OR.
        entry(3, kMonday | kOr, {0, 0, 0, 0, 0, 0}, {12, 0, 0, 13, 0, 0}, {0}),
    };
    struct Case {
        DateTime now;
        std::vector<bool> playing;
    };
    const Case cases[] = {
        {at(2024, 5, 6, 7, 8), {false, false, true, false}}, // grade 5 over grade 1
        {at(2024, 5, 6, 8, 0), {false, false, true, false}}, // both ends included
        {at(2024, 5, 6, 8, 0, 1), {true, true, false, false}},
        {at(2024, 6, 3, 7, 8), {true, true, false, false}},       // a Monday, but June
        {at(2024, 5, 7, 23, 0), {false, false, false, true}},     // May holds for OR
        {at(2024, 6, 4, 1, 0), {true, true, false, false}},       // neither May nor Monday
        {at(2024, 6, 3, 1, 59, 59), {false, false, false, true}}, // a Monday, past midnight
        {at(2024, 6, 3, 12, 30), {true, false, false, false}},
        {at(2024, 6, 4, 12, 30), {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatDateTime(c.now));
        EXPECT_EQ(ScheduledPrograms(s, 4, c.now), c.playing);
    }
}

TEST(SimPlayTimes, UndefinedTimesPlayAllOrNothingByTheOption) {
    ctl::DecodedScheduleFile s;
    s.records = {entry(2, kEveryDay, {0, 0, 0, 0, 0, 0}, {7, 0, 0, 8, 0, 0}, {1})};
    const DateTime evening = at(2024, 5, 6, 20, 0);
    EXPECT_EQ(ScheduledPrograms(s, 3, evening), std::vector<bool>(3, false));
    s.attrib = 1;
    EXPECT_EQ(ScheduledPrograms(s, 3, evening), std::vector<bool>(3, true));
    EXPECT_EQ(ScheduledPrograms(s, 3, at(2024, 5, 6, 7, 30)),
              (std::vector<bool>{false, true, false}));
}
