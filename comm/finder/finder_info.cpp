/*
 * Converts between a controller's answer line and CFinderInfo, and reads strict dotted-quad
 * addresses. FormatFinderLine blanks the separators that ParseFinderLine splits on and stops at,
 * so a formatted line parses back into the same three fields.
 */
#include "comm/finder/finder_info.h"

#include <algorithm>
#include <array>

namespace lumivo {

CFinderInfo ParseFinderLine(std::string_view line) {
    // Cutting the line here first keeps a CR LF ending or NUL padding out of the last field.
    const auto end = line.find_first_of(std::string_view("\0\r\n", 3));
    if (end != std::string_view::npos) line = line.substr(0, end);
    std::array<std::string, 3> fields;
    // Example: "a\tb" gives "a", "b" and ""; for "a\tb\tc\td" the loop ends after "c", so "d" is
    // dropped.
    for (std::string& field : fields) {
        const auto tab = line.find('\t');
        field = std::string(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return {std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

std::string FormatFinderLine(const CFinderInfo& info) {
    auto clean = [](std::string s) {
        std::replace_if(
            s.begin(), s.end(),
            [](char c) { return c == '\t' || c == '\r' || c == '\n' || c == 0; }, ' ');
        return s;
    };
    return clean(info.ip) + '\t' + clean(info.mac) + '\t' + clean(info.deviceId);
}

bool ReadIpv4(std::string_view text, std::uint32_t& out) {
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned octet = 0;
        // The digits < 4 bound still counts a fourth digit, so the check below rejects it; leading
        // zeros pass, and "010" reads as 10.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 4) {
            octet = octet * 10 + static_cast<unsigned>(text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || octet > 255) return false;
        text.remove_prefix(digits);
        value = value << 8 | octet;
    }
    if (!text.empty()) return false;
    out = value;
    return true;
}

} // namespace lumivo
