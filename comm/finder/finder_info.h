#pragma once
// One controller that answered a device search, and the text line it answers with.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo {

struct CFinderInfo {
    std::string ip;       // dotted quad, as the controller reports it
    std::string mac;      // as the controller writes it ("00-11-22-33-44-55")
    std::string deviceId; // may be empty

    bool operator==(const CFinderInfo&) const = default;
};

// "IP\tMAC\tdeviceID": a line with fewer fields leaves the later ones empty; anything after a
// third tab is ignored. The line ends at the first NUL, CR or LF.
CFinderInfo ParseFinderLine(std::string_view line);
// The answer line for a controller (tabs inside a field would shift the fields, so they
// become blanks).
std::string FormatFinderLine(const CFinderInfo& info);

// A strict dotted quad ("192.168.1.50") as a host-order number (first octet in the high byte);
// false when the text is not exactly one (screens/screen_info.h's reader never fails).
bool ReadIpv4(std::string_view text, std::uint32_t& out);

} // namespace lumivo
