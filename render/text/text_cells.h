#pragma once
// Text-mode content (ACT_TEXT): character cells of 3 or 6 bytes, and the ".fxt" file that
// carries them between items.
//   3-byte cell: attribute, lead byte, character byte; colour from attribute bits 4-6.
//   6-byte cell: red, green, blue, attribute, lead byte, character byte.
// The block is u16 cell count (little-endian), u8 cell size, then the cells.
#include "base/file_access.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

class ContentBlock;
struct tagPrgItem;

namespace textmode {

inline constexpr std::size_t kBlockHeadBytes = 3;

// A copy of the cells of one block; every accessor stays inside the copy.
class TextCells {
public:
    TextCells() = default;
    // The bytes are cut to whole cells. A cell size other than 3 or 6 gives no cells.
    TextCells(int cellSize, std::span<const uint8_t> cellBytes);

    int cellSize() const { return cellSize_; }
    int count() const { return static_cast<int>(bytes_.size() / cellBytes()); }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // Cell i, 0 <= i < count().
    uint16_t code(int i) const {
        const uint8_t* c = cell(i);
        return static_cast<uint16_t>(c[cellSize_ - 2] << 8 | c[cellSize_ - 1]);
    }
    uint8_t attribute(int i) const { return cell(i)[cellSize_ - 3]; }
    // 0x00BBGGRR.
    uint32_t color(int i) const {
        const uint8_t* c = cell(i);
        if (cellSize_ == 6) return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16;
        const uint8_t a = c[0];
        return ((a & 0x10) ? 0x0000FFu : 0u) | ((a & 0x20) ? 0x00FF00u : 0u) |
               ((a & 0x40) ? 0xFF0000u : 0u);
    }

    // The content block bytes: head and cells (at most 65535 cells).
    std::vector<uint8_t> blockBytes() const;

private:
    std::size_t cellBytes() const { return static_cast<std::size_t>(cellSize_); }
    const uint8_t* cell(int i) const {
        return bytes_.data() + static_cast<std::size_t>(i) * cellBytes();
    }

    int cellSize_ = 3;
    std::vector<uint8_t> bytes_;
};

enum class BlockCells {
    Read,
    NoBlock,     // no block, or not even its head
    BadCellSize, // neither 3 nor 6
};

// The cells of a text-mode block. A count larger than the block can hold is cut to what the
// block's capacity holds; bytes the block does not store read as zero.
BlockCells readBlockCells(const ContentBlock* block, TextCells& out);

// ---- ".fxt" files: a 7-byte magic, then the cells (no count)

inline constexpr std::string_view kFxtMagic3 = "FXT0100";
inline constexpr std::string_view kFxtMagic6 = "FXT0200";
inline constexpr std::size_t kFxtMagicBytes = 7;

// Reads the cells after the magic, at most `room` bytes of them (the block's room after its
// head); the count is the bytes read divided by the cell size. False for any other magic.
bool parseFxt(std::span<const uint8_t> bytes, std::size_t room, TextCells& out);
// The file bytes; empty for a cell size other than 3 or 6.
std::string formatFxt(const TextCells& cells);

// Reads a ".fxt" file into the item's content block (a new block when it has none). On failure
// the item is unchanged and the error is the "format incorrect" message.
Status importFxt(const std::string& path, tagPrgItem& item);
// Writes the item's cells. An item without text-mode cells of size 3 or 6 writes nothing and
// fails; a file that cannot be written gives the "create file error" message.
Status exportFxt(const std::string& path, const tagPrgItem& item);

} // namespace textmode
} // namespace lumivo
