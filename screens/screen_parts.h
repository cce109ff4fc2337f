#pragma once
// Screen parts: the rectangles of a screen that are not shown, kept as the text "p:x,y,w,h;..."
// in SPECIAL, and the corner presets of the quick setting ("default.parts").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

inline constexpr std::size_t kMaxScreenParts = 100;

struct tagBLOCK {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    bool operator==(const tagBLOCK&) const = default;
};

// Reads a parts text. A text not beginning with "p:" holds no part. Each group is read character
// by character: digits build the number (32-bit, stored in 16), "," closes it (commas before the
// group's first digit are skipped), ";" ends the group, anything else is skipped. Reading stops at
// the first group without four numbers, at the end of the text, or after 100 parts.
std::vector<tagBLOCK> ParseParts(std::string_view text);

// "p:" followed by "x,y,w,h;" per part.
std::string FormatParts(const std::vector<tagBLOCK>& parts);

// A part the preview can show inside a screen of width x height: w and h at least 1, and the
// rectangle inside the screen. The parts editor numbers other rows "%d*".
bool PartFits(const tagBLOCK& part, int width, int height);
// The parts editor's row number: "3", or "3*" for a part that does not fit.
std::string PartRowLabel(int number, const tagBLOCK& part, int width, int height);

// Corner sizes of the quick setting.
struct QuickCorners {
    int topWidth = 0, topHeight = 0, bottomWidth = 0, bottomHeight = 0;
};

// Looks the screen size up in the text of "default.parts": lines "=W,H:tw,th;bw,bh"; other lines
// and lines that do not hold all six numbers are ignored. The first match wins.
std::optional<QuickCorners> FindQuickCorners(std::string_view defaultPartsText, int width,
                                             int height);

// The quick setting: the four corners of the screen as a parts text, sized from "default.parts"
// when it lists the screen size, else 0/8/16 by size. Empty when a corner size is 0 or a corner
// does not fit the screen (the editor then says "None").
std::optional<std::string> QuickSettingParts(std::string_view defaultPartsText, int width,
                                             int height);

} // namespace lumivo
