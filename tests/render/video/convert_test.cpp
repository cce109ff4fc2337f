// The video converter: the rectangle and frame-rate rules, the parameter block, and real
// conversions of videos made by the tests.
#include "render/video/video.h"
#include "render/video/video_convert.h"
#include "support/test_support.h"
#include "test_media.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::TempDir;
using video::ConvertParams;

TEST(ConvertParams, RectangleFollowsTheFitMode) {
    struct Case {
        int sw, sh, w, h, mode;
        bool crop;
        int x, y, width, height;
    };
    // Fields: source size, target size, fit mode, then the expected rectangle. Mode 0 crops the
    // target size from the centre, e.g. x = (640 - 320) / 2 = 160 and y = 120, or (641 - 320) / 2
    // = 160 with the 100 rows kept whole; a source smaller than the target is taken whole. Modes 1
    // and 2 scale without a crop. Modes 3, 4 and the unknown 9 crop from the top-left, clipped to
    // the source.
    const Case cases[] = {
        {640, 480, 320, 240, 0, true, 160, 120, 320, 240},
        {200, 100, 320, 240, 0, true, 0, 0, 200, 100},
        {641, 100, 320, 240, 0, true, 160, 0, 320, 100},
        {640, 480, 320, 240, 1, false, 0, 0, 320, 240},
        {200, 100, 320, 240, 2, false, 0, 0, 320, 240},
        {640, 480, 320, 240, 3, true, 0, 0, 320, 240},
        {200, 100, 320, 240, 4, true, 0, 0, 200, 100},
        {640, 100, 320, 240, 9, true, 0, 0, 320, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " mode " +
                     std::to_string(c.mode));
        const ConvertParams p = video::makeConvertParams(c.sw, c.sh, c.w, c.h, c.mode, 25, 1);
        EXPECT_EQ(p.crop, c.crop);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // The rate 25/1 passed in needs no forcing, so every case leaves the frame rate off.
        EXPECT_FALSE(p.useFrameRate);
        EXPECT_EQ(p.frameRate, 0);
    }
}

TEST(ConvertParams, FrameRateIsForcedOnlyForFractionsTheEncoderCannotTake) {
    struct Case {
        int64_t num, den;
        bool use;
        int rate;
    };
    // Parts up to 65535 are kept, while a larger part forces a whole rate: 2997000/100000 is
    // 29.97, forced to 29, and 90000/3600 is forced to 25. A zero denominator and a rate below one
    // frame a second fall back to 25.
    const Case cases[] = {
        {25, 1, false, 0},           {30000, 1001, false, 0}, {65535, 65535, false, 0},
        {2997000, 100000, true, 29}, {90000, 3600, true, 25}, {65536, 0, true, 25},
        {1, 90000, true, 25}, // below one frame a second would force 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        const ConvertParams p = video::makeConvertParams(64, 48, 32, 24, 0, c.num, c.den);
        EXPECT_EQ(p.useFrameRate, c.use);
        EXPECT_EQ(p.frameRate, c.rate);
    }
}

TEST(ConvertParams, BlockIsLittleEndianAndParsedBack) {
    // 90000/3600 is forced to 25, which the frame-rate field and its switch below show.
    ConvertParams p = video::makeConvertParams(640, 480, 320, 240, 0, 90000, 3600);
    const auto block = video::formatConvertBlock(p);
    // Offsets: crop 0, x 4, y 8, width 12, height 16, video codec 20, audio codec 24, frame-rate
    // field 28 to 39, its switch 40, progress 44 to 51; every number is little-endian.
    const std::array<uint8_t, 52> expected = {
        1,    0,    0, 0,                          // crop
        0xA0, 0,    0, 0,                          // x 160
        0x78, 0,    0, 0,                          // y 120
        0x40, 1,    0, 0,                          // width 320
        0xF0, 0,    0, 0,                          // height 240
        13,   0,    0, 0,                          // MPEG-4 part 2 in the block's numbering
        1,    0x50, 1, 0,                          // MP3 0x15001
        0,    0,    0, 0, 0, 0, 0, 0, 25, 0, 0, 0, // frame rate
        1,    0,    0, 0,                          // use it
        0,    0,    0, 0, 0, 0, 0, 0,              // no progress function in the block
    };
    EXPECT_EQ(block, expected);
    ConvertParams back;
    // Parsing the block back must give the same values, so formatConvertBlock and
    // VideoTrans_ParamsFromRaw share one layout.
    ASSERT_TRUE(VideoTrans_ParamsFromRaw(block, back));
    EXPECT_EQ(back.crop, true);
    EXPECT_EQ(back.x, 160);
    EXPECT_EQ(back.height, 240);
    EXPECT_EQ(back.videoCodec, 13u);
    EXPECT_EQ(back.audioCodec, 0x15001u);
    EXPECT_EQ(back.frameRate, 25);
    EXPECT_TRUE(back.useFrameRate);
}

TEST(ConvertParams, BadBlocksAreRefused) {
    const auto good = video::formatConvertBlock(video::makeConvertParams(64, 48, 32, 24, 1, 25, 1));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // 12 is today's FFmpeg number of MPEG-4 part 2: the block's numbering is older.
    const Case cases[] = {{"video codec 12", 20, 12},   {"audio codec 0x15000", 24, 0},
                          {"crop switch 2", 0, 2},      {"negative x", 7, 0x80},
                          {"negative width", 15, 0xFF}, {"negative rate", 39, 0x80}};
    // Each case changes one byte of a good block. Offsets 7, 15 and 39 are the top bytes of x,
    // width and the rate, so 0x80 or 0xFF there makes the number negative.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = good;
        bad[c.at] = c.value;
        ConvertParams p;
        EXPECT_FALSE(VideoTrans_ParamsFromRaw(bad, p));
    }
    ConvertParams p;
    // 51 bytes, one short of the block, is refused.
    EXPECT_FALSE(VideoTrans_ParamsFromRaw(std::span(good.data(), 51), p));
    // A 40-byte block is too short, and Convert answers -1.
    EXPECT_EQ(
        VideoTrans_Convert("/nonexistent.avi", "/tmp/x.mp4", std::span(good.data(), 40), nullptr),
        -1);
}

TEST(ConvertParams, ProgressBlockCarriesTotalAndPosition) {
    ProgressBlock b;
    ASSERT_EQ(
        VideoTrans_ParamsFromRaw(Notification{video::kVideoConvertProgress, 300, 1200, {}}, b), 0);
    // The total 1200 (0x04B0) sits little-endian at byte 16, and the position 300 (0x012C) at byte
    // 32.
    EXPECT_EQ(b[16], 0xB0);
    EXPECT_EQ(b[17], 0x04);
    EXPECT_EQ(b[32], 0x2C);
    EXPECT_EQ(b[33], 0x01);
    // A notification of kind 1 is refused with a negative result.
    EXPECT_LT(VideoTrans_ParamsFromRaw(Notification{1, 1, 2, {}}, b), 0);
}

TEST(VideoConvert, CropsAndEncodesMpeg4WithMp3Sound) {
    // makeVideo throws when there is no MP3 encoder, so the test is skipped rather than failed.
    if (!video::canEncodeMp3()) GTEST_SKIP() << "this FFmpeg has no MP3 encoder";
    TempDir dir;
    const std::string src = (dir / "source clip é.mp4").string();
    const std::string dst = (dir / "source clip é$1.mp4").string();
    test::makeVideo(src, {.width = 64, .height = 48, .frames = 12, .audio = true, .halves = true});
    video::MediaInfo info;
    ASSERT_EQ(VideoTrans_GetFileMediaInfo(src, info), 0);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.rateNumerator, 25);
    EXPECT_EQ(info.rateDenominator, 1);
    EXPECT_TRUE(info.hasAudio);
    // The media-info block holds the width at byte 0, the height at 4 and the frame-rate fraction
    // at 24 and 28.
    const auto infoBlock = video::formatMediaInfoBlock(info);
    EXPECT_EQ(infoBlock[0], 64);
    EXPECT_EQ(infoBlock[4], 48);
    EXPECT_EQ(infoBlock[24], 25);
    EXPECT_EQ(infoBlock[28], 1);
    // Centre crop of 32 x 24 out of the middle: the left half green, the right half blue.
    const auto block = video::formatConvertBlock(
        video::makeConvertParams(64, 48, 32, 24, 0, info.rateNumerator, info.rateDenominator));
    std::vector<Notification> seen;
    NotificationCallback sink([&](const Notification& n) { seen.push_back(n); });
    // A result of zero or more is success; the sink receives every progress notification.
    ASSERT_GE(VideoTrans_Convert(src, dst, block, &sink), 0);
    ASSERT_FALSE(seen.empty());
    // Progress never goes back and ends with value equal to total.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].value, seen[i - 1].value);
    EXPECT_EQ(seen.back().value, seen.back().total);

    video::MediaInfo out;
    ASSERT_EQ(VideoTrans_GetFileMediaInfo(dst, out), 0);
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.height, 24);
    EXPECT_TRUE(out.hasAudio);
    video::Decoder d;
    ASSERT_TRUE(d.open(dst));
    EXPECT_EQ(d.frameCount(), 12);
    Surface f(32, 24);
    ASSERT_EQ(d.drawNext(f, 0, 0, -1, -1), 1);
    // The crop spans source columns 16 to 47, across the source's middle at 32. So window column 4
    // shows the green left half and column 28 the blue right half, both on frame 0's red.
    EXPECT_TRUE(test::near(f.pixel(4, 12), Rgb{test::frameColor(0).r, 220, 30}, 40));
    EXPECT_TRUE(test::near(f.pixel(28, 12), Rgb{test::frameColor(0).r, 30, 220}, 40));
    // The source's 25 frames a second stay 40 ms a frame.
    EXPECT_EQ(d.intervalMs(), 40);
}

TEST(VideoConvert, ScalesAndForcesTheFrameRate) {
    TempDir dir;
    const std::string src = (dir / "a.avi").string(), dst = (dir / "a.mp4").string();
    test::makeVideo(src, {.width = 64, .height = 48, .frames = 20, .rateNumerator = 50});
    // Mode 2 scales 64 x 48 to 40 x 20 without a crop and without keeping the shape.
    ConvertParams p = video::makeConvertParams(64, 48, 40, 20, 2, 50, 1);
    p.useFrameRate = true;
    p.frameRate = 25; // half the source's: every other frame goes
    ASSERT_TRUE(video::convertVideo(src, dst, p));
    video::Decoder d;
    ASSERT_TRUE(d.open(dst));
    EXPECT_EQ(d.width(), 40);
    EXPECT_EQ(d.height(), 20);
    // 20 frames at 50 a second, forced to 25 a second, leave 10.
    EXPECT_EQ(d.frameCount(), 10);
    Surface f(40, 20);
    ASSERT_EQ(d.drawNext(f, 0, 0, -1, -1), 1);
    ASSERT_EQ(d.drawNext(f, 0, 0, -1, -1), 1);
    // The second output frame is source frame 2, because the odd frames are dropped.
    EXPECT_TRUE(test::near(f.pixel(20, 10), test::frameColor(2), 40));
}

TEST(VideoConvert, FailuresLeaveNoFileBehind) {
    TempDir dir;
    const std::string src = (dir / "a.avi").string();
    test::makeVideo(src, {.frames = 3});
    // A sound-only file with no video stream.
    test::makeVideo((dir / "sound.mp4").string(), {.videoStream = false});
    test::writeFile(dir / "junk.avi", std::string(1000, 'j'));
    std::filesystem::create_directory(dir / "folder.avi");
    const ConvertParams p = video::makeConvertParams(64, 48, 32, 24, 0, 25, 1);
    // Missing, sound-only, unreadable and directory sources each fail with an error message and
    // leave no out.mp4.
    for (const char* name : {"missing.avi", "sound.mp4", "junk.avi", "folder.avi"}) {
        SCOPED_TRACE(name);
        const Status s = video::convertVideo((dir / name).string(), (dir / "out.mp4").string(), p);
        EXPECT_FALSE(s);
        EXPECT_FALSE(s.error.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    }
    ConvertParams tiny = p;
    tiny.width = 0;
    // A zero output width and a destination that is a directory are refused as well.
    EXPECT_FALSE(video::convertVideo(src, (dir / "out.mp4").string(), tiny));
    EXPECT_FALSE(video::convertVideo(src, (dir / "folder.avi").string(), p));
    video::MediaInfo info;
    EXPECT_EQ(VideoTrans_GetFileMediaInfo((dir / "junk.avi").string(), info), -1);
    EXPECT_EQ(VideoTrans_GetFileMediaInfo((dir / "sound.mp4").string(), info), -1);
    // Nothing but the inputs remains: no temporary files.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The four entries are a.avi, sound.mp4, junk.avi and the folder.avi directory.
    EXPECT_EQ(files, 4);
}

} // namespace
} // namespace lumivo
