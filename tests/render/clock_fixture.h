#pragma once
// Clock, sensor and counter items built in code, and the instants the tests draw at.
#include "playbill/prg_item.h"
#include "render/clock/wall_clock.h"

#include <cstring>
#include <string>

namespace lumivo::test {

inline DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    return t;
}

inline tagPrgItem timeItem(uint16_t kind, uint16_t showMode, const std::string& media = "") {
    tagPrgItem i(LEVEL_ACTOR);
    i.actor.ACTTYPE = kind;
    i.actor.SHOWMODE = showMode;
    std::strncpy(i.actor.MEDIA, media.c_str(), sizeof i.actor.MEDIA - 1);
    i.actor.FNTCOLOR = 0x0000FF;
    i.actor.LOGFONT.height = -21; // 16 points at 96 dots per inch
    const uint16_t base[6] = {2008, 8, 18, 0, 0, 0};
    std::memcpy(i.actor.TCBASE, base, sizeof base);
    return i;
}

} // namespace lumivo::test
