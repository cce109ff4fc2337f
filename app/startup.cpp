/*
 * Implements the start-up decisions and the automatic shutdown. ParseScreenSwitch's result feeds
 * DecideStartDocument, which turns it into a 0-based screen and a start kind. KeepOnDesktop only
 * moves a rectangle. AutoShutdown must be configured before OnIdle does anything, and it calls the
 * power-off function at most once per object.
 */
#include "app/startup.h"

#include <algorithm>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace lumivo {

std::optional<int> ParseScreenSwitch(const std::vector<std::string>& args) {
    std::optional<int> chosen;
    for (const std::string& a : args) {
        // Arguments shorter than three characters or without a leading slash or dash are skipped.
        if (a.size() < 3 || (a[0] != '/' && a[0] != '-')) continue;
        if (a[1] != 's' && a[1] != 'S') continue;
        if (a[2] < '0' || a[2] > '9') continue;
        long long n = 0;
        // Digits are read from the third character and stop at the first non-digit: "/s12x" gives
        // 12; the value is capped at 1,000,000,000 so it always fits an int.
        for (size_t i = 2; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
            n = std::min<long long>(n * 10 + (a[i] - '0'), 1'000'000'000);
        chosen = static_cast<int>(n);
    }
    return chosen;
}

StartDocument DecideStartDocument(const std::vector<std::filesystem::path>& workingPlaybills,
                                  std::optional<int> screenSwitch) {
    StartDocument d;
    if (workingPlaybills.empty()) return d;
    const int count = static_cast<int>(workingPlaybills.size());
    int chosen = 0;
    // With three playbills, switch 2 gives index 1; switch 0, 4 or no switch gives index 0.
    if (screenSwitch && *screenSwitch >= 1 && *screenSwitch <= count) chosen = *screenSwitch - 1;
    std::error_code ec;
    const auto& file = workingPlaybills[static_cast<size_t>(chosen)];
    // A missing file or a filesystem error both lead to a new playbill, always for screen 0 even
    // when the switch chose another one.
    if (std::filesystem::is_regular_file(file, ec)) {
        d.kind = StartDocument::Kind::OpenWorking;
        d.screenIndex = chosen;
        d.file = file;
    } else {
        d.kind = StartDocument::Kind::NewForScreen;
        d.screenIndex = 0;
    }
    return d;
}

WindowRect KeepOnDesktop(WindowRect w, const WindowRect& desktop) {
    int left = std::min(w.left, desktop.right - 100);
    // Example: desktop left 0, window 800 wide at left -750: the bound 0 + 100 - 800 = -700 moves
    // it to -700, leaving 100 pixels on the desktop.
    left = std::max(left, desktop.left + 100 - w.width());
    int top = std::min(w.top, desktop.bottom - 50);
    top = std::max(top, desktop.top + 50 - w.height());
    return w.movedTo(left, top);
}

void RequestSystemPowerOff() {
    pid_t pid = 0;
    // Writable arrays because the spawn call takes non-const argument strings.
    char prog[] = "systemctl";
    char arg[] = "poweroff";
    char* argv[] = {prog, arg, nullptr};
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        // A single non-blocking check; the child keeps running and a failed spawn is ignored.
        waitpid(pid, &status, WNOHANG);
    }
}

AutoShutdown::AutoShutdown(std::function<void()> powerOff) : powerOff_(std::move(powerOff)) {}

// requested_ is kept, so configuring again never allows a second power-off in the same run.
void AutoShutdown::Configure(bool enabled, int shutdownTime, int hour, int minute) {
    enabled_ = enabled;
    shutdownTime_ = shutdownTime;
    startTime_ = ShutdownTimeValue(hour, minute);
}

bool AutoShutdown::OnIdle(int hour, int minute) {
    if (!enabled_ || requested_) return false;
    // The start time blocks only the minute the run started in; once another minute was seen
    // it is cleared. Cleared is -1, not 0, so that a shutdown time of 00:00 still works.
    if (startTime_ == shutdownTime_) return false;
    startTime_ = -1;
    // Times compare as hour << 8 | minute: 23:30 gives 5888 + 30 = 5918.
    if (ShutdownTimeValue(hour, minute) != shutdownTime_) return false;
    // Set before the call so later idle calls return false whatever the power-off does.
    requested_ = true;
    if (powerOff_) powerOff_();
    return true;
}

bool AutoShutdown::OnIdle() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The POSIX reentrant form fills the local tm without a shared static buffer.
    localtime_r(&now, &local);
    return OnIdle(local.tm_hour, local.tm_min);
}

} // namespace lumivo
