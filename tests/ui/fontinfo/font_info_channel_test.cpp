/*
 * Runs font auto-detection over a TCP link against a simulated controller process. Each test
 * builds a one-screen network configuration aimed at a simulator port, makes a channel font-info
 * reader from it, and passes that reader to FontSettingRules::autoDetect. It then checks the
 * returned dialog message and the values the rules hold. A reachable simulator replaces the
 * values, while a port with no listener gives a warning and leaves the starting values in place.
 */
#include "comm/channel/link_param.h"
#include "comm/peer/peer.h"
#include "screens/screen_info.h"
#include "support/test_support.h"
#include "ui/main/font_info_channel.h"

#include <gtest/gtest.h>

using namespace lumivo;

namespace {

struct FontInfoOverTcp : ::testing::Test {
    test::TempDir dir;

    // Builds screen 1 whose link is a network client (hostFlag 0) aimed at `port`; both records
    // start from their reset defaults, so only these fields differ.
    static std::pair<tagScreenInfo, tagCommInfo> networkScreen(std::uint16_t port) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = 1;
        tagCommInfo c = MakeResetCommInfo();
        c.commType = kCommNetwork;
        c.hostFlag = 0;
        c.IPADDR = 0x7F000001;
        c.IPPORT = port;
        return {s, c};
    }
};

TEST_F(FontInfoOverTcp, AutoDetectTakesTheControllersCharsetAndSizes) {
    // Port 0 lets the simulator choose a free port, read back through port(); a zero result means
    // it did not come up.
    test::SimProcess sim({"--tcp", "127.0.0.1:0", "--store", (dir / "store").string()});
    ASSERT_NE(sim.port(), 0);
    const auto [screen, comm] = networkScreen(sim.port());
    bool prepared = false;
    // The callback receives the link parameters; the test only checks that it ran during
    // autoDetect.
    auto reader =
        ui::MakeChannelFontInfoReader(screen, comm, [&](const tagLinkParam&) { prepared = true; });

    FontSettingRules rules(FontSettingValues{0, 0, 0}, dir.path());
    const DialogMessage m = rules.autoDetect(*reader);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(m.icon, MessageIcon::Information) << m.text;
    // The simulator reports character set 1 with the masks 0x1D and 0x1C.
    EXPECT_EQ(rules.values().fontlib, 1);
    EXPECT_EQ(rules.values().ascSizeMask, 0x1Du);
    EXPECT_EQ(rules.values().extSizeMask, 0x1Cu);
}

TEST_F(FontInfoOverTcp, AControllerThatIsNotThereLeavesTheValues) {
    // A simulator started and destroyed in the inner scope leaves a port that was just in use and
    // now has no listener.
    std::uint16_t closed = 0;
    {
        test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", (dir / "gone").string()});
        closed = gone.port();
    }
    const auto [screen, comm] = networkScreen(closed);
    auto reader = ui::MakeChannelFontInfoReader(screen, comm, nullptr);
    FontSettingRules rules(FontSettingValues{3, 0x01, 0x02}, dir.path());
    const DialogMessage m = rules.autoDetect(*reader);
    EXPECT_EQ(m.icon, MessageIcon::Warning) << m.text;
    EXPECT_EQ(rules.values().fontlib, 3);
    EXPECT_EQ(rules.values().ascSizeMask, 0x01u);
    EXPECT_EQ(rules.values().extSizeMask, 0x02u);
}

} // namespace
