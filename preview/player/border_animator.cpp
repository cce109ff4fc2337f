/*
 * Draws an animated dashed border around a window rectangle onto a canvas. drawFrame blacks out
 * the band on all four sides and then has drawPicture paint picture number phase_ of the current
 * pattern. Once the period deadline has passed, phase_ advances and a new deadline starts, so each
 * drawFrame call moves on by at most one picture. start resets the animation to picture 0. Bits of
 * border_ choose the period (low two bits), the colours A (bit 3) and B (bit 2), and the direction
 * (bit 7). Painter's H and V write repeating two-colour runs along a row or column.
 */
#include "preview/player/border_animator.h"

#include "base/tick_clock.h"

#include <algorithm>
#include <numeric>

namespace lumivo {

namespace {

constexpr Rgb kRed{255, 0, 0}, kWhite{255, 255, 255}, kGreen{0, 255, 0}, kBlack{};

// Segments are drawn in window coordinates onto the canvas at (ox, oy).
struct Painter {
    Surface& canvas;
    int ox, oy;

    // put clips each pixel through setPixel, while H and V clip their whole run once and then
    // write bytes directly.
    void put(int x, int y, Rgb c) const { canvas.setPixel(ox + x, oy + y, c); }

    // Row r from x0 up to x1: run1 pixels of P, then run2 of Q, repeating from x0.
    void H(int r, int x0, int x1, int run1, int run2, Rgb P, Rgb Q) const {
        // run2 of at least 1 keeps the period positive for the modulo and the wrap; run1 of 0
        // paints only Q.
        if (run2 < 1 || run1 < 0) return;
        const int y = oy + r;
        if (y < 0 || y >= canvas.height()) return;
        const int period = run1 + run2;
        const int from = std::max(x0, -ox), to = std::min(x1, canvas.width() - ox);
        if (from >= to) return;
        uint8_t* p = canvas.row(y) + (ox + from) * 3;
        // The phase counts from x0, not from the clipped start, so the dashes stay fixed to the
        // frame when it is partly off the canvas; for example, x0 = 0, ox = -5, period 2 gives
        // from = 5 and phase 1.
        int phase = (from - x0) % period;
        for (int x = from; x < to; ++x, p += 3) {
            const Rgb c = phase < run1 ? P : Q;
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
            if (++phase == period) phase = 0;
        }
    }
    // Column c from y0 down to y1, likewise.
    void V(int c, int y0, int y1, int run1, int run2, Rgb P, Rgb Q) const {
        if (run2 < 1 || run1 < 0) return;
        const int x = ox + c;
        if (x < 0 || x >= canvas.width()) return;
        const int period = run1 + run2;
        const int from = std::max(y0, -oy), to = std::min(y1, canvas.height() - oy);
        int phase = from < to ? (from - y0) % period : 0;
        for (int y = from; y < to; ++y) {
            const Rgb col = phase < run1 ? P : Q;
            uint8_t* p = canvas.row(oy + y) + x * 3;
            p[0] = col.r, p[1] = col.g, p[2] = col.b;
            if (++phase == period) phase = 0;
        }
    }
};

} // namespace

uint32_t BorderAnimator::periodMs() const {
    static constexpr uint32_t kPeriods[4] = {120, 200, 300, 400};
    // For example, low bits 2 give 300 ms, and pattern 4 divides that to 75 ms.
    const uint32_t p = kPeriods[border_ & 3];
    return pattern() == 4 ? p / 4 : p;
}

void BorderAnimator::start(uint32_t nowMs) {
    phase_ = 0;
    periodDeadline_ = makeDeadline(nowMs, periodMs());
}

void BorderAnimator::drawFrame(Surface& canvas, int x, int y, int w, int h, uint32_t nowMs) {
    const int p = pattern();
    // Any other pattern draws nothing at all, not even the black band.
    if (p < 1 || p > 4) return;
    const int band = bandWidth();
    // The band is cleared first so that no pixels of the previous picture survive under the new
    // one.
    canvas.fillRect(x, y, w, band, kBlack);
    canvas.fillRect(x, y + h - band, w, band, kBlack);
    canvas.fillRect(x, y, band, h, kBlack);
    canvas.fillRect(x + w - band, y, band, h, kBlack);
    drawPicture(canvas, x, y, w, h, phase_);
    // The phase advances after drawing, so this call still shows the old picture. The new deadline
    // counts from nowMs, so a late frame skips ahead by a single picture only.
    if (deadlinePassed(periodDeadline_, nowMs)) {
        ++phase_;
        periodDeadline_ = makeDeadline(nowMs, periodMs());
    }
}

void BorderAnimator::drawPicture(Surface& canvas, int x, int y, int w, int h, int k) const {
    if (w < 1 || h < 1 || k < 0) return;
    const Painter d{canvas, x, y};
    const Rgb A = (border_ & 0x08) ? kRed : kWhite;
    const Rgb B = (border_ & 0x04) ? kGreen : kBlack;
    const bool reverse = border_ & 0x80;
    switch (pattern()) {
    case 1: {
        // Picture 1 swaps the places of A and B along every edge; its last call sets the corner
        // (0, 0) to B.
        const int pic = reverse ? 1 - k % 2 : k % 2;
        if (pic == 0) {
            d.H(0, 0, w, 1, 1, A, B);
            d.V(w - 1, 1, h, 1, 1, A, B);
            d.H(h - 1, 1, w, 1, 1, A, B);
            d.V(0, 0, h, 1, 1, A, B);
        } else {
            d.H(0, 1, w, 1, 1, A, B);
            d.V(w - 1, 0, h, 1, 1, A, B);
            d.H(h - 1, 0, w, 1, 1, A, B);
            d.V(0, 1, h, 1, 1, A, B);
            d.H(0, 0, 1, 1, 1, B, A);
        }
        break;
    }
    case 2: {
        // Reversing maps k % 4 = 0, 1, 2, 3 to pictures 0, 3, 2, 1, so the dashes run the other
        // way.
        const int pic = reverse ? (4 - k % 4) % 4 : k % 4;
        switch (pic) {
        case 0:
            // Runs of 3 A and 1 B; each picture shifts them one pixel, and the short calls patch
            // the corners where the edges meet.
            d.H(0, 0, w, 3, 1, A, B);
            d.V(w - 1, 1, h, 3, 1, A, B);
            d.H(h - 1, 1, 3, 1, 1, A, B);
            d.H(h - 1, 3, w, 3, 1, A, B);
            d.V(0, 2, h, 3, 1, A, B);
            d.V(0, 1, 2, 1, 1, B, A);
            break;
        case 1:
            d.H(0, 1, w, 3, 1, A, B);
            d.V(w - 1, 1, 2, 1, 1, B, A);
            d.V(w - 1, 2, h, 3, 1, A, B);
            d.H(h - 1, 1, 2, 1, 1, B, A);
            d.H(h - 1, 2, w, 3, 1, A, B);
            d.V(0, 1, h, 3, 1, A, B);
            d.H(0, 0, 1, 1, 1, B, A);
            break;
        case 2:
            d.H(0, 1, 2, 1, 1, B, A);
            d.H(0, 2, w, 3, 1, A, B);
            d.V(w - 1, 1, 3, 1, 1, A, B);
            d.V(w - 1, 1, 2, 3, 1, A, B);
            d.V(w - 1, 3, h, 3, 1, A, B);
            d.H(h - 1, 1, w, 3, 1, A, B);
            d.V(0, 0, h, 3, 1, A, B);
            break;
        default:
            d.H(0, 0, 3, 2, 1, A, B);
            d.H(0, 3, w, 3, 1, A, B);
            d.V(w - 1, 0, h, 3, 1, A, B);
            d.H(h - 1, 0, w, 3, 1, A, B);
            d.V(0, 0, 3, 2, 1, A, B);
            d.V(0, 3, h, 3, 1, A, B);
            break;
        }
        break;
    }
    case 3: {
        // A chain of crosses on the 3-pixel band, one every 4 pixels of the clockwise path
        // around the frame: the middle line runs 3 of A and 1 of B, the outer and inner lines
        // hold a single A beside the middle of each 3-pixel run. Each picture moves the chain
        // on by one pixel (clockwise; bit 7 anticlockwise).
        const int shift = reverse ? (4 - k % 4) % 4 : k % 4;
        auto colour = [&](int t, int depth) {
            // The double modulo keeps m non-negative when t < shift; for example, t = 0 and shift
            // = 2 give m = 2, so the middle line is A and the outer and inner lines are B.
            const int m = ((t - shift) % 4 + 4) % 4;
            return (depth == 1 ? m != 3 : m == 1) ? A : B;
        };
        // Each edge owns the 3 x 3 corner block where it starts, so no edge overwrites another.
        for (int depth = 0; depth < 3; ++depth) {
            for (int xx = 0; xx < w - 3; ++xx)
                d.put(xx, depth, colour(xx, depth)); // top
            for (int yy = 0; yy < h - 3; ++yy)
                d.put(w - 1 - depth, yy, colour(w + yy, depth));
            // The bottom edge counts its path position from the right, continuing the clockwise
            // index after the right edge.
            for (int xx = w - 1; xx >= 3; --xx) // bottom, right to left
                d.put(xx, h - 1 - depth, colour(w + h + (w - 1 - xx), depth));
            for (int yy = h - 1; yy >= 3; --yy) // left, bottom to top
                d.put(depth, yy, colour(2 * w + h + (h - 1 - yy), depth));
        }
        break;
    }
    case 4: {
        // The pictures cycle every 2g. Within each half, n runs from 1 to g and the coloured
        // lengths grow by w/g and h/g per picture; for example, w = 8, h = 4 gives g = 4, and k =
        // 1 gives X = 4, Y = 2. The second half swaps A and B.
        const int g = std::gcd(w, h);
        const int j = k % (2 * g);
        const int stepX = w / g, stepY = h / g;
        const bool firstHalf = j < g;
        const Rgb G = firstHalf ? A : B, R = firstHalf ? B : A;
        const int n = firstHalf ? j + 1 : j - g + 1;
        const int X = stepX * n, Y = stepY * n;
        if (!reverse) {
            d.H(0, 0, w, X, w - X, G, R);
            d.V(w - 1, 0, h, Y, h - Y, G, R);
            // The bottom and left edges put their G run at the far end, so on every edge G grows
            // from the corner where the clockwise path enters it; the reverse branch mirrors this
            // anticlockwise.
            d.H(h - 1, 0, w, w - X, X, R, G);
            d.V(0, 0, h, h - Y, Y, R, G);
        } else {
            d.V(0, 0, h, Y, h - Y, G, R);
            d.H(h - 1, 0, w, X, w - X, G, R);
            d.V(w - 1, 0, h, h - Y, Y, R, G);
            d.H(0, 0, w, w - X, X, R, G);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace lumivo
