// The video decoder, the video-to-animation conversion and the movie renderer, on videos the
// tests make with FFmpeg's encoders.
#include "playbill/prg_item.h"
#include "render/anx/anx.h"
#include "render/video/movie_source.h"
#include "render/video/video.h"
#include "screens/screen_info.h"
#include "support/test_support.h"
#include "test_media.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The middle pixel of a surface. Test frames without halves are one colour, so any pixel names the
// frame.
Rgb middle(const Surface& s) {
    return s.pixel(s.width() / 2, s.height() / 2);
}

TEST(VideoDecoder, DrawsEveryFrameInOrderWithItsTime) {
    // The same checks run on an AVI and an MP4 container.
    for (const char* name : {"clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = (dir / name).string();
        test::makeVideo(path, {.width = 64, .height = 48, .frames = 10});
        VxVideo* v = VxVideo_Create(path);
        ASSERT_NE(v, nullptr);
        // GetSize packs the width into the low 32 bits and the height into the high 32.
        const uint64_t size = VxVideo_GetSize(v);
        EXPECT_EQ(size & 0xFFFFFFFF, 64u);
        EXPECT_EQ(size >> 32, 48u);
        EXPECT_EQ(VxVideo_GetFrameCount(v), 10);
        Surface frame(64, 48);
        for (int i = 0; i < 10; ++i) {
            // DrawNextFrame returns 1 for a drawn frame, 0 once the video has ended and -1 without
            // a handle; -1, -1 draws at the video's own size.
            ASSERT_EQ(VxVideo_DrawNextFrame(v, frame, 0, 0, -1, -1), 1) << i;
            EXPECT_TRUE(test::near(middle(frame), test::frameColor(i))) << i;
            EXPECT_EQ(VxVideo_GetInterval(v), 40); // 25 frames a second
        }
        EXPECT_EQ(VxVideo_DrawNextFrame(v, frame, 0, 0, -1, -1), 0);
        // Back to frame 3, then on to 7.
        ASSERT_EQ(VxVideo_Seek(v, 3, 0), 1);
        ASSERT_EQ(VxVideo_DrawNextFrame(v, frame, 0, 0, -1, -1), 1);
        EXPECT_TRUE(test::near(middle(frame), test::frameColor(3)));
        ASSERT_EQ(VxVideo_Seek(v, 7, 0), 1);
        ASSERT_EQ(VxVideo_DrawNextFrame(v, frame, 0, 0, -1, -1), 1);
        EXPECT_TRUE(test::near(middle(frame), test::frameColor(7)));
        VxVideo_Destroy(v);
    }
}

TEST(VideoDecoder, DrawsScaledAndClipped) {
    TempDir dir;
    const std::string path = (dir / "clip.avi").string();
    test::makeVideo(path, {.width = 64, .height = 48, .frames = 3});
    video::Decoder d;
    ASSERT_TRUE(d.open(path));
    Surface target(40, 30);
    // The 64 x 48 frame is scaled to 16 x 12 at (4, 3), covering columns 4 to 19 and rows 3 to 14.
    // So (10, 8) lies inside, while (2, 2) and (25, 20) stay black.
    ASSERT_EQ(d.drawNext(target, 4, 3, 16, 12), 1);
    EXPECT_TRUE(test::near(target.pixel(10, 8), test::frameColor(0)));
    EXPECT_EQ(target.pixel(2, 2), (Rgb{}));
    EXPECT_EQ(target.pixel(25, 20), (Rgb{}));
    // Partly outside the target: what lies inside is drawn.
    ASSERT_EQ(d.drawNext(target, 30, 20, -1, -1), 1);
    EXPECT_TRUE(test::near(target.pixel(35, 25), test::frameColor(1)));
    // Two frames have been drawn, so the next one to decode is index 2.
    EXPECT_EQ(d.nextIndex(), 2);
}

TEST(VideoDecoder, BadFilesOpenAsNothing) {
    TempDir dir;
    const std::string good = (dir / "good.avi").string();
    test::makeVideo(good, {.frames = 12});
    const std::string bytes = test::readFile(good);
    test::writeFile(dir / "empty.mp4", "");
    // 5000 copies of a single byte, with no container structure.
    test::writeFile(dir / "garbage.avi", std::string(5000, '\x47'));
    // The first 200 bytes of a good file: a header with no frames after it.
    test::writeFile(dir / "header-only.avi", bytes.substr(0, 200));
    test::makeVideo((dir / "sound-only.mp4").string(), {.videoStream = false});
    fs::create_directory(dir / "folder.avi");
    for (const char* name : {"missing.avi", "empty.mp4", "garbage.avi", "header-only.avi",
                             "sound-only.mp4", "folder.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(VxVideo_Create((dir / name).string()), nullptr);
        video::Decoder d;
        const Status s = d.open((dir / name).string());
        EXPECT_FALSE(s);
        EXPECT_FALSE(s.error.empty());
        // A Decoder whose open failed draws nothing and returns -1.
        EXPECT_EQ(d.drawNext(*std::make_unique<Surface>(4, 4), 0, 0, -1, -1), -1);
    }
    // Calls with no handle do nothing.
    Surface s(4, 4);
    EXPECT_EQ(VxVideo_DrawNextFrame(nullptr, s, 0, 0, -1, -1), -1);
    EXPECT_EQ(VxVideo_GetSize(nullptr), 0u);
    EXPECT_EQ(VxVideo_GetFrameCount(nullptr), 0);
    VxVideo_Destroy(nullptr);
}

TEST(VideoDecoder, CutVideosEndAtTheCutAndDamagedOnesNeverCrash) {
    TempDir dir;
    const std::string good = (dir / "good.avi").string();
    test::makeVideo(good, {.frames = 30});
    const std::string bytes = test::readFile(good);
    // The file is cut at half and at three quarters of its length.
    for (const size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4}) {
        const fs::path cut = dir / "cut.avi";
        test::writeFile(cut, bytes.substr(0, keep));
        video::Decoder d;
        // Refusing a cut file at open is allowed; what is checked is that a decoder which does
        // open it stops cleanly.
        if (!d.open(cut.string())) continue; // refusing it is fine as well
        Surface f(d.width(), d.height());
        int drawn = 0, r = 0;
        // Drawing stops at the first result other than 1, or after 100 frames, so a decoder that
        // never ends cannot hang the test.
        while ((r = d.drawNext(f, 0, 0, -1, -1)) == 1 && drawn < 100)
            ++drawn;
        // The last result must not be below -1.
        EXPECT_GE(r, -1);
        // With bytes missing, fewer than the 30 written frames can be drawn.
        EXPECT_LT(drawn, 30);
    }
    // Bytes flipped all over the frames.
    std::string damaged = bytes;
    // Every 97th byte from offset 400 on is flipped. The only check is that opening and drawing up
    // to 100 frames finish without a crash.
    for (size_t i = 400; i < damaged.size(); i += 97)
        damaged[i] = char(damaged[i] ^ 0x5A);
    test::writeFile(dir / "damaged.avi", damaged);
    video::Decoder d;
    if (d.open((dir / "damaged.avi").string())) {
        Surface f(d.width(), d.height());
        for (int n = 0; n < 100 && d.drawNext(f, 0, 0, -1, -1) == 1; ++n) {
        }
    }
}

TEST(VideoDecoder, ScriptsThatNameOtherFilesAreNotVideos) {
    TempDir dir;
    test::makeVideo((dir / "good.avi").string(), {.frames = 3});
    // Text files in two playlist formats that list good.avi. Opening them must fail, so the
    // decoder does not go on to files a script names.
    test::writeFile(dir / "list.avi", "ffconcat version 1.0\nfile 'good.avi'\n");
    test::writeFile(dir / "list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ngood.avi\n"
                                      "#EXT-X-ENDLIST\n");
    for (const char* name : {"list.avi", "list.mp4"}) {
        SCOPED_TRACE(name);
        video::Decoder d;
        EXPECT_FALSE(d.open((dir / name).string()));
    }
}

TEST(VideoDecoder, NamesWithBlanksAndNonAsciiLettersAndColons) {
    TempDir dir;
    // The colons make names that look like a drive or protocol prefix; each must still open as the
    // local file.
    for (const char* name : {"mit Lücke é.mp4", "a:b.avi", "file:x.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        test::makeVideo(path, {.frames = 2});
        video::Decoder d;
        ASSERT_TRUE(d.open(path));
        EXPECT_EQ(d.frameCount(), 2);
    }
}

TEST(VideoToAnx, ShortFramesAreMergedUntilTheyPassFortyNineMs) {
    struct Case {
        int rate; // frames a second
        int frames;
        uint32_t expectFrames;
        uint32_t expectDelay; // of every animation frame
    };
    // 50 fps (20 ms): three frames make one of 60 ms; 16.67 fps (60 ms): one each;
    // 25 fps (40 ms): two make 80 ms.
    const Case cases[] = {{50, 9, 3, 60}, {50, 10, 4, 0}, {25, 6, 3, 80}};
    for (const Case& c : cases) {
        // The trace value encodes both fields, e.g. 50009 for 50 frames a second and 9 frames.
        SCOPED_TRACE(c.rate * 1000 + c.frames);
        TempDir dir;
        const std::string src = (dir / "clip.avi").string(), dst = (dir / "clip.anx").string();
        test::makeVideo(src,
                        {.width = 32, .height = 16, .frames = c.frames, .rateNumerator = c.rate});
        video::Decoder d;
        ASSERT_TRUE(d.open(src));
        video::AnxResult result;
        // Target 16 x 8, colour 119, fit mode 2 and no progress callback; result receives the
        // number of decoded frames.
        ASSERT_TRUE(video::convertVideoToAnx(d, dst, 16, 8, 119, 2, nullptr, &result));
        EXPECT_EQ(result.decodedFrames, c.frames);
        anx::Reader r;
        ASSERT_TRUE(r.loadFile(dst));
        ASSERT_EQ(r.frameCount(), c.expectFrames);
        // A zero expectDelay marks the case with a leftover: 10 frames of 20 ms give three 60 ms
        // frames and one of 20 ms.
        if (c.expectDelay)
            for (uint32_t i = 0; i < r.frameCount(); ++i)
                EXPECT_EQ(r.frameDelayMs(i), c.expectDelay);
        else // the rest after the last merge becomes a frame of its own
            EXPECT_EQ(r.frameDelayMs(r.frameCount() - 1), 20u);
    }
    {
        TempDir dir;
        const std::string src = (dir / "clip.avi").string(), dst = (dir / "clip.anx").string();
        // At 50/3 frames a second each frame lasts 60 ms, already past 49 ms on its own, so none
        // merge and all four stay.
        test::makeVideo(
            src,
            {.width = 32, .height = 16, .frames = 4, .rateNumerator = 50, .rateDenominator = 3});
        video::Decoder d;
        ASSERT_TRUE(d.open(src));
        ASSERT_TRUE(video::convertVideoToAnx(d, dst, 16, 8, 119, 2));
        anx::Reader r;
        ASSERT_TRUE(r.loadFile(dst));
        ASSERT_EQ(r.frameCount(), 4u);
        EXPECT_EQ(r.frameDelayMs(0), 60u);
        // The stored frame is the last decoded one of its group, fitted and in the colour.
        Surface f;
        uint32_t delay;
        ASSERT_TRUE(r.frame(2, f, delay));
        EXPECT_TRUE(test::near(f.pixel(8, 4), test::frameColor(2)));
    }
}

TEST(VideoToAnx, SaveAsAnxWritesTheWholeFilmAtItsSize) {
    TempDir dir;
    const std::string src = (dir / "clip.mp4").string(), dst = (dir / "film.anx").string();
    test::makeVideo(src, {.width = 24, .height = 16, .frames = 5});
    VxVideo* v = VxVideo_Create(src);
    ASSERT_NE(v, nullptr);
    // Saved at the video's own 24 x 16 with colour 3; a result of 1 means success.
    EXPECT_EQ(VxVideo_SaveAsAnx(v, dst, 24, 16, 3, 0), 1);
    VxVideo_Destroy(v);
    video::VideoInfo info;
    ASSERT_TRUE(video::probeVideoFile(dst, info));
    EXPECT_EQ(info.kind, "anx");
    EXPECT_EQ(info.frames, 3); // 40 ms frames merge in twos; the last one is left alone
    EXPECT_EQ(info.color, 3);
    EXPECT_EQ(info.delaysMs, (std::vector<uint32_t>{80, 80, 40}));
    ASSERT_TRUE(video::probeVideoFile(src, info));
    EXPECT_EQ(info.kind, "video");
    EXPECT_EQ(info.width, 24);
    EXPECT_EQ(info.frames, 5);
    EXPECT_EQ(info.rateNumerator, 25);
    EXPECT_EQ(info.rateDenominator, 1);
    EXPECT_FALSE(video::probeVideoFile((dir / "nothing.mp4").string(), info));
}

// Builds a playbill item for a movie actor with the given path; SHOWMODE picks how frames fit the
// window.
tagPrgItem movieItem(const std::string& path, uint16_t showMode) {
    tagPrgItem item{};
    item.level = LEVEL_ACTOR;
    item.actor.ACTTYPE = ACT_MOVIE;
    item.actor.SHOWMODE = showMode;
    SetFieldText(item.actor.MEDIA, path);
    return item;
}

TEST(MovieSource, VideoFramesAreFittedIntoTheWindowWithTheirTimes) {
    TempDir dir;
    const std::string path = (dir / "Clip.AVI").string();
    test::makeVideo(path, {.width = 64, .height = 48, .frames = 6, .halves = true});
    auto source = video::makeMovieSource();
    // Stretch into 32 x 16: the left half of the window is the video's left half.
    ASSERT_EQ(source->load(movieItem(path, 2), 32, 16, 119), kLoadAnimation);
    int pages = 0;
    do {
        const ContentPage& p = source->page();
        EXPECT_EQ(p.image.width(), 32);
        EXPECT_EQ(p.extentHeight, 16);
        EXPECT_EQ(p.frameDelayMs, 40u);
        EXPECT_TRUE(test::near(p.image.pixel(4, 8), Rgb{test::frameColor(pages).r, 220, 30}))
            << pages;
        EXPECT_TRUE(test::near(p.image.pixel(28, 8), Rgb{test::frameColor(pages).r, 30, 220}));
        ++pages;
    } while (source->nextPage());
    // nextPage answers false after the sixth frame, with no looping back.
    EXPECT_EQ(pages, 6);
    // Centre: the middle 32 x 16 of the frame, no black anywhere.
    ASSERT_EQ(source->load(movieItem(path, 0), 32, 16, 119), kLoadAnimation);
    EXPECT_TRUE(test::near(source->page().image.pixel(0, 0), Rgb{test::frameColor(0).r, 220, 30}));
    EXPECT_TRUE(
        test::near(source->page().image.pixel(31, 15), Rgb{test::frameColor(0).r, 30, 220}));
}

TEST(MovieSource, ZoomKeepsTheShapeAndTileRepeatsTheFrame) {
    TempDir dir;
    const std::string path = (dir / "clip.mp4").string();
    test::makeVideo(path, {.width = 32, .height = 16, .frames = 2});
    auto source = video::makeMovieSource();
    // 32 x 16 zoomed into 32 x 32: margins of 8 rows above and below.
    ASSERT_EQ(source->load(movieItem(path, 1), 32, 32, 119), kLoadAnimation);
    const Surface& zoomed = source->page().image;
    EXPECT_EQ(zoomed.pixel(16, 7), (Rgb{}));
    EXPECT_TRUE(test::near(zoomed.pixel(16, 8), test::frameColor(0)));
    EXPECT_TRUE(test::near(zoomed.pixel(16, 23), test::frameColor(0)));
    EXPECT_EQ(zoomed.pixel(16, 24), (Rgb{}));
    // Tiled into 80 x 40: copies at 0, 32, 64 across and 0, 16, 32 down.
    ASSERT_EQ(source->load(movieItem(path, 3), 80, 40, 119), kLoadAnimation);
    for (const auto& [x, y] : {std::pair{1, 1}, {40, 20}, {79, 39}})
        EXPECT_TRUE(test::near(source->page().image.pixel(x, y), test::frameColor(0)));
    // Any other mode: at its own size in the corner.
    ASSERT_EQ(source->load(movieItem(path, 7), 40, 40, 119), kLoadAnimation);
    EXPECT_TRUE(test::near(source->page().image.pixel(31, 15), test::frameColor(0)));
    EXPECT_EQ(source->page().image.pixel(32, 15), (Rgb{}));
    EXPECT_EQ(source->page().image.pixel(31, 16), (Rgb{}));
}

TEST(MovieSource, AnimationFilesPlayWithTheirOwnDelays) {
    TempDir dir;
    const std::string path = (dir / "a.anx").string();
    anx::Writer w;
    ASSERT_TRUE(w.create(path, 8, 8, 119));
    ASSERT_TRUE(w.addFrame(Surface(8, 8, Rgb{255, 0, 0}), 30));
    ASSERT_TRUE(w.addFrame(Surface(8, 8, Rgb{0, 255, 0}), 500));
    ASSERT_TRUE(w.finish());
    auto source = video::makeMovieSource();
    // The 8 x 8 animation is centred in 16 x 16 at (4, 4), so (8, 8) is red and (1, 1) black. The
    // delay is the file's own 30 ms, not a video interval.
    ASSERT_EQ(source->load(movieItem(path, 0), 16, 16, 119), kLoadAnimation);
    EXPECT_EQ(source->page().frameDelayMs, 30u);
    EXPECT_EQ(source->page().image.pixel(8, 8), (Rgb{255, 0, 0}));
    EXPECT_EQ(source->page().image.pixel(1, 1), (Rgb{})); // centred on black
    ASSERT_TRUE(source->nextPage());
    EXPECT_EQ(source->page().frameDelayMs, 500u);
    // After the last frame nextPage is false: playback does not wrap.
    EXPECT_FALSE(source->nextPage());
    // A reload starts again at frame 0.
    ASSERT_EQ(source->load(movieItem(path, 0), 16, 16, 119), kLoadAnimation);
    EXPECT_EQ(source->page().frameDelayMs, 30u);
}

TEST(MovieSource, WhatCannotPlayLoadsAsNothing) {
    TempDir dir;
    test::makeVideo((dir / "clip.avi").string(), {.frames = 2});
    // Valid AVI bytes under .txt and .swf names must still load as nothing.
    fs::copy_file(dir / "clip.avi", dir / "clip.txt");
    fs::copy_file(dir / "clip.avi", dir / "film.swf");
    test::writeFile(dir / "bad.anx", "LANX but not really");
    test::writeFile(dir / "bad.mp4", std::string(300, 'x'));
    fs::create_directory(dir / "folder.avi");
    auto source = video::makeMovieSource();
    for (const char* name :
         {"missing.avi", "clip.txt", "film.swf", "bad.anx", "bad.mp4", "folder.avi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(source->load(movieItem((dir / name).string(), 0), 16, 16, 119), kLoadNothing);
        EXPECT_FALSE(source->nextPage());
    }
    // A zero window width loads nothing, even for a good clip.
    EXPECT_EQ(source->load(movieItem((dir / "clip.avi").string(), 0), 0, 16, 119), kLoadNothing);
    tagPrgItem other = movieItem((dir / "clip.avi").string(), 0);
    other.actor.ACTTYPE = ACT_GIF;
    // An ACT_GIF item with the same clip loads nothing.
    EXPECT_EQ(source->load(other, 16, 16, 119), kLoadNothing);
    // After all the failures, the same source still loads the good clip.
    EXPECT_EQ(source->load(movieItem((dir / "clip.avi").string(), 0), 16, 16, 119), kLoadAnimation);
}

TEST(MovieSource, ACutVideoEndsWhereItsFramesEnd) {
    TempDir dir;
    const std::string good = (dir / "good.avi").string();
    test::makeVideo(good, {.width = 128, .height = 96, .frames = 40, .halves = true});
    const std::string bytes = test::readFile(good);
    const std::string cut = (dir / "cut.avi").string();
    // Past the header, in the middle of the frames.
    test::writeFile(cut, bytes.substr(0, bytes.size() * 3 / 4));
    auto source = video::makeMovieSource();
    // Fit mode 2 scales the 128 x 96 frames into 16 x 8.
    ASSERT_EQ(source->load(movieItem(cut, 2), 16, 8, 119), kLoadAnimation);
    int pages = 1;
    while (source->nextPage() && pages < 100)
        ++pages;
    // A cut at three quarters must give several pages but fewer than the 40 written; the 100 cap
    // only guards the loop.
    EXPECT_GE(pages, 5);
    EXPECT_LT(pages, 40);
    // Once at the end, nextPage stays false.
    EXPECT_FALSE(source->nextPage());
}

TEST(MovieSource, MovieClassesByExtension) {
    // Class 1 is for .avi, .mpg, .mpeg, .wmv and .mp4 in any case, 2 for .anx, 3 for .swf, and 0
    // otherwise. Only the last path part counts, so dir.avi/a is 0, while .avi alone and a path
    // with backslashes are 1.
    const std::pair<const char*, int> cases[] = {
        {"a.avi", 1}, {"a.MPG", 1},     {"a.mpeg", 1}, {"a.wmv", 1},       {"x/a.Mp4", 1},
        {"a.anx", 2}, {"a.ANX", 2},     {"a.swf", 3},  {"a.mov", 0},       {"a", 0},
        {"a.gif", 0}, {"dir.avi/a", 0}, {".avi", 1},   {"C:\\v\\a.avi", 1}};
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(video::movieClassOf(path), kind) << path;
}

} // namespace
} // namespace lumivo
