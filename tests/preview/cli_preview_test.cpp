// lumivo-cli effect and preview, run as the real binary over real files.
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "effect_fixture.h"
#include "player_fixture.h"
#include "support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using test::runCli;
using test::TempDir;

// Parses a PPM written by the CLI; a parse failure is recorded as a failure that names the file,
// and whatever parsePpm left in s is still returned so that the test goes on.
Surface readPpmFile(const std::filesystem::path& p) {
    Surface s;
    const std::string bytes = test::readFile(p);
    EXPECT_TRUE(parsePpm({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, s)) << p;
    return s;
}

// Effect 1 on a 5 x 3 page at speed 20 reports 5 steps, done at step 4, 110 ms per step. Step 1
// shows the two left columns and step 4 equals the page, so no step-0005 file is written.
TEST(CliEffect, WritesEveryStepOfTheWindow) {
    TempDir dir;
    const Surface page = test::coordinatePage(5, 3);
    ASSERT_TRUE(writePpm((dir / "page.ppm").string(), page));
    const auto r =
        runCli({"effect", "--code", "1", "--page", (dir / "page.ppm").string(), "--width", "5",
                "--height", "3", "--speed", "20", "--out", (dir / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["steps"], 5);
    EXPECT_EQ(j["done_at"], 4);
    EXPECT_EQ(j["step_ms"], 110);
    EXPECT_EQ(test::mask(readPpmFile(dir / "out" / "step-0001.ppm")),
              test::rows({"##...", "##...", "##..."}));
    EXPECT_EQ(readPpmFile(dir / "out" / "step-0004.ppm"), page);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "step-0005.ppm"));
}

TEST(CliEffect, PngPagesSurfacesAndScrollExtents) {
    TempDir dir;
    QImage png(4, 2, QImage::Format_RGB888);
    png.fill(QColor(10, 20, 30));
    ASSERT_TRUE(png.save(QString::fromStdString((dir / "page.png").string())));
    ASSERT_TRUE(writePpm((dir / "before.ppm").string(), Surface(2, 2, Rgb{5, 5, 5})));
    // "Shift left" by one column over a picture that was there before.
    auto r = runCli({"effect", "--code", "6", "--page", (dir / "page.png").string(), "--width", "4",
                     "--height", "2", "--surface", (dir / "before.ppm").string(), "--out",
                     (dir / "a").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Surface first = readPpmFile(dir / "a" / "step-0000.ppm");
    // At step 0, column 0 still holds the earlier picture, column 1 is black and the page colour
    // already shows at the right edge.
    EXPECT_EQ(first.pixel(0, 0), (Rgb{5, 5, 5}));
    EXPECT_EQ(first.pixel(1, 0), Rgb{});
    EXPECT_EQ(first.pixel(3, 1), (Rgb{10, 20, 30}));
    // A scroll runs over the extent it is told; the blank page fills with BGCOLOR.
    r = runCli({"effect", "--code", "11", "--page", (dir / "page.png").string(), "--width", "4",
                "--height", "2", "--extent", "3x2", "--out", (dir / "b").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An extent of 3x2 makes the scroll finish at step 2.
    EXPECT_EQ(nlohmann::json::parse(r.out)["done_at"], 2);
    r = runCli({"effect", "--code", "11", "--page", (dir / "page.png").string(), "--width", "4",
                "--height", "2", "--blank", "--bgcolor", "255", "--out", (dir / "c").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --blank and --bgcolor 255, every pixel of step 3 reads Rgb{255, 0, 0}.
    EXPECT_EQ(readPpmFile(dir / "c" / "step-0003.ppm"), Surface(4, 2, Rgb{255, 0, 0}));
    // Bad arguments.
    EXPECT_EQ(runCli({"effect", "--code", "x1", "--page", (dir / "page.png").string(), "--width",
                      "4", "--height", "2", "--out", (dir / "d").string()})
                  .exitCode,
              2);
    EXPECT_EQ(runCli({"effect", "--code", "1", "--page", (dir / "nothing.ppm").string(), "--width",
                      "4", "--height", "2", "--out", (dir / "d").string()})
                  .exitCode,
              1);
    // Effect codes above 70 play as "Instant"; windows of 0 draw nothing and finish.
    r = runCli({"effect", "--code", "300", "--page", (dir / "page.png").string(), "--width", "0",
                "--height", "3", "--out", (dir / "e").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["steps"], 1);
}

// Saves a playbill for screen 3 at 32 x 16. The first program's window covers the whole screen;
// the second program's window covers only the left 16 columns. Each holds one item with a stay of
// 1 and its own background colour.
std::string twoProgramPlaybill(const TempDir& dir) {
    tagScreenInfo screen;
    screen.NUMBER = 3;
    screen.WIDTH = 32;
    screen.HEIGHT = 16;
    screen.COLOR = 119;
    PlayList list{test::programElement(), test::windowElement(0, 0, 32, 16)};
    list.push_back(test::itemElement({.stay = 1, .background = 0x0000FF}));
    list.push_back(test::programElement());
    list.push_back(test::windowElement(0, 0, 16, 16, 1, 0x10));
    list.push_back(test::itemElement({.effect = 0x8000, .stay = 1, .background = 0x00FF00}));
    // Rich text keeps its BGCOLOR in the file; without a document it plays over that colour.
    for (tagPrgItem& e : list) {
        if (e.level != LEVEL_ACTOR) continue;
        e.actor.ACTTYPE = ACT_RICHTEXT;
        e.contentBlock = std::make_unique<ContentBlock>();
    }
    const std::string path = (dir / "show.lpl").string();
    EXPECT_EQ(SaveListToFile(path, list, screen), SaveResult::Written);
    return path;
}

// 4000 ms at 100 ms per frame gives 40 frames, and the stepped clock must give byte-identical
// frames on every run.
TEST(CliPreview, PlaysOnASteppedClockTheSameEveryRun) {
    TempDir dir;
    const std::string playbill = twoProgramPlaybill(dir);
    auto run = [&](const std::string& out) {
        const auto r = runCli({"--data", (dir / "data").string(), "preview", "--playbill", playbill,
                               "--screen", "3", "--ms", "4000", "--frame-ms", "100", "--out", out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    };
    const auto j = run((dir / "a").string());
    EXPECT_EQ(j["frames"], 40);
    EXPECT_GE(j["program_changes"], 2);
    EXPECT_EQ(j["programs"][1], 1);
    EXPECT_EQ(j["programs"][2], 0);
    EXPECT_EQ(j["width"], 32);
    const Surface early = readPpmFile(dir / "a" / "frame-0004.ppm");
    // At frame 4 the first program's item fills (20, 8), and its file colour 0x0000FF reads back
    // as Rgb{255, 0, 0}.
    EXPECT_EQ(early.pixel(20, 8), (Rgb{255, 0, 0}));
    bool sawGreen = false;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.ppm", i);
        const Surface f = readPpmFile(dir / "a" / name);
        sawGreen = sawGreen || f.pixel(8, 8) == Rgb{0, 255, 0};
        EXPECT_NE(f.pixel(20, 8), (Rgb{0, 255, 0})); // the second window is 16 wide
    }
    EXPECT_TRUE(sawGreen);
    run((dir / "b").string());
    // Every seventh frame of the two runs is compared byte for byte.
    for (int i = 0; i < 40; i += 7) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.ppm", i);
        EXPECT_EQ(test::readFile(dir / "a" / name), test::readFile(dir / "b" / name)) << i;
    }
    // One animated GIF instead of frames.
    const auto g = run((dir / "show.gif").string());
    EXPECT_EQ(g["frames"], 40);
    EXPECT_EQ(test::readFile(dir / "show.gif").substr(0, 6), "GIF89a");
}

TEST(CliPreview, ModesAndMistakes) {
    TempDir dir;
    const std::string playbill = twoProgramPlaybill(dir);
    // Each call adds its own arguments to a 600 ms run at 200 ms per frame, which gives 3 frames.
    auto cli = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"--data",  (dir / "data").string(),
                                      "preview", "--playbill",
                                      playbill,  "--ms",
                                      "600",     "--frame-ms",
                                      "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(args);
    };
    auto r = cli(
        {"--screen", "3", "--mode", "item", "--element", "2", "--out", (dir / "item").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["program_changes"], 0);
    EXPECT_EQ(j["played"], true);
    // A program without a background file plays nothing in background mode: black frames.
    r = cli({"--screen", "3", "--mode", "background", "--element", "0", "--out",
             (dir / "bg").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["played"], false);
    EXPECT_EQ(j["frames"], 3);
    EXPECT_EQ(readPpmFile(dir / "bg" / "frame-0002.ppm"), Surface(32, 16));
    // An unknown screen number exits with 1. Item mode without --element and an unknown mode name
    // are usage errors that exit with 2.
    EXPECT_EQ(cli({"--screen", "9", "--out", (dir / "x").string()}).exitCode, 1);
    EXPECT_EQ(cli({"--screen", "3", "--mode", "item", "--out", (dir / "x").string()}).exitCode, 2);
    EXPECT_EQ(cli({"--screen", "3", "--mode", "sideways", "--out", (dir / "x").string()}).exitCode,
              2);
}

} // namespace
} // namespace lumivo
