// A whole edit session through the real lumivo-cli, and its refusals.
#include "document_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;
using test::runCli;
using test::TempDir;

// Each test has its own data folder holding a three-screen table. Screen 1 is 128×64, and screens
// 2 and 3 are 128×32, so screen 1 can never take a playbill made for the others. Screen 2 is the
// default for every call.
class DocCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeScreenTable(dir, {{1, 128, 64}, {2, 128, 32}, {3, 128, 32}});
    }

    // Runs `doc --screen N` with the given arguments and expects success. A failure is reported
    // and returns a null json instead of parsing, so the test goes on to fail on the content
    // rather than throwing.
    json doc(std::vector<std::string> args, int screen = 2) {
        std::vector<std::string> all{"--data", dir.path().string(), "doc", "--screen",
                                     std::to_string(screen)};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = runCli(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out) : json();
    }

    // The same command line as `doc`, but the raw result is returned so a test can check the exit
    // code and stderr of a refusal.
    test::CliResult fails(std::vector<std::string> args, int screen = 2) {
        std::vector<std::string> all{"--data", dir.path().string(), "doc", "--screen",
                                     std::to_string(screen)};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all);
    }

    // Reduces the element list to one letter per element: level 2 is P (program), level 3 is W
    // (window) and anything else is I (item). This lets a whole tree be compared as a string.
    static std::string shapeOf(const json& d) {
        std::string s;
        for (const auto& e : d["elements"]) {
            const int level = e["level"];
            s.push_back(level == 2 ? 'P' : level == 3 ? 'W' : 'I');
        }
        return s;
    }

    // The screen number is printed in four hex digits, so screen 2 is `av0002.ldt` and screen 10
    // would be `av000a.ldt`. The buffer holds the longest `int` in hex with its prefix and suffix.
    fs::path working(int number) const {
        char name[16];
        std::snprintf(name, sizeof name, "av%04x.ldt", number);
        return dir / "work" / name;
    }

    TempDir dir;
};

TEST_F(DocCli, FullEditSessionReadsBackTheSame) {
    json d = doc({"show"});
    EXPECT_EQ(shapeOf(d), "PWI");
    EXPECT_EQ(d["selection"], 0);
    EXPECT_EQ(d["commands"]["canAddProgram"], true);
    EXPECT_EQ(d["commands"]["canDelete"], false);

    d = doc({"new"});
    EXPECT_TRUE(fs::exists(working(2)));
    // The new program goes after the selected one and becomes the selection, at index 3.
    d = doc({"add", "program", "--ref", "0"});
    EXPECT_EQ(shapeOf(d), "PWIPWI");
    EXPECT_EQ(d["selection"], 3);
    d = doc({"add", "window", "--ref", "3"});
    EXPECT_EQ(shapeOf(d), "PWIPWIWI");
    // Adding an item to window 4 inserts it right after that window's existing item.
    d = doc({"add", "item", "--ref", "4"});
    EXPECT_EQ(shapeOf(d), "PWIPWIIWI");
    d = doc({"windows", "3", "--program", "0"});
    EXPECT_EQ(shapeOf(d), "PWIWIWIPWIIWI");
    // Program 0 now has three windows. The third starts at 80 and is 48 wide, so it ends at 128,
    // the screen's width.
    EXPECT_EQ(d["elements"][5]["LEFT"], 80);
    EXPECT_EQ(d["elements"][5]["WIDTH"], 48);
    // Moving program 0 down swaps it with the next program, and the selection follows it to its
    // new start at 6.
    d = doc({"move", "0", "down"});
    EXPECT_EQ(shapeOf(d), "PWIIWIPWIWIWI");
    EXPECT_EQ(d["selection"], 6);
    d = doc({"kind", "2", "5"});
    EXPECT_EQ(d["elements"][2]["ACTTYPE"], 5);
    EXPECT_EQ(d["elements"][2]["label"], "[Clock]");
    test::writeFile(dir / "pic.png", "not really a picture");
    d = doc({"assign", "3", (dir / "pic.png").string()});
    EXPECT_EQ(d["elements"][3]["ACTTYPE"], 1);
    EXPECT_EQ(d["elements"][3]["label"], "pic.png");
    // The six elements of program 0 are replaced by a copy of program 6, which has seven, so the
    // list grows to 14.
    d = doc({"copy-program", "6", "--to", "0", "--with-data"});
    EXPECT_EQ(shapeOf(d), "PWIWIWIPWIWIWI");
    // Deleting window 12 also removes its item 13. The old selection is now past the end, so it
    // falls back to the last element.
    d = doc({"delete", "12"});
    EXPECT_EQ(shapeOf(d), "PWIWIWIPWIWI");
    EXPECT_EQ(d["selection"], 11); // past the end: the new last element

    // A schedule beside the working file follows the programs.
    const std::string rsh = (dir / "work" / "av0002.rsh").string();
    // The schedule file sits beside the working file under the same name; the doc command picks it
    // up and keeps it in step with program moves.
    auto r = runCli({"--data", dir.path().string(), "schedule", "add", rsh, "--program-count", "2",
                     "--programs", "2", "--today", "2024-01-01"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    d = doc({"move", "7", "up"});
    EXPECT_EQ(d["schedule"]["PRGCNT"], 2);
    r = runCli({"schedule", "dump", rsh});
    // After program 7 moved up to first place, the entry that named program 2 now names program 1.
    EXPECT_EQ(json::parse(r.out)["entries"][0]["programs"], json::array({1}));

    const json last = doc({"export", (dir / "out.lpl").string()});
    EXPECT_TRUE(fs::exists(dir / "out.rsh"));
    const json again = doc({"show"});
    // Exporting saves as it writes, so reading the working file back gives exactly the exported
    // elements and schedule.
    EXPECT_EQ(again["elements"], last["elements"]);
    EXPECT_EQ(again["schedule"], last["schedule"]);

    // Import into screens 1 (another height: refused) and 3.
    const auto refused = fails({"import", (dir / "out.lpl").string(), "--screens", "1,3"});
    // Screen 1 is 64 high, and one mismatched screen refuses the whole import, so screen 3 is not
    // written either.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is different from current LED screen"), std::string::npos);
    EXPECT_FALSE(fs::exists(working(3)));
    d = doc({"import", (dir / "out.lpl").string(), "--screens", "3"});
    EXPECT_TRUE(fs::exists(working(3)));
    EXPECT_EQ(doc({"show"}, 3)["elements"], last["elements"]);
    d = doc({"import", (dir / "out.lpl").string()}, 3);
    EXPECT_EQ(d["schedule"]["SCHCNT"], 1);

    // A program file replaces a program.
    test::writeFile(dir / "prog.lp1", "");
    auto lp1 = fails({"load-program", (dir / "prog.lp1").string(), "--program", "0"});
    EXPECT_EQ(lp1.exitCode, 1);
    EXPECT_NE(lp1.err.find("Failed"), std::string::npos) << lp1.err;
    // `d` is still the result of the last import; the failed load changed nothing.
    ASSERT_EQ(shapeOf(d), "PWIWIPWIWIWI");
    d = doc({"load-program", (dir / "out.lpl").string(), "--program", "5"}, 3);
    // The program at 5 is replaced by both programs of `out.lpl`. The list goes from two programs
    // to three, and the schedule's program count follows.
    EXPECT_EQ(shapeOf(d), "PWIWIPWIWIPWIWIWI");
    EXPECT_EQ(d["selection"], 5);
    EXPECT_EQ(d["schedule"]["PRGCNT"], 3);
}

TEST_F(DocCli, BadInputIsRefusedAndTheFileStaysAsItWas) {
    doc({"new"});
    doc({"add", "program", "--ref", "0"});
    const std::string before = readFile(working(2));
    test::writeFile(dir / "note.txt", "hello");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"add", "program", "--ref", "1"}, 1, "select a program"},
        {{"add", "item", "--ref", "0"}, 1, "window or play item"},
        {{"add", "window", "--ref", "99"}, 1, "no element 99"},
        {{"add", "window", "--ref", "-5"}, 1, "no element -5"},
        {{"add", "screen", "--ref", "0"}, 2, ""},
        {{"delete", "2"}, 1, "stays"},
        {{"delete", "6"}, 1, "no element 6"},
        {{"move", "0", "up"}, 1, "first"},
        {{"move", "3", "down"}, 1, "last"},
        {{"move", "1", "sideways"}, 2, ""},
        {{"windows", "11", "--program", "0"}, 2, ""},
        {{"windows", "2", "--program", "1"}, 1, "not a program"},
        {{"copy-program", "0", "--to", "0"}, 1, "onto itself"},
        {{"copy-program", "1", "--to", "3"}, 1, "not a program"},
        {{"copy-program", "0", "--to", "40"}, 1, "no element 40"},
        {{"load-program", "/no/such.lp1", "--program", "0"}, 1, "Failed"},
        {{"assign", "2", "/m/file.unknown"}, 1, "not a media file"},
        {{"assign", "0", "/m/a.png"}, 1, "not a play item"},
        {{"kind", "2", "7"}, 2, ""},
        {{"kind", "2", "65541"}, 2, "KIND: 5, 6, 8 or 9"}, // not 5 modulo 65536
        {{"kind", "2", "1"}, 2, "assign"},
        {{"kind", "9", "5"}, 1, "no element 9"},
        {{"import", "/no/such.lpl"}, 1, ""},
        {{"import", (dir / "note.txt").string()}, 1, ""},
        {{"import", "/no/such.lpl", "--screens", "1,x"}, 2, ""},
        {{"import", "/no/such.lpl", "--screens", "9"}, 1, "no screen 9"},
        {{"show", "--select", "17"}, 1, "no element 17"},
    };
    // After every case the working file must be byte-for-byte what it was before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = fails(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(working(2)), before);
    }
    // --screen names a screen by its ID: one the table lacks is an error, one no screen can
    // have a usage mistake.
    EXPECT_EQ(fails({"show"}, 4).exitCode, 1);
    EXPECT_EQ(fails({"show"}, 0).exitCode, 2);
    EXPECT_EQ(fails({"show"}, 255).exitCode, 2);
}

TEST_F(DocCli, DamagedWorkingFile) {
    fs::create_directories(dir / "work");
    // Ten bytes that do not form a readable playbill.
    test::writeFile(working(2), std::string("\x03\x01\x04 broken", 10));
    const std::string rsh = (dir / "work" / "av0002.rsh").string();
    test::writeFile(rsh, "[RUNSCH]\r\nVERSION=1\r\n");
    const json d = doc({"show"});
    // An unreadable working file shows as an empty list, and edits and export on it are refused.
    EXPECT_TRUE(d["elements"].empty());
    EXPECT_EQ(fails({"add", "program", "--ref", "0"}).exitCode, 1);
    EXPECT_EQ(fails({"export", (dir / "x.lpl").string()}).exitCode, 1);
    // Because the list was never read, its schedule is not rewritten or removed.
    EXPECT_TRUE(fs::exists(rsh)); // the schedule of a file that was not read stays
    // `new` replaces the damaged file with the default one-program playbill.
    EXPECT_EQ(shapeOf(doc({"new"})), "PWI");
}

} // namespace
} // namespace lumivo
