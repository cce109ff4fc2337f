/*
 * Turns a controller's timed-play table or schedule file into one play flag per program for a
 * given instant. Both functions reduce the instant to minutes or seconds of the day and test
 * ranges with withinDay, which allows ranges that pass midnight. ScheduledPrograms also compares
 * dates through dateKey.
 */
#include "sim/render/play_times.h"

#include <algorithm>

namespace lumivo::sim {

namespace {

// a <= x <= b on a circle of a day when the range runs past midnight.
bool withinDay(int x, int begin, int end, bool endIncluded) {
    // Plain range: begin 480, end 1020 holds from 480 to 1019, or to 1020 when the end is
    // included.
    if (begin <= end) return x >= begin && (endIncluded ? x <= end : x < end);
    // Past midnight: begin 1320, end 360 holds from 1320 to the day's end and from 0 up to 360.
    return x >= begin || (endIncluded ? x <= end : x < end);
}

// Orders dates as integers, because a month below 13 and a day below 32 never carry into the next
// field: 24-03-15 gives (24*13+3)*32+15 = 10095, and any later date gives more.
int dateKey(int year, int month, int day) {
    return (year * 13 + month) * 32 + day;
}

} // namespace

std::vector<bool> TimedPrograms(const ctl::DecodedTimed& table, int count, const DateTime& now) {
    // Programs the table does not list keep true; a negative count gives an empty vector.
    std::vector<bool> playing(static_cast<std::size_t>(std::max(count, 0)), true);
    const int weekday = weekdayOf(now.year, now.month, now.day);
    const int minute = now.hour * 60 + now.minute;
    for (const ctl::TimedEntry& e : table.entries) {
        // An ordinal past the count is ignored, and a later entry for the same ordinal overwrites
        // the earlier result.
        if (e.ordinal >= playing.size()) continue;
        // The hour is in the high byte and the minute in the low byte, so 0x0812 is 8*60+18 = 498.
        const int begin = (e.begin >> 8) * 60 + (e.begin & 0xFF);
        const int end = (e.end >> 8) * 60 + (e.end & 0xFF);
        const bool day = (e.days >> weekday) & 1;
        playing[e.ordinal] = day && (begin == end || withinDay(minute, begin, end, false));
    }
    return playing;
}

std::vector<bool> ScheduledPrograms(const ctl::DecodedScheduleFile& schedule, int count,
                                    const DateTime& now) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    const int weekday = weekdayOf(now.year, now.month, now.day);
    const int second = (now.hour * 60 + now.minute) * 60 + now.second;
    // Today's key uses the year modulo 100 (2024 gives 24), and it is compared with keys built
    // from the records' own year fields.
    const int today = dateKey(now.year % 100, now.month, now.day);
    // Highest grade seen among the entries that hold; -1 means none holds yet.
    int grade = -1;
    std::vector<bool> playing(n, false);
    for (const ctl::DecodedScheduleRecord& r : schedule.records) {
        const int begin = (r.beginHour * 60 + r.beginMinute) * 60 + r.beginSecond;
        const int end = (r.endHour * 60 + r.endMinute) * 60 + r.endSecond;
        if (!withinDay(second, begin, end, true)) continue;
        const bool orRelation = r.weekDays & 0x80;
        const bool datesGiven = r.beginMonth != 0 || r.endMonth != 0;
        bool dates = !orRelation;
        if (datesGiven) {
            const int from = r.beginMonth != 0 ? dateKey(r.beginYear, r.beginMonth, r.beginDay) : 0;
            // A missing start date counts as the earliest date and a missing end date as
            // open-ended.
            const int to = r.endMonth != 0 ? dateKey(r.endYear, r.endMonth, r.endDay) : 1 << 30;
            dates = today >= from && today <= to;
        }
        const bool daysGiven = (r.weekDays & 0x7F) != 0;
        const bool days = daysGiven ? ((r.weekDays >> weekday) & 1) != 0 : !orRelation;
        if (!(orRelation ? (dates || days) : (dates && days))) continue;
        // Entries of the same grade add their programs together, and a higher grade discards what
        // lower ones chose.
        if (r.grade < grade) continue;
        if (r.grade > grade) {
            grade = r.grade;
            std::fill(playing.begin(), playing.end(), false);
        }
        for (const int p : r.programs)
            if (p >= 0 && static_cast<std::size_t>(p) < n)
                playing[static_cast<std::size_t>(p)] = true;
    }
    if (grade < 0 && (schedule.attrib & 1)) std::fill(playing.begin(), playing.end(), true);
    return playing;
}

} // namespace lumivo::sim
