#pragma once
// Controller families: a screen's TYPE, as the files store it. Here rather than with the screen
// records so that the effects, which know nothing of screens, can ask for the family too.
#include <cstdint>

namespace lumivo {

inline constexpr std::uint16_t kScreenTypeKestrel = 6;  // Kestrel-A to Kestrel-E
inline constexpr std::uint16_t kScreenTypeKestrelF = 7; // Kestrel-F

inline constexpr bool IsKestrelType(std::uint16_t type) {
    return type == kScreenTypeKestrel || type == kScreenTypeKestrelF;
}

} // namespace lumivo
