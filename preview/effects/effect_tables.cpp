/*
 * Builds the fixed cell orders for an 8 x 8 grid and the 1024-entry dissolve phase table. Each is
 * built on its first call in a function-local static and returned by reference, so later calls
 * reuse the same array. The spirals are computed from formulas. The phase table starts with a
 * literal block of 32 values and is followed by 31 blocks shuffled with the catalog's lcgNext from
 * a fixed seed, so its contents are the same on every run.
 */
#include "preview/effects/effect_tables.h"

#include "preview/effects/effect_catalog.h"

namespace lumivo::effects {

// A literal list of 64 cells, each col and row in 0..7.
const std::array<Cell, 64>& mosaicOrder() {
    static const std::array<Cell, 64> order{{
        {1, 2}, {3, 4}, {4, 3}, {4, 1}, {2, 5}, {6, 6}, {5, 7}, {7, 3}, {1, 4}, {6, 0}, {3, 2},
        {5, 4}, {2, 1}, {0, 0}, {2, 7}, {0, 6}, {6, 2}, {4, 5}, {2, 3}, {0, 3}, {7, 1}, {4, 7},
        {1, 6}, {3, 3}, {7, 5}, {5, 2}, {6, 4}, {4, 0}, {1, 7}, {3, 6}, {0, 1}, {7, 4}, {2, 0},
        {0, 5}, {4, 4}, {5, 6}, {5, 0}, {3, 1}, {5, 3}, {1, 1}, {2, 4}, {7, 7}, {2, 2}, {5, 5},
        {0, 4}, {6, 1}, {3, 5}, {1, 3}, {4, 2}, {6, 3}, {6, 7}, {0, 7}, {3, 0}, {7, 2}, {1, 5},
        {6, 5}, {2, 6}, {7, 0}, {3, 7}, {7, 6}, {0, 2}, {5, 1}, {1, 0}, {4, 6},
    }};
    return order;
}

const std::array<Cell, 64>& outwardSpiral() {
    static const std::array<Cell, 64> spiral = [] {
        std::array<Cell, 64> s{};
        // The spiral is made of arms k = 1, 2, 3, … of lengths 1, 1, 2, 2, 3, 3, …. Arm k starts
        // at step (k-1)(k+2)/4 - (k-1)/4 + 1 in integer arithmetic, and the loop finds the first
        // arm whose next start lies beyond n. Arm 15 is cut after 7 cells at n = 63, which leaves
        // cell (0,7) and entry 0 ({0,0}) out.
        for (int n = 1; n < 64; ++n) {
            int k = 1;
            while (!(n < (k * (k + 3)) / 4 - k / 4 + 1))
                ++k;
            // o is the offset along the arm, and e = k/4 is how many rings out the arm lies. k % 4
            // picks the direction: right along the top, down the right side, left along the
            // bottom, up the left side. Example: n = 5 gives k = 4, o = 0, e = 1, so the cell is
            // (2,4).
            const int o = n - (((k - 1) * (k + 2)) / 4 - (k - 1) / 4 + 1);
            const int e = k / 4;
            int c = 0, r = 0;
            switch (k % 4) {
            case 1:
                c = 3 + o - e, r = 3 - e;
                break;
            case 2:
                c = 4 + e, r = 3 + o - e;
                break;
            case 3:
                c = 4 + e - o, r = 4 + e;
                break;
            default:
                c = 3 - e, r = 3 + e - o;
                break;
            }
            s[static_cast<size_t>(n)] = {static_cast<uint8_t>(c), static_cast<uint8_t>(r)};
        }
        return s;
    }();
    return spiral;
}

const std::array<Cell, 64>& inwardSpiral() {
    static const std::array<Cell, 64> spiral = [] {
        std::array<Cell, 64> s{};
        // Walks the border clockwise from (0,0) and shrinks the bounds after each side. The i < 64
        // tests stop the walk partway through the last ring.
        int left = 0, top = 0, right = 7, bottom = 7;
        std::size_t i = 0;
        while (i < 64) {
            for (int c = left; c <= right && i < 64; ++c)
                s[i++] = {uint8_t(c), uint8_t(top)};
            ++top;
            for (int r = top; r <= bottom && i < 64; ++r)
                s[i++] = {uint8_t(right), uint8_t(r)};
            --right;
            for (int c = right; c >= left && i < 64; --c)
                s[i++] = {uint8_t(c), uint8_t(bottom)};
            --bottom;
            for (int r = bottom; r >= top && i < 64; --r)
                s[i++] = {uint8_t(left), uint8_t(r)};
            ++left;
        }
        return s;
    }();
    return spiral;
}

const std::array<uint8_t, 1024>& phaseTable() {
    static const std::array<uint8_t, 1024> table = [] {
        std::array<uint8_t, 1024> t{};
        const uint8_t head[32] = {19, 22, 20, 24, 5,  29, 9,  31, 0, 31, 12, 23, 16, 8,  13, 2,
                                  0,  3,  22, 22, 31, 22, 11, 16, 4, 13, 20, 11, 16, 20, 30, 17};
        for (int i = 0; i < 32; ++i)
            t[static_cast<size_t>(i)] = head[i];
        // The rest is ours: a shuffled run of 0..31 per block of 32, so every value occurs
        // equally often in every stretch the effects read.
        uint32_t state = 0x4C554D49;
        // Blocks 1..31 are each a Fisher–Yates shuffle of 0..31. The swap partner j is drawn as
        // lcgNext % (i + 1), so the whole table depends only on the fixed seed.
        for (int block = 1; block < 32; ++block) {
            uint8_t run[32];
            for (int i = 0; i < 32; ++i)
                run[i] = static_cast<uint8_t>(i);
            for (int i = 31; i > 0; --i) {
                const int j = static_cast<int>(lcgNext(state) % static_cast<uint32_t>(i + 1));
                const uint8_t tmp = run[i];
                run[i] = run[j];
                run[j] = tmp;
            }
            for (int i = 0; i < 32; ++i)
                t[static_cast<size_t>(block * 32 + i)] = run[i];
        }
        return t;
    }();
    return table;
}

} // namespace lumivo::effects
