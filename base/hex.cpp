/*
 * Converts between bytes and hex text, two characters per byte, high nibble first.
 */
#include "base/hex.h"

namespace lumivo {

std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(kDigits[c >> 4]);
        // Each byte is cast to unsigned first, so bytes above 0x7f still index the table with 0 to
        // 15. For example, 0xAB becomes "ab".
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::optional<std::string> hexDecode(std::string_view hex) {
    // Decoding accepts either case, so "Ab" gives byte 0xAB. An empty text gives an empty string,
    // not nullopt.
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
