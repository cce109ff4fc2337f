// lumivo-cli clock-text and preview --now, run as the real binary over real playbill files.
#include "base/hex.h"
#include "clock_fixture.h"
#include "playbill/playbill_file.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

using test::at;
using test::runCli;
using test::TempDir;
using test::timeItem;

// Converts UTF-8 to GB2312 with iconv to build the expected hex. The buffer has room for twice the
// input plus 8 bytes, and is cut back by ol, the room iconv left unused.
std::string gb2312(const std::string& utf8) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Program, window, then a clock, a sensor, a time counter and a work counter, on a GB2312
// screen.
std::string timePlaybill(const TempDir& dir) {
    tagScreenInfo screen;
    // NUMBER 2 is the screen the preview selects with --screen 2, and FONTLIB 1 makes this the
    // GB2312 screen the header comment names.
    screen.NUMBER = 2;
    screen.TYPE = 6;
    screen.WIDTH = 128;
    screen.HEIGHT = 32;
    screen.COLOR = 119;
    screen.FONTLIB = 1;
    tagPrgItem program(LEVEL_PROGRAM);
    program.program.LOOPCNT = 1;
    program.program.TIMESCH[0] = 0x7F;
    tagPrgItem window(LEVEL_AREA);
    window.area.WIDTH = 128;
    window.area.HEIGHT = 32;
    window.area.WAITTYPE = 1;
    PlayList list;
    list.push_back(std::move(program));
    list.push_back(std::move(window));
    // Counting from the program at 0, this clock is element 2, then the sensor 3, the time counter
    // 4, the work counter 5 and the 24-hour clock 6 that the preview plays.
    list.push_back(timeItem(ACT_CLOCK, 0x7F)); // style 0, 12-hour, one line
    list.back().actor.ACTTIME = 3;
    list.push_back(timeItem(ACT_TEMPERATURE, 0, "T"));
    // The counter's format: {!d} is the whole days since the base, and after the line break come
    // hours and minutes, each two digits.
    list.push_back(timeItem(ACT_TIMECOUNTER, 0, "{!d}days\r\n{!h2}:{!m2}"));
    list.push_back(timeItem(ACT_WORKCOUNTER, 0x7F));
    list.push_back(timeItem(ACT_CLOCK, 0x118)); // hour and minute, 24-hour
    const std::string path = (dir / "clock.lpl").string();
    EXPECT_EQ(SaveListToFile(path, list, screen), SaveResult::Written);
    return path;
}

// Runs clock-text for one element at a fixed --now. On failure it records the error and returns
// empty JSON, so the caller's checks fail instead of the parse throwing.
nlohmann::json clockText(const std::string& playbill, int element, const std::string& now,
                         std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "clock-text", "--playbill", playbill, "--element", std::to_string(element), "--now", now};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = runCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json{};
}

TEST(CliClockText, LinesOfEveryKindAtTheInstant) {
    TempDir dir;
    const std::string playbill = timePlaybill(dir);
    // The screen is GB2312: the clock's words come as bytes of that set, in hex.
    auto j = clockText(playbill, 2, "2008-08-18 13:00:00");
    ASSERT_EQ(j["lines"].size(), 1u);
    // Monday 13:00 on this 12-hour clock puts the afternoon word before the space-padded hour "
    // 1:00:00".
    EXPECT_EQ(j["lines"][0]["hex"], hexEncode(gb2312("2008年08月18日星期一下午 1:00:00")));
    // Another character set by --fontlib; plain ASCII text comes as a string.
    j = clockText(playbill, 2, "2008-08-18 09:05:07", {"--fontlib", "0"});
    // With the ASCII set the same clock shows English words, and "AM" goes before the space-padded
    // hour.
    EXPECT_EQ(j["lines"][0], "2008.08.18MonAM 9:05:07");
    j = clockText(playbill, 3, "2008-08-18 13:00:00");
    // The literal is split so the hex escape \x7F does not swallow the following C, which is also
    // a hex digit.
    EXPECT_EQ(j["lines"][0], "T90\x7F"
                             "C");
    // From the base 2008-08-18 00:00:00 to 2008-08-20 03:04:05 is two days, 3 hours and 4 minutes.
    j = clockText(playbill, 4, "2008-08-20 03:04:05");
    EXPECT_EQ(j["lines"], (nlohmann::json{"2days", "03:04"}));
    // Every weekday counts, and from 18 to 28 August at noon ten whole days have passed.
    j = clockText(playbill, 5, "2008-08-28 12:00:00");
    EXPECT_EQ(j["lines"], (nlohmann::json{"10"}));
}

TEST(CliClockText, RefusesBadInstantsAndElements) {
    TempDir dir;
    const std::string playbill = timePlaybill(dir);
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"clock-text", "--playbill", playbill};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all);
    };
    // An impossible date, a word, a date without a time and an empty string are all argument
    // errors with exit code 2.
    for (const char* bad : {"2008-02-30 10:00:00", "yesterday", "2008-08-18", ""}) {
        const auto r = run({"--element", "2", "--now", bad});
        EXPECT_EQ(r.exitCode, 2) << bad << ": " << r.err;
    }
    EXPECT_EQ(run({"--element", "-1", "--now", "2008-08-18 10:00:00"}).exitCode, 2);
    // Font library 6 is outside the sets clock-text accepts, so this is an argument error too.
    EXPECT_EQ(run({"--element", "2", "--now", "2008-08-18 10:00:00", "--fontlib", "6"}).exitCode,
              2);
    // Program, window and a missing element parse as arguments but fail at run time: exit 1, an
    // "error: " message and no output.
    for (const char* element : {"0", "1", "99"}) {
        const auto r = run({"--element", element, "--now", "2008-08-18 10:00:00"});
        EXPECT_EQ(r.exitCode, 1) << element;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const auto missing = runCli({"clock-text", "--playbill", (dir / "none.lpl").string(),
                                 "--element", "2", "--now", "2008-08-18 10:00:00"});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(CliPreviewNow, ClocksPlayAtTheNamedInstant) {
    TempDir dir;
    const std::string playbill = timePlaybill(dir);
    // Plays element 6 for 1000 ms in 500 ms frames, with the wall clock starting at the named
    // instant.
    auto preview = [&](const std::string& out, const std::string& now) {
        return runCli({"--data", (dir / "data").string(), "preview", "--playbill", playbill,
                       "--screen", "2", "--mode", "item", "--element", "6", "--ms", "1000",
                       "--frame-ms", "500", "--out", (dir / out).string(), "--now", now});
    };
    auto frame = [&](const std::string& out, int n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.ppm", n);
        // A frame is compared by the hash of its file's bytes, so equal values stand for identical
        // pictures.
        return std::hash<std::string>{}(test::readFile(dir / out / name));
    };
    ASSERT_EQ(preview("a", "2008-08-18 13:00:00").exitCode, 0);
    ASSERT_EQ(preview("b", "2008-08-18 13:00:00").exitCode, 0);
    ASSERT_EQ(preview("c", "2008-08-18 14:00:00").exitCode, 0);
    // The same instant renders the same bytes, so the output depends on --now and not on when the
    // test runs.
    EXPECT_EQ(frame("a", 1), frame("b", 1));
    // 13:00 and 14:00 differ in the hour the clock shows.
    EXPECT_NE(frame("a", 1), frame("c", 1));
    Surface s;
    const std::string bytes = test::readFile(dir / "a" / "frame-0001.ppm");
    ASSERT_TRUE(parsePpm({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, s));
    // Any pixel that is not black counts as ink.
    int ink = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            ink += s.pixel(x, y) != Rgb{} ? 1 : 0;
    EXPECT_GT(ink, 20);
    // The instant moves on with the preview's clock: 13:59:59 turns 14:00 during the run.
    auto playFor = [&](const std::string& out, const std::string& now) {
        return runCli({"--data", (dir / "data").string(), "preview", "--playbill", playbill,
                       "--screen", "2", "--mode", "item", "--element", "6", "--ms", "2500",
                       "--frame-ms", "500", "--out", (dir / out).string(), "--now", now})
            .exitCode;
    };
    // Frame n is drawn at n × 500 ms. Frame 0 of run e shows 13:59 against f's 14:00, while frame
    // 4, two seconds in, shows 14:00 in both runs.
    ASSERT_EQ(playFor("e", "2008-08-18 13:59:59"), 0);
    ASSERT_EQ(playFor("f", "2008-08-18 14:00:00"), 0);
    EXPECT_NE(frame("e", 0), frame("f", 0)); // 13:59 and 14:00
    EXPECT_EQ(frame("e", 4), frame("f", 4)); // both 14:00
    // Hour 25 is refused as an argument error whose message names the --now option.
    const auto bad = preview("d", "2008-08-18 25:00:00");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--now"), std::string::npos) << bad.err;
}

} // namespace
} // namespace lumivo
