#pragma once
// Effect codes as stored in a play item's SHOWTYPE: bits 0-14 the effect number, bit 15 the
// random flag. The list the editors offer, the classes that decide stay times and layouts,
// and the random draw.
#include <cstdint>
#include <string_view>

namespace lumivo::effects {

inline constexpr uint16_t kRandomFlag = 0x8000;
inline constexpr uint16_t kNumberMask = 0x7FFF;
inline constexpr int kMaxEffectNumber = 70;

struct EffectEntry {
    uint16_t code;
    std::string_view name; // built-in English name
};

// The editors' list: 68 entries, "Random" first.
inline constexpr int kEffectListCount = 68;
// An index outside 0..67 gives entry 0.
EffectEntry effectEntry(int index);
// Index of the entry with exactly this code, or -1.
int indexOf(uint16_t code);

bool isContinuousScroll(uint16_t code);
bool isHorizontalScroll(uint16_t code);
bool isVerticalScroll(uint16_t code);
bool isRightwardScroll(uint16_t code);
bool isPlainScroll(uint16_t code);
bool isAnyScroll(uint16_t code);
// 1 one line (horizontal scroll), 2 one column (vertical scroll), 0 pages of window size.
int layoutMode(uint16_t code);

// The 57 numbers "Random" draws from, in draw order.
inline constexpr int kRandomPoolSize = 57;
uint16_t randomPoolEntry(int index);

// The random draw: seeds the generator with seconds + the process-wide running total, draws
// once, adds the draw to the total and returns the pool's number with the random flag set.
uint16_t drawRandomEffect(int64_t nowSeconds);
// The process-wide running total (tests set it to get a known draw).
uint32_t randomRunningTotal();
void setRandomRunningTotal(uint32_t total);

// One draw of the generator the controller uses: state = state * 214013 + 2531011.
inline uint32_t lcgNext(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

} // namespace lumivo::effects
