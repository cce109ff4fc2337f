/*
 * Converts between calendar fields and second counts on the proleptic Gregorian calendar, parses
 * and formats the fixed "YYYY-MM-DD HH:MM:SS" text, and serves the process-wide wall clock. Day
 * counts go through civilDays and civilFromDays with floor division, so instants before 1970 get
 * negative counts. wallClockNow reads one mutex-guarded Source: system local time, or a fixed
 * start advanced by the ticks run since its baseline. followWallClockTicks rebases that start
 * before switching tick sources, and resetWallClock returns to system time.
 */
#include "render/clock/wall_clock.h"

#include "base/tick_clock.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace lumivo {

namespace {

// Rounds toward negative infinity where / truncates toward zero: floorDiv(-1, 86400) is -1, not 0,
// so one second before 1970 falls on the previous day.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date with month 1-12.
int64_t civilDays(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so February and its leap day end the year; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t y, m, d;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// month must be 1-12; the Gregorian leap rule gives 1900 a 28-day February and 2000 a 29-day one.
int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The only state wallClockNow and the setters share, always touched under mutex; ticksAtStart is
// the tick reading taken when start was set.
struct Source {
    std::mutex mutex;
    bool fixed = false;
    DateTime start;
    const TickClock* ticks = nullptr;
    uint32_t ticksAtStart = 0;
};

Source& source() {
    static Source s;
    return s;
}

// The fixed instant as of now; the caller holds the lock.
DateTime fixedNow(const Source& s) {
    if (s.ticks == nullptr) return s.start;
    // Unsigned subtraction keeps the elapsed count right across one wrap of the 32-bit counter;
    // the truncating division adds only whole thousands of ticks as seconds.
    const uint32_t ran = s.ticks->now() - s.ticksAtStart;
    return dateTimeFromSeconds(secondsOf(s.start) + ran / 1000);
}

} // namespace

// Normalises the month first: month 13 of 2023 becomes January 2024, month 0 becomes December of
// the year before; day then counts on from the first, so day 0 is the previous month's last day.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    const int64_t m0 = month - 1;
    year += floorDiv(m0, 12);
    month = m0 - floorDiv(m0, 12) * 12 + 1;
    return civilDays(year, month, 1) + day - 1;
}

int64_t secondsOf(const DateTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
           int64_t{t.minute} * 60 + t.second;
}

DateTime dateTimeFromSeconds(int64_t seconds) {
    // Within 0001-01-01 00:00:00 and 65535-12-31 23:59:59, so the year fits its field.
    const int64_t lowest = civilDays(1, 1, 1) * 86400;
    const int64_t highest = civilDays(65536, 1, 1) * 86400 - 1;
    if (seconds < lowest) seconds = lowest;
    if (seconds > highest) seconds = highest;
    // Floor division keeps rest within 0..86399: -1 gives days -1 and rest 86399, that is
    // 1969-12-31 23:59:59.
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    const Civil c = civilFromDays(days);
    DateTime t;
    t.year = static_cast<uint16_t>(c.y);
    t.month = static_cast<uint16_t>(c.m);
    t.day = static_cast<uint16_t>(c.d);
    t.hour = static_cast<uint16_t>(rest / 3600);
    t.minute = static_cast<uint16_t>(rest / 60 % 60);
    t.second = static_cast<uint16_t>(rest % 60);
    return t;
}

int weekdayOf(int year, int month, int day) {
    int m = month, y = year;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // For 2000-01-01, m is 13 and y is 1999: 35 + 499 + 4 + 1999 + 1 - 19 = 2519, and 2519 mod 7
    // is 6, Saturday.
    const int w = ((13 * m + 8) / 5 + y / 4 + y / 400 + y + day - y / 100) % 7;
    return w < 0 ? w + 7 : w;
}

bool isValidDateTime(const DateTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour < 24 && t.minute < 60 && t.second < 60;
}

bool parseDateTime(std::string_view text, DateTime& out) {
    // Exactly "dddd-dd-dd dd:dd:dd".
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[i];
        // A digit where the shape has d and the exact separator elsewhere, so signs, spaces or
        // one-digit fields all fail.
        if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return false;
    }
    auto num = [&](size_t at, size_t len) {
        uint16_t v = 0;
        std::from_chars(text.data() + at, text.data() + at + len, v);
        return v;
    };
    DateTime t;
    t.year = num(0, 4);
    t.month = num(5, 2);
    t.day = num(8, 2);
    t.hour = num(11, 2);
    t.minute = num(14, 2);
    t.second = num(17, 2);
    // Rejects values the shape allows but the calendar does not, such as month 13, 2023-02-29,
    // year 0000 or hour 24; out is then left untouched.
    if (!isValidDateTime(t)) return false;
    out = t;
    return true;
}

std::string formatDateTime(const DateTime& t) {
    char s[40];
    std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return s;
}

DateTime systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr) return dateTimeFromSeconds(int64_t{now});
    DateTime t;
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec); // a leap second
    return t;
}

DateTime wallClockNow() {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    if (!s.fixed) return systemLocalTime();
    return fixedNow(s);
}

void setWallClockFixed(const DateTime& start, const TickClock* ticks) {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    s.fixed = true;
    s.start = start;
    s.ticks = ticks;
    // The baseline is read here so time counts only from this call; without ticks fixedNow returns
    // start unchanged.
    s.ticksAtStart = ticks ? ticks->now() : 0;
}

void followWallClockTicks(const TickClock* ticks) {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    if (!s.fixed) return;
    // Folds the time run on the old ticks into start before switching, so wallClockNow does not
    // jump when the tick source changes.
    s.start = fixedNow(s);
    s.ticks = ticks;
    s.ticksAtStart = ticks ? ticks->now() : 0;
}

void resetWallClock() {
    Source& s = source();
    std::lock_guard lock(s.mutex);
    s.fixed = false;
    s.ticks = nullptr;
}

} // namespace lumivo
