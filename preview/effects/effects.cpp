/*
 * Draws one step of each transition effect, revealing the page (or the background colour when
 * pageBlank) onto the window surface and setting done when it finishes. stepFunction maps an
 * effect number to a stepOf wrapper in kSteps. pickEffect first replaces a random code with a
 * draw, and startPage resets step, done and the reveal cache before picking. Most effects go
 * through completesAt, which clears the surface at step 0, draws the whole page once the step
 * reaches an effect-specific count, and draws the partial frame in between. Column reveals go
 * through colSpan, which skips rows already revealed by keeping up to two row intervals per
 * column; that record carries over only while the surface, page, size, colours and step sequence
 * stay the same.
 */
#include "preview/effects/effects.h"

#include "base/screen_types.h"
#include "preview/effects/effect_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace lumivo::effects {

namespace {

using Win = EffectWindow;

// The controller computes angles with the single-precision value of pi.
constexpr double kPi = 3.1415927;

// Truncates toward zero; huge tangents and NaN are held to a safe range.
int trunc(double v) {
    // A comparison of a value with itself is false only for NaN.
    if (!(v == v)) return 0;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return static_cast<int>(v);
}

// a * b / c in 64 bits, truncated toward zero; c of 0 gives 0.
int mulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const int64_t r = a * b / c;
    // The 64-bit product cannot overflow for int operands. The quotient is clamped to the same
    // range trunc uses before it is narrowed back to int.
    return static_cast<int>(std::clamp<int64_t>(r, -1000000000, 1000000000));
}

// Example for a 128 x 32 window: cx = 64, cy = 16, M = 128, m = 32, Q = 64. n is the current step.
struct Geo {
    int W, H, n, cx, cy, M, m, Q;
};

Geo geo(const Win& w) {
    Geo g{};
    g.W = w.surface->width();
    g.H = w.surface->height();
    g.n = w.step;
    g.cx = g.W / 2;
    g.cy = g.H / 2;
    g.M = std::max(g.W, g.H);
    g.m = std::min(g.W, g.H);
    g.Q = g.M / 2;
    return g;
}

// Source and destination coordinates are the same, so copy does the clipping and the blank-page
// fill.
void inPlace(Win& w, int x, int y, int cw, int ch) {
    copy(w, x, y, x, y, cw, ch);
}

// Covers columns [x0, x1) of row y. When x1 <= x0 the width is not positive and copy draws
// nothing.
void rowSpan(Win& w, int y, int x0, int x1) {
    inPlace(w, x0, y, x1 - x0, 1);
}

// One pixel of P in place.
void pixelInPlace(Win& w, int x, int y) {
    Surface& s = *w.surface;
    if (!s.contains(x, y)) return;
    if (w.pageBlank) {
        s.setPixel(x, y, w.background);
        return;
    }
    // A pixel outside the page leaves the surface pixel as it was.
    if (!w.page || !w.page->contains(x, y)) return;
    const uint8_t* src = w.page->row(y) + x * 3;
    uint8_t* dst = s.row(y) + x * 3;
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

// There is no bounds check on x against the surface, and rows start at y0 unchecked. colSpan, the
// only caller here, has already limited x to the surface and the rows to [0, H).
void copyColumn(Win& w, int x, int y0, int y1) {
    Surface& s = *w.surface;
    if (w.pageBlank) {
        s.fillRect(x, y0, 1, y1 - y0, w.background);
        return;
    }
    if (!w.page || x >= w.page->width()) return;
    y1 = std::min(y1, w.page->height());
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = w.page->row(y) + x * 3;
        uint8_t* dst = s.row(y) + x * 3;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// --- reveal cache -------------------------------------------------------------------------

bool cacheEnabled = true;

// The record carries over only when nothing about the target changed and the previous call was
// exactly step - 1. A skipped or repeated step starts the record again.
bool cacheMatches(const Win& w) {
    const RevealCache& c = w.cache;
    return cacheEnabled && c.active && c.surface == w.surface->data() && c.page == w.page &&
           c.width == w.surface->width() && c.height == w.surface->height() &&
           c.blank == w.pageBlank && c.background == w.background && c.lastStep == w.step - 1;
}

// Four ints per column hold two half-open row intervals. Zeroing them makes both intervals [0,0),
// which means nothing is revealed yet. With the cache disabled, only active is cleared, so colSpan
// draws every row.
void cacheReset(Win& w) {
    RevealCache& c = w.cache;
    if (!cacheEnabled) {
        c.active = false;
        return;
    }
    c.surface = w.surface->data();
    c.page = w.page;
    c.width = w.surface->width();
    c.height = w.surface->height();
    c.blank = w.pageBlank;
    c.background = w.background;
    c.active = true;
    c.spans.assign(static_cast<size_t>(c.width) * 4, 0);
}

// Column x, rows [y0, y1) in place; rows the page already revealed are skipped, which leaves
// the same pixels as drawing them again.
void colSpan(Win& w, int x, int y0, int y1) {
    const int W = w.surface->width(), H = w.surface->height();
    if (x < 0 || x >= W) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, H);
    if (y0 >= y1) return;
    if (!w.cache.active) {
        copyColumn(w, x, y0, y1);
        return;
    }
    // c[0..1] is interval A and c[2..3] is interval B. Subtracting two intervals from one span
    // leaves at most three pieces, which is why pieces has room for three.
    int32_t* c = w.cache.spans.data() + static_cast<size_t>(x) * 4;
    // Draw [y0, y1) minus A = [c0, c1) minus B = [c2, c3).
    int pieces[3][2];
    int count = 0;
    // An empty or disjoint interval removes nothing, so the span passes through whole. Otherwise
    // only the parts before and after the interval are emitted.
    auto subtract = [&](int p0, int p1, int i0, int i1, auto&& emit) {
        if (i0 >= i1 || i1 <= p0 || i0 >= p1) {
            emit(p0, p1);
            return;
        }
        if (p0 < i0) emit(p0, i0);
        if (i1 < p1) emit(i1, p1);
    };
    subtract(y0, y1, c[0], c[1], [&](int a, int b) {
        subtract(a, b, c[2], c[3], [&](int d, int e) {
            if (count < 3) pieces[count][0] = d, pieces[count][1] = e, ++count;
        });
    });
    for (int i = 0; i < count; ++i)
        copyColumn(w, x, pieces[i][0], pieces[i][1]);
    // Bounds are inclusive here, so spans that only share an end point also count as touching.
    // Example: [0,5) and [5,9) touch, so A can absorb the span and become [0,9).
    auto touches = [](int a0, int a1, int b0, int b1) { return a0 < a1 && a0 <= b1 && b0 <= a1; };
    // The new span is merged into A if A is empty or touching, otherwise into B under the same
    // test. If neither applies, it replaces the shorter interval. Example: A = [0,10) and a new
    // span [5,20) draws only [10,20) and leaves A = [0,20).
    if (c[0] >= c[1] || touches(c[0], c[1], y0, y1)) {
        c[0] = c[0] >= c[1] ? y0 : std::min(c[0], y0);
        c[1] = std::max(c[1], y1);
    } else if (c[2] >= c[3] || touches(c[2], c[3], y0, y1)) {
        c[2] = c[2] >= c[3] ? y0 : std::min(c[2], y0);
        c[3] = std::max(c[3], y1);
    } else if (c[1] - c[0] < c[3] - c[2]) {
        c[0] = y0, c[1] = y1;
    } else {
        c[2] = y0, c[3] = y1;
    }
    // Growing A can make it reach B. In that case the two are joined into A and B is emptied,
    // which keeps them disjoint.
    if (c[2] < c[3] && touches(c[0], c[1], c[2], c[3])) {
        c[0] = std::min(c[0], c[2]);
        c[1] = std::max(c[1], c[3]);
        c[2] = c[3] = 0;
    }
}

void full(Win& w) {
    inPlace(w, 0, 0, w.surface->width(), w.surface->height());
    // The only place besides the per-effect end tests where done is set. Every completesAt effect
    // finishes here once the step reaches its N.
    w.done = 1;
}

// "Completes at N": clear at n = 0, the partial drawing for 0 < n < N, the whole page from N.
template <class F> void completesAt(Win& w, int N, F&& partial) {
    if (w.step == 0) {
        clear(w);
        cacheReset(w);
    } else if (w.step >= N) {
        full(w);
    } else {
        if (!cacheMatches(w)) cacheReset(w);
        partial();
    }
    // Recorded on every branch, so cacheMatches on the next call can check that the steps arrive
    // one apart.
    w.cache.lastStep = w.step;
}

// --- the effects --------------------------------------------------------------------------

void fxInstant(Win& w) {
    full(w);
}

void fxOpenLeft(Win& w) {
    const Geo g = geo(w);
    inPlace(w, g.n, 0, 1, g.H);
    // Each step adds column n. The effect ends when the last column has been drawn.
    if (g.n + 1 >= g.W) w.done = 1;
}

void fxOpenRight(Win& w) {
    const Geo g = geo(w);
    const int c = g.W - g.n - 1;
    inPlace(w, c, 0, 1, g.H);
    if (c <= 0) w.done = 1;
}

// Each step adds the two columns n to the right and n + 1 to the left of cx. Example with W = 8:
// step 0 draws columns 4 and 3, and step 3 draws columns 7 and 0, which sets done.
void fxOpenHorizontal(Win& w) {
    const Geo g = geo(w);
    inPlace(w, g.cx + g.n, 0, 1, g.H);
    inPlace(w, g.cx - g.n - 1, 0, 1, g.H);
    if (g.cx - g.n - 1 <= 0 && g.cx + g.n >= g.W - 1) w.done = 1;
}

void fxOpenVertical(Win& w) {
    const Geo g = geo(w);
    inPlace(w, 0, g.cy + g.n, g.W, 1);
    inPlace(w, 0, g.cy - g.n - 1, g.W, 1);
    if (g.cy - g.n - 1 <= 0 && g.cy + g.n >= g.H - 1) w.done = 1;
}

int bladeOf(int length) {
    // Example: a length of 48 gives a spacing of 16, and a length of 10 gives 4.
    return length >= 64 ? 32 : length >= 32 ? 16 : length >= 16 ? 8 : 4;
}

void fxShutterVertical(Win& w) {
    const Geo g = geo(w);
    if (g.n == 0) clear(w);
    // b = n / 4 keeps each offset for four steps, and columns b, b + d, b + 2d, … are drawn each
    // time. Example with W = 128: d = 32, so done is set at n = 124, when b = 31.
    const int d = bladeOf(g.W), b = g.n / 4;
    for (int x = b; x < g.W; x += d)
        inPlace(w, x, 0, 1, g.H);
    if (b + 1 >= d || b + 1 >= g.W) w.done = 1;
}

void fxShutterHorizontal(Win& w) {
    const Geo g = geo(w);
    if (g.n == 0) clear(w);
    const int d = bladeOf(g.H), b = g.n / 4;
    for (int y = b; y < g.H; y += d)
        inPlace(w, 0, y, g.W, 1);
    if (b + 1 >= d || b + 1 >= g.H) w.done = 1;
}

// Moves the surface one pixel left and fills the freed last column with page column n. After W
// steps the page's first W columns are showing.
void shiftLeftStep(Win& w) {
    const Geo g = geo(w);
    shiftLeft(w);
    copy(w, g.W - 1, 0, g.n, 0, 1, g.H);
}
// Reads the source from right to left: column sourceWidth - n - 1 enters at column 0. The scroll
// effects pass the page width so that a page wider than the window passes through completely.
void shiftRightStep(Win& w, int sourceWidth) {
    const Geo g = geo(w);
    shiftRight(w);
    copy(w, 0, 0, sourceWidth - g.n - 1, 0, 1, g.H);
}
void shiftUpStep(Win& w) {
    const Geo g = geo(w);
    shiftUp(w);
    copy(w, 0, g.H - 1, 0, g.n, g.W, 1);
}
void shiftDownStep(Win& w, int sourceHeight) {
    const Geo g = geo(w);
    shiftDown(w);
    copy(w, 0, 0, 0, sourceHeight - g.n - 1, g.W, 1);
}

void fxShiftLeft(Win& w) {
    shiftLeftStep(w);
    if (w.step + 1 >= w.surface->width()) w.done = 1;
}
void fxShiftRight(Win& w) {
    shiftRightStep(w, w.surface->width());
    if (w.step + 1 >= w.surface->width()) w.done = 1;
}
void fxShiftUp(Win& w) {
    shiftUpStep(w);
    if (w.step + 1 >= w.surface->height()) w.done = 1;
}
void fxShiftDown(Win& w) {
    shiftDownStep(w, w.surface->height());
    if (w.step + 1 >= w.surface->height()) w.done = 1;
}
void fxScrollUp(Win& w) {
    shiftUpStep(w);
    const int n1 = w.step + 1;
    // A page taller than the window scrolls until its last row has entered. A blank page stops at
    // the window height instead.
    if (n1 >= w.pageHeight || (w.pageBlank && n1 >= w.surface->height())) w.done = 1;
}
void fxScrollLeft(Win& w) {
    shiftLeftStep(w);
    const int n1 = w.step + 1;
    if (n1 >= w.pageWidth || (w.pageBlank && n1 >= w.surface->width())) w.done = 1;
}
void fxScrollRight(Win& w) {
    shiftRightStep(w, w.pageWidth);
    if (w.step + 1 >= w.pageWidth) w.done = 1;
}
void fxScrollLeftContinuous(Win& w) {
    shiftLeftStep(w);
    if (w.step + 1 >= w.pageWidth) w.done = 1;
}
void fxScrollDownContinuous(Win& w) {
    shiftDownStep(w, w.pageHeight);
    if (w.step + 1 >= w.pageHeight) w.done = 1;
}

void fxBlink(Win& w) {
    // Ten steps showing the page alternate with ten cleared steps. Step 100 falls in a showing
    // phase, so the last frame is the page.
    if (w.step % 20 < 10)
        inPlace(w, 0, 0, w.surface->width(), w.surface->height());
    else
        clear(w);
    if (w.step >= 100) w.done = 1;
}

// Clock sweeps, windmills and the 2-fan share the run helpers below. Horizontal runs are held
// to W - cx, vertical runs to H - cy.
struct Sweep {
    // Runs held by holdH fit in the right half (W - cx columns), and runs held by holdV fit in the
    // lower half (H - cy rows), so a run from the centre never passes the edge.
    Win& w;
    Geo g;
    int holdH(int L) const { return std::min(L, g.W - g.cx); }
    int holdV(int L) const { return std::min(L, g.H - g.cy); }
};

void fxOpenClockwise(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.Q, [&] {
        Sweep s{w, g};
        const int W = g.W, H = g.H, cx = g.cx, cy = g.cy, n = g.n, Q = g.Q;
        // One full turn takes Q steps. The exact quarter steps q1, q2 and q3 draw whole
        // rectangles; in between, the tangent of the angle gives the run length per row, measured
        // from the centre.
        const double theta = 2 * kPi * n / Q;
        const int q1 = Q / 4, q2 = Q / 2, q3 = (3 * Q) / 4;
        if (n < q1) {
            const double t = std::tan(theta);
            // Runs get shorter toward the centre row, so the loop stops at the first run shorter
            // than one pixel. Example with Q = 64 and n = 8: the angle is about π/4 and the
            // tangent about 1, so row 0 gets 16 pixels from cx and row 15 gets one.
            for (int i = 0; i <= cy; ++i) {
                const int L = s.holdH(trunc(t * (cy - i)));
                if (L < 1) break;
                rowSpan(w, i, cx, cx + L);
            }
        } else if (n == q1) {
            inPlace(w, cx, 0, W - cx, cy);
        } else if (n < q2) {
            inPlace(w, cx, 0, W - cx, cy);
            const double t = std::tan(kPi - theta);
            for (int i = 0; i <= cy - 1; ++i) {
                const int L = s.holdH(cx - trunc(t * i));
                if (L < 1) break;
                rowSpan(w, cy + i, W - L, W);
            }
        } else if (n == q2) {
            inPlace(w, cx, 0, W - cx, H);
        } else if (n < q3) {
            inPlace(w, cx, 0, W - cx, H);
            const double t = std::tan(theta - kPi);
            for (int i = 1; i <= cy; ++i) {
                const int L = s.holdH(trunc(t * (cy - i)));
                if (L < 1) break;
                rowSpan(w, H - i, cx - L, cx);
            }
        } else if (n == q3) {
            inPlace(w, 0, cy, W, H - cy);
        } else {
            inPlace(w, 0, cy, W, H - cy);
            const double t = std::tan(2 * kPi - theta);
            for (int i = 0; i <= cy; ++i) {
                const int L = s.holdH(cx - trunc(t * i));
                if (L < 1) break;
                rowSpan(w, cy - i, 0, L);
            }
        }
    });
}

void fxOpenAnticlockwise(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.Q, [&] {
        Sweep s{w, g};
        const int W = g.W, H = g.H, cx = g.cx, cy = g.cy, n = g.n, Q = g.Q;
        const double theta = 2 * kPi * n / Q;
        const int q1 = Q / 4, q2 = Q / 2, q3 = (3 * Q) / 4;
        // Unlike the clockwise sweep, these loops skip short runs instead of stopping. The
        // vertical quarters use colSpan, so rows revealed on earlier steps are not drawn again.
        if (n <= q1) {
            const double t = std::tan(theta);
            for (int i = 0; i <= cy; ++i) {
                const int L = s.holdH(trunc(t * i));
                if (L >= 1) rowSpan(w, cy - i, cx - L, cx);
            }
        } else if (n <= q2) {
            inPlace(w, 0, 0, cx, cy);
            const double t = std::tan(theta - kPi / 2);
            for (int i = 0; i <= cx; ++i) {
                const int L = s.holdV(trunc(t * i));
                if (L >= 1) colSpan(w, cx - i, cy, cy + L);
            }
        } else if (n <= q3) {
            inPlace(w, 0, 0, cx, H);
            const double t = std::tan(theta - kPi);
            for (int i = 0; i <= cy - 1; ++i) {
                const int L = s.holdH(trunc(t * i));
                if (L >= 1) rowSpan(w, cy + i, cx, cx + L);
            }
        } else {
            inPlace(w, 0, cy, W, H - cy);
            const double t = std::tan(theta - 3 * kPi / 2);
            for (int i = 0; i <= cx - 1; ++i) {
                const int L = s.holdV(trunc(t * i));
                if (L >= 1) colSpan(w, cx + i, cy - L, cy);
            }
        }
    });
}

void fxWindmillClockwise(Win& w) {
    const Geo g = geo(w);
    // Completes at Q / 4, a quarter of the clockwise sweep's N. Each run is drawn twice, mirrored
    // through the centre, which gives blades with rotational symmetry.
    completesAt(w, g.Q / 4, [&] {
        Sweep s{w, g};
        const int W = g.W, H = g.H, cx = g.cx, cy = g.cy;
        const double theta = 2 * kPi * g.n / g.Q;
        const double t = std::tan(theta);
        for (int i = 1; i <= cy - 1; ++i) {
            const int L = s.holdH(trunc(t * (cy - i)));
            if (L < 1) break;
            rowSpan(w, i, cx, cx + L);
            rowSpan(w, H - i, cx - L, cx);
        }
        const double t2 = std::tan(kPi / 2 - theta);
        for (int i = 1; i <= cy - 1; ++i) {
            const int L = s.holdH(cx - trunc(t2 * i));
            if (L < 1) break;
            rowSpan(w, cy + i, W - L, W);
            rowSpan(w, cy - i, 0, L);
        }
    });
}

void fxWindmillAnticlockwise(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.Q / 4, [&] {
        Sweep s{w, g};
        const int cx = g.cx, cy = g.cy;
        const double t = std::tan(2 * kPi * g.n / g.Q);
        // A run that is too short moves on to the next line rather than stopping, because the runs
        // here grow with distance from the centre.
        for (int i = 1; i <= cx - 1; ++i) {
            const int L = s.holdV(trunc(t * i));
            if (L < 1) continue;
            colSpan(w, cx + i, cy - L, cy);
            colSpan(w, cx - i, cy, cy + L);
        }
        for (int i = 1; i <= cy - 1; ++i) {
            const int L = s.holdH(trunc(t * i));
            if (L < 1) continue;
            rowSpan(w, cy + i, cx, cx + L);
            rowSpan(w, cy - i, cx - L, cx);
        }
    });
}

void fxOpenTwoFan(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.Q, [&] {
        Sweep s{w, g};
        const int W = g.W, cx = g.cx, cy = g.cy, n = g.n, Q = g.Q;
        // Half a turn spread over Q steps. Up to Q / 2 two wedges open in the upper half; after
        // that the upper half is whole and the lower wedges follow.
        const double theta = kPi * n / Q;
        if (n <= Q / 2) {
            const double t = std::tan(theta);
            for (int i = 0; i <= cy; ++i) {
                const int L = s.holdH(trunc(t * (cy - i)));
                if (L < 1) break;
                rowSpan(w, i, cx, cx + L);
            }
            for (int i = 0; i <= cy; ++i) {
                const int L = s.holdH(trunc(t * i));
                if (L >= 1) rowSpan(w, cy - i, cx - L, cx);
            }
        } else {
            inPlace(w, 0, 0, W, cy);
            const double t = std::tan(kPi - theta);
            for (int i = 0; i <= cy - 1; ++i) {
                const int L = s.holdH(cx - trunc(t * i));
                if (L < 1) break;
                rowSpan(w, cy + i, W - L, W);
            }
            const double t2 = std::tan(theta - kPi / 2);
            for (int i = 0; i <= cx; ++i) {
                const int L = s.holdV(trunc(t2 * i));
                if (L >= 1) colSpan(w, cx - i, cy, cy + L);
            }
        }
    });
}

void fxRectangleOut(Win& w) {
    const Geo g = geo(w);
    const int D = g.M / 2;
    completesAt(w, D, [&] {
        // The half-sizes grow in proportion to the window so the rectangle keeps its aspect.
        // Example with 128 x 32 (D = 64) and n = 32: e = 32 and a = 8, so a 64 x 16 rectangle is
        // drawn at (32,8).
        const int e = mulDiv(g.n, g.W, 2 * D), a = mulDiv(g.n, g.H, 2 * D);
        inPlace(w, g.cx - e, g.cy - a, 2 * e, 2 * a);
    });
}

void fxRectangleIn(Win& w) {
    const Geo g = geo(w);
    const int D = g.M / 2;
    completesAt(w, D, [&] {
        // Bands grow from all four edges toward the centre. Top and bottom grow by H / (2D) per
        // step and left and right by W / (2D), so they meet when n reaches D.
        const int e = mulDiv(g.n, g.H, 2 * D);
        inPlace(w, 0, 0, g.W, e);
        inPlace(w, 0, g.H - e, g.W, e);
        const int a = mulDiv(g.n, g.W, 2 * D);
        inPlace(w, 0, 0, a, g.H);
        inPlace(w, g.W - a, 0, a, g.H);
    });
}

void fxCornerOut(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W, [&] {
        // Draws a diamond. Column offset i from cx gets a half-height of (n - i)·H / W, capped at
        // cy. Once i passes cx, it keeps redrawing the edge column, and colSpan skips the rows
        // already revealed there.
        for (int i = 0; i < g.n; ++i) {
            const int k = std::min(i, g.cx), e = std::min(mulDiv(g.n - i, g.H, g.W), g.cy);
            colSpan(w, g.cx - k, g.cy - e, g.cy + e);
            if (g.cx + k < g.W) colSpan(w, g.cx + k, g.cy - e, g.cy + e);
        }
    });
}

void fxCornerIn(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W, [&] {
        for (int i = 0; i < g.n; ++i) {
            const int k = std::min(i, g.cx), e = std::min(mulDiv(g.n - i, g.H, g.W), g.cy);
            // The same diamond columns as Corner out, but each column is measured from its outer
            // edge (k and W - k - 1) and fills only its top and bottom e rows, so the reveal
            // closes in from the four corners.
            for (int x : {k, g.W - k - 1}) {
                colSpan(w, x, 0, e);
                colSpan(w, x, g.H - e, g.H);
            }
        }
    });
}

void fxRoundOut(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W, [&] {
        // Draws an ellipse. The half-height at column offset i is v·√(n² - i²)/n with v = n·H/W,
        // capped at cy.
        const int n = g.n, v = mulDiv(g.H, n, g.W);
        for (int i = 0; i < n; ++i) {
            const int k = std::min(i, g.cx);
            const double r = std::sqrt(std::fabs(double(n) * n - double(i) * i));
            const int e = std::min(trunc(v * r / n), g.cy);
            colSpan(w, g.cx - k, g.cy - e, g.cy + e);
            if (g.cx + k < g.W) colSpan(w, g.cx + k, g.cy - e, g.cy + e);
        }
    });
}

void fxRoundIn(Win& w) {
    const Geo g = geo(w);
    // The shrinking radius starts at about the half-diagonal of a square of side W, so the first
    // ellipse reaches past the corners.
    const int N = trunc(std::sqrt(2.0) * g.W * 0.5);
    completesAt(w, N, [&] {
        // In this branch n < N, so R is at least 1 and the divisions by R are defined.
        const int R = N - g.n, v = mulDiv(R, g.H, g.W), h2 = g.H / 2;
        for (int i = 0; i < g.W / 2.0; ++i) {
            const double r = std::sqrt(std::fabs(double(R) * R - double(i) * i));
            const int l = trunc(r * v / R);
            // Columns whose ellipse already covers the whole half-height have nothing outside it.
            // Otherwise the bands above and below the ellipse are revealed.
            if (l >= h2) continue;
            const int o = h2 - l;
            for (int x : {g.cx + i, g.cx - i - 1}) {
                colSpan(w, x, 0, o);
                colSpan(w, x, h2 + l, h2 + l + o);
            }
        }
    });
}

// 27 to 30: a diagonal edge from one corner. `right` mirrors the columns, `bottom` the rows.
void openCorner(Win& w, bool right, bool bottom) {
    const Geo g = geo(w);
    completesAt(w, g.W / 2, [&] {
        // Each step moves the diagonal edge 4 columns. Column i is filled to a height of (4n -
        // i)·H/W from the chosen edge, which makes a triangle.
        for (int i = 0; i < 4 * g.n; ++i) {
            const int x = std::min(i, g.W - 1);
            const int e = std::min(mulDiv(4 * g.n - i, g.H, g.W), g.H);
            const int col = right ? g.W - 1 - x : x;
            if (bottom)
                colSpan(w, col, g.H - e, g.H);
            else
                colSpan(w, col, 0, e);
        }
    });
}
void fxOpenTopLeft(Win& w) {
    openCorner(w, false, false);
}
void fxOpenTopRight(Win& w) {
    openCorner(w, true, false);
}
void fxOpenBottomLeft(Win& w) {
    openCorner(w, false, true);
}
void fxOpenBottomRight(Win& w) {
    openCorner(w, true, true);
}

void openDiagonal(Win& w, bool backslash) {
    const Geo g = geo(w);
    completesAt(w, g.W / 2, [&] {
        // Two triangles grow from opposite corners: columns from the top and their mirror columns
        // from the bottom, two columns per step.
        for (int i = 0; i < 2 * g.n; ++i) {
            const int x = std::min(i, g.W - 1);
            const int e = std::min(mulDiv(2 * g.n - i, g.H, g.W), g.H);
            const int top = backslash ? g.W - 1 - x : x;
            colSpan(w, top, 0, e);
            colSpan(w, g.W - 1 - top, g.H - e, g.H);
        }
    });
}
void fxOpenSlash(Win& w) {
    openDiagonal(w, false);
}
void fxOpenBackslash(Win& w) {
    openDiagonal(w, true);
}

void slideCorner(Win& w, bool right, bool bottom) {
    const Geo g = geo(w);
    completesAt(w, g.m, [&] {
        // The d x a piece at the page's opposite corner is copied into this corner of the window,
        // so the page appears to slide in diagonally. Both sizes reach the full window when n
        // reaches m.
        const int d = mulDiv(g.n, g.W, g.m), a = mulDiv(g.n, g.H, g.m);
        if (d <= 0 || a <= 0) return;
        copy(w, right ? g.W - d : 0, bottom ? g.H - a : 0, right ? 0 : g.W - d,
             bottom ? 0 : g.H - a, d, a);
    });
}
void fxSlideTopLeft(Win& w) {
    slideCorner(w, false, false);
}
void fxSlideTopRight(Win& w) {
    slideCorner(w, true, false);
}
void fxSlideBottomLeft(Win& w) {
    slideCorner(w, false, true);
}
void fxSlideBottomRight(Win& w) {
    slideCorner(w, true, true);
}

void fxOpenCrossIn(Win& w) {
    const Geo g = geo(w);
    const int D = g.m / 2;
    completesAt(w, D, [&] {
        // Four corner rectangles grow inward, each e x a, scaled from the shorter side.
        const int e = mulDiv(g.n, g.W, 2 * D), a = mulDiv(g.H, g.n, 2 * D);
        if (e <= 0 || a <= 0) return;
        inPlace(w, 0, 0, e, a);
        inPlace(w, g.W - e, 0, e, a);
        inPlace(w, 0, g.H - a, e, a);
        inPlace(w, g.W - e, g.H - a, e, a);
    });
}

void fxOpenCrossOut(Win& w) {
    const Geo g = geo(w);
    const int D = g.m / 2;
    completesAt(w, D, [&] {
        const int e = mulDiv(g.n, g.W, 2 * D), a = mulDiv(g.H, g.n, 2 * D);
        if (e <= 0 || a <= 0) return;
        // A vertical band and a horizontal band widen out from the centre lines.
        inPlace(w, g.cx - e, 0, 2 * e, g.H);
        inPlace(w, 0, g.cy - a, g.W, 2 * a);
    });
}

void fxZebraHorizontal(Win& w) {
    const Geo g = geo(w);
    // Stripes are about 4 rows each. Because the lambda runs only for 0 < n < K, a K of 0 (H < 4)
    // never divides.
    const int K = g.H / 4;
    completesAt(w, K, [&] {
        const int d = g.H / K, a = mulDiv(g.W, g.n, K);
        for (int i = 0; i < K; ++i) {
            // Each stripe spans d + 1 rows, overlapping the next by one row and clipped at the
            // bottom. Even stripes grow from the left and odd stripes from the right, by W / K per
            // step.
            const int y = mulDiv(i, g.H, K), h = std::min(g.H - y, d + 1);
            inPlace(w, i % 2 == 0 ? 0 : g.W - a, y, a, h);
        }
    });
}

void fxZebraVertical(Win& w) {
    const Geo g = geo(w);
    const int K = g.W / 4;
    completesAt(w, K, [&] {
        const int d = g.W / K, a = mulDiv(g.H, g.n, K);
        for (int i = 0; i < K; ++i) {
            const int x = mulDiv(i, g.W, K), bw = std::min(g.W - x, d + 1);
            // The column version of the horizontal zebra. It goes through colSpan, so rows
            // revealed on earlier steps are not drawn again.
            for (int c = x; c < x + bw; ++c) {
                if (i % 2 == 0)
                    colSpan(w, c, 0, a);
                else
                    colSpan(w, c, g.H - a, g.H);
            }
        }
    });
}

void cellInPlace(Win& w, const Geo& g, Cell c) {
    // Cell size and position use integer division. When W or H is not a multiple of 8, the
    // leftover edge pixels appear only with the full draw.
    inPlace(w, c.col * g.W / 8, c.row * g.H / 8, g.W / 8, g.H / 8);
}

void fxMosaicLarge(Win& w) {
    const Geo g = geo(w);
    // The partial steps are 1..63, so entry 0's cell is revealed only by the full draw at step 64.
    completesAt(w, 64, [&] { cellInPlace(w, g, mosaicOrder()[static_cast<size_t>(g.n)]); });
}
void fxSlewingOut(Win& w) {
    const Geo g = geo(w);
    completesAt(w, 64, [&] { cellInPlace(w, g, outwardSpiral()[static_cast<size_t>(g.n)]); });
}
void fxSlewingIn(Win& w) {
    const Geo g = geo(w);
    // Steps 1..63 read entries 0..62, so entry 63 arrives only with the full draw.
    completesAt(w, 64, [&] { cellInPlace(w, g, inwardSpiral()[static_cast<size_t>(g.n - 1)]); });
}

void fxMosaicSmall(Win& w) {
    const Geo g = geo(w);
    // Works on 8 x 8-pixel blocks. A block's phase is entry (block index mod 1024), and the block
    // appears at step phase + 1, so phases 0..31 cover steps 1..32. Partial blocks at the right
    // and bottom edges appear with the full draw at 33.
    completesAt(w, 33, [&] {
        const int bw = g.W / 8, bh = g.H / 8;
        const auto& phase = phaseTable();
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                if (phase[static_cast<size_t>((by * bw + bx) % 1024)] == g.n - 1)
                    inPlace(w, bx * 8, by * 8, 8, 8);
    });
}

void fxLaserUp(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H, [&] {
        inPlace(w, 0, g.H - g.n, g.W, g.n);
        // The bottom n rows are revealed, and every row above them repeats page row H - n, which
        // smears that row upward.
        for (int y = 0; y <= g.H - g.n; ++y)
            copy(w, 0, y, 0, g.H - g.n, g.W, 1);
    });
}

void fxLaserDown(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H, [&] {
        inPlace(w, 0, 0, g.W, g.n);
        // The top n rows are revealed, and every row below them repeats page row n.
        for (int y = g.n; y < g.H; ++y)
            copy(w, 0, y, 0, g.n, g.W, 1);
    });
}

void fxScrapeUp(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H, [&] {
        // Places the k page rows just above the revealed bottom band on the even rows 2k down to
        // 2. Example with H = 32 and n = 10: k = 11, so page rows 21 down to 11 go to rows 22 down
        // to 2.
        const int k = (g.H - g.n) / 2;
        for (int i = 0; i < k; ++i)
            copy(w, 0, 2 * (k - i), 0, g.H - g.n - 1 - i, g.W, 1);
        inPlace(w, 0, g.H - g.n, g.W, g.n);
    });
}

// Positions of each phase value among the first 768 entries of the phase table.
struct PhaseIndex {
    // Built once, on the first dissolveRow call. It lets a row visit only the pixels of one phase
    // instead of testing every pixel.
    std::vector<int> positions[32];
    PhaseIndex() {
        const auto& phase = phaseTable();
        for (int i = 0; i < 768; ++i)
            positions[phase[static_cast<size_t>(i)]].push_back(i);
    }
};

// Row y: the pixels whose phase Φ[(y·W + x) mod 768] equals p, in place.
void dissolveRow(Win& w, int y, int p) {
    static const PhaseIndex index;
    const int W = w.surface->width();
    // Pixel x of row y uses table position (y·W + x) mod 768, so x = (pos - offset) mod 768 and
    // every 768th pixel after it. Example with W = 100 and y = 10: offset 232, so pos 300 gives x
    // = 68.
    const int offset = static_cast<int>((int64_t{y} * W) % 768);
    for (int pos : index.positions[p]) {
        for (int x = (pos - offset + 768) % 768; x < W; x += 768)
            pixelInPlace(w, x, y);
    }
}

void fxDropDown(Win& w) {
    const Geo g = geo(w);
    // Uses a band of b rows. Row y dissolves on steps y + 1 to y + b - 1, one phase per step, and
    // is drawn whole at step y + b. With b = 32 it goes through 31 of the 32 phases first.
    const int b = std::min(g.H, 32);
    completesAt(w, g.H + b, [&] {
        const int n = g.n, p = n % 32;
        if (n < b) {
            for (int y = 0; y < std::min(n, g.H); ++y)
                dissolveRow(w, y, p);
            return;
        }
        inPlace(w, 0, n - b, g.W, 1);
        for (int y = n - b + 1; y < std::min(n, g.H); ++y)
            dissolveRow(w, y, p);
    });
}

void fxSlideLeftRight(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W / 2, [&] {
        // Page columns on either side of cx fill the two outer n-column bands, so the page's
        // centre appears to split and move out to the edges.
        copy(w, 0, 0, g.cx - g.n, 0, g.n, g.H);
        copy(w, g.W - g.n, 0, g.cx, 0, g.n, g.H);
    });
}

void fxSlideTopBottom(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H / 2, [&] {
        // The vertical counterpart: page rows above and below cy fill the top and bottom bands.
        copy(w, 0, 0, 0, g.cy - g.n, g.W, g.n);
        copy(w, 0, g.H - g.n, 0, g.cy, g.W, g.n);
    });
}

void fxChessboardHorizontal(Win& w) {
    const Geo g = geo(w);
    // The cell size is W / 8 rounded up. Cells in even rows start at x = 2ck, and cells in odd
    // rows are shifted by c.
    const int c = (g.W + 7) / 8;
    completesAt(w, 2 * c, [&] {
        const int n = g.n, R = (c + g.H - 1) / c;
        for (int i = 0; i < R; i += 2) {
            const int y0 = i * c, h0 = std::min(g.H - y0, c);
            const int y1 = y0 + c, h1 = std::min(g.H - y1, c);
            for (int k = 0; k < 4; ++k) {
                const int x = 2 * c * k;
                inPlace(w, x, y0, n, h0);
                if (i + 1 < R) {
                    // After passing one cell width, the odd-row growth continues at the start of
                    // the row (width n - c). cw cuts the last odd cell at the right edge.
                    if (n > c) inPlace(w, 0, y1, n - c, h1);
                    const int cw = x + c + n > g.W ? g.W - x - c : n;
                    inPlace(w, x + c, y1, cw, h1);
                }
            }
        }
    });
}

void fxChessboardVertical(Win& w) {
    const Geo g = geo(w);
    const int c = (g.W + 7) / 8;
    completesAt(w, 2 * c, [&] {
        const int n = g.n, pairs = (2 * c + g.H - 1) / (2 * c);
        for (int p = 0; p < pairs; ++p) {
            const int y0 = 2 * c * p;
            for (int k = 0; k < 4; ++k) {
                const int x = 2 * c * k, x1 = x + c;
                const int w0 = std::min(g.W - x, c), w1 = std::min(g.W - x1, c);
                // Cells in even columns grow downward from each pair's top. Odd columns are
                // shifted by c, and past one cell they continue from row 0.
                if (y0 + n <= g.H) inPlace(w, x, y0, w0, n);
                if (n > c) inPlace(w, x1, 0, w1, n - c);
                if (y0 + c < g.H) {
                    const int ch = y0 + c + n > g.H ? g.H - y0 - c : n;
                    inPlace(w, x1, y0 + c, w1, ch);
                }
            }
        }
    });
}

// 57, 58, 60: 2n rows stretched from the page; `firstRow` gives the destination of row 0.
template <class FirstRow> void expand(Win& w, FirstRow firstRow) {
    const Geo g = geo(w);
    completesAt(w, g.H / 2, [&] {
        // x starts just under one half and grows by (H - 1)/(2n) for each destination row, so the
        // 2n rows sample the page across its whole height. Example with H = 32 and n = 4: a step
        // of 3.875 samples page rows 4, 8, … 31.
        double x = 0.49999;
        const int top = firstRow(g);
        for (int i = 0; i < 2 * g.n; ++i) {
            x = x + (g.H - 1) / (2.0 * g.n);
            const int r = trunc(x);
            if (r < g.H) copy(w, 0, top + i, 0, r, g.W, 1);
        }
    });
}
void fxExpandTop(Win& w) {
    expand(w, [](const Geo&) { return 0; });
}
void fxExpandBottom(Win& w) {
    // The stretched rows end at the bottom: 2n rows placed from H - 2n down.
    expand(w, [](const Geo& g) { return g.H - 2 * g.n; });
}
void fxExpandVertical(Win& w) {
    // The stretched rows are centred, starting at cy - n.
    expand(w, [](const Geo& g) { return g.cy - g.n; });
}

void blind(Win& w, bool columns) {
    const int length = columns ? w.surface->width() : w.surface->height();
    const int n = w.step;
    // The step is slowed for short lengths (÷4 up to 32, ÷3 up to 64, ÷2 up to 128), and blind
    // does not go through completesAt.
    const int s = length <= 32 ? n / 4 : length <= 64 ? n / 3 : length <= 128 ? n / 2 : n;
    if (s == 0) {
        clear(w);
    } else if (s < length) {
        const int k = 8 * ((s - 1) / 8) + 7 - ((s - 1) % 8);
        if (columns)
            inPlace(w, k, 0, 1, w.surface->height());
        else
            inPlace(w, 0, k, w.surface->width(), 1);
    } else {
        full(w);
    }
}
void fxBlindHorizontal(Win& w) {
    blind(w, true);
}
void fxBlindVertical(Win& w) {
    blind(w, false);
}

void fxSnowFall(Win& w) {
    static constexpr uint8_t B[8] = {0x20, 0x08, 0x80, 0x02, 0x40, 0x10, 0x04, 0x01};
    const int Ph = w.pageHeight;
    // The effect runs for nine steps per page row. N is computed in 64 bits and capped before
    // being narrowed to int.
    const int64_t N = int64_t{9} * std::max(Ph, 0);
    completesAt(w, static_cast<int>(std::min<int64_t>(N, 1000000000)), [&] {
        const int n = w.step;
        if (n <= Ph) {
            // While n <= Ph, destination rows 0..n take page rows counted up from the bottom. Each
            // page row feeds eight consecutive destination rows, each with its own mask from B.
            for (int j = 0; j <= n; ++j)
                maskedRowCopy(w, n - j, Ph - 1 - j / 8, B[7 - j % 8]);
            return;
        }
        // After that, the row at base gains one more mask from B per step (r + 1 masks in all).
        // The rows below it fill in, and the rows above continue the falling pattern until a row
        // index drops below 0.
        const int d = n - Ph, q = d / 8, r = d % 8, base = Ph - q - 1;
        if (base >= 0) {
            uint8_t pattern = 0;
            for (int i = 0; i <= r; ++i)
                pattern |= B[7 - i];
            maskedRowCopy(w, base, base, pattern);
        }
        for (int i = 1; i <= 7 - r && base - i >= 0; ++i)
            maskedRowCopy(w, base - i, base, B[7 - r - i]);
        for (int j = 0;; ++j) {
            const int wr = base - (8 - r) - j, pr = base - 1 - j / 8;
            if (wr < 0 || pr < 0) break;
            maskedRowCopy(w, wr, pr, B[7 - j % 8]);
        }
    });
}

void fxScrollDown(Win& w) {
    fxShiftDown(w);
}

void fxOpenLeftRight(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W / 2, [&] {
        inPlace(w, 0, 0, g.n, g.H);
        inPlace(w, g.W - g.n, 0, g.n, g.H);
    });
}

void fxOpenUpDown(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H / 2, [&] {
        inPlace(w, 0, 0, g.W, g.n);
        inPlace(w, 0, g.H - g.n, g.W, g.n);
    });
}

void fxSlideZebraHorizontal(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.W, [&] {
        const int n = g.n;
        for (int y = 0; y < g.H; y += 8) {
            // Groups of 8 rows: the top 4 rows take the page's right side at the left edge, and
            // the next 4 take the page's left side at the right edge, n columns wide.
            copy(w, 0, y, g.W - n - 1, y, n, 4);
            if (y + 4 < g.H) copy(w, g.W - n - 1, y + 4, 0, y + 4, n, 4);
        }
    });
}

void fxSlideZebraVertical(Win& w) {
    const Geo g = geo(w);
    completesAt(w, g.H, [&] {
        const int n = g.n, W = g.W, H = g.H;
        // The row-by-row path copies without clipping, so it is taken only when the page covers
        // the whole window.
        const bool direct = !w.pageBlank && w.page && w.page->width() >= W && w.page->height() >= H;
        if (!direct) {
            for (int x = 0; x < W; x += 8) {
                copy(w, x, 0, x, H - n - 1, 4, n);
                if (x + 4 < W) copy(w, x + 4, H - n - 1, x + 4, 0, 4, n);
            }
            return;
        }
        // The same copies row by row: many 4-pixel pieces, each a fixed 12-byte move.
        auto pieces = [W](uint8_t* dst, const uint8_t* src, int first) {
            int x = first;
            // Copies 4-pixel pieces every 8 pixels from `first`, then a shorter final piece when
            // fewer than 4 pixels are left before W.
            for (; x + 4 <= W; x += 8)
                std::memcpy(dst + x * 3, src + x * 3, 12);
            if (x < W) std::memcpy(dst + x * 3, src + x * 3, static_cast<size_t>(W - x) * 3);
        };
        for (int i = 0; i < n; ++i) {
            pieces(w.surface->row(i), w.page->row(H - n - 1 + i), 0);
            pieces(w.surface->row(H - n - 1 + i), w.page->row(i), 4);
        }
    });
}

template <void (*F)(Win&)> int stepOf(Win* w) {
    // -1 means there was nothing to draw on. Completion is reported through w.done, not through
    // the return value.
    if (!w || !w->surface) return -1;
    F(*w);
    return 1;
}

// Indexed by effect number. 15 reuses the step of 12, and the four unlisted numbers draw the page
// at once.
constexpr EffectStep kSteps[kMaxEffectNumber + 1] = {
    stepOf<fxInstant>,               // 0
    stepOf<fxOpenLeft>,              // 1
    stepOf<fxOpenRight>,             // 2
    stepOf<fxOpenHorizontal>,        // 3
    stepOf<fxOpenVertical>,          // 4
    stepOf<fxShutterVertical>,       // 5
    stepOf<fxShiftLeft>,             // 6
    stepOf<fxShiftRight>,            // 7
    stepOf<fxShiftUp>,               // 8
    stepOf<fxShiftDown>,             // 9
    stepOf<fxScrollUp>,              // 10
    stepOf<fxScrollLeft>,            // 11
    stepOf<fxScrollRight>,           // 12
    stepOf<fxBlink>,                 // 13
    stepOf<fxScrollLeftContinuous>,  // 14
    stepOf<fxScrollRight>,           // 15
    stepOf<fxShutterHorizontal>,     // 16
    stepOf<fxOpenClockwise>,         // 17
    stepOf<fxOpenAnticlockwise>,     // 18
    stepOf<fxWindmillClockwise>,     // 19
    stepOf<fxWindmillAnticlockwise>, // 20
    stepOf<fxRectangleOut>,          // 21
    stepOf<fxRectangleIn>,           // 22
    stepOf<fxCornerOut>,             // 23
    stepOf<fxCornerIn>,              // 24
    stepOf<fxRoundOut>,              // 25
    stepOf<fxRoundIn>,               // 26
    stepOf<fxOpenTopLeft>,           // 27
    stepOf<fxOpenTopRight>,          // 28
    stepOf<fxOpenBottomLeft>,        // 29
    stepOf<fxOpenBottomRight>,       // 30
    stepOf<fxOpenSlash>,             // 31
    stepOf<fxOpenBackslash>,         // 32
    stepOf<fxSlideTopLeft>,          // 33
    stepOf<fxSlideTopRight>,         // 34
    stepOf<fxSlideBottomLeft>,       // 35
    stepOf<fxSlideBottomRight>,      // 36
    stepOf<fxOpenCrossIn>,           // 37
    stepOf<fxOpenCrossOut>,          // 38
    stepOf<fxZebraHorizontal>,       // 39
    stepOf<fxZebraVertical>,         // 40
    stepOf<fxMosaicLarge>,           // 41
    stepOf<fxMosaicSmall>,           // 42
    stepOf<fxLaserUp>,               // 43
    stepOf<fxLaserDown>,             // 44
    stepOf<fxScrapeUp>,              // 45
    stepOf<fxDropDown>,              // 46
    stepOf<fxSlideLeftRight>,        // 47
    stepOf<fxSlideTopBottom>,        // 48
    stepOf<fxSlewingOut>,            // 49
    stepOf<fxSlewingIn>,             // 50
    stepOf<fxChessboardHorizontal>,  // 51
    stepOf<fxChessboardVertical>,    // 52
    stepOf<fxShiftUp>,               // 53: as "Shift up"
    stepOf<fxScrollDownContinuous>,  // 54
    stepOf<fxInstant>,               // 55: not offered
    stepOf<fxInstant>,               // 56: not offered
    stepOf<fxExpandTop>,             // 57
    stepOf<fxExpandBottom>,          // 58
    stepOf<fxInstant>,               // 59: not offered
    stepOf<fxExpandVertical>,        // 60
    stepOf<fxBlindHorizontal>,       // 61
    stepOf<fxBlindVertical>,         // 62
    stepOf<fxSnowFall>,              // 63
    stepOf<fxScrollDown>,            // 64
    stepOf<fxOpenLeftRight>,         // 65
    stepOf<fxOpenUpDown>,            // 66
    stepOf<fxOpenTwoFan>,            // 67
    stepOf<fxInstant>,               // 68: not offered
    stepOf<fxSlideZebraHorizontal>,  // 69
    stepOf<fxSlideZebraVertical>,    // 70
};

} // namespace

// --- primitives ---------------------------------------------------------------------------

void copy(EffectWindow& w, int dx, int dy, int sx, int sy, int cw, int ch) {
    if (!w.surface || cw <= 0 || ch <= 0) return;
    Surface& s = *w.surface;
    // A blank page fills the destination rectangle without any source clipping.
    if (w.pageBlank) {
        s.fillRect(dx, dy, cw, ch, w.background);
        return;
    }
    if (!w.page) return;
    // clipCopy may adjust both rectangles in place. When it rejects them, nothing is drawn.
    if (!clipCopy(dx, dy, sx, sy, cw, ch, s.width(), s.height(), w.page->width(), w.page->height()))
        return;
    // A one-pixel-wide column moves 3 bytes per row directly instead of calling memcpy for each
    // row.
    if (cw == 1) {
        for (int i = 0; i < ch; ++i) {
            const uint8_t* src = w.page->row(sy + i) + sx * 3;
            uint8_t* dst = s.row(dy + i) + dx * 3;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        return;
    }
    const size_t bytes = static_cast<size_t>(cw) * 3;
    for (int i = 0; i < ch; ++i)
        std::memcpy(s.row(dy + i) + dx * 3, w.page->row(sy + i) + sx * 3, bytes);
}

void maskedRowCopy(EffectWindow& w, int dy, int sy, uint8_t pattern) {
    if (!w.surface) return;
    Surface& s = *w.surface;
    if (dy < 0 || dy >= s.height()) return;
    const Surface* p = w.page;
    int width = s.width();
    if (!w.pageBlank) {
        if (!p || sy < 0 || sy >= p->height()) return;
        width = std::min(width, p->width());
    }
    if (width <= 0) return;
    uint8_t* dst = s.row(dy);
    // The row is zeroed first, so pixels not selected by the pattern end up black.
    std::memset(dst, 0, static_cast<size_t>(width) * 3);
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 7 (0x80) selects pixels with x % 8 == 0 and bit 0 selects x % 8 == 7. Example: 0x81
        // selects x = 0, 7, 8, 15, ….
        if (!(pattern & (0x80 >> bit))) continue;
        for (int x = bit; x < width; x += 8) {
            if (w.pageBlank) {
                dst[x * 3] = w.background.r;
                dst[x * 3 + 1] = w.background.g;
                dst[x * 3 + 2] = w.background.b;
            } else {
                const uint8_t* src = p->row(sy) + x * 3;
                dst[x * 3] = src[0];
                dst[x * 3 + 1] = src[1];
                dst[x * 3 + 2] = src[2];
            }
        }
    }
}

void clear(EffectWindow& w) {
    // Zero bytes make every pixel black.
    if (w.surface && !w.surface->empty())
        std::memset(w.surface->data(), 0, w.surface->sizeBytes());
}

void shiftLeft(EffectWindow& w) {
    if (!w.surface || w.surface->empty()) return;
    Surface& s = *w.surface;
    const size_t bytes = (static_cast<size_t>(s.width()) - 1) * 3;
    for (int y = 0; y < s.height(); ++y) {
        uint8_t* r = s.row(y);
        // memmove because source and destination overlap. The freed last pixel is set to black.
        std::memmove(r, r + 3, bytes);
        std::memset(r + bytes, 0, 3);
    }
}

void shiftRight(EffectWindow& w) {
    if (!w.surface || w.surface->empty()) return;
    Surface& s = *w.surface;
    const size_t bytes = (static_cast<size_t>(s.width()) - 1) * 3;
    for (int y = 0; y < s.height(); ++y) {
        uint8_t* r = s.row(y);
        std::memmove(r + 3, r, bytes);
        std::memset(r, 0, 3);
    }
}

void shiftUp(EffectWindow& w) {
    if (!w.surface || w.surface->height() < 2) return;
    Surface& s = *w.surface;
    // Moves all rows up in a single move of stride·(H - 1) bytes. The last row keeps its old
    // contents until shiftUpStep overwrites it.
    std::memmove(s.row(0), s.row(1), s.stride() * static_cast<size_t>(s.height() - 1));
}

void shiftDown(EffectWindow& w) {
    if (!w.surface || w.surface->height() < 2) return;
    Surface& s = *w.surface;
    // The same in reverse. Row 0 keeps its old contents until shiftDownStep overwrites it.
    std::memmove(s.row(1), s.row(0), s.stride() * static_cast<size_t>(s.height() - 1));
}

// --- choosing the step ---------------------------------------------------------------------

void setRevealCacheEnabled(bool enabled) {
    // The setting is shared by all windows. When it is off, cacheReset marks every cache inactive,
    // so colSpan draws every row.
    cacheEnabled = enabled;
}

EffectStep stepFunction(int number, uint16_t screenType) {
    if (number < 0 || number > kMaxEffectNumber) number = 0;
    // Screen types that fail IsKestrelType get only effects 0..15; any higher number falls back to
    // instant.
    if (!IsKestrelType(screenType) && number > 15) number = 0;
    return kSteps[number];
}

EffectStep pickEffect(EffectWindow& window, uint16_t screenType, int64_t nowSeconds) {
    // The drawn code keeps the random flag, so calling pickEffect again on the same window draws
    // again.
    if (window.code & kRandomFlag) window.code = drawRandomEffect(nowSeconds);
    return stepFunction(window.code & kNumberMask, screenType);
}

EffectStep pickEffect(EffectWindow& window, uint16_t screenType) {
    // Seeds the draw with the current calendar time in seconds.
    return pickEffect(window, screenType, static_cast<int64_t>(std::time(nullptr)));
}

EffectStep startPage(EffectWindow& window, uint16_t screenType, int64_t nowSeconds) {
    window.step = 0;
    window.done = 0;
    // Turning the cache off keeps an earlier page's record from being reused. The step-0 path of
    // completesAt starts a new one.
    window.cache.active = false;
    return pickEffect(window, screenType, nowSeconds);
}

} // namespace lumivo::effects
