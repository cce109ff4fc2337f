#include "app/settings.h"

namespace lumivo {

std::optional<std::string> ProfileStore::GetProfileBinary(std::string_view section,
                                                          std::string_view key) const {
    auto v = ini_.get(section, key);
    if (!v) return std::nullopt;
    return hexDecode(*v);
}

bool ProfileStore::WriteProfileBinary(std::string_view section, std::string_view key,
                                      std::string_view bytes) {
    return PutText(section, key, hexEncode(bytes));
}

std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::optional<std::string> hexDecode(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return out;
}

} // namespace lumivo
