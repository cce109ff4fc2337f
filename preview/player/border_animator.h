#pragma once
// The animated frame around a window, drawn from the window's BORDER byte: pattern in bits 4-6
// (0 none, 1 to 4 "Border A" to "Border D"), speed in bits 0-1, two colours in bits 2 and 3,
// direction in bit 7.
#include "preview/effects/surface.h"

#include <cstdint>

namespace lumivo {

class BorderAnimator {
public:
    BorderAnimator() = default;
    explicit BorderAnimator(uint8_t border) : border_(border) {}

    // Back to phase 0 with a fresh period, as when an item is loaded.
    void start(uint32_t nowMs);
    // One frame: clears the band along the edges of the w x h rectangle at (x, y) of `canvas`
    // black, draws the current phase, and moves to the next phase when the period has passed.
    void drawFrame(Surface& canvas, int x, int y, int w, int h, uint32_t nowMs);

    int pattern() const { return (border_ >> 4) & 7; }
    uint32_t periodMs() const;
    int phase() const { return phase_; }
    int bandWidth() const { return pattern() == 3 ? 3 : 1; }

    // Draws only the picture of phase k (no band clearing, no timing).
    void drawPicture(Surface& canvas, int x, int y, int w, int h, int k) const;

private:
    uint8_t border_ = 0;
    int phase_ = 0;
    uint32_t periodDeadline_ = 0;
};

} // namespace lumivo
