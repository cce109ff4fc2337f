/*
 * Works out which programs play at a given moment. ProgramsAt decodes every schedule entry and
 * keeps those whose time, date and week-day conditions hold, and of those only the ones of the
 * highest grade, uniting their program flags. With no schedule every program is chosen; when no
 * entry applies, ATTRIB's play-all bit chooses all or none. Each chosen program must then also
 * pass its own period, with its week-day bits and, when bit 8 is set, a minute range.
 */
#include "controller/schedule/programs_at.h"

#include <tuple>

namespace lumivo {

namespace {

int secondsOf(const ScheduleTime& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// begin <= t < end; equal ends mean the whole day; begin after end spans midnight.
bool inTimeRange(int begin, int end, int t) {
    // Example: begin 22:00 (79200), end 02:00 (7200); 23:00 and 01:00 hold, 12:00 does not.
    if (begin == end) return true;
    if (begin < end) return t >= begin && t < end;
    return t >= begin || t < end;
}

auto dayKey(const ScheduleDate& d) {
    // Tuples compare year, then month, then day, so dates order without a day count.
    return std::tie(d.year, d.month, d.day);
}

bool hasDates(const DecodedScheduleEntry& e) {
    // Both dates all zero mean the entry sets no date range.
    return e.beginDate != ScheduleDate{} || e.endDate != ScheduleDate{};
}

// The time range must hold in every case. With the OR relation, either the date range or the week
// day suffices, and an entry giving neither applies always; without it, each condition that is
// given must hold and an absent one is ignored.
bool entryApplies(const DecodedScheduleEntry& e, const ScheduleMoment& at, int weekDay) {
    const int t = secondsOf(at.time);
    if (!inTimeRange(secondsOf(e.beginTime), secondsOf(e.endTime), t)) return false;
    const bool isOr = (e.weekDays & kWeekRelationOr) != 0;
    const bool datesGiven = hasDates(e);
    const bool daysGiven = (e.weekDays & kAllWeekDays) != 0;
    const bool dateHolds = datesGiven && dayKey(at.date) >= dayKey(e.beginDate) &&
                           dayKey(at.date) <= dayKey(e.endDate);
    const bool dayHolds = (e.weekDays & (1u << weekDay)) != 0;
    if (isOr) {
        if (!datesGiven && !daysGiven) return true;
        return dateHolds || dayHolds;
    }
    return (!datesGiven || dateHolds) && (!daysGiven || dayHolds);
}

bool periodAllows(const ProgramPeriod& p, const ScheduleMoment& at, int weekDay) {
    // Bits 0 to 6 are the week days and must include today; bit 8 adds a time window whose values
    // hold the hour in the high byte and the minute in the low, so 0x0930 is 9 * 60 + 48 = 588
    // minutes. Seconds are ignored.
    if ((p.flags & (1u << weekDay)) == 0) return false;
    if ((p.flags & 0x100) == 0) return true;
    const int minute = at.time.hour * 60 + at.time.minute;
    const auto toMinutes = [](uint16_t v) { return (v >> 8) * 60 + (v & 0xFF); };
    return inTimeRange(toMinutes(p.begin), toMinutes(p.end), minute);
}

} // namespace

int WeekDayOf(const ScheduleDate& date) {
    // Days from the civil calendar (Howard Hinnant's algorithm), 1970-01-01 was a Thursday.
    long y = date.year;
    const long m = date.month;
    const long d = date.day;
    // Counting the year from March puts the leap day at its end.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = era * 146097 + doe - 719468;
    // Day 0 is 1970-01-01, a Thursday, so adding 4 makes Sunday 0; days before 1970 give negative
    // remainders, brought into 0..6 below.
    const long wd = (days + 4) % 7;
    return static_cast<int>(wd < 0 ? wd + 7 : wd);
}

ProgramsAtResult ProgramsAt(const PlaySchedule& schedule, std::span<const ProgramPeriod> programs,
                            const ScheduleMoment& at) {
    ProgramsAtResult r;
    const int weekDay = WeekDayOf(at.date);
    std::vector<bool> chosen(programs.size(), false);

    // No program column or no entry: every program is chosen, still subject to its own period
    // below.
    if (schedule.programCount() <= 0 || schedule.entryCount() == 0) {
        r.source = ProgramsAtResult::Source::NoSchedule;
        chosen.assign(programs.size(), true);
    } else {
        for (int i = 0; i < schedule.entryCount(); ++i) {
            const auto e = schedule.DecodeScheduleEntry(i);
            if (!e || !entryApplies(*e, at, weekDay)) continue;
            // A higher grade discards what lower grades chose so far; entries of equal grade add
            // their flags.
            if (e->grade > r.grade) {
                r.grade = e->grade;
                r.entries.clear();
                chosen.assign(programs.size(), false);
            }
            if (e->grade < r.grade) continue;
            r.entries.push_back(i);
            // Flags beyond the program list are ignored, and programs beyond the flags stay
            // unchosen.
            for (size_t c = 0; c < e->programFlags.size() && c < chosen.size(); ++c)
                if (e->programFlags[c] == '1') chosen[c] = true;
        }
        if (!r.entries.empty()) {
            r.source = ProgramsAtResult::Source::Entries;
        } else if (schedule.attrib() & kSchedulePlayAllUndefined) {
            r.source = ProgramsAtResult::Source::UndefinedAll;
            chosen.assign(programs.size(), true);
        } else {
            r.source = ProgramsAtResult::Source::UndefinedNone;
        }
    }
    for (size_t p = 0; p < programs.size(); ++p)
        if (chosen[p] && periodAllows(programs[p], at, weekDay))
            r.programs.push_back(static_cast<int>(p));
    return r;
}

} // namespace lumivo
