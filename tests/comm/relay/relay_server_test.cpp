// The relay server on 127.0.0.1 with real clients and devices: the library's RelayClient and
// RelayDevice, raw sockets for what a well-behaved peer never sends, and the lumivo-relay
// program itself.
#include "comm/relay/client.h"
#include "comm/relay/relay_device.h"
#include "comm/relay/relay_frame.h"
#include "relay/server.h"
#include "relay_test_support.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here for posix_spawn, so the spawned relay program gets this process's environment.
extern char** environ;

using namespace lumivo::test::relay;
using lumivo::comm::relay::DeviceMessage;
using lumivo::comm::relay::readRelayFrame;
using lumivo::comm::relay::RelayClient;
using lumivo::comm::relay::RelayDevice;
using lumivo::relay::RelayServer;
using lumivo::relay::ServerOptions;
using lumivo::relay::UserTable;

namespace {

// Upper bound in milliseconds for every wait below. Calls that succeed return as soon as their
// data arrives, so only failing cases take this long.
constexpr int kWaitMs = 10000;

// The third argument for bob is a device ID list, and the tests expect it to limit which IDs that
// account may register as a device: bob is refused DEV001. Accounts without a list, such as dev,
// register DEV001, 13800 and D1000 onward.
UserTable accounts() {
    UserTable t;
    t.add("alice", "secret");
    t.add("bob", "pw", {"DEV002"});
    t.add("dev", "devpw");
    return t;
}

// A plain socket to the server, for bytes no library peer would send.
class RawPeer {
public:
    // A failed connect is only recorded in connected_, so tests must assert connected()
    // themselves. TCP_NODELAY makes tiny writes go out at once instead of being held back and
    // merged, which the byte-at-a-time tests rely on.
    explicit RawPeer(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawPeer() { close(); }
    bool connected() const { return connected_; }
    // Sends b in pieces of at most chunk bytes, where 0 means no limit, looping over partial
    // sends: 10 bytes with chunk 3 go out as sends of at most 3, 3, 3 and 1. MSG_NOSIGNAL turns a
    // write to a closed peer into a false return instead of a SIGPIPE that would end the test
    // binary.
    bool write(const Bytes& b, std::size_t chunk = 0) {
        std::size_t at = 0;
        while (at < b.size()) {
            std::size_t n = b.size() - at;
            if (chunk > 0 && n > chunk) n = chunk;
            const ssize_t w = ::send(fd_, b.data() + at, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            at += static_cast<std::size_t>(w);
        }
        return true;
    }
    // Reads until `frames` frames arrived, the peer closed or the time is up.
    std::vector<Got> read(std::size_t frames, int timeoutMs = kWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            bool clean = false;
            // Parses all of in_ from its start on every pass, so the result also holds frames
            // returned by earlier calls, and a partial frame at the end is simply not counted. The
            // clean flag is not used here.
            auto got = framesOf(in_, &clean);
            // Once the peer has closed, no more bytes can come, so whatever was parsed is
            // returned.
            if (got.size() >= frames || closed_) return got;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return got;
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout or error loops back, and the deadline check above ends the wait.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // recv returns 0 on an orderly close and a negative value on an error such as a reset.
            // Both mark the peer closed, so later reads return at once.
            if (n <= 0) {
                closed_ = true;
            } else {
                in_.insert(in_.end(), buf, buf + n);
            }
        }
    }
    // Asks for far more frames than any test sends, so read only stops on close or timeout. Frames
    // received meanwhile are discarded.
    bool waitClosed(int timeoutMs = kWaitMs) {
        read(1000000, timeoutMs);
        return closed_;
    }
    // Safe to call twice: fd_ is set to -1 so the destructor does not close a number that may
    // already be reused.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Ends the connection with a reset, as a device whose power fails mid-message might.
    void abort() {
        // SO_LINGER on with a zero timeout makes close() discard unsent data and send a reset
        // instead of a normal FIN.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    Bytes in_;
};

// Each test gets a fresh in-process server with accounts(). The port is read only after listen()
// succeeds, and every helper below connects to it.
class RelayServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<RelayServer>(accounts(), ServerOptions{});
        ASSERT_TRUE(server_->listen());
        port_ = server_->port();
        server_->start();
    }
    // Stops the server after every test, so no connection or registered device carries over to the
    // next.
    void TearDown() override { server_->stop(); }

    bool login(RelayClient& c, const char* user = "alice", const char* password = "secret") {
        return c.login("127.0.0.1", port_, user, password);
    }
    ::testing::AssertionResult openDevice(RelayDevice& d, const char* id) {
        const auto s = d.open("127.0.0.1", port_, "dev", "devpw", id);
        if (s) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << s.error;
    }
    // The next message for the client, or an empty one.
    static DeviceMessage next(RelayClient& c, int timeoutMs = kWaitMs) {
        DeviceMessage m;
        // receiveMessage gives 1 for a message, 0 on timeout and -1 on a lost connection, as the
        // tests below expect. Anything but 1 yields a default message with empty deviceId and
        // data, which then fails the caller's comparison.
        if (c.receiveMessage(m, timeoutMs) != 1) return {};
        return m;
    }
    // Reads at most size bytes of the next message. A zero or negative result, which the tests see
    // on timeout or when the client left, becomes an empty vector.
    static Bytes deviceReceive(RelayDevice& d, std::size_t size = 9000) {
        Bytes buf(size);
        const int n = d.receive(buf.data(), buf.size(), kWaitMs);
        buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buf;
    }

    std::unique_ptr<RelayServer> server_;
    std::uint16_t port_ = 0;
};

// Each refusal must fail the login, leave the client logged out and put the quoted reason in
// lastError. A later connectDevice must fail too, since there is no session.
TEST_F(RelayServerTest, LoginRefusalsSayWhy) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* says;
    };
    // 65 characters is one past the 64 that the quoted limits name. Empty user names are below the
    // lower bound of 1.
    const std::string overlong(65, 'x');
    const Case cases[] = {
        {"wrong password", "alice", "wrong", "wrong user name or password"},
        {"unknown user", "nobody", "secret", "wrong user name or password"},
        {"empty user", "", "secret", "1 to 64"},
        {"overlong password", "alice", overlong.c_str(), "0 to 64"},
    };
    for (const Case& c : cases) {
        RelayClient client;
        EXPECT_FALSE(client.login("127.0.0.1", port_, c.user, c.password)) << c.name;
        EXPECT_FALSE(client.loggedIn()) << c.name;
        EXPECT_NE(client.lastError().find(c.says), std::string::npos)
            << c.name << ": " << client.lastError();
        EXPECT_FALSE(client.connectDevice("DEV001")) << c.name;
    }
    RelayDevice device;
    const auto s = device.open("127.0.0.1", port_, "dev", "nope", "DEV001");
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("wrong user name or password"), std::string::npos) << s.error;
    RelayDevice notAllowed;
    // bob's account lists only DEV002, so registering as DEV001 is refused even with the right
    // password.
    EXPECT_FALSE(notAllowed.open("127.0.0.1", port_, "bob", "pw", "DEV001"));
    RelayClient nowhere; // nothing listens on port 1
    EXPECT_FALSE(nowhere.login("127.0.0.1", 1, "a", "b"));
    EXPECT_FALSE(nowhere.lastError().empty());
}

// One device registers in Net mode and one in Gprs mode. Each must get the client's bytes
// unframed, report the mode they came in, and have its reply handed to the client inside that
// mode's relay frame, which readRelayFrame unwraps.
TEST_F(RelayServerTest, NetAndGprsRepliesComeBackInTheirRelayFrames) {
    RelayDevice net, gprs;
    ASSERT_TRUE(openDevice(net, "DEV001"));
    ASSERT_TRUE(openDevice(gprs, "13800"));
    RelayClient client;
    ASSERT_TRUE(login(client)) << client.lastError();
    ASSERT_TRUE(client.connectDevice("DEV001")) << client.lastError();
    ASSERT_TRUE(client.connectDevice("13800")) << client.lastError();

    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes{0x68, 0x10, 0x20}));
    EXPECT_EQ(deviceReceive(net), (Bytes{0x68, 0x10, 0x20}));
    EXPECT_EQ(net.lastMode(), wire::Mode::Net);
    EXPECT_TRUE(net.clientConnected());
    ASSERT_TRUE(net.send(Bytes{0xE8, 0x01, 0x02, 0x03}));
    std::uint8_t frame[8192], reply[8192];
    long n = client.receive(frame, kWaitMs);
    // A 4-byte reply arrives as a 12-byte frame: the Net frame adds 8 bytes around the data.
    ASSERT_EQ(n, 12);
    EXPECT_EQ(readRelayFrame(wire::Mode::Net, {frame, 12}, "DEV001", reply), 4);
    EXPECT_EQ(reply[0], 0xE8);

    ASSERT_TRUE(client.send("13800", wire::Mode::Gprs, Bytes{0x01}));
    EXPECT_EQ(deviceReceive(gprs), (Bytes{0x01}));
    EXPECT_EQ(gprs.lastMode(), wire::Mode::Gprs);
    ASSERT_TRUE(gprs.send(Bytes{0x40, 0xA5, 0xAE}));
    n = client.receive(frame, kWaitMs);
    ASSERT_GT(n, 0);
    // The GPRS reply itself holds 0xA5 and 0xAE, the bytes its frame starts and ends with, and
    // must still come back as the same three bytes.
    EXPECT_EQ(frame[0], 0xA5);
    EXPECT_EQ(frame[n - 1], 0xAE);
    EXPECT_EQ(
        readRelayFrame(wire::Mode::Gprs, {frame, static_cast<std::size_t>(n)}, "13800", reply), 3);
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0x40, 0xA5, 0xAE}));
    // The Net device's reply read as the GPRS device's is nothing.
    ASSERT_TRUE(net.send(Bytes{0x68, 0x00, 0x00}));
    n = client.receive(frame, kWaitMs);
    ASSERT_GT(n, 0);
    EXPECT_EQ(
        readRelayFrame(wire::Mode::Gprs, {frame, static_cast<std::size_t>(n)}, "13800", reply), 0);
    // A buffer too small for the frame is never written past; that message is dropped.
    ASSERT_TRUE(net.send(Bytes(100, 0x68)));
    std::uint8_t small[64 + 16];
    std::fill(std::begin(small), std::end(small), 0xCC);
    // The guard bytes from 64 to 79, filled with 0xCC, show that receive wrote nothing past the 64
    // bytes it was given. The oversized message is dropped without ending the session.
    EXPECT_EQ(client.receive({small, 64}, kWaitMs), -1);
    EXPECT_NE(client.lastError().find("does not fit"), std::string::npos);
    for (std::size_t i = 64; i < sizeof small; ++i)
        EXPECT_EQ(small[i], 0xCC);
    EXPECT_TRUE(client.loggedIn());

    client.logout();
    EXPECT_FALSE(client.loggedIn());
    Bytes buf(16);
    // After logout the device's receive returns 0 within two seconds, and it no longer reports a
    // connected client.
    EXPECT_EQ(net.receive(buf.data(), buf.size(), 2000), 0);
    EXPECT_FALSE(net.clientConnected());
}

// Forty devices, D1000 to D1039, register first. Then forty device threads and forty client
// threads run at once, each client paired with the device of its index. Because the reply carries
// the device ID and the exact message text, a reply routed to the wrong client or swapped between
// messages counts as a failure.
TEST_F(RelayServerTest, ManyClientsAndDevicesAtOnceNeverCrossTalk) {
    constexpr int kPairs = 40, kMessages = 25;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<RelayDevice>> devices(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        devices[static_cast<std::size_t>(i)] = std::make_unique<RelayDevice>();
        ASSERT_TRUE(openDevice(*devices[static_cast<std::size_t>(i)],
                               ("D" + std::to_string(1000 + i)).c_str()));
    }
    // Each device answers every message with its own ID before the bytes it got.
    for (int i = 0; i < kPairs; ++i) {
        // A thread that fails returns early. Its partner then waits out kWaitMs and records a
        // failure of its own, so the test still ends.
        threads.emplace_back([&, i] {
            RelayDevice& d = *devices[static_cast<std::size_t>(i)];
            const std::string id = "D" + std::to_string(1000 + i);
            std::uint8_t buf[9000];
            for (int m = 0; m < kMessages; ++m) {
                const int n = d.receive(buf, sizeof buf, kWaitMs);
                if (n <= 0) {
                    ++failures;
                    return;
                }
                Bytes reply(id.begin(), id.end());
                reply.insert(reply.end(), buf, buf + n);
                if (!d.send(reply)) ++failures;
            }
        });
    }
    for (int i = 0; i < kPairs; ++i) {
        threads.emplace_back([&, i] {
            RelayClient c;
            const std::string id = "D" + std::to_string(1000 + i);
            if (!login(c) || !c.connectDevice(id)) {
                ++failures;
                return;
            }
            // Counts clients that got a session and a connection. The check at the end tells setup
            // failures apart from message failures.
            ++ready;
            for (int m = 0; m < kMessages; ++m) {
                const std::string text =
                    "client " + std::to_string(i) + " message " + std::to_string(m);
                if (!c.send(id, wire::Mode::Net, bytes(text))) {
                    ++failures;
                    return;
                }
                const DeviceMessage got = next(c);
                if (got.deviceId != id || got.data != bytes(id + text)) {
                    ++failures;
                    return;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ready.load(), kPairs);
}

// DEV002 is taken by bob's session, so alice can neither connect to it nor send to it. Twenty
// replies from DEV002 must reach only bob, in order, while alice gets just her own device's reply
// and then nothing for 200 ms.
TEST_F(RelayServerTest, ReplyOfAnotherClientsDeviceNeverArrives) {
    RelayDevice mine, theirs;
    ASSERT_TRUE(openDevice(mine, "DEV001"));
    ASSERT_TRUE(openDevice(theirs, "DEV002"));
    RelayClient me, them;
    ASSERT_TRUE(login(me));
    ASSERT_TRUE(login(them, "bob", "pw"));
    ASSERT_TRUE(me.connectDevice("DEV001"));
    ASSERT_TRUE(them.connectDevice("DEV002"));
    EXPECT_FALSE(me.connectDevice("DEV002"));
    EXPECT_NE(me.lastError().find("in use"), std::string::npos) << me.lastError();
    EXPECT_FALSE(me.send("DEV002", wire::Mode::Net, Bytes{0x68}));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(theirs.send(Bytes{0xE8, static_cast<std::uint8_t>(i)}));
    ASSERT_TRUE(mine.send(Bytes{0x68, 0x99}));
    const DeviceMessage got = next(me);
    EXPECT_EQ(got.deviceId, "DEV001");
    EXPECT_EQ(got.data, (Bytes{0x68, 0x99}));
    DeviceMessage none;
    EXPECT_EQ(me.receiveMessage(none, 200), 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(next(them).data, (Bytes{0xE8, static_cast<std::uint8_t>(i)}));
}

// A raw device sends its login and register frames one byte at a time and must get two OK frames
// back. Then one device data frame is split at every possible cut. The 1 ms pause between the
// halves makes it likely they reach the server in separate reads.
TEST_F(RelayServerTest, FramesSplitAtEveryByteAreReassembled) {
    RawPeer dev(port_);
    ASSERT_TRUE(dev.connected());
    Bytes hello = loginFrame("dev", "devpw", 1);
    const Bytes reg = idFrame(wire::Type::Register, "DEV001", 2);
    hello.insert(hello.end(), reg.begin(), reg.end());
    ASSERT_TRUE(dev.write(hello, 1));
    auto got = dev.read(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].isOk());
    EXPECT_TRUE(got[1].isOk());

    RelayClient client;
    ASSERT_TRUE(login(client));
    ASSERT_TRUE(client.connectDevice("DEV001"));
    const Bytes reply = {0x68, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes f = deviceData(reply);
    // Every cut of the frame into two writes, then the whole frame a byte at a time.
    for (std::size_t cut = 1; cut < f.size(); ++cut) {
        ASSERT_TRUE(dev.write(Bytes(f.begin(), f.begin() + static_cast<long>(cut))));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(dev.write(Bytes(f.begin() + static_cast<long>(cut), f.end())));
        const DeviceMessage m = next(client);
        ASSERT_EQ(m.data, reply) << "cut at " << cut;
    }
    ASSERT_TRUE(dev.write(f, 1));
    EXPECT_EQ(next(client).data, reply);
}

// The raw device is in a session with the client when it sends 200 bytes of a longer frame and
// then resets. The partial frame must never reach the client, the client must lose only that
// device, not its login, and the ID must be free to register again.
TEST_F(RelayServerTest, DeviceThatDiesMidMessageIsReportedAndCanComeBack) {
    auto dev = std::make_unique<RawPeer>(port_);
    Bytes hello = loginFrame("dev", "devpw", 1);
    const Bytes reg = idFrame(wire::Type::Register, "DEV001", 2);
    hello.insert(hello.end(), reg.begin(), reg.end());
    ASSERT_TRUE(dev->write(hello));
    ASSERT_EQ(dev->read(2).size(), 2u);
    RelayClient client;
    ASSERT_TRUE(login(client));
    ASSERT_TRUE(client.connectDevice("DEV001"));
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes{0x68, 0x01}));
    const Bytes f = deviceData(Bytes(500, 0x68));
    ASSERT_TRUE(dev->write(Bytes(f.begin(), f.begin() + 200)));
    dev->abort();

    // Nothing half-made reaches the client; it learns the device left.
    DeviceMessage m;
    EXPECT_EQ(client.receiveMessage(m, 500), 0);
    EXPECT_FALSE(client.connectedTo("DEV001"));
    EXPECT_FALSE(client.send("DEV001", wire::Mode::Net, Bytes{0x68}));
    EXPECT_TRUE(client.loggedIn());

    RelayDevice back;
    ASSERT_TRUE(openDevice(back, "DEV001"));
    ASSERT_TRUE(client.connectDevice("DEV001")) << client.lastError();
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes{0x68, 0x02}));
    EXPECT_EQ(deviceReceive(back), (Bytes{0x68, 0x02}));
}

// A raw client logs in, connects and sends one message in a single write. It then writes 9 bytes
// of a further data frame and resets. The device must learn within a second that its client left,
// and a new login must be able to connect to DEV001.
TEST_F(RelayServerTest, ClientThatDiesLeavesTheDeviceForTheNext) {
    RelayDevice dev;
    ASSERT_TRUE(openDevice(dev, "DEV001"));
    {
        RawPeer raw(port_);
        Bytes hello = loginFrame("alice", "secret", 1);
        const Bytes con = idFrame(wire::Type::Connect, "DEV001", 2);
        hello.insert(hello.end(), con.begin(), con.end());
        const Bytes data = clientData("DEV001", Bytes{0x68, 0x33}, 3);
        hello.insert(hello.end(), data.begin(), data.end());
        ASSERT_TRUE(raw.write(hello));
        // Two frames are awaited, one each for the login and the connect. The data frame in the
        // same write is checked at the device instead.
        ASSERT_EQ(raw.read(2).size(), 2u);
        EXPECT_EQ(deviceReceive(dev), (Bytes{0x68, 0x33}));
        EXPECT_TRUE(dev.clientConnected());
        ASSERT_TRUE(raw.write(Bytes(data.begin(), data.begin() + 9)));
        raw.abort();
    }
    Bytes buf(64);
    EXPECT_EQ(dev.receive(buf.data(), buf.size(), 1000), 0);
    EXPECT_FALSE(dev.clientConnected());
    RelayClient next;
    ASSERT_TRUE(login(next));
    ASSERT_TRUE(next.connectDevice("DEV001")) << next.lastError();
}

// Four kinds of garbage, each on its own connection. Each must be answered with an ERROR frame and
// then closed by the server, while the session between the client and device set up earlier keeps
// working.
TEST_F(RelayServerTest, GarbageEndsOnlyTheConnectionThatSentIt) {
    RelayDevice dev;
    ASSERT_TRUE(openDevice(dev, "DEV001"));
    RelayClient client;
    ASSERT_TRUE(login(client));
    ASSERT_TRUE(client.connectDevice("DEV001"));
    const std::vector<Bytes> garbage = {
        bytes("GET / HTTP/1.0\r\n\r\n"),
        Bytes{0x4C, 0x52, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
        Bytes{0x4C, 0x52, 0x01, 0x06, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        Bytes(3000, 0x00),
    };
    for (const Bytes& g : garbage) {
        RawPeer junk(port_);
        ASSERT_TRUE(junk.write(g));
        auto got = junk.read(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, wire::Type::Error);
        EXPECT_TRUE(junk.waitClosed());
    }
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes{0x68, 0x44}));
    EXPECT_EQ(deviceReceive(dev), (Bytes{0x68, 0x44}));
}

// Two hundred full-size messages are sent from a thread while the device reads nothing for 300 ms.
// The client must be held back rather than the messages dropped. Each message is filled with its
// index, which stays below 256, so both order and loss are detected.
TEST_F(RelayServerTest, SlowDeviceGetsEveryMessageInOrder) {
    RelayDevice dev;
    ASSERT_TRUE(openDevice(dev, "DEV001"));
    RelayClient client;
    ASSERT_TRUE(login(client));
    ASSERT_TRUE(client.connectDevice("DEV001"));
    // Far more than the server buffers for one connection: the client is held back while the
    // device reads nothing, and nothing is lost.
    constexpr int kMessages = 200;
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            Bytes m(wire::kMaxData, static_cast<std::uint8_t>(i));
            // A failed send ends the thread early. The receive loop then stops short and the count
            // shows it.
            if (!client.send("DEV001", wire::Mode::Net, m)) return;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int received = 0;
    for (; received < kMessages; ++received) {
        const Bytes m = deviceReceive(dev);
        // The loop stops at the first missing, short or out-of-order message, so received counts
        // those that arrived intact and in order.
        if (m.size() != wire::kMaxData || m.front() != static_cast<std::uint8_t>(received) ||
            m.back() != static_cast<std::uint8_t>(received))
            break;
    }
    sender.join();
    EXPECT_EQ(received, kMessages);
}

// A 10-byte message read through a 4-byte buffer comes out as 4, 4 and 2 bytes, and the next
// message never joins its tail. In the other direction, a device send of kMaxData plus 10 bytes
// reaches the client as two messages. Client sends above kMaxData, or of no bytes, are refused.
TEST_F(RelayServerTest, DeviceHandsOutLongMessagesInPiecesWithoutMixingThem) {
    RelayDevice dev;
    ASSERT_TRUE(openDevice(dev, "DEV001"));
    RelayClient client;
    ASSERT_TRUE(login(client));
    ASSERT_TRUE(client.connectDevice("DEV001"));
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes(10, 0x11)));
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes(3, 0x22)));
    EXPECT_EQ(deviceReceive(dev, 4), Bytes(4, 0x11));
    EXPECT_EQ(deviceReceive(dev, 4), Bytes(4, 0x11));
    EXPECT_EQ(deviceReceive(dev, 4), Bytes(2, 0x11));
    EXPECT_EQ(deviceReceive(dev, 4), Bytes(3, 0x22));
    // A send longer than one message reaches the client as several.
    ASSERT_TRUE(dev.send(Bytes(wire::kMaxData + 10, 0x68)));
    EXPECT_EQ(next(client).data.size(), wire::kMaxData);
    EXPECT_EQ(next(client).data.size(), 10u);
    EXPECT_FALSE(client.send("DEV001", wire::Mode::Net, Bytes(wire::kMaxData + 1, 0x68)));
    EXPECT_FALSE(client.send("DEV001", wire::Mode::Net, Bytes{}));
}

// ---- the program ----

class RelayProcess {
public:
    // Starts the relay program on an any-port loopback address with the given users file, its
    // stdout on a pipe. It reads the first line a byte at a time, waiting at most kWaitMs per
    // byte. If the pipe or the spawn fails, the line stays empty and, on a spawn failure, pid_ is
    // -1.
    RelayProcess(const std::string& usersFile) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // The child gets no copy of the read end. With the parent's write end closed below, the
        // pipe reports end of file once the program exits or closes stdout, so a program that
        // exits without printing does not hold up the read.
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // The strings stay alive in args because argv points into their buffers.
        std::vector<std::string> args = {LUMIVO_RELAY_PATH, "--listen", "127.0.0.1:0", "--users",
                                         usersFile};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, LUMIVO_RELAY_PATH, &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The first line is the address.
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        // Stops on a timeout, end of file, error or newline. The newline is not stored.
        while (::poll(&p, 1, kWaitMs) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            firstLine_ += c;
        ::close(out[0]);
    }
    // Kills and reaps a program still running. terminate() sets pid_ to -1 so this step is skipped
    // after it.
    ~RelayProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& firstLine() const { return firstLine_; }
    // Asks it to stop; its exit status.
    int terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A normal exit gives its exit code; death by a signal gives 128 plus the signal number,
        // so SIGKILL, signal 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    std::string firstLine_;
};

// The users file has a comment line, alice with no device list, and dev limited to DEV001. The
// test reads the port from the printed address, passes one message each way, then expects exit
// status 0 on SIGTERM and the client's session to end with it.
TEST(RelayProgram, ServesOnTheAddressItPrintsAndStopsOnTerm) {
    lumivo::test::TempDir dir;
    lumivo::test::writeFile(dir / "users", "# test accounts\nalice secret\ndev devpw DEV001\n");
    RelayProcess relay((dir / "users").string());
    const std::string line = relay.firstLine();
    ASSERT_EQ(line.rfind("127.0.0.1:", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(10)));
    RelayDevice dev;
    ASSERT_TRUE(dev.open("127.0.0.1", port, "dev", "devpw", "DEV001"));
    RelayDevice other;
    // dev's line lists only DEV001, so DEV002 is refused.
    EXPECT_FALSE(other.open("127.0.0.1", port, "dev", "devpw", "DEV002"));
    RelayClient client;
    EXPECT_FALSE(client.login("127.0.0.1", port, "alice", "guess"));
    ASSERT_TRUE(client.login("127.0.0.1", port, "alice", "secret")) << client.lastError();
    ASSERT_TRUE(client.connectDevice("DEV001"));
    ASSERT_TRUE(client.send("DEV001", wire::Mode::Net, Bytes{0x68, 7}));
    Bytes buf(16);
    ASSERT_EQ(dev.receive(buf.data(), buf.size(), kWaitMs), 2);
    ASSERT_TRUE(dev.send(Bytes{0xE8, 8}));
    DeviceMessage m;
    ASSERT_EQ(client.receiveMessage(m, kWaitMs), 1);
    EXPECT_EQ(m.data, (Bytes{0xE8, 8}));
    EXPECT_EQ(relay.terminate(), 0);
    // After the program stops, receiveMessage reports -1 and the client is no longer logged in.
    EXPECT_EQ(client.receiveMessage(m, kWaitMs), -1);
    EXPECT_FALSE(client.loggedIn());
}

// A line with only a user name must make the program print nothing on stdout and exit with status
// 1. waitpid still collects that status after the program has already exited.
TEST(RelayProgram, RefusesABrokenUsersFile) {
    lumivo::test::TempDir dir;
    lumivo::test::writeFile(dir / "users", "alice\n");
    RelayProcess relay((dir / "users").string());
    EXPECT_EQ(relay.firstLine(), "");
    EXPECT_EQ(relay.terminate(), 1);
}

} // namespace
