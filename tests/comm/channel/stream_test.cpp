// The simulator's stream transport as a relay or DTU client would use it: a real socket pair,
// the GPRS framing with the device's ID digits in front of each reply, read back the way the
// relay (GPRS) channel reads it.
#include "comm/channel/comm_routes.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumivo;

namespace {

// Lets the simulator serve one end of a Unix socket pair, as a relay GPRS device would.
// SocketStream adapts a socket to sim::ByteStream, and a device thread runs serveStream with
// serial framing and the ID digits to put in front of each reply. The test end sends a ReadVersion
// request built for the relay GPRS kind and collects bytes until the frame-end byte. It then
// extracts the reply for its own ID and parses the version. The same bytes read with a different
// ID give zero.
class SocketStream final : public sim::ByteStream {
public:
    explicit SocketStream(int fd) : fd_(fd) {}
    int read(std::uint8_t* buffer, int size, int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        // Both a time-out and a poll error return 0, which means no data yet.
        if (::poll(&p, 1, timeoutMs) <= 0) return 0;
        const ssize_t r = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
        // A closed peer (recv returns 0) and a receive error both become -1.
        return r > 0 ? static_cast<int>(r) : -1;
    }
    bool write(const std::uint8_t* bytes, int length) override {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE, and the call
        // succeeds only if one send takes every byte.
        return ::send(fd_, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length;
    }

private:
    int fd_;
};

} // namespace

TEST(SimStreams, RelayGprsDeviceAnswersWithItsIdInFront) {
    test::TempDir dir;
    sim::ControllerOptions o;
    o.store = dir.path();
    sim::SimController controller(o);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string id = "13800000000";
    std::atomic<bool> stop{false};
    std::thread device([&] {
        SocketStream s(fds[1]);
        sim::serveStream(controller, s, sim::Framing::Serial, stop,
                         std::vector<std::uint8_t>(id.begin(), id.end()));
    });
    // The flag is set and the thread joined before either descriptor is closed, so serveStream
    // never uses a closed fd.
    struct Stop { // also when an assertion ends the test early
        std::atomic<bool>& stop;
        std::thread& t;
        int* fds;
        ~Stop() {
            stop = true;
            t.join();
            ::close(fds[0]);
            ::close(fds[1]);
        }
    } stopper{stop, device, fds};
    klink::KLinkHandle h = klink::LinkCreate(klink::kKindRelayGprs, 255, 0);
    std::uint8_t req[200];
    const int n = klink::KLink_MakeReadVersionData(h, req, sizeof req);
    ASSERT_EQ(::send(fds[0], req, static_cast<std::size_t>(n), 0), n);
    std::vector<std::uint8_t> got;
    // A reply may arrive in pieces, so reading goes on until the last byte received is the frame
    // end, with each wait capped at 5 s.
    while (got.empty() || got.back() != klink::kFrameEnd) {
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 5000), 0);
        std::uint8_t b[512];
        const ssize_t r = ::recv(fds[0], b, sizeof b, 0);
        ASSERT_GT(r, 0);
        got.insert(got.end(), b, b + r);
    }
    std::uint8_t reply[200];
    const int len = ExtractRelayGprsReply(got.data(), static_cast<int>(got.size()), id, reply, 200);
    ASSERT_GT(len, 0);
    std::uint8_t v[100];
    EXPECT_GE(klink::KLink_ParseReadVersionRet2(h, reply, len, v, 100), 8);
    // The same bytes read under another ID yield no reply.
    EXPECT_EQ(
        ExtractRelayGprsReply(got.data(), static_cast<int>(got.size()), "13800000001", reply, 200),
        0);
    klink::LinkFree(h);
}
