/*
 * Derives tree relations from a flat play list in which each element's level gives its depth. A
 * block is an element plus the run of deeper-level elements that follows it, and BlockEnd
 * underlies the sibling and window queries. IsWellFormed checks the program, window, actor order
 * of levels. WindowLayoutOf reads window rectangles, FitWindowsToScreen clamps them, and
 * AutoLayout builds default rectangles from the screen size alone.
 */
#include "playbill/document/list_structure.h"

#include <algorithm>

namespace lumivo {

std::size_t BlockEnd(const PlayList& list, std::size_t index) {
    // An out-of-range index yields list.size(), so callers can still use the result as an empty
    // range.
    if (index >= list.size()) return list.size();
    const int level = list[index].level;
    std::size_t end = index + 1;
    // Stops at the first element of the same or a shallower level; e.g. levels 1,2,3,3,2 with
    // index 1 give 4.
    while (end < list.size() && list[end].level > level)
        ++end;
    return end;
}

std::ptrdiff_t PreviousSibling(const PlayList& list, std::size_t index) {
    if (index >= list.size()) return -1;
    const int level = list[index].level;
    // Counts i down from index-1 to 0; testing before the decrement avoids unsigned wrap-around at
    // zero.
    for (std::size_t i = index; i-- > 0;) {
        if (list[i].level == level) return static_cast<std::ptrdiff_t>(i);
        // A shallower level means the parent was reached, so there is no earlier sibling.
        if (list[i].level < level) return -1;
    }
    return -1;
}

std::ptrdiff_t NextSibling(const PlayList& list, std::size_t index) {
    if (index >= list.size()) return -1;
    // The element right after this block is a sibling only when it has the same level; a shallower
    // one means the parent's block ended.
    const std::size_t next = BlockEnd(list, index);
    if (next < list.size() && list[next].level == list[index].level)
        return static_cast<std::ptrdiff_t>(next);
    return -1;
}

std::ptrdiff_t ParentProgram(const PlayList& list, std::size_t index) {
    if (index >= list.size()) return -1;
    // Starts at index itself, so a program returns its own index.
    for (std::size_t i = index + 1; i-- > 0;)
        if (list[i].level == LEVEL_PROGRAM) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::vector<std::size_t> WindowsOf(const PlayList& list, std::size_t programIndex) {
    std::vector<std::size_t> windows;
    const std::size_t end = BlockEnd(list, programIndex);
    // Only windows inside the program's block are collected, skipping the actors between them.
    for (std::size_t i = programIndex + 1; i < end; ++i)
        if (list[i].level == LEVEL_AREA) windows.push_back(i);
    return windows;
}

int CountPrograms(const PlayList& list) {
    return static_cast<int>(std::count_if(
        list.begin(), list.end(), [](const tagPrgItem& e) { return e.level == LEVEL_PROGRAM; }));
}

bool IsWellFormed(const PlayList& list) {
    int previous = 0; // nothing yet
    for (const tagPrgItem& e : list) {
        bool fits = false;
        switch (e.level) {
        case LEVEL_PROGRAM:
            fits = previous == 0 || previous == LEVEL_ACTOR;
            break;
        case LEVEL_AREA:
            fits = previous == LEVEL_PROGRAM || previous == LEVEL_ACTOR;
            break;
        case LEVEL_ACTOR:
            fits = previous == LEVEL_AREA || previous == LEVEL_ACTOR;
            break;
        // Any other level value leaves fits false and rejects the list.
        default:
            break;
        }
        if (!fits) return false;
        previous = e.level;
    }
    // The list may not end on a program or a window, since each needs at least one child.
    return previous == 0 || previous == LEVEL_ACTOR;
}

std::vector<WindowRect> WindowLayoutOf(const PlayList& list, std::size_t programIndex) {
    std::vector<WindowRect> rects;
    for (std::size_t w : WindowsOf(list, programIndex)) {
        const tagAreaBody& a = list[w].area;
        rects.push_back({a.LEFT, a.TOP, a.LEFT + a.WIDTH, a.TOP + a.HEIGHT});
    }
    return rects;
}

std::vector<WindowRect> AutoLayout(int width, int height, int count) {
    std::vector<WindowRect> rects;
    if (count < 1) return rects;
    // Two windows on a screen at most 16 wide and taller than 8 become rows split at height/2;
    // e.g. 16x32 gives rows 0-16 and 16-32.
    if (count == 2 && width <= 16 && height > 8) {
        const int c = height / 2;
        rects.push_back({0, 0, width, c});
        rects.push_back({0, c, width, height});
        return rects;
    }
    // e.g. width 100 with 3 windows gives 33, rounded down to 32, so columns start at 0, 32 and 64
    // and the last one ends at 100.
    int b = (width / count) / 8 * 8;
    if (b == 0) b = 8;
    int edge = 0;
    for (int k = 0; k < count; ++k) {
        // Clamping to width collapses surplus columns at the right edge; e.g. width 16 with 4
        // windows uses b=8 and yields 0-8, 8-16, 16-16, 16-16.
        const int left = std::min(edge, width);
        const int right = k == count - 1 ? width : std::min(edge + b, width);
        rects.push_back({left, 0, std::max(right, left), height});
        edge += b;
    }
    return rects;
}

bool FitWindowsToScreen(PlayList& list, const tagScreenInfo& screen) {
    // Other screen types are left untouched and report no change.
    if (!IsKestrelType(screen.TYPE)) return false;
    const int sw = screen.WIDTH;
    const int sh = screen.HEIGHT;
    bool changed = false;
    for (tagPrgItem& e : list) {
        if (e.level != LEVEL_AREA) continue;
        tagAreaBody& a = e.area;
        // A window that only overhangs is shifted left to an offset rounded down to a multiple of
        // 8; e.g. screen 64, width 20, left 50 gives left 40.
        if (a.WIDTH > sw) {
            a.WIDTH = static_cast<std::uint16_t>(sw);
            a.LEFT = 0;
            changed = true;
        } else if (a.LEFT + a.WIDTH > sw) {
            a.LEFT = static_cast<std::int16_t>((sw - a.WIDTH) / 8 * 8);
            changed = true;
        }
        // Height follows the same rule without the rounding to 8.
        if (a.HEIGHT > sh) {
            a.HEIGHT = static_cast<std::uint16_t>(sh);
            a.TOP = 0;
            changed = true;
        } else if (a.TOP + a.HEIGHT > sh) {
            a.TOP = static_cast<std::int16_t>(sh - a.HEIGHT);
            changed = true;
        }
    }
    return changed;
}

} // namespace lumivo
