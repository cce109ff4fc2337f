// The data making job with the media libraries of this build: real videos made on the spot by
// FFmpeg's encoders, real animation files, real conversions.
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/make/media_layers.h"
#include "controller/make/screen_data_maker.h"
#include "playbill/playbill_file.h"
#include "render/anx/anx.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "render/video/video.h"
#include "render/video/video_convert.h"
#include "support/test_support.h"
#include "test_media.h"

#include <gtest/gtest.h>
#include <random>

using namespace lumivo;
using namespace lumivo::make;
using lumivo::test::readFile;
using lumivo::test::TempDir;
namespace fs = std::filesystem;

namespace {

class MediaMake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    void SetUp() override { registerMediaTools(); }
    void TearDown() override {
        setVideoConverter(nullptr);
        setAnimationMaker(nullptr);
    }

    TempDir dir;
    tagScreenInfo screen{};
    tagCommInfo comm{};
    PlayList list;

    fs::path disk() const { return dir / "work" / "a32sd"; }
    fs::path conversions() const { return dir / "work" / "_av0001"; }

    void addProgram(int width, int height) {
        list.push_back(NewElement(LEVEL_PROGRAM, &screen));
        tagPrgItem area = NewElement(LEVEL_AREA, &screen);
        area.area.WIDTH = static_cast<uint16_t>(width);
        area.area.HEIGHT = static_cast<uint16_t>(height);
        list.push_back(std::move(area));
    }
    void addMovie(const fs::path& media, int showMode = 1) {
        tagPrgItem item = NewElement(LEVEL_ACTOR, &screen);
        item.actor.ACTTYPE = ACT_MOVIE;
        item.actor.SHOWMODE = static_cast<uint16_t>(showMode);
        SetFieldText(item.actor.MEDIA, media.string());
        item.contentBlock.reset();
        list.push_back(std::move(item));
    }
    int make(std::vector<Notification>* seen = nullptr) {
        const std::string path = WorkingFilePath(screen, dir.path());
        EXPECT_EQ(SaveListToFile(path, list, screen), SaveResult::Written);
        NotificationCallback sink([seen](const Notification& n) {
            if (seen) seen->push_back(n);
        });
        MakeOptions o = MakeOptionsFromSettings(dir.path());
        o.sink = &sink;
        MakeReport report;
        const int r = MakeScreenData(screen, comm, o, &report);
        EXPECT_EQ(r, kMadeAll) << report.error;
        return r;
    }
    ctl::DecodedProgramData program(std::string& bytes) const {
        bytes = readFile(disk() / ctl::ProgramDataName(screen.NUMBER, 0));
        const auto r = ctl::DecodeProgramDataFile(bytes);
        EXPECT_TRUE(r.ok) << r.error;
        return r.program;
    }
};

std::span<const uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool sawCode(const std::vector<Notification>& seen, int code) {
    return std::any_of(seen.begin(), seen.end(),
                       [code](const Notification& n) { return n.code == code; });
}

// An animation of noise frames, which deflate cannot shrink.
void writeNoiseAnx(const fs::path& path, int w, int h, int frames) {
    anx::Writer out;
    ASSERT_TRUE(out.create(path.string(), w, h, static_cast<uint8_t>(kColorFull)));
    std::mt19937 random(7);
    for (int f = 0; f < frames; ++f) {
        Surface s(w, h);
        for (std::size_t i = 0; i < s.sizeBytes(); ++i)
            s.data()[i] = static_cast<uint8_t>(random());
        ASSERT_TRUE(out.addFrame(s, 100));
    }
    ASSERT_TRUE(out.finish());
}

} // namespace

// Frames shorter than 50 ms are merged into the next; each animation frame is the last decoded
// frame of its group, fitted into the window, and carries the group's time.
TEST_F(MediaMake, VideoBecomesAnEmbeddedAnimationOfMergedFrames) {
    struct Case {
        int fps, frames;
        uint32_t frameMs;
        std::vector<int> shown; // decoded frames that become animation frames
    };
    for (const Case& c : {Case{50, 9, 60, {2, 5, 8}}, Case{10, 3, 100, {0, 1, 2}}}) {
        SCOPED_TRACE(c.fps);
        list.clear();
        test::VideoSpec spec;
        spec.frames = c.frames;
        spec.rateNumerator = c.fps;
        test::makeVideo((dir / "clip.avi").string(), spec);
        addProgram(32, 16);
        addMovie(dir / "clip.avi");
        std::vector<Notification> seen;
        ASSERT_EQ(make(&seen), kMadeAll);
        EXPECT_TRUE(sawCode(seen, video::kAnxConvertProgress));
        std::string bytes;
        const auto p = program(bytes);
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_EQ(p.records[0][0], ctl::kRecAnimation);
        EXPECT_EQ(p.records[0][4], c.shown.size()); // frame count
        ASSERT_EQ(p.index.size(), 1u);
        EXPECT_EQ(p.index[0].kind, ctl::kRecAnimation);
        EXPECT_FALSE(fs::exists(disk() / "v0000000.anx")); // carried in the block, then deleted
        anx::Reader r;
        ASSERT_TRUE(r.loadBytes(asBytes(ctl::BlockBytes(bytes, p, 0))));
        EXPECT_EQ(r.width(), 32);
        EXPECT_EQ(r.height(), 16);
        ASSERT_EQ(r.frameCount(), c.shown.size());
        for (uint32_t i = 0; i < r.frameCount(); ++i) {
            Surface f;
            uint32_t delay = 0;
            ASSERT_TRUE(r.frame(i, f, delay));
            EXPECT_EQ(delay, c.frameMs);
            // Full colour keeps only full planes: compare with the reduced expectation.
            const Surface want = anx::reduceToColor(Surface(1, 1, test::frameColor(c.shown[i])),
                                                    static_cast<uint8_t>(kColorFull));
            EXPECT_TRUE(test::near(f.pixel(16, 8), want.pixel(0, 0), 100)) << "frame " << i;
        }
    }
}

// Animation files are converted to the window; at most 524288 bytes travel in the block, a
// larger one stays beside the program files and is named by "ANX:".
TEST_F(MediaMake, AnimationFilesEmbeddedOrReferencedBySize) {
    writeNoiseAnx(dir / "small.anx", 16, 8, 3);
    writeNoiseAnx(dir / "large.anx", 128, 64, 40); // 40 x 24 KiB of noise
    // A Flash film plays from the animation file made of it in the work folder.
    test::writeFile(dir / "film.swf", "FWS");
    fs::create_directories(dir / "work");
    writeNoiseAnx(dir / "work" / "film.anx", 8, 8, 2);
    addProgram(128, 64);
    addMovie(dir / "small.anx");
    addMovie(dir / "large.anx");
    addMovie(dir / "film.swf");
    ASSERT_EQ(make(), kMadeAll);
    std::string bytes;
    const auto p = program(bytes);
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[2][4], 2);
    anx::Reader film;
    ASSERT_TRUE(film.loadBytes(asBytes(ctl::BlockBytes(bytes, p, 2))));
    EXPECT_EQ(film.height(), 64);
    EXPECT_EQ(p.records[0][4], 3);
    EXPECT_EQ(p.records[1][4], 40);
    anx::Reader small;
    ASSERT_TRUE(small.loadBytes(asBytes(ctl::BlockBytes(bytes, p, 0))));
    EXPECT_EQ(small.width(), 128); // converted to the window
    EXPECT_EQ(small.frameCount(), 3u);
    EXPECT_EQ(ctl::BlockBytes(bytes, p, 1), std::string("ANX:v0000001.anx\0", 17));
    anx::Reader large;
    ASSERT_TRUE(large.loadFile((disk() / "v0000001.anx").string()));
    EXPECT_GT(fs::file_size(disk() / "v0000001.anx"), ctl::kMaxEmbeddedAnimation);
    EXPECT_EQ(large.frameCount(), 40u);
    EXPECT_EQ(readFile(disk() / "0001.log"), (disk() / "v0000001.anx").string() + "\r\n");
}

// A file the libraries cannot read gives a record without data; the run still succeeds.
TEST_F(MediaMake, UnreadableMoviesGiveRecordsWithoutData) {
    test::writeFile(dir / "broken.avi", "not a video at all");
    test::writeFile(dir / "broken.anx", "ANX but not really");
    addProgram(32, 16);
    addMovie(dir / "broken.avi");
    addMovie(dir / "broken.anx");
    ASSERT_EQ(make(), kMadeAll);
    std::string bytes;
    const auto p = program(bytes);
    ASSERT_EQ(p.records.size(), 2u);
    for (const auto& r : p.records) {
        EXPECT_EQ(r[0], ctl::kRecAnimation);
        EXPECT_EQ(r[2] | (r[3] << 8), ctl::kNoBlock);
        EXPECT_EQ(r[4], 0);
    }
    EXPECT_TRUE(p.index.empty());
    EXPECT_EQ(ctl::CollectScreenFiles(disk(), 1).size(), 2u); // the list and the program
}

// On Kestrel-F a large video is converted to the window once; later runs reuse the conversion
// while the source is unchanged, and a small video is referenced as it is.
TEST_F(MediaMake, VideoConvertedForTheWindowOnceAndReused) {
    screen.MODEL = 0x6200;
    screen.TYPE = 7;
    test::VideoSpec big;
    big.width = 640;
    big.height = 480;
    big.frames = 5;
    test::makeVideo((dir / "big.mp4").string(), big);
    test::VideoSpec small;
    small.width = 320;
    small.height = 240;
    small.frames = 3;
    test::makeVideo((dir / "small.mp4").string(), small);
    addProgram(128, 64);
    addMovie(dir / "big.mp4");
    addProgram(300, 220);
    addMovie(dir / "small.mp4");
    std::vector<Notification> seen;
    ASSERT_EQ(make(&seen), kMadeAll);
    EXPECT_TRUE(sawCode(seen, video::kVideoConvertProgress));
    const fs::path converted = conversions() / "big$1.mp4";
    ASSERT_TRUE(fs::exists(converted));
    video::MediaInfo info;
    ASSERT_GE(VideoTrans_GetFileMediaInfo(converted.string(), info), 0);
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(info.height, 64);
    EXPECT_NE(readFile(conversions() / "~cnvlog.txt").find("dst=big$1.mp4"), std::string::npos);
    EXPECT_EQ(readFile(disk() / "0001.log"),
              converted.string() + "\r\n" + (dir / "small.mp4").string() + "\r\n");
    std::string bytes;
    const auto p = program(bytes);
    EXPECT_EQ(p.records[0][0], ctl::kRecVideoRef);
    EXPECT_EQ(ctl::BlockBytes(bytes, p, 0), std::string("VDF:big$1.mp4\0", 14));

    const auto written = fs::last_write_time(converted);
    seen.clear();
    ASSERT_EQ(make(&seen), kMadeAll);
    EXPECT_FALSE(sawCode(seen, video::kVideoConvertProgress));
    EXPECT_EQ(fs::last_write_time(converted), written);
    EXPECT_FALSE(fs::exists(conversions() / "big$2.mp4"));

    // Another fit mode is another conversion.
    list[2].actor.SHOWMODE = 0;
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_TRUE(fs::exists(conversions() / "big$2.mp4"));
    EXPECT_FALSE(fs::exists(converted)); // no longer referenced
}
