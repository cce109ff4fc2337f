// lumivo-sim --render against lumivo-cli preview: a playbill made with lumivo-cli make, its files
// put in a store under the names a send gives them, played by both on the same stepped clock.
#include "bmp_file.h"
#include "font_fixtures.h"
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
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
