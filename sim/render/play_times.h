#pragma once
// Which programs a controller plays at an instant: the timed-play table limits the programs it
// lists to their week days and period of the day; a schedule file chooses the programs of the
// entries that hold, the highest grade first.
#include "controller/files/program_list.h"
#include "controller/files/schedule_decoder.h"
#include "render/clock/wall_clock.h"

#include <vector>

namespace lumivo::sim {

// Programs the table lists play on their week days from their begin to before their end (hour
// and minute; an end before the begin runs past midnight, an end equal to it all day); the
// others always play. One flag per program of `count`.
std::vector<bool> TimedPrograms(const ctl::DecodedTimed& table, int count, const DateTime& now);

// An entry holds when the time of day lies within its range (both ends included; a range whose
// end is before its begin runs past midnight) and its date range and week days hold as its
// relation says: AND needs both, OR either; a date range of zeros or no week day is no
// condition for AND and never holds for OR. Of the entries that hold, those of the highest
// grade give their programs. When none holds, every program plays if option bit 0 is set and
// none otherwise.
std::vector<bool> ScheduledPrograms(const ctl::DecodedScheduleFile& schedule, int count,
                                    const DateTime& now);

} // namespace lumivo::sim
