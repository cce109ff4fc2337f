#pragma once
// Whether the playing periods of a play list's programs leave some time of the week without any
// program to play.
#include <cstdint>
#include <vector>

namespace lumivo::make {

struct ProgramPeriod {
    uint16_t flags = 0; // TIMESCH flags: bits 0-6 week days, bit 8 period enabled
    uint16_t begin = 0; // hour << 8 | minute
    uint16_t end = 0;
};

// True when every minute of the week has a program: any program without a period plays always.
bool CoverageCheck(const std::vector<ProgramPeriod>& programs);

} // namespace lumivo::make
