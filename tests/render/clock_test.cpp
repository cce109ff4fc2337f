// Clock, sensor and counter texts at named instants, their pages in the dot-matrix fonts and
// with Qt, the analog clock, and the wall clock the renderers read.
#include "base/tick_clock.h"
#include "clock_fixture.h"
#include "controller/fonts/font_library.h"
#include "render/clock/clock_source.h"
#include "render/clock/clock_text.h"
#include "render/clock/wall_clock.h"
#include "render/gui_session.h"
#include "render/logfont.h"
#include "render/renderers.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <cerrno>
#include <climits>
#include <gtest/gtest.h>
#include <iconv.h>

namespace lumivo {
namespace {

using test::at;
using test::timeItem;
using namespace clockbits;

// UTF-8 text in a character set's bytes, by iconv, so the renderer's byte tables are checked
// against an independent encoder.
std::string enc(const std::string& utf8, const char* charset) {
    // Converts UTF-8 into the named set and fails the test if the set is unknown or the text does
    // not convert. The buffer allows four bytes per input byte plus 8, and is cut back by ol, what
    // iconv left unused.
    iconv_t cd = iconv_open(charset, "UTF-8");
    // iconv_open reports failure by returning (iconv_t)-1.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) << charset;
    std::string in = utf8, out(utf8.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Every date and time part except seconds, so a full line shows year, month, day, weekday, hour
// and minute.
constexpr uint16_t kDateTime = kYear | kMonth | kDay | kHour | kMinute | kWeekday;

struct Charset {
    int code;
    const char* iconvName; // null: not an Asian set
};
// The six character sets every clock is checked on. The two ASCII entries carry no iconv name
// because their expected text is written directly.
constexpr Charset kCharsets[] = {{kCharsetAscii, nullptr},         {kCharsetGb2312, "GB2312"},
                                 {kCharsetBig5, "BIG5"},           {kCharsetShiftJis, "SHIFT_JIS"},
                                 {kCharsetExtendedAscii, nullptr}, {kCharsetKsc5601, "EUC-KR"}};

// Style bits 0x0800 to 0x3800 are English layouts and must give the same bytes on every character
// set; only style 0 takes the screen's language.
TEST(ClockText, EveryStyleOnEveryCharacterSet) {
    // Monday 18 August 2008, 09:05:07, 24-hour, everything on one line.
    const DateTime t = at(2008, 8, 18, 9, 5, 7);
    struct Case {
        uint16_t style;
        const char* text;
    };
    const Case english[] = {
        {0x1000, "2008-08-18 Mon.  9:05"},       {0x2000, "Mon,Aug 18,2008  9:05"},
        {0x3000, "Mon,8/18/2008  9:05"},         {0x0800, "Mon,18/08/2008  9:05"},
        {0x1800, "Monday,18 August 2008  9:05"}, {0x2800, "Monday,August 18,2008  9:05"},
        {0x3800, "2008/8/18,Mon.  9:05"},
    };
    for (const Charset& cs : kCharsets) {
        for (const Case& c : english) {
            // k24Hour pads a single-digit hour with a space, which is why two spaces separate the
            // date from "9:05".
            const tagPrgItem item = timeItem(ACT_CLOCK, c.style | kDateTime | k24Hour);
            EXPECT_EQ(clockLines(item.actor, cs.code, t), std::vector<std::string>{c.text})
                << std::hex << c.style << " on " << cs.code;
        }
        // Style 0 writes the date as "2008.08.18" with the weekday straight after it, and the
        // Asian sets use their own words for year, month, day and weekday.
        const tagPrgItem item = timeItem(ACT_CLOCK, kDateTime | k24Hour);
        std::string expected = "2008.08.18Mon 9:05";
        if (cs.code == kCharsetGb2312 || cs.code == kCharsetBig5)
            expected = enc("2008年08月18日星期一 9:05", cs.iconvName);
        else if (cs.code == kCharsetShiftJis)
            expected = enc("2008年08月18日(月) 9:05", cs.iconvName);
        else if (cs.code == kCharsetKsc5601)
            expected = enc("2008년08월18일월요일 9:05", cs.iconvName);
        EXPECT_EQ(clockLines(item.actor, cs.code, t), std::vector<std::string>{expected})
            << "style 0 on " << cs.code;
    }
}

TEST(ClockText, AsianWordsForEveryWeekdayAndHalfDay) {
    const char* zh[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const char* jaLong[7] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
    const char* jaShort[7] = {"(日)", "(月)", "(火)", "(水)", "(木)", "(金)", "(土)"};
    const char* ko[7] = {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"};
    for (int wd = 0; wd < 7; ++wd) {
        // 17 August 2008 was a Sunday, so wd is the weekday number, 0 for Sunday up to 6 for
        // Saturday, as weekdayOf reports.
        const DateTime t = at(2008, 8, 17 + wd, 13, 0, 0); // 17 August 2008 was a Sunday
        const tagPrgItem dayOnly = timeItem(ACT_CLOCK, kWeekday);
        const tagPrgItem withDate = timeItem(ACT_CLOCK, kDay | kWeekday);
        EXPECT_EQ(clockLines(dayOnly.actor, kCharsetGb2312, t)[0], enc(zh[wd], "GB2312"));
        EXPECT_EQ(clockLines(dayOnly.actor, kCharsetBig5, t)[0], enc(zh[wd], "BIG5"));
        EXPECT_EQ(clockLines(dayOnly.actor, kCharsetShiftJis, t)[0], enc(jaLong[wd], "SHIFT_JIS"));
        // Japanese with a day shown puts the short bracketed weekday after the day; with the
        // weekday alone it uses the long word.
        EXPECT_EQ(clockLines(withDate.actor, kCharsetShiftJis, t)[0],
                  enc(std::to_string(17 + wd) + "日" + jaShort[wd], "SHIFT_JIS"));
        EXPECT_EQ(clockLines(dayOnly.actor, kCharsetKsc5601, t)[0], enc(ko[wd], "EUC-KR"));
    }
    // 12-hour time: the half-day word goes before the time, without " AM"/" PM".
    struct Case {
        int charset;
        const char* iconvName;
        const char* morning;
        const char* afternoon;
    };
    // Korean and ASCII keep the letters AM and PM. The ASCII row also goes through iconv, so every
    // expectation is built the same way.
    const Case cases[] = {{kCharsetGb2312, "GB2312", "上午", "下午"},
                          {kCharsetBig5, "BIG5", "上午", "下午"},
                          {kCharsetShiftJis, "SHIFT_JIS", "午前", "午後"},
                          {kCharsetKsc5601, "EUC-KR", "AM", "PM"},
                          {kCharsetAscii, "ASCII", "AM", "PM"}};
    const tagPrgItem item = timeItem(ACT_CLOCK, kHour | kMinute);
    for (const Case& c : cases) {
        // 00:30 on a 12-hour clock is 12:30 in the morning; 12 fills both hour places, so there is
        // no padding.
        EXPECT_EQ(clockLines(item.actor, c.charset, at(2008, 8, 18, 0, 30))[0],
                  enc(std::string(c.morning) + "12:30", c.iconvName));
        // 13:00 becomes 1 in the afternoon, padded with a space to " 1:00", with the half-day word
        // directly before it.
        EXPECT_EQ(clockLines(item.actor, c.charset, at(2008, 8, 18, 13, 0))[0],
                  enc(std::string(c.afternoon) + " 1:00", c.iconvName));
    }
    const tagPrgItem full = timeItem(ACT_CLOCK, kDateTime);
    // On one full line the half-day word sits between the weekday and the time.
    EXPECT_EQ(clockLines(full.actor, kCharsetGb2312, at(2008, 8, 18, 13, 0))[0],
              enc("2008年08月18日星期一下午 1:00", "GB2312"));
    EXPECT_EQ(clockLines(full.actor, kCharsetAscii, at(2008, 8, 18, 13, 0))[0],
              "2008.08.18MonPM 1:00");
}

TEST(ClockText, TimePiecesAnd12HourRules) {
    struct Case {
        uint16_t mode;
        DateTime t;
        const char* text;
    };
    // Midnight and noon both show 12, with AM and PM. Hours are padded with a space, and minutes
    // and seconds with zeros. An hour without minutes joins its seconds directly, and a 12-hour
    // clock appends AM or PM even to minutes alone.
    const Case cases[] = {
        {0x1000 | kHour | kMinute, at(2008, 8, 18, 0, 30), "12:30 AM"},
        {0x1000 | kHour | kMinute, at(2008, 8, 18, 12, 5), "12:05 PM"},
        {0x1000 | kHour | kMinute, at(2008, 8, 18, 13, 0), " 1:00 PM"},
        {0x1000 | kHour | kMinute, at(2008, 8, 18, 11, 59), "11:59 AM"},
        {0x1000 | kHour | kMinute | k24Hour, at(2008, 8, 18, 0, 30), " 0:30"},
        {0x1000 | kHour | kMinute | kSecond | k24Hour, at(2008, 8, 18, 23, 5, 7), "23:05:07"},
        {0x1000 | kMinute | kSecond | k24Hour, at(2008, 8, 18, 9, 5, 7), "05:07"},
        {0x1000 | kSecond | k24Hour, at(2008, 8, 18, 9, 5, 7), "07"},
        {0x1000 | kHour | kSecond | k24Hour, at(2008, 8, 18, 9, 5, 7), " 9:07"},
        {0x1000 | kMinute, at(2008, 8, 18, 15, 5, 7), "05 PM"},
    };
    for (const Case& c : cases) {
        const tagPrgItem item = timeItem(ACT_CLOCK, c.mode);
        EXPECT_EQ(clockLines(item.actor, kCharsetAscii, c.t), std::vector<std::string>{c.text})
            << std::hex << c.mode;
    }
}

// The same parts laid out by each style: dashes, slashes with an unpadded month, month names or
// numeric months. With no style bits the date is dotted, a day brings its month with it, and a
// year and day without a month leave a blank between the dots.
TEST(ClockText, DateParts) {
    const DateTime t = at(2008, 8, 18, 9, 5, 7);
    struct Case {
        uint16_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0x1000 | kMonth | kDay, "08-18"},
        {0x1000 | kDay, "18"},
        {0x1000 | kYear | kMonth | kDay | kTwoDigitYear, "08-08-18"},
        {0x1000 | kWeekday, "Mon."},
        {0x3800 | kYear | kMonth | kDay | kWeekday, "2008/8/18,Mon."},
        {0x3800 | kMonth, "8"},
        {0x3800 | kYear | kDay, "2008/18"},
        {0x3800 | kWeekday, "Mon."},
        {0x2000 | kWeekday | kHour | kMinute | k24Hour, "Mon,  9:05"},
        {0x2000 | kWeekday | kMonth, "Mon,Aug"},
        {0x2000 | kYear, "2008"},
        {0x2000 | kDay | kYear, "18,2008"},
        {0x3000 | kMonth | kYear, "8/2008"},
        {0x3000 | kWeekday | kDay, "Mon,18"},
        {0x0800 | kMonth, "08"},
        {0x0800 | kDay | kMonth, "18/08"},
        {0x1800 | kMonth | kYear, "August 2008"},
        {0x1800 | kYear, "2008"},
        {0x2800 | kWeekday | kMonth, "Monday,August"},
        {0x2800 | kWeekday | kHour | kMinute | k24Hour, "Monday  9:05"},
        {kYear | kMonth, "2008.08."},
        {kYear | kDay, "2008. .18"},
        {kMonth | kDay, "08.18"},
        {kDay, "08.18"},
        {kYear, "2008"},
        {kWeekday, "Mon"},
    };
    for (const Case& c : cases) {
        const tagPrgItem item = timeItem(ACT_CLOCK, c.mode);
        EXPECT_EQ(clockLines(item.actor, kCharsetAscii, t), std::vector<std::string>{c.text})
            << std::hex << c.mode;
    }
}

TEST(ClockText, OnePartPerLine) {
    const DateTime t = at(2008, 8, 18, 9, 5, 7);
    // The default of a new clock: bits 0-6, 8 and 10.
    const tagPrgItem captioned = timeItem(ACT_CLOCK, 0x1000 | 0x57F, "Now");
    // The caption is a line of its own, followed by the date line and then the time with seconds.
    EXPECT_EQ(clockLines(captioned.actor, kCharsetAscii, t),
              (std::vector<std::string>{"Now", "2008-08-18 Mon.", " 9:05:07"}));
    // The time-only mode gives a single line, with no date line and no caption line.
    const tagPrgItem timeOnly = timeItem(ACT_CLOCK, 0x1000 | kMultiLine | 0x138);
    EXPECT_EQ(clockLines(timeOnly.actor, kCharsetAscii, t), std::vector<std::string>{" 9:05:07"});
    const tagPrgItem weekdayTime = timeItem(ACT_CLOCK, 0x2000 | kMultiLine | kWeekday | 0x118);
    EXPECT_EQ(clockLines(weekdayTime.actor, kCharsetAscii, t),
              (std::vector<std::string>{"Mon", " 9:05"}));
    // On one line the caption runs straight into the date.
    const tagPrgItem oneLine = timeItem(ACT_CLOCK, 0x1000 | kDateTime | k24Hour, "Now:");
    EXPECT_EQ(clockLines(oneLine.actor, kCharsetAscii, t)[0], "Now:2008-08-18 Mon.  9:05");
    // Nothing shown at all: one empty line.
    const tagPrgItem nothing = timeItem(ACT_CLOCK, kHands);
    EXPECT_EQ(clockLines(nothing.actor, kCharsetAscii, t), std::vector<std::string>{""});
}

// TIMEADJ is in minutes. Whole days are dropped from it, and the rest is added with carries into
// the date across midnight, month ends and years.
TEST(ClockText, TimeAdjustShiftsHoursAndMinutesOnly) {
    struct Case {
        DateTime now;
        int32_t adjust;
        DateTime expected;
    };
    // 1900 is not a leap year and 2000 is, so one minute before 1 March lands on 28 and 29
    // February respectively.
    const Case cases[] = {
        {at(2008, 12, 31, 23, 45), 90, at(2009, 1, 1, 1, 15)},
        {at(2009, 3, 1, 0, 30), -90, at(2009, 2, 28, 23, 0)},
        {at(2008, 3, 1, 0, 10), -60, at(2008, 2, 29, 23, 10)},
        {at(1900, 3, 1, 0, 0), -1, at(1900, 2, 28, 23, 59)},
        {at(2000, 3, 1, 0, 0), -1, at(2000, 2, 29, 23, 59)},
        {at(2008, 2, 28, 23, 0), 60, at(2008, 2, 29, 0, 0)},
        {at(2008, 8, 18, 10, 0), 1500, at(2008, 8, 18, 11, 0)}, // 25 hours: the day is dropped
        {at(2008, 8, 18, 10, 0), -3 * 1440, at(2008, 8, 18, 10, 0)},
        {at(2008, 8, 18, 10, 0), INT32_MIN, at(2008, 8, 18, 7, 52)}, // -2 h 8 min after days
        {at(2008, 8, 18, 10, 0), INT32_MAX, at(2008, 8, 18, 12, 7)},
    };
    // INT32_MIN is -2147483648 minutes. Dropping 1491308 whole days (2147483520 minutes) leaves
    // -128, so 10:00 becomes 07:52; INT32_MAX leaves +127, giving 12:07.
    for (const Case& c : cases)
        EXPECT_EQ(adjustedClockTime(c.now, c.adjust), c.expected)
            << formatDateTime(c.now) << " " << c.adjust;
    tagPrgItem item =
        timeItem(ACT_CLOCK, 0x3800 | kYear | kMonth | kDay | kHour | kMinute | k24Hour);
    // The adjusted time feeds the text: 23:45 on 31 December plus 90 minutes shows 1:15 on 1
    // January 2009, with the month unpadded in this style.
    item.actor.TIMEADJ = 90;
    EXPECT_EQ(clockLines(item.actor, kCharsetAscii, at(2008, 12, 31, 23, 45))[0],
              "2009/1/01  1:15");
}

// Weekdays count from 0 for Sunday; 18 August 2008 is a Monday and 1 January 2000 a Saturday.
TEST(ClockText, WeekdayNumbers) {
    EXPECT_EQ(weekdayOf(2008, 8, 18), 1);
    EXPECT_EQ(weekdayOf(2000, 1, 1), 6);
    EXPECT_EQ(weekdayOf(2008, 2, 29), 5);
    EXPECT_EQ(weekdayOf(1900, 1, 1), 1);
    EXPECT_EQ(weekdayOf(2026, 12, 13), 0);
}

// Each sensor here reads 90. The MEDIA caption comes first, and \x7F is the byte the fonts draw as
// the degree sign, as decodeText shows below. Modes 0, 1 and 2 give Celsius, Fahrenheit and
// relative humidity, and mode 7 gives Celsius.
TEST(SensorText, TemperatureAndHumidityWithTheDegreeSign) {
    EXPECT_EQ(sensorLines(timeItem(ACT_TEMPERATURE, 0, "In:").actor),
              std::vector<std::string>{"In:90\x7F"
                                       "C"});
    EXPECT_EQ(sensorLines(timeItem(ACT_TEMPERATURE, 1).actor), std::vector<std::string>{"90\x7F"
                                                                                        "F"});
    EXPECT_EQ(sensorLines(timeItem(ACT_TEMPERATURE, 2, "RH ").actor),
              std::vector<std::string>{"RH 90%RH"});
    EXPECT_EQ(sensorLines(timeItem(ACT_TEMPERATURE, 7).actor), std::vector<std::string>{"90\x7F"
                                                                                        "C"});
    // A caption that fills MEDIA without a terminator is read to the field's end, no further.
    tagPrgItem full = timeItem(ACT_TEMPERATURE, 0);
    // The line is the whole field plus the four bytes of "90\x7FC".
    std::memset(full.actor.MEDIA, 'x', sizeof full.actor.MEDIA);
    EXPECT_EQ(sensorLines(full.actor)[0].size(), sizeof full.actor.MEDIA + 4);
}

TEST(TimeCounterText, TokensBorrowingAndDirection) {
    struct Case {
        uint8_t mode;
        DateTime base;
        DateTime now;
        const char* format;
        std::vector<std::string> lines;
    };
    const DateTime base = at(2008, 8, 18);
    const DateTime later = at(2008, 8, 20, 3, 4, 5);
    // From 18 August 00:00 to 20 August 03:04:05, {!d} is 2, {!h} the hours within the day and
    // {!h+} all hours, 2 × 24 + 3 = 51. An empty format shows the days alone, and broken tokens
    // stay as text. Empty lines are dropped unless the format is a single line break.
    const Case cases[] = {
        {0, base, later, "{!d}days", {"2days"}},
        {0, base, later, "{!h+}", {"51"}},
        {0, base, later, "{!h}:{!m2}:{!s2}", {"3:04:05"}},
        {0, base, later, "{!h2}h{!m}m{!s}s", {"03h4m5s"}},
        {0, base, later, "", {"2"}},
        {0, base, later, "a{b}{!x{!d", {"a{b}{!x{!d"}},
        {0, base, later, "{!D}{!h+", {"{!D}{!h+"}},
        {0, base, later, "\nA\r\n\r\nB{!d}\n", {"A", "B2"}},
        {0, base, later, "\r\n", {""}},
        {1, base, later, "{!d}days {!h2}:{!m2}", {"0days 00:00"}}, // down, the base has passed
        {0, later, base, "{!d}days {!s}", {"0days 0"}},            // up, the base is to come
        {1, later, base, "{!d} {!h}:{!m}:{!s}", {"2 3:4:5"}},
        {0, at(2008, 8, 18, 23, 59, 59), at(2008, 8, 20), "{!d} {!h2}:{!m2}:{!s2}", {"1 00:00:01"}},
        {0, at(2007, 12, 31, 23, 59, 59), at(2008, 3, 1), "{!d} {!s}", {"60 1"}},
        {0, at(2007, 3, 1), at(2008, 3, 1), "{!d}", {"366"}},
        {0, at(1, 1, 1), at(9999, 12, 31), "{!h+}", {"87649392"}},
    };
    // Each case writes its base as six uint16 fields, year to second, straight into TCBASE. TCMODE
    // 0 counts up from the base and 1 down towards it; a base on the wrong side shows zeros.
    for (const Case& c : cases) {
        tagPrgItem item = timeItem(ACT_TIMECOUNTER, 0, c.format);
        item.actor.TCMODE = c.mode;
        const uint16_t b[6] = {c.base.year, c.base.month,  c.base.day,
                               c.base.hour, c.base.minute, c.base.second};
        std::memcpy(item.actor.TCBASE, b, sizeof b);
        // The 0001-01-01 to 9999-12-31 case is 3652058 days, 87649392 hours. 2007-12-31 23:59:59
        // to 2008-03-01 is 31 + 29 days and one second.
        EXPECT_EQ(timeCounterLines(item.actor, c.now), c.lines) << c.format;
    }
    // A base of nonsense fields still gives a line.
    tagPrgItem odd = timeItem(ACT_TIMECOUNTER, 0, "{!d}");
    // Year and month 0 with the other fields 0xFFFF are no real date, yet exactly one line comes
    // back.
    const uint16_t b[6] = {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::memcpy(odd.actor.TCBASE, b, sizeof b);
    EXPECT_EQ(timeCounterLines(odd.actor, at(2008, 8, 18)).size(), 1u);
}

// SHOWMODE's low seven bits pick the counted weekdays, bit 0 being Sunday, so 0x7F is every day
// and 0x3E Monday to Friday. TIMEADJ is added to the count, and a base still to come gives only
// that adjustment.
TEST(WorkCounterText, CountsWorkDaysAndHours) {
    struct Case {
        uint16_t showMode;
        uint8_t tcMode;
        int32_t txt2img, adjust;
        DateTime base, now;
        const char* text;
    };
    const uint16_t everyDay = 0x7F, weekdays = 0x3E;
    const Case cases[] = {
        {everyDay, 0, 0, 0, at(2008, 8, 18), at(2008, 8, 28, 12), "10"},
        {everyDay, 0, 0, 5, at(2008, 8, 18), at(2008, 8, 28, 12), "15"},
        {weekdays, 0, 0, 0, at(2008, 8, 18), at(2008, 9, 1), "10"},   // two whole weeks
        {weekdays, 0, 0, 0, at(2008, 8, 18), at(2008, 8, 20), "2"},   // Monday, Tuesday
        {weekdays, 0, 0, 0, at(2008, 8, 23), at(2008, 8, 25), "0"},   // Saturday, Sunday
        {weekdays, 0, 0, 0, at(2008, 8, 18), at(2008, 10, 13), "40"}, // eight weeks
        {everyDay, 0, 0, 3, at(2008, 8, 20), at(2008, 8, 18), "3"},   // the base is to come
        {everyDay | 0x0800, 1, 64, 0, at(2008, 8, 18), at(2008, 8, 18, 10), "2"},
        {everyDay | 0x0800, 1, 64, 0, at(2008, 8, 17), at(2008, 8, 18, 7), "8"},
        {everyDay | 0x0800, 1, 64, 0, at(2008, 8, 17), at(2008, 8, 18, 20), "16"},
        {everyDay | 0x1800, 1, 0, 0, at(2008, 8, 17), at(2008, 8, 18, 23), "47"},  // 24 h days
        {weekdays | 0x0800, 1, 64, 0, at(2008, 8, 18), at(2008, 8, 24, 10), "40"}, // Sunday
        // Bit 15 is the transparency switch: an 8-hour day stays 8 hours with it set.
        {everyDay | 0x0800 | 0x8000, 1, 64, 0, at(2008, 8, 17), at(2008, 8, 18, 7), "8"},
    };
    // With TCMODE 1 and bit 0x0800 the count is in hours of an 8-hour day: 2 by 10:00 on the base
    // day and 16 by 20:00 the next. Adding 0x1000 counts whole 24-hour days, 24 + 23 = 47.
    for (const Case& c : cases) {
        tagPrgItem item = timeItem(ACT_WORKCOUNTER, c.showMode);
        item.actor.TCMODE = c.tcMode;
        item.actor.TXT2IMG = c.txt2img;
        item.actor.TIMEADJ = c.adjust;
        // Only the base date is written; its time of day stays zero.
        const uint16_t b[6] = {c.base.year, c.base.month, c.base.day, 0, 0, 0};
        std::memcpy(item.actor.TCBASE, b, sizeof b);
        EXPECT_EQ(workCounterLines(item.actor, c.now), std::vector<std::string>{c.text})
            << std::hex << c.showMode << " " << formatDateTime(c.now);
    }
}

// parseDateTime takes exactly "YYYY-MM-DD HH:MM:SS", with a four-digit year from 0001, real
// calendar days and nothing after the seconds. formatDateTime pads the year to four digits.
TEST(WallClock, ParsesOnlyRealInstants) {
    DateTime t;
    EXPECT_TRUE(parseDateTime("2008-02-29 23:59:59", t));
    EXPECT_EQ(t, at(2008, 2, 29, 23, 59, 59));
    for (const char* bad :
         {"2007-02-29 00:00:00", "2008-13-01 00:00:00", "2008-1-01 00:00:00", "2008-01-01T00:00:00",
          "", "2008-01-01 24:00:00", "0000-01-01 00:00:00", "2008-01-01 00:00:60",
          "2008-01-01 00:00:00 ", "2008-04-31 10:00:00", "+008-01-01 00:00:00"})
        EXPECT_FALSE(parseDateTime(bad, t)) << bad;
    EXPECT_EQ(formatDateTime(at(987, 6, 5, 4, 3, 2)), "0987-06-05 04:03:02");
}

TEST(WallClock, FixedInstantAdvancesWithTheTickClock) {
    // The fixed instant moves by the ticks that pass after it is set. 2500 ms takes 23:59:58 over
    // the year end to 00:00:00, dropping the half second.
    ManualTickClock ticks(1000);
    setWallClockFixed(at(2008, 12, 31, 23, 59, 58), &ticks);
    EXPECT_EQ(wallClockNow(), at(2008, 12, 31, 23, 59, 58));
    ticks.advance(2500);
    EXPECT_EQ(wallClockNow(), at(2009, 1, 1, 0, 0, 0));
    // Without a tick clock the instant stays put, and later ticks are ignored.
    followWallClockTicks(nullptr); // stays where it got to
    ticks.advance(60000);
    EXPECT_EQ(wallClockNow(), at(2009, 1, 1, 0, 0, 0));
    // Setting the instant without a tick clock and then following one counts from that call, so
    // 1000 ms adds one second.
    setWallClockFixed(at(2008, 8, 18, 0, 0, 0));
    followWallClockTicks(&ticks);
    ticks.advance(1000);
    EXPECT_EQ(wallClockNow(), at(2008, 8, 18, 0, 0, 1));
    // resetWallClock goes back to system time, so only a plausible year can be checked.
    resetWallClock();
    EXPECT_GE(wallClockNow().year, 2020);
    // Seconds out of range clamp to the last second of year 65535 and the first instant of year 1.
    EXPECT_EQ(dateTimeFromSeconds(INT64_MAX), at(65535, 12, 31, 23, 59, 59));
    EXPECT_EQ(dateTimeFromSeconds(INT64_MIN), at(1, 1, 1));
}

// At 96 dpi the point size is |height| × 72 / 96, rounded, and the sign does not matter. The eight
// sizes 8 to 56 points get codes 0 to 7. Any other size keeps code 2 but its own line height, such
// as 10 for -13.
TEST(FontChoice, PointSizeOfTheLogfontHeight) {
    struct Case {
        int32_t height;
        int code, line;
    };
    const Case cases[] = {{-11, 0, 8},  {-16, 1, 12}, {-21, 2, 16}, {-32, 3, 24},
                          {-43, 4, 32}, {-53, 5, 40}, {-64, 6, 48}, {-75, 7, 56},
                          {75, 7, 56},  {-13, 2, 10}, {0, 2, 0},    {100000, 2, 75000}};
    for (const Case& c : cases) {
        tagLogFont f{};
        f.height = c.height;
        const DotFontChoice choice = dotFontChoice(f, 96);
        EXPECT_EQ(choice.sizeCode, c.code) << c.height;
        EXPECT_EQ(choice.lineHeight, c.line) << c.height;
    }
    // INT32_MIN is 2147483648 pixels; three quarters of it is 1610612736, computed without
    // overflowing.
    tagLogFont f{};
    f.height = INT32_MIN;
    EXPECT_EQ(dotFontChoice(f, 96).sizeCode, 2);
    EXPECT_EQ(dotFontChoice(f, 96).lineHeight, 1610612736);
}

// The Qt application and the built-in renderers are set up once for the suite. TearDown releases
// the selected font library and restores the system wall clock after each test, so neither carries
// into the next.
class ClockPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    void TearDown() override {
        ReleaseFontLibrary();
        resetWallClock();
    }
};

// Rows and columns that hold any pixel of the colour.
struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1, count = 0;
};
Ink inkOf(const Surface& s, Rgb colour) {
    Ink ink;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) == colour) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

TEST_F(ClockPages, LinesAreCentredInTheirBandsInTheDotFont) {
    SelectFontLibrary(6, kCharsetAscii);
    const auto fonts = CurrentFontLibrary();
    ASSERT_TRUE(fonts);
    const Rgb red{255, 0, 0};
    // One line: 16-dot glyphs, y = (32 - 16) / 2.
    const tagPrgItem sensor = timeItem(ACT_TEMPERATURE, 0);
    Surface page;
    // The fixture's height -21 is size code 2, the 16-dot line the centring below assumes.
    ASSERT_TRUE(renderTimeItem(sensor, 64, 32, fonts.get(), kCharsetAscii, at(2008, 8, 18), page));
    const Ink one = inkOf(page, red);
    ASSERT_GT(one.count, 0);
    // The width of the sensor text at size code 2 locates where the centred line starts.
    const int width = fonts->StringWidth("90\x7F"
                                         "C",
                                         2);
    EXPECT_GE(one.left, (64 - width) / 2);
    EXPECT_LT(one.right, (64 - width) / 2 + width);
    EXPECT_GE(one.top, 8);
    EXPECT_LT(one.bottom, 24);
    // Every pixel is black or the text colour.
    EXPECT_EQ(one.count + inkOf(page, Rgb{}).count, 64 * 32);
    // Three lines in 64 rows: bands of 21, first line at (21 - 16) / 2, then every 21 rows.
    const tagPrgItem clock = timeItem(ACT_CLOCK, 0x1000 | 0x57F, "Now");
    ASSERT_TRUE(
        renderTimeItem(clock, 160, 64, fonts.get(), kCharsetAscii, at(2008, 8, 18, 9, 5, 7), page));
    // Each band is copied out and checked alone, so a line drawn into the wrong band leaves a band
    // without ink or ink past row 17.
    for (int band = 0; band < 3; ++band) {
        Surface strip(160, 21);
        strip.blit(0, 0, page, 0, band * 21, 160, 21);
        const Ink ink = inkOf(strip, red);
        EXPECT_GT(ink.count, 0) << band;
        EXPECT_GE(ink.top, 2) << band;
        EXPECT_LT(ink.bottom, 18) << band;
    }
}

TEST_F(ClockPages, AsianWordsDrawInTheScreensFont) {
    for (const Charset& cs : kCharsets) {
        // Library 6 with each set selected, so the Asian clock words come from that set's own
        // glyphs.
        SelectFontLibrary(6, cs.code);
        const auto fonts = CurrentFontLibrary();
        ASSERT_TRUE(fonts);
        const tagPrgItem clock = timeItem(ACT_CLOCK, kDateTime);
        Surface page;
        ASSERT_TRUE(
            renderTimeItem(clock, 256, 32, fonts.get(), cs.code, at(2008, 8, 18, 13, 0), page));
        const Ink ink = inkOf(page, Rgb{255, 0, 0});
        EXPECT_GT(ink.count, 40) << cs.code;
        if (cs.iconvName) {
            // The year word's two-byte glyph right after "2008" (four 8-dot cells) has ink.
            const std::string line = clockLines(clock.actor, cs.code, at(2008, 8, 18, 13, 0))[0];
            // x0 is where the centred line starts. "2008" takes four 8-dot cells, so the year
            // word's 16-dot glyph spans x0 + 32 to x0 + 47.
            const int x0 = (256 - fonts->StringWidth(line, 2)) / 2;
            Surface glyph(16, 32);
            glyph.blit(0, 0, page, x0 + 32, 0, 16, 32);
            EXPECT_GT(inkOf(glyph, Rgb{255, 0, 0}).count, 10) << cs.code;
            // Nothing is drawn left of the centred line's start.
            EXPECT_GE(ink.left, x0);
        }
    }
}

TEST_F(ClockPages, WithoutAFontLibraryQtDrawsTheDecodedText) {
    const tagPrgItem sensor = timeItem(ACT_TEMPERATURE, 0);
    Surface page;
    // A null font library makes renderTimeItem draw with Qt, which blends edges, so reddish pixels
    // are counted rather than pure red ones.
    ASSERT_TRUE(renderTimeItem(sensor, 64, 32, nullptr, kCharsetAscii, at(2008, 8, 18), page));
    int reddish = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb p = page.pixel(x, y);
            if (p.r > 0 && p.g == 0 && p.b == 0) ++reddish;
        }
    EXPECT_GT(reddish, 20);
    // With no character set and the flag set, the \x7F byte decodes to the degree sign.
    EXPECT_EQ(decodeText("90\x7F"
                         "C",
                         nullptr, true),
              QString::fromUtf8("90°C"));
    // iconvNameOfFontLib turns a character set code into the iconv name that decodeText takes.
    EXPECT_EQ(decodeText(enc("星期一", "GB2312"), iconvNameOfFontLib(kCharsetGb2312)),
              QString::fromUtf8("星期一"));
    EXPECT_EQ(decodeText(enc("월요일", "EUC-KR"), iconvNameOfFontLib(kCharsetKsc5601)),
              QString::fromUtf8("월요일"));
    // A cut two-byte character and a byte that starts none decode to replacement characters.
    EXPECT_EQ(decodeText("A\xFF\xC4", "GB2312"), QString::fromUtf8("A\uFFFD\uFFFD"));
}

TEST_F(ClockPages, AnalogDialHandsAndCentre) {
    // 03:00:30: hour hand right, minute hand up, second hand down.
    const tagPrgItem clock = timeItem(ACT_CLOCK, kHands | kDialMarks);
    Surface page;
    ASSERT_TRUE(
        renderTimeItem(clock, 64, 64, nullptr, kCharsetAscii, at(2008, 8, 18, 3, 0, 30), page));
    const Rgb red{255, 0, 0}, yellow{255, 255, 0};
    // Twelve o'clock mark: a red plus at (32, 3); the first minute mark a yellow dot.
    for (auto [x, y] : {std::pair{32, 3}, {31, 3}, {33, 3}, {32, 2}, {32, 4}})
        EXPECT_EQ(page.pixel(x, y), red) << x << "," << y;
    EXPECT_EQ(page.pixel(35, 4), yellow);
    EXPECT_EQ(page.pixel(32, 32), red); // the centre
    auto yellowish = [](Rgb p) { return p.r > 90 && p.r == p.g && p.b == 0; };
    auto reddish = [](Rgb p) { return p.r > 90 && p.g == 0 && p.b == 0; };
    // Points 18 rows above, 16 columns right of and 22 rows below the centre. Blending keeps a
    // hand's hue, so only the channel pattern is checked.
    EXPECT_TRUE(yellowish(page.pixel(32, 14))) << "minute hand";
    EXPECT_TRUE(yellowish(page.pixel(48, 32))) << "hour hand";
    EXPECT_TRUE(reddish(page.pixel(32, 54))) << "second hand";
    // The yellow outline of the red centre, its edge blended with the fill.
    const Rgb outline = page.pixel(27, 32);
    EXPECT_TRUE(outline.r > 150 && outline.g > 100 && outline.b == 0) << "centre outline";
    // At 3:00:30 no hand points to nine o'clock, so a point 22 columns left of the centre stays
    // black.
    EXPECT_EQ(page.pixel(10, 32), Rgb{}); // nothing to the left
    // Anti-aliased: some pixels lie between the hand colour and black.
    int shades = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb p = page.pixel(x, y);
            // Red or yellow with red below 255 and no blue only comes from blending a hand into
            // black.
            if (p.r > 0 && p.r < 255 && (p.g == p.r || p.g == 0) && p.b == 0) ++shades;
        }
    EXPECT_GT(shades, 10);
    // Below 64 pixels the centre is a small red dot.
    ASSERT_TRUE(
        renderTimeItem(clock, 32, 32, nullptr, kCharsetAscii, at(2008, 8, 18, 3, 0, 30), page));
    // The 32 x 32 dial is centred at (16, 16).
    EXPECT_EQ(page.pixel(16, 16), red);
}

TEST_F(ClockPages, BadSizesAndFontsEndCleanly) {
    SelectFontLibrary(6, kCharsetGb2312);
    setWallClockFixed(at(2008, 8, 18, 13, 0, 0));
    // Every height, extremes included, with every kind and all SHOWMODE bits set, must load
    // without failing.
    for (const int32_t height : {0, 100000, -100000, INT32_MIN, INT32_MAX}) {
        for (const uint16_t kind : {ACT_CLOCK, ACT_TEMPERATURE, ACT_TIMECOUNTER, ACT_WORKCOUNTER}) {
            tagPrgItem item = timeItem(kind, 0xFFFF, "{!d}");
            item.actor.LOGFONT.height = height;
            item.actor.VWASTEXT = -1;
            // Sides from 1 to 4096 are accepted, and each gives exactly one page of the requested
            // size.
            for (auto [w, h] : {std::pair{8, 1}, {1, 1}, {8, 8}, {4096, 1}, {1, 4096}}) {
                auto source = makeContentSource(item);
                const int loaded = source->load(item, w, h, 119);
                // The work counter loads as fixed pages, while the other kinds are live and drawn
                // from the wall clock.
                EXPECT_EQ(loaded, kind == ACT_WORKCOUNTER ? kLoadPages : kLoadLive);
                EXPECT_EQ(source->page().image.width(), w);
                EXPECT_EQ(source->page().image.height(), h);
                EXPECT_FALSE(source->nextPage());
            }
            // A zero or negative side, or one above 4096, loads nothing.
            for (auto [w, h] : {std::pair{0, 0}, {8, 0}, {-8, 8}, {4097, 8}, {8, 100000}}) {
                auto source = makeContentSource(item);
                EXPECT_EQ(source->load(item, w, h, 119), kLoadNothing) << w << "x" << h;
            }
        }
    }
    // The Qt font of absurd LOGFONTs stays within its pixel bound.
    tagLogFont f{};
    f.height = 100000;
    f.weight = 99999;
    f.width = INT32_MAX;
    // kMaxFontPixels bounds the pixel size whatever the height, weight and width.
    EXPECT_LE(fontFromLogFont(f, 96).pixelSize(), kMaxFontPixels);
    f.height = 0;
    // A zero height means 12 points, which is 16 pixels at 96 dpi.
    EXPECT_EQ(fontFromLogFont(f, 96).pixelSize(), 16); // 12 points
}

TEST_F(ClockPages, LiveKindsAndColourKeys) {
    setWallClockFixed(at(2008, 8, 18, 9, 5, 7));
    // kBlackTransparent gives colour key 0, black, and clearing it gives -1, no key. load takes
    // the item each time, so the same source follows the change.
    tagPrgItem clock = timeItem(ACT_CLOCK, 0x1000 | kDateTime | kBlackTransparent);
    auto source = makeContentSource(clock);
    EXPECT_EQ(source->load(clock, 64, 16, 119), kLoadLive);
    EXPECT_EQ(source->colorKey(), 0);
    clock.actor.SHOWMODE &= static_cast<uint16_t>(~kBlackTransparent);
    EXPECT_EQ(source->load(clock, 64, 16, 119), kLoadLive);
    EXPECT_EQ(source->colorKey(), -1);
    tagPrgItem sensor = timeItem(ACT_TEMPERATURE, 0);
    // With this TRANSP value the key is 0xFF0000, the same red these tests find in the text
    // pixels.
    sensor.actor.TRANSP = 0x80 | 0x10;
    source = makeContentSource(sensor);
    EXPECT_EQ(source->load(sensor, 64, 16, 119), kLoadLive);
    EXPECT_EQ(source->colorKey(), 0xFF0000);
    // The page follows the wall clock: another second, another page.
    const tagPrgItem seconds = timeItem(ACT_CLOCK, kHour | kMinute | kSecond | k24Hour);
    source = makeContentSource(seconds);
    source->load(seconds, 64, 16, 119);
    // A second load at the same instant gives the same picture; one second later the picture
    // differs, because this clock shows seconds.
    const Surface before = source->page().image;
    source->load(seconds, 64, 16, 119);
    EXPECT_EQ(surfaceHash(source->page().image), surfaceHash(before));
    setWallClockFixed(at(2008, 8, 18, 9, 5, 8));
    source->load(seconds, 64, 16, 119);
    EXPECT_NE(surfaceHash(source->page().image), surfaceHash(before));
}

// A negative height is the pixel size, weight 700 maps to bold, and an installed face is used as
// named.
TEST(LogFont, FacesAndStyles) {
    ensureGuiApplication();
    tagLogFont f{};
    std::strcpy(f.faceName, "DejaVu Serif");
    f.height = -20;
    f.weight = 700;
    f.italic = 1;
    f.underline = 1;
    f.strikeOut = 1;
    const QFont font = fontFromLogFont(f, 96);
    EXPECT_EQ(font.pixelSize(), 20);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Serif"));
    // A face that is not installed falls back to an installed one.
    std::strcpy(f.faceName, "No Such Face 12345");
    EXPECT_FALSE(QFontInfo(fontFromLogFont(f, 96)).family().isEmpty());
    // A positive height is the cell: the font's line height stays within it.
    f = tagLogFont{};
    f.height = 30;
    EXPECT_LE(QFontMetrics(fontFromLogFont(f, 96)).height(), 31);
    // -16 pixels at 96 dpi is 12 points, and a dpi of 0 gives 0.
    EXPECT_EQ(pointsFromPixels(-16, 96), 12);
    EXPECT_EQ(pointsFromPixels(-16, 0), 0);
}

} // namespace
} // namespace lumivo
