#pragma once
// Play items rebuilt from the records of a program data file, for the kinds the controller draws
// itself (clocks, readings, counters, character cells): the fields the record carries, the rest
// as a new element has them, so that the preview's own renderers draw them.
#include "controller/files/program_data.h"
#include "playbill/prg_item.h"

#include <optional>
#include <string_view>

namespace lumivo::sim {

// The LOGFONT height whose dot size at `dpiY` is size code `code` (0 to 7; others as 2).
int32_t LogFontHeightOfSizeCode(int code, int dpiY);

// The play item of a kind 3, 5, 6, 9 or 13 record whose data block is `block` (empty when it has
// none); nothing for another kind. Reads only the record and the block's bytes.
std::optional<tagPrgItem> ItemFromRecord(const ctl::RecordBytes& record, std::string_view block,
                                         int dpiY);

} // namespace lumivo::sim
