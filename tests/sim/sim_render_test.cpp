// lumivo-sim --render against lumivo-cli preview: a playbill made with lumivo-cli make, its files
// put in a store under the names a send gives them, played by both on the same stepped clock.
#include "bmp_file.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "font_fixtures.h"
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"
#include "test_media.h"

#include <array>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

using namespace lumivo;
using lumivo::test::runCli;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
namespace fs = std::filesystem;
using json = nlohmann::json;

extern char** environ;

namespace {

// Runs lumivo-sim with the arguments; its exit code, stdout and stderr go to files in `dir`.
int runSim(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), LUMIVO_SIM_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "sim.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "sim.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Fixture {
    TempDir dir;
    fs::path data = dir / "data";
    fs::path app = dir / "app";
    tagScreenInfo screen{}; // the default screen: ID 1, 128 x 64, COLOR 119, Kestrel-E
    PlayList list;

    lumivo::test::CliResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", data.string(), "--app", app.string()});
        return runCli(args);
    }
    void window(int left, int width) {
        tagPrgItem w = NewElement(LEVEL_AREA, &screen);
        w.area.LEFT = static_cast<int16_t>(left);
        w.area.WIDTH = static_cast<uint16_t>(width);
        list.push_back(std::move(w));
    }
    tagPrgItem& item(uint16_t kind, std::string_view media, uint16_t effect) {
        tagPrgItem it = NewElement(LEVEL_ACTOR, &screen);
        it.actor.ACTTYPE = kind;
        it.contentBlock.reset();
        SetFieldText(it.actor.MEDIA, media);
        it.actor.FNTCOLOR = 0x0000FFFF; // yellow
        it.actor.SHOWTYPE = effect;
        it.actor.SPEED = 2;
        it.actor.ACTTIME = 1;
        list.push_back(std::move(it));
        return list.back();
    }
};

std::vector<Surface> readFrames(const fs::path& folder, std::size_t count) {
    std::vector<Surface> frames;
    for (std::size_t n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.ppm", n);
        Surface s;
        EXPECT_TRUE(readPicture((folder / name).string(), s)) << name;
        frames.push_back(std::move(s));
    }
    return frames;
}

// Pixels of the two pictures that differ in columns [fromX, toX).
int differing(const Surface& a, const Surface& b, int fromX, int toX) {
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) ++n;
    return n;
}

// The largest difference of a colour component between the pictures (256: other sizes).
int farthest(const Surface& a, const Surface& b) {
    if (a.width() != b.width() || a.height() != b.height()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Rgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return most;
}

bool shows(const Surface& s, int fromX, int toX, Rgb c) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (s.pixel(x, y) == c) return true;
    return false;
}

bool lit(const Surface& s, int fromX, int toX) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (!(s.pixel(x, y) == Rgb{})) return true;
    return false;
}

} // namespace

TEST(SimRender, FramesEqualThePreviewOfThePlaybill) {
    Fixture f;
    fs::create_directories(f.app);
    lumivo::test::writeAscFile(f.app / "asc.fmd", 0);
    ASSERT_EQ(f.cli({"screens", "default"}).exitCode, 0);
    writeFile(f.dir / "notes.txt", "Opening hours\r\nMon-Fri 8-18\r\nSat 9-12\r\n");
    Surface a(16, 16, {255, 200, 0}), b(16, 16, {0, 80, 255});
    b.fillRect(4, 4, 8, 8, {255, 255, 255});
    ASSERT_TRUE(writeAnimatedGif((f.dir / "logo.gif").string(), {a, b}, 300));
    Surface photo(80, 40, {20, 40, 200});
    photo.fillRect(10, 10, 30, 20, {250, 250, 250});
    lumivo::test::writeBmp(f.dir / "photo.bmp", photo);

    // Text and picture in turn with effects (a wipe, a random draw), a GIF, a clock.
    f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
    f.window(0, 64);
    f.item(ACT_TEXTFILE, (f.dir / "notes.txt").string(), 2);
    f.item(ACT_IMAGE, (f.dir / "photo.bmp").string(), kEffectRandom);
    f.window(64, 32);
    f.item(ACT_GIF, (f.dir / "logo.gif").string(), 0);
    f.window(96, 32);
    tagActorBody& clock = f.item(ACT_CLOCK, "", 0).actor;
    clock.SHOWMODE = 0x0120;    // seconds, 24-hour: what fits the window
    clock.LOGFONT.height = -16; // 12 points: a size the controller has
    const std::string ldt = WorkingFilePath(f.screen, f.data);
    ASSERT_EQ(SaveListToFile(ldt, f.list, f.screen), SaveResult::Written);

    const auto made = f.cli({"make", "--screen", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path disk = json::parse(made.out)["folder"].get<std::string>();
    // The store as a send leaves it: the program list under its fixed name, the programs under
    // their own.
    const fs::path store = f.dir / "store";
    fs::create_directories(store);
    fs::copy_file(disk / "0001.lpp", store / "playbill.lpp");
    fs::copy_file(disk / "00010000.lpb", store / "00010000.lpb");

    const std::size_t frames = 80;
    const std::string ms = "8000", frameMs = "100";
    const auto preview =
        f.cli({"preview", "--playbill", ldt, "--screen", "1", "--ms", ms, "--frame-ms", frameMs,
               "--now", "2024-05-06 07:08:09", "--out", (f.dir / "preview").string()});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    ASSERT_EQ(runSim(f.dir.path(), {"--store", store.string(), "--render", (f.dir / "sim").string(),
                                    "--ms", ms, "--frame-ms", frameMs, "--now",
                                    "2024-05-06 07:08:09", "--fonts", f.app.string()}),
              0)
        << lumivo::test::readFile(f.dir / "sim.err");
    EXPECT_EQ(json::parse(lumivo::test::readFile(f.dir / "sim.out"))["frames"], frames);

    const std::vector<Surface> shown = readFrames(f.dir / "preview", frames);
    const std::vector<Surface> played = readFrames(f.dir / "sim", frames);
    bool textSeen = false, pictureSeen = false, gifChanged = false, clockSeen = false,
         clockTicked = false;
    for (std::size_t n = 0; n < frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        // Every window, the clock's too: the same pixels on the same tick.
        EXPECT_EQ(differing(shown[n], played[n], 0, 128), 0);
        textSeen = textSeen || shows(played[n], 0, 64, {255, 255, 0});
        pictureSeen = pictureSeen || shows(played[n], 0, 64, {250, 250, 250});
        if (n > 0) gifChanged = gifChanged || differing(played[n], played[n - 1], 64, 96) > 0;
        clockSeen = clockSeen || lit(played[n], 96, 128);
        // The seconds run on with the play from the given instant.
        if (n > 0) clockTicked = clockTicked || differing(played[n], played[n - 1], 96, 128) > 0;
    }
    EXPECT_TRUE(textSeen);
    EXPECT_TRUE(pictureSeen);
    EXPECT_TRUE(gifChanged);
    EXPECT_TRUE(clockSeen);
    EXPECT_TRUE(clockTicked);

    // As one animated GIF: the same file, once the clock's window is left out of the screen.
    f.list.resize(f.list.size() - 2);
    ASSERT_EQ(SaveListToFile(ldt, f.list, f.screen), SaveResult::Written);
    ASSERT_EQ(f.cli({"make", "--screen", "1"}).exitCode, 0);
    fs::copy_file(disk / "0001.lpp", store / "playbill.lpp", fs::copy_options::overwrite_existing);
    fs::copy_file(disk / "00010000.lpb", store / "00010000.lpb",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(f.cli({"preview", "--playbill", ldt, "--screen", "1", "--ms", "2000", "--frame-ms",
                     "100", "--out", (f.dir / "preview.gif").string()})
                  .exitCode,
              0);
    ASSERT_EQ(
        runSim(f.dir.path(), {"--store", store.string(), "--render", (f.dir / "sim.gif").string(),
                              "--ms", "2000", "--frame-ms", "100"}),
        0);
    const std::string gif = lumivo::test::readFile(f.dir / "sim.gif");
    EXPECT_EQ(gif.rfind("GIF8", 0), 0u);
    EXPECT_EQ(gif, lumivo::test::readFile(f.dir / "preview.gif"));
}

// A store without a program list, or with a list naming a file outside the store, plays nothing
// of it; an animated GIF comes out when the output is a .gif file.
TEST(SimRender, StoreFaultsAndGifOutput) {
    TempDir dir;
    const fs::path store = dir / "store";
    fs::create_directories(store);
    EXPECT_EQ(runSim(dir.path(), {"--store", store.string(), "--render", (dir / "a").string()}), 1);
    EXPECT_EQ(lumivo::test::readFile(dir / "sim.err").rfind("error: ", 0), 0u);

    // One program whose name climbs out of the store: refused, so nothing is left to play.
    std::string list("LP\0\1", 4);
    list += std::string("\1\0\x80\0\x40\0\x77\0\0\0\0\0", 12);
    list += std::string("../x.lpb\0\0\0\0\1\0\0\0", 16);
    writeFile(store / "playbill.lpp", list);
    writeFile(dir / "x.lpb", std::string(64, '\0'));
    EXPECT_EQ(runSim(dir.path(), {"--store", store.string(), "--render", (dir / "a").string()}), 1);
    EXPECT_NE(lumivo::test::readFile(dir / "sim.err").find("not a file name"), std::string::npos);
}

// A store of one program (one white window of 32 x 16) and a schedule that plays it on every
// day from 7:00 to 8:00 only: at 9:00 nothing plays and the screen stays black.
TEST(SimRender, NothingPlaysOutsideTheSchedule) {
    TempDir dir;
    const fs::path store = dir / "store";
    fs::create_directories(store);
    Surface white(32, 16, {255, 255, 255});
    const ctl::RgbView page{white.data(), 32, 16, 32 * 3};
    ctl::ProgramData program;
    program.loopCount = 1;
    program.screenWidth = 64;
    program.screenHeight = 16;
    program.color = 119;
    ctl::WindowRecord window;
    window.width = 32;
    window.height = 16;
    window.itemCount = 1;
    program.windows.push_back(window);
    tagPrgItem item(LEVEL_ACTOR);
    item.actor.ACTTIME = 1;
    ctl::ItemRecord record;
    record.bytes = ctl::PlanesRecord(item.actor, 0x5200, 0);
    record.block = ctl::DataBlock{ctl::kRecPlanes, ctl::PlanesBlock({&page, 1}, 32, 16, 119)};
    program.records.push_back(std::move(record));
    writeFile(store / "00010000.lpb", ctl::BuildProgramDataFile(program));
    ctl::ListHeader header;
    header.programs = 1;
    header.width = 64;
    header.height = 16;
    header.color = 119;
    writeFile(store / "playbill.lpp", ctl::BuildProgramList(header, {{"00010000.lpb", 0, 1}}));
    // "RS", one program, one entry, 4096, ATTRIB 0, one byte a set; grade 0, every day, no
    // dates, 7:00:00 to 8:00:00, program 0.
    writeFile(store / "playbill.rsf",
              std::string("RS\1\0\0\1\0\1\0\x10\0\0\0\1\0\0", 16) +
                  std::string("\x01\x7F\0\0\0\0\0\0\x07\0\0\x08\0\0\x80", 15));
    for (const auto& [now, playing] :
         {std::pair{"2024-05-06 07:30:00", true}, std::pair{"2024-05-06 09:00:00", false}}) {
        SCOPED_TRACE(now);
        const fs::path out = dir / (playing ? "on" : "off");
        ASSERT_EQ(runSim(dir.path(), {"--store", store.string(), "--render", out.string(), "--ms",
                                      "500", "--frame-ms", "100", "--now", now}),
                  0)
            << lumivo::test::readFile(dir / "sim.err");
        const std::vector<Surface> frames = readFrames(out, 5);
        EXPECT_EQ(shows(frames[4], 0, 32, {255, 255, 255}), playing);
        EXPECT_EQ(lit(frames[4], 0, 64), playing);
    }
}

namespace {

// 6-byte text cells (red, green, blue, attribute, code) of the text, in one colour.
std::unique_ptr<ContentBlock> cells6(std::string_view text, Rgb c, uint8_t attr) {
    std::vector<uint8_t> b{static_cast<uint8_t>(text.size() & 0xFF),
                           static_cast<uint8_t>(text.size() >> 8), 6};
    for (const char ch : text)
        b.insert(b.end(), {c.r, c.g, c.b, attr, 0, static_cast<uint8_t>(ch)});
    return std::make_unique<ContentBlock>(ContentBlock::kReadCapacity, b);
}

// A flat BMP of one colour with a white square, named by the colour.
std::string flatPicture(const fs::path& dir, Rgb c) {
    Surface s(40, 40, c);
    s.fillRect(8, 8, 12, 12, {255, 255, 255});
    const fs::path path = dir / ("flat" + std::to_string(c.r) + "_" + std::to_string(c.g) + "_" +
                                 std::to_string(c.b) + ".bmp");
    lumivo::test::writeBmp(path, s);
    return path.string();
}

// The files a send puts on the controller: the screen's file set, the program list, schedule
// and timed-play table under their fixed names.
void sendToStore(const fs::path& disk, const fs::path& store) {
    fs::create_directories(store);
    for (const fs::path& file : ctl::CollectScreenFiles(disk, 1)) {
        std::string name = file.filename().string();
        if (name == ctl::ProgramListName(1)) name = "playbill.lpp";
        if (name == ctl::ScheduleFileName(1)) name = "playbill.rsf";
        if (name == ctl::TimedPlayName(1)) name = "playbill.lpt";
        fs::copy_file(file, store / name, fs::copy_options::overwrite_existing);
    }
}

// The record kinds of the program data files the store holds (packed ones too).
std::set<int> kindsInStore(const fs::path& store) {
    std::set<int> kinds;
    for (const auto& e : fs::directory_iterator(store)) {
        const std::string bytes = lumivo::test::readFile(e.path());
        std::vector<std::string_view> bodies;
        if (e.path().extension() == ".lpb") bodies.push_back(bytes);
        if (e.path().extension() == ".lpm")
            if (const auto pack = ctl::DecodePack(bytes); pack.ok)
                for (const ctl::PackMember& m : pack.value.members)
                    bodies.push_back(std::string_view(bytes).substr(m.offset, m.size));
        for (std::string_view body : bodies)
            if (const auto data = ctl::DecodeProgramDataFile(body); data.ok)
                for (const ctl::RecordBytes& r : data.program.records)
                    kinds.insert(r[0]);
    }
    return kinds;
}

struct KindCase {
    const char* name;
    int kind;                           // a record kind the made files must hold (0: none)
    std::vector<std::string> screenSet; // `screens set` options for the screen
    std::string settings;               // lines of section CUSTOM of the settings file
    // Adds the playbill to f.list; for the preview, without the programs that do not play at
    // the run's instant.
    std::function<void(Fixture& f, bool preview)> build;
    std::string schedule;  // the ".rsh" beside the playbill, when not empty
    std::string checkFile; // a file the store must hold (the row's subject)
    std::string ms = "3000";
    int tolerance = 0; // how far a colour component may be from the preview's
};

constexpr const char* kNow = "2024-05-06 07:08:09"; // a Monday

tagActorBody& timeItem(Fixture& f, uint16_t kind, std::string_view media, uint16_t showMode) {
    tagActorBody& a = f.item(kind, media, 0).actor;
    a.SHOWMODE = showMode;
    a.LOGFONT.height = -16; // 12 points
    a.FNTCOLOR = 0x0000FF;  // red
    return a;
}

// Three programs of one picture each, in three colours; those `plays` leaves out are absent from
// the preview's playbill.
void threePrograms(Fixture& f, bool preview, const std::array<bool, 3>& plays,
                   const std::array<std::array<uint16_t, 3>, 3>& times = {}) {
    const Rgb colours[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    for (int p = 0; p < 3; ++p) {
        if (preview && !plays[static_cast<size_t>(p)]) continue;
        tagPrgItem program = NewElement(LEVEL_PROGRAM, &f.screen);
        std::copy(times[static_cast<size_t>(p)].begin(), times[static_cast<size_t>(p)].end(),
                  program.program.TIMESCH);
        f.list.push_back(std::move(program));
        f.window(0, 64);
        f.item(ACT_IMAGE, flatPicture(f.dir.path(), colours[p]), 0);
    }
}

const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases{
        {"text cells, 3-byte",
         ctl::kRecCells,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 128);
             tagActorBody& a = f.item(ACT_TEXT, "", 2).actor;
             a.TXT2IMG = 0x00010000; // centred
             f.list.back().contentBlock = cells6("Hello, sign", {255, 255, 0}, 1);
         },
         "",
         ""},
        {"text cells, 6-byte",
         ctl::kRecCells,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 128);
             f.item(ACT_TEXT, "", 0);
             f.list.back().contentBlock = cells6("Orange 6", {250, 128, 10}, 2);
         },
         "",
         ""},
        {"analog clock",
         ctl::kRecClock,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 64);
             // Hands and dial marks, black transparent, 90 minutes behind.
             timeItem(f, ACT_CLOCK, "", 0xC000 | 0x0080).TIMEADJ = -90;
             f.window(64, 64);
             timeItem(f, ACT_CLOCK, "", 0x0120 | 0x0400 | 0x0007); // date and seconds, 2 lines
         },
         "",
         ""},
        {"sensor",
         ctl::kRecSensor,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 128);
             timeItem(f, ACT_TEMPERATURE, "T", 0);
         },
         "",
         ""},
        {"time counter",
         ctl::kRecTimeCounter,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 128);
             tagActorBody& a = timeItem(f, ACT_TIMECOUNTER, "{!h2}:{!m2}:{!s2}", 0);
             const uint16_t base[6] = {2024, 5, 6, 6, 0, 2}; // even seconds: all the record keeps
             std::copy(std::begin(base), std::end(base), a.TCBASE);
         },
         "",
         ""},
        {"work counter",
         ctl::kRecWorkCounter,
         {},
         "",
         [](Fixture& f, bool) {
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 128);
             tagActorBody& a = timeItem(f, ACT_WORKCOUNTER, "", 0x003E); // Monday to Friday
             const uint16_t base[6] = {2024, 1, 1, 0, 0, 0};
             std::copy(std::begin(base), std::end(base), a.TCBASE);
             a.TIMEADJ = -7;
         },
         "",
         ""},
        {"planar animation",
         ctl::kRecPlanarAnim,
         {"--MODEL", "20993"},
         "",
         [](Fixture& f, bool) {
             Surface a(16, 16, {255, 200, 0}), b(16, 16, {0, 80, 255});
             b.fillRect(4, 4, 8, 8, {255, 255, 255});
             ASSERT_TRUE(writeAnimatedGif((f.dir / "anim.gif").string(), {a, b, a}, 300));
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 64);
             f.item(ACT_GIF, (f.dir / "anim.gif").string(), 0).actor.SHOWMODE = 2;
         },
         "",
         ""},
        {"GIF pages",
         ctl::kRecGifPages,
         {},
         "",
         [](Fixture& f, bool) {
             writeFile(f.dir / "gif.txt", "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\n");
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 64);
             f.item(ACT_IMAGE, flatPicture(f.dir.path(), {255, 0, 0}), 2).actor.VWASTEXT = 1;
             f.item(ACT_TEXTFILE, (f.dir / "gif.txt").string(), 0).actor.VWASTEXT = 1;
         },
         "",
         ""},
        {"animation file",
         ctl::kRecAnimation,
         {},
         "",
         [](Fixture& f, bool) {
             Surface a(32, 32, {255, 200, 0}), b(32, 32, {0, 80, 255});
             b.fillRect(4, 4, 8, 8, {255, 255, 255});
             ASSERT_TRUE(writeAnimatedGif((f.dir / "anim.gif").string(), {a, b, a, b}, 300));
             ASSERT_EQ(f.cli({"anx", "make", (f.dir / "anim.gif").string(),
                              (f.dir / "anim.anx").string(), "--width", "32", "--height", "32"})
                           .exitCode,
                       0);
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 32);
             f.item(ACT_MOVIE, (f.dir / "anim.anx").string(), 0);
         },
         "",
         ""},
        // The controller plays the animation converted from the video, the preview the video:
        // their colour conversions differ by a step or two.
        {"animation from a video",
         ctl::kRecAnimation,
         {},
         "",
         [](Fixture& f, bool) {
             lumivo::test::VideoSpec spec;
             spec.width = 32;
             spec.height = 32;
             spec.frames = 12;
             spec.rateNumerator = 5;
             lumivo::test::makeVideo((f.dir / "clip.mp4").string(), spec);
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 32);
             f.item(ACT_MOVIE, (f.dir / "clip.mp4").string(), 0);
         },
         "",
         "",
         "3000",
         2},
        {"video reference",
         ctl::kRecVideoRef,
         {"--MODEL", "25088", "--TYPE", "7"},
         "Convert Video=0",
         [](Fixture& f, bool) {
             lumivo::test::VideoSpec spec;
             spec.width = 32;
             spec.height = 32;
             spec.frames = 12;
             spec.rateNumerator = 5;
             lumivo::test::makeVideo((f.dir / "clip.mp4").string(), spec);
             f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
             f.window(0, 32);
             f.item(ACT_MOVIE, (f.dir / "clip.mp4").string(), 0);
         },
         "",
         "clip.mp4"},
        {"program background",
         ctl::kRecPlanes,
         {},
         "",
         [](Fixture& f, bool) {
             tagPrgItem program = NewElement(LEVEL_PROGRAM, &f.screen);
             SetFieldText(program.program.BACKGRD, flatPicture(f.dir.path(), {0, 90, 90}));
             f.list.push_back(std::move(program));
             f.window(0, 64);
             tagActorBody& a = f.item(ACT_IMAGE, flatPicture(f.dir.path(), {255, 0, 0}), 0).actor;
             a.TRANSP = 0x80 | 0x10; // red shows the background
         },
         "",
         ""},
        {"program pack",
         ctl::kRecPlanes,
         {},
         "Pack Program Files=1",
         [](Fixture& f, bool preview) {
             threePrograms(f, preview, {true, true, true});
         },
         "",
         "00010000.lpm",
         "4000"},
        {"timed-play table",
         ctl::kRecPlanes,
         {},
         "",
         [](Fixture& f, bool preview) {
             // Program 1 plays from 8:00, program 2 on Mondays from 7:00 to 8:00.
             threePrograms(f, preview, {true, false, true},
                           {{{0, 0, 0}, {0x017F, 0x0800, 0x1200}, {0x0102, 0x0700, 0x0800}}});
         },
         "",
         "playbill.lpt",
         "4000"},
        {"schedule",
         ctl::kRecPlanes,
         {},
         "",
         [](Fixture& f, bool preview) {
             threePrograms(f, preview, {true, false, true});
         },
         // Grade 5 plays programs 0 and 2 on weekdays from 7:00 to 8:00 this year; grade 1
         // plays every program then too, but the higher grade wins.
         "[RUNSCH]\r\nVERSION=1\r\nPRGCNT=3\r\nSCHCNT=2\r\nATTRIB=0\r\n"
         "ITEM0=1500+_12345_2024010120241231070000080000101\r\n"
         "ITEM1=1100+0123456000000000000000000000235959111\r\n",
         "playbill.rsf",
         "4000"},
    };
    return cases;
}

} // namespace

// Each record kind, the program pack, the timed-play table and the schedule: the playbill made
// and sent to a store, played by the simulator and by the preview, gives the same frames.
TEST(SimRender, EveryKindPlaysAsThePreview) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        fs::create_directories(f.app);
        fs::create_directories(f.data);
        lumivo::test::writeAscFile(f.app / "asc.fmd", 0);
        ASSERT_EQ(f.cli({"screens", "default"}).exitCode, 0);
        if (!c.screenSet.empty()) {
            std::vector<std::string> set{"screens", "set", "--screen", "1"};
            set.insert(set.end(), c.screenSet.begin(), c.screenSet.end());
            const auto changed = f.cli(set);
            ASSERT_EQ(changed.exitCode, 0) << changed.err;
        }
        const json screen = json::parse(f.cli({"screens", "list"}).out);
        const std::string model = std::to_string(screen["screens"][0]["MODEL"].get<int>());
        if (!c.settings.empty())
            writeFile(f.data / "Lumivox.ini", "[CUSTOM]\r\n" + c.settings + "\r\n");

        c.build(f, false);
        if (HasFatalFailure()) return;
        const std::string ldt = WorkingFilePath(f.screen, f.data);
        ASSERT_EQ(SaveListToFile(ldt, f.list, f.screen), SaveResult::Written);
        if (!c.schedule.empty()) writeFile(SchedulePath(ldt), c.schedule);
        const auto made = f.cli({"make", "--screen", "1"});
        ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.err;
        const fs::path store = f.dir / "store";
        sendToStore(json::parse(made.out)["folder"].get<std::string>(), store);
        if (c.kind) {
            EXPECT_TRUE(kindsInStore(store).count(c.kind)) << "no record of kind " << c.kind;
        }
        if (!c.checkFile.empty()) {
            EXPECT_TRUE(fs::exists(store / c.checkFile)) << c.checkFile;
        }

        f.list.clear();
        c.build(f, true);
        const std::string shown = (f.dir / "shown.ldt").string();
        ASSERT_EQ(SaveListToFile(shown, f.list, f.screen), SaveResult::Written);
        const auto preview =
            f.cli({"preview", "--playbill", shown, "--screen", "1", "--ms", c.ms, "--frame-ms",
                   "100", "--now", kNow, "--out", (f.dir / "preview").string()});
        ASSERT_EQ(preview.exitCode, 0) << preview.err;
        ASSERT_EQ(
            runSim(f.dir.path(), {"--store", store.string(), "--render", (f.dir / "sim").string(),
                                  "--ms", c.ms, "--frame-ms", "100", "--now", kNow, "--fonts",
                                  f.app.string(), "--model", model}),
            0)
            << lumivo::test::readFile(f.dir / "sim.err");
        EXPECT_EQ(lumivo::test::readFile(f.dir / "sim.err").find("not drawn"), std::string::npos)
            << lumivo::test::readFile(f.dir / "sim.err");

        const std::size_t frames = std::stoul(c.ms) / 100;
        const std::vector<Surface> a = readFrames(f.dir / "preview", frames);
        const std::vector<Surface> b = readFrames(f.dir / "sim", frames);
        int unequal = 0, litFrames = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            if (farthest(a[n], b[n]) > c.tolerance) ++unequal;
            if (lit(b[n], 0, b[n].width())) ++litFrames;
        }
        EXPECT_EQ(unequal, 0);
        EXPECT_GT(litFrames, 0);
    }
}
