#pragma once
// JSON forms of the screen records, shared by the command groups that print screens.
#include "screens/screen_info.h"

#include <nlohmann/json.hpp>

namespace lumivo::cli {

// The screen record under its file keys (SCRNAME, TYPE, COLOR, ...).
nlohmann::json screenInfoJson(const tagScreenInfo& info);
// The route record: COMM as {"type","host","port","baud","wait"}, IPADDR and IDCODE dotted,
// SPECIAL as text or null, the texts under their keys.
nlohmann::json commInfoJson(const tagCommInfo& comm);

} // namespace lumivo::cli
