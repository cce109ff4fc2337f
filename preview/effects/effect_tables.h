#pragma once
// Fixed orders of the cell and dissolve effects.
#include <array>
#include <cstdint>

namespace lumivo::effects {

struct Cell {
    uint8_t col, row;
};

// "Mosaic(large)": step n reveals entry n of an 8 x 8 grid.
const std::array<Cell, 64>& mosaicOrder();
// "Slewing out": entry n is the cell of step n (n = 1..63; entry 0 and the 64th cell are the
// final copy's). Entry 0 is unused.
const std::array<Cell, 64>& outwardSpiral();
// "Slewing in": step n reveals entry n - 1.
const std::array<Cell, 64>& inwardSpiral();
// The dissolve phases 0..31 of "Drop down" (first 768 entries) and "Mosaic(small)".
const std::array<uint8_t, 1024>& phaseTable();

} // namespace lumivo::effects
