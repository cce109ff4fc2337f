// The disk manager against the simulator over real sockets and ptys: both upload protocols,
// lost blocks, damaged replies, a controller that dies, listings, restart rules.
#include "base/notify.h"
#include "comm/channel/comm_lan.h"
#include "comm/channel/disk_mng.h"
#include "comm/klink/klink.h"
#include "comm/klink/md5.h"
#include "comm/klink/wire.h"
#include "comm/peer/peer.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace lumivo;
using lumivo::test::Bytes;
using lumivo::test::Chunk;
using lumivo::test::ScriptedPeer;

namespace {

// Runs CA32DiskMng, the disk manager, against the simulator over real TCP sockets and ptys,
// against scripted peers that rewrite single replies, and against a simulator process that exits
// mid-upload. A test attaches the manager to a route and model through attach, then sends files,
// lists, restarts or queries, and compares the simulator's store with the bytes sent. Fault
// options with fixed seeds make block loss and damage repeat from run to run. Each channel opened
// by a call or a batch must be closed again, which the open-count checks confirm.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(g());
    return s;
}

tagLinkParam lanParam(std::uint16_t port) {
    tagLinkParam p;
    p.routeKind = kRouteNetwork;
    p.ip = 0x7F000001;
    p.port = port;
    return p;
}

tagLinkParam serialParam(const std::string& pty) {
    ::setenv("LUMIVO_COM1", pty.c_str(), 1);
    tagLinkParam p;
    p.routeKind = kRouteSerial;
    p.portIndex = 0;
    p.baud = 115200;
    return p;
}

void attach(CA32DiskMng& d, tagLinkParam p, std::uint8_t model, int replyMs = 2000) {
    // A failed ASSERT here returns only from this helper, not from the test.
    ASSERT_TRUE(d.Attach(p, model));
    // Only LAN channels have socket time-outs; for a serial channel the cast gives null.
    if (auto* lan = dynamic_cast<CCommLan*>(d.Channel())) lan->SetTimeouts({0, 2000, 5000});
    d.Channel()->SetReplyTimeoutMs(replyMs);
}

struct Uploads : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path store = dir / "store";
    sim::ControllerOptions options() {
        sim::ControllerOptions o;
        o.store = store;
        return o;
    }
    // The file is written beside the store, and a repeated name overwrites the earlier bytes.
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const auto p = dir / name;
        test::writeFile(p, bytes);
        return p;
    }
};

} // namespace

TEST(Progress, PackedPercent) {
    // The low 16 bits hold the percent and the high bits hold 100, so 50 of 200 packs to 25 with
    // 100 above.
    EXPECT_EQ(PackedPercent(50, 200), 25u | 100u << 16);
    EXPECT_EQ(PackedPercent(0, 0), 0u | 100u << 16);
    // A total of 0 is taken as 1, so 1 done gives 100 percent while 0 done gives 0.
    EXPECT_EQ(PackedPercent(1, 0), 100u | 100u << 16); // total 0 counts as 1
}

TEST_F(Uploads, BothProtocolsStoreTheFileByteForByteOverTcp) {
    sim::SimController controller(options());
    sim::TcpServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    for (int m : {6, 7}) {
        const auto model = static_cast<std::uint8_t>(m);
        for (bool sequential : {false, true}) {
            const std::string name =
                "m" + std::to_string(model) + (sequential ? "s" : "f") + ".lpb";
            // Size and seed differ by model, so the two models never send identical files.
            const std::string bytes = randomBytes(20000 + model, model);
            const auto path = file(name, bytes);
            CA32DiskMng d;
            attach(d, lanParam(server.port()), model);
            // Mode 0 is expected to give the sequential protocol and mode 2 the fast one.
            d.SetUploadMode(sequential ? 0 : 2);
            std::vector<Notification> seen;
            NotificationCallback sink([&](const Notification& n) { seen.push_back(n); });
            ProgressTarget progress{&sink, 0, static_cast<std::int64_t>(bytes.size())};
            ASSERT_TRUE(d.SendFile(path, name, &progress)) << d.LastError();
            EXPECT_EQ(d.UsedFastProtocol(), !sequential);
            EXPECT_EQ(test::readFile(store / name), bytes) << name;
            EXPECT_EQ(progress.done, static_cast<std::int64_t>(bytes.size()));
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back().value, static_cast<std::int64_t>(bytes.size()));
            EXPECT_EQ(seen.back().code, ProgressTarget::kProgressCode);
            // Progress may repeat a value but never go back.
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_GE(seen[i].value, seen[i - 1].value);
            // SendFile must close every channel it opened.
            EXPECT_EQ(d.Channel()->GetOpenCount(), 0);
        }
    }
}

TEST_F(Uploads, ModelSevenSkipsAFileTheControllerHolds) {
    sim::SimController controller(options());
    sim::TcpServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    const std::string bytes = randomBytes(3000, 3);
    const auto path = file("same.bin", bytes);
    CA32DiskMng d;
    attach(d, lanParam(server.port()), 7);
    ASSERT_TRUE(d.SendFile(path, "same.bin", nullptr));
    EXPECT_FALSE(d.Skipped());
    const long before = controller.requestCount();
    ProgressTarget progress;
    ASSERT_TRUE(d.SendFile(path, "same.bin", &progress));
    // On model 7 a second send of the same bytes is skipped after one request, and progress still
    // reports the whole 3000 bytes.
    EXPECT_TRUE(d.Skipped());
    EXPECT_EQ(progress.done, 3000);
    EXPECT_EQ(controller.requestCount() - before, 1); // only the begin request
    // The same name with other bytes is sent again.
    const auto changed = file("same.bin", randomBytes(3000, 4));
    ASSERT_TRUE(d.SendFile(changed, "same.bin", nullptr));
    EXPECT_FALSE(d.Skipped());
}

TEST_F(Uploads, TheFastLimitChoosesTheProtocolOverAPty) {
    sim::SimController controller(options());
    sim::PtyServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    // Over the pty with model 6 and the default mode, one byte under 0x90000 goes fast and 0x90000
    // itself goes sequential.
    for (std::uint32_t size : {0x90000u - 1, 0x90000u}) {
        const std::string bytes = randomBytes(size, size);
        const auto path = file("big.bin", bytes);
        CA32DiskMng d;
        attach(d, serialParam(server.slavePath()), 6);
        ASSERT_TRUE(d.SendFile(path, "big.bin", nullptr)) << d.LastError();
        EXPECT_EQ(d.UsedFastProtocol(), size < 0x90000u) << size;
        EXPECT_EQ(test::readFile(store / "big.bin"), bytes);
    }
}

TEST_F(Uploads, LostBlocksAreAskedForAndSentAgain) {
    for (unsigned seed : {1u, 2u, 3u}) {
        auto o = options();
        o.faults.loseBlocks = 0.3;
        o.seed = seed;
        sim::SimController controller(o);
        sim::TcpServer server(controller);
        std::string why;
        ASSERT_TRUE(server.start(0, why));
        const std::string bytes = randomBytes(30000, seed);
        const auto path = file("lossy.bin", bytes);
        CA32DiskMng d;
        // A 300 ms reply time-out keeps the retries of lost blocks short.
        attach(d, lanParam(server.port()), 7, 300);
        // The first block waits for its answer; a lost one is sent again (up to 4 more times).
        if (!d.SendFile(path, "lossy.bin", nullptr)) {
            EXPECT_NE(d.LastError().find("block 0"), std::string::npos) << d.LastError();
            continue;
        }
        // With 30% of blocks lost, a success is expected to have resent at least one.
        EXPECT_GT(d.ResentBlocks(), 0);
        EXPECT_EQ(test::readFile(store / "lossy.bin"), bytes);
    }
}

TEST_F(Uploads, TwoBlocksOfFiveHundredTwelveAndFourHundredEightyEight) {
    sim::SimController controller(options());
    std::mutex mutex;
    std::vector<int> blockLengths;
    ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) -> std::vector<Chunk> {
        if (req[klink::off::kCommand] == static_cast<std::uint8_t>(klink::Cmd::WriteFastBlock)) {
            std::lock_guard lock(mutex);
            // Frame overhead and six more bytes are taken off each WriteFastBlock request, leaving
            // its data length, so 1000 bytes are expected as 512 and then 488.
            blockLengths.push_back(static_cast<int>(req.size()) - klink::kOverhead - 6);
        }
        const Bytes r = test::simAnswer(controller, req);
        if (r.empty()) return {};
        return {{r, 0}};
    });
    const auto path = file("k.bin", randomBytes(1000, 9));
    CA32DiskMng d;
    attach(d, lanParam(peer.port()), 6);
    ASSERT_TRUE(d.SendFile(path, "k.bin", nullptr)) << d.LastError();
    std::lock_guard lock(mutex);
    EXPECT_EQ(blockLengths, (std::vector<int>{512, 488}));
}

TEST_F(Uploads, AListThatStaysTheSameFailsOnItsFourthTime) {
    sim::SimController controller(options());
    std::atomic<int> queries{0};
    ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) -> std::vector<Chunk> {
        const auto cmd = static_cast<klink::Cmd>(req[klink::off::kCommand]);
        if (cmd == klink::Cmd::QueryLostBlocks) ++queries;
        // Every block after the first is lost, again and again.
        if (cmd == klink::Cmd::WriteFastBlock && klink::getU32(req.data() + klink::kHeaderSize) > 0)
            return {};
        const Bytes r = test::simAnswer(controller, req);
        if (r.empty()) return {};
        return {{r, 0}};
    });
    const auto path = file("stuck.bin", randomBytes(5000, 5));
    CA32DiskMng d;
    attach(d, lanParam(peer.port()), 6);
    EXPECT_FALSE(d.SendFile(path, "stuck.bin", nullptr));
    EXPECT_NE(d.LastError().find("stay lost"), std::string::npos) << d.LastError();
    // The unchanged lost list is asked for four times before the upload gives up, and no file
    // appears in the store.
    EXPECT_EQ(queries.load(), 4);
    EXPECT_FALSE(std::filesystem::exists(store / "stuck.bin"));
}

TEST_F(Uploads, LostBlockAnswersOfTwoFiftyFiveOrMoreThanThirtySixMeanNoneMissing) {
    for (int n : {255, 37}) {
        sim::SimController controller(options());
        ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) -> std::vector<Chunk> {
            if (req[klink::off::kCommand] ==
                static_cast<std::uint8_t>(klink::Cmd::QueryLostBlocks)) {
                Bytes payload{static_cast<std::uint8_t>(n)};
                // For 37 the payload is a count byte and 37 two-byte entries of zeros; 255 is sent
                // as the count alone.
                if (n != 255) payload.resize(1 + 2 * static_cast<std::size_t>(n), 0);
                return {{test::replyWith(req, payload), 0}};
            }
            const Bytes r = test::simAnswer(controller, req);
            if (r.empty()) return {};
            return {{r, 0}};
        });
        const auto path = file("q.bin", randomBytes(1500, 1));
        CA32DiskMng d;
        attach(d, lanParam(peer.port()), 6);
        EXPECT_TRUE(d.SendFile(path, "q.bin", nullptr)) << n;
        // Either answer must be read as nothing missing, so no block is resent.
        EXPECT_EQ(d.ResentBlocks(), 0) << n;
    }
}

TEST_F(Uploads, DamagedRepliesNeverBecomeASuccessWithWrongBytes) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto o = options();
        o.faults.corrupt = 0.15;
        o.faults.loseBlocks = 0.1;
        o.seed = seed;
        sim::SimController controller(o);
        sim::TcpServer server(controller);
        std::string why;
        ASSERT_TRUE(server.start(0, why));
        const std::string bytes = randomBytes(8000, seed);
        const auto path = file("d.bin", bytes);
        for (bool sequential : {false, true}) {
            // The old file is removed so a success from an earlier pass cannot satisfy this pass's
            // check.
            std::filesystem::remove(store / "d.bin");
            CA32DiskMng d;
            attach(d, lanParam(server.port()), 6, 300);
            d.SetUploadMode(sequential ? 0 : 2);
            // A damaged exchange may fail the upload, but a success must never leave wrong bytes
            // in the store.
            if (d.SendFile(path, "d.bin", nullptr))
                EXPECT_EQ(test::readFile(store / "d.bin"), bytes) << seed;
            else
                EXPECT_FALSE(d.LastError().empty());
        }
    }
}

TEST_F(Uploads, AControllerThatDiesMidUploadFailsTheFile) {
    for (bool sequential : {false, true}) {
        test::SimProcess sim(
            {"--tcp", "127.0.0.1:0", "--store", store.string(), "--die-after-requests", "12"});
        ASSERT_NE(sim.port(), 0) << sim.firstLine();
        const auto path = file("dies.bin", randomBytes(100000, 7));
        CA32DiskMng d;
        attach(d, lanParam(sim.port()), 7, 500);
        d.SetUploadMode(sequential ? 0 : 2);
        EXPECT_FALSE(d.SendFile(path, "dies.bin", nullptr)) << sequential;
        EXPECT_FALSE(d.LastError().empty());
        EXPECT_FALSE(std::filesystem::exists(store / "dies.bin"));
    }
}

TEST_F(Uploads, ListingsPageByFour) {
    std::filesystem::create_directories(store);
    sim::SimController controller(options());
    sim::TcpServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    // 0, 4 and 9 files cover an empty store, an exact multiple of four and a remainder of one;
    // file i holds i bytes.
    for (int count : {0, 4, 9}) {
        std::filesystem::remove_all(store);
        std::filesystem::create_directories(store);
        for (int i = 0; i < count; ++i)
            test::writeFile(store / ("f" + std::to_string(i)),
                            std::string(static_cast<std::size_t>(i), 'x'));
        CA32DiskMng d;
        attach(d, lanParam(server.port()), 6);
        FileEntryCursor cursor;
        int n = 0;
        while (d.NextFileEntry(cursor))
            ++n;
        EXPECT_EQ(n, count);
        EXPECT_EQ(d.Listing().size(), static_cast<std::size_t>(count));
    }
}

TEST_F(Uploads, AListingOfTenThousandFiles) {
    std::filesystem::create_directories(store);
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.lpb", i);
        // Each file holds its decimal index, so its size is the number of digits checked below.
        test::writeFile(store / name, std::to_string(i));
    }
    sim::SimController controller(options());
    sim::TcpServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    CA32DiskMng d;
    attach(d, lanParam(server.port()), 6);
    // The batch keeps one channel open across the whole listing, and EndBatch must close it.
    ASSERT_TRUE(d.BeginBatch(0));
    FileEntryCursor cursor;
    int n = 0;
    while (d.NextFileEntry(cursor)) {
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.lpb", n);
        // The entries come back in name order, so the n-th entry must be p followed by n in five
        // digits.
        ASSERT_EQ(cursor.info.name, name);
        ASSERT_EQ(cursor.info.size, std::to_string(n).size());
        ++n;
    }
    EXPECT_EQ(n, 10000);
    d.EndBatch();
    EXPECT_EQ(d.Channel()->GetOpenCount(), 0);
}

TEST_F(Uploads, RestartFollowsTheApplicationVersion) {
    struct {
        std::uint8_t model;
        std::uint16_t appVersion;
        int controllerRestarts, allRestarts;
    } table[] = {{6, 0x0102, 1, 1}, {6, 0x0103, 0, 1}, {7, 0x0102, 0, 1}};
    for (const auto& t : table) {
        auto o = options();
        o.appVersion = t.appVersion;
        sim::SimController controller(o);
        sim::TcpServer server(controller);
        std::string why;
        ASSERT_TRUE(server.start(0, why));
        CA32DiskMng d;
        attach(d, lanParam(server.port()), t.model);
        EXPECT_TRUE(d.Restart());
        EXPECT_EQ(controller.restartControllerCount(), t.controllerRestarts) << t.appVersion;
        EXPECT_EQ(controller.restartCount(), t.allRestarts) << t.appVersion;
    }
}

TEST_F(Uploads, FreeSpaceOfFiveBytesReadsLittleEndian) {
    ScriptedPeer peer(ScriptedPeer::Kind::Tcp, [&](const Bytes& req) -> std::vector<Chunk> {
        return {{test::replyWith(req, {0, 0, 0, 0, 1}), 0}};
    });
    CA32DiskMng d;
    attach(d, lanParam(peer.port()), 6);
    // The five reply bytes read little-endian, so a 1 in the fifth byte gives 2^32.
    EXPECT_EQ(d.GetFreeSpace64(), 4294967296ull);
}

TEST_F(Uploads, BatchesNestTheChannel) {
    sim::SimController controller(options());
    sim::TcpServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why));
    CA32DiskMng d;
    attach(d, lanParam(server.port()), 6);
    ASSERT_TRUE(d.BeginBatch(1));
    // ReadVersion returning 0 is success, and the simulator's default app version word is 0x0103.
    EXPECT_EQ(d.ReadVersion(), 0);
    EXPECT_EQ(d.AppVersionWord(), 0x0103);
    EXPECT_TRUE(d.FormatDisk());
    EXPECT_TRUE(d.DeleteAll());
    EXPECT_EQ(d.GetFreeSpace(), 64u << 20);
    // Inside the batch every call shares the one open channel, so the count stays at 1.
    EXPECT_EQ(d.Channel()->GetOpenCount(), 1);
    d.EndBatch();
    EXPECT_EQ(d.Channel()->GetOpenCount(), 0);
    // After EndBatch no entries remain in the link table.
    EXPECT_EQ(LinkTableEntriesInUse(), 0);
}
