#pragma once
// Shared by the effect tests: a page whose every pixel tells its own coordinates, a window
// surface of one "before" colour, and a text picture of which pixels show what.
#include "preview/effects/effects.h"

#include <string>
#include <vector>

namespace lumivo::test {

// Page pixel (x, y) = (x, y, 200): unique for pages up to 256 x 256.
inline Surface coordinatePage(int w, int h) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, Rgb{uint8_t(x), uint8_t(y), 200});
    return s;
}

inline constexpr Rgb kBefore{7, 7, 7};

// One character per pixel: '#' the page's own pixel in place, '.' black, 'o' the picture
// before, 'b' the blank colour, '<' '>' '^' 'v' a page pixel from the right, left, below or
// above, '?' anything else.
inline std::string mask(const Surface& s, Rgb blank = Rgb{1, 2, 3}) {
    std::string out;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const Rgb p = s.pixel(x, y);
            char c = '?';
            if (p == Rgb{})
                c = '.';
            else if (p == kBefore)
                c = 'o';
            else if (p == blank)
                c = 'b';
            else if (p.b == 200) {
                if (p.r == x && p.g == y)
                    c = '#';
                else if (p.g == y)
                    c = p.r > x ? '<' : '>';
                else if (p.r == x)
                    c = p.g > y ? '^' : 'v';
            }
            out += c;
        }
        out += '\n';
    }
    return out;
}

struct EffectRun {
    Surface surface;
    Surface page;
    effects::EffectWindow win;
    effects::EffectStep fn = nullptr;
    int doneAt = -1; // the step that first set done

    EffectRun(uint16_t code, int w, int h, int pw = -1, int ph = -1, uint16_t type = 6)
        : surface(w, h, kBefore), page(coordinatePage(pw < 0 ? w : pw, ph < 0 ? h : ph)) {
        win.surface = &surface;
        win.page = &page;
        win.pageWidth = page.width();
        win.pageHeight = page.height();
        win.code = code;
        fn = effects::startPage(win, type, 0);
    }
    // Draws the current step and moves on to the next; returns the step drawn.
    int step() {
        const int n = win.step;
        fn(&win);
        if (win.done && doneAt < 0) doneAt = n;
        ++win.step;
        return n;
    }
    // Draws steps up to and including n.
    std::string to(int n) {
        while (win.step <= n)
            step();
        return mask(surface);
    }
    // Runs until done (at most `limit` steps); returns the step that set done, or -1.
    int finish(int limit = 100000) {
        while (!win.done && win.step < limit)
            step();
        return doneAt;
    }
};

inline std::string rows(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\n";
    return s;
}

} // namespace lumivo::test
