#pragma once
// "What plays at this moment?": the programs a schedule and the programs' own playing periods
// let play at a given date and time. Used by the preview and the command line only; the
// controller's own rule is not known in every detail.
//
// The reading chosen here:
// - An entry applies when its time range holds and its date and week-day conditions hold as its
//   relation says: AND needs both, OR needs either. A condition that is not given (no dates, or
//   no week day chosen) is neutral: it holds for AND and does not hold for OR; an OR entry with
//   neither applies every day.
// - Dates are compared as whole days, both ends included. Times are half-open,
//   begin <= t < end; begin equal to end means the whole day; begin after end spans midnight.
// - The grade is a priority: of the entries that apply, only those of the highest grade
//   count, and their programs together play.
// - When no entry applies, option bit 0 ("Play all programs during undefined times") lets
//   every program play; otherwise none plays. A schedule without program columns or entries
//   lets every program play.
// - In every case a program plays only when its own playing period (TIMESCH) allows it: its
//   week day is set and, when the period is enabled, the time lies in it (same time rule, at
//   minute precision).
#include "controller/schedule/play_schedule.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lumivo {

// A program's TIMESCH: week-day flags (bit 8 = period enabled) and begin/end as hour << 8 |
// minute.
struct ProgramPeriod {
    uint16_t flags = 0x007F;
    uint16_t begin = 0;
    uint16_t end = 0;
};

struct ScheduleMoment {
    ScheduleDate date;
    ScheduleTime time;
};

// 0 Sunday .. 6 Saturday for a date of the proleptic Gregorian calendar.
int WeekDayOf(const ScheduleDate& date);

struct ProgramsAtResult {
    enum class Source {
        NoSchedule,    // no program columns or no entries: every program
        Entries,       // entries applied
        UndefinedAll,  // no entry applied, option bit 0 set
        UndefinedNone, // no entry applied, option bit 0 clear
    };
    Source source = Source::NoSchedule;
    int grade = -1;            // grade of the entries that decided, -1 when none
    std::vector<int> entries;  // indexes of those entries
    std::vector<int> programs; // 0-based ordinals of the programs that play
};

ProgramsAtResult ProgramsAt(const PlaySchedule& schedule, std::span<const ProgramPeriod> programs,
                            const ScheduleMoment& at);

} // namespace lumivo
