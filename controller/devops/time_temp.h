#pragma once
// Time and temperature: setting and reading the controller clock, the temperature sensor's
// adjustment and reading, and the version, on the checked screens.
#include "controller/devops/device_run.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace lumivo::devops {

// The clock time for one screen, asked anew for each screen (the computer's local time moves
// on while the screens before it are served).
using TimeSource = std::function<std::tm()>;
// The computer's local time now.
std::tm LocalTimeNow();

// "The year is out of range(2000-2099)!" for a year outside 2000-2099, else nothing.
std::optional<std::string> ClockProblem(const std::tm& t);

// Set to screen: SetTime on every screen of TYPE 6 or 7 with the time `when` gives for it.
RunReport SetTimeOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                           const RouteOptions& options, const TimeSource& when);

// "%04d-%02d-%02d %02d:%02d:%02d " (the year 2000 + the record's), from a clock record.
std::string ReadTimeText(const std::uint8_t t7[7]);
// Read from screen: GetTime on each screen; with `withVersion` also ReadVersion and the version
// in the short layout behind the time.
RunReport ReadTimeOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                            const RouteOptions& options, bool withVersion);

// -63 ... +63.
inline constexpr int kMaxAdjust = 63;
// A list entry of the adjustment: "%s%d" with "+" for 0 and above.
std::string AdjustText(int adjust);
// |adjust| (+ 40 hex when negative) (+ 80 hex for Fahrenheit).
std::uint8_t AdjustValue(int adjust, bool fahrenheit);
// Set adjust to screen: WriteConfig 00 04 00 00 value 00 on every screen of TYPE 6 or 7.
RunReport SetAdjustOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                             const RouteOptions& options, int adjust, bool fahrenheit);

// A temperature record as "%s%d.%dC ( %s%d.%dF ) [ %s%d%s ]", or nothing when byte 0 bit 0
// says no value is present.
std::optional<std::string> TemperatureText(const std::uint8_t* record, int size);
// Read from screen (temperature): GetTempHumi item 1 on each screen.
RunReport ReadTemperatureOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                                   const RouteOptions& options);

// Read version: ReadVersion (20 bytes) on each screen, the short layout in the row.
RunReport ReadVersionOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                               const RouteOptions& options);

} // namespace lumivo::devops
