#pragma once
// The date and time the clock, counter and work-counter pages show. Read through one
// process-wide source so that tests and headless runs can name the instant they draw at: the
// computer's local time by default, or a fixed instant that may advance with a TickClock.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo {

class TickClock;

struct DateTime {
    uint16_t year = 2000;
    uint16_t month = 1; // 1-12
    uint16_t day = 1;
    uint16_t hour = 0; // 0-23
    uint16_t minute = 0;
    uint16_t second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Days since 1970-01-01 of a date; months outside 1-12 carry into the year and days outside the
// month count on from its first day, so any field values give an answer.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
// Seconds since 1970-01-01 00:00:00 of the fields taken as they are (see daysFromCivil).
int64_t secondsOf(const DateTime& t);
// The date-time of a second count; years are kept within 1 to 65535.
DateTime dateTimeFromSeconds(int64_t seconds);
// 0 = Sunday.
int weekdayOf(int year, int month, int day);
bool isValidDateTime(const DateTime& t);

// "YYYY-MM-DD HH:MM:SS" of a real date (years 1 to 9999); false for anything else.
bool parseDateTime(std::string_view text, DateTime& out);
std::string formatDateTime(const DateTime& t);

// The computer's local time now.
DateTime systemLocalTime();

// The time the renderers use.
DateTime wallClockNow();
// From now on wallClockNow() is `start`, advanced by the time `ticks` has run since this call
// when ticks is given (the caller keeps it alive until followWallClockTicks(nullptr) or reset).
void setWallClockFixed(const DateTime& start, const TickClock* ticks = nullptr);
// Keeps the current fixed instant but advances it with `ticks` from now on (nullptr: stays).
// Does nothing while the wall clock shows the system time.
void followWallClockTicks(const TickClock* ticks);
// Back to the computer's local time.
void resetWallClock();

} // namespace lumivo
