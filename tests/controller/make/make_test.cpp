// The data making job on real playbill files in a scratch data folder, pages drawn by the
// renderers of this build.
#include "bmp_file.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/make/item_converters.h"
#include "controller/make/media_tools.h"
#include "controller/make/screen_data_maker.h"
#include "playbill/playbill_file.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/picture_io.h"
#include "render/renderers.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

using namespace lumivo;
using namespace lumivo::make;
using lumivo::test::readFile;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
namespace fs = std::filesystem;

namespace {

class MakeJob : public ::testing::Test {
protected:
    // Runs once for the suite: the GUI application and the built-in renderers must be in place
    // before any make draws pages.
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }

    TempDir dir;
    tagScreenInfo screen{};
    tagCommInfo comm{};

    // Where the job puts the screen's files. The set's names appear here as 0001.
    fs::path disk() const { return dir / "work" / "a32sd"; }

    // A program with one window of the screen's size.
    void addProgram(PlayList& list, uint16_t flags = 0, uint16_t begin = 0, uint16_t end = 0) {
        // Each program is followed by one window, so an item added next lands in that window.
        // TIMESCH holds the day flags, then the begin and end times.
        tagPrgItem p = NewElement(LEVEL_PROGRAM, &screen);
        p.program.TIMESCH[0] = flags;
        p.program.TIMESCH[1] = begin;
        p.program.TIMESCH[2] = end;
        list.push_back(std::move(p));
        list.push_back(NewElement(LEVEL_AREA, &screen));
    }
    // A text-mode item with its own words, so programs differ.
    void addText(PlayList& list, std::string_view words) {
        NewElementSettings s;
        s.defaultTextMode = 0;
        tagPrgItem item = NewElement(LEVEL_ACTOR, &screen, s);
        std::vector<uint8_t> b{static_cast<uint8_t>(words.size()), 0, 3};
        for (char c : words)
            b.insert(b.end(), {0x12, 0, static_cast<uint8_t>(c)});
        item.contentBlock->assign(b);
        list.push_back(std::move(item));
    }
    void addItem(PlayList& list, uint16_t kind, std::string_view media = {}) {
        tagPrgItem item = NewElement(LEVEL_ACTOR, &screen);
        item.actor.ACTTYPE = kind;
        SetFieldText(item.actor.MEDIA, media);
        // Takes the default text colour for the screen's colour setting, so each colour test below
        // gets a visible colour.
        item.actor.FNTCOLOR = DefaultTextColor(screen.COLOR);
        if (kind != ACT_RICHTEXT && kind != ACT_TEXT) item.contentBlock.reset();
        list.push_back(std::move(item));
    }
    void save(const PlayList& list) {
        const std::string path = WorkingFilePath(screen, dir.path());
        ASSERT_EQ(SaveListToFile(path, list, screen), SaveResult::Written);
    }
    int make(MakeReport* report = nullptr, NotificationSink* sink = nullptr) {
        // Options come from the settings under the scratch folder, so an ini written there (see
        // PackingSettingMakesPacks) takes effect.
        MakeOptions o = MakeOptionsFromSettings(dir.path());
        o.sink = sink;
        return MakeScreenData(screen, comm, o, report);
    }
    std::vector<std::string> setNames() const {
        std::vector<std::string> names;
        // Names follow CollectScreenFiles order: list, table or schedule, logged files, then
        // program files.
        for (const fs::path& p : ctl::CollectScreenFiles(disk(), screen.NUMBER))
            names.push_back(p.filename().string());
        return names;
    }
    ctl::DecodedProgramData program(int p) const {
        const auto r =
            ctl::DecodeProgramDataFile(readFile(disk() / ctl::ProgramDataName(screen.NUMBER, p)));
        EXPECT_TRUE(r.ok) << r.error;
        return r.program;
    }
};

} // namespace

TEST_F(MakeJob, ThreeProgramsWithoutPeriods) {
    screen.COLOR = 1;
    PlayList list;
    for (const char* w : {"One", "Two", "Three"}) {
        addProgram(list);
        addText(list, w);
    }
    save(list);
    std::vector<Notification> seen;
    NotificationCallback sink([&](const Notification& n) { seen.push_back(n); });
    MakeReport report;
    EXPECT_EQ(make(&report, &sink), kMadeAll) << report.error;
    // Three entries of 16 bytes after the 16-byte header make 64. No program has periods, so no
    // timed table is written.
    EXPECT_EQ(fs::file_size(disk() / "0001.lpp"), 64u);
    EXPECT_FALSE(fs::exists(disk() / "0001.lpt"));
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "00010000.lpb", "00010001.lpb",
                                                    "00010002.lpb"}));
    EXPECT_EQ(report.files.size(), 4u);
    // Start and end notices around the progress, the end carrying index and result.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().code, kMakeNotice);
    EXPECT_EQ(seen.front().value, 0);
    EXPECT_EQ(seen.back().code, kMakeNotice);
    EXPECT_EQ(seen.back().value, 2);
    EXPECT_EQ(seen.back().total, 0);
    // The a32sd~0001 folder beside the set does not remain once the job is done.
    EXPECT_FALSE(fs::exists(dir / "work" / "a32sd~0001"));

    const auto p = program(1);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0][0], ctl::kRecCells);
    EXPECT_EQ(p.index[0].size, 1u + 3 * 3);
}

TEST_F(MakeJob, IdenticalProgramsShareTheFirstFile) {
    PlayList list;
    for (int i = 0; i < 3; ++i) {
        addProgram(list);
        addText(list, i == 1 ? "Other" : "Same");
    }
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const auto d = ctl::DecodeProgramList(readFile(disk() / "0001.lpp"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value.entries[0].name, "00010000.lpb");
    EXPECT_EQ(d.value.entries[1].name, "00010001.lpb");
    // Program 2 matches program 0, so its entry names 00010000.lpb. Its own file is still written
    // but is not part of the set.
    EXPECT_EQ(d.value.entries[2].name, "00010000.lpb");
    EXPECT_TRUE(fs::exists(disk() / "00010002.lpb"));
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "00010000.lpb", "00010001.lpb"}));
}

TEST_F(MakeJob, MissingMediaKeepsTheLastGoodSet) {
    PlayList list;
    addProgram(list);
    addText(list, "Good");
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const std::string lpp = readFile(disk() / "0001.lpp");
    const std::string lpb = readFile(disk() / "00010000.lpb");

    addProgram(list);
    addItem(list, ACT_IMAGE, (dir / "deleted.png").string());
    addItem(list, ACT_TEXTFILE, (dir / "gone.txt").string());
    save(list);
    MakeReport report;
    // Both missing files are reported and the job ends with kNotMade, leaving the first make's
    // files untouched and writing no file for the new program.
    EXPECT_EQ(make(&report), kNotMade);
    EXPECT_EQ(report.missingMedia.size(), 2u);
    EXPECT_NE(report.error.find("deleted.png"), std::string::npos);
    EXPECT_EQ(readFile(disk() / "0001.lpp"), lpp);
    EXPECT_EQ(readFile(disk() / "00010000.lpb"), lpb);
    EXPECT_FALSE(fs::exists(disk() / "00010001.lpb"));
}

TEST_F(MakeJob, ScreenIdsOutsideTheRangeAreRefused) {
    PlayList list;
    addProgram(list);
    addText(list, "x");
    for (int id : {0, 255}) {
        tagScreenInfo s = screen;
        s.NUMBER = static_cast<uint8_t>(id);
        ScreenDataMaker m = SetUpMaker(s, comm, dir.path());
        MakeReport report;
        // BuildControllerFiles returns 0 for screen numbers 0 and 255 and creates no folder at
        // all.
        EXPECT_EQ(BuildControllerFiles(m, list, {dir.path()}, &report), 0) << id;
        EXPECT_FALSE(fs::exists(disk())) << id;
    }
}

TEST_F(MakeJob, DiskFolderThatCannotBeCreated) {
    PlayList list;
    addProgram(list);
    addText(list, "x");
    save(list);
    // A plain file sits at the folder's path, so the folder cannot be made.
    writeFile(disk(), "a file where the folder should be");
    std::vector<Notification> seen;
    NotificationCallback sink([&](const Notification& n) { seen.push_back(n); });
    MakeReport report;
    EXPECT_EQ(make(&report, &sink), kNotMade);
    EXPECT_EQ(report.error, "Can't create working folder " + disk().string());
    // The same error text also reaches the sink as a message notification.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Notification& n) {
        return n.code == kMakeMessage && n.text == report.error;
    }));
}

TEST_F(MakeJob, PeriodsGiveTheTimedTableAndGapsGiveMinusTwo) {
    PlayList list;
    addProgram(list, 0x0102, 0x0800, 0x1400); // Monday 08:00-20:00
    addText(list, "Mon");
    addProgram(list, 0x0141, 0x081E, 0x1200);
    addText(list, "Weekend");
    save(list);
    MakeReport report;
    EXPECT_EQ(make(&report), kMadeWithGaps);
    EXPECT_EQ(report.error, "Sometimes there is not any program to be played.");
    // Two 7-byte entries after the 7-byte header. Ordinal 0 has days 0x02, 08:00 to 20:00; ordinal
    // 1 has days 0x41, 0x081E to 0x1200. Together they leave days uncovered, hence kMadeWithGaps.
    EXPECT_EQ(readFile(disk() / "0001.lpt"), std::string("LT\0\1\2\0\0"
                                                         "\0\0\x02\x00\x08\x00\x14"
                                                         "\1\0\x41\x1E\x08\x00\x12",
                                                         21));
    EXPECT_EQ(setNames(),
              (std::vector<std::string>{"0001.lpp", "0001.lpt", "00010000.lpb", "00010001.lpb"}));
}

TEST_F(MakeJob, AScheduleIsWrittenAfterTheJobAndReplacesTheTable) {
    PlayList list;
    // Day flags 0x017F with begin and end both 0.
    addProgram(list, 0x017F, 0, 0);
    addText(list, "All");
    save(list);
    const std::string rsh = SchedulePath(WorkingFilePath(screen, dir.path()));
    writeFile(rsh, "[RUNSCH]\r\nVERSION=1\r\nPRGCNT=1\r\nSCHCNT=1\r\nATTRIB=1\r\n"
                   "ITEM0=1000+0123456200801012099123100000023595"
                   "91\r\n");
    EXPECT_EQ(make(), kMadeAll);
    EXPECT_TRUE(fs::exists(disk() / "0001.rsf"));
    // The schedule written after the job takes the table's place as the set's second file.
    EXPECT_EQ(setNames()[1], "0001.rsf");
}

TEST_F(MakeJob, FewerProgramsThanLastTimeLeaveNoStaleFiles) {
    PlayList list;
    for (const char* w : {"a", "b", "c"}) {
        addProgram(list);
        addText(list, w);
    }
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    ASSERT_TRUE(fs::exists(disk() / "00010002.lpb"));
    // The first four elements are program 0 with its window and item, plus program 1's program
    // element. Two program files are made, and 00010002.lpb from the earlier run is removed.
    list.resize(4);
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_FALSE(fs::exists(disk() / "00010002.lpb"));
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "00010000.lpb", "00010001.lpb"}));
}

TEST_F(MakeJob, PackingSettingMakesPacks) {
    writeFile(dir / "Lumivox.ini", "[CUSTOM]\r\nPack Program Files=1\r\n");
    PlayList list;
    for (const char* w : {"a", "b", "c"}) {
        addProgram(list);
        addText(list, w);
    }
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    // With packing on, the three program files become one pack and its list. The separate program
    // files are removed.
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "00010000.lpm"}));
    EXPECT_FALSE(fs::exists(disk() / "00010001.lpb"));
}

TEST_F(MakeJob, AThousandPrograms) {
    PlayList list;
    for (int i = 0; i < 1000; ++i) {
        addProgram(list);
        addItem(list, ACT_CLOCK, "%H:%M");
    }
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    // 16 header bytes plus 16 per entry. Program 999 is written as 000103e7.lpb, with the program
    // number in hex.
    EXPECT_EQ(fs::file_size(disk() / "0001.lpp"), 16u + 16 * 1000);
    EXPECT_TRUE(fs::exists(disk() / "000103e7.lpb"));
    // every program is the same: all entries name the first file
    EXPECT_EQ(setNames().size(), 2u);
}

TEST_F(MakeJob, MediaPathsWithCommasAndUnreadableFiles) {
    // COLOR 3 is used below with two plane counts per block.
    screen.COLOR = 3;
    // The comma in the folder name has to survive being stored as media text and read back.
    const fs::path odd = dir / "a,b folder";
    fs::create_directories(odd);
    writeFile(odd / "notes.txt", "Hello, world\r\nSecond line\r\n");
    writeFile(odd / "broken.png", "not a picture");
    PlayList list;
    addProgram(list);
    addItem(list, ACT_TEXTFILE, (odd / "notes.txt").string());
    addItem(list, ACT_IMAGE, (odd / "broken.png").string());
    save(list);
    MakeReport report;
    ASSERT_EQ(make(&report), kMadeAll) << report.error;
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0][0], ctl::kRecPlanes);
    // The picture cannot be read: one blank page.
    const std::string file = readFile(disk() / "00010000.lpb");
    const auto blank = ctl::DecodePlanesBlock(ctl::BlockBytes(file, p, 1), 3);
    ASSERT_TRUE(blank);
    // The unreadable picture does not fail the job. Its block is one page with no lit pixel in
    // either plane.
    EXPECT_EQ(blank->pages, 1);
    EXPECT_EQ(blank->litPerPlane, (std::vector<int64_t>{0, 0}));
    const auto text = ctl::DecodePlanesBlock(ctl::BlockBytes(file, p, 0), 3);
    ASSERT_TRUE(text);
    EXPECT_GT(text->litPerPlane[0] + text->litPerPlane[1], 0);
}

TEST_F(MakeJob, GifOnKestrelECarriedWhole) {
    Surface a(16, 8, {255, 0, 0}), b(16, 8, {0, 255, 0});
    ASSERT_TRUE(writeAnimatedGif((dir / "anim.gif").string(), {a, b, a}, 200));
    PlayList list;
    addProgram(list);
    addItem(list, ACT_GIF, (dir / "anim.gif").string());
    // The GIF item is stored as an image-file record whose block is the GIF file byte for byte.
    addItem(list, ACT_MOVIE, (dir / "anim.gif").string()); // kind 11 takes the size of the GIF
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 2u);
    const auto& r = p.records[0];
    EXPECT_EQ(r[0], ctl::kRecImageFile);
    EXPECT_EQ(r[4], 3);  // frames
    EXPECT_EQ(r[8], 16); // width
    EXPECT_EQ(r[10], 8); // height
    EXPECT_EQ(ctl::BlockBytes(readFile(disk() / "00010000.lpb"), p, 0), readFile(dir / "anim.gif"));
    EXPECT_EQ(p.records[1][0], ctl::kRecAnimation);
    EXPECT_EQ(p.records[1][8], 16);
    EXPECT_EQ(p.records[1][10], 8);
}

TEST_F(MakeJob, VideoOnKestrelFIsReferencedAndListed) {
    // MODEL 0x6200 with TYPE 7 selects the screen in the test's name.
    screen.MODEL = 0x6200;
    screen.TYPE = 7;
    writeFile(dir / "clip.mp4", "video bytes");
    PlayList list;
    addProgram(list);
    addItem(list, ACT_MOVIE, (dir / "clip.mp4").string());
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0][0], ctl::kRecVideoRef);
    // The movie's block is a 13-byte reference: "VDF:", the file name and a zero byte. The
    // source's full path goes into 0001.log, which places clip.mp4 between the list and the
    // program file in the set.
    EXPECT_EQ(ctl::BlockBytes(readFile(disk() / "00010000.lpb"), p, 0),
              std::string("VDF:clip.mp4\0", 13));
    EXPECT_EQ(readFile(disk() / "0001.log"), (dir / "clip.mp4").string() + "\r\n");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "clip.mp4", "00010000.lpb"}));
}

namespace {
// Stands in for the outside video converter: a "video" is a text "W H"; converting writes the
// window's size. Counts its conversions.
class SizeTextConverter : public VideoConverter {
public:
    int conversions = 0;
    // Reads at most 100 bytes and needs two integers, so a file that is not "W H" text has no
    // size.
    bool frameSize(const fs::path& source, int& w, int& h) override {
        std::string text;
        if (!readWholeFile(source, 100, text)) return false;
        return std::sscanf(text.c_str(), "%d %d", &w, &h) == 2;
    }
    // Writes the requested window size rather than the source's size, so the output shows what it
    // was asked for.
    bool convert(const fs::path&, const fs::path& target, int w, int h, int) override {
        ++conversions;
        return static_cast<bool>(
            writeFileAtomically(target, std::to_string(w) + " " + std::to_string(h)));
    }
};
} // namespace

TEST_F(MakeJob, VideoConversionIsReusedWhileTheSourceIsUnchanged) {
    // Installs a converter for every make until it is set back to nullptr at the test's end.
    auto converter = std::make_shared<SizeTextConverter>();
    setVideoConverter(converter);
    screen.MODEL = 0x6200;
    screen.TYPE = 7;
    writeFile(dir / "big.mp4", "640 480");
    writeFile(dir / "small.mp4", "140 70");
    PlayList list;
    addProgram(list);
    addItem(list, ACT_MOVIE, (dir / "big.mp4").string());
    addItem(list, ACT_MOVIE, (dir / "small.mp4").string());
    save(list);
    const fs::path conv = dir / "work" / "_av0001";
    ASSERT_EQ(make(), kMadeAll);
    // Only big.mp4 is converted. Its output big$1.mp4 in _av0001 is named in ~cnvlog.txt. The log
    // gives the converted path for big and the original path for small.
    EXPECT_EQ(converter->conversions, 1);
    EXPECT_TRUE(fs::exists(conv / "big$1.mp4"));
    EXPECT_NE(readFile(conv / "~cnvlog.txt").find("dst=big$1.mp4"), std::string::npos);
    EXPECT_EQ(readFile(disk() / "0001.log"),
              (conv / "big$1.mp4").string() + "\r\n" + (dir / "small.mp4").string() + "\r\n");
    // A second make with the source unchanged reuses big$1.mp4 without converting again.
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_EQ(converter->conversions, 1);
    EXPECT_FALSE(fs::exists(conv / "big$2.mp4"));
    // A new time with the same bytes: the MD5 says it is the same video.
    fs::last_write_time(dir / "big.mp4",
                        fs::last_write_time(dir / "big.mp4") - std::chrono::hours(1));
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_EQ(converter->conversions, 1);
    // Other bytes of the same size: converted again, under the next free name.
    writeFile(dir / "big.mp4", "640 481");
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_EQ(converter->conversions, 2);
    EXPECT_TRUE(fs::exists(conv / "big$2.mp4"));
    EXPECT_FALSE(fs::exists(conv / "big$1.mp4")); // no longer referenced: cleaned away
    // A name with "$" is never converted.
    writeFile(dir / "odd$name.mp4", "640 480");
    addItem(list, ACT_MOVIE, (dir / "odd$name.mp4").string());
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_EQ(converter->conversions, 2);
    list.pop_back();
    // Without the movie the conversion is cleaned away with its log.
    list.resize(2);
    addItem(list, ACT_CLOCK, "%H");
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_FALSE(fs::exists(conv));
    // Clears the converter so later tests do not use it.
    setVideoConverter(nullptr);
}

TEST(ItemPages, KindsWaitingForMediaLibraries) {
    ensureGuiApplication();
    registerBuiltInRenderers();
    // Movies become animations through an animation library this build does not register yet;
    // until one is, their items are made as records without data.
    const auto waiting = KindsWaitingForMedia();
    // ACT_MOVIE is expected to be the only kind waiting for a media library.
    EXPECT_EQ(waiting, std::vector<uint16_t>{ACT_MOVIE});
}

TEST_F(MakeJob, PicturesAndGifFramesComeFromTheirSources) {
    screen.MODEL = 0x5201; // Kestrel-D: GIFs are stored as planes, frame by frame
    screen.COLOR = 3;
    Surface red(16, 8, {255, 0, 0}), green(16, 8, {0, 255, 0});
    ASSERT_TRUE(writeAnimatedGif((dir / "anim.gif").string(), {red, green, red}, 300));
    lumivo::test::writeBmp(dir / "photo.bmp", Surface(32, 16, {255, 255, 0}));
    PlayList list;
    addProgram(list);
    // After addProgram the last element is the window, so this makes the window 16 by 8, the GIF's
    // own size.
    list.back().area.WIDTH = 16;
    list.back().area.HEIGHT = 8;
    addItem(list, ACT_GIF, (dir / "anim.gif").string());
    addItem(list, ACT_IMAGE, (dir / "photo.bmp").string());
    save(list);
    MakeReport report;
    ASSERT_EQ(make(&report), kMadeAll) << report.error;
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0][0], ctl::kRecPlanarAnim);
    EXPECT_EQ(p.records[0][4], 3); // the GIF's frame count
    const std::string file = readFile(disk() / "00010000.lpb");
    const auto frames = ctl::DecodePlanarAnimBlock(ctl::BlockBytes(file, p, 0));
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    // 300 ms between frames is stored as 30 hundredths of a second.
    EXPECT_EQ((*frames)[0].delayCs, 30);
    EXPECT_EQ((*frames)[0].width, 16);
    EXPECT_EQ((*frames)[0].color, 3);
    // Frame 1 is green: its red plane is dark, its green plane lit.
    const std::string_view block = ctl::BlockBytes(file, p, 0);
    // Each plane of a 16 by 8 frame takes 16 bytes: 2 bytes per row of 16 pixels, times 8 rows.
    const std::size_t plane = 2 * 8;
    EXPECT_EQ(block[(*frames)[1].offset], 0);
    EXPECT_EQ(static_cast<uint8_t>(block[(*frames)[1].offset + plane]), 0xFF);

    EXPECT_EQ(p.records[1][0], ctl::kRecPlanes);
    const auto picture = ctl::DecodePlanesBlock(ctl::BlockBytes(file, p, 1), 3);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pages, 1);
    EXPECT_GT(picture->litPerPlane[0], 0);
    // Yellow lights the same pixels in both planes, so their counts are equal.
    EXPECT_EQ(picture->litPerPlane[0], picture->litPerPlane[1]); // yellow
}

TEST_F(MakeJob, FullColourPicturesViewedAsTextBecomeOneFrameGifs) {
    lumivo::test::writeBmp(dir / "photo.bmp", Surface(128, 64, {0, 0, 255}));
    PlayList list;
    addProgram(list);
    addItem(list, ACT_IMAGE, (dir / "photo.bmp").string());
    list.back().actor.VWASTEXT = 1;
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 1u);
    // Viewed as text, the full-colour picture becomes a GIF-pages record whose block is a
    // one-frame GIF. That frame must read back as the original blue 128 by 64 surface.
    EXPECT_EQ(p.records[0][0], ctl::kRecGifPages);
    const std::string gif(ctl::BlockBytes(readFile(disk() / "00010000.lpb"), p, 0));
    writeFile(dir / "out.gif", gif);
    EXPECT_EQ(CountGifFrames((dir / "out.gif").string(), 10), 1);
    Surface first;
    ASSERT_TRUE(readPicture((dir / "out.gif").string(), first));
    EXPECT_EQ(first, Surface(128, 64, {0, 0, 255}));
    // The temporary GIF under the work folder is removed after the job.
    EXPECT_FALSE(fs::exists(dir / "work" / "~!$!H809.gif"));
}

TEST(GifPagesBlock, FramesInOrderOrReversed) {
    ensureGuiApplication();
    TempDir dir;
    const std::vector<Surface> pages{Surface(8, 8, {255, 0, 0}), Surface(8, 8, {0, 0, 255})};
    for (bool reverse : {false, true}) {
        // GifPages returns the GIF bytes and deletes the file at the given temporary path. With
        // reverse set, the last page becomes the first frame.
        const std::string gif = GifPages(pages, reverse, dir / "~!t0.gif");
        ASSERT_FALSE(gif.empty());
        EXPECT_FALSE(fs::exists(dir / "~!t0.gif"));
        writeFile(dir / "out.gif", gif);
        Surface first;
        ASSERT_TRUE(readPicture((dir / "out.gif").string(), first));
        EXPECT_EQ(first, pages[reverse ? 1 : 0]);
        EXPECT_EQ(CountGifFrames((dir / "out.gif").string(), 10), 2);
        // delay 100 hundredths in the graphic control extension
        const auto gce = gif.find("\x21\xF9\x04");
        ASSERT_NE(gce, std::string::npos);
        EXPECT_EQ(static_cast<uint8_t>(gif[gce + 4]), 100);
    }
}

namespace {
// Stands in for the outside animation library: makes an animation file of the size its movie's
// name asks for ("600000.anx" makes 600000 bytes) with 7 frames.
class SizedAnimationMaker : public AnimationMaker {
public:
    bool make(const tagPrgItem&, const fs::path& source, const fs::path& target, int, int,
              uint16_t) override {
        // The movie's file name, without extension, gives the byte count to write: "400000.anx"
        // gives 400000 bytes.
        const auto size = std::stoul(source.stem().string());
        return static_cast<bool>(writeFileAtomically(target, std::string(size, 'a')));
    }
    int frameCount(const fs::path&) override { return 7; }
};
} // namespace

TEST_F(MakeJob, LargeAnimationsAreReferencedSmallOnesCarried) {
    setAnimationMaker(std::make_shared<SizedAnimationMaker>());
    for (const char* n : {"400000.anx", "600000.anx"})
        writeFile(dir / n, "anx");
    PlayList list;
    addProgram(list);
    addItem(list, ACT_MOVIE, (dir / "400000.anx").string());
    addItem(list, ACT_MOVIE, (dir / "600000.anx").string());
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    setAnimationMaker(nullptr);
    const auto p = program(0);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0][4], 7);
    // The 400000-byte animation is carried inside the program file and its temporary v0000000.anx
    // is removed. The 600000-byte one stays as v0000001.anx and is referred to by a 17-byte "ANX:"
    // block.
    EXPECT_EQ(p.index[0].size, 400000u);
    EXPECT_FALSE(fs::exists(disk() / "v0000000.anx")); // carried whole, the file is gone
    EXPECT_EQ(ctl::BlockBytes(readFile(disk() / "00010000.lpb"), p, 1),
              std::string("ANX:v0000001.anx\0", 17));
    EXPECT_EQ(fs::file_size(disk() / "v0000001.anx"), 600000u);
    // The kept animation is listed in the log and so comes before the program file in the set.
    EXPECT_EQ(readFile(disk() / "0001.log"), (disk() / "v0000001.anx").string() + "\r\n");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "v0000001.anx", "00010000.lpb"}));

    // Without the library the movies are records without data.
    ASSERT_EQ(make(), kMadeAll);
    const auto q = program(0);
    EXPECT_EQ(q.records[0][0], ctl::kRecAnimation);
    // Bytes 2 and 3 of the record, low byte first, carry kNoBlock, and the program has no blocks
    // at all.
    EXPECT_EQ(q.records[0][2] | (q.records[0][3] << 8), ctl::kNoBlock);
    EXPECT_TRUE(q.index.empty());
}

TEST_F(MakeJob, WindowsOfOddSizesAndElementsOutOfPlace) {
    PlayList list;
    // The item and window placed before any program do not count: program 0 ends up with just its
    // own window and the wide one.
    addItem(list, ACT_CLOCK, "%H");                  // an item before any program
    list.push_back(NewElement(LEVEL_AREA, &screen)); // a window before any program
    addProgram(list);
    list.back().area.WIDTH = 0;
    list.back().area.HEIGHT = 0;
    addItem(list, ACT_RICHTEXT);
    tagPrgItem wide = NewElement(LEVEL_AREA, &screen);
    wide.area.WIDTH = 4096;
    wide.area.HEIGHT = 8;
    wide.area.LEFT = 600;
    list.push_back(std::move(wide));
    addText(list, "Wide");
    addItem(list, ACT_RICHTEXT);
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    const auto p = program(0);
    ASSERT_EQ(p.windows.size(), 2u);
    EXPECT_EQ(p.windows[0].itemCount, 1);
    EXPECT_EQ(p.windows[1].width, 4096);
    EXPECT_EQ(p.windows[1].itemCount, 2);
    const std::string file = readFile(disk() / "00010000.lpb");
    for (std::size_t i = 0; i < p.index.size(); ++i) {
        if (p.index[i].kind != ctl::kRecPlanes) continue;
        // Every planes block must decode with the screen's colour, including those of the
        // zero-size and 4096-wide windows.
        EXPECT_TRUE(ctl::DecodePlanesBlock(ctl::BlockBytes(file, p, i), screen.COLOR)) << i;
    }
}

TEST_F(MakeJob, AFailedMoveLeavesThePreviousSetAsItWas) {
    PlayList list;
    for (const char* w : {"a", "b", "c"}) {
        // Day flags 0x017F with begin and end both at 08:00 give each program a period, so a timed
        // table is written.
        addProgram(list, 0x017F, 0x0800, 0x0800);
        addText(list, w);
    }
    save(list);
    ASSERT_EQ(make(), kMadeAll);
    // Maps each file in the folder to its bytes, so any change, addition or removal shows up in a
    // comparison.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(disk()))
            files[e.path().filename().string()] = readFile(e.path());
        return files;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.size(), 5u); // list, table, three programs

    // Two programs without periods: every file of the set changes, the table goes.
    list.resize(6);
    list[0].program.TIMESCH[0] = 0;
    list[3].program.TIMESCH[0] = 0;
    list[2].contentBlock->assign(std::vector<uint8_t>{1, 0, 3, 0x12, 0, 'y'});
    list[5].contentBlock->assign(std::vector<uint8_t>{1, 0, 3, 0x12, 0, 'z'});
    save(list);
    for (int n = 1; n <= 7; ++n) { // every move of this set, the program list last
        // Makes the nth move of the job fail. It is reset right after the make so the snapshot and
        // later makes run normally.
        failNthMoveForTests(n);
        MakeReport report;
        EXPECT_EQ(make(&report), kNotMade) << n;
        failNthMoveForTests(0);
        // Whichever move fails, the folder must match the snapshot exactly and no a32sd~0001
        // folder may remain.
        EXPECT_EQ(snapshot(), before) << n << ": " << report.error;
        EXPECT_FALSE(fs::exists(dir / "work" / "a32sd~0001")) << n;
    }
    ASSERT_EQ(make(), kMadeAll);
    EXPECT_EQ(setNames(), (std::vector<std::string>{"0001.lpp", "00010000.lpb", "00010001.lpb"}));
    EXPECT_FALSE(fs::exists(disk() / "0001.lpt"));
}
