// End to end: a playbill with every item kind that renders today, made with lumivo-cli make and
// read back with lumivo-cli inspect; the pages inspect writes equal the pages render draws.
#include "bmp_file.h"
#include "controller/files/program_list.h"
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivo;
using lumivo::test::readFile;
using lumivo::test::runCli;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct Fixture {
    TempDir dir;
    fs::path data = dir / "data";
    fs::path app = dir / "app";
    tagScreenInfo screen{}; // the default screen: ID 1, 128 x 64, COLOR 119, Kestrel-E
    PlayList list;

    // Every call passes the fixture's data and app folders ahead of the given arguments.
    lumivo::test::CliResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", data.string(), "--app", app.string()});
        return runCli(args);
    }
    void window(int left, int width) {
        tagPrgItem w = NewElement(LEVEL_AREA, &screen);
        w.area.LEFT = static_cast<int16_t>(left);
        w.area.WIDTH = static_cast<uint16_t>(width);
        w.area.BORDER = 2;
        list.push_back(std::move(w));
    }
    // For kinds other than text and rich text, the item's content block is dropped and only the
    // media text drives it. The returned reference is to the element just added.
    tagPrgItem& item(uint16_t kind, std::string_view media = {}, int textMode = 1) {
        NewElementSettings s;
        s.defaultTextMode = textMode;
        tagPrgItem it = NewElement(LEVEL_ACTOR, &screen, s);
        if (kind != ACT_TEXT && kind != ACT_RICHTEXT) {
            it.actor.ACTTYPE = kind;
            it.contentBlock.reset();
        }
        SetFieldText(it.actor.MEDIA, media);
        it.actor.FNTCOLOR = 0x0000FFFF; // yellow
        list.push_back(std::move(it));
        return list.back();
    }
};

// A nonzero exit code is reported with the command's stderr, and stdout is parsed as JSON either
// way.
json parse(const lumivo::test::CliResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out);
}

} // namespace

TEST(MakeCli, PlaybillMadeAndReadBack) {
    Fixture f;
    fs::create_directories(f.app);
    ASSERT_EQ(f.cli({"screens", "default"}).exitCode, 0);
    writeFile(f.dir / "notes.txt", "Opening hours\r\nMon-Fri 8-18\r\nSat 9-12\r\n");
    Surface a(16, 16, {255, 200, 0}), b(16, 16, {0, 80, 255});
    ASSERT_TRUE(writeAnimatedGif((f.dir / "logo.gif").string(), {a, b}, 500));
    Surface photo(80, 40, {20, 40, 200});
    photo.fillRect(10, 10, 30, 20, {250, 250, 250});
    lumivo::test::writeBmp(f.dir / "photo.bmp", photo);

    // Program 0: two windows side by side with every kind that renders today.
    f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
    f.window(0, 64);
    f.item(ACT_TEXT, {}, 0);                              // element 2
    f.item(ACT_RICHTEXT);                                 // 3
    f.item(ACT_TEXTFILE, (f.dir / "notes.txt").string()); // 4
    f.item(ACT_IMAGE, (f.dir / "photo.bmp").string());    // 5
    f.window(64, 64);
    f.item(ACT_CLOCK, "%H:%M");                     // 7
    f.item(ACT_TEMPERATURE, "%T C");                // 8
    f.item(ACT_TIMECOUNTER, "%d days");             // 9
    f.item(ACT_WORKCOUNTER, "%n pcs");              // 10
    f.item(ACT_GIF, (f.dir / "logo.gif").string()); // 11
    // Program 1: Sundays and Saturdays 08:30-18:00, a rich text shown as GIF pages.
    tagPrgItem timed = NewElement(LEVEL_PROGRAM, &f.screen);
    // The table is expected to store the low byte 0x41 as the days. Begin 0x081E and end 0x1200
    // are expected to read back as 8:30 and 18:00, hour in the high byte and minute in the low.
    timed.program.TIMESCH[0] = 0x0141;
    timed.program.TIMESCH[1] = 0x081E;
    timed.program.TIMESCH[2] = 0x1200;
    f.list.push_back(std::move(timed));
    f.window(0, 128);
    f.item(ACT_RICHTEXT).actor.VWASTEXT = 1; // 14
    // Program 2: the same as program 0's first window, as a program of its own.
    f.list.push_back(NewElement(LEVEL_PROGRAM, &f.screen));
    f.window(0, 128);
    f.item(ACT_TEXT, {}, 0);
    const std::string ldt = WorkingFilePath(f.screen, f.data);
    ASSERT_EQ(SaveListToFile(ldt, f.list, f.screen), SaveResult::Written);
    // The schedule plays programs 0 and 2 on weekdays all day in 2024.
    writeFile(SchedulePath(ldt), "[RUNSCH]\r\nVERSION=1\r\nPRGCNT=3\r\nSCHCNT=1\r\nATTRIB=1\r\n"
                                 "ITEM0=1000+_12345_2024010120241231000000235959101\r\n");

    // Each listed size is checked against the file on disk, and the names are collected in the
    // order make reports them.
    const json made = parse(f.cli({"make", "--screen", "1"}));
    EXPECT_EQ(made["result"], 0);
    const fs::path disk = made["folder"].get<std::string>();
    std::vector<std::string> names;
    for (const json& file : made["files"]) {
        names.push_back(file["name"]);
        EXPECT_EQ(file["size"].get<uint64_t>(), fs::file_size(disk / names.back()));
    }
    // The schedule file takes the place of the timed-play table in the set.
    EXPECT_EQ(names, (std::vector<std::string>{"0001.lpp", "0001.rsf", "00010000.lpb",
                                               "00010001.lpb", "00010002.lpb"}));
    // The timed table is still written to disk even though the schedule replaces it in the
    // reported set.
    EXPECT_TRUE(fs::exists(disk / "0001.lpt"));
    const json rsf = parse(f.cli({"inspect", (disk / "0001.rsf").string()}));
    EXPECT_EQ(rsf["PRGCNT"], 3);
    ASSERT_EQ(rsf["records"].size(), 1u);
    EXPECT_EQ(rsf["records"][0]["weekDays"], 0x3E);
    EXPECT_EQ(rsf["records"][0]["programs"], (json{0, 2}));
    EXPECT_EQ(rsf["records"][0]["endTime"], (json{23, 59, 59}));

    const json lpp = parse(f.cli({"inspect", (disk / "0001.lpp").string()}));
    EXPECT_EQ(lpp["programs"], 3);
    EXPECT_EQ(lpp["WIDTH"], 128);
    EXPECT_EQ(lpp["COLOR"], 119);
    ASSERT_EQ(lpp["entries"].size(), 3u);
    EXPECT_EQ(lpp["entries"][0]["name"], "00010000.lpb");
    EXPECT_EQ(lpp["entries"][0]["value"], 2); // windows

    // The timed-play table names program 1, as its TIMESCH says.
    const json lpt = parse(f.cli({"inspect", (disk / "0001.lpt").string()}));
    ASSERT_EQ(lpt["entries"].size(), 1u);
    EXPECT_EQ(lpt["entries"][0], (json{{"ordinal", 1},
                                       {"days", 0x41},
                                       {"beginHour", 8},
                                       {"beginMinute", 30},
                                       {"endHour", 18},
                                       {"endMinute", 0}}));

    const fs::path pages = f.dir / "pages";
    const json p0 =
        parse(f.cli({"inspect", (disk / "00010000.lpb").string(), "--pages", pages.string()}));
    // Program 0 has two windows. The second starts at LEFT 64 and holds the five items of elements
    // 7 to 11.
    ASSERT_EQ(p0["windows"].size(), 2u);
    EXPECT_EQ(p0["windows"][1]["LEFT"], 64);
    EXPECT_EQ(p0["windows"][1]["records"], 5);
    EXPECT_EQ(p0["windows"][1]["firstRecordOffset"], 64);
    std::vector<int> kinds;
    for (const json& r : p0["records"]) {
        kinds.push_back(r["kind"]);
        EXPECT_EQ(r["BORDER"], 2);
    }
    // One record per item in list order: elements 2 to 5, then 7 to 11.
    EXPECT_EQ(kinds, (std::vector<int>{3, 1, 1, 1, 5, 6, 9, 13, 7}));
    // Block 4 belongs to the clock and keeps its format text as written. Block 8 is the GIF, whose
    // 16-pixel width and two frames come from logo.gif.
    EXPECT_EQ(p0["blocks"][4]["text"], "%H:%M");
    EXPECT_EQ(p0["blocks"][8]["gifWidth"], 16);
    EXPECT_EQ(p0["records"][8]["frames"], 2);

    // The pages of the rich text (block 1), the text file (block 2) and the picture (block 3)
    // are the pages render draws for the same items (full colour: the planes keep every pixel).
    for (const auto& [element, block] : {std::pair{3, 1}, std::pair{4, 2}, std::pair{5, 3}}) {
        const fs::path out = f.dir / ("render-" + std::to_string(element));
        const json rendered = parse(f.cli({"render", "--playbill", ldt, "--element",
                                           std::to_string(element), "--out", out.string()}));
        std::vector<std::string> drawn;
        // Pages that render reports as blank are skipped, but the file name still uses the page's
        // position n, so drawn holds only the pages with content, in order.
        for (std::size_t n = 0; n < rendered["pages"].size(); ++n) {
            if (rendered["pages"][n]["blank"]) continue;
            char name[32];
            std::snprintf(name, sizeof name, "page-%04zu.ppm", n);
            drawn.push_back(readFile(out / name));
        }
        const json& planes = p0["blocks"][static_cast<std::size_t>(block)];
        // At least one lit pixel in the first plane shows the block is not empty before the pages
        // are compared.
        EXPECT_GT(planes["litPerPlane"][0].get<int64_t>(), 0) << element;
        const int stored = planes["pages"];
        ASSERT_EQ(static_cast<std::size_t>(stored), drawn.size()) << element;
        for (int n = 0; n < stored; ++n) {
            char name[48];
            // inspect wrote each stored page of this block under a name made from the block and
            // page number. Each must equal the render page at the same place among the non-blank
            // pages.
            std::snprintf(name, sizeof name, "block-%02d-page-%04d.ppm", block, n);
            EXPECT_EQ(readFile(pages / name), drawn[static_cast<std::size_t>(n)])
                << element << " page " << n;
        }
    }

    const json p1 = parse(f.cli({"inspect", (disk / "00010001.lpb").string()}));
    ASSERT_EQ(p1["records"].size(), 1u);
    // VWASTEXT on the rich text makes program 1's only record a GIF the width of its 128-pixel
    // window.
    EXPECT_EQ(p1["records"][0]["kind"], 8);
    EXPECT_EQ(p1["blocks"][0]["gifWidth"], 128);

    // A second make with a missing media file fails and keeps this set.
    const std::string before = readFile(disk / "0001.lpp");
    // This adds a text file item to program 2, whose media file does not exist.
    f.item(ACT_TEXTFILE, (f.dir / "gone.txt").string());
    ASSERT_EQ(SaveListToFile(ldt, f.list, f.screen), SaveResult::Written);
    const auto failed = f.cli({"make", "--screen", "1"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("gone.txt"), std::string::npos);
    // The set on disk keeps the list from the first make byte for byte.
    EXPECT_EQ(readFile(disk / "0001.lpp"), before);
}

TEST(MakeCli, UsageAndBadFiles) {
    Fixture f;
    fs::create_directories(f.app);
    ASSERT_EQ(f.cli({"screens", "default"}).exitCode, 0);
    // Screen numbers 0 and 255 are refused as usage errors with exit code 2, while 9 passes that
    // check and then fails with 1.
    EXPECT_EQ(f.cli({"make", "--screen", "0"}).exitCode, 2);
    EXPECT_EQ(f.cli({"make", "--screen", "255"}).exitCode, 2);
    EXPECT_EQ(f.cli({"make", "--screen", "9"}).exitCode, 1);
    // No playbill yet for screen 1.
    const auto none = f.cli({"make", "--screen", "1"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(json::parse(none.out)["result"], -1);

    // Six bytes cannot hold the 48-byte header of a program file, and the error says so.
    writeFile(f.dir / "cut.lpb", std::string("LP\0\1\5\0", 6));
    const auto cut = f.cli({"inspect", (f.dir / "cut.lpb").string()});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("48-byte header"), std::string::npos);
    writeFile(f.dir / "a.anx", "x");
    EXPECT_NE(f.cli({"inspect", (f.dir / "a.anx").string()}).err.find("animation reader"),
              std::string::npos);
    EXPECT_EQ(f.cli({"inspect", (f.dir / "missing.lpp").string()}).exitCode, 1);
}

TEST(MakeCli, GapsInTheWeekExitThree) {
    Fixture f;
    fs::create_directories(f.app);
    ASSERT_EQ(f.cli({"screens", "default"}).exitCode, 0);
    tagPrgItem p = NewElement(LEVEL_PROGRAM, &f.screen);
    // Only Monday 08:00 to 20:00 is covered, so the rest of the week has no program. make still
    // exits 3 and reports -2, with the gap message on stderr.
    p.program.TIMESCH[0] = 0x0102;
    p.program.TIMESCH[1] = 0x0800;
    p.program.TIMESCH[2] = 0x1400;
    f.list.push_back(std::move(p));
    f.window(0, 128);
    f.item(ACT_CLOCK, "%H");
    ASSERT_EQ(SaveListToFile(WorkingFilePath(f.screen, f.data), f.list, f.screen),
              SaveResult::Written);
    const auto r = f.cli({"make", "--screen", "1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(json::parse(r.out)["result"], -2);
    EXPECT_NE(r.err.find("Sometimes there is not any program"), std::string::npos);
}
