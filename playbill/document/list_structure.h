#pragma once
// Structure of a play list as the tree editor sees it: blocks (an element with everything
// under it), siblings, windows of a program, the well-formedness rule, and window geometry.
#include "base/geometry.h"
#include "playbill/prg_item.h"
#include "screens/screen_info.h"

#include <cstddef>
#include <vector>

namespace lumivo {

// One past the last element of the block that starts at index (the element and every following
// element of a deeper level).
std::size_t BlockEnd(const PlayList& list, std::size_t index);
// Index of the previous / next element of the same level under the same parent, -1 for none.
std::ptrdiff_t PreviousSibling(const PlayList& list, std::size_t index);
std::ptrdiff_t NextSibling(const PlayList& list, std::size_t index);
// Index of the program / window that holds the element (itself when it is one), -1 for none.
std::ptrdiff_t ParentProgram(const PlayList& list, std::size_t index);
// Indexes of the windows of the program at programIndex.
std::vector<std::size_t> WindowsOf(const PlayList& list, std::size_t programIndex);
int CountPrograms(const PlayList& list);

// A list is well formed when it is empty or reads PROGRAM, then one or more AREA each followed by
// one or more ACTOR, then the next PROGRAM, and so on, with no element of another level.
bool IsWellFormed(const PlayList& list);

// The windows of the program at programIndex as rectangles, in window order.
std::vector<WindowRect> WindowLayoutOf(const PlayList& list, std::size_t programIndex);

// The layout used when none is given: two rows for two windows on a narrow, tall screen, else
// columns of a width that is a multiple of 8, the last one ending at the screen's right edge.
// Edges never pass the right edge, so surplus windows end up empty there.
std::vector<WindowRect> AutoLayout(int width, int height, int count);

// Brings every window inside the screen (screens of TYPE 6 or 7 only); true when any changed.
bool FitWindowsToScreen(PlayList& list, const tagScreenInfo& screen);

} // namespace lumivo
