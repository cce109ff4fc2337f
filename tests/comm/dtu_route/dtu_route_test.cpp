// lumivo-sim as a controller behind a GPRS DTU modem: it registers at a real Cellgate data
// centre on this machine, and requests sent through the data centre are answered in the serial
// framing, read back with the GPRS route's rules.
#include "cellgate/cellgate.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumivo;

namespace {

// Binding port 0 on loopback lets the kernel pick a port, which getsockname reads back before the
// socket is closed.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Service {
    explicit Service(std::uint16_t port) : started(DSStartService(port) == 1) {}
    // The service stops when the test ends, also after a failed ASSERT returns early.
    ~Service() { DSStopService(); }
    bool started;
};

// Sends one request to the modem and collects the data records until a frame has ended.
std::vector<std::uint8_t> exchange(std::uint32_t modem, const std::uint8_t* req, int n) {
    // If the send fails, the empty result makes decodeGprsFrame work on zero bytes, and the parse
    // checks below then fail.
    if (DSSendData(modem, static_cast<std::uint32_t>(n), req) != 1) return {};
    std::vector<std::uint8_t> got;
    // At most ten waits, ending as soon as the last byte collected is the frame end; records of
    // other kinds and empty records add nothing.
    for (int i = 0; i < 10 && (got.empty() || got.back() != klink::kFrameEnd); ++i) {
        DSDataRecord rec{};
        if (DSGetNextData(&rec, 2) != 1 || rec.length == 0) continue;
        if (rec.kind == DS_KIND_DATA) got.insert(got.end(), rec.data, rec.data + rec.length);
    }
    return got;
}

} // namespace

TEST(DtuRoute, TheSimulatorAnswersThroughADataCentre) {
    test::TempDir dir;
    const std::uint16_t port = freePort();
    Service service(port);
    ASSERT_TRUE(service.started);
    test::SimProcess sim({"--dtu", "127.0.0.1:" + std::to_string(port), "--modem-id", "4242",
                          "--dtu-id", "13800000000", "--store", (dir / "store").string()});
    ASSERT_EQ(sim.firstLine().rfind("dtu ", 0), 0u) << sim.firstLine();
    // Up to 100 waits of 50 ms, about five seconds, for the simulator's modem to register.
    for (int i = 0; i < 100 && DSGetModemCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(DSGetModemCount(), 1);

    // A fresh handle is created for each request and freed once its reply is parsed.
    klink::KLinkHandle h = klink::LinkCreate(klink::kKindSerial, 1, 0);
    std::uint8_t req[200];
    int n = klink::KLink_MakeReadVersionData(h, req, sizeof req);
    // 4242 is the --modem-id given to the simulator, used directly as the modem ID at the data
    // centre.
    std::vector<std::uint8_t> got = exchange(4242, req, n);
    std::uint8_t reply[200];
    int len = klink::decodeGprsFrame(got.data(), static_cast<int>(got.size()), reply, sizeof reply);
    std::uint8_t v[100];
    EXPECT_GE(klink::KLink_ParseReadVersionRet2(h, reply, len, v, 100), 8);
    klink::LinkFree(h);

    // An upload's first step and its bytes make the trip too.
    h = klink::LinkCreate(klink::kKindSerial, 1, 0);
    const std::uint8_t info[30] = {};
    // The upload announces "d.bin" with a length of 3 bytes and 30 zero info bytes.
    n = klink::KLink_MakeBeginFileUploadData(h, req, sizeof req, "d.bin", 3, info);
    got = exchange(4242, req, n);
    len = klink::decodeGprsFrame(got.data(), static_cast<int>(got.size()), reply, sizeof reply);
    EXPECT_EQ(klink::KLink_ParseBeginFileUploadRet(h, reply, len), 1);
    klink::LinkFree(h);
    h = klink::LinkCreate(klink::kKindSerial, 1, 0);
    const std::uint8_t bytes[3] = {0xFD, 0xFE, 0xA5}; // the modem's and the frame's escapes
    // The three bytes are written as one block at offset 0.
    n = klink::KLink_MakeWriteFileBlockData(h, req, sizeof req, bytes, 3, 0);
    got = exchange(4242, req, n);
    len = klink::decodeGprsFrame(got.data(), static_cast<int>(got.size()), reply, sizeof reply);
    std::uint32_t held = 0;
    EXPECT_EQ(klink::KLink_ParseWriteFileBlockRet(h, reply, len, &held), 1);
    // The reply must report all 3 bytes held.
    EXPECT_EQ(held, 3u);
    klink::LinkFree(h);
    h = klink::LinkCreate(klink::kKindSerial, 1, 0);
    n = klink::KLink_MakeEndFileUploadData(h, req, sizeof req, 3);
    got = exchange(4242, req, n);
    len = klink::decodeGprsFrame(got.data(), static_cast<int>(got.size()), reply, sizeof reply);
    EXPECT_EQ(klink::KLink_ParseEndFileUploadRet(h, reply, len, &held), 1);
    klink::LinkFree(h);
    // The store holds the three bytes unchanged, so every escape added on the way has been undone.
    EXPECT_EQ(test::readFile(dir / "store" / "d.bin"), std::string("\xFD\xFE\xA5", 3));
}
