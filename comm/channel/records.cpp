/*
 * Converts between the controller's byte records and readable values: listing entries, version
 * bytes, clock records, temperature records and the 30-byte info block sent with an upload. The
 * three decoders that take a pointer and a size return a default-constructed value when the
 * pointer is null or the record is too short, so callers test the result rather than the input.
 * Clock values pass through std::tm in both directions, with range checks on the way back. The
 * text forms are written with snprintf into fixed stack buffers.
 */
#include "comm/channel/records.h"

#include <cstdio>
#include <cstring>

namespace lumivo {

std::string FileInfoTimeText(const CFileInfo& f) {
    char s[64];
    // The year sits above bit 16, and month and day take one byte each; date 0x07E80315 prints as
    // "2024.03.21".
    std::snprintf(s, sizeof s, "%04u.%02u.%02u %02u:%02u:%02u", f.date >> 16, (f.date >> 8) & 255,
                  f.date & 255, f.time >> 16, (f.time >> 8) & 255, f.time & 255);
    return s;
}

CFileInfo FileInfoFromRecord(const std::uint8_t* r, int size) {
    CFileInfo f;
    // The size field ends at byte 55, so a shorter record yields an empty entry.
    if (r == nullptr || size < 56) return f;
    // The name needs no terminator: strnlen stops at byte 45, where the year starts.
    f.name.assign(reinterpret_cast<const char*>(r),
                  ::strnlen(reinterpret_cast<const char*>(r), 45));
    f.size = std::uint32_t{r[52]} | std::uint32_t{r[53]} << 8 | std::uint32_t{r[54]} << 16 |
             std::uint32_t{r[55]} << 24;
    // The year is split into century and year in century; bytes 20 and 24 give 2024, which packs
    // with month 3 and day 21 into 2024*65536 + 3*256 + 21.
    const std::uint32_t year = std::uint32_t{r[45]} * 100u + r[46];
    f.date = year * 65536u + std::uint32_t{r[47]} * 256u + r[48];
    f.time = std::uint32_t{r[49]} * 65536u + std::uint32_t{r[50]} * 256u + r[51];
    return f;
}

VersionInfo DecodeVersion(const std::uint8_t* v, int size) {
    VersionInfo out;
    // A short or null input leaves every field zero and current false.
    if (v == nullptr || size < 8) return out;
    // appWord is read before the layout test, so both layouts carry it.
    out.appWord = static_cast<std::uint16_t>(v[6] << 8 | v[7]);
    if (v[1] == 0x62) {
        out.current = true;
        auto word = [&](int i) {
            // Each field is four BCD digits; bytes 0x12 0x34 give 1*1000 + 2*100 + 3*10 + 4 =
            // 1234.
            const int hi = v[i], lo = v[i + 1];
            return (hi >> 4) * 1000 + (hi & 15) * 100 + (lo >> 4) * 10 + (lo & 15);
        };
        out.bios = word(2);
        out.logic = word(4);
        out.app = word(6);
    } else {
        // Only the low nibble of bytes 2 to 7 is kept; the high nibbles are dropped.
        for (int i = 0; i < 6; ++i)
            out.parts[i] = v[2 + i] & 15;
    }
    return out;
}

std::string VersionText(const VersionInfo& v) {
    char s[96];
    // The current layout prints zero-padded four-digit numbers, and the old one prints six parts
    // joined by dots.
    if (v.current)
        std::snprintf(s, sizeof s, "BIOS %04d LOGIC %04d APP %04d", v.bios, v.logic, v.app);
    else
        std::snprintf(s, sizeof s, "%d.%d.%d.%d.%d.%d", v.parts[0], v.parts[1], v.parts[2],
                      v.parts[3], v.parts[4], v.parts[5]);
    return s;
}

ClockRecord ClockFromTm(const std::tm& t) {
    ClockRecord c{};
    // tm_mon counts from 0, hence the +1 below; tm_year 124 gives the year byte 24, and years
    // outside 2000..2255 clamp to 0 or 255.
    c[0] = static_cast<std::uint8_t>(t.tm_sec);
    c[1] = static_cast<std::uint8_t>(t.tm_min);
    c[2] = static_cast<std::uint8_t>(t.tm_hour);
    c[3] = static_cast<std::uint8_t>(t.tm_wday);
    c[4] = static_cast<std::uint8_t>(t.tm_mday);
    c[5] = static_cast<std::uint8_t>(t.tm_mon + 1);
    const int y = t.tm_year + 1900 - 2000;
    c[6] = static_cast<std::uint8_t>(y < 0 ? 0 : (y > 255 ? 255 : y));
    return c;
}

std::optional<std::tm> TmFromClock(const ClockRecord& c) {
    // Every byte except the year is range-checked. A day that does not exist in its month, such as
    // 31 in April, still passes.
    if (c[0] > 59 || c[1] > 59 || c[2] > 23 || c[3] > 6 || c[4] < 1 || c[4] > 31 || c[5] < 1 ||
        c[5] > 12)
        return std::nullopt;
    std::tm t{};
    t.tm_sec = c[0];
    t.tm_min = c[1];
    t.tm_hour = c[2];
    t.tm_wday = c[3];
    t.tm_mday = c[4];
    t.tm_mon = c[5] - 1;
    // The byte counts from 2000 and tm_year from 1900, so 24 becomes 124.
    t.tm_year = c[6] + 100;
    return t;
}

std::string ClockText(const ClockRecord& c) {
    char s[40];
    // The record is printed without any range check.
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + c[6], c[5], c[4], c[2], c[1],
                  c[0]);
    return s;
}

std::optional<ClockRecord> ParseClockText(std::string_view text) {
    // Exactly "YYYY-MM-DD HH:MM:SS".
    if (text.size() != 19) return std::nullopt;
    // A 'd' in the pattern needs a digit at that position; every other character must match
    // literally.
    const char* pattern = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < 19; ++i) {
        const char p = pattern[i], ch = text[i];
        if (p == 'd' ? (ch < '0' || ch > '9') : ch != p) return std::nullopt;
    }
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v * 10 + (text[at + i] - '0');
        return v;
    };
    std::tm t{};
    t.tm_year = num(0, 4) - 1900;
    t.tm_mon = num(5, 2) - 1;
    t.tm_mday = num(8, 2);
    t.tm_hour = num(11, 2);
    t.tm_min = num(14, 2);
    t.tm_sec = num(17, 2);
    // tm_year 100..355 covers 2000..2255, exactly the span of the one-byte year, so ClockFromTm
    // never clamps a parsed value.
    if (t.tm_year < 100 || t.tm_year > 355 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 ||
        t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
        return std::nullopt;
    // timegm normalises the copy in place, so the parsed fields stay untouched for the comparison;
    // it also supplies the day of week.
    std::tm copy = t;
    copy.tm_isdst = -1;
    if (timegm(&copy) == -1) return std::nullopt;
    if (copy.tm_mday != t.tm_mday) return std::nullopt; // 31 February and the like
    // The weekday from the normalised copy fills the record's day-of-week byte.
    t.tm_wday = copy.tm_wday;
    return ClockFromTm(t);
}

// Bytes 0x81 0x95 give whole = 1*16 + 9 = 25 and tenths 5, with the sign bit set, so -25.5.
double DecodeTemperatureValue(const std::uint8_t in[2]) {
    const int whole = (in[0] & 0x7F) * 16 + (in[1] >> 4);
    const double v = whole + (in[1] & 15) / 10.0;
    return (in[0] & 0x80) ? -v : v;
}

void EncodeTemperatureValue(double degrees, std::uint8_t out[2]) {
    const bool negative = degrees < 0;
    // The magnitude is rounded to the nearest tenth; -25.46 gives 255 tenths, so whole 25 and
    // tenth 5, which encode as 0x81 0x95.
    long tenths = static_cast<long>((negative ? -degrees : degrees) * 10 + 0.5);
    long whole = tenths / 10;
    int tenth = static_cast<int>(tenths % 10);
    // Above the 11-bit field's limit the value saturates to 2047.9 rather than wrapping.
    if (whole > 2047) {
        whole = 2047;
        tenth = 9;
    }
    out[0] = static_cast<std::uint8_t>((negative ? 0x80 : 0) | ((whole >> 4) & 0x7F));
    out[1] = static_cast<std::uint8_t>((whole & 15) << 4 | tenth);
}

TemperatureInfo DecodeTemperature(const std::uint8_t* r, int size) {
    TemperatureInfo t;
    // Fewer than 6 bytes leaves the result at its defaults, with present false.
    if (r == nullptr || size < 6) return t;
    t.present = (r[0] & 1) != 0;
    t.celsius = DecodeTemperatureValue(r + 1);
    t.fahrenheit = DecodeTemperatureValue(r + 3);
    // 0x45 decodes as -5 on the Celsius scale, and 0x85 as +5 on the Fahrenheit scale.
    t.adjustAmount = (r[5] & 0x3F) * ((r[5] & 0x40) ? -1 : 1);
    t.adjustFahrenheit = (r[5] & 0x80) != 0;
    return t;
}

std::uint8_t EncodeAdjustment(int amount, bool fahrenheit) {
    // The magnitude is clamped to 63, while the sign comes from the original; -70 encodes as 63 |
    // 0x40 = 0x7F.
    const int a = amount < 0 ? -amount : amount;
    return static_cast<std::uint8_t>((a > 63 ? 63 : a) | (amount < 0 ? 0x40 : 0) |
                                     (fahrenheit ? 0x80 : 0));
}

std::array<std::uint8_t, 6> TemperatureAdjustItem(int amount, bool fahrenheit) {
    return {0x00, 0x04, 0x00, 0x00, EncodeAdjustment(amount, fahrenheit), 0x00};
}

std::array<std::uint8_t, 30> MakeFileInfoBlock(std::time_t mtime, const std::uint8_t* md5) {
    // The block starts zeroed, so a failed localtime_r or a null md5 leaves those bytes zero;
    // bytes 26 to 29 are always zero.
    std::array<std::uint8_t, 30> b{};
    std::tm t{};
    if (localtime_r(&mtime, &t)) {
        const int year = t.tm_year + 1900;
        // The year is stored as an offset from 2000; years up to 2000 give 0 and years past 2255
        // give 255.
        b[0] =
            static_cast<std::uint8_t>(year <= 2000 ? 0 : (year - 2000 > 255 ? 255 : year - 2000));
        b[1] = static_cast<std::uint8_t>(t.tm_mon + 1);
        b[2] = static_cast<std::uint8_t>(t.tm_mday);
        b[3] = static_cast<std::uint8_t>(t.tm_hour);
        b[4] = static_cast<std::uint8_t>(t.tm_min);
        b[5] = static_cast<std::uint8_t>(t.tm_sec);
    }
    // The tag "md5:" takes bytes 6 to 9 and the 16 digest bytes follow at 10 to 25.
    if (md5) {
        std::memcpy(b.data() + 6, "md5:", 4);
        std::memcpy(b.data() + 10, md5, 16);
    }
    return b;
}

bool FileInfoHasDigest(const std::uint8_t* info) {
    // A block counts as having a digest by its tag alone; a null block gives false.
    return info && std::memcmp(info + 6, "md5:", 4) == 0;
}

} // namespace lumivo
