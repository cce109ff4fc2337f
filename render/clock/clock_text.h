#pragma once
// The text lines of clock, sensor, time-counter and work-counter items at a given instant, as
// bytes in the screen's character set (byte 127 is the degree sign of the dot-matrix fonts).
#include "render/clock/wall_clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo {

struct tagActorBody;
struct tagPrgItem;

// Clock SHOWMODE bits.
namespace clockbits {
inline constexpr uint16_t kYear = 1u << 0;
inline constexpr uint16_t kMonth = 1u << 1;
inline constexpr uint16_t kDay = 1u << 2;
inline constexpr uint16_t kHour = 1u << 3;
inline constexpr uint16_t kMinute = 1u << 4;
inline constexpr uint16_t kSecond = 1u << 5;
inline constexpr uint16_t kWeekday = 1u << 6;
inline constexpr uint16_t kHands = 1u << 7;
inline constexpr uint16_t k24Hour = 1u << 8;
inline constexpr uint16_t kTwoDigitYear = 1u << 9;
inline constexpr uint16_t kMultiLine = 1u << 10;
inline constexpr uint16_t kStyleMask = 0x3800;
inline constexpr uint16_t kDialMarks = 1u << 14;
inline constexpr uint16_t kBlackTransparent = 1u << 15;
} // namespace clockbits

// The sensor value the preview shows.
inline constexpr int kSampleSensorValue = 90;

// The local time shifted by TIMEADJ minutes: its hours modulo 24 and its minutes, never whole
// days, carrying into or borrowing from the date.
DateTime adjustedClockTime(const DateTime& now, int32_t timeAdjust);

std::vector<std::string> clockLines(const tagActorBody& item, int charset, const DateTime& now);
// `reading` is in the item's unit (SHOWMODE 0 Celsius, 1 Fahrenheit, 2 humidity).
std::vector<std::string> sensorLines(const tagActorBody& item, int reading = kSampleSensorValue);
std::vector<std::string> timeCounterLines(const tagActorBody& item, const DateTime& now);
std::vector<std::string> workCounterLines(const tagActorBody& item, const DateTime& now);
// The work count before TIMEADJ is added.
int64_t workCount(const tagActorBody& item, const DateTime& now);

// The lines of any of the four kinds; false (lines empty) for another element or kind.
bool timeItemLines(const tagPrgItem& item, int charset, const DateTime& now,
                   std::vector<std::string>& lines, int sensorValue = kSampleSensorValue);

} // namespace lumivo
