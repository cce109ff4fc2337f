/*
 * Builds the text lines of clock, sensor, time-counter and work-counter items from an item's
 * fields and a given time; timeItemLines dispatches on ACTTYPE. A clock combines an optional
 * caption, a date in the style chosen by SHOWMODE's style bits, and a time; its default style
 * takes its words from per-charset tables. A time counter replaces {!...} tokens in its MEDIA text
 * with the elapsed or remaining time. A work counter counts work days or hours since TCBASE. Every
 * result is a byte string in the target charset, built with a bounded printf helper.
 */
#include "render/clock/clock_text.h"

#include "controller/fonts/dot_font.h"
#include "playbill/prg_item.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lumivo {

namespace {

using namespace clockbits;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the full length even when the output is cut, so n is clamped: output longer
// than 127 bytes keeps only its first 127. An encoding error or empty output gives an empty
// string.
std::string format(const char* fmt, ...) {
    char buf[128];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return n <= 0 ? std::string{} : std::string(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}

// A NUL-terminated text field, never read past its end.
template <size_t N> std::string_view field(const char (&text)[N]) {
    // strnlen stops at N when the array holds no terminator, so a field that fills its whole array
    // is taken whole.
    return {text, strnlen(text, N)};
}

constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// The words of the Asian date style, in each character set's own bytes.
struct AsianWords {
    const char* year;
    const char* month;
    const char* day;
    const char* morning;
    const char* afternoon;
    const char* weekdays[7];
    const char* shortWeekdays[7]; // null: the long form always
};

// GB2312: 年 月 日 上午 下午 星期日 ... 星期六
constexpr AsianWords kGb2312{"\xC4\xEA",
                             "\xD4\xC2",
                             "\xC8\xD5",
                             "\xC9\xCF\xCE\xE7",
                             "\xCF\xC2\xCE\xE7",
                             {"\xD0\xC7\xC6\xDA\xC8\xD5", "\xD0\xC7\xC6\xDA\xD2\xBB",
                              "\xD0\xC7\xC6\xDA\xB6\xFE", "\xD0\xC7\xC6\xDA\xC8\xFD",
                              "\xD0\xC7\xC6\xDA\xCB\xC4", "\xD0\xC7\xC6\xDA\xCE\xE5",
                              "\xD0\xC7\xC6\xDA\xC1\xF9"},
                             {}};
// Big 5: the same words.
constexpr AsianWords kBig5{"\xA6\x7E",
                           "\xA4\xEB",
                           "\xA4\xE9",
                           "\xA4\x57\xA4\xC8",
                           "\xA4\x55\xA4\xC8",
                           {"\xAC\x50\xB4\xC1\xA4\xE9", "\xAC\x50\xB4\xC1\xA4\x40",
                            "\xAC\x50\xB4\xC1\xA4\x47", "\xAC\x50\xB4\xC1\xA4\x54",
                            "\xAC\x50\xB4\xC1\xA5\x7C", "\xAC\x50\xB4\xC1\xA4\xAD",
                            "\xAC\x50\xB4\xC1\xA4\xBB"},
                           {}};
// Shift JIS: 年 月 日 午前 午後 日曜日 ... 土曜日, short forms (日) ... (土)
constexpr AsianWords kShiftJis{"\x94\x4E",
                               "\x8C\x8E",
                               "\x93\xFA",
                               "\x8C\xDF\x91\x4F",
                               "\x8C\xDF\x8C\xE3",
                               {"\x93\xFA\x97\x6A\x93\xFA", "\x8C\x8E\x97\x6A\x93\xFA",
                                "\x89\xCE\x97\x6A\x93\xFA", "\x90\x85\x97\x6A\x93\xFA",
                                "\x96\xD8\x97\x6A\x93\xFA", "\x8B\xE0\x97\x6A\x93\xFA",
                                "\x93\x79\x97\x6A\x93\xFA"},
                               {"(\x93\xFA)", "(\x8C\x8E)", "(\x89\xCE)", "(\x90\x85)",
                                "(\x96\xD8)", "(\x8B\xE0)", "(\x93\x79)"}};
// KS C 5601: 년 월 일 AM PM 일요일 ... 토요일
constexpr AsianWords kKsc5601{"\xB3\xE2",
                              "\xBF\xF9",
                              "\xC0\xCF",
                              "AM",
                              "PM",
                              {"\xC0\xCF\xBF\xE4\xC0\xCF", "\xBF\xF9\xBF\xE4\xC0\xCF",
                               "\xC8\xAD\xBF\xE4\xC0\xCF", "\xBC\xF6\xBF\xE4\xC0\xCF",
                               "\xB8\xF1\xBF\xE4\xC0\xCF", "\xB1\xDD\xBF\xE4\xC0\xCF",
                               "\xC5\xE4\xBF\xE4\xC0\xCF"},
                              {}};

// Only these four charsets have Asian words. Any other charset gives null, and the callers fall
// back to Latin forms.
const AsianWords* asianWords(int charset) {
    switch (charset) {
    case kCharsetGb2312:
        return &kGb2312;
    case kCharsetBig5:
        return &kBig5;
    case kCharsetShiftJis:
        return &kShiftJis;
    case kCharsetKsc5601:
        return &kKsc5601;
    default:
        return nullptr;
    }
}

// Joins the enabled hour, minute and second fields; a field gets a leading colon only when an
// earlier field was printed. In 12-hour mode, hours 0 and 12 both show as 12. Example: 13:05:09
// with all fields, 12-hour mode and the suffix gives " 1:05:09 PM", because %2d pads the hour with
// a space.
std::string timePiece(uint16_t mode, const DateTime& t, bool suffix) {
    std::string s;
    const bool h = mode & kHour, m = mode & kMinute, sec = mode & kSecond;
    const bool h24 = mode & k24Hour;
    if (h) {
        int hour = t.hour;
        if (!h24) hour = hour % 12 == 0 ? 12 : hour % 12;
        s += format("%2d", hour);
    }
    if (m) s += format(h ? ":%02d" : "%02d", int{t.minute});
    if (sec) s += format(h || m ? ":%02d" : "%02d", int{t.second});
    if (suffix && !h24 && (h || m || sec)) s += t.hour < 12 ? " AM" : " PM";
    return s;
}

// Each style appends only the enabled fields and adds a separator only when a neighbouring field
// is present. The month is clamped only for indexing the name tables; the printed number is not
// clamped. The examples below use 5 March 2024, a Tuesday, with every field on.
std::string datePiece(uint16_t mode, const DateTime& t, int charset, bool multiLine) {
    const bool y = mode & kYear, mo = mode & kMonth, d = mode & kDay, w = mode & kWeekday;
    const bool anyTime = mode & (kHour | kMinute | kSecond);
    const std::string year =
        (mode & kTwoDigitYear) ? format("%02d", t.year % 100) : format("%04d", int{t.year});
    const int wd = weekdayOf(t.year, t.month, t.day);
    const int mi = std::clamp(int{t.month}, 1, 12) - 1;
    const int day = t.day, month = t.month;
    std::string s;
    switch (mode & kStyleMask) {
    // Style 0x1000 gives "2024-03-05 Tue.".
    case 0x1000:
        if (y) s += year;
        if (mo) s += format(y ? "-%02d" : "%02d", month);
        if (d) s += format(y || mo ? "-%02d" : "%02d", day);
        if (w) {
            if (y || mo || d) s += ' ';
            s += kShortDays[wd];
            s += '.';
        }
        break;
    case 0x2000:
    // Style 0x2000 gives "Tue,Mar 05,2024" and 0x2800 gives "Tuesday,March 05,2024"; no space
    // follows the commas.
    case 0x2800: {
        const bool longNames = (mode & kStyleMask) == 0x2800;
        if (w) {
            s += longNames ? kLongDays[wd] : kShortDays[wd];
            // The short style keeps the comma before a time on the same line.
            if (y || mo || d || (!longNames && !multiLine && anyTime)) s += ',';
        }
        const char* name = longNames ? kLongMonths[mi] : kShortMonths[mi];
        if (mo && d)
            s += format("%s %02d", name, day);
        else if (mo)
            s += name;
        else if (d)
            s += format("%02d", day);
        if (y) {
            if (mo || d) s += ',';
            s += year;
        }
        break;
    }
    // Month first, with the month not zero-padded: "Tue,3/05/2024".
    case 0x3000:
        if (w) {
            s += kShortDays[wd];
            if (y || mo || d) s += ',';
        }
        if (mo && d)
            s += format("%d/%02d", month, day);
        else if (mo)
            s += format("%d", month);
        else if (d)
            s += format("%02d", day);
        if (y) {
            if (mo || d) s += '/';
            s += year;
        }
        break;
    // Day first: "Tue,05/03/2024". With only one of month or day enabled, that one is printed
    // alone as two digits.
    case 0x0800:
        if (w) {
            s += kShortDays[wd];
            if (y || mo || d) s += ',';
        }
        if (mo && d)
            s += format("%02d/%02d", day, month);
        else if (mo || d)
            s += format("%02d", mo ? month : day);
        if (y) {
            if (mo || d) s += '/';
            s += year;
        }
        break;
    // Long names, day first: "Tuesday,05 March 2024".
    case 0x1800:
        if (w) {
            s += kLongDays[wd];
            if (y || mo || d) s += ',';
        }
        if (mo && d)
            s += format("%02d %s", day, kLongMonths[mi]);
        else if (mo)
            s += kLongMonths[mi];
        else if (d)
            s += format("%02d", day);
        if (y) {
            if (mo || d) s += ' ';
            s += year;
        }
        break;
    // Year first and weekday last: "2024/3/05,Tue.".
    case 0x3800:
        if (y) {
            s += year;
            if (mo || d) s += '/';
        }
        if (mo && d)
            s += format("%d/%02d", month, day);
        else if (mo)
            s += format("%d", month);
        else if (d)
            s += format("%02d", day);
        if (w) {
            if (y || mo || d) s += ',';
            s += kShortDays[wd];
            s += '.';
        }
        break;
    // With an Asian charset, each field is followed by its word. Shift JIS uses its short
    // bracketed weekday after another field and the long form when the weekday stands alone; the
    // other charsets always use the long form. Without an Asian charset, dots separate the fields,
    // as in "2024.03.05Tue". A year with a day but no month leaves ". ." where the month would be.
    default: // 0x0000
        if (const AsianWords* words = asianWords(charset)) {
            if (y) s += year + words->year;
            if (mo) s += format("%02d", month) + words->month;
            if (d) s += format("%02d", day) + words->day;
            if (w)
                s += (words->shortWeekdays[0] != nullptr && (y || mo || d))
                         ? words->shortWeekdays[wd]
                         : words->weekdays[wd];
        } else {
            if (y && mo && d)
                s += year + format(".%02d.%02d", month, day);
            else if (y && mo)
                s += year + format(".%02d.", month);
            else if (y && d)
                s += year + format(". .%02d", day);
            else if (mo || d)
                s += format("%02d.%02d", month, day);
            else if (y)
                s += year;
            if (w) s += kShortDays[wd];
        }
        break;
    }
    return s;
}

// Splits on CR and LF and drops empty pieces, so CRLF and blank lines add no lines. An empty text,
// or one made only of breaks, still yields one empty line.
void splitLines(std::string_view text, std::vector<std::string>& lines) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (lines.empty()) lines.emplace_back();
}

} // namespace

// Only the hours (modulo 24) and minutes of the adjustment are applied; whole days are dropped.
// Example: 1530 minutes is 25 h 30 min, applied as 1 h 30 min. A negative value keeps its sign in
// both parts: -90 gives -1 h and -30 min.
DateTime adjustedClockTime(const DateTime& now, int32_t timeAdjust) {
    if (timeAdjust == 0) return now;
    const int32_t hours = timeAdjust / 60 % 24;
    const int32_t minutes = timeAdjust % 60;
    return dateTimeFromSeconds(secondsOf(now) + (int64_t{hours} * 60 + minutes) * 60);
}

std::vector<std::string> clockLines(const tagActorBody& item, int charset, const DateTime& now) {
    const DateTime t = adjustedClockTime(now, item.TIMEADJ);
    const uint16_t mode = item.SHOWMODE;
    const bool multiLine = mode & kMultiLine;
    // Style 0 puts AM/PM, or the charset's morning/afternoon word, in front of the time instead of
    // a suffix after it. In the single-line form it also joins date and time without a space.
    const bool style0 = (mode & kStyleMask) == 0;
    const bool anyTime = mode & (kHour | kMinute | kSecond);
    const std::string caption(field(item.MEDIA));
    const std::string date = datePiece(mode, t, charset, multiLine);
    std::string time = timePiece(mode, t, !style0);
    if (style0 && anyTime && !(mode & k24Hour)) {
        const bool morning = t.hour < 12;
        std::string word;
        if (const AsianWords* words = asianWords(charset))
            word = morning ? words->morning : words->afternoon;
        else
            word = morning ? "AM" : "PM";
        time = word + time;
    }
    std::vector<std::string> lines;
    if (multiLine) {
        for (const std::string* piece :
             std::initializer_list<const std::string*>{&caption, &date, &time})
            if (!piece->empty()) lines.push_back(*piece);
    } else {
        std::string line = caption + date;
        // A multi-line clock drops its empty pieces. A single line is caption, then date, then a
        // space only in non-zero styles when both date and time are shown, then time.
        if (!date.empty() && anyTime && !style0) line += ' ';
        line += time;
        lines.push_back(std::move(line));
    }
    return lines;
}

// SHOWMODE 2 shows a percentage with RH, 1 uses F and any other value uses C, with byte 0x7F
// placed before the letter.
std::vector<std::string> sensorLines(const tagActorBody& item, int reading) {
    const std::string caption(field(item.MEDIA));
    std::string value;
    if (item.SHOWMODE == 2)
        value = format("%d%%RH", reading);
    else
        value = format("%d\x7F%s", reading, item.SHOWMODE == 1 ? "F" : "C");
    return {caption + value};
}

// TCMODE bit 0 counts down to TCBASE; otherwise the counter counts up from it. A negative
// difference clamps to 0, so a finished countdown shows zeros.
std::vector<std::string> timeCounterLines(const tagActorBody& item, const DateTime& now) {
    DateTime base;
    base.year = item.TCBASE[0];
    base.month = item.TCBASE[1];
    base.day = item.TCBASE[2];
    base.hour = item.TCBASE[3];
    base.minute = item.TCBASE[4];
    base.second = item.TCBASE[5];
    const bool down = item.TCMODE & 1;
    int64_t diff = down ? secondsOf(base) - secondsOf(now) : secondsOf(now) - secondsOf(base);
    if (diff < 0) diff = 0;
    const int64_t days = diff / 86400;
    const int hours = static_cast<int>(diff / 3600 % 24);
    const int minutes = static_cast<int>(diff / 60 % 60);
    const int seconds = static_cast<int>(diff % 60);

    std::string_view text = field(item.MEDIA);
    // Without text the counter shows whole days only.
    if (text.empty()) return {format("%lld", static_cast<long long>(days))};
    // Only one leading line break is dropped; any later breaks become line splits.
    if (text.front() == '\r' || text.front() == '\n') text.remove_prefix(1);
    struct Token {
        std::string_view name;
        std::string value;
    };
    // Tokens are tried in this order and the first whose whole name matches wins. Because every
    // name ends in '}', "{!h}" never swallows "{!h+}" or "{!h2}". Text that matches no token,
    // braces included, is copied unchanged. Example: 90061 seconds gives 1 day and 1 hour, so
    // "{!h+}h" becomes "25h".
    const Token tokens[] = {
        {"{!d}", format("%lld", static_cast<long long>(days))},
        {"{!h+}", format("%lld", static_cast<long long>(days * 24 + hours))},
        {"{!h}", format("%d", hours)},
        {"{!h2}", format("%02d", hours)},
        {"{!m}", format("%d", minutes)},
        {"{!m2}", format("%02d", minutes)},
        {"{!s}", format("%d", seconds)},
        {"{!s2}", format("%02d", seconds)},
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool matched = false;
        if (text[i] == '{') {
            for (const Token& token : tokens) {
                if (text.substr(i, token.name.size()) == token.name) {
                    out += token.value;
                    i += token.name.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += text[i++];
    }
    std::vector<std::string> lines;
    splitLines(out, lines);
    return lines;
}

// SHOWMODE bits 0 to 6 mark the work weekdays, starting with Sunday, and bits 8 to 14 hold the
// hours per work day. Days run from the base day up to yesterday, so a base after today gives 0.
int64_t workCount(const tagActorBody& item, const DateTime& now) {
    const uint16_t mode = item.SHOWMODE;
    const int64_t baseDay = daysFromCivil(item.TCBASE[0], item.TCBASE[1], item.TCBASE[2]);
    const int64_t today = daysFromCivil(now.year, now.month, now.day);
    const int64_t days = today - baseDay;
    if (days < 0) return 0;
    auto isWorkDay = [mode](int wd) { return (mode >> wd) & 1; };
    int perWeek = 0;
    for (int wd = 0; wd < 7; ++wd)
        perWeek += isWorkDay(wd);
    int64_t workDays = 0;
    if (perWeek == 7) {
        workDays = days;
    } else {
        int64_t left = days;
        int64_t counted = 0;
        // The first, partial week from the base day's weekday to Saturday.
        const int b = static_cast<int>(((baseDay + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
        // Example with Monday to Friday as work days: a Wednesday base and a Monday today give
        // days 5. The first loop counts Wednesday to Saturday (3 work days, 1 day left); the
        // second counts Sunday (0), so the total is 3. Whatever remains after both partial weeks
        // is whole weeks, so left * perWeek / 7 is exact.
        if (b >= 1) {
            for (int wd = b; wd <= 6 && left > 0; ++wd, --left)
                counted += isWorkDay(wd);
        }
        // This week's days before today.
        const int t = weekdayOf(now.year, now.month, now.day);
        for (int wd = t - 1; wd >= 0 && left > 0; --wd, --left)
            counted += isWorkDay(wd);
        workDays = left * perWeek / 7 + counted;
    }
    if ((item.TCMODE & 1) == 0) return workDays;
    // Bit 15 is the transparency switch, not part of the hours.
    const int perDay = (mode >> 8) & 0x7F;
    int64_t hours = workDays * perDay;
    // The start hour is TXT2IMG's low byte divided by 8. If today is a work day, it adds the hours
    // since the start, capped at the hours per day. Example: a low byte of 64 gives start 8; with
    // 8 hours a day, 11 o'clock adds 3.
    const int start = (item.TXT2IMG & 0xFF) / 8;
    const int t = weekdayOf(now.year, now.month, now.day);
    if (isWorkDay(t) && now.hour > start) hours += std::min(perDay, now.hour - start);
    return hours;
}

std::vector<std::string> workCounterLines(const tagActorBody& item, const DateTime& now) {
    // TIMEADJ acts as a starting count added to the computed days or hours.
    return {format("%lld", static_cast<long long>(item.TIMEADJ + workCount(item, now)))};
}

bool timeItemLines(const tagPrgItem& item, int charset, const DateTime& now,
                   std::vector<std::string>& lines, int sensorValue) {
    // lines is cleared first, so a false return always leaves it empty.
    lines.clear();
    if (item.level != LEVEL_ACTOR) return false;
    switch (item.actor.ACTTYPE) {
    case ACT_CLOCK:
        lines = clockLines(item.actor, charset, now);
        return true;
    case ACT_TEMPERATURE:
        lines = sensorLines(item.actor, sensorValue);
        return true;
    case ACT_TIMECOUNTER:
        lines = timeCounterLines(item.actor, now);
        return true;
    case ACT_WORKCOUNTER:
        lines = workCounterLines(item.actor, now);
        return true;
    default:
        return false;
    }
}

} // namespace lumivo
