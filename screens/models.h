#pragma once
// The Kestrel models table: family, name and per-model limits of every controller model.
#include <cstdint>
#include <span>
#include <string_view>

namespace lumivo {

// MODEL codes (file values) of the models the code singles out; the others are only in the table.
inline constexpr std::uint16_t kModelKestrelF = 0x6200;
inline constexpr std::uint16_t kModelKestrelE = 0x5200; // the default model

struct ScreenModel {
    std::uint16_t code = 0;                     // MODEL
    std::uint16_t type = 0;                     // TYPE (family)
    std::string_view name;                      // empty for a code not in the table
    std::uint16_t minWidth = 0, maxWidth = 0;   // widths offered, step 8
    std::uint16_t minHeight = 0, maxHeight = 0; // heights offered, step 8
    std::uint32_t maxArea = 0;                  // largest WIDTH x HEIGHT; 0 = no maximum
    std::span<const std::uint16_t> colors;      // colour types offered, in order
    std::uint16_t defaultColor = 0;
};

// The models in the order the editor lists them.
std::span<const ScreenModel> ScreenModels();

// The table entry of a code, or nullptr.
const ScreenModel* FindScreenModel(std::uint16_t code);

// The entry of a code, or the stand-in for an unknown code (no name, width 64 and height 8 only,
// colours 1 and 3, default colour 3, no size maximum; family 6).
const ScreenModel& ScreenModelOrFallback(std::uint16_t code);

bool ModelOffersColor(const ScreenModel& model, std::uint16_t color);

// Text of a colour type ("Mono", "RG color", ...), empty for a value not in the list.
std::string_view ColorTypeName(std::uint16_t color);
// Grey levels per plane as the screen list shows them: 2 << ((COLOR >> 4) & 7).
int GrayLevels(std::uint16_t color);

} // namespace lumivo
