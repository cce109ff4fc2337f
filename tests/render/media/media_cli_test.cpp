// lumivo-cli media info and render over pictures and GIFs, run as the real binary.
#include "media_fixture.h"
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using mediatest::makeGif;
using mediatest::solidFrame;
using test::runCli;
using test::TempDir;

// The palette has three entries: index 0 black, 1 red, 2 green.
const std::vector<uint32_t> kPalette{0x000000, 0xFF0000, 0x00FF00};

TEST(CliMedia, InfoOfPicturesAndGifs) {
    TempDir dir;
    test::writeFile(dir / "anim.gif",
                    makeGif(12, 6, kPalette,
                            {solidFrame(0, 0, 12, 6, 1, 0), solidFrame(0, 0, 6, 6, 2, 5),
                             solidFrame(0, 0, 6, 6, 1, 300)}));
    auto r = runCli({"media", "info", (dir / "anim.gif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Width and height are the 12 x 6 logical screen, not the 6 x 6 frames. The stored delays 0, 5
    // and 300 become 100, 50 and 2550 ms, and duration_ms is their sum, 2700.
    EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"kind", "gif"},
                                                            {"width", 12},
                                                            {"height", 6},
                                                            {"frames", 3},
                                                            {"delays_ms", {100, 50, 2550}},
                                                            {"duration_ms", 2700}}));
    mediatest::writeImage(dir / "still image.PNG", mediatest::patternImage(30, 20));
    r = runCli({"media", "info", (dir / "still image.PNG").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "picture");
    EXPECT_EQ(j["width"], 30);
    EXPECT_EQ(j["height"], 20);
    EXPECT_EQ(j["frames"], 1);
    // Damaged or missing files are errors.
    test::writeFile(dir / "clip.mp4", "x");
    test::writeFile(dir / "bad.gif", "GIF89a");
    // photo.jpeg and missing.png are never written, and bad.gif holds only a signature. Each case
    // must exit with 1, and rfind at position 0 checks that stderr begins with "error: ".
    for (const char* name : {"clip.mp4", "bad.gif", "missing.png", "photo.jpeg"}) {
        r = runCli({"media", "info", (dir / name).string()});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    }
    // A movie that is not one: the error names the file (movies are reported by the video side).
    r = runCli({"media", "info", (dir / "clip.mp4").string()});
    EXPECT_NE(r.err.find("clip.mp4"), std::string::npos) << r.err;
}

TEST(CliMedia, RenderWritesGifFramesAndPictures) {
    TempDir dir;
    test::writeFile(
        dir / "anim.gif",
        makeGif(8, 8, kPalette, {solidFrame(0, 0, 8, 8, 1, 5), solidFrame(0, 0, 8, 8, 2, 7)}));
    mediatest::writeImage(dir / "still.png", mediatest::patternImage(16, 8));
    tagScreenInfo screen;
    screen.TYPE = 6;
    screen.WIDTH = 32;
    screen.HEIGHT = 16;
    screen.COLOR = 7;
    PlayList list;
    list.push_back(NewElement(LEVEL_PROGRAM, &screen));
    list.push_back(NewElement(LEVEL_AREA, &screen));
    list.push_back(mediatest::mediaItem(ACT_GIF, (dir / "anim.gif").string(), 2));
    list.push_back(mediatest::mediaItem(ACT_IMAGE, (dir / "still.png").string(), 0));
    // Renumber runs before saving. The render calls then pick the GIF with --element 2 and the
    // picture with --element 3.
    Renumber(list);
    const std::string playbill = (dir / "media.lpl").string();
    ASSERT_EQ(SaveListToFile(playbill, list, screen), SaveResult::Written);
    auto r = runCli(
        {"render", "--playbill", playbill, "--element", "2", "--out", (dir / "gif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 4);
    ASSERT_EQ(j["pages"].size(), 2u);
    // The stored delays 5 and 7 come back as 50 and 70 ms, one per page.
    EXPECT_EQ(j["pages"][0]["delay"], 50);
    EXPECT_EQ(j["pages"][1]["delay"], 70);
    Surface page;
    // The GIF's pages are numbered from page-0000, so page-0001 is the second, all-green frame,
    // filling the 32 x 16 screen down to its corner (31, 15).
    ASSERT_TRUE(readPicture((dir / "gif" / "page-0001.ppm").string(), page));
    EXPECT_EQ(page.pixel(31, 15), (Rgb{0, 255, 0}));
    r = runCli(
        {"render", "--playbill", playbill, "--element", "3", "--out", (dir / "still").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    // The picture gives a single page, written as page-0000.
    ASSERT_TRUE(readPicture((dir / "still" / "page-0000.ppm").string(), page));
    EXPECT_EQ(page.pixel(8, 4), (Rgb{0, 0, 200})) << "centred at (8, 4)";
}

} // namespace
} // namespace lumivo
