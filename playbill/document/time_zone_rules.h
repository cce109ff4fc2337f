#pragma once
// "Adjust Clock Time": the offset a clock item adds to the controller's time (TIMEADJ, minutes),
// chosen as the difference between a time zone and the computer's own zone. No windows: the
// dialog in ui/panes asks this class.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivo {

struct TimeZoneEntry {
    int offsetMinutes;
    std::string_view name; // "GMT-12:00" ... "GMT+13:00"
};

// The 34 zones the dialog lists, west to east.
std::span<const TimeZoneEntry> TimeZoneTable();

class TimeZoneRules {
public:
    // adjustMinutes: the item's TIMEADJ; localOffsetMinutes: the computer's offset from UTC
    // (passed in so that tests need not change the machine's zone).
    TimeZoneRules(std::int32_t adjustMinutes, int localOffsetMinutes);

    // The zone whose offset equals the computer's; nullopt when none does ("Unknown").
    std::optional<int> localZone() const { return localZone_; }
    // The zone list's selection: the local zone at first, -1 when there is none.
    int chosenZone() const { return chosen_; }
    // Choosing a zone sets the adjust value to (zone offset - local offset); false for an
    // index outside the table (nothing changes).
    bool chooseZone(int index);
    // "Set Local": the adjust value becomes 0 and the local zone (when known) is chosen again.
    void setLocal();

    std::int32_t adjust() const { return adjust_; }
    // " +HH:MM" / " -HH:MM".
    std::string adjustText() const;

private:
    int local_;
    std::optional<int> localZone_;
    int chosen_ = -1;
    std::int32_t adjust_;
};

} // namespace lumivo
