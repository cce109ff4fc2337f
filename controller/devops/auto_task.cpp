/*
 * Converts a controller's auto-task bytes to and from what its dialog shows: four power on/off
 * bytes, 24 hourly brightness bytes and the version bytes. BrightnessRules keeps the hour levels,
 * the selection and the slider positions in step, with slider position = 31 - level and position
 * 32 for automatic. ReadAutoTasks and WriteAutoTasks move the bytes over an open CUniComm channel.
 * SetAutoTasksOnScreens runs the write through RunOnScreens for each chosen screen.
 */
#include "controller/devops/auto_task.h"

#include "base/texts.h"
#include "comm/channel/uni_comm.h"
#include "screens/screen_info.h"

#include <charconv>
#include <cstdio>

namespace lumivo::devops {

PowerView ShowPower(const PowerBytes& p, const std::tm& now) {
    PowerView v;
    // A single bad field makes the whole schedule invalid. FF FF FF FF, which PowerFromView sends
    // when Enable is clear, therefore reads back as disabled.
    if (p[0] > 23 || p[1] > 59 || p[2] > 23 || p[3] > 59) {
        v.onHour = v.offHour = now.tm_hour;
        v.onMinute = v.offMinute = now.tm_min;
        return v;
    }
    v.onHour = p[0];
    v.onMinute = p[1];
    v.offHour = p[2];
    v.offMinute = p[3];
    v.enabled = !(p[0] == p[2] && p[1] == p[3]);
    return v;
}

PowerBytes PowerFromView(const PowerView& v) {
    if (!v.enabled) return {0xFF, 0xFF, 0xFF, 0xFF};
    // Out-of-range fields become 0 rather than being clamped: minute 75 is sent as 0.
    auto b = [](int x, int max) { return static_cast<std::uint8_t>(x < 0 || x > max ? 0 : x); };
    return {b(v.onHour, 23), b(v.onMinute, 59), b(v.offHour, 23), b(v.offMinute, 59)};
}

int LevelFromByte(std::uint8_t b) {
    return b > 31 ? -1 : b;
}

std::uint8_t ByteFromLevel(int level) {
    return level < 0 || level > 31 ? 0xFF : static_cast<std::uint8_t>(level);
}

// std::from_chars accepts a leading '-' but not '+', so '+' is stripped here. Examples: "  +12 "
// gives 12, "12a" gives -1 and "" gives -1. In-number values such as 45 are returned unchanged.
int LevelFromCellText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int v = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A partial parse or an out-of-range number counts as no number.
    if (ec != std::errc() || end != text.data() + text.size()) return -1;
    return v;
}

// Examples: level 31 gives position 0, level 0 gives 31, and -1 or 40 gives 32.
int SliderFromLevel(int level) {
    return level < 0 || level > 31 ? 32 : 31 - level;
}

int LevelFromSlider(int position) {
    if (position >= 32) return -1;
    // Negative positions count as 0, which means level 31.
    return 31 - (position < 0 ? 0 : position);
}

// Every hour starts automatic with every slider at 32. No hour is selected, through selected_'s
// initializer.
BrightnessRules::BrightnessRules() {
    levels_.fill(-1);
    ranges_.fill(32);
    all_ = selection_ = 32;
}

// Reading a table leaves the selection and the selection slider as they were.
void BrightnessRules::Show(const BrightnessBytes& b) {
    for (std::size_t h = 0; h < 24; ++h)
        levels_[h] = LevelFromByte(b[h]);
    for (std::size_t k = 0; k < kRangeSliders; ++k)
        ranges_[k] = SliderFromLevel(levels_[4 * k]);
    all_ = SliderFromLevel(levels_[0]);
}

void BrightnessRules::MoveRange(int k, int position) {
    if (k < 0 || k >= kRangeSliders) return;
    const int level = LevelFromSlider(position);
    // Converting to a level and back normalises the position: 40 is stored as 32.
    ranges_[static_cast<std::size_t>(k)] = SliderFromLevel(level);
    // The old selection is dropped so that the selection slider afterwards moves exactly this
    // range.
    selected_.fill(false);
    for (int h = 4 * k; h < 4 * k + 4; ++h) {
        levels_[Slot(h)] = level;
        selected_[Slot(h)] = true;
    }
}

void BrightnessRules::MoveAll(int position) {
    const int level = LevelFromSlider(position);
    all_ = SliderFromLevel(level);
    ranges_.fill(all_);
    levels_.fill(level);
}

void BrightnessRules::MoveSelection(int position) {
    const int level = LevelFromSlider(position);
    selection_ = SliderFromLevel(level);
    for (std::size_t h = 0; h < 24; ++h)
        if (selected_[h]) levels_[h] = level;
}

void BrightnessRules::SetCell(int hour, int level) {
    // The level is stored as given, with no slider update. Values outside 0-31 only become FF in
    // Bytes().
    if (hour >= 0 && hour < 24) levels_[Slot(hour)] = level;
}

void BrightnessRules::Select(int hour, bool selected) {
    if (hour >= 0 && hour < 24) selected_[Slot(hour)] = selected;
}

int BrightnessRules::RangePosition(int k) const {
    return k < 0 || k >= kRangeSliders ? 32 : ranges_[static_cast<std::size_t>(k)];
}

BrightnessBytes BrightnessRules::Bytes() const {
    BrightnessBytes b{};
    for (std::size_t h = 0; h < 24; ++h)
        b[h] = ByteFromLevel(levels_[h]);
    return b;
}

// k is not range-checked here. k = 5 gives "20 - 24".
std::string BrightnessRules::RangeLabel(int k) {
    return std::to_string(4 * k) + " - " + std::to_string(4 * k + 4);
}

namespace {
int hi(std::uint8_t b) {
    return b >> 4;
}
int lo(std::uint8_t b) {
    return b & 15;
}
} // namespace

// Bytes 2 to 7 carry the digits. When v[1] is 0x62, each byte gives two digits (high nibble, then
// low nibble); otherwise each gives only its low nibble. Example: 0x12 shows as "1.2" in the first
// layout and as "2" in the other.
std::string VersionTitleText(const std::uint8_t* v, int size) {
    if (v == nullptr || size < 8) return {};
    const std::string lead = LocalText(text::kVersionInformation);
    // snprintf stops at the buffer size, so a longer text is cut.
    char s[256];
    if (v[1] == 0x62)
        std::snprintf(s, sizeof s,
                      "%s:\nBIOS:\t%d.%d.%d.%d\nLOGIC:\t%d.%d.%d.%d\nAPP:\t%d.%d.%d.%d",
                      lead.c_str(), hi(v[2]), lo(v[2]), hi(v[3]), lo(v[3]), hi(v[4]), lo(v[4]),
                      hi(v[5]), lo(v[5]), hi(v[6]), lo(v[6]), hi(v[7]), lo(v[7]));
    else
        std::snprintf(s, sizeof s, "(%s: %d.%d-%d.%d-%d.%d)  ", lead.c_str(), lo(v[2]), lo(v[3]),
                      lo(v[4]), lo(v[5]), lo(v[6]), lo(v[7]));
    return s;
}

std::string VersionShortText(const std::uint8_t* v, int size) {
    if (v == nullptr || size < 8) return {};
    char s[96];
    if (v[1] == 0x62)
        std::snprintf(s, sizeof s, "%d.%d.%d.%d-%d.%d.%d.%d-%d.%d.%d.%d", hi(v[2]), lo(v[2]),
                      hi(v[3]), lo(v[3]), hi(v[4]), lo(v[4]), hi(v[5]), lo(v[5]), hi(v[6]),
                      lo(v[6]), hi(v[7]), lo(v[7]));
    else
        std::snprintf(s, sizeof s, "%d.%d-%d.%d-%d.%d", lo(v[2]), lo(v[3]), lo(v[4]), lo(v[5]),
                      lo(v[6]), lo(v[7]));
    return s;
}

bool ReadAutoTasks(CUniComm& channel, AutoTaskReading& out) {
    // The channel reads go into 100-byte scratch buffers, and only the first 4 and 24 bytes are
    // kept.
    std::uint8_t power[100] = {};
    std::uint8_t levels[100] = {};
    if (!channel.ReadPowerSchedule(power, sizeof power)) return false;
    if (!channel.ReadBrightness(levels, sizeof levels)) return false;
    std::copy(power, power + 4, out.power.begin());
    std::copy(levels, levels + 24, out.brightness.begin());
    out.version.fill(0);
    // A failed version read does not fail the whole read; versionRead records it, over a version
    // that was zeroed first.
    out.versionRead = channel.ReadVersion(out.version.data(), static_cast<int>(out.version.size()));
    return true;
}

bool WriteAutoTasks(CUniComm& channel, const PowerBytes& power, const BrightnessBytes& levels) {
    // && stops early: the brightness table is not sent when the power write fails.
    return channel.WritePowerSchedule(power.data()) && channel.WriteBrightness(levels.data());
}

RunReport SetAutoTasksOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                                const RouteOptions& options, const PowerBytes& power,
                                const BrightnessBytes& levels) {
    // Rows of other TYPEs are marked failed before any channel is opened for them.
    const ScreenCheck family6 = [](const tagScreenInfo& screen, ScreenRow& row) {
        if (screen.TYPE == 6) return true;
        row.ok = false;
        row.text = LocalText(text::kFailed);
        return false;
    };
    return RunOnScreens(
        table, indexes, options, family6,
        [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
            if (WriteAutoTasks(channel, power, levels))
                CommandSucceeded(row);
            else
                CommandFailed(channel, row);
        });
}

} // namespace lumivo::devops
