// The DTU modem client against a real Cellgate data centre on 127.0.0.1, driven through the
// library's exported functions.
#include "cellgate/cellgate.h"
#include "cellgate/host_support.h"
#include "comm/relay/dtu_client.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using lumivo::comm::relay::DtuClient;
using namespace lumivo::cellgate::test;
namespace dtu = lumivo::comm::relay::dtu;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Wait passed to every blocking receive on the modem side; a receive that returns 0 or less ends
// the collecting loop in clientReceive, so a lost byte fails a comparison instead of hanging the
// test.
constexpr int kWaitMs = 10000;

// Each test gets its own data centre. SetUp starts one on a free port, and TearDown stops it with
// DSStopService, so ports and queued records never carry over from one test to the next.
class DtuClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = startOnFreePort();
        // A port of 0 means the service did not start, and lastError carries the reason; the
        // ASSERT ends the test before any modem tries to connect.
        ASSERT_NE(port_, 0) << lastError();
        // Leave nothing of an earlier test in the queue.
        DSDataRecord r{};
        // Takes records for as long as DSGetNextData returns 1, leaving the queue empty.
        while (DSGetNextData(&r, 0) == 1) {
        }
    }
    void TearDown() override { DSStopService(); }

    // User data the data centre received from the modem, until n bytes came.
    static Bytes receivedData(std::uint32_t modemId, std::size_t n) {
        // Keeps only DS_KIND_DATA records of this modem, so registration records and other modems'
        // traffic are skipped. It stops early when nextRecord yields nothing, and it may return
        // more than n bytes if the last record overshoots.
        Bytes out;
        while (out.size() < n) {
            auto r = nextRecord();
            if (!r) break;
            if (r->modemId != modemId || r->kind != DS_KIND_DATA) continue;
            out.insert(out.end(), r->data, r->data + r->length);
        }
        return out;
    }
    // Bytes the modem received, until n came.
    static Bytes clientReceive(DtuClient& c, std::size_t n, std::size_t chunk = 4096) {
        // Reads at most chunk bytes per call. With chunk 7 a 20000-byte stream takes about 2858
        // calls, which exercises the client's leftover buffering.
        Bytes out;
        std::vector<std::uint8_t> buf(chunk);
        while (out.size() < n) {
            const int got = c.receive(buf.data(), buf.size(), kWaitMs);
            if (got <= 0) break;
            out.insert(out.end(), buf.begin(), buf.begin() + got);
        }
        return out;
    }

    std::uint16_t port_ = 0;
};

// The registration puts the modem ID first, least significant byte first (0x04030201 gives 1 2 3
// 4). The 11-character identity and one zero byte follow, then the extra value in the same byte
// order, then a final zero.
TEST(DtuCodec, RegistrationAndEscapesAreTheDataCentresLayout) {
    const auto r = dtu::registration(0x04030201, "13800138000", 0x0A0B0C0D);
    const Bytes want = {1,   2,   3,   4,   '1', '3',  '8',  '0',  '0',  '1', '3',
                        '8', '0', '0', '0', 0,   0x0D, 0x0C, 0x0B, 0x0A, 0};
    EXPECT_EQ(Bytes(r.begin(), r.end()), want);
    Bytes out;
    // 0xFD becomes FD ED and 0xFE becomes FD EE, while other bytes such as 0x01 pass unchanged.
    dtu::escapeAppend(Bytes{0x01, 0xFD, 0xFE}, out);
    EXPECT_EQ(out, (Bytes{0x01, 0xFD, 0xED, 0xFD, 0xEE}));
    EXPECT_EQ(dtu::controlReply("OK"), (Bytes{0xFD, 0xFD, 0x02, 0x02, 0x00, 'O', 'K', 0x03, 0x00}));
}

TEST(DtuCodec, ModemDecoderSplitsDataFromCommandsAcrossReads) {
    struct Sink final : dtu::ModemDecoder::Sink {
        Bytes data;
        std::vector<Bytes> commands;
        void onData(std::uint8_t b) override { data.push_back(b); }
        void onCommand(std::span<const std::uint8_t> c) override {
            commands.emplace_back(c.begin(), c.end());
        }
    };
    // Decoded as 41, FD (from FD ED), FE (a bare FE passes as data), FE (from FD EE), 42, and a
    // trailing FD that waits for the 0xED fed on its own afterwards.
    const Bytes stream = {0x41, 0xFD, 0xED, 0xFE, 0xFD, 0xEE, 0x42, 0xFD};
    // Every cut: the escape of a split FD | ED still gives FD.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A fresh decoder for each cut, so escape state left from the previous cut cannot mask a
        // split FD | ED.
        dtu::ModemDecoder d;
        Sink s;
        d.feed({stream.data(), cut}, s);
        d.feed({stream.data() + cut, stream.size() - cut}, s);
        d.feed(Bytes{0xED}, s);
        EXPECT_EQ(s.data, (Bytes{0x41, 0xFD, 0xFE, 0x42, 0xFD})) << "cut at " << cut;
        EXPECT_TRUE(s.commands.empty());
    }
    dtu::ModemDecoder d;
    Sink s;
    // FD FD starts a command whose bytes are kept raw, FD ED included. The 0x42 fed in a later
    // call comes out as data again.
    d.feed(Bytes{0x41, 0xFD, 0xFD, 'A', 'T', 0xFD, 0xED}, s);
    d.feed(Bytes{0x42}, s);
    EXPECT_EQ(s.data, (Bytes{0x41, 0x42}));
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0], (Bytes{'A', 'T', 0xFD, 0xED}));
}

TEST_F(DtuClientTest, RegistersWithItsIdAndIdentity) {
    DtuClient modem;
    ASSERT_TRUE(modem.open("127.0.0.1", port_, 0x12345678, "13800138000", 77));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    // modemAt(0) is the data centre's record of the only registered modem, so identity and extra
    // are checked as it parsed them.
    const auto m = modemAt(0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->modemId, 0x12345678u);
    EXPECT_EQ(std::memcmp(m->identity, "13800138000", 11), 0);
    EXPECT_EQ(m->identity[11], 0);
    EXPECT_EQ(m->extra, 77u);
    DtuClient tooLong;
    // A 13-character identity makes open return false.
    EXPECT_FALSE(tooLong.open("127.0.0.1", port_, 1, "1234567890123"));
}

TEST_F(DtuClientTest, BytesCrossBothWaysUnchanged) {
    DtuClient modem;
    ASSERT_TRUE(modem.open("127.0.0.1", port_, 42, "DTU42"));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    // Every byte value, escapes included, and more than one record and one read hold.
    Bytes up(20000);
    // A fixed seed keeps the 20000 bytes the same on every run, and the first 256 are overwritten
    // so every byte value, FD and FE included, is sent at least once.
    std::mt19937 rng(7);
    for (auto& b : up)
        b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 256; ++i)
        up[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(modem.send(up));
    EXPECT_EQ(receivedData(42, up.size()), up);

    Bytes down(up.rbegin(), up.rend());
    // 1000 bytes per DSSendData, so the modem gets the data in many records that it must join.
    for (std::size_t at = 0; at < down.size(); at += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, down.size() - at);
        ASSERT_EQ(DSSendData(42, static_cast<std::uint32_t>(n), down.data() + at), 1)
            << lastError();
    }
    // A small buffer: the rest of what came stays for the next call.
    EXPECT_EQ(clientReceive(modem, down.size(), 7), down);
}

TEST_F(DtuClientTest, ControlCommandsAreAnsweredWhileReceiving) {
    DtuClient modem;
    // Atomic because the test reads seen while the client may call the handler during receive.
    std::atomic<int> seen{0};
    Bytes command;
    modem.setControlHandler([&](std::span<const std::uint8_t> c) {
        command.assign(c.begin(), c.end());
        ++seen;
        return std::string("OK CSQ=20");
    });
    ASSERT_TRUE(modem.open("127.0.0.1", port_, 9, "DTU9"));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    const Bytes at = {'A', 'T', '+', 'C', 'S', 'Q'};
    ASSERT_EQ(DSSendControl(9, static_cast<std::uint32_t>(at.size()), at.data()), 1) << lastError();
    std::uint8_t buf[64];
    // Polls in 100-unit receives, at most 100 times, until the handler has run. A negative return
    // would mean the link broke before the command came.
    for (int i = 0; i < 100 && seen == 0; ++i)
        ASSERT_GE(modem.receive(buf, sizeof buf, 100), 0);
    ASSERT_EQ(seen.load(), 1);
    EXPECT_EQ(command, at);
    // The data centre also queues other records, so records are skipped until the control reply
    // shows up.
    std::optional<DSDataRecord> r;
    do {
        r = nextRecord();
    } while (r && r->kind != DS_KIND_CONTROL_REPLY);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data), r->length), "OK CSQ=20");
    // The data centre takes the next command: the first one was answered.
    EXPECT_EQ(DSSendControl(9, static_cast<std::uint32_t>(at.size()), at.data()), 1) << lastError();
    // Only the first command was handled: no receive ran after the second DSSendControl, so the
    // count stays at 1.
    EXPECT_EQ(modem.commandsAnswered(), 1u);
}

TEST_F(DtuClientTest, SendAndReceiveOnTwoThreads) {
    DtuClient modem;
    ASSERT_TRUE(modem.open("127.0.0.1", port_, 5, "DTU5"));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    // Every down byte is 0xFD and every up byte 0xFE, so each byte on the wire in both directions
    // is an escape pair.
    const Bytes down(30000, 0xFD);
    std::thread receiver([&] { EXPECT_EQ(clientReceive(modem, down.size()), down); });
    const Bytes up(30000, 0xFE);
    std::thread sender([&] {
        for (std::size_t at = 0; at < up.size(); at += 3000)
            EXPECT_TRUE(modem.send({up.data() + at, 3000}));
    });
    for (std::size_t at = 0; at < down.size(); at += 1000)
        ASSERT_EQ(DSSendData(5, 1000, down.data() + at), 1);
    // The main thread pushes all down data and then collects the up data; the joins come last, so
    // a failed comparison shows before any thread is waited on.
    EXPECT_EQ(receivedData(5, up.size()), up);
    sender.join();
    receiver.join();
}

TEST_F(DtuClientTest, DataCentreThatStopsEndsTheLink) {
    DtuClient modem;
    ASSERT_TRUE(modem.open("127.0.0.1", port_, 3, "DTU3"));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    DSStopService();
    std::uint8_t buf[16];
    // With the service stopped, a pending receive returns -1 instead of timing out and sets
    // errorText.
    EXPECT_EQ(modem.receive(buf, sizeof buf, kWaitMs), -1);
    EXPECT_FALSE(modem.errorText().empty());
    DtuClient late;
    // Nothing listens on the port any more, so a new open fails.
    EXPECT_FALSE(late.open("127.0.0.1", port_, 3, "DTU3", 0, 2000));
}

} // namespace
