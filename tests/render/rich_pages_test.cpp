// Rich-text pages: the cuts on hand-made lines, then whole documents typeset into small
// windows with what each page must show.
#include "render/gui_session.h"
#include "render/picture_io.h"
#include "render/renderers.h"
#include "render/rich/rich_text_source.h"
#include "support/test_support.h"

#include <QTextDocument>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace lumivo;
using namespace lumivo::rich;

TEST(RichCut, CutsLinesIntoPages) {
    // Four lines of a document; the last one starts at x 5 and runs past the window.
    const std::vector<LineBox> lines = {
        {0, 0, 50, 10}, {0, 10, 70, 20}, {0, 20, 30, 30}, {5, 30, 100, 40}};
    struct Case {
        const char* name;
        int cut, height, offset;
        std::vector<LineBox> pages;
    } cases[] = {
        // Whole lines while they fit 25 rows below the page's first top; rights end at 64.
        {"pages", kCutPages, 25, 0, {{0, 0, 64, 20}, {0, 20, 64, 40}}},
        {"pages, one line each",
         kCutPages,
         12,
         0,
         {{0, 0, 50, 10}, {0, 10, 64, 20}, {0, 20, 30, 30}, {0, 30, 64, 40}}},
        {"column", kCutColumn, 16, 0, {{0, 0, 64, 16}, {0, 16, 64, 32}, {0, 32, 64, 40}}},
        {"column with an offset cuts as without",
         kCutColumn,
         16,
         15,
         {{0, 0, 64, 16}, {0, 16, 64, 32}, {0, 32, 64, 40}}},
        {"pieces of window width",
         kCutPieces,
         16,
         0,
         {{0, 0, 50, 10},
          {0, 10, 64, 20},
          {64, 10, 70, 20},
          {0, 20, 30, 30},
          {5, 30, 69, 40},
          {69, 30, 100, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutDocument(lines, 64, c.height, c.cut, c.offset).pages, c.pages);
    }
    // The column's offset moves the lines down instead (bottoms kept inside the document); the
    // line pushed past the end goes, and the pages are drawn without an offset.
    const DocumentCut moved = cutDocument(lines, 64, 16, kCutColumn, 15);
    EXPECT_EQ(moved.offset, 0);
    EXPECT_EQ(moved.lines,
              (std::vector<LineBox>{{0, 15, 50, 25}, {0, 25, 70, 35}, {0, 35, 30, 40}}));
    // A line taller than the window is a page of its own; an empty line gives no piece.
    EXPECT_EQ(cutDocument({{0, 0, 10, 100}}, 64, 32, kCutPages, 0).pages,
              (std::vector<LineBox>{{0, 0, 10, 100}}));
    EXPECT_TRUE(cutDocument({{3, 0, 3, 10}}, 64, 32, kCutPieces, 0).pages.empty());
    EXPECT_TRUE(cutDocument({}, 64, 32, kCutPages, 0).pages.empty());
}

TEST(RichCut, OptionsAndCutTypes) {
    const RichOptions none = RichOptions::fromTxt2Img(0);
    EXPECT_EQ(none.pitch, 16);
    EXPECT_EQ(none.offset, 0);
    EXPECT_FALSE(none.fixedPitch);
    const RichOptions all = RichOptions::fromTxt2Img(0x01050018);
    EXPECT_EQ(all.pitch, 24);
    EXPECT_EQ(all.offset, 5);
    EXPECT_TRUE(all.fixedPitch);
    struct {
        uint16_t effect;
        int cut;
    } cases[] = {{0, kCutPages},   {10, kCutColumn}, {11, kCutPieces},         {12, kCutPieces},
                 {14, kCutPieces}, {15, kCutPieces}, {53, kCutPages},          {54, kCutPages},
                 {64, kCutPages},  {1, kCutPages},   {0x8000 | 11, kCutPieces}};
    for (const auto& c : cases)
        EXPECT_EQ(cutTypeOf(c.effect), c.cut) << c.effect;
}

// ---------------------------------------------------------------------------------------------

constexpr int kW = 64, kH = 32;
constexpr uint32_t kBlue = 0xFF0000; // 0x00BBGGRR
const Rgb kBlueRgb{0, 0, 255};

// Three short lines of 12-point DejaVu Sans: each about 19 rows, so one line per 32-row page.
const std::string kThreeLines = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
                                "\\f0\\fs24 Abc\\par Def\\par Ghi\\par}";

tagPrgItem richItem(const std::string& rtf, uint16_t effect = 0, int32_t txt2img = 0) {
    tagPrgItem item(LEVEL_ACTOR);
    item.actor.ACTTYPE = ACT_RICHTEXT;
    item.actor.SHOWTYPE = effect;
    item.actor.TXT2IMG = txt2img;
    item.actor.BGCOLOR = kBlue;
    std::vector<uint8_t> block(4);
    const auto n = static_cast<uint32_t>(rtf.size() + 1);
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    block.insert(block.end(), rtf.begin(), rtf.end());
    block.push_back(0);
    item.contentBlock = std::make_unique<ContentBlock>(ContentBlock::kNewCapacity, block);
    return item;
}

std::vector<ContentPage> allPages(ContentSource& source, const tagPrgItem& item, int w = kW,
                                  int h = kH) {
    std::vector<ContentPage> pages;
    if (source.load(item, w, h, 119) != kLoadPages) return pages;
    pages.push_back(source.page());
    while (source.nextPage())
        if (!source.page().blank) pages.push_back(source.page());
    return pages;
}

// Rows [top, bottom) of the page that hold anything but the colour.
std::pair<int, int> inkRows(const Surface& s, Rgb background) {
    int top = -1, bottom = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (!(s.pixel(x, y) == background)) {
                if (top < 0) top = y;
                bottom = y + 1;
                break;
            }
    return {top, bottom};
}

std::vector<LineBox> typesetLines(const std::string& rtf, int width) {
    RichTextLayout layout;
    EXPECT_TRUE(layout.load({reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()}));
    return layout.typeset(width);
}

class RichPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

TEST_F(RichPagesTest, PagesOfWholeLinesNeverShowTheNextLine) {
    const std::vector<LineBox> lines = typesetLines(kThreeLines, kW + 5);
    ASSERT_EQ(lines.size(), 3u);
    const int lineHeight = lines[0].height();
    ASSERT_GT(lineHeight, kH / 2); // the premise: two lines do not fit a page
    ASSERT_LE(lineHeight, kH);
    RichTextSource source;
    const std::vector<ContentPage> pages = allPages(source, richItem(kThreeLines));
    ASSERT_EQ(pages.size(), 3u);
    for (const ContentPage& p : pages) {
        EXPECT_EQ(p.image.width(), kW);
        EXPECT_EQ(p.image.height(), kH);
        EXPECT_EQ(p.extentHeight, (lineHeight + 7) / 8 * 8);
        EXPECT_EQ(p.extentWidth % 8, 0);
        EXPECT_LE(p.extentWidth, kW);
        const auto [top, bottom] = inkRows(p.image, kBlueRgb);
        EXPECT_GE(top, 0) << "the line shows";
        EXPECT_LE(bottom, lineHeight) << "nothing below the page's own line";
        EXPECT_EQ(p.image.pixel(kW - 1, kH - 1), kBlueRgb);
    }
    EXPECT_EQ(source.colorKey(), -1);
}

// The layout is 5 pixels wider than the window; a right-aligned line still ends inside it
// (it used to lose its last pixels past the window's edge).
TEST_F(RichPagesTest, RightAlignedLinesEndInsideTheWindow) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
                            "\\f0\\fs20 l\\par\\qr right\\par}";
    const std::vector<LineBox> lines = typesetLines(rtf, kW + 5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].left, 0);
    EXPECT_LE(lines[1].right, kW);
    EXPECT_GE(lines[1].right, kW - 2);
    RichTextSource source;
    const auto pages = allPages(source, richItem(rtf), kW, 48);
    ASSERT_EQ(pages.size(), 1u);
    bool inkAtRight = false;
    for (int y = 0; y < 48; ++y)
        for (int x = kW - 4; x < kW; ++x)
            inkAtRight = inkAtRight || !(pages[0].image.pixel(x, y) == kBlueRgb);
    EXPECT_TRUE(inkAtRight);
}

// A line taller than the window is a page of its own; its extent stays inside the page.
TEST_F(RichPagesTest, TallLineKeepsTheExtentInsideThePage) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
                            "\\f0\\fs120 A\\par}";
    ASSERT_GT(typesetLines(rtf, kW + 5)[0].height(), kH);
    RichTextSource source;
    const auto pages = allPages(source, richItem(rtf));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].extentHeight, kH);
    EXPECT_LE(pages[0].extentWidth, kW);
}

TEST_F(RichPagesTest, OffsetMovesTheTextUp) {
    RichTextSource source;
    const auto plain = allPages(source, richItem(kThreeLines));
    const auto moved = allPages(source, richItem(kThreeLines, 0, 2 << 16));
    ASSERT_EQ(plain.size(), moved.size());
    const auto [top0, bottom0] = inkRows(plain[0].image, kBlueRgb);
    const auto [top1, bottom1] = inkRows(moved[0].image, kBlueRgb);
    ASSERT_GE(top0, 2);
    EXPECT_EQ(top1, top0 - 2);
    EXPECT_LE(bottom1, bottom0 - 2);
}

TEST_F(RichPagesTest, ScrollUpCutsAColumnOfWindowHeight) {
    const std::vector<LineBox> lines = typesetLines(kThreeLines, kW + 5);
    const int documentHeight = lines.back().bottom - lines.front().top;
    RichTextSource source;
    const auto pages = allPages(source, richItem(kThreeLines, 10));
    ASSERT_EQ(static_cast<int>(pages.size()), (documentHeight + kH - 1) / kH);
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        EXPECT_EQ(pages[i].extentHeight, kH);
    EXPECT_EQ(pages.back().extentHeight,
              (documentHeight - (static_cast<int>(pages.size()) - 1) * kH + 7) / 8 * 8);
}

TEST_F(RichPagesTest, HorizontalScrollsCutLinesIntoCentredPieces) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
                            "\\f0\\fs24 The quick brown fox jumps over the lazy dog\\par}";
    const std::vector<LineBox> lines = typesetLines(rtf, 30000);
    ASSERT_EQ(lines.size(), 1u);
    const int pieces = (lines[0].width() + kW - 1) / kW;
    ASSERT_GE(pieces, 4);
    RichTextSource left, right;
    const auto leftward = allPages(left, richItem(rtf, 11));
    const auto rightward = allPages(right, richItem(rtf, 12));
    ASSERT_EQ(static_cast<int>(leftward.size()), pieces);
    ASSERT_EQ(rightward.size(), leftward.size());
    for (size_t i = 0; i < leftward.size(); ++i) {
        SCOPED_TRACE(i);
        // The rightward scroll shows the last piece first.
        EXPECT_EQ(rightward[i].image, leftward[leftward.size() - 1 - i].image);
        const int width = i + 1 < leftward.size() ? kW : lines[0].width() - (pieces - 1) * kW;
        EXPECT_EQ(leftward[i].extentWidth, (width + 7) / 8 * 8);
        EXPECT_EQ(leftward[i].extentHeight,
                  std::min(kH, (std::max(lines[0].height(),
                                         (kH - lines[0].height()) / 2 + lines[0].height()) +
                                7) /
                                   8 * 8));
    }
    const auto [top, bottom] = inkRows(leftward[0].image, kBlueRgb);
    const int down = (kH - lines[0].height()) / 2;
    EXPECT_GE(top, down);
    EXPECT_LE(bottom, down + lines[0].height());
}

TEST_F(RichPagesTest, FixedPitchShowsEveryLineInBands) {
    // Five lines, a pitch of 16 in a 32-row window: two bands a page, three pages, the last
    // with one band. Lines are about 19 rows, so pages of whole lines would hold one line
    // each and five pages would be cut: the bands decide the pages, not those boxes.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}"
                            "\\f0\\fs24 A\\par B\\par C\\par D\\par E\\par}";
    RichTextSource source;
    const auto pages = allPages(source, richItem(rtf, 0, 0x01000010));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].extentHeight, 32);
    EXPECT_EQ(pages[1].extentHeight, 32);
    EXPECT_EQ(pages[2].extentHeight, 16);
    for (const ContentPage& p : pages) {
        const auto [top, bottom] = inkRows(p.image, kBlueRgb);
        EXPECT_GE(top, 0);
        EXPECT_LE(bottom, p.extentHeight);
    }
    // A pitch larger than the window still shows one line a page.
    const auto tall = allPages(source, richItem(rtf, 0, 0x01000000 | 40));
    EXPECT_EQ(tall.size(), 5u);
}

TEST_F(RichPagesTest, DocumentsTakeTheWindowsBackgroundAndNegative) {
    test::TempDir dir;
    const std::string path = (dir / "doc.RTF").string();
    std::ofstream(path, std::ios::binary) << kThreeLines;
    tagPrgItem doc(LEVEL_ACTOR);
    doc.actor.ACTTYPE = ACT_OFFICE;
    std::snprintf(doc.actor.MEDIA, sizeof doc.actor.MEDIA, "%s", path.c_str());
    doc.actor.BGCOLOR = kBlue; // not used by documents
    doc.actor.TRANSP = 0x80;

    RichTextSource source;
    auto pages = allPages(source, doc);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].image.pixel(kW - 1, kH - 1), (Rgb{255, 255, 255})) << "white at first";
    EXPECT_EQ(source.colorKey(), -1);

    doc.actor.NEGATIVE = 1;
    pages = allPages(source, doc);
    EXPECT_EQ(pages[0].image.pixel(kW - 1, kH - 1), (Rgb{0, 0, 0})) << "inverted";

    // After a rich-text item the window's documents take that item's background.
    tagPrgItem rich = richItem(kThreeLines);
    rich.actor.NEGATIVE = 1; // rich-text items are never inverted
    rich.actor.TRANSP = 0x90;
    pages = allPages(source, rich);
    EXPECT_EQ(pages[0].image.pixel(kW - 1, kH - 1), kBlueRgb);
    EXPECT_EQ(source.colorKey(), 0xFF0000);
    doc.actor.NEGATIVE = 0;
    pages = allPages(source, doc);
    EXPECT_EQ(pages[0].image.pixel(kW - 1, kH - 1), kBlueRgb);
}

TEST_F(RichPagesTest, NothingToShowLoadsNothing) {
    RichTextSource source;
    tagPrgItem noBlock = richItem(kThreeLines);
    noBlock.contentBlock.reset();
    tagPrgItem notRtf = richItem("plain words");
    tagPrgItem emptyBlock = richItem("");
    emptyBlock.contentBlock = std::make_unique<ContentBlock>();
    tagPrgItem missingFile(LEVEL_ACTOR);
    missingFile.actor.ACTTYPE = ACT_OFFICE;
    std::snprintf(missingFile.actor.MEDIA, sizeof missingFile.actor.MEDIA, "/nonexistent/a.rtf");
    tagPrgItem docFile(LEVEL_ACTOR);
    docFile.actor.ACTTYPE = ACT_OFFICE;
    std::snprintf(docFile.actor.MEDIA, sizeof docFile.actor.MEDIA, "/etc/hostname.doc");
    for (const tagPrgItem* item : {&noBlock, &notRtf, &emptyBlock, &missingFile, &docFile})
        EXPECT_EQ(source.load(*item, kW, kH, 119), kLoadNothing);
    EXPECT_EQ(source.load(richItem(kThreeLines), 0, kH, 119), kLoadNothing);
}

TEST_F(RichPagesTest, RegisteredForRichTextAndDocuments) {
    registerBuiltInRenderers();
    const tagPrgItem item = richItem(kThreeLines);
    auto source = makeContentSource(item);
    EXPECT_EQ(source->load(item, kW, kH, 119), kLoadPages);
}

// Writes pages of Latin and Chinese rich text as PPM pictures into $LUMIVO_RICH_PICTURES, for
// a person to look at; without that variable it does nothing.
TEST_F(RichPagesTest, PicturesForALook) {
    const char* out = std::getenv("LUMIVO_RICH_PICTURES");
    if (!out) GTEST_SKIP() << "set LUMIVO_RICH_PICTURES to a folder to get the pictures";
    const std::string latin =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman DejaVu Serif;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;}"
        "\\pard\\qc\\f0\\fs20\\cf1 Red \\b bold\\b0\\par\\pard\\cf2\\i italic\\i0\\cf3\\ul  und"
        "\\ulnone\\par\\qr\\f1\\fs16\\cf3 right\\par}";
    const std::string chinese =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"
        "\\pard\\f0\\fs24\\cf1\\'c4\\'e3\\'ba\\'c3\\cf2\\'d6\\'d0\\'ce\\'c4\\'c4\\'e3\\'ba\\'c3"
        "\\par\\qc\\fs32\\cf1\\'d6\\'d0\\'ce\\'c4\\par}";
    struct Shot {
        const char* name;
        const std::string* rtf;
        uint16_t effect;
        int w, h;
    } shots[] = {{"latin_pages", &latin, 0, 64, 32},      {"latin_pieces", &latin, 11, 64, 32},
                 {"chinese_pages", &chinese, 0, 64, 32},  {"chinese_column", &chinese, 10, 64, 32},
                 {"chinese_right", &chinese, 12, 64, 32}, {"latin_wide", &latin, 0, 128, 64}};
    for (const Shot& s : shots) {
        tagPrgItem item = richItem(*s.rtf, s.effect);
        item.actor.BGCOLOR = 0;
        RichTextSource source;
        const auto pages = allPages(source, item, s.w, s.h);
        for (size_t i = 0; i < pages.size(); ++i)
            ASSERT_TRUE(writePpm(std::string(out) + "/" + s.name + "_" + std::to_string(i) + ".ppm",
                                 pages[i].image));
    }
}

} // namespace
