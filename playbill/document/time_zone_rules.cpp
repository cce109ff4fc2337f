/*
 * Keeps a fixed table of UTC offsets and turns a chosen zone into a clock adjustment relative to
 * the computer's own offset. The constructor finds the local zone by an exact offset match and
 * preselects it. chooseZone and setLocal then change the adjustment and the selection together.
 * adjustText formats the current adjustment through the clock pane's formatter.
 */
#include "playbill/document/time_zone_rules.h"

#include "playbill/document/pane_rules.h"

#include <array>

namespace lumivo {

namespace {

// Sorted by offset in minutes, and every offset appears once. The constructor matches the local
// offset exactly, so a local offset missing from the table leaves the local zone unknown.
constexpr std::array<TimeZoneEntry, 34> kZones = {{
    {-720, "GMT-12:00"}, {-660, "GMT-11:00"}, {-600, "GMT-10:00"}, {-540, "GMT-09:00"},
    {-480, "GMT-08:00"}, {-420, "GMT-07:00"}, {-360, "GMT-06:00"}, {-300, "GMT-05:00"},
    {-270, "GMT-04:30"}, {-240, "GMT-04:00"}, {-210, "GMT-03:30"}, {-180, "GMT-03:00"},
    {-120, "GMT-02:00"}, {-60, "GMT-01:00"},  {0, "GMT"},          {60, "GMT+01:00"},
    {120, "GMT+02:00"},  {180, "GMT+03:00"},  {210, "GMT+03:30"},  {240, "GMT+04:00"},
    {270, "GMT+04:30"},  {300, "GMT+05:00"},  {330, "GMT+05:30"},  {345, "GMT+05:45"},
    {360, "GMT+06:00"},  {390, "GMT+06:30"},  {420, "GMT+07:00"},  {480, "GMT+08:00"},
    {540, "GMT+09:00"},  {570, "GMT+09:30"},  {600, "GMT+10:00"},  {660, "GMT+11:00"},
    {720, "GMT+12:00"},  {780, "GMT+13:00"},
}};

} // namespace

std::span<const TimeZoneEntry> TimeZoneTable() {
    return kZones;
}

TimeZoneRules::TimeZoneRules(std::int32_t adjustMinutes, int localOffsetMinutes)
    : local_(localOffsetMinutes), adjust_(adjustMinutes) {
    for (std::size_t i = 0; i < kZones.size(); ++i)
        if (kZones[i].offsetMinutes == local_) {
            localZone_ = static_cast<int>(i);
            break;
        }
    // When no zone matches, -1 marks "no selection". The given adjustMinutes is kept as passed and
    // is not recomputed from any zone.
    chosen_ = localZone_.value_or(-1);
}

bool TimeZoneRules::chooseZone(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kZones.size()) return false;
    chosen_ = index;
    // Example: a local offset of 60 and index 20 (offset 270) give an adjustment of 210 minutes.
    adjust_ = kZones[static_cast<std::size_t>(index)].offsetMinutes - local_;
    return true;
}

void TimeZoneRules::setLocal() {
    adjust_ = 0;
    if (localZone_) chosen_ = *localZone_;
}

std::string TimeZoneRules::adjustText() const {
    return ClockPaneRules::AdjustText(adjust_);
}

} // namespace lumivo
