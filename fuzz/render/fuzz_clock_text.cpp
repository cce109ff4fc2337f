// Clock, sensor and counter items of arbitrary fields at arbitrary instants: the text lines are
// made without reading past a field and keep their shape (one line, or counter lines without
// line breaks).
#include "playbill/prg_item.h"
#include "render/clock/clock_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <typename T> T take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = std::min(sizeof v, size);
    if (n == 0) return v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    static constexpr uint16_t kKinds[4] = {ACT_CLOCK, ACT_TEMPERATURE, ACT_TIMECOUNTER,
                                           ACT_WORKCOUNTER};
    tagPrgItem item(LEVEL_ACTOR);
    item.actor.ACTTYPE = kKinds[take<uint8_t>(data, size) & 3];
    item.actor.SHOWMODE = take<uint16_t>(data, size);
    item.actor.TIMEADJ = take<int32_t>(data, size);
    item.actor.TCMODE = take<uint8_t>(data, size);
    item.actor.TXT2IMG = take<int32_t>(data, size);
    for (uint16_t& field : item.actor.TCBASE)
        field = take<uint16_t>(data, size);
    const DateTime now = dateTimeFromSeconds(take<int64_t>(data, size));
    // The rest is MEDIA, filling the field without a terminator when long enough.
    if (size > 0) std::memcpy(item.actor.MEDIA, data, std::min(size, sizeof item.actor.MEDIA));

    for (int charset = 0; charset <= 6; ++charset) {
        std::vector<std::string> lines;
        if (!timeItemLines(item, charset, now, lines)) __builtin_trap();
        const bool oneLine = item.actor.ACTTYPE == ACT_TEMPERATURE ||
                             item.actor.ACTTYPE == ACT_WORKCOUNTER ||
                             (item.actor.ACTTYPE == ACT_CLOCK && !(item.actor.SHOWMODE & 0x400));
        if (oneLine && lines.size() != 1) __builtin_trap();
        if (item.actor.ACTTYPE == ACT_TIMECOUNTER) {
            if (lines.empty()) __builtin_trap();
            for (const std::string& line : lines)
                if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
        }
        if (item.actor.ACTTYPE == ACT_CLOCK && lines.size() > 3) __builtin_trap();
    }
    return 0;
}
