#pragma once
// The JSON form of play-list elements that every playbill command prints: level, posCode,
// label and the fields of the element's body under their file keywords.
#include "playbill/prg_item.h"

#include <nlohmann/json.hpp>

namespace lumivo::cli {

nlohmann::json playbillElementJson(const tagPrgItem& e);

} // namespace lumivo::cli
