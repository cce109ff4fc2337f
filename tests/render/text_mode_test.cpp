// Text mode: cells, line breaking, placement, drawing and the content source, with the
// controller fonts of the application folder.
#include "controller/fonts/font_library.h"
#include "playbill/prg_item.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "render/text/text_cells.h"
#include "render/text/text_mode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lumivo::textmode {
namespace {

// Sizes as the font table gives them: code 0 is 6 x 8 for ASCII, 2 is 8 x 16 (16 x 16 for
// two-byte codes).
constexpr uint8_t kSize8 = 0;
constexpr uint8_t kSize16 = 2;

// 3-byte cells from text: each byte one cell, a byte of 0x80 or more and the next one a two-byte
// code; '\t' carries its alignment in `tabAttr`.
TextCells cells3(std::string_view text, uint8_t attr = kSize8, uint8_t tabAttr = 0) {
    std::vector<uint8_t> b;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80 && i + 1 < text.size()) {
            b.insert(b.end(), {attr, c, static_cast<uint8_t>(text[++i])});
            continue;
        }
        b.insert(b.end(), {c == '\t' ? tabAttr : attr, 0, c});
    }
    return TextCells(3, b);
}

// The drawable characters of each line.
std::vector<std::string> lineTexts(const TextCells& cells, const PageLayout& page) {
    std::vector<std::string> out;
    for (const TextLine& l : page.lines) {
        std::string s;
        for (int i = l.first; i < l.first + l.count; ++i)
            if (cells.code(i) >= 32 && cells.code(i) < 128) s += static_cast<char>(cells.code(i));
        out.push_back(s);
    }
    return out;
}

// Every page of the text, as lines.
std::vector<std::vector<std::string>> allPages(const TextCells& cells, const PageFrame& frame,
                                               const CDotFont& font) {
    std::vector<std::vector<std::string>> pages;
    int start = 0, align = frame.initialAlign();
    const int end = textEnd(cells);
    for (int guard = 0; guard < 1000; ++guard) {
        const PageLayout p = layoutPage(cells, start, end, align, frame, font);
        if (p.lines.empty()) break;
        pages.push_back(lineTexts(cells, p));
        if (p.ended) break;
        EXPECT_GT(p.next, start);
        start = p.next;
        align = p.alignAfter;
    }
    return pages;
}

PageFrame frame(int w, int h, int mode = 0, uint32_t txt2img = 0) {
    PageFrame f;
    f.width = w;
    f.height = h;
    f.layoutMode = mode;
    f.txt2img = txt2img;
    return f;
}

uint32_t align(int a) {
    return static_cast<uint32_t>(a) << 16;
}
uint32_t spacing(int s) {
    return static_cast<uint32_t>(s) << 20;
}

class TextModeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    void SetUp() override { select(kCharsetAscii); }
    void TearDown() override { ReleaseFontLibrary(); }
    // The fonts of the application folder, which the build writes beside the test programs.
    const CDotFont& select(int charset) {
        SelectFontLibrary(6, charset);
        font_ = CurrentFontLibrary();
        return *font_;
    }
    const CDotFont& font() const { return *font_; }

private:
    std::shared_ptr<CDotFont> font_;
};

// ---- line breaking

struct BreakCase {
    const char* name;
    std::string text;
    uint8_t attr;
    PageFrame frame;
    std::vector<std::vector<std::string>> pages;
};

TEST_F(TextModeTest, BreaksLinesAndPages) {
    const std::string many(200, 'x');
    std::string hundredLines;
    for (int i = 0; i < 130; ++i)
        hundredLines += "1\r";
    const BreakCase cases[] = {
        {"blank line dropped", "AB\r\n\r\nC", kSize8, frame(64, 32), {{"AB", "C"}}},
        {"leading breaks swallowed", "\r\n\r\nAB", kSize8, frame(64, 32), {{"AB"}}},
        {"word wraps whole", "AB CD", kSize8, frame(24, 32), {{"AB ", "CD"}}},
        {"long word broken at W", "ABCDEFGH", kSize8, frame(24, 32), {{"ABCD", "EFGH"}}},
        {"digits break anywhere", "12 3456", kSize8, frame(24, 32), {{"12 3", "456"}}},
        {"page holds what fits", "A\nB\nC", kSize8, frame(24, 16), {{"A", "B"}, {"C"}}},
        {"spacing counts between lines",
         "A\nB\nC",
         kSize8,
         frame(24, 17, 0, spacing(1)),
         {{"A", "B"}, {"C"}}},
        {"spacing that leaves no room",
         "A\nB",
         kSize8,
         frame(24, 16, 0, spacing(1)),
         {{"A"}, {"B"}}},
        {"taller glyph than window", "AB", kSize8, frame(8, 1), {{"A"}, {"B"}}},
        {"wider glyph than window", "AB", kSize16, frame(4, 16), {{"A"}, {"B"}}},
        {"horizontal scroll: one line", "AB CD\nEF", kSize8, frame(64, 32, 1), {{"AB CD"}, {"EF"}}},
        {"horizontal scroll: wraps at W", "AB CD", kSize8, frame(24, 32, 1), {{"AB "}, {"CD"}}},
        {"code 0 ends the text",
         std::string("AB\nC\0D\nE", 8),
         kSize8,
         frame(64, 8),
         {{"AB"}, {"C"}}},
        {"trailing control cells make no page", "AB\n\a\t", kSize8, frame(64, 8), {{"AB"}}},
        {"at most 128 lines",
         hundredLines,
         kSize8,
         frame(8, 4000),
         {std::vector<std::string>(128, "1"), std::vector<std::string>(2, "1")}},
        {"long text", many, kSize8, frame(600, 8), {{many.substr(0, 100)}, {many.substr(100)}}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allPages(cells3(c.text, c.attr), c.frame, font()), c.pages);
    }
}

TEST_F(TextModeTest, TwoByteCodesAreOneCellEach) {
    const CDotFont& gb = select(kCharsetGb2312);
    // Two GB2312 characters of 16 x 16 and two letters of 8 x 16 in 32 dots: the word wraps.
    const TextCells cells = cells3("\xB0\xA1\xB0\xA2GB", kSize16);
    ASSERT_EQ(cells.count(), 4);
    EXPECT_EQ(cells.code(0), 0xB0A1);
    const PageLayout p = layoutPage(cells, 0, 4, 0, frame(32, 32), gb);
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0].count, 2);
    EXPECT_EQ(p.lines[0].width, 32);
    EXPECT_EQ(p.lines[1].width, 16);
}

// ---- placement

struct PlaceCase {
    const char* name;
    std::string text;
    PageFrame frame;
    std::vector<std::pair<int, int>> origins;
    int extentWidth, extentHeight;
};

TEST_F(TextModeTest, PlacesLinesByAlignmentAndMode) {
    // "AB" is 12 x 8, "C" 6 x 8 at size code 0.
    const PlaceCase cases[] = {
        {"top left", "AB\nC", frame(40, 30), {{0, 0}, {0, 8}}, 40, 30},
        {"centre centre",
         "AB\nC",
         frame(40, 30, 0, align(kAlignHCentre | kAlignVCentre)),
         {{14, 7}, {17, 15}},
         40,
         30},
        {"right bottom",
         "AB\nC",
         frame(40, 30, 0, align(kAlignRight | kAlignBottom)),
         {{28, 14}, {34, 22}},
         40,
         30},
        {"bottom with spacing",
         "AB\nC",
         frame(40, 30, 0, align(kAlignBottom) | spacing(3)),
         {{0, 11}, {0, 22}},
         40,
         30},
        {"horizontal scroll: centred, left, extent = line",
         "AB",
         frame(40, 30, 1, align(kAlignRight | kAlignBottom)),
         {{0, 11}},
         12,
         30},
        {"vertical scroll: top, extent to last line + spacing",
         "AB\nC",
         frame(40, 30, 2, align(kAlignHCentre | kAlignBottom) | spacing(2)),
         {{14, 0}, {17, 10}},
         40,
         20},
        {"glyph wider than the window: extent stays inside", "A", frame(4, 8, 1), {{0, 0}}, 4, 8},
        {"vertical scroll: extent stops at H",
         "AB\nC\nD\nE",
         frame(40, 30, 2, spacing(2)),
         {{0, 0}, {0, 10}, {0, 20}},
         40,
         30},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TextCells cells = cells3(c.text);
        const PageLayout layout =
            layoutPage(cells, 0, cells.count(), c.frame.initialAlign(), c.frame, font());
        const PagePlacement place = placeLines(layout, c.frame);
        std::vector<std::pair<int, int>> origins;
        for (const auto& o : place.origins)
            origins.emplace_back(o.x, o.y);
        EXPECT_EQ(origins, c.origins);
        EXPECT_EQ(place.extentWidth, c.extentWidth);
        EXPECT_EQ(place.extentHeight, c.extentHeight);
    }
}

TEST_F(TextModeTest, AlignmentCellsHoldForTheFollowingPages) {
    // Page 1 starts left; its second line brings a right alignment (attribute 0x20 -> 2) that
    // the page keeps (its first line decides) but the next page starts with.
    const TextCells cells = cells3("A\n\tB\nC", kSize8, 0x20);
    const PageFrame f = frame(30, 16);
    const PageLayout one = layoutPage(cells, 0, cells.count(), 0, f, font());
    EXPECT_EQ(one.align, kAlignLeft);
    EXPECT_EQ(one.alignAfter, kAlignRight);
    ASSERT_FALSE(one.ended);
    const PageLayout two = layoutPage(cells, one.next, cells.count(), one.alignAfter, f, font());
    EXPECT_EQ(lineTexts(cells, two), std::vector<std::string>{"C"});
    EXPECT_EQ(placeLines(two, f).origins.at(0).x, 24);
}

TEST_F(TextModeTest, ControlCellsTakeNoRoom) {
    // A stray control cell (code 5) must not push right-aligned text off the edge.
    const TextCells cells = cells3("A\x05"
                                   "B");
    const PageLayout p = layoutPage(cells, 0, 3, kAlignRight, frame(30, 8), font());
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0].width, 12);
    EXPECT_EQ(placeLines(p, frame(30, 8)).origins.at(0).x, 18);
}

// ---- cells and drawing

TEST_F(TextModeTest, CellAccessorsOfBothSizes) {
    const TextCells three(3, std::vector<uint8_t>{0x7A, 0xB0, 0xA1, 0x12, 0, 'A', 0xFF});
    ASSERT_EQ(three.count(), 2); // the odd byte is not a cell
    EXPECT_EQ(three.code(0), 0xB0A1);
    EXPECT_EQ(three.attribute(0), 0x7A);
    EXPECT_EQ(three.color(0), 0xFFFFFFu);
    EXPECT_EQ(three.color(1), 0x0000FFu); // bit 4: red
    const TextCells six(6, std::vector<uint8_t>{1, 2, 3, 0x45, 0, 'Z'});
    ASSERT_EQ(six.count(), 1);
    EXPECT_EQ(six.code(0), 'Z');
    EXPECT_EQ(six.attribute(0), 0x45);
    EXPECT_EQ(six.color(0), 0x030201u);
    PageFrame f = frame(8, 8, 0, 5u << 28);
    EXPECT_EQ(measureAttribute(three, 0, f), 0x52u); // size 2, style from TXT2IMG
    EXPECT_EQ(drawAttribute(three, 0, f), 0x5Au);    // plus bit 3
    EXPECT_EQ(measureAttribute(six, 0, f), 0x45u);   // its own style bits
    EXPECT_EQ(TextCells(4, std::vector<uint8_t>(8, 1)).count(), 0);
}

// Colour of the top-left pixel of a page with one space cell.
Rgb spacePixel(const CDotFont& font, uint8_t attr, uint32_t background) {
    const TextCells cells = cells3(" ", attr);
    PageFrame f = frame(8, 8);
    f.background = background;
    ContentPage page;
    drawPage(cells, layoutPage(cells, 0, 1, 0, f, font), f, font, page);
    return page.image.pixel(0, 0);
}

TEST_F(TextModeTest, BackgroundRules) {
    const uint32_t blue = 0xFF0000;
    // A space shows the background; bit 3 inverts the cell onto black, so it shows the ink.
    EXPECT_EQ(spacePixel(font(), 0x10, blue), (Rgb{0, 0, 255}));
    EXPECT_EQ(spacePixel(font(), 0x18, blue), (Rgb{255, 0, 0}));
    // Ink the colour of the background is drawn on black, so it stays visible.
    EXPECT_EQ(spacePixel(font(), 0x40, blue), (Rgb{0, 0, 0}));
    // A 6-byte cell brings its own colour; its bit 3 inverts the same way.
    const TextCells six(6, std::vector<uint8_t>{10, 20, 30, 0x08, 0, ' '});
    PageFrame sixFrame = frame(8, 8);
    ContentPage sixPage;
    drawPage(six, layoutPage(six, 0, 1, 0, sixFrame, font()), sixFrame, font(), sixPage);
    EXPECT_EQ(sixPage.image.pixel(5, 7), (Rgb{10, 20, 30}));
    EXPECT_EQ(sixPage.image.pixel(6, 0), Rgb{}); // past the 6-dot cell
    // Right of the cell, the page keeps the background.
    const TextCells cells = cells3(" ", 0x40);
    PageFrame f = frame(16, 8);
    f.background = blue;
    ContentPage page;
    drawPage(cells, layoutPage(cells, 0, 1, 0, f, font()), f, font(), page);
    EXPECT_EQ(page.image.pixel(10, 0), (Rgb{0, 0, 255}));
}

// The page as the plain way makes it: background everywhere, then every glyph on top.
Surface referencePage(const TextCells& cells, const PageLayout& layout, const PageFrame& f,
                      const CDotFont& font) {
    std::vector<uint32_t> px(static_cast<size_t>(f.width * f.height), f.background);
    PixelTarget target{px.data(), f.width, f.height, f.width};
    const PagePlacement place = placeLines(layout, f);
    for (size_t n = 0; n < layout.lines.size(); ++n) {
        int x = place.origins[n].x;
        for (int i = layout.lines[n].first; i < layout.lines[n].first + layout.lines[n].count;
             ++i) {
            if (cells.code(i) < 32) continue;
            const uint32_t attr = drawAttribute(cells, i, f);
            const uint32_t ink = cells.color(i);
            font.DrawGlyph(target, x, place.origins[n].y, cells.code(i), attr, ink,
                           (attr & 8) || ink == f.background ? 0 : f.background);
            x += font.GlyphWidth(cells.code(i), measureAttribute(cells, i, f));
        }
    }
    Surface s(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            s.setPixel(x, y, rgbFromColorRef(px[static_cast<size_t>(y * f.width + x)]));
    return s;
}

TEST_F(TextModeTest, DrawsWhatTheGlyphsAndBackgroundMake) {
    // Mixed sizes on one line (the gap under the lower glyphs), inverted and uncoloured cells,
    // two-byte codes, codes no font holds, a control cell, and sizes that are not multiples of 4.
    std::vector<uint8_t> b;
    const uint8_t attrs[] = {0x12, 0x20, 0x3B, 0x41, 0x70, 0x08, 0x13, 0x00};
    const uint16_t codes[] = {'W', 'i', 0xB0A1, 'g', ' ', 0xFFFF, 'Q', 5, '.', 0xA1A1, '\r', 'x'};
    for (int i = 0; i < 40; ++i) {
        const uint16_t code = codes[static_cast<size_t>(i) % std::size(codes)];
        b.insert(b.end(), {attrs[static_cast<size_t>(i) % std::size(attrs)],
                           static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    }
    const TextCells cells(3, b);
    for (int charset : {kCharsetAscii, kCharsetGb2312, kCharsetExtendedAscii}) {
        const CDotFont& f = select(charset);
        for (int mode = 0; mode < 3; ++mode) {
            for (const uint32_t txt2img : {0u, align(kAlignHCentre | kAlignVCentre) | spacing(3),
                                           align(kAlignRight | kAlignBottom) | (2u << 28)}) {
                for (const uint32_t background : {0u, 0x0000FFu, 0x123456u}) {
                    PageFrame fr = frame(61, 45, mode, txt2img);
                    fr.background = background;
                    int start = 0;
                    for (int page = 0; page < 20 && start < cells.count(); ++page) {
                        SCOPED_TRACE(testing::Message() << "charset " << charset << " mode " << mode
                                                        << " txt2img " << txt2img << " background "
                                                        << background << " page " << page);
                        const PageLayout l =
                            layoutPage(cells, start, cells.count(), fr.initialAlign(), fr, f);
                        if (l.lines.empty()) break;
                        ContentPage drawn;
                        drawPage(cells, l, fr, f, drawn);
                        ASSERT_EQ(drawn.image, referencePage(cells, l, fr, f));
                        start = l.next;
                    }
                }
            }
        }
    }
}

// ---- the content source

tagPrgItem textItem(const TextCells& cells, uint16_t effect = 0, uint32_t txt2img = 0) {
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr);
    item.actor.ACTTYPE = ACT_TEXT;
    item.actor.SHOWTYPE = effect;
    item.actor.TXT2IMG = static_cast<int32_t>(txt2img);
    item.contentBlock =
        std::make_unique<ContentBlock>(ContentBlock::kNewCapacity, cells.blockBytes());
    return item;
}

struct Played {
    int result = 0;
    std::vector<int> starts;
    std::vector<bool> blanks;
};

Played play(const tagPrgItem& item, int w, int h) {
    auto source = makeContentSource(item);
    Played p;
    p.result = source->load(item, w, h, 119);
    if (p.result == kLoadNothing) return p;
    for (int guard = 0; guard < 100; ++guard) {
        EXPECT_EQ(source->page().image.width(), w);
        EXPECT_EQ(source->page().image.height(), h);
        p.starts.push_back(source->page().startPosition);
        p.blanks.push_back(source->page().blank);
        if (!source->nextPage()) break;
    }
    return p;
}

TEST_F(TextModeTest, SourcePlaysPagesInOrder) {
    // Four single-letter lines, two to a 16-dot page.
    const TextCells cells = cells3("A\nB\nC\nD");
    Played p = play(textItem(cells), 24, 16);
    EXPECT_EQ(p.result, kLoadPages);
    EXPECT_EQ(p.starts, (std::vector<int>{0, 4}));
    // "Scroll up" (10) lays out one column and ends with the blank page.
    p = play(textItem(cells, 10), 24, 16);
    EXPECT_EQ(p.starts, (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(p.blanks, (std::vector<bool>{false, false, true}));
    // A rightward scroll (15, continuous: no blank page) plays the last page first.
    p = play(textItem(cells3("AB CD EF"), 15), 18, 8);
    EXPECT_EQ(p.starts, (std::vector<int>{6, 3, 0}));
}

TEST_F(TextModeTest, BadContentEndsCleanly) {
    // No block, no cells, a cell size of 4: nothing loads.
    tagPrgItem item = textItem(cells3(""));
    EXPECT_EQ(play(item, 16, 8).result, kLoadNothing);
    item.contentBlock.reset();
    EXPECT_EQ(play(item, 16, 8).result, kLoadNothing);
    item.contentBlock = std::make_unique<ContentBlock>(
        ContentBlock::kNewCapacity, std::vector<uint8_t>{2, 0, 4, 0x10, 0, 'A', 0x10, 0, 'B'});
    EXPECT_EQ(play(item, 16, 8).result, kLoadNothing);
    // A count far past the stored bytes: the stored cells play, the zeros after them end it.
    item.contentBlock = std::make_unique<ContentBlock>(
        ContentBlock::kNewCapacity,
        std::vector<uint8_t>{0xFF, 0xFF, 3, 0x10, 0, 'A', 0x10, 0, 'B'});
    Played p = play(item, 8, 8);
    EXPECT_EQ(p.result, kLoadPages);
    EXPECT_EQ(p.starts, (std::vector<int>{0, 1}));
    // A count past the block's capacity is cut to it.
    TextCells fromBlock;
    ContentBlock small(12, std::vector<uint8_t>{0xFF, 0xFF, 3});
    ASSERT_EQ(readBlockCells(&small, fromBlock), BlockCells::Read);
    EXPECT_EQ(fromBlock.count(), 3);
    // Codes no font holds draw as empty cells; a window of 8 x 1 still pages through.
    for (int charset : {kCharsetAscii, kCharsetGb2312, kCharsetBig5, kCharsetExtendedAscii}) {
        SCOPED_TRACE(charset);
        select(charset);
        const TextCells odd(3, std::vector<uint8_t>{0x17, 0xFF, 0xFF, 0x07, 0x00, 0xFF, 0x12, 0xA1,
                                                    0x00, 0x7F, 0x7F, 0x7F});
        p = play(textItem(odd, 12), 8, 1);
        EXPECT_EQ(p.result, kLoadPages);
        EXPECT_FALSE(p.starts.empty());
    }
}

TEST_F(TextModeTest, ColourKeyAndFontLess) {
    tagPrgItem item = textItem(cells3("A"));
    item.actor.TRANSP = 0x80;
    auto source = makeContentSource(item);
    ASSERT_EQ(source->load(item, 8, 8, 119), kLoadPages);
    EXPECT_EQ(source->colorKey(), 0x000000);
    item.actor.TRANSP = 0;
    ASSERT_EQ(source->load(item, 8, 8, 119), kLoadPages);
    EXPECT_EQ(source->colorKey(), -1);
    // Without a font library there is nothing to draw with.
    ReleaseFontLibrary();
    EXPECT_EQ(source->load(item, 8, 8, 119), kLoadNothing);
}

} // namespace
} // namespace lumivo::textmode
