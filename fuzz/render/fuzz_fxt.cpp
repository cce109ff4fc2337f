// ".fxt" files from outside, and the text-mode pages of whatever cells they hold. The window
// size, effect and character set come from a hash of the input, so every file is also played.
#include "controller/fonts/font_library.h"
#include "playbill/prg_item.h"
#include "render/text/text_cells.h"
#include "render/text/text_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

uint64_t fnv(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    using namespace lumivo::textmode;
    static const bool selected = [] {
        SelectFontLibrary(6, kCharsetGb2312);
        return true;
    }();
    (void)selected;
    static const std::unique_ptr<CDotFont> libraries[] = {
        CreateFontLibrary(6, kCharsetAscii, FontFolder()),
        CreateFontLibrary(6, kCharsetBig5, FontFolder()),
        CreateFontLibrary(6, kCharsetShiftJis, FontFolder()),
        CreateFontLibrary(6, kCharsetExtendedAscii, FontFolder()),
        CreateFontLibrary(6, kCharsetKsc5601, FontFolder()),
    };

    const std::size_t room = ContentBlock::kNewCapacity - kBlockHeadBytes;
    TextCells cells;
    if (!parseFxt({data, size}, room, cells)) return 0;
    // What was read is written back as it was, cut to the room and to whole cells.
    const std::string again = formatFxt(cells);
    const std::size_t body = std::min(size - kFxtMagicBytes, room);
    if (again.size() != kFxtMagicBytes + body / static_cast<size_t>(cells.cellSize()) *
                                             static_cast<size_t>(cells.cellSize()) ||
        std::memcmp(again.data(), data, again.size()) != 0)
        std::abort();

    const uint64_t h = fnv(data, size);
    const int width = 8 * static_cast<int>(1 + h % 8);
    const int height = static_cast<int>(1 + (h >> 8) % 48);
    static constexpr uint16_t kEffects[] = {0, 10, 11, 12, 14, 15, 53, 64, 0x8000};
    const uint16_t effect = kEffects[(h >> 16) % std::size(kEffects)];

    // The whole source with the current (GB2312) library.
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr);
    item.actor.ACTTYPE = ACT_TEXT;
    item.actor.SHOWTYPE = effect;
    item.actor.TXT2IMG = static_cast<int32_t>(h >> 24);
    item.actor.BGCOLOR = static_cast<uint32_t>(h >> 40) & 0xFFFFFF;
    item.contentBlock =
        std::make_unique<ContentBlock>(ContentBlock::kNewCapacity, cells.blockBytes());
    TextModeSource source;
    if (source.load(item, width, height, 119) != 0) {
        for (int n = 0; n < 300; ++n) {
            const ContentPage& p = source.page();
            if (p.image.width() != width || p.image.height() != height || p.extentWidth < 0 ||
                p.extentWidth > width || p.extentHeight < 0 || p.extentHeight > height)
                std::abort();
            if (!source.nextPage()) break;
        }
    }

    // Layout and drawing with another character set.
    const CDotFont& font = *libraries[(h >> 32) % std::size(libraries)];
    PageFrame frame;
    frame.width = width;
    frame.height = height;
    frame.layoutMode = static_cast<int>((h >> 36) % 3);
    frame.txt2img = static_cast<uint32_t>(h >> 24);
    const int end = textEnd(cells);
    int start = 0, align = frame.initialAlign();
    for (int n = 0; n < 300 && start < end; ++n) {
        const PageLayout layout = layoutPage(cells, start, end, align, frame, font);
        if (layout.lines.empty()) break;
        if (layout.next <= start) std::abort(); // every page moves on
        ContentPage page;
        drawPage(cells, layout, frame, font, page);
        if (layout.ended) break;
        start = layout.next;
        align = layout.alignAfter;
    }
    return 0;
}
