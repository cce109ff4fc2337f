// lumivo-cli anx and video: made files, JSON reports, and refusals.
#include "render/anx/anx.h"
#include "support/test_support.h"
#include "test_media.h"

#include <filesystem>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using test::runCli;
using test::TempDir;

// A 4 x 4 GIF whose frames are red, green, blue, with the stored delays given.
void writeGif(const std::string& path, const std::vector<int>& delays) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_NE(gif, nullptr);
    // Palette index 0 is black and 1, 2, 3 are red, green and blue; the pixel value 1 + i % 3
    // below makes frame 0 red, frame 1 green and frame 2 blue.
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // The screen is 4 x 4 with colour resolution 2 and background index 0. The global map set here
    // serves every frame, which is why each image descriptor passes nullptr for a local map.
    ASSERT_EQ(EGifPutScreenDesc(gif, 4, 4, 2, 0, map), GIF_OK);
    for (size_t i = 0; i < delays.size(); ++i) {
        GraphicsControlBlock gcb{};
        // DelayTime is stored in the GIF's hundredths of a second, exactly as given; turning it
        // into milliseconds is left to the tool under test.
        gcb.DelayTime = delays[i];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext), GIF_OK);
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr), GIF_OK);
        GifPixelType line[4];
        for (int y = 0; y < 4; ++y) {
            for (auto& p : line)
                p = GifPixelType(1 + i % 3);
            ASSERT_EQ(EGifPutLine(gif, line, 4), GIF_OK);
        }
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
}

TEST(AnxCli, MakesAnimationsFromGifsWithTheirDelays) {
    TempDir dir;
    // The blank in this name and the non-ASCII letter in the output name check that paths pass
    // through the command line unchanged.
    const std::string gif = (dir / "three frames.gif").string();
    writeGif(gif, {0, 5, 300});
    const std::string out = (dir / "Ä out.anx").string();
    // The 4 x 4 GIF is made into an 8 x 8 animation. The --color value comes back as the COLOR
    // field of info, and --fit 2 decides how the frames fill the larger size.
    const auto made = runCli(
        {"anx", "make", gif, out, "--width", "8", "--height", "8", "--color", "7", "--fit", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(nlohmann::json::parse(made.out)["frames"], 3);
    const auto info = runCli({"anx", "info", out});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const auto j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["width"], 8);
    EXPECT_EQ(j["height"], 8);
    EXPECT_EQ(j["COLOR"], 7);
    EXPECT_EQ(j["frames"], 3);
    // Stored delays 0, 5 and 300 are expected as 100, 50 and 2550 ms. Five hundredths is 50 ms,
    // zero is given a non-zero delay, and 300 (3000 ms) is held at 2550.
    EXPECT_EQ(j["delays_ms"], nlohmann::json({100, 50, 2550}));
    EXPECT_EQ(j["duration_ms"], 2700);
    anx::Reader r;
    ASSERT_TRUE(r.loadFile(out));
    Surface f;
    uint32_t d;
    ASSERT_TRUE(r.frame(1, f, d));
    // Frame 1 is the GIF's green frame. Its far corner (7, 7) being green shows that the 4 x 4
    // picture was scaled over the whole 8 x 8 under fit mode 2.
    EXPECT_EQ(f.pixel(7, 7), (Rgb{0, 255, 0}));
}

TEST(AnxCli, GifsThatBreakOffEndAtTheirLastWholeFrame) {
    TempDir dir;
    const std::string gif = (dir / "g.gif").string(), out = (dir / "g.anx").string();
    writeGif(gif, {10, 10, 10});
    const std::string bytes = test::readFile(gif);
    // Cutting the last 12 bytes removes the trailer and breaks into the third frame's data, so
    // make must still succeed with the two whole frames before it.
    test::writeFile(dir / "cut.gif", bytes.substr(0, bytes.size() - 12));
    const auto cut =
        runCli({"anx", "make", (dir / "cut.gif").string(), out, "--width", "4", "--height", "4"});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(nlohmann::json::parse(cut.out)["frames"], 2);
    // An image that claims 60000 x 60000 pixels is refused before anything is allocated.
    std::string huge = "GIF89a";
    huge += std::string("\x04\x00\x04\x00\x00\x00\x00", 7);
    huge += std::string("\x2c\x00\x00\x00\x00\x60\xea\x60\xea\x00\x02\x02\x44\x01\x00\x3b", 16);
    test::writeFile(dir / "huge.gif", huge);
    const auto refused =
        runCli({"anx", "make", (dir / "huge.gif").string(), out, "--width", "4", "--height", "4"});
    // Exit code 1 marks input that cannot be used, as opposed to 2 for bad options (see
    // RefusesWhatItCannotUse).
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("has no frame"), std::string::npos) << refused.err;
}

TEST(AnxCli, MakesAnimationsFromVideos) {
    TempDir dir;
    const std::string src = (dir / "clip.avi").string(), out = (dir / "clip.anx").string();
    // Ten frames at 50 frames a second last 20 ms each.
    test::makeVideo(src, {.width = 64, .height = 48, .frames = 10, .rateNumerator = 50});
    const auto made =
        runCli({"anx", "make", src, out, "--width", "32", "--height", "16", "--color", "113"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(made.err.empty()); // no progress bar when stderr is not a terminal
    const auto j = nlohmann::json::parse(made.out);
    // decoded_frames counts source frames and frames counts animation frames. The 20 ms frames
    // merge in threes to 60 ms, so nine make three frames and the tenth becomes a fourth of its
    // own.
    EXPECT_EQ(j["decoded_frames"], 10);
    EXPECT_EQ(j["frames"], 4); // 60, 60, 60 and the last 20 ms
    const auto info = nlohmann::json::parse(runCli({"anx", "info", out}).out);
    EXPECT_EQ(info["delays_ms"], nlohmann::json({60, 60, 60, 20}));
    EXPECT_EQ(info["COLOR"], 113);
}

TEST(AnxCli, RefusesWhatItCannotUse) {
    TempDir dir;
    // The file starts with the four letters LANX and holds only zero bytes after them: the right
    // start, but no usable content.
    test::writeFile(dir / "lie.anx", "LANX" + std::string(60, '\0'));
    test::writeFile(dir / "bad.gif", "GIF89a nothing");
    std::filesystem::create_directory(dir / "folder.gif");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::string out = (dir / "o.anx").string();
    // Exit code 1 is for inputs that cannot be read or used. Code 2 is for bad options, here a
    // zero width and a missing --height, which win even though bad.gif is broken too.
    const Case cases[] = {
        {{"anx", "info", (dir / "lie.anx").string()}, 1},
        {{"anx", "info", (dir / "missing.anx").string()}, 1},
        {{"anx", "info", dir.path().string()}, 1},
        {{"anx", "make", (dir / "bad.gif").string(), out, "--width", "8", "--height", "8"}, 1},
        {{"anx", "make", (dir / "folder.gif").string(), out, "--width", "8", "--height", "8"}, 1},
        {{"anx", "make", (dir / "none.avi").string(), out, "--width", "8", "--height", "8"}, 1},
        {{"anx", "make", (dir / "bad.gif").string(), out, "--width", "0", "--height", "8"}, 2},
        {{"anx", "make", (dir / "bad.gif").string(), out, "--width", "8"}, 2},
    };
    for (const Case& c : cases) {
        // The trace names the subcommand and its first argument.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.exitCode == 1) {
            // rfind at position 0 is a starts-with test: every runtime refusal begins with "error:
            // " and, by the next line, is exactly one line long.
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // Every make case writes to the same out path, so none of the refusals may leave that file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(MediaInfoCli, VideosAndAnimationFiles) {
    TempDir dir;
    const std::string clip = (dir / "Clip eins.mp4").string();
    test::makeVideo(clip, {.width = 48, .height = 32, .frames = 10});
    auto r = runCli({"media", "info", clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "video");
    EXPECT_EQ(j["width"], 48);
    EXPECT_EQ(j["height"], 32);
    EXPECT_EQ(j["frames"], 10);
    // The default spec is 25 frames a second, reported as the fraction 25/1; ten frames of 40 ms
    // give 400 ms.
    EXPECT_EQ(j["frame_rate"], nlohmann::json({25, 1}));
    EXPECT_EQ(j["duration_ms"], 400);

    const std::string anim = (dir / "a.ANX").string();
    anx::Writer w;
    // The last create argument comes back as COLOR 3, and two frames of 30 and 70 ms give 100 ms
    // in all.
    ASSERT_TRUE(w.create(anim, 8, 4, 3));
    ASSERT_TRUE(w.addFrame(Surface(8, 4), 30));
    ASSERT_TRUE(w.addFrame(Surface(8, 4, Rgb{255, 0, 0}), 70));
    ASSERT_TRUE(w.finish());
    r = runCli({"media", "info", anim});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "anx");
    EXPECT_EQ(j["COLOR"], 3);
    EXPECT_EQ(j["delays_ms"], nlohmann::json({30, 70}));
    EXPECT_EQ(j["duration_ms"], 100);

    // A three-byte file with a .swf name: info must fail with exit 1 and an error that mentions
    // Flash.
    test::writeFile(dir / "film.swf", "FWS");
    r = runCli({"media", "info", (dir / "film.swf").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Flash"), std::string::npos);
}

TEST(VideoCli, ConvertsForAWindow) {
    TempDir dir;
    const std::string src = (dir / "big clip.mp4").string();
    const std::string dst = (dir / "big clip$1.mp4").string();
    test::makeVideo(src, {.width = 64, .height = 48, .frames = 8, .audio = true});
    // A 64 x 48 source in a 32 x 24 window is cropped from the centre: x = (64 - 32) / 2 = 16 and
    // y = (48 - 24) / 2 = 12.
    const auto r = runCli({"video", "convert", src, dst, "--window", "32x24"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["crop"], true);
    EXPECT_EQ(j["x"], 16);
    EXPECT_EQ(j["y"], 12);
    EXPECT_EQ(j["width"], 32);
    EXPECT_EQ(j["audio"], true);
    EXPECT_TRUE(std::filesystem::exists(dst));
    // An odd window: the picture keeps even sides.
    const auto odd = runCli({"video", "convert", src, dst, "--window", "31x23", "--fit", "2"});
    ASSERT_EQ(odd.exitCode, 0) << odd.err;
    EXPECT_EQ(nlohmann::json::parse(odd.out)["output_width"], 30);
    const auto info = nlohmann::json::parse(runCli({"media", "info", dst}).out);
    EXPECT_EQ(info["width"], 30);
    EXPECT_EQ(info["height"], 22);

    // A window without a height and a 1 x 1 window are option errors with exit code 2. A missing
    // source is a runtime error with exit code 1.
    EXPECT_EQ(runCli({"video", "convert", src, dst, "--window", "32"}).exitCode, 2);
    EXPECT_EQ(runCli({"video", "convert", src, dst, "--window", "1x1"}).exitCode, 2);
    const auto missing =
        runCli({"video", "convert", (dir / "none.mp4").string(), dst, "--window", "32x24"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.rfind("error: ", 0), 0u);
}

} // namespace
} // namespace lumivo
