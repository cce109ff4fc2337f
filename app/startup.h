#pragma once
// The start-up and exit decisions of the application that need no window: the command-line
// screen switch, which screen and playbill open, window placement, the automatic shutdown and
// the clean-up at exit. The editor and lumivo-cli drive them with what they know.
#include "base/geometry.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivo {

// The 1-based screen position chosen on the command line: an argument "/s<digits>" or
// "-s<digits>" (either case of s; digits may be followed by anything). The last one counts.
std::optional<int> ParseScreenSwitch(const std::vector<std::string>& args);

struct StartDocument {
    enum class Kind {
        NewEmpty,     // no screens: a new empty document
        OpenWorking,  // open the chosen screen's working playbill
        NewForScreen, // a new playbill for the first screen
    };
    Kind kind = Kind::NewEmpty;
    int screenIndex = 0;        // 0-based position in the screen table
    std::filesystem::path file; // the working playbill for OpenWorking
};

// Decides the start document from the working playbill path of each screen, in table order,
// and the command-line switch (the first screen when absent or out of range). When the chosen
// screen has no working playbill, a new one is started for the first screen.
StartDocument DecideStartDocument(const std::vector<std::filesystem::path>& workingPlaybills,
                                  std::optional<int> screenSwitch);

// Moves a window so that at least 100 pixels horizontally and 50 vertically lie on the
// desktop; a window already placed so stays where it is.
WindowRect KeepOnDesktop(WindowRect window, const WindowRect& desktop);

// "Shutdown Time" holds the hour in its high byte and the minute in its low byte.
inline int ShutdownTimeValue(int hour, int minute) {
    return hour << 8 | minute;
}

// The system's power-off request ("systemctl poweroff"); started, not waited for.
void RequestSystemPowerOff();

// The automatic shutdown: while idle and on, the computer is powered off in the shutdown
// minute, but never by a run that started (or saved its options) within that minute.
class AutoShutdown {
public:
    explicit AutoShutdown(std::function<void()> powerOff = RequestSystemPowerOff);

    // Takes the settings and remembers `hour`:`minute` as the start time (at start-up and when
    // the options are saved).
    void Configure(bool enabled, int shutdownTime, int hour, int minute);
    // Called while the program is idle with the current local time; returns true when it asked
    // for the power-off (once per run).
    bool OnIdle(int hour, int minute);
    // The same with the local time of the system clock.
    bool OnIdle();

private:
    std::function<void()> powerOff_;
    bool enabled_ = false;
    int shutdownTime_ = 0;
    int startTime_ = -1; // -1 once cleared
    bool requested_ = false;
};

} // namespace lumivo
