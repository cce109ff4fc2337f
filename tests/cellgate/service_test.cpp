// Cellgate through its exported functions, with real modem connections on 127.0.0.1.
#include "cellgate/cellgate.h"
#include "cellgate/tools/modem.h"
#include "host_support.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>

namespace lumivo::cellgate::test {
namespace {

using sim::Bytes;
using sim::Modem;

static_assert(offsetof(DSModemInfo, identity) == 4);
static_assert(offsetof(DSModemInfo, extra) == 16);
static_assert(offsetof(DSModemInfo, connectTime) == 20);
static_assert(offsetof(DSModemInfo, activityTime) == 24);
static_assert(offsetof(DSDataRecord, receiveTime) == 4);
static_assert(offsetof(DSDataRecord, data) == 8);
static_assert(offsetof(DSDataRecord, length) == 1460);
static_assert(offsetof(DSDataRecord, kind) == 1462);

constexpr int kWaitMs = kWaitSeconds * 1000;

Bytes dataOf(const DSDataRecord& r) {
    return Bytes(r.data, r.data + r.length);
}

// One item the host saw; consecutive data records of a modem are merged, since how bytes fall
// into receives is TCP's business.
struct Item {
    std::uint16_t kind;
    Bytes bytes;
    bool operator==(const Item&) const = default;
};

void appendItem(std::vector<Item>& items, const DSDataRecord& r) {
    if (r.kind == DS_KIND_DATA && !items.empty() && items.back().kind == DS_KIND_DATA)
        items.back().bytes.insert(items.back().bytes.end(), r.data, r.data + r.length);
    else
        items.push_back({r.kind, dataOf(r)});
}

class CellgateTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = startOnFreePort();
        ASSERT_NE(port_, 0) << lastError();
        DSDataRecord r;
        while (DSGetNextData(&r, 0) == 1) {
        }
    }
    void TearDown() override {
        DSStopService();
        // Records stay queued across a stop; leave none for the next test of this process.
        if (DSStartService(port_) == 1) {
            DSDataRecord r;
            while (DSGetNextData(&r, 0) == 1) {
            }
            DSStopService();
        }
    }

    Modem registered(std::uint32_t id, std::string_view identity = "SIM-MODEM") {
        Modem m;
        EXPECT_TRUE(m.connect(port_));
        EXPECT_TRUE(m.registerAs(id, identity));
        // An empty send succeeds once a connection of the modem has registered.
        EXPECT_TRUE(eventually([&] { return DSSendData(id, 0, nullptr) == 1; }));
        return m;
    }

    // Data records of one modem until they hold n bytes (or the wait ends).
    static Bytes collectData(std::uint32_t id, std::size_t n) {
        Bytes got;
        while (got.size() < n) {
            auto r = nextRecord();
            if (!r) break;
            EXPECT_EQ(r->modemId, id);
            EXPECT_EQ(r->kind, DS_KIND_DATA);
            got.insert(got.end(), r->data, r->data + r->length);
        }
        return got;
    }

    std::uint16_t port_ = 0;
};

TEST(CellgateStopped, FailuresCarryTheirErrorText) {
    EXPECT_EQ(DSStartService(0), 0);
    EXPECT_EQ(lastError(), "侦听端口不能为0。");
    EXPECT_EQ(DSStartService(0x10000), 0) << "only the low 16 bits name the port";
    EXPECT_EQ(lastError(), "侦听端口不能为0。");

    DSDataRecord r;
    EXPECT_EQ(DSGetNextData(&r, 0), 0);
    EXPECT_EQ(lastError(), "数据中心服务未启动.");
    const std::uint8_t b = 1;
    EXPECT_EQ(DSSendData(1, 1, &b), 0);
    EXPECT_EQ(lastError(), "此台Modem没有在线。");
    EXPECT_EQ(DSGetModemCount(), 0);
    DSModemInfo m;
    EXPECT_EQ(DSGetModemByPosition(0, &m), 0);
    EXPECT_EQ(lastError(), "没有这台Modem(索引号太大,超出了Modem数)");
    EXPECT_EQ(DSStopService(), 1) << "stopping a stopped service is harmless";
}

TEST(CellgateStopped, LastErrorIsAFixedLengthCopy) {
    DSStartService(0);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(DSGetLastError(buf, 4), buf);
    const std::string text = "侦听端口不能为0。";
    EXPECT_EQ(std::string(buf, 4), text.substr(0, 4));
    EXPECT_EQ(std::string(buf + 4, 4), "xxxx") << "nothing written beyond the length";

    char wide[120];
    std::memset(wide, 'x', sizeof wide);
    DSGetLastError(wide, sizeof wide);
    EXPECT_EQ(std::string(wide), text);
    EXPECT_EQ(wide[sizeof wide - 1], '\0') << "the rest of the buffer is zero-filled";
    EXPECT_EQ(DSGetLastError(nullptr, 10), nullptr);
}

TEST(CellgateStopped, EachThreadReadsTheReasonOfItsOwnFailure) {
    const std::uint8_t b = 1;
    ASSERT_EQ(DSSendData(1, 1, &b), 0);
    // Both threads fail before either reads its error.
    std::latch bothFailed(2);
    std::string portText, indexText;
    std::thread port([&] {
        DSStartService(0);
        bothFailed.arrive_and_wait();
        portText = lastError();
    });
    std::thread index([&] {
        DSModemInfo m;
        DSGetModemByPosition(0, &m);
        bothFailed.arrive_and_wait();
        indexText = lastError();
    });
    port.join();
    index.join();
    EXPECT_EQ(portText, "侦听端口不能为0。");
    EXPECT_EQ(indexText, "没有这台Modem(索引号太大,超出了Modem数)");
    EXPECT_EQ(lastError(), "此台Modem没有在线。");
    std::string fresh;
    std::thread([&] { fresh = lastError(); }).join();
    EXPECT_EQ(fresh, "成功.") << "a thread that never failed";
}

TEST(CellgateStopped, SocketFailuresMapOntoTheTable) {
    // A port another program listens on is taken.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(DSStartService(ntohs(a.sin_port)), 0);
    EXPECT_EQ(lastError(), "地址被占用。");
    ::close(fd);
}

// Threads that keep connecting, registering and sending as modems with IDs from firstId on,
// until destroyed. Any step may fail while the service is stopped; the next round tries again.
class ModemChurn {
public:
    ModemChurn(std::uint16_t port, std::uint32_t threads, std::uint32_t firstId,
               std::uint32_t idsPerThread) {
        for (std::uint32_t t = 0; t < threads; ++t)
            threads_.emplace_back([=, this] {
                std::vector<Modem> held(idsPerThread);
                for (std::uint32_t n = 0; running_.load(); ++n) {
                    std::uint32_t slot = n % idsPerThread;
                    Modem& m = held[slot];
                    if (!m.connect(port)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    if (!m.registerAs(firstId + t * idsPerThread + slot)) continue;
                    m.sendData(sim::bytesOf("up"));
                    m.poll(1);
                }
            });
    }
    ~ModemChurn() {
        running_ = false;
        for (auto& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

// Stops race modems that connect, register and send. Whatever the event thread had already
// completed when a stop came (an accept, a registration) must end with that run: a connection
// of a finished run found by the next one is a socket of a destroyed event loop.
TEST(CellgateRestart, StopAndStartWhileModemsComeAndGo) {
    constexpr int kCycles = 3000;
    constexpr std::uint32_t kThreads = 4;
    constexpr std::uint32_t kIdsPerThread = 8;
    constexpr std::uint32_t kFirstId = 700;
    constexpr std::uint32_t kIds = kThreads * kIdsPerThread;
    const std::uint16_t port = startOnFreePort();
    ASSERT_NE(port, 0) << lastError();
    const auto restart = [port] {
        // A modem's connection may hold the port for a moment; then the start is tried again.
        return DSStopService() == 1 && eventually([&] { return DSStartService(port) == 1; });
    };

    std::uint64_t sends = 0;
    {
        ModemChurn churn(port, kThreads, kFirstId, kIdsPerThread);
        const std::uint8_t ping = 0x50;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            ASSERT_TRUE(restart()) << lastError();
            if (cycle % 200 == 0) {
                // Now and then a run long enough for a modem to register in it.
                ASSERT_TRUE(eventually([&] {
                    for (std::uint32_t id = kFirstId; id < kFirstId + kIds; ++id)
                        if (DSSendData(id, 0, nullptr) == 1) return true;
                    return false;
                }));
            }
            for (std::uint32_t id = kFirstId; id < kFirstId + kIds; ++id)
                if (DSSendData(id, 1, &ping) == 1) ++sends;
            for (int i = 0, n = DSGetModemCount(); i < n; ++i) {
                auto info = modemAt(static_cast<std::uint32_t>(i));
                ASSERT_TRUE(info);
                ASSERT_GE(info->modemId, kFirstId);
                ASSERT_LT(info->modemId, kFirstId + kIds);
            }
            DSDataRecord r;
            while (DSGetNextData(&r, 0) == 1) {
            }
        }
    }
    EXPECT_GT(sends, 0u);

    // With every modem gone, a new run starts with an empty table and nobody online.
    ASSERT_TRUE(restart()) << lastError();
    EXPECT_EQ(DSGetModemCount(), 0);
    for (std::uint32_t id = kFirstId; id < kFirstId + kIds; ++id)
        EXPECT_EQ(DSSendData(id, 0, nullptr), 0) << id;
    DSDataRecord r;
    while (DSGetNextData(&r, 0) == 1) {
    }
    DSStopService();
}

TEST_F(CellgateTest, StartingTwiceIsRefused) {
    EXPECT_EQ(DSStartService(port_), 0);
    EXPECT_EQ(lastError(), "无效的Socket(未被绑定,或者已经连接上了)");
}

TEST_F(CellgateTest, EmptyQueueWaitsOnlyAsLongAsAsked) {
    DSDataRecord r;
    EXPECT_EQ(DSGetNextData(&r, 0), 0);
    EXPECT_EQ(DSGetNextData(&r, 0x10000), 0) << "the low 16 bits of the time-out count";
    EXPECT_EQ(DSGetNextData(nullptr, 0), 0);
    EXPECT_EQ(lastError(), "Modem信息不能够为空。");
}

TEST_F(CellgateTest, StopWakesAWaitingReader) {
    int result = -1;
    std::thread reader([&] {
        DSDataRecord r;
        result = DSGetNextData(&r, 0xFFFF);
    });
    // Whether the reader is already waiting or not, stopping must let it return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DSStopService();
    reader.join();
    EXPECT_EQ(result, 0);
}

TEST_F(CellgateTest, RegistrationFillsTheTableAndDropsBytesBeyondIt) {
    std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    Modem m;
    ASSERT_TRUE(m.connect(port_));
    Bytes first = sim::registration(0x04030201, "ABCDEFGHIJKL", 0xA1B2C3D4);
    first[20] = 0x77;
    for (std::uint8_t extra : std::initializer_list<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD})
        first.push_back(extra); // 25 bytes in one write: the last four are dropped
    ASSERT_TRUE(m.write(first));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    auto info = modemAt(0);
    ASSERT_TRUE(info);
    std::uint32_t after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_EQ(info->modemId, 0x04030201u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->identity), 12), "ABCDEFGHIJKL");
    EXPECT_EQ(info->extra, 0xA1B2C3D4u);
    EXPECT_GE(info->connectTime, before);
    EXPECT_LE(info->connectTime, after);
    EXPECT_GE(info->activityTime, info->connectTime);
    EXPECT_FALSE(modemAt(1));
    EXPECT_EQ(lastError(), "没有这台Modem(索引号太大,超出了Modem数)");
    EXPECT_EQ(DSGetModemByPosition(0, nullptr), 0);

    ASSERT_TRUE(m.sendData(sim::bytesOf("hello")));
    EXPECT_EQ(collectData(0x04030201, 5), sim::bytesOf("hello"));
}

TEST_F(CellgateTest, RegistrationMayArriveByteByByte) {
    Modem m;
    ASSERT_TRUE(m.connect(port_));
    Bytes reg = sim::registration(42);
    Bytes payload = sim::bytesOf("after");
    reg.insert(reg.end(), payload.begin(), payload.end());
    // One byte per write; whatever TCP joins, the five bytes after the 21st are data only if
    // they came in a later receive than the 21st, so send them once registration is seen.
    ASSERT_TRUE(m.write(std::span(reg).first(21), 1));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    ASSERT_TRUE(m.write(std::span(reg).subspan(21), 1));
    EXPECT_EQ(collectData(42, 5), payload);
    EXPECT_EQ(modemAt(0)->modemId, 42u);
}

struct DecodeCase {
    const char* name;
    Bytes sent;
    std::vector<Item> expected;
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(CellgateTest, ReceivedBytesDecodeAsTheProtocolSays) {
    const Bytes longText = cat({sim::bytesOf("OK"), Bytes(1450, 'x')}); // 1452 bytes
    const Bytes tooLong = cat({sim::bytesOf("OK"), Bytes(1451, 'y')});  // 1453 bytes
    const Bytes tooLongFrame = sim::controlReply(
        std::string_view(reinterpret_cast<const char*>(tooLong.data()), tooLong.size()));
    const std::vector<DecodeCase> cases = {
        {"escapes", {0xFD, 0xED, 0x41, 0xFE, 0xFD, 0xEE}, {{1, {0xFD, 0x41, 0xFE}}}},
        {"ED and EE alone stand for themselves", {0xED, 0xEE, 0x41}, {{1, {0xED, 0xEE, 0x41}}}},
        {"a single FD gives nothing", {0x41, 0xFD, 0x42}, {{1, {0x41, 0x42}}}},
        {"FE gives nothing", {0xFE, 0xFE}, {}},
        {"reply", sim::controlReply("OK"), {{2, sim::bytesOf("OK")}}},
        {"ERROR reply", sim::controlReply("ERROR 7"), {{2, sim::bytesOf("ERROR 7")}}},
        {"data around a reply",
         cat({{0x41}, sim::controlReply("OK go"), {0x42}}),
         {{1, {0x41}}, {2, sim::bytesOf("OK go")}, {1, {0x42}}}},
        {"reply text need not say OK or ERROR: then it is data",
         sim::controlReply("NOK"),
         {{1, cat({{0x02, 0x03, 0x00}, sim::bytesOf("NOK"), {0x03, 0x00}})}}},
        {"reply shorter than 2",
         sim::controlReply("O"),
         {{1, {0x02, 0x01, 0x00, 0x4F, 0x03, 0x00}}}},
        {"reply without 03",
         {0xFD, 0xFD, 0x02, 0x02, 0x00, 0x4F, 0x4B, 0x04, 0x00},
         {{1, {0x02, 0x02, 0x00, 0x4F, 0x4B, 0x04, 0x00}}}},
        {"FD FD without 02", {0xFD, 0xFD, 0x41, 0x42}, {{1, {0x41, 0x42}}}},
        {"reply of the largest length",
         sim::controlReply(
             std::string_view(reinterpret_cast<const char*>(longText.data()), longText.size())),
         {{2, longText}}},
        {"reply longer than a record is refused and decoded as data",
         tooLongFrame,
         {{1, Bytes(tooLongFrame.begin() + 2, tooLongFrame.end())}}},
    };
    std::uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Modem m = registered(++id);
        // A marker after each case tells when everything of it has arrived.
        ASSERT_TRUE(m.write(cat({c.sent, {0x5A}})));
        std::vector<Item> items;
        while (items.empty() || items.back().kind != DS_KIND_DATA ||
               items.back().bytes.back() != 0x5A) {
            auto r = nextRecord();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->modemId, id);
            EXPECT_LE(r->length, DS_RECORD_DATA_BYTES);
            appendItem(items, *r);
        }
        items.back().bytes.pop_back();
        if (items.back().bytes.empty()) items.pop_back();
        EXPECT_EQ(items, c.expected);
    }
}

TEST_F(CellgateTest, EscapesAndRepliesSurviveAnySplitAcrossReceives) {
    Modem m = registered(7);
    // FD at the end of one receive and ED at the start of the next give FD: the record of the
    // first receive is taken before the second part is sent.
    ASSERT_TRUE(m.write(Bytes{0x41, 0xFD}));
    EXPECT_EQ(collectData(7, 1), Bytes{0x41});
    ASSERT_TRUE(m.write(Bytes{0xED, 0x42}));
    EXPECT_EQ(collectData(7, 2), (Bytes{0xFD, 0x42}));

    // A reply cut in the middle of its text still counts as one reply.
    ASSERT_TRUE(DSSendControl(7, 4, reinterpret_cast<const std::uint8_t*>("PING")));
    ASSERT_TRUE(m.waitCommands(1, kWaitMs));
    Bytes reply = sim::controlReply("OK split");
    ASSERT_TRUE(m.write(std::span(reply).first(6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // invites a separate receive
    ASSERT_TRUE(m.write(std::span(reply).subspan(6)));
    auto r = nextRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, DS_KIND_CONTROL_REPLY);
    EXPECT_EQ(dataOf(*r), sim::bytesOf("OK split"));
}

TEST_F(CellgateTest, OutgoingDataIsEscapedAndControlFramesAreNot) {
    Modem m = registered(9);
    const Bytes data{0x01, 0xFD, 0xFE};
    ASSERT_EQ(DSSendData(9, 3, data.data()), 1);
    ASSERT_TRUE(m.waitData(3, kWaitMs));
    EXPECT_EQ(m.raw(), (Bytes{0x01, 0xFD, 0xED, 0xFD, 0xEE}));
    EXPECT_EQ(m.incoming().data, data);

    const Bytes command{0x41, 0xFD, 0xFE};
    ASSERT_EQ(DSSendControl(9, 0x10003, command.data()), 1) << "length uses the low 16 bits";
    ASSERT_TRUE(m.waitCommands(1, kWaitMs));
    EXPECT_EQ(Bytes(m.raw().begin() + 5, m.raw().end()), (Bytes{0xFD, 0xFD, 0x41, 0xFD, 0xFE}));
}

TEST_F(CellgateTest, ControlCommandsWaitForTheirReply) {
    Modem m = registered(11);
    const auto* cmd = reinterpret_cast<const std::uint8_t*>("AT1");
    ASSERT_EQ(DSSendControl(11, 3, cmd), 1);
    EXPECT_EQ(DSSendControl(11, 3, cmd), 0);
    EXPECT_EQ(lastError(), "上一次的发送出去的控制命令帧还没有得到回应。");
    ASSERT_TRUE(m.waitCommands(1, kWaitMs));
    EXPECT_EQ(m.incoming().commands[0], sim::bytesOf("AT1"));

    // An invalid reply is data and leaves the command unanswered.
    ASSERT_TRUE(m.write(sim::controlReply("HM")));
    auto junk = nextRecord();
    ASSERT_TRUE(junk);
    EXPECT_EQ(junk->kind, DS_KIND_DATA);
    EXPECT_EQ(DSSendControl(11, 3, cmd), 0);

    ASSERT_TRUE(m.write(sim::controlReply("ERROR")));
    auto reply = nextRecord();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, DS_KIND_CONTROL_REPLY);
    EXPECT_EQ(reply->modemId, 11u);
    EXPECT_EQ(dataOf(*reply), sim::bytesOf("ERROR"));

    // The reply was queued, so the next command goes out; both commands arrive in order.
    ASSERT_EQ(DSSendControl(11, 3, reinterpret_cast<const std::uint8_t*>("AT2")), 1);
    ASSERT_TRUE(m.waitCommands(2, kWaitMs));
    EXPECT_EQ(m.incoming().commands[1], sim::bytesOf("AT2"));
    ASSERT_TRUE(m.write(sim::controlReply("OK")));
    ASSERT_TRUE(nextRecord());
    EXPECT_EQ(DSSendControl(11, 3, cmd), 1);
}

TEST_F(CellgateTest, ControlFramesOvertakeQueuedData) {
    Modem m = registered(12);
    // More than the sockets can buffer while the modem does not read.
    Bytes bulk(32u << 20, 0x55);
    for (std::size_t off = 0; off < bulk.size(); off += 0xFFFF) {
        std::size_t n = std::min<std::size_t>(0xFFFF, bulk.size() - off);
        ASSERT_EQ(DSSendData(12, static_cast<std::uint32_t>(n), bulk.data() + off), 1);
    }
    ASSERT_EQ(DSSendControl(12, 2, reinterpret_cast<const std::uint8_t*>("HI")), 1);
    ASSERT_TRUE(m.waitRaw(bulk.size() + 4, 60000));
    // The command came before the last of the data, and every data byte arrived once.
    Bytes raw = m.raw();
    const Bytes frame{0xFD, 0xFD, 'H', 'I'};
    auto pos = std::search(raw.begin(), raw.end(), frame.begin(), frame.end());
    ASSERT_NE(pos, raw.end());
    EXPECT_LT(static_cast<std::size_t>(pos - raw.begin()), bulk.size());
    raw.erase(pos, pos + 4);
    EXPECT_EQ(raw, bulk);
}

TEST_F(CellgateTest, ReRegistrationClosesTheOlderConnection) {
    Modem first = registered(5, "FIRST");
    ASSERT_EQ(DSSendControl(5, 1, reinterpret_cast<const std::uint8_t*>("Q")), 1);
    ASSERT_TRUE(first.waitCommands(1, kWaitMs));

    Modem second;
    ASSERT_TRUE(second.connect(port_));
    ASSERT_TRUE(second.registerAs(5, "SECOND"));
    EXPECT_TRUE(first.waitClosed(kWaitMs));
    EXPECT_EQ(DSGetModemCount(), 1);
    auto info = modemAt(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->identity), 6), "SECOND");

    // The waiting mark went with the old connection; data reaches the new one.
    EXPECT_EQ(DSSendControl(5, 1, reinterpret_cast<const std::uint8_t*>("R")), 1);
    // Commands carry no length: the modem takes the rest of a read as the command, so the data
    // goes out once the command has arrived.
    ASSERT_TRUE(second.waitCommands(1, kWaitMs));
    ASSERT_EQ(DSSendData(5, 2, reinterpret_cast<const std::uint8_t*>("hi")), 1);
    ASSERT_TRUE(second.waitData(2, kWaitMs));
    EXPECT_EQ(second.incoming().data, sim::bytesOf("hi"));
    ASSERT_TRUE(second.sendData(sim::bytesOf("from second")));
    EXPECT_EQ(collectData(5, 11), sim::bytesOf("from second"));
}

TEST_F(CellgateTest, AModemVanishingMidFrameLeavesItsEntryAndNoRecord) {
    Modem m = registered(21);
    ASSERT_EQ(DSSendControl(21, 1, reinterpret_cast<const std::uint8_t*>("Q")), 1);
    ASSERT_TRUE(m.waitCommands(1, kWaitMs));
    // Data, then half a reply, then the modem is gone.
    ASSERT_TRUE(m.write(cat({{0x41, 0x42}, {0xFD, 0xFD, 0x02, 0x05, 0x00, 'E', 'R'}})));
    EXPECT_EQ(collectData(21, 2), (Bytes{0x41, 0x42}));
    m.abort();
    ASSERT_TRUE(eventually([] { return DSSendData(21, 0, nullptr) == 0; }));
    EXPECT_EQ(lastError(), "此台Modem没有在线。");
    EXPECT_EQ(DSGetModemCount(), 1);

    // Back on a new connection: nothing of the old one's half frame or waiting mark remains.
    Modem again = registered(21);
    EXPECT_EQ(DSSendControl(21, 1, reinterpret_cast<const std::uint8_t*>("Q")), 1);
    ASSERT_TRUE(again.write(Bytes{0xED, 0x43}));
    EXPECT_EQ(collectData(21, 2), (Bytes{0xED, 0x43}));
    EXPECT_EQ(DSGetModemCount(), 1);
}

TEST_F(CellgateTest, StopKeepsQueuedRecordsForTheNextStart) {
    Modem m = registered(31);
    ASSERT_EQ(DSSendControl(31, 1, reinterpret_cast<const std::uint8_t*>("Q")), 1);
    ASSERT_TRUE(m.waitCommands(1, kWaitMs));
    ASSERT_TRUE(m.write(cat({sim::escaped(sim::bytesOf("kept")), sim::controlReply("OK")})));
    // The next command is accepted only once the reply, and so the data before it, is queued.
    ASSERT_TRUE(eventually(
        [] { return DSSendControl(31, 1, reinterpret_cast<const std::uint8_t*>("Q")) == 1; }));

    ASSERT_EQ(DSStopService(), 1);
    EXPECT_TRUE(m.waitClosed(kWaitMs));
    EXPECT_EQ(DSGetModemCount(), 0);
    DSDataRecord r;
    EXPECT_EQ(DSGetNextData(&r, 0), 0);
    EXPECT_EQ(lastError(), "数据中心服务未启动.");

    ASSERT_EQ(DSStartService(port_), 1) << lastError();
    std::vector<Item> items;
    while (auto rec = nextRecord(0))
        appendItem(items, *rec);
    EXPECT_EQ(items, (std::vector<Item>{{1, sim::bytesOf("kept")}, {2, sim::bytesOf("OK")}}));
    EXPECT_EQ(DSGetModemCount(), 0) << "the table starts empty";

    Modem back = registered(31);
    EXPECT_EQ(DSGetModemCount(), 1);
}

TEST_F(CellgateTest, ManyModemsAtOnceKeepTheirStreamsApart) {
    constexpr int kModems = 40;
    std::vector<Modem> modems;
    for (int i = 0; i < kModems; ++i)
        modems.push_back(registered(1000 + static_cast<std::uint32_t>(i)));
    EXPECT_EQ(DSGetModemCount(), kModems);
    auto payload = [](int i) {
        Bytes b(3000);
        for (std::size_t k = 0; k < b.size(); ++k)
            b[k] = static_cast<std::uint8_t>(k * 7 + static_cast<std::size_t>(i));
        return b;
    };
    std::vector<std::thread> writers;
    for (int i = 0; i < kModems; ++i)
        writers.emplace_back(
            [&, i] { modems[static_cast<std::size_t>(i)].sendData(payload(i), 97); });
    std::vector<Bytes> got(kModems);
    std::size_t total = 0;
    while (total < static_cast<std::size_t>(kModems) * 3000) {
        auto r = nextRecord();
        ASSERT_TRUE(r);
        ASSERT_GE(r->modemId, 1000u);
        ASSERT_LT(r->modemId, 1000u + kModems);
        auto& g = got[r->modemId - 1000];
        g.insert(g.end(), r->data, r->data + r->length);
        total += r->length;
    }
    for (auto& w : writers)
        w.join();
    for (int i = 0; i < kModems; ++i)
        EXPECT_EQ(got[static_cast<std::size_t>(i)], payload(i)) << "modem " << i;
    for (int i = 0; i < kModems; ++i)
        EXPECT_EQ(modemAt(static_cast<std::uint32_t>(i))->modemId,
                  1000u + static_cast<std::uint32_t>(i))
            << "the table keeps the order of registration";
}

// Settings read at start: set before the fixture's DSStartService.
class CellgateSettingsTest : public ::testing::Test {
protected:
    void startWith(const char* name, const char* value) {
        ::setenv(name, value, 1);
        port_ = startOnFreePort();
        ::unsetenv(name);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        DSDataRecord r;
        while (DSGetNextData(&r, 0) == 1) {
        }
        DSStopService();
    }
    std::uint16_t port_ = 0;
};

TEST_F(CellgateSettingsTest, AFullQueuePausesReadingWithoutLosingBytes) {
    startWith("CELLGATE_QUEUE_LIMIT", "2");
    Modem m;
    ASSERT_TRUE(m.connect(port_));
    ASSERT_TRUE(m.registerAs(3));
    Bytes payload(2u << 20);
    for (std::size_t k = 0; k < payload.size(); ++k)
        payload[k] = static_cast<std::uint8_t>((k * 31) >> 3);
    std::thread writer([&] { m.sendData(payload); });
    Bytes got;
    while (got.size() < payload.size()) {
        auto r = nextRecord();
        ASSERT_TRUE(r);
        got.insert(got.end(), r->data, r->data + r->length);
    }
    writer.join();
    EXPECT_EQ(got, payload);
}

TEST_F(CellgateSettingsTest, UnregisteredConnectionsMakeWayAfterTheirTime) {
    startWith("CELLGATE_REGISTRATION_SECONDS", "1");
    Modem silent, partial;
    ASSERT_TRUE(silent.connect(port_));
    ASSERT_TRUE(partial.connect(port_));
    ASSERT_TRUE(partial.write(Bytes(20, 1))); // one byte short of registering
    Modem m;
    ASSERT_TRUE(m.connect(port_));
    ASSERT_TRUE(m.registerAs(8));
    ASSERT_TRUE(eventually([] { return DSGetModemCount() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Modem late;
    ASSERT_TRUE(late.connect(port_)); // its arrival clears the old unregistered ones
    EXPECT_TRUE(silent.waitClosed(kWaitMs));
    EXPECT_TRUE(partial.waitClosed(kWaitMs));
    // The registered one and the newcomer stay.
    ASSERT_EQ(DSSendData(8, 1, reinterpret_cast<const std::uint8_t*>("k")), 1);
    ASSERT_TRUE(m.waitData(1, kWaitMs));
    ASSERT_TRUE(late.registerAs(9));
    EXPECT_TRUE(eventually([] { return DSGetModemCount() == 2; }));
}

} // namespace
} // namespace lumivo::cellgate::test
