#pragma once
// --now "YYYY-MM-DD HH:MM:SS": the instant clocks and counters are drawn at, for the commands
// that draw them (preview, render, clock-text).
#include <string>

namespace lumivo {
class TickClock;
}

namespace lumivo::cli {

inline constexpr const char* kNowOptionHelp =
    "draw clocks and counters at this local time, \"YYYY-MM-DD HH:MM:SS\"";

// Fixes the wall clock at the instant; text that is not a real date and time (empty text too)
// is a usage error (exit 2). Call it only when the option was given.
void applyNowOption(const std::string& text);

// While alive, a fixed --now instant advances with `ticks` (the run's stepped clock); at the
// end it stays where it got to.
class NowFollows {
public:
    explicit NowFollows(const TickClock& ticks);
    ~NowFollows();
    NowFollows(const NowFollows&) = delete;
    NowFollows& operator=(const NowFollows&) = delete;
};

} // namespace lumivo::cli
