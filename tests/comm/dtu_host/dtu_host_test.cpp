// The external-DTU GPRS route end to end: a Cellgate data centre runs in this process behind the
// GPRS server module, lumivo-sim registers there as a DTU modem, and channels of comm type 1
// carry the commands and both upload protocols.
#include "cellgate_gprs_module.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/records.h"
#include "comm/channel/uni_comm.h"
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace lumivo;
using lumivo::test::CellgateGprsModule;

namespace {

// The ID has 11 characters, as many as SetCurrentDtu keeps of any ID it is given.
constexpr const char* kDtuId = "13800000000";

// The same seed always gives the same n bytes, so a failing run repeats exactly; each char takes
// the low byte of one mt19937 output.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(g());
    return s;
}

// A channel built from these parameters goes through the external-DTU GPRS route and looks its
// modem up by the identity text in idText.
tagLinkParam gprsParam(const std::string& dtuId = kDtuId) {
    tagLinkParam p;
    p.routeKind = kRouteDtuGprs;
    p.idText = dtuId;
    return p;
}

// Each test gets its own temporary folder and its own data centre, installed as the GPRS server
// module that channels of this route use.
struct DtuHost : ::testing::Test {
    test::TempDir dir;
    // modem() passes dir / dtuId as --store, so for the default ID the files the simulator writes
    // and lists are found here.
    std::filesystem::path store = dir / kDtuId; // the store of modem kDtuId
    std::unique_ptr<CellgateGprsModule> module;

    // After the loop module is never null; if all five ports were taken, the assertion below
    // reports the last start error.
    void SetUp() override {
        // A port free a moment ago may be taken meanwhile: try a few.
        for (int i = 0; i < 5 && (!module || !module->Started()); ++i)
            module = std::make_unique<CellgateGprsModule>(test::FreeLoopbackPort());
        ASSERT_TRUE(module->Started()) << module->Error();
        InstallGprsServerModule(module.get());
    }
    void TearDown() override {
        // The module is uninstalled before it is destroyed, so no channel reaches it while its
        // destructor stops the service.
        InstallGprsServerModule(nullptr);
        module.reset();
    }

    // lumivo-sim as the DTU modem kDtuId; waits until the data centre has it online.
    std::unique_ptr<test::SimProcess> modem(std::vector<std::string> extra = {},
                                            const std::string& dtuId = kDtuId,
                                            const std::string& modemId = "4242") {
        std::vector<std::string> args = {
            "--dtu",      "127.0.0.1:" + std::to_string(module->Port()),
            "--modem-id", modemId,
            "--dtu-id",   dtuId,
            "--store",    (dir / dtuId).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto sim = std::make_unique<test::SimProcess>(args);
        // rfind with position 0 only matches at the start, so this checks that the first line
        // begins with "dtu ".
        EXPECT_EQ(sim->firstLine().rfind("dtu ", 0), 0u) << sim->firstLine();
        // Up to 200 polls of 25 ms, about five seconds; EXPECT is used because ASSERT cannot
        // appear in a function that returns a value.
        for (int i = 0; i < 200 && !module->IsOnline(dtuId); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_TRUE(module->IsOnline(dtuId));
        return sim;
    }
};

} // namespace

TEST_F(DtuHost, CommandsRunThroughTheDataCentre) {
    // Both files exist before the simulator starts, so its store holds exactly the two that
    // ListFiles must count.
    std::filesystem::create_directories(store);
    test::writeFile(store / "a.lpb", "abc");
    test::writeFile(store / "b.lpb", std::string(700, 'b'));
    auto sim = modem();

    tagLinkParam p = gprsParam();
    std::unique_ptr<CUniComm> c = CreateChannel(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->RouteKind(), kRouteDtuGprs);
    c->SetReplyTimeoutMs(5000);
    ASSERT_TRUE(c->Open()) << c->GetErrorText();

    std::uint8_t version[100] = {};
    EXPECT_TRUE(c->ReadVersion(version, sizeof version)) << c->LastError();

    const auto when = ParseClockText("2030-01-02 03:04:05");
    ASSERT_TRUE(when.has_value());
    ASSERT_TRUE(c->SetTime(when->data())) << c->LastError();
    ClockRecord got{};
    ASSERT_TRUE(c->GetTime(got.data(), 7)) << c->LastError();
    // Only the first 16 characters are compared, so seconds that pass between SetTime and GetTime
    // do not fail the test.
    EXPECT_EQ(ClockText(got).substr(0, 16), "2030-01-02 03:04");

    std::vector<CFileInfo> listing;
    EXPECT_EQ(c->ListFiles(listing), 2) << c->LastError();
    c->Close();
    EXPECT_EQ(c->GetOpenCount(), 0);
}

TEST_F(DtuHost, ADtuThatIsNotOnlineDoesNotOpen) {
    auto sim = modem();
    // Each ID must fail: a different last digit, an ID too short for FindOnline's two-character
    // minimum, an empty one, and a prefix of the online ID, which shows the identity text must
    // match whole.
    for (const char* id : {"13800000001", "1", "", "1380000000"}) {
        tagLinkParam p = gprsParam(id);
        std::unique_ptr<CUniComm> c = CreateChannel(p);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Open()) << id;
        EXPECT_EQ(c->GetErrorText(), "DTU offline");
    }
}

TEST_F(DtuHost, BothProtocolsStoreTheFileByteForByteAlsoWithLostBlocks) {
    const std::string bytes = randomBytes(100000, 11);
    const auto path = dir / "big.lpb";
    test::writeFile(path, bytes);
    for (const char* loss : {"0", "0.05"}) {
        auto sim = modem({"--lose-blocks", loss});
        for (bool sequential : {false, true}) {
            // Removing the stored file first means the comparison below sees only this upload's
            // result.
            std::filesystem::remove(store / "big.lpb");
            CA32DiskMng d;
            tagLinkParam p = gprsParam();
            ASSERT_TRUE(d.Attach(p, 6)) << d.GetErrorText();
            d.Channel()->SetReplyTimeoutMs(5000);
            // Mode 2 is the one that must use the fast protocol and mode 0 the sequential one, as
            // the check on UsedFastProtocol below requires.
            d.SetUploadMode(sequential ? 0 : 2);
            ASSERT_TRUE(d.SendFile(path, "big.lpb", nullptr))
                << loss << " " << sequential << ": " << d.LastError();
            EXPECT_EQ(d.UsedFastProtocol(), !sequential);
            // Only fast blocks are lost; 5% of about 200 leaves some to send again.
            if (!sequential && std::string(loss) != "0") {
                EXPECT_GT(d.ResentBlocks(), 0);
            }
            EXPECT_EQ(test::readFile(store / "big.lpb"), bytes) << loss << " " << sequential;
        }
    }
}

TEST_F(DtuHost, AModemThatGoesAwayMidUploadFailsTheFile) {
    const auto path = dir / "dies.bin";
    test::writeFile(path, randomBytes(100000, 7));
    for (bool sequential : {false, true}) {
        // The simulator stops after 12 requests, too few for 100000 bytes, so every upload breaks
        // off; a new simulator is started for each mode.
        auto sim = modem({"--die-after-requests", "12"});
        CA32DiskMng d;
        tagLinkParam p = gprsParam();
        ASSERT_TRUE(d.Attach(p, 7)) << d.GetErrorText();
        d.Channel()->SetReplyTimeoutMs(2000);
        d.SetUploadMode(sequential ? 0 : 2);
        EXPECT_FALSE(d.SendFile(path, "dies.bin", nullptr)) << sequential;
        EXPECT_FALSE(d.LastError().empty());
        EXPECT_FALSE(std::filesystem::exists(store / "dies.bin"));
        // Once the modem's connection is gone, FindOnline's empty send fails and the DTU counts as
        // offline.
        EXPECT_FALSE(module->IsOnline(kDtuId));
    }
}

TEST_F(DtuHost, ChannelsTakeTurnsBetweenTwoModemsAndEachGetsOnlyItsOwnReplies) {
    const std::string other = "13900000000";
    auto a = modem();
    // The second modem uses the same data centre with its own DTU ID and modem ID, so replies can
    // be told apart only by modem ID.
    auto b = modem({}, other, "4343");
    const auto path = dir / "small.lpb";
    for (int round = 0; round < 2; ++round) {
        for (const std::string& id : {std::string(kDtuId), other}) {
            // id[2] is '8' or '9' (56 or 57), so round 1's first seed equals round 0's second (1 +
            // 56 = 0 + 57); the ID appended to the bytes is what keeps the two modems' files
            // apart.
            const std::string bytes = randomBytes(3000, static_cast<unsigned>(round + id[2]));
            test::writeFile(path, bytes + id);
            CA32DiskMng d;
            tagLinkParam p = gprsParam(id);
            ASSERT_TRUE(d.Attach(p, 6)) << id;
            d.Channel()->SetReplyTimeoutMs(5000);
            EXPECT_EQ(d.ReadVersion(), 0) << id;
            ASSERT_TRUE(d.SendFile(path, "small.lpb", nullptr)) << id << ": " << d.LastError();
            EXPECT_EQ(test::readFile(dir / id / "small.lpb"), bytes + id);
        }
    }
}
