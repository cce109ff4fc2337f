// The network channel against the simulator and against peers that answer badly, over real
// 127.0.0.1 sockets.
#include "comm/channel/comm_lan.h"
#include "comm/channel/records.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "comm/peer/peer.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace lumivo;
using lumivo::test::Bytes;
using lumivo::test::Chunk;
using lumivo::test::ScriptedPeer;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// replyMs 0 keeps whatever reply time-out SetTimeouts gave; a nonzero value replaces it.
std::unique_ptr<CCommLan> lanTo(std::uint16_t port, int replyMs = 0) {
    auto c = std::make_unique<CCommLan>(kLoopback, port, 0xFFFFFFFF, "", "");
    c->SetTimeouts({0, 2000, 5000});
    if (replyMs) c->SetReplyTimeoutMs(replyMs);
    return c;
}

struct SimFixture : ::testing::Test {
    test::TempDir dir;
    // Invoked at once to build the options; dir is declared before controller, so it already
    // exists when its path is read.
    sim::SimController controller{[this] {
        sim::ControllerOptions o;
        o.store = dir.path();
        o.temperatureC = 21.5;
        return o;
    }()};
    // Declared after controller, which it is given, so controller is built first.
    sim::TcpServer server{controller};
    void SetUp() override {
        std::string why;
        // Port 0 lets the system choose a free port, which server.port() reports to the tests.
        ASSERT_TRUE(server.start(0, why)) << why;
    }
};

} // namespace

TEST_F(SimFixture, EveryCommandOverTcp) {
    auto c = lanTo(server.port());
    ASSERT_TRUE(c->Open());
    std::uint8_t v[100] = {};
    ASSERT_TRUE(c->ReadVersion(v, sizeof v));
    EXPECT_EQ(v[1], 0x62);

    const auto when = ParseClockText("2030-01-02 03:04:05");
    ASSERT_TRUE(c->SetTime(when->data()));
    ClockRecord got{};
    ASSERT_TRUE(c->GetTime(got.data(), 7));
    // Only up to the minute is compared, so seconds that pass between setting and reading do not
    // matter.
    EXPECT_EQ(ClockText(got).substr(0, 16), "2030-01-02 03:04");

    // An upward adjustment of 2 on the simulator's 21.5 °C gives the 23.5 read back below.
    const auto adjust = TemperatureAdjustItem(2, false);
    ASSERT_TRUE(c->WriteConfig(adjust.data(), 6));
    std::uint8_t t[6] = {};
    ASSERT_TRUE(c->GetTempHumi(t, 6));
    const TemperatureInfo ti = DecodeTemperature(t, 6);
    EXPECT_TRUE(ti.present);
    EXPECT_DOUBLE_EQ(ti.celsius, 23.5);
    EXPECT_EQ(ti.adjustAmount, 2);

    const std::uint8_t p4[4] = {7, 0, 22, 30};
    ASSERT_TRUE(c->WritePowerSchedule(p4));
    std::uint8_t p[4] = {};
    ASSERT_TRUE(c->ReadPowerSchedule(p, 4));
    EXPECT_EQ(Bytes(p, p + 4), Bytes(p4, p4 + 4));

    std::uint8_t levels[24];
    for (int i = 0; i < 24; ++i)
        levels[i] = static_cast<std::uint8_t>(i);
    // Levels 0 to 22 and 0xFF in the last hour are accepted and read back unchanged.
    levels[23] = 0xFF;
    ASSERT_TRUE(c->WriteBrightness(levels));
    std::uint8_t back[24] = {};
    ASSERT_TRUE(c->ReadBrightness(back, 24));
    EXPECT_EQ(Bytes(back, back + 24), Bytes(levels, levels + 24));
    levels[0] = 40; // above 31 and not "automatic": the controller refuses
    EXPECT_FALSE(c->WriteBrightness(levels));
    EXPECT_NE(c->LastError().find("refused"), std::string::npos) << c->LastError();

    // Bytes i * 7 modulo 256 make a lost, repeated or misplaced piece show in the comparison.
    Bytes message(300);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(c->SendInstantMessageBlock(message.data(), static_cast<int>(message.size())));
    EXPECT_EQ(controller.instantMessage(), message);
    // A piece that does not follow on is refused by the controller.
    EXPECT_FALSE(c->SendInstantMessage(message.data(), 10, 7, 0x10));

    std::uint8_t fonts[100] = {};
    // Byte 1 of the running-info reply read with argument 2 is 1 for the simulator.
    ASSERT_TRUE(c->ReadRunningInfo(fonts, sizeof fonts, 2));
    EXPECT_EQ(fonts[1], 1);

    ASSERT_TRUE(c->RestartApp());
    ASSERT_TRUE(c->RestartController());
    // restartCount counts both restarts and restartControllerCount only the controller one.
    EXPECT_EQ(controller.restartCount(), 2);
    EXPECT_EQ(controller.restartControllerCount(), 1);

    // Two files of 5 and 1 bytes take 6 bytes of the simulator's 64 MiB store.
    test::writeFile(dir / "x.lpb", "12345");
    test::writeFile(dir / "y.txt", "1");
    EXPECT_EQ(c->GetFreeSpace64(), (64ull << 20) - 6);
    EXPECT_EQ(c->GetFreeSpace(), static_cast<int>((64u << 20) - 6));
    std::vector<CFileInfo> listing;
    // ListFiles returns the count; x.lpb comes first here with its 5 bytes.
    EXPECT_EQ(c->ListFiles(listing), 2);
    EXPECT_EQ(listing[0].name, "x.lpb");
    EXPECT_EQ(listing[0].size, 5u);
    // The pattern removes only the .lpb file, leaving y.txt.
    ASSERT_TRUE(c->DeleteFiles("*.lpb"));
    EXPECT_EQ(c->ListFiles(listing), 1);
    ASSERT_TRUE(c->FormatDisk());
    EXPECT_EQ(c->ListFiles(listing), 0);
    // Empty after the refusals earlier in the test, so a successful call clears the last error.
    EXPECT_TRUE(c->LastError().empty());
    c->Close();
    EXPECT_EQ(c->GetOpenCount(), 0);
}

TEST_F(SimFixture, OpenCountsNestAndTheLastCloseReleases) {
    auto c = lanTo(server.port());
    ASSERT_TRUE(c->Open());
    ASSERT_TRUE(c->Open());
    EXPECT_EQ(c->GetOpenCount(), 2);
    // The table count is global: two Opens of one channel share a single entry.
    EXPECT_EQ(LinkTableEntriesInUse(), 1);
    c->Close();
    // The first Close only lowers the open count; the entry and the connection stay usable.
    EXPECT_EQ(LinkTableEntriesInUse(), 1);
    std::uint8_t v[100];
    EXPECT_TRUE(c->ReadVersion(v, 100));
    c->Close();
    EXPECT_EQ(LinkTableEntriesInUse(), 0);
    // After the last Close the entry is gone and commands fail.
    EXPECT_FALSE(c->ReadVersion(v, 100));
}

TEST_F(SimFixture, TheTableHoldsTwoHundredFiftySixConnections) {
    std::vector<std::unique_ptr<CCommLan>> open;
    for (int i = 0; i < kLinkTableSize; ++i) {
        open.push_back(lanTo(server.port()));
        ASSERT_TRUE(open.back()->Open()) << i;
    }
    auto one = lanTo(server.port());
    // One more than kLinkTableSize fails with the same connect text as a refused connection.
    EXPECT_FALSE(one->Open());
    EXPECT_EQ(one->GetErrorText(),
              "Failed to connect 127.0.0.1 : " + std::to_string(server.port()));
    // Destroying the last channel frees its table entry, so the waiting one can now open.
    open.pop_back(); // its destructor closes it
    EXPECT_TRUE(one->Open());
}

TEST(LanChannel, RefusedConnectionGivesTheConnectText) {
    std::uint16_t port;
    {
        // Opened and closed inside this scope only to get a port that nothing listens on.
        ScriptedPeer peer(ScriptedPeer::Kind::Tcp,
                          [](const Bytes&) { return std::vector<Chunk>{}; });
        port = peer.port();
    } // closed: nothing listens there now
    auto c = lanTo(port);
    EXPECT_FALSE(c->Open());
    EXPECT_EQ(c->GetErrorText(), "Failed to connect 127.0.0.1 : " + std::to_string(port));
    // A failed Open leaves no entry in the table.
    EXPECT_EQ(LinkTableEntriesInUse(), 0);
}

TEST(LanChannel, AReplySplitAtEveryByteIsReassembled) {
    test::TempDir dir;
    sim::SimController controller(test::simOptions(dir.path()));
    // Shared between the loop below and the peer's reply handler, hence atomic.
    std::atomic<int> split{1};
    ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) {
        const Bytes r = test::simAnswer(controller, req);
        // Clamped to the reply size, so a split past the end sends the whole reply in the first
        // chunk.
        const auto at = static_cast<std::ptrdiff_t>(
            std::min<std::size_t>(static_cast<std::size_t>(split.load()), r.size()));
        // Every reply goes out in two chunks cut at split, so the channel must join pieces that
        // arrive separately.
        return std::vector<Chunk>{{Bytes(r.begin(), r.begin() + at), 0},
                                  {Bytes(r.begin() + at, r.end()), 20}};
    });
    auto c = lanTo(peer.port(), 2000);
    ASSERT_TRUE(c->Open());
    // Split runs from 1 to kOverhead + 6, trying each cut inside a reply of kOverhead plus 7 data
    // bytes.
    for (split = 1; split < klink::kOverhead + 7; ++split) {
        ClockRecord t{};
        EXPECT_TRUE(c->GetTime(t.data(), 7)) << "split at " << split << ": " << c->LastError();
    }
}

TEST(LanChannel, BadRepliesFailCleanlyWithTheirReason) {
    test::TempDir dir;
    sim::SimController controller(test::simOptions(dir.path()));
    enum Kind {
        Short,
        TrailingBytes,
        TooLongForBuffer,
        Corrupted,
        OtherCommand,
        Never,
        StaleFirst,
        StaleAndOursTogether,
        Refused
    };
    // Each row gives the expected result and a text that LastError must contain on failure.
    struct Row {
        const char* name;
        Kind kind;
        bool ok;
        const char* reason;
    } table[] = {
        {"short", Short, false, "no reply"},
        {"trailing bytes", TrailingBytes, true, ""},
        {"longer than the buffer", TooLongForBuffer, false, "longer than its buffer"},
        {"corrupted", Corrupted, false, "damaged"},
        {"for another command", OtherCommand, false, "another command"},
        {"never", Never, false, "no reply"},
        {"a stale one first", StaleFirst, true, ""},
        {"a stale one and ours in one segment", StaleAndOursTogether, true, ""},
        {"refused", Refused, false, "refused"},
    };
    for (const Row& row : table) {
        Bytes previous;
        ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) -> std::vector<Chunk> {
            Bytes r = test::simAnswer(controller, req);
            switch (row.kind) {
            case Short:
                // Three bytes short of a complete reply.
                r.resize(r.size() - 3);
                break;
            case TrailingBytes:
                // Extra bytes after a complete reply: this call succeeds, and the extra must not
                // spoil the next one.
                r.insert(r.end(), {1, 2, 3});
                break;
            case TooLongForBuffer:
                // A 400-byte body, longer than the 100 bytes ReadVersion is given below.
                r = test::replyWith(req, Bytes(400, 0x11));
                break;
            case Corrupted:
                // One bit flipped in the middle of the reply.
                r[r.size() / 2] ^= 0x40;
                break;
            case OtherCommand: {
                Bytes other = req;
                // A well-formed reply, but framed for GetTime instead of the command sent.
                other[klink::off::kCommand] = static_cast<std::uint8_t>(klink::Cmd::GetTime);
                r = test::replyWith(other, {0, 0, 0, 0, 1, 1, 26});
                break;
            }
            case Never:
                // Nothing is sent; the 400 ms reply time-out ends the call.
                return {};
            case StaleFirst: {
                Bytes old = req;
                // Sequence minus one makes a reply to an earlier request; the uint16_t cast wraps
                // 0 to 65535.
                klink::putU16(old.data() + klink::off::kSequence,
                              static_cast<std::uint16_t>(
                                  klink::getU16(req.data() + klink::off::kSequence) - 1));
                Bytes stale = test::replyWith(old, Bytes(8, 0));
                // The stale reply comes first and ours in a second chunk, tagged 10.
                return {{stale, 0}, {r, 10}};
            }
            case StaleAndOursTogether: {
                Bytes both = req;
                klink::putU16(both.data() + klink::off::kSequence,
                              static_cast<std::uint16_t>(
                                  klink::getU16(req.data() + klink::off::kSequence) - 1));
                Bytes out = test::replyWith(both, Bytes(8, 0));
                out.insert(out.end(), r.begin(), r.end());
                // Stale and current replies in one chunk, so the channel must find ours behind a
                // stale frame in the same read.
                return {{out, 0}};
            }
            case Refused:
                // An empty reply marked with 4, which the row expects to be reported as refused.
                r = test::replyWith(req, {}, 4);
                break;
            }
            return {{r, 0}};
        });
        // A 400 ms reply time-out keeps the "never" row short.
        auto c = lanTo(peer.port(), 400);
        ASSERT_TRUE(c->Open()) << row.name;
        std::uint8_t v[200];
        // 0xCC fills the buffer so any write past the 100 bytes given shows below.
        std::fill(std::begin(v), std::end(v), 0xCC);
        const bool ok = c->ReadVersion(v, 100);
        EXPECT_EQ(ok, row.ok) << row.name << ": " << c->LastError();
        if (!row.ok) {
            EXPECT_NE(c->LastError().find(row.reason), std::string::npos)
                << row.name << ": " << c->LastError();
        }
        for (int i = 100; i < 200; ++i)
            ASSERT_EQ(v[i], 0xCC) << row.name; // never past its size
        // The channel stays usable: whatever came late is not taken for the next reply.
        if (row.kind == TrailingBytes || row.kind == StaleFirst ||
            row.kind == StaleAndOursTogether) {
            // Rows that succeed are read again to show leftovers were discarded and not taken for
            // this reply.
            EXPECT_TRUE(c->ReadVersion(v, 100)) << row.name;
        }
    }
}

TEST(LanChannel, TheSimulatorsReplyFaults) {
    struct Row {
        const char* name;
        sim::Faults faults;
        int replyMs;
        bool ok;
        const char* reason;
    } table[] = {
        {"dropped", {0, 1.0, 0, 0, 0}, 300, false, "no reply"},
        {"corrupted", {0, 0, 1.0, 0, 0}, 300, false, "damaged"},
        {"late", {0, 0, 0, 400, 0}, 100, false, "no reply"},
        {"late but waited for", {0, 0, 0, 100, 0}, 2000, true, ""},
    };
    // "late" delays 400 ms against a 100 ms wait and fails; "late but waited for" delays 100 ms
    // against 2000 ms and succeeds.
    for (const Row& row : table) {
        test::TempDir dir;
        sim::ControllerOptions o = test::simOptions(dir.path());
        o.faults = row.faults;
        sim::SimController controller(o);
        sim::TcpServer server(controller);
        std::string why;
        ASSERT_TRUE(server.start(0, why)) << why;
        auto c = lanTo(server.port(), row.replyMs);
        ASSERT_TRUE(c->Open());
        std::uint8_t v[100];
        EXPECT_EQ(c->ReadVersion(v, 100), row.ok) << row.name;
        // For rows that succeed the reason is "", and find("") returns 0, so this check passes.
        EXPECT_NE(c->LastError().find(row.reason), std::string::npos)
            << row.name << ": " << c->LastError();
    }
}
