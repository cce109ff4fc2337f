/*
 * Tests how CScreenData reads and writes the screen file: [SCREEN] to [/SCREEN] sections of
 * KEY=value lines, each becoming a tagScreenInfo and tagCommInfo pair. Load reads a path and
 * returns whether any value it read had to change to fit the rules, and can fill a default record
 * when the file cannot be read. ReadScreenFileBytes and WriteScreenFileBytes do the same on
 * strings, so round trips need no disk. Save writes to a path and records it as Path() only when
 * the write succeeds.
 */
#include "screens/screen_data.h"
#include "screens/screen_file.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

using test::TempDir;

// Wraps body lines in a section with CRLF markers and a blank line after; the bodies themselves
// use LF only, which the reader also accepts.
std::string Section(const std::string& body) {
    return "[SCREEN]\r\n" + body + "[/SCREEN]\r\n\r\n";
}

struct Loaded {
    CScreenData table;
    // Holds Load's result: true when some value read had to be changed.
    bool changed = false;
};

// The file only needs to exist while Load runs; the table keeps what it read.
Loaded LoadText(const std::string& text, bool createDefault = false) {
    TempDir dir;
    test::writeFile(dir / "screen.cfg", text);
    Loaded l;
    l.changed = l.table.Load((dir / "screen.cfg").string(), createDefault);
    return l;
}

TEST(ScreenFile, NormalisesWhatItReads) {
    struct Case {
        const char* body;
        int width, height, number, model;
        bool changed;
    };
    // Traced: width 100 is cut down to 96, a multiple of 8; width 5 is raised to 8 and height 0 to
    // 1; IDs 255 and 256 become 1; model 1234 is unknown and becomes 0x5200 (20992); width 65535
    // becomes 65528. Each change sets the flag.
    const Case cases[] = {
        {"TYPE=6\nWIDTH=128\nHEIGHT=64\nNUMBER=3\nMODEL=20992\n", 128, 64, 3, 0x5200, false},
        {"TYPE=6\nWIDTH=100\nHEIGHT=64\nNUMBER=3\nMODEL=20992\n", 96, 64, 3, 0x5200, true},
        {"TYPE=6\nWIDTH=5\nHEIGHT=64\nNUMBER=3\nMODEL=20992\n", 8, 64, 3, 0x5200, true},
        {"TYPE=6\nWIDTH=64\nHEIGHT=0\nNUMBER=3\nMODEL=20992\n", 64, 1, 3, 0x5200, true},
        {"TYPE=6\nWIDTH=64\nHEIGHT=8\nNUMBER=255\nMODEL=20992\n", 64, 8, 1, 0x5200, true},
        {"TYPE=6\nWIDTH=64\nHEIGHT=8\nNUMBER=256\nMODEL=20992\n", 64, 8, 1, 0x5200, true},
        {"TYPE=6\nWIDTH=64\nHEIGHT=8\nNUMBER=2\nMODEL=1234\n", 64, 8, 2, 0x5200, true},
        {"TYPE=7\nWIDTH=65535\nHEIGHT=8\nNUMBER=2\nMODEL=25088\n", 65528, 8, 2, 0x6200, true},
        // Keys are matched by the start of the line; values are trimmed, leading numbers taken.
        {"  TYPE = 6  \nWIDTHX=64px\nHEIGHT=8\nNUMBER=2\nMODEL=20992\n", 64, 8, 2, 0x5200, false},
        // No value at all reads as 0.
        {"TYPE=6\nWIDTH\nHEIGHT=abc\nNUMBER=2\nMODEL=20992\n", 8, 1, 2, 0x5200, true},
    };
    for (const Case& c : cases) {
        const Loaded l = LoadText(Section(c.body));
        ASSERT_EQ(l.table.Count(), 1) << c.body;
        EXPECT_EQ(l.table.Screen(0).WIDTH, c.width) << c.body;
        EXPECT_EQ(l.table.Screen(0).HEIGHT, c.height) << c.body;
        EXPECT_EQ(l.table.Screen(0).NUMBER, c.number) << c.body;
        EXPECT_EQ(l.table.Screen(0).MODEL, c.model) << c.body;
        // Only records that needed a change report true.
        EXPECT_EQ(l.changed, c.changed) << c.body;
    }
}

TEST(ScreenFile, ChangeInAnEarlierRecordIsReported) {
    const Loaded l = LoadText(Section("TYPE=6\nWIDTH=100\nHEIGHT=8\nNUMBER=1\nMODEL=20992\n") +
                              Section("TYPE=6\nWIDTH=64\nHEIGHT=8\nNUMBER=2\nMODEL=20992\n"));
    EXPECT_EQ(l.table.Count(), 2);
    // A change in the first record is not cleared by an unchanged second one.
    EXPECT_TRUE(l.changed);
}

TEST(ScreenFile, MissingKeysKeepTheResetValues) {
    const Loaded l = LoadText(Section("TYPE=6\n"));
    ASSERT_EQ(l.table.Count(), 1);
    const tagScreenInfo& s = l.table.Screen(0);
    // Keys the section lacks keep these reset values.
    EXPECT_EQ(s.FONTLIB, 1);
    EXPECT_EQ(s.ASCSIZEM, 29);
    EXPECT_EQ(s.EXTSIZEM, 28);
    EXPECT_EQ(s.COLOR, 0);
    EXPECT_EQ(s.WIDTH, 8);
    EXPECT_EQ(s.HEIGHT, 1);
    EXPECT_EQ(l.table.Comm(0), MakeResetCommInfo());
}

TEST(ScreenFile, CommAndBarset) {
    struct Case {
        const char* line;
        int type, host, wait, baud, port;
    };
    // COMM is type, an optional ".1" host flag, then the wait: waits below 500 are raised to 500,
    // a zero or missing wait gives 1000. BARSET gives the baud first and the port index sixth;
    // fewer fields leave the port 0, and a baud beyond int range is held at 2147483647.
    const Case cases[] = {
        {"COMM=3,200", 3, 0, 500, 115200, 0},
        {"COMM=2.1,0", 2, 1, 1000, 115200, 0},
        {"COMM=2.1,1000", 2, 1, 1000, 115200, 0},
        {"COMM=0,499", 0, 0, 500, 115200, 0},
        {"COMM=0,500", 0, 0, 500, 115200, 0},
        {"COMM=4,3000", 4, 0, 3000, 115200, 0},
        {"COMM=1", 1, 0, 1000, 115200, 0},
        {"COMM=", 0, 0, 1000, 115200, 0},
        {"BARSET=9600,0,0,0,0,3,0", 0, 0, 1000, 9600, 3},
        {"BARSET=9600,0,0,0", 0, 0, 1000, 9600, 0},
        {"BARSET=99999999999999,1,2,3,4,5", 0, 0, 1000, 2147483647, 5},
    };
    for (const Case& c : cases) {
        const Loaded l = LoadText(Section(std::string("TYPE=6\n") + c.line + "\n"));
        ASSERT_EQ(l.table.Count(), 1) << c.line;
        const tagCommInfo& comm = l.table.Comm(0);
        EXPECT_EQ(comm.commType, c.type) << c.line;
        EXPECT_EQ(comm.hostFlag, c.host) << c.line;
        EXPECT_EQ(comm.waitMs, c.wait) << c.line;
        EXPECT_EQ(comm.baud, c.baud) << c.line;
        EXPECT_EQ(comm.portIndex, c.port) << c.line;
    }
}

TEST(ScreenFile, SectionsThatAreNotAccepted) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> numbers; // NUMBER of each accepted screen
    };
    // A section counts only with TYPE 6 or 7 and a closing line; a second opening line keeps what
    // was read so far, keys outside sections are ignored, markers are matched after trimming
    // blanks but not in lower case.
    const Case cases[] = {
        {"other family dropped, next takes its slot",
         Section("TYPE=3\nNUMBER=9\nSCRNAME=gone\n") + Section("TYPE=6\nNUMBER=4\n"),
         {4}},
        {"no TYPE at all", Section("NUMBER=9\n") + Section("TYPE=7\nNUMBER=5\n"), {5}},
        {"file ends inside a section",
         Section("TYPE=6\nNUMBER=2\n") + "[SCREEN]\r\nTYPE=6\r\n",
         {2}},
        {"second opening line ignored", "[SCREEN]\nTYPE=6\n[SCREEN]\nNUMBER=7\n[/SCREEN]\n", {7}},
        {"keys outside a section ignored", "TYPE=6\nNUMBER=9\n" + Section("TYPE=6\n"), {1}},
        {"closing line without a section", "[/SCREEN]\n" + Section("TYPE=6\nNUMBER=3\n"), {3}},
        {"section names are case-sensitive", "[screen]\nTYPE=6\n[/screen]\n", {}},
        {"LF only and blanks around the markers",
         "  [SCREEN]  \nTYPE=6\nNUMBER=8\n\t[/SCREEN]\n",
         {8}},
        {"empty file", "", {}},
        {"no line end at all", "[SCREEN]", {}},
    };
    for (const Case& c : cases) {
        const Loaded l = LoadText(c.text);
        ASSERT_EQ(l.table.Count(), static_cast<int>(c.numbers.size())) << c.name;
        for (std::size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(l.table.Screen(static_cast<int>(i)).NUMBER, c.numbers[i]) << c.name;
        // Slots beyond the count stay in the reset state, whatever the dropped sections held.
        EXPECT_EQ(l.table.Screen(l.table.Count()), MakeResetScreenInfo()) << c.name;
        EXPECT_EQ(l.table.Comm(l.table.Count()), MakeResetCommInfo()) << c.name;
    }
}

TEST(ScreenFile, TextsAreCutToTheirFields) {
    const std::string longText(5000, 'a');
    const Loaded l = LoadText(Section("TYPE=6\nSCRNAME=" + longText + "\nGPRSID=" + longText +
                                      "\nDOMAIN=" + longText + "\nUSERNAME=" + longText +
                                      "\nPASSWORD=" + longText + "\nSPECIAL=p:" + longText + "\n"));
    ASSERT_EQ(l.table.Count(), 1);
    // SCRNAME keeps 64 bytes, GPRSID, USERNAME and PASSWORD 30, DOMAIN 63.
    EXPECT_EQ(FieldText(l.table.Screen(0).SCRNAME).size(), 64u);
    EXPECT_EQ(FieldText(l.table.Comm(0).GPRSID).size(), 30u);
    EXPECT_EQ(FieldText(l.table.Comm(0).DOMAIN).size(), 63u);
    EXPECT_EQ(FieldText(l.table.Comm(0).USERNAME).size(), 30u);
    EXPECT_EQ(FieldText(l.table.Comm(0).PASSWORD).size(), 30u);
    // SPECIAL has no fixed field: "p:" plus the 5000 characters, 5002.
    EXPECT_EQ(l.table.Comm(0).SPECIAL->size(), 5002u);
}

// Whitespace that a cut (at the field's end or at a NUL) leaves at a text's end is dropped, so the
// table reads back the same once it was saved.
TEST(ScreenFile, TextsCutAtBlanksReadBackTheSame) {
    // 65 characters: the cut at 64 bytes leaves 63 'n' and a blank, which is dropped.
    const std::string name = std::string(63, 'n') + " x"; // cut after the blank
    // Cut at the NUL, then the blank and the CR before it are dropped, giving "p:0,0,8,8;".
    const std::string special = std::string("p:0,0,8,8; \r\0tail", 18);
    CScreenData first;
    ReadScreenFileBytes(Section("TYPE=6\nSCRNAME=" + name + "\nGPRSID=id \t\x0b" +
                                std::string("\0x", 2) + "\nSPECIAL=" + special + "\n"),
                        first);
    ASSERT_EQ(first.Count(), 1);
    EXPECT_EQ(FieldText(first.Screen(0).SCRNAME), std::string(63, 'n'));
    EXPECT_EQ(FieldText(first.Comm(0).GPRSID), "id");
    EXPECT_EQ(first.Comm(0).SPECIAL, "p:0,0,8,8;");
    // Writing, reading and writing again gives the same bytes twice, so a saved table is stable.
    const std::string once = WriteScreenFileBytes(first);
    CScreenData second;
    ReadScreenFileBytes(once, second);
    EXPECT_TRUE(second.Screen(0) == first.Screen(0));
    EXPECT_TRUE(second.Comm(0) == first.Comm(0));
    EXPECT_EQ(WriteScreenFileBytes(second), once);
}

TEST(ScreenFile, OverlongLineIsCutAndReadingGoesOn) {
    // A line far beyond the reader's limit (and its chunk size) must not hide the lines after it.
    const std::string huge = "SPECIAL=p:" + std::string(300 * 1024, '1');
    // The 300 KiB line is far beyond kScreenFileMaxLine; NUMBER on the next line must still be
    // read, and the next section still found.
    const Loaded l = LoadText(Section("TYPE=6\n" + huge + "\nNUMBER=9\n") + Section("TYPE=7\n"));
    ASSERT_EQ(l.table.Count(), 2);
    EXPECT_EQ(l.table.Screen(0).NUMBER, 9);
    // The line is cut to kScreenFileMaxLine bytes, less the 8 of "SPECIAL=".
    EXPECT_EQ(l.table.Comm(0).SPECIAL->size(), kScreenFileMaxLine - 8);
    EXPECT_EQ(l.table.Screen(1).TYPE, 7);
}

TEST(ScreenFile, SpecialIsDroppedForKestrelF) {
    // TYPE 7 drops SPECIAL; TYPE 6 keeps it, and an empty value gives no value at all.
    const Loaded l = LoadText(Section("TYPE=7\nSPECIAL=r:1\n") + Section("TYPE=6\nSPECIAL=r:1\n") +
                              Section("TYPE=6\nSPECIAL=\n"));
    ASSERT_EQ(l.table.Count(), 3);
    EXPECT_FALSE(l.table.Comm(0).SPECIAL.has_value());
    EXPECT_EQ(l.table.Comm(1).SPECIAL, "r:1");
    EXPECT_FALSE(l.table.Comm(2).SPECIAL.has_value());
}

TEST(ScreenFile, StopsAfter520Records) {
    std::string text;
    // 530 sections with IDs cycling through 1 to 254.
    for (int i = 0; i < 530; ++i)
        text += Section("TYPE=6\nNUMBER=" + std::to_string(i % 254 + 1) + "\n");
    const Loaded l = LoadText(text);
    EXPECT_EQ(l.table.Count(), 520);
    // The last kept record, index 519, has ID 519 % 254 + 1 = 12.
    EXPECT_EQ(l.table.Screen(519).NUMBER, 519 % 254 + 1);
}

TEST(ScreenFile, UnreadableFileGivesEmptyTableOrDefault) {
    TempDir dir;
    CScreenData table;
    // A missing file gives an empty table and false, but the path is still recorded.
    EXPECT_FALSE(table.Load((dir / "missing.cfg").string(), false));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Path(), (dir / "missing.cfg").string());
    // With createDefault one default record is added, equal to the value-initialised records
    // rather than the reset ones, and Load still returns false.
    EXPECT_FALSE(table.Load(dir.path().string(), true)); // a folder cannot be read as a file
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Screen(0), tagScreenInfo{});
    EXPECT_EQ(table.Comm(0), tagCommInfo{});
    EXPECT_EQ(FieldText(table.Screen(0).SCRNAME), "");
}

// TYPE 7 records get model 0x6200, the model a TYPE 7 section keeps when read, as in the
// normalising cases.
tagScreenInfo Screen(int number, std::uint16_t type = 6) {
    tagScreenInfo s;
    s.NUMBER = static_cast<std::uint8_t>(number);
    s.TYPE = type;
    if (type == 7) s.MODEL = 0x6200;
    return s;
}

TEST(ScreenFile, WriteThenReadGivesTheSameRecords) {
    CScreenData table;
    tagScreenInfo a = Screen(1);
    SetFieldText(a.SCRNAME, "Hall \xB4\xF3\xCC\xFC"); // GB2312 bytes are kept as they are
    a.COLOR = 3;
    a.WIDTH = 256;
    a.HEIGHT = 31;
    a.MODEL = 0x5204;
    a.FONTLIB = 4;
    a.ASCSIZEM = 255;
    a.EXTSIZEM = 0;
    tagCommInfo ca;
    ca.commType = 2;
    ca.hostFlag = 1;
    ca.waitMs = 2500;
    ca.baud = 9600;
    ca.portIndex = 98;
    SetFieldText(ca.GPRSID, "device-7");
    SetFieldText(ca.DOMAIN, "relay.example");
    ca.IPADDR = 0x7F000001;
    ca.IDCODE = 0x01020304;
    ca.IPPORT = 65535;
    SetFieldText(ca.USERNAME, "user");
    SetFieldText(ca.PASSWORD, "pw=1,2");
    ca.SPECIAL = "p:0,0,8,8;12,0,8,8;";
    tagScreenInfo b = Screen(200, 7);
    tagCommInfo cb;
    cb.commType = 4;
    // Append returns true while there is room.
    ASSERT_TRUE(table.Append(a, ca));
    ASSERT_TRUE(table.Append(b, cb));

    TempDir dir;
    const std::string path = (dir / "out.screens").string();
    // A successful save records its path.
    ASSERT_TRUE(table.Save(path));
    EXPECT_EQ(table.Path(), path);
    const std::string bytes = test::readFile(path);
    EXPECT_EQ(bytes.substr(0, 25), "[SCREEN]\r\nSCRNAME=Hall \xB4\xF3");
    // The baud and port are written in BARSET's first and sixth fields, and the host flag as ".1"
    // after the comm type.
    EXPECT_NE(bytes.find("BARSET=9600,0,0,0,0,98,0\r\nCOMM=2.1,2500\r\n"), std::string::npos);
    // A wait never set is written as 1000.
    EXPECT_NE(bytes.find("COMM=4,1000\r\n"), std::string::npos);
    // IPADDR and IDCODE are written as four dotted bytes, high byte first.
    EXPECT_NE(bytes.find("IPADDR=127.0.0.1\r\nIDCODE=1.2.3.4\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("SPECIAL"), bytes.rfind("SPECIAL")); // only the one that is set
    EXPECT_EQ(bytes.substr(bytes.size() - 13), "[/SCREEN]\r\n\r\n");

    CScreenData back;
    // Reading back returns false: nothing written needed a change.
    EXPECT_FALSE(back.Load(path, false));
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Screen(i), table.Screen(i)) << i;
        EXPECT_EQ(back.Comm(i), table.Comm(i)) << i;
    }
}

TEST(ScreenFile, LineEndsInTextsCannotBreakTheFile) {
    CScreenData table;
    tagScreenInfo a = Screen(1);
    // The name holds line ends and section markers.
    SetFieldText(a.SCRNAME, "x\r\n[/SCREEN]\r\n[SCREEN]\r\nTYPE=6");
    ASSERT_TRUE(table.Append(a, tagCommInfo{}));
    ASSERT_TRUE(table.Append(Screen(2), tagCommInfo{}));
    CScreenData back;
    // Written and read back, the name must not open or close sections: two records, the second
    // with ID 2.
    ReadScreenFileBytes(WriteScreenFileBytes(table), back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Screen(1).NUMBER, 2);
}

TEST(ScreenFile, SaveRefusals) {
    TempDir dir;
    CScreenData empty;
    // An empty table is not saved and no file is made.
    EXPECT_FALSE(empty.Save((dir / "a.cfg").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.cfg"));

    CScreenData table;
    table.CreateDefault();
    // An empty path and a missing folder both fail, and the path stays unset.
    EXPECT_FALSE(table.Save(""));
    EXPECT_FALSE(table.Save((dir / "no" / "such" / "folder.cfg").string()));
    EXPECT_EQ(table.Path(), "");

    // A failed write leaves the old file as it was.
    const auto path = dir / "screen.cfg";
    test::writeFile(path, "old contents");
    ::chmod(dir.path().c_str(), 0500);
    const bool wrote = table.Save(path.string());
    ::chmod(dir.path().c_str(), 0700);
    // The root user ignores the folder's permissions, so the failed write is checked only for
    // other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(test::readFile(path), "old contents");
    }
    EXPECT_TRUE(table.Save(path.string()));
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator());
    // The folder holds only screen.cfg after the saves.
    EXPECT_EQ(entries, 1); // no temporary files left behind
}

} // namespace
} // namespace lumivo
