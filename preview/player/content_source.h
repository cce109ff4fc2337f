#pragma once
// The renderer of one play item for one window, as the player sees it. Each item kind brings
// its own source and registers a factory for its kind; the player never names a renderer, so
// renderers plug in without touching it. A kind without a renderer loads as 0 (nothing).
#include "playbill/prg_item.h"
#include "preview/effects/surface.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lumivo {

// Load results.
enum ContentLoad : int {
    kLoadNothing = 0,   // nothing loaded: the effect runs over a blank page
    kLoadPages = 1,     // a normal item of one or more pages
    kLoadLive = 3,      // clocks, readings, time counters: redrawn every 250 ms
    kLoadAnimation = 4, // GIFs and movies: frame-timed
};

struct ContentPage {
    Surface image;       // the page's picture: window-sized, or the whole strip of a scroll
    int extentWidth = 0; // Pw x Ph as the effects read them
    int extentHeight = 0;
    bool blank = false;        // the extra page after a plain scroll: copies fill with BGCOLOR
    uint32_t frameDelayMs = 0; // animations: how long this frame shows
    int startPosition = 0;     // text: the page's first cell; documents: its page number
};

class ContentSource {
public:
    virtual ~ContentSource() = default;
    // Resets the source and loads `item` for a window of width x height on a screen of
    // `screenColor`; the first page is ready when the result is not 0.
    virtual int load(const tagPrgItem& item, int width, int height, uint16_t screenColor) = 0;
    // Moves to the next page; false when the item has no more.
    virtual bool nextPage() = 0;
    virtual const ContentPage& page() const = 0;
    // The item's transparent colour as 0xRRGGBB, or -1.
    virtual int32_t colorKey() const { return -1; }
};

// A source built from pages one at a time, with the blank page rule of plain scrolls: when an
// item whose effect is a plain scroll runs out of pages it offers one more, blank, page of the
// item's BGCOLOR; asking past it reports the end. Renderers derive from this.
class PagedContentSource : public ContentSource {
public:
    int load(const tagPrgItem& item, int width, int height, uint16_t screenColor) final;
    bool nextPage() final;
    const ContentPage& page() const final { return page_; }

protected:
    // Loads the item and draws its first page into `first` (which starts empty).
    virtual int loadFirst(const tagPrgItem& item, int width, int height, uint16_t screenColor,
                          ContentPage& first) = 0;
    // Draws the next page into `next`; false at the end of the content.
    virtual bool produceNext(ContentPage& next) = 0;

private:
    ContentPage page_;
    bool plainScroll_ = false;
    Rgb background_;
    int width_ = 0, height_ = 0;
};

// What plays when an item kind has no renderer: nothing loaded (result 0).
class EmptyContentSource final : public ContentSource {
public:
    int load(const tagPrgItem&, int, int, uint16_t) override { return kLoadNothing; }
    bool nextPage() override { return false; }
    const ContentPage& page() const override { return page_; }

private:
    ContentPage page_;
};

using ContentSourceMaker = std::function<std::unique_ptr<ContentSource>()>;
using ContentSourceFactory = std::function<std::unique_ptr<ContentSource>(const tagPrgItem&)>;

// The process-wide table of renderers by item kind (ACTTYPE). Register at start-up, before a
// preview runs; a later registration for the same kind replaces the earlier one.
void registerContentSource(uint16_t actType, ContentSourceMaker maker);
void unregisterContentSource(uint16_t actType);
// The renderer of PROGRAM elements (the program's background picture); none unregisters it.
void registerProgramContentSource(ContentSourceMaker maker);
// A new source for the element: for a play item the registered renderer of its kind, for a
// program the program renderer, else an EmptyContentSource.
std::unique_ptr<ContentSource> makeContentSource(const tagPrgItem& item);

// The item's transparent colour from TRANSP (bit 7 set: 255 in each component whose bit 4, 5
// or 6 is set), as 0xRRGGBB; -1 when it has none.
int32_t transparentColorOf(const tagPrgItem& item);

} // namespace lumivo
