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
    EXPECT_EQ(b["SCRNAME"], (json{{"hex", "b4f3"}}));
    EXPECT_EQ(b["COMM"]["wait"], 500);
    EXPECT_EQ(b["SPECIAL"], nullptr);
    EXPECT_EQ(b["label"], (json{{"hex", "b4f35b395d"}}));
    EXPECT_EQ(b["route"], "[VxServer(Net)] 192.168.1.222 : 5200 ()");
}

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
    EXPECT_FALSE(std::filesystem::exists(dir / "o1"));
}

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
    EXPECT_EQ(screens[0]["label"], "Kestrel-E[1]");
    EXPECT_EQ(screens[0]["route"], " [RS232] COM1: 115200,N,8,1");

    // A table that exists is kept.
    writeFile(dir / "data" / "screen.cfg", kTable);
    const auto kept = runCli({"--data", data, "screens", "default"});
    ASSERT_EQ(kept.exitCode, 0);
    EXPECT_EQ(json::parse(kept.out)["created"], false);
    EXPECT_EQ(readFile(dir / "data" / "screen.cfg"), kTable);
}

} // namespace
