// lumivo-cli playbill dump / write / copy through the real binary.
#include "playbill/playbill_file.h"
#include "support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using nlohmann::json;
using test::runCli;

// Builds the screen record used both when saving the sample and when checking the dump, so the
// dump must show SCRNAME "Lobby", NUMBER 9 and WIDTH 64 taken from here.
tagScreenInfo Screen() {
    tagScreenInfo s;
    SetFieldText(s.SCRNAME, "Lobby");
    s.WIDTH = 64;
    s.HEIGHT = 32;
    s.NUMBER = 9;
    return s;
}

// Two programs; the first holds an image beside the file, a clock, a text-mode item and a time
// counter, the second a rich-text item.
PlayList Sample(const std::string& folder) {
    // The same screen goes to every NewElement call, so areas and items get sizes that fit a 64 by
    // 32 screen.
    const tagScreenInfo screen = Screen();
    PlayList list;
    tagPrgItem p = NewElement(LEVEL_PROGRAM, &screen);
    SetFieldText(p.program.PRGNAME, "Day");
    // The three TIMESCH words are set directly and must come back from the dump as the same
    // three-element array.
    p.program.TIMESCH[0] = 0x13E;
    p.program.TIMESCH[1] = 0x0800;
    p.program.TIMESCH[2] = 0x1200;
    list.push_back(p);
    tagPrgItem w = NewElement(LEVEL_AREA, &screen);
    SetFieldText(w.area.AREANAME, "Main");
    list.push_back(w);
    tagPrgItem img = NewElement(LEVEL_ACTOR, &screen);
    // The media path is built from the temporary folder, so the dump is expected to show it in
    // full while the label keeps only the file name.
    AssignMediaFile(img, folder + "/logo.bmp", &screen);
    list.push_back(img);
    tagPrgItem clock = NewElement(LEVEL_ACTOR, &screen);
    // Dropping the content block makes the clock write no block, which the dump reports as a null
    // "content".
    clock.contentBlock.reset();
    clock.actor.ACTTYPE = ACT_CLOCK;
    SetFieldText(clock.actor.MEDIA, "Now");
    clock.actor.LOGFONT = DefaultFont("Arial Narrow");
    // Only the first TCBASE entry is set here; the dump test expects the rest as 8, 18, 0, 0, 0,
    // the values this element already had.
    clock.actor.TCBASE[0] = 2030;
    list.push_back(clock);
    NewElementSettings textMode;
    // A zero defaultTextMode makes NewElement build the text-mode item that the dump labels
    // "[Text]Welcome" and that carries a content block.
    textMode.defaultTextMode = 0;
    list.push_back(NewElement(LEVEL_ACTOR, &screen, textMode));
    tagPrgItem counter = NewElement(LEVEL_ACTOR, &screen);
    counter.contentBlock.reset();
    counter.actor.ACTTYPE = ACT_TIMECOUNTER;
    // The CR LF pair inside the caption must pass through save and dump unchanged, as the dump
    // test checks for element 5.
    SetFieldText(counter.actor.MEDIA, "Days left\r\n%d");
    list.push_back(counter);
    // The second program is all defaults; its actor is the one the dump reports with ACTTYPE 8 and
    // a block whose hex text begins "c7000000".
    list.push_back(NewElement(LEVEL_PROGRAM, &screen));
    list.push_back(NewElement(LEVEL_AREA, &screen));
    list.push_back(NewElement(LEVEL_ACTOR, &screen));
    // Renumber sets the posCode values the dump is expected to show, 0x100000 for the first area
    // and first item and 0x100001 for the clock.
    Renumber(list);
    return list;
}

// Runs the command line tool, reports its stderr if the exit code is not 0, and parses stdout as
// JSON; output that is not JSON makes json::parse throw and the test fail.
json Dump(const std::vector<std::string>& args) {
    const auto r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out);
}

TEST(CliPlaybill, DumpShowsEveryElementWithItsFields) {
    test::TempDir dir;
    const std::string file = (dir / "show.lpl").string();
    // ASSERT rather than EXPECT, since every later check reads the saved file.
    ASSERT_EQ(SaveListToFile(file, Sample(dir.path().string()), Screen()), SaveResult::Written);
    const json j = Dump({"playbill", "dump", file});
    // 110 is the version SaveListToFile writes into the enveloped header.
    EXPECT_EQ(j["version"], 110);
    EXPECT_EQ(j["screen"]["SCRNAME"], "Lobby");
    EXPECT_EQ(j["screen"]["NUMBER"], 9);
    EXPECT_EQ(j["screen"]["WIDTH"], 64);
    const json& e = j["elements"];
    // Nine elements: program, area and four items for the first program, then a program, an area
    // and an item for the second.
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[0]["level"], 2);
    EXPECT_EQ(e[0]["label"], "Day[1]");
    EXPECT_EQ(e[0]["TIMESCH"], json({0x13E, 0x0800, 0x1200}));
    EXPECT_EQ(e[1]["label"], "Main[1]");
    EXPECT_EQ(e[1]["posCode"], 0x100000);
    EXPECT_EQ(e[2]["MEDIA"], (dir / "logo.bmp").string());
    EXPECT_EQ(e[2]["label"], "logo.bmp");
    EXPECT_EQ(e[2]["posCode"], 0x100000);
    EXPECT_EQ(e[3]["label"], "[Clock]Now");
    EXPECT_EQ(e[3]["posCode"], 0x100001);
    EXPECT_EQ(e[3]["LOGFONT"]["faceName"], "Arial Narrow");
    EXPECT_EQ(e[3]["LOGFONT"]["weight"], 400);
    EXPECT_EQ(e[3]["TCBASE"], json({2030, 8, 18, 0, 0, 0}));
    EXPECT_EQ(e[3]["content"], nullptr);
    EXPECT_EQ(e[4]["label"], "[Text]Welcome");
    // A content block is dumped as lowercase hex of its bytes, two digits per byte.
    EXPECT_EQ(e[4]["content"], "07000312005712006512006c12006312006f12006d120065");
    EXPECT_EQ(e[5]["MEDIA"], "Days left\r\n%d");
    EXPECT_EQ(e[6]["label"], "Program[2]");
    EXPECT_EQ(e[8]["ACTTYPE"], 8);
    // Only the first four bytes of the default block are compared, as hex.
    EXPECT_EQ(e[8]["content"].get<std::string>().substr(0, 8), "c7000000");
}

TEST(CliPlaybill, WriteAndCopyRoundTrip) {
    test::TempDir dir;
    const std::string file = (dir / "show.lpl").string();
    ASSERT_EQ(SaveListToFile(file, Sample(dir.path().string()), Screen()), SaveResult::Written);
    const auto dump = runCli({"playbill", "dump", file});
    ASSERT_EQ(dump.exitCode, 0);

    // dump -> write gives the same file, from a file and from standard input.
    test::writeFile(dir / "show.json", dump.out);
    const std::string written = (dir / "written.lpl").string();
    ASSERT_EQ(runCli({"playbill", "write", (dir / "show.json").string(), written}).exitCode, 0);
    // Equal bytes show that the dump carries every stored field, so writing it back loses nothing.
    EXPECT_EQ(test::readFile(written), test::readFile(file));
    const std::string piped = (dir / "piped.lpl").string();
    // The input name "-" makes write read the JSON from standard input, which runCli fills from
    // its second argument.
    ASSERT_EQ(runCli({"playbill", "write", "-", piped}, dump.out).exitCode, 0);
    EXPECT_EQ(test::readFile(piped), test::readFile(file));

    // copy in the same folder keeps the bytes; into another folder the media keep their place.
    const std::string copy = (dir / "copy.lpl").string();
    ASSERT_EQ(runCli({"playbill", "copy", file, copy}).exitCode, 0);
    // Within one folder the stored relative media paths stay valid, so the copy must match byte
    // for byte.
    EXPECT_EQ(test::readFile(copy), test::readFile(file));
    test::TempDir other;
    const std::string moved = (other / "moved.lpl").string();
    ASSERT_EQ(runCli({"playbill", "copy", file, moved}).exitCode, 0);
    // Dumps are compared instead of bytes: the dump shows resolved media paths, and these must
    // still name the files in the first folder.
    EXPECT_EQ(Dump({"playbill", "dump", moved}), Dump({"playbill", "dump", file}));

    // One program alone.
    for (const char* cmd : {"copy", "write"}) {
        SCOPED_TRACE(cmd);
        // Both passes write the same output name, so the second pass replaces what the first
        // wrote.
        const std::string one = (dir / "one.lp1").string();
        const std::string in = std::string(cmd) == "copy" ? file : (dir / "show.json").string();
        // "--program 1" picks the second program; the one-program file holds its program, area and
        // item, and that program is numbered first again.
        ASSERT_EQ(runCli({"playbill", cmd, in, one, "--program", "1"}).exitCode, 0);
        const json j = Dump({"playbill", "dump", one});
        ASSERT_EQ(j["elements"].size(), 3u);
        EXPECT_EQ(j["elements"][0]["label"], "Program[1]");
        EXPECT_EQ(j["elements"][2]["ACTTYPE"], 8);
    }
}

TEST(CliPlaybill, PlainFilesAndTargetTypes) {
    test::TempDir dir;
    const std::string plain = (dir / "old.txt").string();
    // The last item has no closing line, so it is dropped; five elements remain, the second image
    // being the last.
    test::writeFile(plain,
                    "[PRGLIST]\r\nVERSION=1.00\r\n[/PRGLIST]\r\n"
                    "[SCREEN]\r\nSCRNAME=Old\r\nTYPE=6\r\nWIDTH=100\r\nHEIGHT=16\r\n[/SCREEN]\r\n"
                    "[PROGRAM]\r\nPRGNAME=p\r\nLOOPCNT=1\r\n[/PROGRAM]\r\n"
                    "[AREA]\r\nWIDTH=96\r\nHEIGHT=16\r\n[/AREA]\r\n"
                    "[ACTOR]\r\nACTTYPE=5\r\nMEDIA=\xCA\xB1\xD6\xD3.Noon\r\n[/ACTOR]\r\n"
                    "[AREA]\r\nWIDTH=8\r\n[/AREA]\r\n"
                    "[ACTOR]\r\nACTTYPE=1\r\nMEDIA=.\\pic.png\r\n[/ACTOR]\r\n"
                    "[ACTOR]\r\nACTTYPE=1\r\nMEDIA=.\\pic2.png\r\n");
    const json j = Dump({"playbill", "dump", plain});
    EXPECT_EQ(j["version"], 100);
    // The screen's WIDTH of 100 comes back as 96.
    EXPECT_EQ(j["screen"]["WIDTH"], 96);
    ASSERT_EQ(j["elements"].size(), 5u);
    // In this version 1.00 file the prefix in front of the clock caption and the dot after it are
    // removed.
    EXPECT_EQ(j["elements"][2]["MEDIA"], "Noon");
    // The stored ".\" path is resolved against the folder of the plain file.
    EXPECT_EQ(j["elements"][4]["MEDIA"], (dir / "pic.png").string());

    const std::string env = (dir / "new.lpl").string();
    ASSERT_EQ(runCli({"playbill", "copy", plain, env}).exitCode, 0);
    // Copying to an .lpl name turns the plain file into the enveloped form, whose header starts
    // with these three bytes.
    EXPECT_EQ(test::readFile(env).substr(0, 3), "\x03\x01\x04");
    json k = Dump({"playbill", "dump", env});
    EXPECT_EQ(k["version"], 110);
    // Conversion keeps every element and the screen as read from the plain file; only the reported
    // version moves from 100 to 110.
    EXPECT_EQ(k["elements"], j["elements"]);
    EXPECT_EQ(k["screen"], j["screen"]);

    // With a type 5 target each program keeps one area and one item, which leaves three elements
    // here.
    const json single = Dump({"playbill", "dump", env, "--target-type", "5"});
    ASSERT_EQ(single["elements"].size(), 3u);
    EXPECT_EQ(single["elements"][2]["MEDIA"], "Noon");
}

TEST(CliPlaybill, Failures) {
    test::TempDir dir;
    const std::string out = (dir / "o.lpl").string();
    // Every failure must exit with code 1 and a stderr that begins with "error: "; stdout is
    // printed to help when the code is wrong.
    auto fails = [](const std::vector<std::string>& args, const std::string& input = {}) {
        const auto r = runCli(args, input);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    };
    fails({"playbill", "dump", (dir / "missing.lpl").string()});
    // Three bytes are shorter than the enveloped header, so dump refuses the file.
    test::writeFile(dir / "short.lpl", "\x03\x01\x04");
    fails({"playbill", "dump", (dir / "short.lpl").string()});
    fails({"playbill", "copy", (dir / "missing.lpl").string(), out});
    fails({"playbill", "write", "-", out}, "not json");
    // Each write below is refused: an unknown level, LOOPCNT out of range, a number where text is
    // needed, content that is not hex, a screen of type 5, an empty element list, and a folder
    // that does not exist.
    fails({"playbill", "write", "-", out}, R"({"elements": [{"level": 7}]})");
    fails({"playbill", "write", "-", out}, R"({"elements": [{"level": 2, "LOOPCNT": 300}]})");
    fails({"playbill", "write", "-", out}, R"({"elements": [{"level": 2, "PRGNAME": 5}]})");
    fails({"playbill", "write", "-", out}, R"({"elements": [{"level": 4, "content": "zz"}]})");
    fails({"playbill", "write", "-", out},
          R"({"screen": {"TYPE": 5}, "elements": [{"level": 2}]})");
    fails({"playbill", "write", "-", out}, R"({"elements": []})");
    fails({"playbill", "write", "-", (dir / "no/dir.lpl").string()},
          R"({"elements": [{"level": 2}]})");
    // Missing arguments and a non-numeric --program value are usage errors with exit code 2, not
    // 1.
    EXPECT_EQ(runCli({"playbill", "dump"}).exitCode, 2);
    EXPECT_EQ(runCli({"playbill", "copy", out}).exitCode, 2);
    EXPECT_EQ(runCli({"playbill", "write", "-", out, "--program", "x"}).exitCode, 2);

    // Minimal JSON: the default screen, zero fields, hex names.
    const auto ok = runCli({"playbill", "write", "-", out},
                           R"({"elements": [{"level": 2, "PRGNAME": {"hex": "b3cc"}}, {"level": 3},
                               {"level": 4, "ACTTYPE": 6, "content": "010003000041"}]})");
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const json j = Dump({"playbill", "dump", out});
    EXPECT_EQ(j["screen"]["WIDTH"], 128);
    EXPECT_EQ(j["elements"][0]["PRGNAME"], json({{"hex", "b3cc"}}));
    EXPECT_EQ(j["elements"][2]["label"], "[Text]A");
}

} // namespace
} // namespace lumivo
