/*
 * Keeps the editors' effect list, sorts effect codes into scroll classes by masking off the random
 * flag and comparing the effect number, and performs the random draw. The list is not in numeric
 * order (14 follows 11, 15 follows 12, 13 follows 15), so lookups by code scan the list instead of
 * indexing it. One process-wide running total links the draws: each draw reads it, mixes it with
 * the caller's seconds to seed the generator, and then advances it by the drawn value.
 */
#include "preview/effects/effect_catalog.h"

#include <array>
#include <atomic>

namespace lumivo::effects {

namespace {

// Entry order is the editors' order, not code order. Numbers 55, 56, 59 and 68 have no entry.
// "Random" is the flag alone, so indexOf(0x8000) gives 0, but a drawn code (flag plus a nonzero
// number) matches no entry and gives -1.
constexpr std::array<EffectEntry, kEffectListCount> kList{{
    {0x8000, "Random"},
    {0, "Instant"},
    {1, "Open left"},
    {2, "Open right"},
    {3, "Open horizontal"},
    {4, "Open vertical"},
    {5, "Shutter(vertical)"},
    {6, "Shift left"},
    {7, "Shift right"},
    {8, "Shift up"},
    {9, "Shift down"},
    {10, "Scroll up"},
    {11, "Scroll left"},
    {14, "Scroll left continuously"},
    {12, "Scroll right"},
    {15, "Scroll right continuously"},
    {13, "Blink"},
    {16, "Shutter(horizontal)"},
    {17, "Open clockwise"},
    {18, "Open anticlockwise"},
    {19, "Windmill(clockwise)"},
    {20, "Windmill(anticlockwise)"},
    {21, "Rectangle out"},
    {22, "Rectangle in"},
    {23, "Corner out"},
    {24, "Corner in"},
    {25, "Round out"},
    {26, "Round in"},
    {27, "Open top-left"},
    {28, "Open top-right"},
    {29, "Open bottom-left"},
    {30, "Open bottom-right"},
    {31, "Open slash"},
    {32, "Open backslash"},
    {33, "Slide top-left"},
    {34, "Slide top-right"},
    {35, "Slide bottom-left"},
    {36, "Slide bottom-right"},
    {37, "Open cross in"},
    {38, "Open cross out"},
    {39, "Zebra cross(horizontal)"},
    {40, "Zebra cross(vertical)"},
    {41, "Mosaic(large)"},
    {42, "Mosaic(small)"},
    {43, "Laser line(upward)"},
    {44, "Laser line(downward)"},
    {45, "Scrape up"},
    {46, "Drop down"},
    {47, "Slide left & right"},
    {48, "Slide top & bottom"},
    {49, "Slewing out"},
    {50, "Slewing in"},
    {51, "Chessboard(horizontal)"},
    {52, "Chessboard(vertical)"},
    {53, "Scroll up continuously)"},
    {54, "Scroll down continuously)"},
    {57, "Expand from top"},
    {58, "Expand from bottom"},
    {60, "Expand vertical"},
    {61, "Blind(horizontal)"},
    {62, "Blind(vertical)"},
    {63, "Snow fall"},
    {64, "Scroll down"},
    {65, "Open left & right"},
    {66, "Open up & down"},
    {67, "Open 2-fan"},
    {69, "Slide zebra(horizontal)"},
    {70, "Slide zebra(vertical)"},
}};

// Built at compile time from 9 + 37 + 11 = 57 numbers, filling the pool exactly. Numbers 0, 10–15,
// 53–56, 59, 64 and 68 are never drawn.
constexpr std::array<uint16_t, kRandomPoolSize> kPool = [] {
    std::array<uint16_t, kRandomPoolSize> p{};
    std::size_t i = 0;
    for (uint16_t n = 1; n <= 9; ++n)
        p[i++] = n;
    for (uint16_t n = 16; n <= 52; ++n)
        p[i++] = n;
    for (uint16_t n :
         {uint16_t{57}, uint16_t{58}, uint16_t{60}, uint16_t{61}, uint16_t{62}, uint16_t{63},
          uint16_t{65}, uint16_t{66}, uint16_t{67}, uint16_t{69}, uint16_t{70}})
        p[i++] = n;
    return p;
}();

// Process-wide; only the play thread draws, relaxed ordering is enough.
std::atomic<uint32_t> runningTotal{0};

// Dropping bit 15 makes a flagged code and its plain number fall into the same class.
int number(uint16_t code) {
    return code & kNumberMask;
}

} // namespace

EffectEntry effectEntry(int index) {
    if (index < 0 || index >= kEffectListCount) index = 0;
    return kList[static_cast<size_t>(index)];
}

int indexOf(uint16_t code) {
    for (int i = 0; i < kEffectListCount; ++i)
        if (kList[static_cast<size_t>(i)].code == code) return i;
    return -1;
}

// 14 and 15 are the horizontal continuous scrolls and 53 and 54 the vertical ones; every class
// below tests the masked number the same way.
bool isContinuousScroll(uint16_t code) {
    const int n = number(code);
    return n == 14 || n == 15 || n == 53 || n == 54;
}
bool isHorizontalScroll(uint16_t code) {
    const int n = number(code);
    return n == 11 || n == 12 || n == 14 || n == 15;
}
bool isVerticalScroll(uint16_t code) {
    const int n = number(code);
    return n == 10 || n == 53 || n == 54 || n == 64;
}
bool isRightwardScroll(uint16_t code) {
    const int n = number(code);
    return n == 12 || n == 15;
}
bool isPlainScroll(uint16_t code) {
    const int n = number(code);
    return n == 10 || n == 11 || n == 12 || n == 64;
}
bool isAnyScroll(uint16_t code) {
    return isHorizontalScroll(code) || isVerticalScroll(code);
}
// The horizontal and vertical sets do not overlap, so the order of the two tests does not change
// the result.
int layoutMode(uint16_t code) {
    if (isHorizontalScroll(code)) return 1;
    if (isVerticalScroll(code)) return 2;
    return 0;
}

// Out-of-range indexes give 0, which is not a pool number.
uint16_t randomPoolEntry(int index) {
    if (index < 0 || index >= kRandomPoolSize) return 0;
    return kPool[static_cast<size_t>(index)];
}

// Trace: state = low 32 bits of the seconds + total (wrapping), then one generator step gives r in
// 0..32767, and the total grows by r. With r = 100, the pool index is 100 % 57 = 43. That is
// kPool[43] = 50, returned as 0x8032.
uint16_t drawRandomEffect(int64_t nowSeconds) {
    const uint32_t total = runningTotal.load(std::memory_order_relaxed);
    uint32_t state = static_cast<uint32_t>(nowSeconds) + total;
    const uint32_t r = lcgNext(state);
    runningTotal.store(total + r, std::memory_order_relaxed);
    return static_cast<uint16_t>(kPool[r % kRandomPoolSize] | kRandomFlag);
}

// Reads the same relaxed counter that drawRandomEffect advances.
uint32_t randomRunningTotal() {
    return runningTotal.load(std::memory_order_relaxed);
}
// Setting the total fixes the next draw for a given nowSeconds, because the draw depends only on
// the seconds and this total.
void setRandomRunningTotal(uint32_t total) {
    runningTotal.store(total, std::memory_order_relaxed);
}

} // namespace lumivo::effects
