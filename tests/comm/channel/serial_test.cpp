// The serial channel over real pseudo-terminals: the simulator on one side, or a peer that
// sends noise, split replies, escapes and pauses.
#include "comm/channel/comm_rs232.h"
#include "comm/channel/records.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "comm/peer/peer.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace lumivo;
using lumivo::test::Bytes;
using lumivo::test::Chunk;
using lumivo::test::ScriptedPeer;

// Drives the serial channel, CCommRs232 over CRs232, against pseudo-terminals. The tests cover
// per-baud timing, the parsing of settings text, how a COM number finds its device path, and whole
// requests answered by the simulator or by a scripted peer that bends its replies. The
// constructor's second argument picks the port, with index 0 naming COM1, and the LUMIVO_COMn
// variable set before Open decides the device. Opens nest by count, so a port stays open until
// each Open has had its Close.
TEST(SerialTiming, ByBaud) {
    struct {
        std::uint32_t baud;
        int timeout, delay, fastBlock;
    } table[] = {{115200, 2000, 12, 512}, {57600, 2100, 13, 512}, {38400, 2200, 15, 112},
                 {19200, 2300, 20, 112},  {9600, 2400, 25, 112},  {4800, 2500, 30, 112},
                 {2400, 2600, 40, 112},   {1200, 2000, 50, 112}};
    // The expected time-out grows by 100 ms per halving of the rate, from 2000 at 115200 to 2600
    // at 2400, while 1200 expects 2000 again. The fast block is 512 at 57600 and above, and 112
    // below.
    for (const auto& t : table) {
        EXPECT_EQ(SerialTimeoutMs(t.baud), t.timeout) << t.baud;
        EXPECT_EQ(SerialBlockDelayMs(t.baud), t.delay) << t.baud;
        EXPECT_EQ(SerialFastBlockSize(t.baud), t.fastBlock) << t.baud;
        // A constructed channel must report the same delay and fast block size as the free
        // functions give for its rate.
        CCommRs232 c(1, 0, t.baud);
        EXPECT_EQ(c.GetBlockDelay(), t.delay);
        EXPECT_EQ(c.GetFastBlockSize(), t.fastBlock);
        EXPECT_TRUE(c.NeedBlockAck());
        EXPECT_EQ(c.GetBlockSize(), 512);
    }
}

TEST(SerialSettings, ParsedAtBlanksCommasTabsAndNewlines) {
    CRs232 port;
    EXPECT_TRUE(port.Configure("/dev/null", "9600,8,N,1"));
    EXPECT_EQ(port.Baud(), 9600u);
    // Blanks, tabs and newlines separate fields as commas do, and 1.5 stop bits are accepted.
    EXPECT_TRUE(port.Configure("/dev/null", " 4800\t7 E\n1.5"));
    EXPECT_EQ(port.Baud(), 4800u);
    // Refused are empty text, a missing stop-bit field, an unknown parity letter, nine data bits,
    // a baud that is not a number, and three stop bits.
    for (const char* bad : {"", "9600,8,N", "9600,8,X,1", "9600,9,N,1", "fast,8,N,1", "9600,8,N,3"})
        EXPECT_FALSE(port.Configure("/dev/null", bad)) << bad;
}

TEST(SerialChannel, ComPortsResolveFromTheEnvironmentFirst) {
    ::setenv("LUMIVO_COM7", "/dev/pts/77", 1);
    SetSerialPortProfile({{7, "/dev/ttyUSB9"}, {8, "/dev/ttyUSB8"}});
    // COM7 has both a variable and a profile entry, and the variable wins.
    EXPECT_EQ(ResolveComPort(7), "/dev/pts/77");
    ::unsetenv("LUMIVO_COM8");
    // With LUMIVO_COM8 unset, the profile entry names the device.
    EXPECT_EQ(ResolveComPort(8), "/dev/ttyUSB8");
    SetSerialPortProfile({});
    ::unsetenv("LUMIVO_COM7");
}

TEST(SerialChannel, AMissingPortGivesTheOpenText) {
    ::setenv("LUMIVO_COM5", "/nonexistent/tty", 1);
    // Index 4 is COM5, so LUMIVO_COM5 sends this channel to a missing path, and the failed Open
    // leaves the count at zero.
    CCommRs232 c(1, 4, 115200);
    EXPECT_FALSE(c.Open());
    EXPECT_EQ(c.GetErrorText(), "Failed to open COM5");
    EXPECT_EQ(c.GetOpenCount(), 0);
}

TEST(SerialChannel, TalksToTheSimulatorAndNestsOpens) {
    test::TempDir dir;
    sim::SimController controller(test::simOptions(dir.path()));
    sim::PtyServer server(controller);
    std::string why;
    ASSERT_TRUE(server.start(0, why)) << why;
    ::setenv("LUMIVO_COM1", server.slavePath().c_str(), 1);
    CCommRs232 c(9, 0, 115200);
    ASSERT_TRUE(c.Open());
    const CRs232* port = c.Port();
    // A second Open only raises the count.
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.Port(), port); // not reopened
    EXPECT_EQ(c.GetOpenCount(), 2);
    std::uint8_t v[100];
    EXPECT_TRUE(c.ReadVersion(v, 100));
    c.Close();
    // After one Close the port is still open and requests still work.
    EXPECT_EQ(c.GetOpenCount(), 1);
    EXPECT_TRUE(c.ReadVersion(v, 100));
    std::uint8_t levels[24] = {};
    levels[0] = 0xFF;
    EXPECT_TRUE(c.WriteBrightness(levels));
    c.Close();
    EXPECT_EQ(c.GetOpenCount(), 0);
    EXPECT_EQ(c.Port(), nullptr);
    // The line is free for the next host.
    CCommRs232 again(9, 0, 115200);
    ASSERT_TRUE(again.Open());
    EXPECT_TRUE(again.ReadVersion(v, 100));
}

TEST(SerialChannel, NoiseSplitsEscapesAndPauses) {
    test::TempDir dir;
    sim::SimController controller(test::simOptions(dir.path()));
    enum Kind { Plain, GarbageFirst, SplitEverywhere, Escapes, LongPause, TooLong };
    // These are atomic because the peer's callback reads them while the test body changes them
    // between requests.
    std::atomic<Kind> kind{Plain};
    std::atomic<int> split{1};
    // For each request the callback takes the simulator's answer and returns it as chunks, each a
    // byte run paired with a pause in milliseconds, shaped by the current kind.
    ScriptedPeer peer(ScriptedPeer::Kind::Pty, [&](const Bytes& req) -> std::vector<Chunk> {
        Bytes r = test::simAnswer(controller, req);
        switch (kind.load()) {
        case Plain:
            return {{test::framed(r), 0}};
        case GarbageFirst: {
            Bytes noise = {0x00, 0xAE, 0x13, 0xAA, 0x55, 0x68, 0xE8};
            // Stray bytes come first and the real frame follows 5 ms later, so the reader must
            // skip the noise.
            return {{noise, 0}, {test::framed(r), 5}};
        }
        case SplitEverywhere: {
            const Bytes f = test::framed(r);
            const auto at = static_cast<std::ptrdiff_t>(split.load());
            // The frame is cut after split bytes and the rest follows 15 ms later, well inside the
            // 400 ms reply time-out.
            return {{Bytes(f.begin(), f.begin() + at), 0}, {Bytes(f.begin() + at, f.end()), 15}};
        }
        case Escapes:
            return {
                {test::framed(test::replyWith(req, {0xA5, 0xAA, 0xAE, 0x00, 0xA5, 0xAE, 0xAA, 1})),
                 0}};
        case LongPause: {
            const Bytes f = test::framed(r);
            // Five bytes arrive, then a 700 ms gap, longer than the 400 ms reply time-out set
            // below.
            return {{Bytes(f.begin(), f.begin() + 5), 0}, {Bytes(f.begin() + 5, f.end()), 700}};
        }
        case TooLong:
            return {{test::framed(test::replyWith(req, Bytes(500, 0x42))), 0}};
        }
        return {};
    });
    ::setenv("LUMIVO_COM3", peer.ptyPath().c_str(), 1);
    CCommRs232 c(1, 2, 115200);
    c.SetReplyTimeoutMs(400);
    ASSERT_TRUE(c.Open());
    std::uint8_t v[300];

    kind = GarbageFirst;
    EXPECT_TRUE(c.ReadVersion(v, 100)) << c.LastError();

    kind = SplitEverywhere;
    // This is the length of a framed GetTime reply, built from a request made by a separate link;
    // splits from 1 to framedLen-1 put the cut after every byte.
    const int framedLen = static_cast<int>(
        test::framed(test::simAnswer(controller,
                                     [] {
                                         klink::Link* h = klink::LinkCreate(1, 1, 0);
                                         std::uint8_t b[100];
                                         const int n = klink::KLink_MakeGetTimeData(h, b, 100);
                                         klink::LinkFree(h);
                                         return Bytes(b, b + n);
                                     }()))
            .size());
    for (split = 1; split < framedLen; ++split) {
        ClockRecord t{};
        EXPECT_TRUE(c.GetTime(t.data(), 7)) << "split at " << split << ": " << c.LastError();
    }

    kind = Escapes;
    std::fill(std::begin(v), std::end(v), 0);
    ASSERT_TRUE(c.ReadRunningInfo(v, 100, 1)) << c.LastError();
    // The bytes read must equal the payload as sent, with any escaping undone.
    EXPECT_EQ(Bytes(v, v + 8), (Bytes{0xA5, 0xAA, 0xAE, 0x00, 0xA5, 0xAE, 0xAA, 1}));

    kind = LongPause; // longer than the read time-out in the middle of a reply
    EXPECT_FALSE(c.ReadVersion(v, 100));
    EXPECT_NE(c.LastError().find("no reply"), std::string::npos) << c.LastError();

    kind = TooLong; // a frame longer than the buffer is refused, nothing stored past it
    std::fill(std::begin(v), std::end(v), 0xCC);
    EXPECT_FALSE(c.ReadVersion(v, 100));
    // The read asked for 100 bytes, so bytes 100 to 299 must keep their 0xCC fill.
    for (int i = 100; i < 300; ++i)
        ASSERT_EQ(v[i], 0xCC);

    kind = Plain;
    // After every fault above, a plain reply must still be read, so no fault leaves the channel
    // unusable.
    EXPECT_TRUE(c.ReadVersion(v, 100)) << c.LastError();
}
