/*
 * Tests cover the start-up decisions: the /s screen switch, which playbill to open, keeping the
 * main window on the desktop and automatic shutdown. They also cover the start, folders, settings
 * and languages subcommands of the command-line tool. The decision functions take plain values.
 * The CLI tests check the same rules against a real data folder through their JSON output.
 */
#include "app/startup.h"
#include "base/data_paths.h"
#include "screens/screen_data.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace lumivo;
using lumivo::test::runCli;
using lumivo::test::TempDir;
using lumivo::test::writeFile;

namespace {

// A switch is / or - with s or S and at least one digit. Digits are read up to the first non-digit
// ("-s4x" gives 4), and the last switch wins. The 20-digit value gives 1000000000. An argument
// without the prefix, without digits or with another letter is ignored.
TEST(Startup, ScreenSwitch) {
    const struct {
        std::vector<std::string> args;
        std::optional<int> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{"/s2"}, 2},
        {{"-s3"}, 3},
        {{"/S12"}, 12},
        {{"-s4x"}, 4},
        {{"/s0"}, 0},
        {{"/s"}, std::nullopt},
        {{"/sx"}, std::nullopt},
        {{"s2"}, std::nullopt},
        {{"/t2"}, std::nullopt},
        {{"file.ldt", "/s2", "-s5"}, 5},
        {{"/s99999999999999999999"}, 1000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(ParseScreenSwitch(c.args), c.expected);
    }
}

// s1 and s2 have playbill files and s3 does not. With no screens the result is NewEmpty. The
// switch counts from 1, so /s2 picks index 1, while 0 and a number past the list fall back to
// index 0. When the chosen screen has no playbill file, both cases shown give NewForScreen at
// index 0.
TEST(Startup, StartDocument) {
    TempDir tmp;
    const fs::path s1 = tmp / "av0001.ldt", s2 = tmp / "av0002.ldt", s3 = tmp / "av0003.ldt";
    writeFile(s1, "x");
    writeFile(s2, "x");
    using K = StartDocument::Kind;
    const struct {
        const char* name;
        std::vector<fs::path> screens;
        std::optional<int> sw;
        K kind;
        int index;
    } cases[] = {
        {"no screens", {}, 2, K::NewEmpty, 0},
        {"no switch", {s1, s2}, std::nullopt, K::OpenWorking, 0},
        {"/s2 with two screens", {s1, s2}, 2, K::OpenWorking, 1},
        {"/s9 with two screens", {s1, s2}, 9, K::OpenWorking, 0},
        {"/s0", {s1, s2}, 0, K::OpenWorking, 0},
        {"/s2 without its playbill", {s1, s3}, 2, K::NewForScreen, 0},
        {"first without its playbill", {s3, s1}, std::nullopt, K::NewForScreen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDocument d = DecideStartDocument(c.screens, c.sw);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.screenIndex, c.index);
        // file is checked only when a playbill is opened.
        if (c.kind == K::OpenWorking) {
            EXPECT_EQ(d.file, c.screens[static_cast<size_t>(c.index)]);
        }
    }
}

// The window is moved, never resized, so that at least 100 x 50 stays on the desktop. Past the
// right and bottom, left becomes 1920 - 100 = 1820 and top 1080 - 50 = 1030. Past the left and
// top, left becomes 100 - 718 = -618 and top 50 - 400 = -350.
TEST(Startup, KeepOnDesktop) {
    const WindowRect desktop{0, 0, 1920, 1080};
    const struct {
        WindowRect in;
        int left, top;
    } cases[] = {
        {{220, 400, 938, 800}, 220, 400},        // the default place
        {{5000, 3000, 5718, 3400}, 1820, 1030},  // beyond the right and bottom
        {{-2000, -900, -1282, -500}, -618, -350}, // beyond the left and top
        {{1820, 1030, 2538, 1430}, 1820, 1030},  // exactly 100 x 50 visible
    };
    for (const auto& c : cases) {
        WindowRect out = KeepOnDesktop(c.in, desktop);
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.top, c.top);
        EXPECT_EQ(out.width(), c.in.width());
        EXPECT_EQ(out.height(), c.in.height());
    }
}

// 5888 is 23 * 256, that is 23:00. In these cases power-off fires at most once, when the idle
// clock reaches the shutdown minute. It never fires in a run that started within that minute, even
// after the clock leaves it and comes back. Midnight (0) works across the day boundary, and 8:30
// after a 9:00 start fires at the next 8:30.
TEST(Startup, AutomaticShutdown) {
    struct Step {
        int hour, minute;
    };
    const struct {
        const char* name;
        bool enabled;
        int shutdown;
        Step start;
        std::vector<Step> idle;
        int expectedPowerOffs;
    } cases[] = {
        {"start 22:59, off at 23:00", true, 5888, {22, 59}, {{22, 59}, {23, 0}, {23, 0}}, 1},
        {"start at 23:00 never", true, 5888, {23, 0}, {{23, 0}, {23, 1}, {23, 0}}, 0},
        {"disabled", false, 5888, {22, 59}, {{23, 0}}, 0},
        {"midnight works", true, 0, {23, 59}, {{23, 59}, {0, 0}}, 1},
        {"next day", true, ShutdownTimeValue(8, 30), {9, 0}, {{12, 0}, {8, 29}, {8, 30}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int powerOffs = 0;
        // The callback counts power-offs instead of powering off.
        AutoShutdown shutdown([&] { ++powerOffs; });
        shutdown.Configure(c.enabled, c.shutdown, c.start.hour, c.start.minute);
        for (const auto& s : c.idle)
            shutdown.OnIdle(s.hour, s.minute);
        EXPECT_EQ(powerOffs, c.expectedPowerOffs);
    }

    // Saving the options within the shutdown minute takes it as the new start time.
    int powerOffs = 0;
    AutoShutdown shutdown([&] { ++powerOffs; });
    shutdown.Configure(true, 5888, 10, 0);
    shutdown.Configure(true, 5888, 23, 0);
    // OnIdle returns false and does not fire, because the second Configure took 23:00 as the start
    // time.
    EXPECT_FALSE(shutdown.OnIdle(23, 0));
    EXPECT_EQ(powerOffs, 0);
}

// Two screens, numbered 1 and 2, in a data folder.
void writeTwoScreens(const fs::path& data) {
    // The second row copies the first screen and its comm data and changes only NUMBER. An ASSERT
    // inside this void helper ends only the helper, not the calling test.
    CScreenData table;
    ASSERT_TRUE(table.CreateDefault());
    tagScreenInfo second = table.Screen(0);
    second.NUMBER = 2;
    ASSERT_TRUE(table.Append(second, table.Comm(0)));
    ASSERT_TRUE(table.Save(DataPaths{data}.screenTable().string()));
}

// The start subcommand prints JSON: "new-empty" with no screens, "new" with a screen index when
// the chosen screen has no playbill in the work folder, and "open" with the index and file
// otherwise. /s2 with only av0001.ldt gives "new" at screen 0. Once av0002.ldt exists, -s2 opens
// it at index 1 and /s9 falls back to screen 0.
TEST(StartupCli, DecidesFromTheDataFolder) {
    TempDir data;
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--data", data.path().string(), "start"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    };
    EXPECT_EQ(run({})["document"], "new-empty");

    writeTwoScreens(data.path());
    fs::create_directories(DataPaths{data.path()}.workFolder());
    writeFile(DataPaths{data.path()}.workFolder() / "av0001.ldt", "x");
    auto j = run({"/s2"});
    EXPECT_EQ(j["document"], "new");
    EXPECT_EQ(j["screen"], 0);

    // data / "work" is the work folder, as the file path in the output confirms.
    writeFile(data / "work/av0002.ldt", "x");
    j = run({"-s2"});
    EXPECT_EQ(j["document"], "open");
    EXPECT_EQ(j["screen"], 1);
    EXPECT_EQ(j["file"], (data / "work/av0002.ldt").string());
    j = run({"/s9"});
    EXPECT_EQ(j["document"], "open");
    EXPECT_EQ(j["screen"], 0);
}

// --data and --app set the two folders. folders reports Lumivox.ini in the data folder as the
// settings file and language under the app folder. settings show includes defaults, such as 5888
// and 400, on a fresh folder. set stores a value and refuses a key containing '=' with exit code
// 2.
TEST(AppCli, FoldersSettingsAndLanguages) {
    TempDir data, app;
    const std::vector<std::string> base = {"--data", (data / "d").string(), "--app",
                                           app.path().string()};
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return runCli(args);
    };
    auto folders = run({"folders"});
    ASSERT_EQ(folders.exitCode, 0) << folders.err;
    auto f = nlohmann::json::parse(folders.out);
    EXPECT_EQ(f["data"], (data / "d").string());
    EXPECT_EQ(f["app"], app.path().string());
    EXPECT_EQ(f["settings"], (data / "d/Lumivox.ini").string());
    EXPECT_EQ(f["language"], (app / "language").string());

    auto shown = nlohmann::json::parse(run({"settings", "show"}).out);
    EXPECT_EQ(shown["values"]["OPTION"]["Shutdown Time"], 5888);
    EXPECT_EQ(shown["values"]["ENV"]["Main Window Top"], 400);
    EXPECT_EQ(run({"settings", "set", "OPTION", "Shutdown Time", "5691"}).exitCode, 0);
    EXPECT_EQ(run({"settings", "set", "OPTION", "bad=key", "1"}).exitCode, 2);
    shown = nlohmann::json::parse(run({"settings", "show"}).out);
    EXPECT_EQ(shown["values"]["OPTION"]["Shutdown Time"], 5691);

    fs::create_directories(app / "language");
    writeFile(app / "language/lang2052.txt", "");
    // With one language file, languages lists three entries: id 0 first, then 2052, then an entry
    // named English.
    auto langs = nlohmann::json::parse(run({"languages"}).out);
    ASSERT_EQ(langs.size(), 3u);
    EXPECT_EQ(langs[0]["id"], 0);
    EXPECT_EQ(langs[1]["id"], 2052);
    EXPECT_EQ(langs[2]["name"], "English");
}

} // namespace
