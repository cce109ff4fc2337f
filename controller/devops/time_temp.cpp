/*
 * Runs clock, temperature-adjust, temperature and version commands over the chosen screens through
 * RunOnScreens, and turns the raw replies into row text. Each function pairs a screen check
 * (ClockFamilyOnly, or none for the version read) with a callback that sends one channel command
 * and records the result in the screen's row. SetTimeOnScreens shares the `chosen` time between
 * its check and its callback, so it depends on each screen's check running just before that
 * screen's command.
 */
#include "controller/devops/time_temp.h"

#include "base/texts.h"
#include "comm/channel/records.h"
#include "comm/channel/uni_comm.h"
#include "controller/devops/auto_task.h"

#include <cstdio>

namespace lumivo::devops {

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's own `tm` rather than the shared static storage that
    // std::localtime uses.
    localtime_r(&now, &t);
    return t;
}

std::optional<std::string> ClockProblem(const std::tm& t) {
    // tm_year counts from 1900: 125 gives 2025, which passes, while 200 gives 2100, which is
    // rejected.
    const int year = t.tm_year + 1900;
    if (year < 2000 || year > 2099) return LocalText(text::kYearOutOfRange);
    return std::nullopt;
}

RunReport SetTimeOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                           const RouteOptions& options, const TimeSource& when) {
    // The time is taken per screen, after the family check, right before the channel opens.
    std::tm chosen{};
    const ScreenCheck check = [&](const tagScreenInfo& screen, ScreenRow& row) {
        // The family check runs first, so `when` is not called for screens that are skipped.
        if (!ClockFamilyOnly()(screen, row)) return false;
        // Stored in the variable both lambdas capture by reference; the callback below sends
        // whatever the latest check stored.
        chosen = when();
        if (auto problem = ClockProblem(chosen)) {
            row.ok = false;
            row.text = *problem;
            // Returning false after setting the row text means nothing is sent to a screen whose
            // time has its year out of range.
            return false;
        }
        return true;
    };
    return RunOnScreens(
        table, indexes, options, check,
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            const ClockRecord c = ClockFromTm(chosen);
            if (channel.SetTime(c.data()))
                CommandSucceeded(row);
            else
                CommandFailed(channel, row);
        });
}

// Byte 0 is seconds, 1 minutes, 2 hours, 4 day, 5 month and 6 the year after 2000; byte 3 is not
// used. For example, {5,30,14,x,9,3,24} gives "2024-03-09 14:30:05 ", and the trailing space
// separates any version text appended after it.
std::string ReadTimeText(const std::uint8_t t7[7]) {
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d ", t7[6] + 2000, t7[5], t7[4], t7[2],
                  t7[1], t7[0]);
    return s;
}

RunReport ReadTimeOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                            const RouteOptions& options, bool withVersion) {
    return RunOnScreens(
        table, indexes, options, ClockFamilyOnly(),
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            std::uint8_t t[100] = {};
            if (!channel.GetTime(t, sizeof t)) return CommandFailed(channel, row);
            // The row is already marked ok here; a later failed version read turns it into a
            // failure through CommandFailed.
            row.ok = true;
            row.text = ReadTimeText(t);
            if (!withVersion) return;
            std::uint8_t v[100] = {};
            if (!channel.ReadVersion(v, sizeof v)) return CommandFailed(channel, row);
            row.text += VersionShortText(v, sizeof v);
        });
}

std::string AdjustText(int adjust) {
    // std::to_string supplies the minus sign, so 5 gives "+5", 0 gives "+0" and -5 gives "-5".
    return (adjust >= 0 ? "+" : "") + std::to_string(adjust);
}

std::uint8_t AdjustValue(int adjust, bool fahrenheit) {
    return EncodeAdjustment(adjust, fahrenheit);
}

RunReport SetAdjustOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                             const RouteOptions& options, int adjust, bool fahrenheit) {
    // Built once, before any screen is served, so each screen receives the same six bytes.
    const std::uint8_t item[6] = {0x00, 0x04, 0x00, 0x00, AdjustValue(adjust, fahrenheit), 0x00};
    return RunOnScreens(
        table, indexes, options, ClockFamilyOnly(),
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            if (channel.WriteConfig(item, 6))
                CommandSucceeded(row);
            else
                CommandFailed(channel, row);
        });
}

std::optional<std::string> TemperatureText(const std::uint8_t* r, int size) {
    // Needs at least six bytes, and bit 0 of byte 0 set, before any field is read.
    if (r == nullptr || size < 6 || (r[0] & 1) == 0) return std::nullopt;
    auto sign = [](std::uint8_t b) { return (b & 0x80) ? "-" : ""; };
    // The first byte's top bit is the sign. Its low 7 bits times 16, plus the high nibble of the
    // second byte, give the whole part, and the low nibble gives the tenths. For example, 0x01
    // 0x71 gives 1*16+7 = 23 and tenths 1, so "23.1".
    auto whole = [](const std::uint8_t* p) { return (p[0] & 0x7F) * 16 + (p[1] >> 4); };
    auto tenths = [](const std::uint8_t* p) { return p[1] & 15; };
    char s[96];
    // Byte 5 holds the adjustment: bit 6 is the sign, bits 0 to 5 the size and bit 7 the unit. For
    // example, 0x45 gives "[ -5C ]".
    std::snprintf(s, sizeof s, "%s%d.%dC ( %s%d.%dF ) [ %s%d%s ]", sign(r[1]), whole(r + 1),
                  tenths(r + 1), sign(r[3]), whole(r + 3), tenths(r + 3), (r[5] & 0x40) ? "-" : "+",
                  r[5] & 0x3F, (r[5] & 0x80) ? "F" : "C");
    return std::string(s);
}

RunReport ReadTemperatureOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                                   const RouteOptions& options) {
    return RunOnScreens(
        table, indexes, options, ClockFamilyOnly(),
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            std::uint8_t r[100] = {};
            if (!channel.GetTempHumi(r, sizeof r, 1)) return CommandFailed(channel, row);
            row.ok = true;
            // The row counts as ok even without a sensor value; only the text changes to the
            // no-value message.
            row.text = TemperatureText(r, sizeof r).value_or(LocalText(text::kNoSensorValue));
        });
}

RunReport ReadVersionOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                               const RouteOptions& options) {
    return RunOnScreens(
        table, indexes, options, {},
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            std::uint8_t v[20] = {};
            if (!channel.ReadVersion(v, sizeof v)) return CommandFailed(channel, row);
            row.ok = true;
            row.text = VersionShortText(v, sizeof v);
        });
}

} // namespace lumivo::devops
