#pragma once
// Little-endian stores and loads for the controller files: every multi-byte number goes through
// these, never through a copied struct.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo::ctl {

inline void putU8(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
}
inline void putU16(std::string& out, unsigned v) {
    putU8(out, v);
    putU8(out, v >> 8);
}
inline void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}
inline void putZeros(std::string& out, std::size_t n) {
    out.append(n, '\0');
}

inline void storeU16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void storeU32(uint8_t* p, uint32_t v) {
    storeU16(p, v & 0xFFFF);
    storeU16(p + 2, v >> 16);
}

// Loads that the caller has bounds-checked.
inline unsigned loadU8(std::string_view b, std::size_t at) {
    return static_cast<uint8_t>(b[at]);
}
inline unsigned loadU16(std::string_view b, std::size_t at) {
    return loadU8(b, at) | (loadU8(b, at + 1) << 8);
}
inline uint32_t loadU32(std::string_view b, std::size_t at) {
    return loadU16(b, at) | (uint32_t{loadU16(b, at + 2)} << 16);
}

} // namespace lumivo::ctl
