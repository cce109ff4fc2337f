// Rich-text pages of RTF from outside: the first four bytes choose the window, the effect and
// the options; every page must be the window's size with its extent inside it.
#include "render/gui_session.h"
#include "render/rich/rich_text_source.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// fontconfig's font-fallback allocations are suppressed for LeakSanitizer by render's Qt
// session (render/gui_session.cpp).

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    if (size < 4 || size > 4096) return 0;
    ensureGuiApplication();
    const int width = 8 * (1 + data[0] % 16), height = 1 + data[1] % 64;
    static constexpr uint16_t kEffects[] = {0, 1, 10, 11, 12, 14, 15, 53, 64};
    tagPrgItem item(LEVEL_ACTOR);
    item.actor.ACTTYPE = ACT_RICHTEXT;
    item.actor.SHOWTYPE = kEffects[data[2] % 9];
    item.actor.TXT2IMG =
        (data[3] & 0x80 ? 0x01000000 : 0) | ((data[3] & 0x70) << 12) | (1 + (data[3] & 0x0F) * 4);
    std::vector<uint8_t> block(4);
    const auto n = static_cast<uint32_t>(size - 4);
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    block.insert(block.end(), data + 4, data + size);
    item.contentBlock = std::make_unique<ContentBlock>(ContentBlock::kReadCapacity, block);
    rich::RichTextSource source;
    if (source.load(item, width, height, 119) == kLoadNothing) return 0;
    for (int pages = 0; pages < 400; ++pages) {
        const ContentPage& p = source.page();
        if (p.image.width() != width || p.image.height() != height || p.extentWidth < 0 ||
            p.extentWidth > width || p.extentHeight < 0 || p.extentHeight > (height + 7) / 8 * 8)
            std::abort();
        if (!source.nextPage()) break;
    }
    return 0;
}
