#pragma once
// lumivo-cli send --usb: one screen's files made and copied with their script onto a USB disk
// folder instead of being sent.
#include "cli/cli.h"

#include <string>

namespace lumivo::cli {

// Makes the screen's files and exports them to `driveRoot`; prints the result as JSON. Throws
// Failure when the export copied nothing or failed.
void runUsbExport(const Context& ctx, int screenId, const std::string& driveRoot, bool hint);

} // namespace lumivo::cli
