/*
 * Turns --now text into a fixed wall clock, and ties that fixed clock to a tick clock for as long
 * as a NowFollows lives.
 */
#include "cli/now_option.h"

#include "cli/cli.h"
#include "render/clock/wall_clock.h"

namespace lumivo::cli {

void applyNowOption(const std::string& text) {
    DateTime t;
    if (!parseDateTime(text, t))
        throw Failure{"--now is a local time \"YYYY-MM-DD HH:MM:SS\", not \"" + text + "\"", 2};
    setWallClockFixed(t);
}

NowFollows::NowFollows(const TickClock& ticks) {
    followWallClockTicks(&ticks);
}

NowFollows::~NowFollows() {
    followWallClockTicks(nullptr);
}

} // namespace lumivo::cli
