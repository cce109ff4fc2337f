#include "render/text/text_mode.h"

#include "controller/fonts/font_library.h"
#include "preview/effects/effect_catalog.h"
#include "render/picture_io.h"

#include <algorithm>

namespace lumivo::textmode {

namespace {

bool isLetter(uint16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isLineBreak(uint16_t c) {
    return c == 10 || c == 13;
}

struct Extent {
    int width = 0, height = 0;
};

// Control cells (codes below 32) are never drawn, so they take no room either: a stray one
// must not push right-aligned or centred text off its place.
Extent measure(const TextCells& cells, int i, const PageFrame& frame, const CDotFont& font) {
    const uint16_t code = cells.code(i);
    if (code < 32) return {};
    const uint32_t attr = measureAttribute(cells, i, frame);
    return {std::max(0, font.GlyphWidth(code, attr)), std::max(0, font.GlyphHeight(code, attr))};
}

struct LineBreak {
    TextLine line;
    bool holdsText = false; // any cell besides line breaks and control cells
};

// One line from cell i. `align` is the alignment in force; code-9 cells on the line change it.
LineBreak breakLine(const TextCells& cells, int i, int end, int& align, const PageFrame& frame,
                    const CDotFont& font) {
    LineBreak b;
    TextLine& line = b.line;
    line.first = i;
    line.align = align;
    while (i < end) {
        const uint16_t code = cells.code(i);
        if (isLineBreak(code)) {
            while (i < end && isLineBreak(cells.code(i)))
                ++i;
            // A break that opens the line is swallowed, so empty lines are dropped.
            if (b.holdsText) break;
            continue;
        }
        if (code == 7) {
            line.attribute = cells.attribute(i++);
            continue;
        }
        if (code == 9) {
            align = (cells.attribute(i++) >> 4) & 7;
            line.align = align;
            continue;
        }
        int tokenEnd = i + 1;
        if (isLetter(code))
            while (tokenEnd < end && isLetter(cells.code(tokenEnd)))
                ++tokenEnd;
        int taken = 0, width = 0, height = 0;
        for (int k = i; k < tokenEnd; ++k) {
            const Extent e = measure(cells, k, frame, font);
            // The first cell of a token always counts, even when it alone is wider.
            if (k > i && line.width + width + e.width > frame.width) break;
            width += e.width;
            height = std::max(height, e.height);
            ++taken;
        }
        // Word wrap: a token that does not fit whole goes to the next line, unless the line is
        // empty, where it is broken.
        if (b.holdsText && (taken < tokenEnd - i || line.width + width > frame.width)) break;
        line.width += width;
        line.height = std::max(line.height, height);
        i += taken;
        if (code >= 32) b.holdsText = true;
    }
    line.count = i - line.first;
    return b;
}

// 0x00BBGGRR pixels to R, G, B bytes.
void packRgb(const uint32_t* pixels, std::size_t count, uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = static_cast<uint8_t>(pixels[i]);
        *out++ = static_cast<uint8_t>(pixels[i] >> 8);
        *out++ = static_cast<uint8_t>(pixels[i] >> 16);
    }
}

} // namespace

uint32_t measureAttribute(const TextCells& cells, int i, const PageFrame& frame) {
    const uint32_t a = cells.attribute(i);
    if (cells.cellSize() == 6) return a & 0x77u;
    return (a & 7u) | frame.style3() << 4;
}

uint32_t drawAttribute(const TextCells& cells, int i, const PageFrame& frame) {
    const uint32_t a = cells.attribute(i);
    if (cells.cellSize() == 6) return a & 0x7Fu;
    return (a & 0x0Fu) | frame.style3() << 4;
}

int textEnd(const TextCells& cells) {
    const int n = cells.count();
    for (int i = 0; i < n; ++i)
        if (cells.code(i) == 0) return i;
    return n;
}

PageLayout layoutPage(const TextCells& cells, int start, int end, int align, const PageFrame& frame,
                      const CDotFont& font) {
    PageLayout page;
    page.start = page.next = start;
    page.alignAfter = page.align = align;
    end = std::min(end, cells.count());
    int i = std::max(0, start);
    int used = 0; // heights of the lines so far, each with the spacing
    while (i < end && static_cast<int>(page.lines.size()) < kMaxLinesPerPage) {
        int lineAlign = page.alignAfter;
        const LineBreak b = breakLine(cells, i, end, lineAlign, frame, font);
        const int after = b.line.first + b.line.count;
        if (!b.holdsText && after >= end) {
            // Only breaks and control cells up to the end: nothing to show, but consumed.
            i = after;
            page.alignAfter = lineAlign;
            break;
        }
        if (!page.lines.empty() && used + b.line.height > frame.height) break;
        page.lines.push_back(b.line);
        used += b.line.height + frame.spacing();
        i = after;
        page.alignAfter = lineAlign;
        if (frame.layoutMode == 1) break;
    }
    page.next = i;
    page.ended = page.lines.empty() || i >= end;
    if (!page.lines.empty()) page.align = page.lines.front().align;
    if (frame.layoutMode == 1) page.align &= ~3;
    if (frame.layoutMode == 2) page.align &= ~0xC;
    return page;
}

PagePlacement placeLines(const PageLayout& layout, const PageFrame& frame) {
    const int w = std::max(0, frame.width), h = std::max(0, frame.height);
    const int spacing = frame.spacing();
    PagePlacement place;
    place.extentWidth = w;
    place.extentHeight = h;
    int y = 0;
    if (frame.layoutMode == 1) {
        const int lineHeight = layout.lines.empty() ? 0 : layout.lines.front().height;
        y = lineHeight < h ? (h - lineHeight) / 2 : 0;
    } else if (!layout.lines.empty()) {
        int total = -spacing;
        for (const TextLine& l : layout.lines)
            total += l.height + spacing;
        const int vertical = layout.align & 0xC;
        if (total < h && vertical == kAlignVCentre) y = (h - total) / 2;
        if (total < h && vertical == kAlignBottom) y = h - total;
    }
    const int horizontal = layout.align & 3;
    for (const TextLine& line : layout.lines) {
        int x = 0, rightEnd = line.width;
        if (horizontal == kAlignHCentre) {
            x = line.width < w ? (w - line.width) / 2 : 0;
            rightEnd = x + line.width;
        } else if (horizontal == kAlignRight) {
            x = line.width < w ? w - line.width : 0;
            rightEnd = w;
        }
        // A glyph wider than the window does not widen the page beyond it.
        if (frame.layoutMode == 1)
            place.extentWidth = std::min(w, x + line.width);
        else
            place.extentWidth = std::min(w, std::max(place.extentWidth, rightEnd));
        if (frame.layoutMode == 2) place.extentHeight = std::min(h, y + line.height + spacing);
        place.origins.push_back({x, y});
        y += line.height + spacing;
    }
    return place;
}

void drawPage(const TextCells& cells, const PageLayout& layout, const PageFrame& frame,
              const CDotFont& font, ContentPage& page) {
    std::vector<uint32_t> scratch;
    drawPage(cells, layout, frame, font, page, scratch);
}

void drawPage(const TextCells& cells, const PageLayout& layout, const PageFrame& frame,
              const CDotFont& font, ContentPage& page, std::vector<uint32_t>& pixels) {
    const int w = std::max(0, frame.width), h = std::max(0, frame.height);
    const uint32_t pageBackground = frame.background & 0xFFFFFFu;
    // Every pixel is written once: glyph cells by the font, the rest with the background here.
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    auto fill = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)] = pageBackground;
    };
    PixelTarget target{pixels.data(), w, h, w};
    const PagePlacement place = placeLines(layout, frame);
    int above = 0; // rows above this are written
    for (std::size_t n = 0; n < layout.lines.size(); ++n) {
        const TextLine& line = layout.lines[n];
        int x = place.origins[n].x;
        const int top = place.origins[n].y, bottom = top + line.height;
        fill(0, above, w, top);
        fill(0, top, x, bottom);
        for (int i = line.first; i < line.first + line.count; ++i) {
            const uint16_t code = cells.code(i);
            if (code < 32) continue;
            const uint32_t ink = cells.color(i);
            const uint32_t attr = drawAttribute(cells, i, frame);
            // On black when the cell asks, or when the glyph would vanish into the background.
            const uint32_t background = (attr & 8u) || ink == pageBackground ? 0u : pageBackground;
            const Extent cell = measure(cells, i, frame, font);
            const int painted =
                std::max(0, font.DrawGlyph(target, x, top, code, attr, ink, background));
            // Below a glyph lower than its line, and whatever it did not paint.
            fill(x, painted > 0 ? top + cell.height : top, x + painted, bottom);
            fill(x + painted, top, x + cell.width, bottom);
            x += cell.width;
        }
        fill(x, top, w, bottom);
        above = std::max(above, bottom);
    }
    fill(0, above, w, h);

    page.image = Surface(w, h);
    packRgb(pixels.data(), pixels.size(), page.image.data());
    page.extentWidth = std::max(0, place.extentWidth);
    page.extentHeight = std::max(0, place.extentHeight);
    page.startPosition = layout.start;
    page.frameDelayMs = 0;
    page.blank = false;
}

// ---- TextModeSource

TextModeSource::TextModeSource() = default;
TextModeSource::~TextModeSource() = default;

int TextModeSource::loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                              ContentPage& first) {
    font_.reset();
    cells_ = TextCells();
    reversed_.clear();
    nextReversed_ = 0;
    progress_ = 0;
    ended_ = true;
    colorKey_ = transparentColorOf(item);
    if (item.level != LEVEL_ACTOR) return kLoadNothing;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        int64_t{width} * height > kMaxPicturePixels)
        return kLoadNothing;
    font_ = CurrentFontLibrary();
    if (!font_) return kLoadNothing;
    if (readBlockCells(item.contentBlock.get(), cells_) != BlockCells::Read) return kLoadNothing;

    frame_.width = width;
    frame_.height = height;
    frame_.layoutMode = effects::layoutMode(item.actor.SHOWTYPE);
    frame_.txt2img = static_cast<uint32_t>(item.actor.TXT2IMG);
    frame_.background = item.actor.BGCOLOR & 0xFFFFFFu;
    end_ = textEnd(cells_);
    align_ = frame_.initialAlign();
    ended_ = false;
    rightward_ = effects::isRightwardScroll(item.actor.SHOWTYPE);
    if (rightward_) {
        // Every page start is known before the first page shows (each page takes at least
        // one cell, so this ends); the pages themselves are drawn one at a time.
        int start = 0, align = align_;
        while (start < end_) {
            const PageLayout l = layoutPage(cells_, start, end_, align, frame_, *font_);
            if (l.lines.empty()) break;
            reversed_.push_back({start, align});
            if (l.ended) break;
            start = l.next;
            align = l.alignAfter;
        }
        std::reverse(reversed_.begin(), reversed_.end());
    }
    return makePage(first) ? kLoadPages : kLoadNothing;
}

bool TextModeSource::produceNext(ContentPage& next) {
    return makePage(next);
}

bool TextModeSource::makePage(ContentPage& page) {
    if (ended_ || !font_) return false;
    int start = progress_, align = align_;
    if (rightward_) {
        if (nextReversed_ >= reversed_.size()) {
            ended_ = true;
            return false;
        }
        start = reversed_[nextReversed_].start;
        align = reversed_[nextReversed_].align;
        ++nextReversed_;
    }
    const PageLayout layout = layoutPage(cells_, start, end_, align, frame_, *font_);
    if (layout.lines.empty()) {
        ended_ = true;
        return false;
    }
    drawPage(cells_, layout, frame_, *font_, page, scratch_);
    if (rightward_) {
        ended_ = nextReversed_ >= reversed_.size();
    } else {
        progress_ = layout.next;
        align_ = layout.alignAfter;
        ended_ = layout.ended;
    }
    return true;
}

} // namespace lumivo::textmode
