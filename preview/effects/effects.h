#pragma once
// The transition effects: pure pixel steps over a window surface and a page image. They know
// nothing of windows, threads or timers; the player calls one step at a time and decides when.
#include "preview/effects/effect_catalog.h"
#include "preview/effects/surface.h"

#include <cstdint>
#include <vector>

namespace lumivo::effects {

// Which column rows a page has already revealed in place, so that growing shapes redraw only
// their new pixels. Internal to the steps; reset whenever it no longer matches the window.
struct RevealCache {
    const void* surface = nullptr;
    const void* page = nullptr;
    int width = -1, height = -1;
    bool blank = false;
    Rgb background;
    int32_t lastStep = -1;
    bool active = false;
    std::vector<int32_t> spans; // per column two row intervals [a0, a1) [b0, b1)
};

// What one step works on. The player owns the surface and the page; the step owns nothing.
struct EffectWindow {
    Surface* surface = nullptr;    // W x H; keeps its pixels between steps and items
    const Surface* page = nullptr; // P; may be null (nothing to copy)
    int pageWidth = 0;             // extent Pw x Ph; for scroll layouts the whole strip
    int pageHeight = 0;
    bool pageBlank = false; // every copy fills with `background` instead
    Rgb background;         // the item's BGCOLOR
    uint16_t code = 0;      // effect code; rewritten by the random draw
    int32_t step = 0;       // n
    uint8_t done = 0;
    RevealCache cache;
};

// Draws step `window->step` into the window surface and sets `done` when due. Returns 1, or -1
// when given no window. Presenting the surface on a canvas is the caller's.
using EffectStep = int (*)(EffectWindow* window);

// The step function of an effect number on a screen of this TYPE: on 6 and 7 every number 0 to
// 70 has its own; elsewhere only 1 to 15. Unknown numbers draw as "Instant".
EffectStep stepFunction(int number, uint16_t screenType);

// Resolves the random flag (a new draw seeded with `nowSeconds`) and returns the step function
// of the window's effect number.
EffectStep pickEffect(EffectWindow& window, uint16_t screenType, int64_t nowSeconds);
// As above, seeded with the time of day.
EffectStep pickEffect(EffectWindow& window, uint16_t screenType);

// Starts a page: n = 0, done cleared, effect picked again.
EffectStep startPage(EffectWindow& window, uint16_t screenType, int64_t nowSeconds);

// Drawing primitives of the steps; all clip to both pictures, sizes of 0 or less draw nothing.
// Copies P's (sx, sy, w, h) to (dx, dy), or fills (dx, dy, w, h) while the page is blank.
void copy(EffectWindow& w, int dx, int dy, int sx, int sy, int cw, int ch);
// Row dy: where bit (7 - x mod 8) of `pattern` is set P's pixel (x, sy), elsewhere black.
void maskedRowCopy(EffectWindow& w, int dy, int sy, uint8_t pattern);
void clear(EffectWindow& w);
void shiftLeft(EffectWindow& w);  // freed column black
void shiftRight(EffectWindow& w); // freed column black
void shiftUp(EffectWindow& w);    // freed row keeps its pixels
void shiftDown(EffectWindow& w);  // freed row keeps its pixels

// Tests switch the reveal cache off to compare against drawing every step in full.
void setRevealCacheEnabled(bool enabled);

} // namespace lumivo::effects
