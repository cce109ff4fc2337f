/*
 * Tests the screen table, which keeps screen records, communication records and a run word per row
 * in step. It also covers the checks made before saving: repeated numbers, GPRS rows without an ID
 * and sizes beyond a model's area. Number allocation, copying between tables, and the label and
 * route texts of a row are tested as well. The helpers at the top make records differing only in
 * NUMBER, TYPE or GPRSID, so a test can see where each row went.
 */
#include "screens/screen_data.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

// NUMBER is narrowed to 8 bits, so callers pass values from 0 to 255, as the ID 0 and ID 255 cases
// do.
tagScreenInfo Screen(int number, std::uint16_t type = 6) {
    tagScreenInfo s;
    s.NUMBER = static_cast<std::uint8_t>(number);
    s.TYPE = type;
    return s;
}

tagCommInfo Comm(const char* id) {
    tagCommInfo c;
    SetFieldText(c.GPRSID, id);
    return c;
}

std::vector<int> Numbers(const CScreenData& t) {
    std::vector<int> n;
    for (int i = 0; i < t.Count(); ++i)
        n.push_back(t.Screen(i).NUMBER);
    return n;
}

// Each row gets a matching number, GPRSID and run word (1, "1", 10 and so on), so a move that left
// one of the three arrays behind shows up as a mismatched row. Moves with no neighbour and indexes
// out of range return false and change nothing.
TEST(ScreenTable, RemoveAndMovesKeepArraysParallel) {
    CScreenConfig t;
    for (int i = 1; i <= 4; ++i) {
        t.Append(Screen(i), Comm(std::to_string(i).c_str()));
        t.SetRunWord(i - 1, i * 10);
    }
    EXPECT_FALSE(t.MoveUp(0));
    EXPECT_FALSE(t.MoveDown(3));
    EXPECT_FALSE(t.MoveUp(4));
    EXPECT_FALSE(t.MoveDown(-1));
    EXPECT_FALSE(t.Remove(4));
    EXPECT_FALSE(t.Remove(-1));
    EXPECT_EQ(Numbers(t), (std::vector<int>{1, 2, 3, 4}));

    // MoveUp(2) swaps rows 1 and 2, turning 1,2,3,4 into 1,3,2,4, and the comm record and run word
    // move with the screen.
    EXPECT_TRUE(t.MoveUp(2));
    EXPECT_EQ(Numbers(t), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(FieldText(t.Comm(1).GPRSID), "3");
    EXPECT_EQ(t.RunWord(1), 30);
    EXPECT_TRUE(t.MoveDown(0));
    EXPECT_EQ(Numbers(t), (std::vector<int>{3, 1, 2, 4}));
    EXPECT_EQ(FieldText(t.Comm(0).GPRSID), "3");

    // Later rows shift down one index, and the slot freed at index 3 reads back as the reset
    // records, so a removed row leaves nothing behind.
    EXPECT_TRUE(t.Remove(0));
    EXPECT_EQ(Numbers(t), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(FieldText(t.Comm(2).GPRSID), "4");
    EXPECT_EQ(t.RunWord(2), 40);
    EXPECT_EQ(t.Screen(3), MakeResetScreenInfo());
    EXPECT_EQ(t.Comm(3), MakeResetCommInfo());
}

// The second CopyFrom argument decides whether the path is copied: false keeps "/b/screen.cfg",
// true takes a's path. Rows are copied deeply either way, so editing a's SPECIAL after the first
// copy leaves b with "r:1" until the second copy.
TEST(ScreenTable, CopyFromDeepCopiesAndPathOnRequest) {
    CScreenData a;
    a.SetPath("/a/screen.cfg");
    tagCommInfo c;
    c.SPECIAL = "r:1";
    a.Append(Screen(5), c);
    CScreenData b;
    b.SetPath("/b/screen.cfg");
    b.CopyFrom(a, false);
    EXPECT_EQ(b.Path(), "/b/screen.cfg");
    EXPECT_EQ(b.Count(), 1);
    a.Comm(0).SPECIAL->assign("p:");
    EXPECT_EQ(b.Comm(0).SPECIAL, "r:1");
    b.CopyFrom(a, true);
    EXPECT_EQ(b.Path(), "/a/screen.cfg");
    EXPECT_EQ(b.Comm(0).SPECIAL, "p:");
}

// CreateDefault acts only on an empty table; the second call returns false and the count stays 1.
// The route text shows the reset comm settings.
TEST(ScreenTable, CreateDefaultOnlyWhenEmpty) {
    CScreenData t;
    EXPECT_TRUE(t.CreateDefault());
    EXPECT_FALSE(t.CreateDefault());
    EXPECT_EQ(t.Count(), 1);
    const tagScreenInfo& s = t.Screen(0);
    EXPECT_EQ(s.TYPE, 6);
    EXPECT_EQ(s.NUMBER, 1);
    EXPECT_EQ(s.COLOR, 119);
    EXPECT_EQ(s.WIDTH, 128);
    EXPECT_EQ(s.HEIGHT, 64);
    EXPECT_EQ(s.MODEL, 0x5200);
    EXPECT_EQ(RouteText(t.Comm(0)), " [RS232] COM1: 115200,N,8,1");
}

// An ID problem is a number repeated anywhere in the table, whatever the TYPE, or a number outside
// 1 to 254. Families 6 and 7 get the same answer; asked about family 3, even these tables report
// none.
TEST(ScreenTable, IdChecks) {
    struct Case {
        const char* name;
        std::vector<tagScreenInfo> screens;
        bool problem6;
    };
    const Case cases[] = {
        {"distinct", {Screen(1), Screen(2, 7)}, false},
        {"same ID across families", {Screen(5), Screen(5, 7)}, true},
        {"ID 0", {Screen(0)}, true},
        {"ID 255", {Screen(255, 7)}, true},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        CScreenData t;
        for (const tagScreenInfo& s : c.screens)
            t.Append(s, tagCommInfo{});
        EXPECT_EQ(t.HasIdProblem(6), c.problem6) << c.name;
        EXPECT_EQ(t.HasIdProblem(7), c.problem6) << c.name;
        EXPECT_FALSE(t.HasIdProblem(3)) << c.name;
    }
}

// Only the GPRS DTU kind needs a GPRSID: a network row with an empty one passes, and filling the
// ID through the reference from Comm clears the problem.
TEST(ScreenTable, GprsWithoutId) {
    CScreenData t;
    tagCommInfo c = Comm("");
    c.commType = kCommNetwork;
    t.Append(Screen(1), c);
    EXPECT_FALSE(t.HasGprsWithoutId());
    c.commType = kCommGprsDtu;
    t.Append(Screen(2), c);
    EXPECT_TRUE(t.HasGprsWithoutId());
    SetFieldText(t.Comm(1).GPRSID, "dtu");
    EXPECT_FALSE(t.HasGprsWithoutId());
}

// From the given number the search looks upward and wraps round to the smallest free number.
// Unlike HasIdProblem, it counts only rows of the family asked about. A result of 0 means that
// family has all 254 numbers taken.
TEST(ScreenTable, NextFreeNumber) {
    CScreenData t;
    EXPECT_EQ(t.NextFreeNumber(254, 6), 1);
    EXPECT_EQ(t.NextFreeNumber(255, 6), 1);
    EXPECT_EQ(t.NextFreeNumber(3, 6), 4);
    t.Append(Screen(1), tagCommInfo{});
    t.Append(Screen(2), tagCommInfo{});
    t.Append(Screen(4, 7), tagCommInfo{});
    EXPECT_EQ(t.NextFreeNumber(254, 6), 3); // 1 taken: the smallest free number
    EXPECT_EQ(t.NextFreeNumber(3, 6), 4);   // 4 is used by the other family only
    EXPECT_EQ(t.NextFreeNumber(3, 7), 1);   // 4 is taken in that family: smallest free
    CScreenData full;
    for (int n = 1; n <= 254; ++n)
        full.Append(Screen(n), tagCommInfo{});
    EXPECT_EQ(full.NextFreeNumber(10, 6), 0);
    EXPECT_EQ(full.NextFreeNumber(10, 7), 11);
}

// IndexOfNth counts rows of one TYPE from 0 and returns their table index, or -1 when there is no
// such row or n is negative. Append refuses once kMaxScreens rows exist, though it accepts
// repeated numbers.
TEST(ScreenTable, IndexOfNthAndAppendLimit) {
    CScreenData t;
    t.Append(Screen(1, 7), tagCommInfo{});
    t.Append(Screen(2), tagCommInfo{});
    t.Append(Screen(3, 7), tagCommInfo{});
    EXPECT_EQ(t.IndexOfNth(7, 0), 0);
    EXPECT_EQ(t.IndexOfNth(7, 1), 2);
    EXPECT_EQ(t.IndexOfNth(7, 2), -1);
    EXPECT_EQ(t.IndexOfNth(6, 0), 1);
    EXPECT_EQ(t.IndexOfNth(6, -1), -1);
    while (t.Count() < kMaxScreens)
        ASSERT_TRUE(t.Append(Screen(1), tagCommInfo{}));
    EXPECT_FALSE(t.Append(Screen(1), tagCommInfo{}));
}

// TooLarge compares width times height with the model's maxArea. For 0x5204, whose area is 8192,
// 128x64 is exactly 8192 and passes, while 136x64 is 8704 and fails. The unknown model 0x1234 is
// not reported even at 4096x4096.
TEST(ScreenTable, TooLargeAndSameGeometry) {
    struct Case {
        std::uint16_t model, width, height;
        bool tooLarge;
    };
    const Case cases[] = {
        {0x5204, 136, 64, true},     {0x5204, 128, 64, false}, {0x5200, 128, 64, false},
        {0x6200, 640, 480, false},   {0x6200, 648, 480, true}, {0x5201, 4096, 128, false},
        {0x1234, 4096, 4096, false},
    };
    for (const Case& c : cases) {
        tagScreenInfo s;
        s.MODEL = c.model;
        s.WIDTH = c.width;
        s.HEIGHT = c.height;
        EXPECT_EQ(TooLarge(s), c.tooLarge) << c.model << " " << c.width << "x" << c.height;
    }
    // Differing NUMBER, MODEL and SCRNAME still count as the same geometry; a different COLOR does
    // not.
    tagScreenInfo a;
    tagScreenInfo b;
    b.NUMBER = 9;
    b.MODEL = 0x5201;
    SetFieldText(b.SCRNAME, "other");
    EXPECT_TRUE(SameGeometry(a, b));
    b.COLOR = 7;
    EXPECT_FALSE(SameGeometry(a, b));
}

// A set name comes first. Without one, TYPE 6 and 7 show a model name and other types show a
// generic text. TYPE 6 and 7 put the number in square brackets; other types use angle brackets.
TEST(ScreenTable, Labels) {
    struct Case {
        std::uint16_t type, model;
        int number;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {6, 0x5200, 1, "", "Kestrel-E[1]"},
        {6, 0x5204, 12, "", "Kestrel-A[12]"},
        {7, 0x6200, 254, "", "Kestrel-F[254]"},
        {6, 0x1234, 3, "", "Kestrel-F[3]"},
        {6, 0x5200, 2, "Hall", "Hall[2]"},
        {3, 0x5200, 4, "", "LED screen<4>"},
        {0, 0, 0, "Old", "Old<0>"},
    };
    for (const Case& c : cases) {
        tagScreenInfo s;
        s.TYPE = c.type;
        s.MODEL = c.model;
        s.NUMBER = static_cast<std::uint8_t>(c.number);
        SetFieldText(s.SCRNAME, c.name);
        EXPECT_EQ(ScreenLabel(s), c.label);
    }
}

// portIndex 3 prints as COM4, and IDCODE keeps its all-ones reset value, printed as
// 255.255.255.255. The host flag picks what is shown: for kind 2, a flag of 1 shows the GPRSID
// instead of IP, port and IDCODE; for kind 3, it shows DOMAIN instead of the IP. An unknown kind
// gives empty texts.
TEST(ScreenTable, RouteTexts) {
    struct Case {
        std::uint8_t type, host;
        const char* route;
        const char* kind;
        const char* param;
    };
    const Case cases[] = {
        {0, 0, " [RS232] COM4: 9600,N,8,1", "RS232/485", "COM4: 9600,N,8,1"},
        {1, 0, " [GPRS] dev9", "GPRS DTU", "dev9"},
        {2, 0, " [Network] 127.0.0.1 : 5200 [255.255.255.255]", "Network",
         "127.0.0.1 : 5200 [255.255.255.255]"},
        {2, 1, " [Network] dev9", "Network", "dev9"},
        {3, 0, "[VxServer(Net)] 127.0.0.1 : 5200 (dev9)", "VxServer(Net)",
         "127.0.0.1 : 5200 [dev9]"},
        {3, 1, "[VxServer(Net)] relay.test : 5200 (dev9)", "VxServer(Net)",
         "relay.test : 5200 [dev9]"},
        {4, 0, "[VxServer(GPRS)]127.0.0.1 : 5200 (dev9)", "VxServer(GPRS)",
         "127.0.0.1 : 5200 [dev9]"},
        {9, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        tagCommInfo comm;
        comm.commType = c.type;
        comm.hostFlag = c.host;
        comm.portIndex = 3;
        comm.baud = 9600;
        comm.IPADDR = 0x7F000001;
        SetFieldText(comm.GPRSID, "dev9");
        SetFieldText(comm.DOMAIN, "relay.test");
        EXPECT_EQ(RouteText(comm), c.route) << int(c.type);
        EXPECT_EQ(CommKindText(c.type), c.kind) << int(c.type);
        EXPECT_EQ(CommParamText(comm), c.param) << int(c.type);
    }
}

} // namespace
} // namespace lumivo
