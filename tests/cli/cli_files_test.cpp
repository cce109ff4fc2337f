// Every command that reads a file, given every kind of bad path; commands that must check
// before they write; output that stays bounded. All through the real lumivo-cli.
#include "base/file_access.h"
#include "playbill/playbill_file.h"
#include "playbill/prg_item.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runCli;
using test::TempDir;
using test::writeFile;

// A small 16 x 8 screen record of type 6, number 1, used as the base for every generated playbill.
tagScreenInfo kestrel() {
    tagScreenInfo s;
    s.TYPE = 6;
    s.WIDTH = 16;
    s.HEIGHT = 8;
    s.NUMBER = 1;
    return s;
}

// Counts newlines, so a stderr text of one line ending in a newline gives 1.
size_t lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A folder with one good file of each kind and every kind of bad path.
struct Fixture {
    TempDir dir;
    // Paths of good inputs, each accepted by its command, so a refusal in the tests is caused by
    // the bad path alone.
    std::string playbill, rsh, ppm, screens, json;
    // Pairs of a label and a path; the label appears in traces and picks out "missing", which
    // "schedule add" treats differently.
    std::vector<std::pair<std::string, std::string>> badPaths;

    Fixture() {
        const tagScreenInfo screen = kestrel();
        playbill = (dir / "good.lpl").string();
        EXPECT_EQ(SaveListToFile(playbill, NewPlayList(&screen), screen), SaveResult::Written);
        rsh = (dir / "good.rsh").string();
        // The schedule is made by the CLI itself with a fixed --today, so its content does not
        // depend on the day the test runs.
        EXPECT_EQ(runCli({"--data", dir.path().string(), "schedule", "add", rsh, "--program-count",
                          "1", "--today", "2024-01-01"})
                      .exitCode,
                  0);
        ppm = (dir / "good.ppm").string();
        EXPECT_TRUE(writePpm(ppm, Surface(4, 2)));
        screens = (dir / "good.screens").string();
        // "screens default" writes screen.cfg into the data folder, which is then copied as the
        // good screens file.
        EXPECT_EQ(runCli({"--data", dir.path().string(), "screens", "default"}).exitCode, 0);
        fs::copy_file(dir / "screen.cfg", screens);
        json = (dir / "good.json").string();
        // The good JSON is the dump of the good playbill, so "playbill write" has input it
        // accepts.
        writeFile(json, runCli({"playbill", "dump", playbill}).out);

        fs::create_directory(dir / "folder");
        // Opening a FIFO for reading blocks until a writer appears, so a reader that opens before
        // checking the path would hang on this case.
        EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // The last name is 5000 characters, far more than a file system allows for one name
        // component.
        badPaths = {{"directory", (dir / "folder").string()},
                    {"device", "/dev/zero"},
                    {"FIFO", (dir / "fifo").string()},
                    {"missing", (dir / "missing").string()},
                    {"name too long", (dir / std::string(5000, 'n')).string()}};
        if (::geteuid() != 0) { // root reads anything
            writeFile(dir / "locked", "x");
            ::chmod((dir / "locked").c_str(), 0);
            badPaths.emplace_back("unreadable", (dir / "locked").string());
        }
    }
};

TEST(CliFiles, EveryReaderGivesOneErrorLineForEveryBadPath) {
    Fixture f;
    // The output path must never come into being: each refused command has to stop before creating
    // it.
    const std::string out = (f.dir / "out").string();
    const std::string data = f.dir.path().string();
    // "@" stands for the bad path.
    const std::vector<std::vector<std::string>> commands = {
        {"playbill", "dump", "@"},
        {"playbill", "copy", "@", out},
        {"playbill", "write", "@", out},
        {"screens", "load", "@"},
        {"screens", "save", "@", out},
        {"schedule", "dump", "@"},
        {"schedule", "rsf", "@", out},
        {"schedule", "at", "@", "--playbill", f.playbill, "--time", "2024-01-02 10:00:00"},
        {"schedule", "at", f.rsh, "--playbill", "@", "--time", "2024-01-02 10:00:00"},
        {"--data", data, "preview", "--playbill", "@", "--screen", "1", "--ms", "80", "--out", out},
        {"effect", "--code", "1", "--page", "@", "--width", "4", "--height", "2", "--out", out},
        {"effect", "--code", "1", "--page", f.ppm, "--surface", "@", "--width", "4", "--height",
         "2", "--out", out},
    };
    // The commands work with the good files (so the refusals below are about the paths).
    ASSERT_EQ(runCli({"screens", "load", f.screens}).exitCode, 0);
    ASSERT_EQ(runCli({"schedule", "dump", f.rsh}).exitCode, 0);
    // Every bad path is tried in every argument slot marked "@", one command at a time.
    for (const auto& [kind, bad] : f.badPaths) {
        for (std::vector<std::string> args : commands) {
            std::string shown;
            for (std::string& a : args) {
                if (a == "@") a = bad;
                // Arguments past 40 characters are cut in the trace, so the 5000-character name
                // keeps failure messages readable.
                shown += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
            }
            SCOPED_TRACE(kind + ": " + shown);
            const auto r = runCli(args);
            // Each refusal must be exit 1 with exactly one stderr line starting with "error: ".
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            EXPECT_FALSE(fs::exists(out));
        }
    }
    // "schedule add" creates a missing file, but reads (and never replaces) anything else.
    for (const auto& [kind, bad] : f.badPaths) {
        // A missing path is skipped because "schedule add" creates it.
        if (kind == "missing") continue;
        SCOPED_TRACE(kind);
        const auto r = runCli({"--data", data, "schedule", "add", bad, "--program-count", "1"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    }
    // The directory handed to "schedule add" must still be a directory afterwards.
    EXPECT_TRUE(fs::is_directory(f.dir / "folder"));

    // Standard input is bounded like a file.
    const auto r =
        runCli({"playbill", "write", "-", out}, std::string(kPlaybillFileLimit + 1, ' '));
    // One byte past kPlaybillFileLimit on standard input is refused like an oversized file, with
    // one error line and no output.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST(CliFiles, RefusedWritesLeaveTheOutputAsItWas) {
    Fixture f;
    const std::string target = (f.dir / "target.lpl").string();
    // The target holds known text, so any write, even a partial one, shows in the comparison
    // below.
    writeFile(target, "the previous playbill");

    // A file without a list, and JSON without elements: nothing to write, and nothing written.
    writeFile(f.dir / "header-only.lpl", std::string(kPlaybillHeaderSize + 3, '\0'));
    // JSON with no elements, the same "{}" that reaches the third case through standard input.
    writeFile(f.dir / "empty.json", "{}");
    const std::vector<std::vector<std::string>> refused = {
        {"playbill", "copy", (f.dir / "header-only.lpl").string(), target},
        {"playbill", "write", (f.dir / "empty.json").string(), target},
        {"playbill", "write", "-", target},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[1]);
        // "{}" is fed as standard input to every case, but only the "-" case reads it.
        const auto r = runCli(args, "{}");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("the play list is empty"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(target), "the previous playbill");
    }

    // More program columns than the controller takes: refused, the old output stays.
    const std::string wide = (f.dir / "wide.rsh").string();
    // A schedule with 1025 program columns, one more than the 1024 that "schedule rsf" accepts.
    ASSERT_EQ(runCli({"--data", f.dir.path().string(), "schedule", "add", wide, "--program-count",
                      "1025", "--today", "2024-01-01"})
                  .exitCode,
              0);
    const std::string rsf = (f.dir / "0001.rsf").string();
    writeFile(rsf, "the previous schedule");
    auto r = runCli({"schedule", "rsf", wide, rsf});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("at most 1024"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(rsf), "the previous schedule");

    // A directory as the output is refused, whatever the schedule holds.
    fs::create_directory(f.dir / "outdir");
    // Both the good schedule and the wide one are refused for a directory output, and the wide one
    // still gives just one error line.
    for (const std::string& in : {f.rsh, wide}) {
        r = runCli({"schedule", "rsf", in, (f.dir / "outdir").string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_TRUE(fs::is_directory(f.dir / "outdir"));
        EXPECT_TRUE(fs::is_empty(f.dir / "outdir"));
    }
    for (const char* cmd : {"copy", "write"}) {
        SCOPED_TRACE(cmd);
        // "copy" takes the binary playbill and "write" takes the JSON dump.
        const std::string in = std::string(cmd) == "copy" ? f.playbill : f.json;
        r = runCli({"playbill", cmd, in, (f.dir / "outdir").string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(fs::is_empty(f.dir / "outdir"));
    }
    r = runCli({"screens", "save", f.screens, (f.dir / "outdir").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(fs::is_empty(f.dir / "outdir"));
}

TEST(CliFiles, RunsThatWouldWriteTooMuchAreRefusedBeforeWriting) {
    TempDir dir;
    // An 8 x 8 page is enough input; the size of the output is set by --width and --height.
    ASSERT_TRUE(writePpm((dir / "page.ppm").string(), Surface(8, 8)));
    const std::string out = (dir / "out").string();
    // 4096 x 4096 is 48 MB a step: the default limit of 1 GiB is passed long before the end.
    auto r = runCli({"effect", "--code", "1", "--page", (dir / "page.ppm").string(), "--width",
                     "4096", "--height", "4096", "--out", out});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("1 GiB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-output-bytes"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    // The limit is the caller's: a small run passes a small limit, and under it the run works.
    r = runCli({"effect", "--code", "1", "--page", (dir / "page.ppm").string(), "--width", "8",
                "--height", "8", "--out", out, "--max-output-bytes", "1000"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(fs::exists(out));
    r = runCli({"effect", "--code", "1", "--page", (dir / "page.ppm").string(), "--width", "8",
                "--height", "8", "--out", out, "--max-output-bytes", "100000"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Preview frames: 250 frames of a 4096 x 4096 canvas, as PPM files or held for a GIF.
    const tagScreenInfo screen = [] {
        tagScreenInfo s = kestrel();
        s.WIDTH = 4096;
        s.HEIGHT = 4096;
        return s;
    }();
    const std::string playbill = (dir / "big.lpl").string();
    ASSERT_EQ(SaveListToFile(playbill, NewPlayList(&screen), screen), SaveResult::Written);
    for (const std::string& o : {(dir / "frames").string(), (dir / "show.gif").string()}) {
        // 10000 ms of preview makes the 250 frames named in the error, one every 40 ms, each a
        // 4096 x 4096 canvas.
        r = runCli({"--data", dir.path().string(), "preview", "--playbill", playbill, "--screen",
                    "1", "--ms", "10000", "--out", o});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("250 frames"), std::string::npos) << r.err;
        // Neither the frames folder nor the GIF may exist after the refusal.
        EXPECT_FALSE(fs::exists(o));
    }
}

TEST(CliFiles, BoundedOptionsAreUsageMistakes) {
    // p.ppm need not exist: exit 2 rather than 1 shows these ranges are checked before any file is
    // read.
    const std::vector<std::vector<std::string>> cases = {
        {"font", "index", "--charset", "9", "--code", "65"},
        {"font", "index", "--charset", "6", "--code", "65"},
        {"font", "glyph", "--charset", "-1", "--code", "65"},
        {"font", "draw", "--charset", "7", "--text-hex", "41", "--out", "x.ppm"},
        {"effect", "--code", "1", "--page", "p.ppm", "--width", "1", "--height", "1", "--out", "o",
         "--speed", "100"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[3]);
        EXPECT_EQ(runCli(args).exitCode, 2);
    }
}

} // namespace
} // namespace lumivo
