// lumivo-cli render and text import/export, run as the real binary over real files.
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using test::runCli;
using test::TempDir;

// Builds an item's content block in the layout the export check below reads back. It is a
// three-byte header whose first byte is the text length cast to one byte, then three bytes per
// character: the attribute, a zero and the character. For "AB" with attr 0x10 that is {2, 0, 3,
// 0x10, 0, 'A', 0x10, 0, 'B'}.
std::vector<uint8_t> textBlock(std::string_view text, uint8_t attr) {
    std::vector<uint8_t> b{static_cast<uint8_t>(text.size()), 0, 3};
    for (char c : text)
        b.insert(b.end(), {attr, 0, static_cast<uint8_t>(c)});
    return b;
}

// A 64 x 16 window on an ASCII screen: 0 program, 1 window, 2 a text item of three 8-dot
// lines in pages, 3 the same as a horizontal scroll, 4 a rich-text item.
std::string writePlaybill(const TempDir& dir) {
    // FONTLIB picks the ASCII dot fonts, and the 64 x 16 size is the page extent that the renders
    // of elements 2 and 3 report.
    tagScreenInfo screen;
    screen.TYPE = 6;
    screen.FONTLIB = kFontAscii;
    screen.WIDTH = 64;
    screen.HEIGHT = 16;
    PlayList list;
    list.push_back(NewElement(LEVEL_PROGRAM, &screen));
    list.push_back(NewElement(LEVEL_AREA, &screen));
    tagPrgItem text = NewElement(LEVEL_ACTOR, &screen, {0, 0, 0});
    text.contentBlock->assign(textBlock("AB CD\r\nEF\r\nGH", 0x10));
    list.push_back(text);
    // Element 3 is element 2 again with SHOWTYPE 11, so both hold the same thirteen cells and
    // differ only in how they are paged.
    text.actor.SHOWTYPE = 11;
    list.push_back(text);
    list.push_back(NewElement(LEVEL_ACTOR, &screen, {1, 0, 0}));
    Renumber(list);
    const std::string path = (dir / "text.lpl").string();
    // A failed save is only recorded here and the path is still returned, so the test then fails
    // on the CLI's exit code.
    EXPECT_EQ(SaveListToFile(path, list, screen), SaveResult::Written);
    return path;
}

// Expected JSON for one rendered page: its width and height, the index of the first text cell it
// shows, a zero delay and whether it is the blank page.
nlohmann::json pageJson(int pw, int ph, int start, bool blank = false) {
    return {{"extent", {pw, ph}}, {"start", start}, {"delay", 0}, {"blank", blank}};
}

TEST(CliRender, WritesThePagesOfAnItem) {
    TempDir dir;
    const std::string playbill = writePlaybill(dir);
    auto r = runCli(
        {"render", "--playbill", playbill, "--element", "2", "--out", (dir / "pages").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    // The text is thirteen cells, "AB CD\r\nEF\r\nGH". Two 8-dot lines fit in 16 rows, so page one
    // starts at cell 0 and holds "AB CD" and "EF". Page two starts at cell 11, the 'G'.
    EXPECT_EQ(j["pages"], nlohmann::json::array({pageJson(64, 16, 0), pageJson(64, 16, 11)}));
    Surface page;
    ASSERT_TRUE(readPicture((dir / "pages" / "page-0000.ppm").string(), page));
    EXPECT_EQ(page.width(), 64);
    EXPECT_EQ(page.height(), 16);
    // Surface(64, 16) stands for the empty page here, so this only proves some ink was drawn.
    EXPECT_NE(page, Surface(64, 16)); // red letters on black
    EXPECT_TRUE(std::filesystem::exists(dir / "pages" / "page-0001.ppm"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pages" / "page-0002.ppm"));

    // The horizontal scroll: one line a page, as wide as its text, then the blank page.
    r = runCli(
        {"render", "--playbill", playbill, "--element", "3", "--out", (dir / "scroll").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    // The three lines start at cells 0, 7 and 11. The widths 30 and 12 are five and two characters
    // at six dots each, and the last page is the full-window blank one.
    EXPECT_EQ(j["pages"], nlohmann::json::array({pageJson(30, 16, 0), pageJson(12, 16, 7),
                                                 pageJson(12, 16, 11), pageJson(64, 16, 0, true)}));
    // --pages 2 cuts the four scroll pages to two, both in the JSON and in the files written.
    r = runCli({"render", "--playbill", playbill, "--element", "3", "--pages", "2", "--out",
                (dir / "two").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["pages"].size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "two" / "page-0002.ppm"));
}

TEST(CliRender, Refusals) {
    TempDir dir;
    const std::string playbill = writePlaybill(dir);
    const std::string out = (dir / "out").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* error;
    };
    // Each case gives extra arguments, the exit code wanted and, for code 1, a piece of the error
    // text; code 2 cases check only the code. The playbill holds elements 0 to 4, so 9 is past its
    // end.
    const Case cases[] = {
        {"a window", {"--playbill", playbill, "--element", "1"}, 1, "not a play item"},
        {"past the list", {"--playbill", playbill, "--element", "9"}, 1, "no element 9"},
        {"no file", {"--playbill", (dir / "none.lpl").string(), "--element", "2"}, 1, ""},
        {"no pages", {"--playbill", playbill, "--element", "2", "--pages", "0"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out", out});
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // A refusal prints nothing on standard output, whatever its exit code.
        EXPECT_TRUE(r.out.empty());
        if (c.exitCode == 1) {
            // rfind from position 0 is a starts-with test, so the message must begin with "error:
            // ".
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        }
    }
    // No refused run, the argument error included, may create the output directory.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The preview draws text with the fonts of the playbill screen's character set.
TEST(CliRender, PreviewShowsTextItems) {
    TempDir dir;
    const std::string playbill = writePlaybill(dir);
    const auto r = runCli({"--data", (dir / "data").string(), "preview", "--playbill", playbill,
                           "--screen", "1", "--mode", "item", "--element", "2", "--ms", "200",
                           "--frame-ms", "100", "--out", (dir / "frames").string()});
    // The preview runs 200 ms in 100 ms frames under the --data directory, and frame-0001 is read
    // from the frames it wrote.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Surface frame;
    ASSERT_TRUE(readPicture((dir / "frames" / "frame-0001.ppm").string(), frame));
    // Each pixel adds 1 when it is pure red, the colour the letters come out in; more than 20
    // shows drawn text rather than a stray dot.
    int red = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            red += frame.pixel(x, y) == Rgb{255, 0, 0};
    EXPECT_GT(red, 20);
}

TEST(CliText, ImportPrintsCellsAndExportWritesThem) {
    TempDir dir;
    // The length 14 is passed explicitly because the literal holds a zero byte, where the C-string
    // constructor would stop.
    test::writeFile(dir / "a.fxt", std::string("FXT0100\x12\x00H\x30\xb0\xa1\x99", 14));
    auto r = runCli({"text", "import", (dir / "a.fxt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json::parse(R"({"cell_size": 3, "count": 2, "cells": [
                  {"code": 72, "attribute": 18, "color": 255},
                  {"code": 45217, "attribute": 48, "color": 65535}]})"));
    // A file with this header is refused with exit code 1 and the reader's own message on standard
    // error.
    test::writeFile(dir / "b.fxt", "FXT0300abc");
    r = runCli({"text", "import", (dir / "b.fxt").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("File format incorrect, can't read text."), std::string::npos) << r.err;

    const std::string playbill = writePlaybill(dir);
    r = runCli({"text", "export", "--playbill", playbill, "--element", "2", "--out",
                (dir / "out.fxt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count is the thirteen characters of element 2, line breaks included.
    EXPECT_EQ(nlohmann::json::parse(r.out)["count"], 13);
    // The exported file is "FXT0100" followed by each character's three bytes, the same cells
    // textBlock wrote but without its three-byte header.
    std::string expected = "FXT0100";
    for (char c : std::string("AB CD\r\nEF\r\nGH"))
        expected += std::string{'\x10', '\0', c};
    EXPECT_EQ(test::readFile(dir / "out.fxt"), expected);
    // Rich text is not text-mode content.
    r = runCli({"text", "export", "--playbill", playbill, "--element", "4", "--out",
                (dir / "rich.fxt").string()});
    // Element 4 holds rich text, so export fails and must leave no file behind.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "rich.fxt"));
}

} // namespace
} // namespace lumivo
