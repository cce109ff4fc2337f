#pragma once
// The auto task manager: the automatic power on/off times and the 24-hour brightness table of a
// controller, with the rules of their display (times, hour cells, sliders) and the version text.
#include "controller/devops/device_run.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace lumivo::devops {

using PowerBytes = std::array<std::uint8_t, 4>;       // on hour, on minute, off hour, off minute
using BrightnessBytes = std::array<std::uint8_t, 24>; // one level an hour; FF = automatic

struct PowerView {
    bool enabled = false;
    int onHour = 0, onMinute = 0, offHour = 0, offMinute = 0;
};
// How the read times show: an hour above 23 or a minute above 59 clears Enable and shows the
// current local time `now` for both; equal on and off times clear Enable and show the times.
PowerView ShowPower(const PowerBytes& p, const std::tm& now);
// FF FF FF FF when Enable is clear.
PowerBytes PowerFromView(const PowerView& v);

// A level as the hour cells show it: 0-31, or -1 (automatic) for anything above 31.
int LevelFromByte(std::uint8_t b);
// Anything outside 0-31 (-1 included) is sent as FF.
std::uint8_t ByteFromLevel(int level);
// A cell's text as a level: its number ("-1", "45"); text that is no number gives -1.
int LevelFromCellText(std::string_view text);
// Slider position s stands for level 31 - s; position 32 for -1.
int SliderFromLevel(int level);
int LevelFromSlider(int position);

inline constexpr int kRangeSliders = 6; // "0 - 4" ... "20 - 24"

// The brightness side of the dialog: the cells, their selection and the sliders.
class BrightnessRules {
public:
    BrightnessRules();
    // Shows a read table: cells, range slider k = level of hour 4k, ALL = level of hour 0.
    void Show(const BrightnessBytes& b);
    // Range slider k: hours 4k .. 4k+3 take its level and become the selection.
    void MoveRange(int k, int position);
    // The ALL slider: the range sliders and all 24 cells.
    void MoveAll(int position);
    // The selection slider: every selected cell.
    void MoveSelection(int position);
    void SetCell(int hour, int level);
    void Select(int hour, bool selected);

    int Level(int hour) const { return levels_[Slot(hour)]; }
    bool Selected(int hour) const { return selected_[Slot(hour)]; }
    int RangePosition(int k) const;
    int AllPosition() const { return all_; }
    int SelectionPosition() const { return selection_; }
    BrightnessBytes Bytes() const;
    // "0 - 4" ... "20 - 24"
    static std::string RangeLabel(int k);

private:
    static std::size_t Slot(int hour) {
        return hour < 0 ? 0 : hour > 23 ? 23 : static_cast<std::size_t>(hour);
    }
    std::array<int, 24> levels_{};
    std::array<bool, 24> selected_{};
    std::array<int, kRangeSliders> ranges_{};
    int all_ = 0;
    int selection_ = 0;
};

// The version as the dialog's title area shows it, led by "Version information": the current
// layout on three lines (BIOS, LOGIC, APP, one digit a nibble), the older one in brackets.
std::string VersionTitleText(const std::uint8_t* version, int size);
// BIOS-LOGIC-APP in one line: "%d.%d.%d.%d-%d.%d.%d.%d-%d.%d.%d.%d" (older layout:
// "%d.%d-%d.%d-%d.%d").
std::string VersionShortText(const std::uint8_t* version, int size);

struct AutoTaskReading {
    PowerBytes power{};
    BrightnessBytes brightness{};
    bool versionRead = false;
    std::array<std::uint8_t, 100> version{};
};
// Read from screen: the power times and the brightness table; when both came, the version.
bool ReadAutoTasks(CUniComm& channel, AutoTaskReading& out);
// Set to screen: the power times, and when they went out, the brightness table.
bool WriteAutoTasks(CUniComm& channel, const PowerBytes& power, const BrightnessBytes& levels);

// Set to selected: the same write for every screen of TYPE 6; other types fail.
RunReport SetAutoTasksOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                                const RouteOptions& options, const PowerBytes& power,
                                const BrightnessBytes& levels);

} // namespace lumivo::devops
