// Plain text files as pages: line breaking by advance width, the page filling rule, "Scroll up"
// carrying a cut line, rightward scrolls last page first, and files that give no page.
#include "controller/fonts/font_library.h"
#include "playbill/prg_item.h"
#include "render/gui_session.h"
#include "render/logfont.h"
#include "render/textfile/text_file_source.h"
#include "screens/screen_info.h"
#include "support/test_support.h"

#include <QFontMetrics>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lumivo {
namespace {

class TextFilePages : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        font_ = DefaultFont("DejaVu Sans");
        font_.height = -12;
        lineHeight_ = QFontMetrics(fontFromLogFont(font_)).height();
        ASSERT_GT(lineHeight_, 0);
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    tagPrgItem item(const std::string& path, uint16_t showType = 1) const {
        tagPrgItem i = NewElement(LEVEL_ACTOR, nullptr);
        i.actor.ACTTYPE = ACT_TEXTFILE;
        SetFieldText(i.actor.MEDIA, path);
        i.actor.SHOWTYPE = showType;
        i.actor.FNTCOLOR = 0x00FFFFFF;
        i.actor.LOGFONT = font_;
        return i;
    }

    // Every page of the item, as the player asks for them (the blank page after a plain scroll
    // is not counted).
    std::vector<Surface> pages(const tagPrgItem& i, int width, int height, int* result = nullptr) {
        auto source = makeTextFileSource();
        const int r = source->load(i, width, height, 119);
        if (result) *result = r;
        std::vector<Surface> out;
        if (r == 0) return out;
        do {
            if (source->page().blank) break;
            EXPECT_EQ(source->page().extentWidth, width);
            EXPECT_EQ(source->page().extentHeight, height);
            out.push_back(source->page().image);
        } while (out.size() < 10000 && source->nextPage());
        return out;
    }

    // Whether any pixel of rows [top, bottom) is lit.
    static bool inkIn(const Surface& page, int top, int bottom) {
        for (int y = std::max(0, top); y < std::min(bottom, page.height()); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != Rgb{}) return true;
        return false;
    }

    test::TempDir dir_;
    tagLogFont font_{};
    int lineHeight_ = 0;
};

TEST_F(TextFilePages, EmptyLineKeepsTheHeightOfASpace) {
    const auto p = pages(item(write("a.txt", "Ag\r\n\r\nAg\r\n")), 200, 4 * lineHeight_ + 2);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(inkIn(p[0], 0, lineHeight_));
    EXPECT_FALSE(inkIn(p[0], lineHeight_ + 1, 2 * lineHeight_ - 1));
    EXPECT_TRUE(inkIn(p[0], 2 * lineHeight_, 3 * lineHeight_));
}

TEST_F(TextFilePages, LinesPerPageFollowTheStopRule) {
    // A line is drawn while y plus the previous line's height stays below H - 1.
    const std::string six = "1\n2\n3\n4\n5\n6\n";
    const struct {
        int height;
        size_t pages;
    } cases[] = {
        {3 * lineHeight_ + 1, 3}, // two lines a page
        {3 * lineHeight_ + 2, 2}, // three lines a page
        {1, 6},                   // lower than a line: still one line a page
    };
    for (const auto& c : cases)
        EXPECT_EQ(pages(item(write("n.txt", six)), 100, c.height).size(), c.pages) << c.height;
}

TEST_F(TextFilePages, LongLinesBreakByAdvanceWidth) {
    const QFontMetrics m(fontFromLogFont(font_));
    const int w = m.horizontalAdvance(QStringLiteral("W"));
    // Three W fit in 3w + 1: "WWWWWWW" becomes WWW / WWW / W, one display line each.
    const auto p = pages(item(write("w.txt", "WWWWWWW")), 3 * w + 1, lineHeight_ + 1);
    EXPECT_EQ(p.size(), 3u);
    // A character wider than the window alone keeps a line of its own.
    EXPECT_EQ(pages(item(write("w1.txt", "WWW")), 1, lineHeight_ + 1).size(), 3u);
}

TEST_F(TextFilePages, ScrollUpCarriesTheCutLine) {
    // Two and a half lines a page: the third line is cut and goes on at the next page's top.
    const int h = 2 * lineHeight_ + lineHeight_ / 2;
    const auto plain = pages(item(write("s.txt", "A\nB\nC\nD\n"), 1), 60, h);
    const auto up = pages(item(write("s.txt", "A\nB\nC\nD\n"), 10), 60, h);
    ASSERT_EQ(plain.size(), up.size());
    ASSERT_GE(up.size(), 2u);
    EXPECT_TRUE(inkIn(up[0], 2 * lineHeight_, h));     // the cut line at the bottom
    EXPECT_FALSE(inkIn(plain[0], 2 * lineHeight_, h)); // without the scroll: nothing there
    EXPECT_TRUE(inkIn(up[1], 0, 2));                   // its lower part at the top
}

TEST_F(TextFilePages, RightwardScrollsShowTheLastPageFirst) {
    const std::string text = "1\n2\n3\n4\n5\n";
    const auto forward = pages(item(write("r.txt", text), 1), 40, lineHeight_ + 1);
    for (uint16_t effect : {uint16_t{12}, uint16_t{15}}) {
        const auto reversed = pages(item(write("r.txt", text), effect), 40, lineHeight_ + 1);
        ASSERT_EQ(reversed.size(), forward.size());
        for (size_t k = 0; k < forward.size(); ++k)
            EXPECT_EQ(reversed[k], forward[forward.size() - 1 - k]) << effect << " page " << k;
    }
}

TEST_F(TextFilePages, TwoByteCharactersStayWhole) {
    // "中文字" in the screen's character set: a two-byte character is measured and kept whole.
    const struct {
        int fontLib;
        std::string bytes;
    } cases[] = {
        {1, "\xD6\xD0\xCE\xC4\xD7\xD6"}, // GB2312
        {2, "\xA4\xA4\xA4\xE5\xA6\x72"}, // Big 5
    };
    tagLogFont cjk = DefaultFont("WenQuanYi Zen Hei");
    cjk.height = -16;
    const QFontMetrics m(fontFromLogFont(cjk));
    const int w = m.horizontalAdvance(QString::fromUtf8("\xE4\xB8\xAD"));
    const int lh = m.height();
    for (const auto& c : cases) {
        SelectFontLibrary(kScreenTypeKestrel, c.fontLib);
        tagPrgItem i = item(write("cjk.txt", c.bytes));
        i.actor.LOGFONT = cjk;
        EXPECT_EQ(pages(i, 2 * w + 1, lh + 1).size(), 2u) << c.fontLib; // 中文 / 字
        EXPECT_EQ(pages(i, 3 * w + 1, lh + 1).size(), 1u) << c.fontLib;
    }
    SelectFontLibrary(kScreenTypeKestrel, 0);
}

TEST_F(TextFilePages, FilesThatGiveNoPage) {
    const std::string fifo = (dir_ / "pipe.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder.txt");
    const std::string cases[] = {
        (dir_ / "missing.txt").string(), // missing
        write("notes.doc", "text"),      // not ".txt"
        (dir_ / "folder.txt").string(),  // a folder
        fifo,                            // a FIFO: refused, never waited on
        write("empty.txt", ""),          // nothing to show
    };
    for (const auto& path : cases) {
        int result = -1;
        EXPECT_TRUE(pages(item(path), 64, 16, &result).empty()) << path;
        EXPECT_EQ(result, 0) << path;
    }
    EXPECT_TRUE(isTextFilePath("A.TXT"));
    EXPECT_FALSE(isTextFilePath("a.txt.bak"));
}

TEST_F(TextFilePages, HostileInputStillEnds) {
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>(i * 37));
    const std::string halfPair = "abc\xB0"; // a lead byte with nothing after it
    const struct {
        const char* name;
        std::string text;
        int32_t fontHeight;
        int width, height;
    } cases[] = {
        {"binary", binary, -12, 64, 16},
        {"half pair", halfPair, -12, 64, 16},
        {"tiny window", "one two three\nfour", -12, 8, 1},
        {"font height 0", "abc\ndef", 0, 64, 16},
        {"huge font", "abc\ndef", 100000, 64, 16},
    };
    for (const auto& c : cases) {
        tagPrgItem i = item(write("h.txt", c.text));
        i.actor.LOGFONT.height = c.fontHeight;
        int result = -1;
        const auto p = pages(i, c.width, c.height, &result);
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_FALSE(p.empty()) << c.name;
        EXPECT_LT(p.size(), c.text.size() + 2) << c.name; // every page takes a line
    }
}

} // namespace
} // namespace lumivo
