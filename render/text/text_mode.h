#pragma once
// Text mode (ACT_TEXT): character cells drawn with the controller's dot-matrix font of the
// screen's character set, broken into lines and pages for one window.
#include "preview/player/content_source.h"
#include "render/text/text_cells.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivo {

class CDotFont;

namespace textmode {

// Alignment byte: bits 0-1 horizontal, bits 2-3 vertical.
enum Align : int {
    kAlignLeft = 0,
    kAlignHCentre = 1,
    kAlignRight = 2,
    kAlignTop = 0,
    kAlignVCentre = 4,
    kAlignBottom = 8,
};

inline constexpr int kMaxLinesPerPage = 128;

// What one page is laid out for.
struct PageFrame {
    int width = 0, height = 0;
    int layoutMode = 0;      // 0 pages, 1 one line (horizontal scrolls), 2 one column
    uint32_t txt2img = 0;    // TXT2IMG: alignment bits 16-19, spacing 20-23, style 28-30
    uint32_t background = 0; // BGCOLOR, 0x00BBGGRR

    int spacing() const { return static_cast<int>((txt2img >> 20) & 0xF); }
    int initialAlign() const { return static_cast<int>((txt2img >> 16) & 0xF); }
    uint32_t style3() const { return (txt2img >> 28) & 7u; } // style bits of 3-byte cells
};

struct TextLine {
    int first = 0; // first cell
    int count = 0; // cells, control cells included
    int width = 0;
    int height = 0;     // the tallest glyph
    int align = 0;      // alignment in force for the line
    int attribute = -1; // attribute of the line's code-7 cell, -1 for none (not drawn)
};

struct PageLayout {
    std::vector<TextLine> lines;
    int start = 0;      // first cell of the page
    int next = 0;       // first cell after it
    int alignAfter = 0; // alignment in force at `next`
    int align = 0;      // the page's alignment (its first line's, cleared as the mode asks)
    bool ended = false; // no page follows
};

// The glyph attribute a cell is measured with (size and style) and drawn with (plus bit 3).
uint32_t measureAttribute(const TextCells& cells, int i, const PageFrame& frame);
uint32_t drawAttribute(const TextCells& cells, int i, const PageFrame& frame);

// Breaks the lines of the page that starts at cell `start` with `align` in force. `end` is where
// the text ends (the count, or the first cell of code 0). No lines when start >= end.
PageLayout layoutPage(const TextCells& cells, int start, int end, int align, const PageFrame& frame,
                      const CDotFont& font);

// Where the lines of a laid-out page go, and the page's extent.
struct PagePlacement {
    struct Origin {
        int x = 0, y = 0;
    };
    std::vector<Origin> origins; // one per line: its top-left corner
    int extentWidth = 0, extentHeight = 0;
};
PagePlacement placeLines(const PageLayout& layout, const PageFrame& frame);

// Draws a laid-out page: the image (frame.width x frame.height) and its extent.
void drawPage(const TextCells& cells, const PageLayout& layout, const PageFrame& frame,
              const CDotFont& font, ContentPage& page);
// The same, drawing through `scratch`, which keeps its memory from page to page.
void drawPage(const TextCells& cells, const PageLayout& layout, const PageFrame& frame,
              const CDotFont& font, ContentPage& page, std::vector<uint32_t>& scratch);

// Where the text ends: the first cell of code 0, else the count.
int textEnd(const TextCells& cells);

// The content source of ACT_TEXT items. Glyphs come from the current font library, taken when
// the item loads; without one nothing loads.
class TextModeSource final : public PagedContentSource {
public:
    TextModeSource();
    ~TextModeSource() override;
    int32_t colorKey() const override { return colorKey_; }

protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t screenColor,
                  ContentPage& first) override;
    bool produceNext(ContentPage& next) override;

private:
    bool makePage(ContentPage& page);

    std::shared_ptr<const CDotFont> font_;
    TextCells cells_;
    PageFrame frame_;
    int end_ = 0;
    int progress_ = 0;
    int align_ = 0;
    bool ended_ = true;
    int32_t colorKey_ = -1;
    // Rightward scrolls play their pages last first: the starts (and the alignment in force
    // there) of every page, laid out at load; the pages are drawn as they are asked for.
    struct PageStart {
        int start, align;
    };
    std::vector<PageStart> reversed_;
    std::size_t nextReversed_ = 0;
    bool rightward_ = false;
    std::vector<uint32_t> scratch_; // the page drawn at 32 bits a pixel
};

} // namespace textmode
} // namespace lumivo
