/*
 * Converts GPRS settings to and from one comma-separated text value. ParseGprsSettings and
 * FormatGprsSettings do the text work, and ReadGprsSettings and WriteGprsSettings wrap them around
 * the store's Get and Put.
 */
#include "comm/gprs/gprs_settings.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace lumivo {

namespace {

// Leading spaces are skipped and text after the digits is ignored, so " 12x" gives 12. An empty,
// non-numeric or int-overflowing field gives nullopt.
std::optional<int> number(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    return v;
}

} // namespace

GprsSettings ParseGprsSettings(const std::string& text) {
    GprsSettings s;
    // The IP text is the rest after the third comma.
    std::vector<std::string_view> fields;
    std::string_view rest(text);
    while (fields.size() < 3) {
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos) break;
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    // Whatever remains, commas included, becomes the last field, so "1,0,80,a,b" gives ip "a,b".
    fields.push_back(rest);
    if (fields.size() > 1)
        if (auto v = number(fields[1])) s.autoStart = *v != 0;
    if (fields.size() > 2)
        if (auto v = number(fields[2]); v && *v >= 0 && *v <= 65535) s.port = *v;
    if (fields.size() > 3) s.ip = std::string(fields[3]);
    return s;
}

std::string FormatGprsSettings(const GprsSettings& s) {
    return "1," + std::to_string(s.autoStart ? 1 : 0) + "," + std::to_string(s.port) + "," + s.ip;
}

GprsSettings ReadGprsSettings(const IniStore& store, const TextSetting& key) {
    return ParseGprsSettings(store.Get(key));
}

bool WriteGprsSettings(IniStore& store, const TextSetting& key, const GprsSettings& s) {
    return store.Put(key, FormatGprsSettings(s));
}

} // namespace lumivo
