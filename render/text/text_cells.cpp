/*
 * Moves text-mode cells between three forms: a TextCells copy, a content block (a three-byte head
 * holding a little-endian count and the cell size, then the cells), and a ".fxt" file (a
 * seven-byte magic naming the cell size, then the raw cells). Import reads the start of the file,
 * parses it, rebuilds the block bytes with blockBytes and stores them in the item's block, making
 * a block of the default capacity when there is none. Export goes the other way, through
 * readBlockCells and formatFxt. At each step the block's capacity limits how many cells are kept.
 */
#include "render/text/text_cells.h"

#include "base/texts.h"
#include "playbill/prg_item.h"

#include <algorithm>

namespace lumivo::textmode {

TextCells::TextCells(int cellSize, std::span<const uint8_t> cellBytes) {
    // An invalid size returns early and keeps the default state: cellSize_ 3 and no bytes, so
    // count() is 0.
    if (cellSize != 3 && cellSize != 6) return;
    cellSize_ = cellSize;
    // A trailing partial cell is dropped. For example, 10 bytes of size 3 keep 9 bytes, which is
    // three cells.
    const std::size_t whole = cellBytes.size() / this->cellBytes() * this->cellBytes();
    bytes_.assign(cellBytes.begin(), cellBytes.begin() + static_cast<std::ptrdiff_t>(whole));
}

std::vector<uint8_t> TextCells::blockBytes() const {
    // The count is clamped to what the u16 head can hold. A count of 70000 writes the head FF FF,
    // and only the first 65535 cells follow it.
    const auto cells = static_cast<std::size_t>(std::min(count(), 0xFFFF));
    std::vector<uint8_t> out{static_cast<uint8_t>(cells & 0xFF), static_cast<uint8_t>(cells >> 8),
                             static_cast<uint8_t>(cellSize_)};
    out.insert(out.end(), bytes_.begin(),
               bytes_.begin() + static_cast<std::ptrdiff_t>(cells * cellBytes()));
    return out;
}

BlockCells readBlockCells(const ContentBlock* block, TextCells& out) {
    // Reset first, so every failure return leaves out empty.
    out = TextCells();
    if (!block || block->capacity() < kBlockHeadBytes) return BlockCells::NoBlock;
    const int cellSize = block->at(2);
    if (cellSize != 3 && cellSize != 6) return BlockCells::BadCellSize;
    const std::size_t size = static_cast<std::size_t>(cellSize);
    const std::size_t declared = block->at(0) | std::size_t{block->at(1)} << 8;
    // For example, 100 declared cells of size 3 in a block of capacity 153 give min(100, 150 / 3)
    // = 50 cells.
    const std::size_t cells = std::min(declared, (block->capacity() - kBlockHeadBytes) / size);
    // The block stores fewer bytes than its capacity when it was read short: the rest is zero.
    std::vector<uint8_t> bytes(cells * size, 0);
    const auto stored = block->bytes();
    if (stored.size() > kBlockHeadBytes) {
        // Only the stored bytes are copied, up to the cells kept. Stored bytes beyond cells * size
        // are ignored.
        const std::size_t n = std::min(bytes.size(), stored.size() - kBlockHeadBytes);
        std::copy_n(stored.begin() + kBlockHeadBytes, n, bytes.begin());
    }
    out = TextCells(cellSize, bytes);
    return BlockCells::Read;
}

bool parseFxt(std::span<const uint8_t> bytes, std::size_t room, TextCells& out) {
    if (bytes.size() < kFxtMagicBytes) return false;
    const std::string_view magic(reinterpret_cast<const char*>(bytes.data()), kFxtMagicBytes);
    int cellSize = 0;
    if (magic == kFxtMagic3)
        cellSize = 3;
    else if (magic == kFxtMagic6)
        cellSize = 6;
    else
        return false;
    const auto body = bytes.subspan(kFxtMagicBytes);
    // The count comes from the body length cut to room. The constructor then drops any partial
    // trailing cell.
    out = TextCells(cellSize, body.first(std::min(body.size(), room)));
    return true;
}

std::string formatFxt(const TextCells& cells) {
    if (cells.cellSize() != 3 && cells.cellSize() != 6) return {};
    std::string out(cells.cellSize() == 3 ? kFxtMagic3 : kFxtMagic6);
    const auto b = cells.bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    return out;
}

Status importFxt(const std::string& path, tagPrgItem& item) {
    const std::size_t capacity =
        item.contentBlock ? item.contentBlock->capacity() : ContentBlock::kNewCapacity;
    // When the capacity cannot hold even the head, room is 0, and parsing succeeds with no cells.
    const std::size_t room = capacity > kBlockHeadBytes ? capacity - kBlockHeadBytes : 0;
    std::string bytes;
    TextCells cells;
    // The read asks for at most the magic plus room bytes, so a longer file is cut to what the
    // block can hold.
    if (!readFileStart(path, kFxtMagicBytes + room, bytes) ||
        !parseFxt({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, room, cells))
        return Status::failure(LocalText(text::kFxtFormatIncorrect));
    const auto block = cells.blockBytes();
    // The block is touched only after reading and parsing have both succeeded, so a failure leaves
    // the item as it was.
    if (item.contentBlock)
        item.contentBlock->assign(block);
    else
        item.contentBlock = std::make_unique<ContentBlock>(capacity, block);
    return Status::success();
}

Status exportFxt(const std::string& path, const tagPrgItem& item) {
    TextCells cells;
    switch (readBlockCells(item.contentBlock.get(), cells)) {
    case BlockCells::NoBlock:
        return Status::failure("the item has no text-mode content: nothing written");
    case BlockCells::BadCellSize:
        return Status::failure("the item's cell size is neither 3 nor 6: nothing written");
    case BlockCells::Read:
        break;
    }
    // The writer's own error text is appended in parentheses, and its error number is passed on.
    if (const Status written = writeFileAtomically(path, formatFxt(cells)); !written)
        return Status::failure(LocalText(text::kFxtCreateFailed) + " (" + written.error + ")",
                               written.errorNumber);
    return Status::success();
}

} // namespace lumivo::textmode
