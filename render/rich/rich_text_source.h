#pragma once
// Rich-text pages: the RTF of an ACT_RICHTEXT item (its content block) or of an ".rtf" office
// document, typeset once per load and cut into window-sized pages: pages of whole lines,
// a continuous column for "Scroll up", or window-wide pieces of each line for the horizontal
// scrolls. The rightward scrolls get all their pages at load, last page first.
#include "preview/player/content_source.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

class QPainter;
class QTextDocument;

namespace lumivo::rich {

// A line's box, or a page's, in layout pixels; right and bottom are exclusive.
struct LineBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const LineBox&, const LineBox&) = default;
};

enum CutType : int {
    kCutPages = 0,  // pages of whole lines
    kCutColumn = 1, // "Scroll up": slices of window height down the document
    kCutPieces = 2, // horizontal scrolls: each line in pieces of window width
};

// 1 for "Scroll up", 2 for the horizontal scrolls, else 0.
int cutTypeOf(uint16_t showType);

// TXT2IMG of rich text: bits 0-15 the fixed line pitch (0 reads as 16), bits 16-23 the offset
// that moves the text up, bit 24 the fixed-pitch mode.
struct RichOptions {
    int pitch = 16;
    int offset = 0;
    bool fixedPitch = false;
    static RichOptions fromTxt2Img(int32_t txt2img);
};

struct DocumentCut {
    std::vector<LineBox> pages;
    std::vector<LineBox> lines;    // the lines as fixed-pitch drawing places them
    int offset = 0;                // the offset the pages are drawn with
    int left = 0;                  // the smallest line left: fixed-pitch lines start there
    std::vector<size_t> pieceLine; // pieces: the line each page comes from
};

// Cuts typeset lines into page boxes for a window of width x height.
DocumentCut cutDocument(std::vector<LineBox> lines, int width, int height, int cutType, int offset);

// The layout of one RTF document.
class RichTextLayout {
public:
    RichTextLayout();
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout&) = delete;
    RichTextLayout& operator=(const RichTextLayout&) = delete;

    bool load(std::span<const uint8_t> rtf);
    bool loaded() const { return loaded_; }
    // Typesets for a layout width and returns every line's box.
    std::vector<LineBox> typeset(int layoutWidth);
    // Draws the document with `painter` so that layout point (x, y) lands on (dx, dy) of the
    // painter's device; only `clip` (device coordinates) is painted.
    void draw(QPainter& painter, int x, int y, int dx, int dy, const LineBox& clip) const;
    QTextDocument& document() { return *doc_; }

private:
    struct BlockSpan {
        int number; // the block's number in the document
        double top, bottom;
    };
    std::unique_ptr<QTextDocument> doc_;
    bool loaded_ = false;
    std::vector<BlockSpan> blocks_; // in document order, so a page finds its blocks by search
};

class RichTextSource final : public PagedContentSource {
public:
    RichTextSource();
    ~RichTextSource() override;
    static std::unique_ptr<ContentSource> make() { return std::make_unique<RichTextSource>(); }

    int32_t colorKey() const override { return colorKey_; }

protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t screenColor,
                  ContentPage& first) override;
    bool produceNext(ContentPage& next) override;

private:
    struct Canvas;
    bool render(ContentPage& page);
    void drawPiece(size_t line, const LineBox& piece, int down, const LineBox& clip);
    void drawColumn(int x, int y, int dx, int dy, const LineBox& clip);

    std::unique_ptr<RichTextLayout> layout_; // made on first use and kept
    std::unique_ptr<Canvas> canvas_;         // the page being drawn, and a line's strip
    // The background RTF documents take: white until a rich-text item was shown, then that
    // item's BGCOLOR.
    Rgb rendererBackground_{255, 255, 255};
    Rgb background_;
    bool document_ = false; // an ".rtf" office document (inverted when NEGATIVE)
    bool negative_ = false;
    int width_ = 0, height_ = 0, cutType_ = 0;
    int32_t txt2img_ = 0;
    int32_t colorKey_ = -1;
    DocumentCut cut_;
    size_t nextPage_ = 0, nextLine_ = 0, pagesMade_ = 0;
    std::deque<ContentPage> ready_; // pages made in advance
};

} // namespace lumivo::rich
