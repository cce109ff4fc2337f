// lumivo-cli screens, run through the real binary.
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using lumivo::test::readFile;
using lumivo::test::runCli;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
using nlohmann::json;

// Three records with CRLF lines. The first is a network screen whose WIDTH 100 load must change,
// the second a TYPE 3 record that does not appear among the loaded screens. The third is a TYPE 7
// relay screen with a non-ASCII name and a wait of 200.
const char* const kTable = "[SCREEN]\r\n"
                           "SCRNAME=Hall\r\n"
                           "TYPE=6\r\n"
                           "COLOR=3\r\n"
                           "WIDTH=100\r\n"
                           "HEIGHT=16\r\n"
                           "NUMBER=2\r\n"
                           "MODEL=20996\r\n"
                           "BARSET=9600,0,0,0,0,2,0\r\n"
                           "COMM=2.1,0\r\n"
                           "GPRSID=dev-1\r\n"
                           "IPADDR=127.0.0.1\r\n"
                           "IDCODE=1.2.3.4\r\n"
                           "IPPORT=5300\r\n"
                           "SPECIAL=p:0,0,8,8;\r\n"
                           "[/SCREEN]\r\n\r\n"
                           "[SCREEN]\r\nTYPE=3\r\n[/SCREEN]\r\n"
                           "[SCREEN]\r\n"
                           "SCRNAME=\xB4\xF3\r\n"
                           "TYPE=7\r\nMODEL=25088\r\nWIDTH=64\r\nHEIGHT=32\r\nNUMBER=9\r\n"
                           "COMM=3,200\r\nDOMAIN=relay.test\r\nPASSWORD=secret\r\n"
                           "[/SCREEN]\r\n";

// load prints the normalised screens as JSON, with "changed" set when normalising altered any of
// them.
TEST(ScreensCli, LoadPrintsEveryField) {
    TempDir dir;
    writeFile(dir / "in.screens", kTable);
    const auto r = runCli({"screens", "load", (dir / "in.screens").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["changed"], true); // WIDTH 100 became 96
    ASSERT_EQ(j["screens"].size(), 2u);
    const json& a = j["screens"][0];
    EXPECT_EQ(a["SCRNAME"], "Hall");
    EXPECT_EQ(a["TYPE"], 6);
    EXPECT_EQ(a["COLOR"], 3);
    EXPECT_EQ(a["WIDTH"], 96);
    EXPECT_EQ(a["HEIGHT"], 16);
    EXPECT_EQ(a["NUMBER"], 2);
    EXPECT_EQ(a["MODEL"], 0x5204);
    EXPECT_EQ(a["FONTLIB"], 1);
    EXPECT_EQ(a["ASCSIZEM"], 29);
    EXPECT_EQ(a["EXTSIZEM"], 28);
    // COMM=2.1,0 gives type 2 and host 1, the baud and port come from BARSET, and the file's wait
    // of 0 reads as 1000.
    EXPECT_EQ(a["COMM"],
              (json{{"type", 2}, {"host", 1}, {"port", 2}, {"baud", 9600}, {"wait", 1000}}));
    EXPECT_EQ(a["GPRSID"], "dev-1");
    EXPECT_EQ(a["DOMAIN"], "");
    EXPECT_EQ(a["IPADDR"], "127.0.0.1");
    EXPECT_EQ(a["IDCODE"], "1.2.3.4");
    EXPECT_EQ(a["IPPORT"], 5300);
    EXPECT_EQ(a["USERNAME"], "");
    EXPECT_EQ(a["PASSWORD"], "");
    EXPECT_EQ(a["SPECIAL"], "p:0,0,8,8;");
    EXPECT_EQ(a["label"], "Hall[2]");
    EXPECT_EQ(a["route"], " [Network] dev-1");

    const json& b = j["screens"][1];
    // A name whose bytes are not UTF-8 is printed as an object holding the bytes in hex, and so is
    // the label built from it.
    EXPECT_EQ(b["SCRNAME"], (json{{"hex", "b4f3"}}));
    // The wait of 200 in the file is read back as 500.
    EXPECT_EQ(b["COMM"]["wait"], 500);
    EXPECT_EQ(b["SPECIAL"], nullptr);
    EXPECT_EQ(b["label"], (json{{"hex", "b4f35b395d"}}));
    // With no IPADDR line the reset address shows, the route uses the IP rather than DOMAIN, and
    // the empty GPRSID leaves the parentheses empty.
    EXPECT_EQ(b["route"], "[VxServer(Net)] 192.168.1.222 : 5200 ()");
}

// save writes the normalised table, so WIDTH becomes 96 and COMM, right after BARSET, gets wait
// 1000. Loading the written file then reports no change and the same screens as the first load, so
// nothing that load prints is lost on the way.
TEST(ScreensCli, SaveRoundTrips) {
    TempDir dir;
    writeFile(dir / "in.screens", kTable);
    const auto saved =
        runCli({"screens", "save", (dir / "in.screens").string(), (dir / "out.screens").string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string written = readFile(dir / "out.screens");
    EXPECT_NE(written.find("WIDTH=96\r\n"), std::string::npos);
    EXPECT_NE(written.find("BARSET=9600,0,0,0,0,2,0\r\nCOMM=2.1,1000\r\n"), std::string::npos);

    const auto first = runCli({"screens", "load", (dir / "in.screens").string()});
    const auto again = runCli({"screens", "load", (dir / "out.screens").string()});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(json::parse(again.out)["changed"], false);
    EXPECT_EQ(json::parse(again.out)["screens"], json::parse(first.out)["screens"]);
}

// A missing input, a table whose only record has TYPE 5, and an output folder that does not exist
// each exit 1 with an "error: " prefix. Missing arguments are usage errors and exit 2.
TEST(ScreensCli, Failures) {
    TempDir dir;
    writeFile(dir / "empty.screens", "[SCREEN]\r\nTYPE=5\r\n[/SCREEN]\r\n");
    writeFile(dir / "one.screens", kTable);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"screens", "load", (dir / "missing").string()}, 1},
        {{"screens", "save", (dir / "empty.screens").string(), (dir / "o1").string()}, 1},
        {{"screens", "save", (dir / "one.screens").string(), (dir / "no/dir/o2").string()}, 1},
        {{"screens", "load"}, 2},
        {{"screens"}, 2},
    };
    for (const Case& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        if (c.exitCode == 1) {
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        }
    }
    // The refused save must not leave even a partial output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "o1"));
}

// --data names the folder that holds screen.cfg. Listing a folder without that file succeeds with
// no screens. default then writes the default screen, with its fields starting in the order
// SCRNAME, TYPE, COLOR, WIDTH, HEIGHT.
TEST(ScreensCli, DefaultAndListUseTheDataFolder) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const auto empty = runCli({"--data", data, "screens", "list"});
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_TRUE(json::parse(empty.out)["screens"].empty());

    const auto made = runCli({"--data", data, "screens", "default"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(json::parse(made.out)["created"], true);
    const std::string file = readFile(dir / "data" / "screen.cfg");
    EXPECT_EQ(
        file.rfind("[SCREEN]\r\nSCRNAME=\r\nTYPE=6\r\nCOLOR=119\r\nWIDTH=128\r\nHEIGHT=64\r\n", 0),
        0u);

    const auto listed = runCli({"--data", data, "screens", "list"});
    const json screens = json::parse(listed.out)["screens"];
    ASSERT_EQ(screens.size(), 1u);
    // The label and route match those of CreateDefault's screen in the table tests.
    EXPECT_EQ(screens[0]["label"], "Kestrel-E[1]");
    EXPECT_EQ(screens[0]["route"], " [RS232] COM1: 115200,N,8,1");

    // A table that exists is kept.
    writeFile(dir / "data" / "screen.cfg", kTable);
    // default on an existing table reports false and leaves the file byte for byte as it was.
    const auto kept = runCli({"--data", data, "screens", "default"});
    ASSERT_EQ(kept.exitCode, 0);
    EXPECT_EQ(json::parse(kept.out)["created"], false);
    EXPECT_EQ(readFile(dir / "data" / "screen.cfg"), kTable);
}

// screens add/set/delete on the data folder's table: each step runs on the table the steps
// before it left, and is checked against "screens list" and the file read back.
TEST(ScreensCli, AddSetDeleteFollowTheEditorsRules) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    struct Step {
        std::vector<std::string> args;
        int screen;    // position (from 1) checked after the step
        json expected; // fields of that screen
        // Number of screens the table must hold after the step.
        std::size_t count;
    };
    // Steps run in order on one data folder, each on what the step before it left. --screen names
    // a screen by NUMBER, not by position: "--screen 2" edits Shop, which is checked at position
    // 1. On the network route, screen 2 (TYPE 6) gets host 0 and screen 9 (TYPE 7) gets host 1,
    // while an explicit --COMM.host 1 overrides that. expected holds only the fields a step
    // checks.
    const Step steps[] = {
        // The editor's new screen: its defaults, the number after its own 1.
        {{"add", "--SCRNAME", "Shop", "--WIDTH", "128", "--HEIGHT", "32"},
         1,
         {{"SCRNAME", "Shop"},
          {"TYPE", 6},
          {"MODEL", 0x5200},
          {"NUMBER", 2},
          {"WIDTH", 128},
          {"HEIGHT", 32},
          {"COLOR", 119},
          {"SPECIAL", nullptr}},
         1},
        // The model decides TYPE; a relay route entered from a serial one clears the host flag.
        {{"add",  "--MODEL",     "0x6200", "--TYPE",   "7",          "--NUMBER",
          "9",    "--WIDTH",     "64",     "--HEIGHT", "32",         "--COLOR",
          "115",  "--COMM.type", "3",      "--DOMAIN", "relay.test", "--USERNAME",
          "u",    "--PASSWORD",  "p",      "--IDCODE", "1.2.3.4",    "--IPPORT",
          "5300", "--COMM.wait", "500"},
         2,
         {{"TYPE", 7},
          {"MODEL", 0x6200},
          {"NUMBER", 9},
          {"WIDTH", 64},
          {"COLOR", 115},
          {"COMM", {{"type", 3}, {"host", 0}, {"port", 0}, {"baud", 115200}, {"wait", 500}}},
          {"DOMAIN", "relay.test"},
          {"USERNAME", "u"},
          {"PASSWORD", "p"},
          {"IDCODE", "1.2.3.4"},
          {"IPPORT", 5300}},
         2},
        // Only the options given change; the network route's host flag follows the family.
        {{"set",        "--screen",    "2",    "--COMM.type", "2",         "--COMM.port",
          "3",          "--COMM.baud", "9600", "--IPADDR",    "127.0.0.1", "--SPECIAL",
          "p:0,0,8,8;", "--FONTLIB",   "0",    "--ASCSIZEM",  "1",         "--EXTSIZEM",
          "2",          "--COLOR",     "3",    "--GPRSID",    "dev-1"},
         1,
         {{"SCRNAME", "Shop"},
          {"NUMBER", 2},
          {"WIDTH", 128},
          {"COLOR", 3},
          {"COMM", {{"type", 2}, {"host", 0}, {"port", 3}, {"baud", 9600}, {"wait", 1000}}},
          {"IPADDR", "127.0.0.1"},
          {"SPECIAL", "p:0,0,8,8;"},
          {"FONTLIB", 0},
          {"ASCSIZEM", 1},
          {"EXTSIZEM", 2},
          {"GPRSID", "dev-1"}},
         2},
        {{"set", "--screen", "9", "--COMM.type", "2"},
         2,
         {{"NUMBER", 9},
          {"COMM", {{"type", 2}, {"host", 1}, {"port", 0}, {"baud", 115200}, {"wait", 500}}}},
         2},
        // A new model snaps the sizes to what it offers, as the editor's lists do.
        {{"set", "--screen", "2", "--MODEL", "0x5204", "--SPECIAL", "r:1", "--COMM.host", "1"},
         1,
         {{"TYPE", 6},
          {"MODEL", 0x5204},
          {"WIDTH", 128},
          {"HEIGHT", 32},
          {"COLOR", 3},
          {"SPECIAL", "r:1"},
          {"COMM", {{"type", 2}, {"host", 1}, {"port", 3}, {"baud", 9600}, {"wait", 1000}}}},
         2},
        {{"delete", "--screen", "2"}, 1, {{"NUMBER", 9}, {"TYPE", 7}}, 1},
    };
    for (const Step& step : steps) {
        std::vector<std::string> args = {"--data", data, "screens"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        // Names a failing step by its subcommand and first option.
        SCOPED_TRACE(step.args.front() + " " + step.args.at(1));
        const auto r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json printed = json::parse(r.out)["screens"];
        const auto listed = runCli({"--data", data, "screens", "list"});
        const json screens = json::parse(listed.out)["screens"];
        EXPECT_EQ(screens, printed); // what was printed is what the file holds
        ASSERT_EQ(screens.size(), step.count);
        // step.screen is a 1-based position in the list, unlike the NUMBER given to --screen.
        const json& got = screens[static_cast<std::size_t>(step.screen - 1)];
        // Fields not listed in expected are not compared.
        for (const auto& [key, value] : step.expected.items())
            EXPECT_EQ(got[key], value) << key;
    }
}

// Refused edits exit 1 with the editor's message (or what the model does not offer), usage
// mistakes exit 2; neither touches the file.
TEST(ScreensCli, RefusedEditsLeaveTheTable) {
    // Two screens are set up first: number 1 with the defaults, and number 2 with model 25088,
    // which the messages below show to be the model given as 0x6200.
    TempDir dir;
    const std::string data = (dir / "data").string();
    ASSERT_EQ(runCli({"--data", data, "screens", "add", "--NUMBER", "1"}).exitCode, 0);
    ASSERT_EQ(
        runCli({"--data", data, "screens", "add", "--MODEL", "25088", "--NUMBER", "2"}).exitCode,
        0);
    // This snapshot is compared once all cases have run, so any case that wrote the file fails the
    // final check.
    const std::string before = readFile(dir / "data" / "screen.cfg");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Edits that the editor's rules refuse exit 1; malformed options exit 2. A WIDTH of 100, which
    // load turns into 96, is refused outright by add. The SPECIAL refusal is on screen 2, whose
    // model 0x6200 has no special mode, while the previous test set "r:1" on a 0x5204 screen.
    const Case cases[] = {
        {{"add", "--NUMBER", "1"}, 1, "Kestrel screen ID duplicate, can't save."},
        // Another family may not share a number either (the list's check).
        {{"add", "--MODEL", "25088", "--NUMBER", "1"}, 1, "Kestrel screen ID duplicate"},
        {{"set", "--screen", "2", "--NUMBER", "1"}, 1, "Kestrel screen ID duplicate"},
        {{"add", "--NUMBER", "3", "--COMM.type", "1"},
         1,
         "There is GPRS setting without DTU ID, can't save."},
        {{"add", "--NUMBER", "3", "--MODEL", "0x5204", "--WIDTH", "512", "--HEIGHT", "512"},
         1,
         "The screen size (Width x Height) is too large"},
        {{"add", "--NUMBER", "3", "--TYPE", "5"}, 1, "is of TYPE 6; choose the MODEL"},
        {{"add", "--NUMBER", "3", "--WIDTH", "100"}, 1, "WIDTH 100 is not offered"},
        {{"add", "--NUMBER", "3", "--MODEL", "0x6200", "--HEIGHT", "488"},
         1,
         "HEIGHT 488 is not offered by MODEL 25088 (Kestrel-F)"},
        {{"add", "--NUMBER", "3", "--COLOR", "7", "--MODEL", "25088"}, 1, "COLOR 7 is not offered"},
        {{"add", "--NUMBER", "3", "--MODEL", "1234"}, 1, "MODEL 1234 is not a known model"},
        {{"set", "--screen", "2", "--SPECIAL", "r:1"}, 1, "has no special mode"},
        {{"delete", "--screen", "3"}, 1, "no screen 3 in the screen table"},
        {{"set", "--screen", "0", "--NUMBER", "5"}, 2, "--screen 0"},
        {{"set", "--screen", "255", "--NUMBER", "5"}, 2, "a screen ID is 1 to 254"},
        {{"set", "--NUMBER", "5"}, 2, "--screen is required"},
        {{"add", "--NUMBER", "0"}, 2, "--NUMBER"},
        {{"add", "--FONTLIB", "6"}, 2, "--FONTLIB"},
        {{"add", "--COMM.type", "5"}, 2, "--COMM.type"},
        {{"add", "--WIDTH", "wide"}, 2, "--WIDTH"},
        {{"add", "--SCRNAME", "a name of twenty-one!"}, 2, "--SCRNAME: at most 20 bytes"},
        {{"add", "--GPRSID", std::string(31, 'g')}, 2, "--GPRSID: at most 30 bytes"},
        {{"add", "--IPADDR", "1.2.3"}, 2, "--IPADDR"},
        {{"add", "--IDCODE", "1.2.3.256"}, 2, "--IDCODE"},
        {{"add", "--SPECIAL", "p:1,2"}, 2, "--SPECIAL"},
        {{"add", "--name", "x"}, 2, "--name"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--data", data, "screens"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runCli(args);
        // The expected message names the case when it fails.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused command prints nothing to stdout, so no table is reported as saved.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(readFile(dir / "data" / "screen.cfg"), before);

    // The last screen stays: an empty table cannot be written.
    ASSERT_EQ(runCli({"--data", data, "screens", "delete", "--screen", "2"}).exitCode, 0);
    const auto last = runCli({"--data", data, "screens", "delete", "--screen", "1"});
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_NE(last.err.find("keeps at least one screen"), std::string::npos) << last.err;

    // A full table takes no new screen.
    std::string full;
    // 520 records whose numbers cycle through 1 to 254 and so repeat. add is refused with a
    // message naming 520 screens, and the file stays as written.
    for (int i = 0; i < 520; ++i)
        full += "[SCREEN]\r\nTYPE=6\r\nNUMBER=" + std::to_string(i % 254 + 1) + "\r\n[/SCREEN]\r\n";
    writeFile(dir / "data" / "screen.cfg", full);
    const auto added = runCli({"--data", data, "screens", "add"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_NE(added.err.find("520 LED screens"), std::string::npos) << added.err;
    EXPECT_EQ(readFile(dir / "data" / "screen.cfg"), full);

    // No table at all: nothing to change.
    std::filesystem::remove(dir / "data" / "screen.cfg");
    // With screen.cfg removed, set has no table to edit and exits 1.
    const auto none = runCli({"--data", data, "screens", "set", "--screen", "1", "--NUMBER", "4"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no screen is defined"), std::string::npos) << none.err;
}

} // namespace
