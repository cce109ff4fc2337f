/*
 * Implements the blank-page rule of paged sources and the process-wide, mutex-guarded table of
 * renderer makers by item kind. PagedContentSource::load records the window size, whether the
 * item's effect is a plain scroll and its BGCOLOR, then hands the first page to the derived
 * loadFirst. nextPage asks produceNext, and for plain scrolls adds one blank page before reporting
 * the end. makeContentSource looks up a maker under the lock and falls back to EmptyContentSource.
 */
#include "preview/player/content_source.h"

#include "preview/effects/effect_catalog.h"

#include <map>
#include <mutex>

namespace lumivo {

int PagedContentSource::load(const tagPrgItem& item, int width, int height, uint16_t screenColor) {
    page_ = ContentPage{};
    width_ = width;
    height_ = height;
    plainScroll_ = item.level == LEVEL_ACTOR && effects::isPlainScroll(item.actor.SHOWTYPE);
    background_ = item.level == LEVEL_ACTOR ? rgbFromColorRef(item.actor.BGCOLOR) : Rgb{};
    return loadFirst(item, width, height, screenColor, page_);
}

bool PagedContentSource::nextPage() {
    // Once the blank page has been offered, the next call clears it and reports the end, so the
    // blank page comes only once.
    if (page_.blank) {
        page_ = ContentPage{};
        return false;
    }
    ContentPage next;
    if (produceNext(next)) {
        page_ = std::move(next);
        return true;
    }
    // Only plain scrolls get the extra page; it is window-sized and filled with the BGCOLOR
    // recorded at load.
    if (!plainScroll_) return false;
    page_ = ContentPage{};
    page_.image = Surface(width_, height_, background_);
    page_.extentWidth = page_.image.width();
    page_.extentHeight = page_.image.height();
    page_.blank = true;
    return true;
}

namespace {
std::mutex registryMutex;
std::map<uint16_t, ContentSourceMaker>& registry() {
    static std::map<uint16_t, ContentSourceMaker> r;
    return r;
}
ContentSourceMaker& programMaker() {
    static ContentSourceMaker m;
    return m;
}
} // namespace

void registerContentSource(uint16_t actType, ContentSourceMaker maker) {
    std::lock_guard lock(registryMutex);
    registry()[actType] = std::move(maker);
}

void unregisterContentSource(uint16_t actType) {
    std::lock_guard lock(registryMutex);
    registry().erase(actType);
}

void registerProgramContentSource(ContentSourceMaker maker) {
    std::lock_guard lock(registryMutex);
    programMaker() = std::move(maker);
}

std::unique_ptr<ContentSource> makeContentSource(const tagPrgItem& item) {
    if (item.level == LEVEL_PROGRAM) {
        std::lock_guard lock(registryMutex);
        // A maker that is unset or that returns null falls through to the EmptyContentSource
        // below.
        if (programMaker())
            if (auto source = programMaker()()) return source;
    }
    if (item.level == LEVEL_ACTOR) {
        std::lock_guard lock(registryMutex);
        const auto it = registry().find(item.actor.ACTTYPE);
        if (it != registry().end() && it->second) {
            if (auto source = it->second()) return source;
        }
    }
    return std::make_unique<EmptyContentSource>();
}

int32_t transparentColorOf(const tagPrgItem& item) {
    if (item.level != LEVEL_ACTOR || !(item.actor.TRANSP & 0x80)) return -1;
    const uint8_t t = item.actor.TRANSP;
    // Example: TRANSP 0x90 gives 0xFF0000, 0xF0 gives 0xFFFFFF, and 0x80 alone gives 0.
    return ((t & 0x10) ? 0xFF0000 : 0) | ((t & 0x20) ? 0x00FF00 : 0) | ((t & 0x40) ? 0x0000FF : 0);
}

} // namespace lumivo
