// The job's rules as tables: coverage of the week, video conversion, the conversion log.
#include "controller/make/conversion_log.h"
#include "controller/make/coverage.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lumivo::make;
using lumivo::test::readFile;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
namespace fs = std::filesystem;

// Checks the make step's rule functions against tables of inputs and expected results. The rules
// are whether the programs' periods cover every minute of the week, whether a video is converted
// for a window, which name a conversion gets, and how conversion log entries are written, read
// back, filtered on load and pruned. The log tests build real files in a temporary folder, so each
// entry's sizes either match the files on disk or deliberately miss them.
TEST(Coverage, WeekTable) {
    // kOn marks a period as in use and the low seven bits are days, Sunday in bit 0 and Monday in
    // bit 1, as the Monday and "Sunday missing" (0x7E) rows show; a time is hour in the high byte
    // and minute in the low byte, so 0x1400 is 20:00 and 0x173B is 23:59.
    constexpr uint16_t kOn = 0x100, kAll = 0x7F, kMonday = 0x02;
    struct Case {
        const char* name;
        std::vector<ProgramPeriod> programs;
        // Expected CoverageCheck result: true when no minute of the week is left without a
        // program.
        bool covered;
    } cases[] = {
        {"no programs with periods", {{0, 0, 0}}, true},
        {"a program without a period plays always",
         {{kOn | kMonday, 0x0800, 0x1400}, {0, 0, 0}},
         true},
        {"Monday 08:00-20:00 alone", {{kOn | kMonday, 0x0800, 0x1400}}, false},
        {"begin = end = 00:00 every day", {{kOn | kAll, 0, 0}}, true},
        {"begin = end at noon covers the day", {{kOn | kAll, 0x0C00, 0x0C00}}, true},
        {"two halves every day", {{kOn | kAll, 0, 0x0C00}, {kOn | kAll, 0x0C00, 0}}, true},
        {"overnight 22-06 plus 06-22",
         {{kOn | kAll, 0x1600, 0x0600}, {kOn | kAll, 0x0600, 0x1600}},
         true},
        {"a gap of one minute", {{kOn | kAll, 0, 0x0C00}, {kOn | kAll, 0x0C01, 0}}, false},
        {"overlapping, out of order", {{kOn | kAll, 0x0A00, 0}, {kOn | kAll, 0, 0x0B00}}, true},
        {"Sunday missing", {{kOn | 0x7E, 0, 0}}, false},
        {"ends at 23:59", {{kOn | kAll, 0, 0x173B}}, false},
    };
    // The rows show that begin equal to end covers the whole day, that a period may wrap past
    // midnight, that order and overlap do not matter, and that a program whose flags are 0 covers
    // everything.
    for (const Case& c : cases)
        EXPECT_EQ(CoverageCheck(c.programs), c.covered) << c.name;
    // After 255 programs with periods the check gives up and passes.
    std::vector<ProgramPeriod> many(256, {kOn | kMonday, 0x0800, 0x0900});
    // 256 copies of one Monday hour leave almost the whole week bare, so this passes only because
    // of the give-up limit.
    EXPECT_TRUE(CoverageCheck(many));
    many.resize(255);
    // With one program fewer the check runs, finds the gaps and fails.
    EXPECT_FALSE(CoverageCheck(many));
}

TEST(VideoConversion, DecisionTable) {
    struct Case {
        // Source width and height, then the window's width and height.
        int sw, sh, ww, wh;
        bool wanted;
    } cases[] = {
        {640, 480, 128, 64, true},  {320, 240, 300, 220, false},    {320, 240, 128, 64, true},
        {241, 161, 64, 32, true},   {240, 480, 64, 32, false},      {400, 170, 300, 140, false},
        {300, 200, 240, 100, true}, {1920, 1080, 1600, 900, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WantsVideoConversion(c.sw, c.sh, c.ww, c.wh), c.wanted)
            << c.sw << "x" << c.sh << " in " << c.ww << "x" << c.wh;
}

TEST(VideoConversion, FirstFreeName) {
    TempDir dir;
    // The folder is empty, so number 1 is used; only the source's stem counts, not its directory,
    // and the extension becomes .mp4.
    EXPECT_EQ(FreeConversionName(dir.path(), "/m/clip.avi"), dir / "clip$1.mp4");
    writeFile(dir / "clip$1.mp4", "x");
    writeFile(dir / "clip$2.mp4", "x");
    // With $1 and $2 taken, the next free number is 3.
    EXPECT_EQ(FreeConversionName(dir.path(), "/m/clip.avi"), dir / "clip$3.mp4");
}

TEST(ConversionLog, LineRoundTripAndOddLines) {
    ConvertedItem it{"/v/a b.mp4",
                     1234,
                     0x0000000100000002ull,
                     std::string(32, '0'),
                     2,
                     "a b$1.mp4",
                     99,
                     0xABCDEF0012345678ull,
                     "0123456789abcdef0123456789abcdef",
                     128,
                     64};
    const std::string line = FormatConvertedLine(it);
    // The third field is written as fixed-width hex, so 0x0000000100000002 starts "0000"; spaces
    // in the path survive because only a comma ends a value.
    EXPECT_EQ(line.substr(0, 34), "src=/v/a b.mp4, ssz=1234, sft=0000");
    EXPECT_EQ(ParseConvertedLine(line), it);
    EXPECT_FALSE(ParseConvertedLine("nothing to see"));
    // Only the recognised key is read, the text around it is skipped, and every other field stays
    // zero.
    const auto partial = ParseConvertedLine("junk vw=12, more");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->vw, 12);
    EXPECT_EQ(partial->vh, 0);
    // A comma ends a value, so a path with one cannot be read back and is never logged.
    it.src = "/v/a,b.mp4";
    EXPECT_FALSE(LoggableItem(it));
    EXPECT_NE(ParseConvertedLine(FormatConvertedLine(it))->src, it.src);
}

TEST(ConversionLog, LoadKeepsOnlyEntriesWhoseFilesMatch) {
    TempDir dir;
    const fs::path conv = dir / "_av0001";
    fs::create_directories(conv);
    writeFile(dir / "a.mp4", "aaaa");
    writeFile(conv / "a$1.mp4", "cc");
    // ssz 4 matches "aaaa" and dsz 2 matches "cc", with dst relative to the conversion folder, so
    // this entry survives the load.
    ConvertedItem good{(dir / "a.mp4").string(), 4, 1, "", 0, "a$1.mp4", 2, 1, "", 8, 8};
    ConvertedItem wrongSize = good;
    wrongSize.ssz = 5;
    ConvertedItem gone = good;
    gone.dst = "gone$1.mp4";
    ConvertedItem outside = good;
    // The sizes match the real a.mp4 one folder up, so only the path leaving the conversion folder
    // rejects this entry.
    outside.dst = "../a.mp4";
    outside.dsz = 4;
    // Lines are joined by CRLF and mixed with a binary garbage line and an empty "src=" line,
    // neither of which may become an item.
    std::string text = FormatConvertedLine(good) + "\r\n" + FormatConvertedLine(wrongSize) +
                       "\r\n\x01\x02garbage\xff\r\n" + FormatConvertedLine(gone) + "\r\n" +
                       FormatConvertedLine(outside) + "\r\nsrc=\r\n";
    writeFile(conv / "~cnvlog.txt", text);
    ConversionLog log(conv);
    log.load();
    ASSERT_EQ(log.items().size(), 1u);
    EXPECT_EQ(log.items()[0], good);
    // Entries were dropped on load, so the log needs writing again.
    EXPECT_TRUE(log.changed());

    // Cleaning keeps the referenced file and its entry; anything else goes.
    writeFile(conv / "stray.mp4", "s");
    // Cleaning deletes every file not in the keep set and rewrites the log with only the entries
    // whose converted file is kept.
    log.cleanFolder({conv / "a$1.mp4"});
    EXPECT_FALSE(fs::exists(conv / "stray.mp4"));
    EXPECT_EQ(readFile(conv / "~cnvlog.txt"), FormatConvertedLine(good) + "\r\n");
    log.cleanFolder({});
    // With nothing to keep, the conversion folder itself is removed.
    EXPECT_FALSE(fs::exists(conv));
}

TEST(ConversionLog, Md5) {
    // Standard MD5 test vectors.
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    TempDir dir;
    writeFile(dir / "f", "abc");
    EXPECT_EQ(Md5OfFile(dir / "f"), "900150983cd24fb0d6963f7d28e17f72");
    // A file that cannot be read gives an empty string.
    EXPECT_EQ(Md5OfFile(dir / "missing"), "");
}
