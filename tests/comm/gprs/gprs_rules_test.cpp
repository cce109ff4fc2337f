// The GPRS settings value and the rules of the GPRS settings dialog.
#include "base/ini_store.h"
#include "comm/gprs/gprs_dialog_rules.h"
#include "comm/gprs/gprs_settings.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;

namespace {
// The profile section and key under which the GPRS text is read and written.
constexpr TextSetting kKey{"Settings", "GPRS"};
}

// The text is split at commas. The second field is the auto-start flag, the third the port, and
// everything after the third comma the IP. A port that does not read, like "x" or 70000, keeps
// 5002, while 0 is taken as given.
TEST(GprsSettings, MissingValuesAndFieldsKeepTheirDefaults) {
    struct Case {
        const char* text;
        bool autoStart;
        int port;
        const char* ip;
    };
    for (const Case c : {
             Case{"", false, 5002, ""},
             Case{"1", false, 5002, ""},
             Case{"1,1", true, 5002, ""},
             Case{"1,1,6000", true, 6000, ""},
             Case{"1,0,6000,10.0.0.5", false, 6000, "10.0.0.5"},
             Case{"1,1,x,10.0.0.5", true, 5002, "10.0.0.5"},
             Case{"1,1,70000,a,b", true, 5002, "a,b"}, // the IP text is the rest
             Case{"1,1,0,", true, 0, ""},
         }) {
        const GprsSettings s = ParseGprsSettings(c.text);
        EXPECT_EQ(s.autoStart, c.autoStart) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.ip, c.ip) << c.text;
    }
}

TEST(GprsSettings, StoredInTheProfileAndReadBack) {
    test::TempDir dir;
    IniStore store(dir / "profile.ini");
    // A fresh store has no key, so reading gives the default value.
    EXPECT_EQ(ReadGprsSettings(store, kKey), GprsSettings{}); // no key: port 5002, IP empty, off
    const GprsSettings s{true, 6001, "127.0.0.1"};
    ASSERT_TRUE(WriteGprsSettings(store, kKey, s));
    // The written text starts with 1, then auto start, port and IP. Reading it back through a new
    // IniStore shows the value reached the file.
    EXPECT_EQ(store.Get(kKey), "1,1,6001,127.0.0.1");
    EXPECT_EQ(ReadGprsSettings(IniStore(dir / "profile.ini"), kKey), s);
}

TEST(GprsDialogRules, StartNeedsAnIpAndAPort) {
    // Fields() hands out the dialog's own values by reference, so the edits below change what
    // CheckStart checks. An empty result means start is allowed.
    GprsDialogRules r;
    EXPECT_EQ(r.Fields().port, 5002);
    EXPECT_EQ(r.CheckStart(), "Error parameter!"); // empty IP
    EXPECT_EQ(GprsDialogRules::MessageTitle(), "Prompt");
    r.Fields().ip = "127.0.0.1";
    EXPECT_EQ(r.CheckStart(), "");
    r.Fields().port = 0;
    EXPECT_EQ(r.CheckStart(), "Error parameter!");
    EXPECT_EQ(GprsDialogRules::StatusText(true), "GPRS service running");
    EXPECT_EQ(GprsDialogRules::StatusText(false), "GPRS service stop");
    EXPECT_EQ(GprsDialogRules::ButtonText(true), "Stop service");
    EXPECT_EQ(GprsDialogRules::ButtonText(false), "Start service");
}

TEST(GprsDialogRules, RowsMarkOnlineDtusAndAddUnknownOnes) {
    CScreenData table;
    // Each screen starts from a reset record, with its number, name, route type and DTU id set,
    // and is appended to the table.
    auto add = [&](int number, std::uint8_t commType, const char* id, const char* name) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = static_cast<std::uint8_t>(number);
        SetFieldText(s.SCRNAME, name);
        tagCommInfo c;
        c.commType = commType;
        SetFieldText(c.GPRSID, id);
        ASSERT_TRUE(table.Append(s, c));
    };
    add(1, kCommGprsDtu, "13800000000", "Gate");
    add(2, kCommNetwork, "13900000000", "Hall"); // not on the DTU route: no row
    add(3, kCommGprsDtu, "13700000000", "Yard");
    GprsDialogRules r;
    // Only screens of kCommGprsDtu get a row, in table order. Screen 2 is on the network route and
    // is left out.
    r.SetScreens(table);
    ASSERT_EQ(r.Rows().size(), 2u);
    EXPECT_EQ(r.OnlineCount(), 0);
    EXPECT_EQ(r.OfflineCount(), 2);

    const std::vector<std::string> online = {"13800000000", "15000000000"};
    // A refresh while running marks the rows whose id is online. It appends one row with an empty
    // name for each online id that no screen uses, so the extra DTU counts as online.
    r.Refresh(true, online);
    ASSERT_EQ(r.Rows().size(), 3u);
    EXPECT_TRUE(r.Rows()[0].online);
    EXPECT_FALSE(r.Rows()[1].online);
    EXPECT_EQ(r.Rows()[2].gprsId, "15000000000");
    EXPECT_EQ(r.Rows()[2].screenName, "");
    EXPECT_EQ(r.OnlineCount(), 2);
    EXPECT_EQ(r.OfflineCount(), 1);
    // Rows are joined by CRLF with no trailing break. Each row is id, tab, name, tab, then
    // "Online" or nothing.
    EXPECT_EQ(r.CopyText(GprsDialogRules::CopyWhich::All),
              "13800000000\tGate\tOnline\r\n13700000000\tYard\t\r\n15000000000\t\tOnline");
    EXPECT_EQ(r.CopyText(GprsDialogRules::CopyWhich::On),
              "13800000000\tGate\tOnline\r\n15000000000\t\tOnline");
    EXPECT_EQ(r.CopyText(GprsDialogRules::CopyWhich::Off), "13700000000\tYard\t");

    r.Refresh(true, online); // a second refresh adds no second extra row
    EXPECT_EQ(r.Rows().size(), 3u);
    r.Refresh(false, online); // stopped: no marks, no extra rows
    EXPECT_EQ(r.Rows().size(), 2u);
    EXPECT_EQ(r.OnlineCount(), 0);
    EXPECT_EQ(r.CopyText(GprsDialogRules::CopyWhich::On), "");
}
