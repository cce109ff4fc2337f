/*
 * Serves controller requests over byte streams, either TCP connections on the loopback address or
 * a pseudo-terminal standing in for a serial port. FdStream wraps one file descriptor as a
 * ByteStream and can slow its traffic to a serial line rate. serveStream reads from any
 * ByteStream, splits the bytes into requests by framing, passes each request to the controller,
 * and writes the reply after applying the controller's fault settings. TcpServer runs one accept
 * thread and one worker per connection, while PtyServer runs a single thread on the pty master.
 * Both share a stop flag that every loop polls, so stop() must set it before joining the threads.
 */
#include "sim/transport.h"

#include "comm/klink/wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace lumivo::sim {

using namespace klink;

namespace {

// Works for both sockets and pty masters; the socket flag picks send() over write() and sets what
// a failed read means.
class FdStream final : public ByteStream {
public:
    // A baud of 0 turns pacing off; ptySlave is only given for a pty, so that a read time-out can
    // clear exclusive mode on the slave.
    FdStream(int fd, bool socket, std::uint32_t baud, int ptySlave = -1)
        : fd_(fd), socket_(socket), baud_(baud), ptySlave_(ptySlave) {}

    int read(std::uint8_t* buffer, int size, int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        const int pr = ::poll(&p, 1, timeoutMs);
        if (pr < 0) return errno == EINTR ? 0 : -1;
        if (pr == 0) {
            // A host that ended without closing its port cleanly must not lock the line.
            if (ptySlave_ >= 0) ::ioctl(ptySlave_, TIOCNXCL);
            return 0;
        }
        // Reads run only after poll reports data, so this call should not block.
        const ssize_t r = ::read(fd_, buffer, static_cast<std::size_t>(size));
        if (r > 0) {
            pace(static_cast<int>(r));
            return static_cast<int>(r);
        }
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        // A socket read of 0 means the peer closed, which returns -1. A pty read of 0 or an EIO
        // error means no host has the slave open, so it waits and keeps the line.
        if (!socket_) {
            // A pty reads EIO while no host has its slave open: wait, the line is not gone.
            ::usleep(20000);
            return 0;
        }
        return -1;
    }

    bool write(const std::uint8_t* bytes, int length) override {
        int done = 0;
        while (done < length) {
            // At a line rate, writes go out in chunks of 64 bytes so the pacing sleeps fall
            // between chunks rather than after one long burst.
            const int chunk = baud_ ? std::min(64, length - done) : length - done;
            // MSG_NOSIGNAL makes a closed peer give an error from send() instead of raising
            // SIGPIPE.
            const ssize_t r =
                socket_ ? ::send(fd_, bytes + done, static_cast<std::size_t>(chunk), MSG_NOSIGNAL)
                        : ::write(fd_, bytes + done, static_cast<std::size_t>(chunk));
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
                // Waits up to 100 ms for the descriptor to take more bytes, then retries the same
                // chunk.
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            if (r <= 0) return false;
            pace(static_cast<int>(r));
            done += static_cast<int>(r);
        }
        return true;
    }

private:
    // Holds the stream to the line rate: each byte takes 10 bit times.
    void pace(int bytes) {
        if (baud_ == 0) return;
        using clock = std::chrono::steady_clock;
        const auto now = clock::now();
        // Time the line spent idle gives no credit; without this, a burst after a pause would go
        // out at full speed.
        if (lineFree_ < now) lineFree_ = now;
        // 10 bits per byte times 1,000,000 µs per second. Example: 64 bytes at 9600 baud add
        // 64·10,000,000/9600 = 66,666 µs, about 67 ms.
        lineFree_ +=
            std::chrono::microseconds(static_cast<long long>(bytes) * 10'000'000LL / baud_);
        std::this_thread::sleep_until(lineFree_);
    }

    int fd_;
    bool socket_;
    std::uint32_t baud_;
    int ptySlave_;
    std::chrono::steady_clock::time_point lineFree_{};
};

// The packet is taken by value because corruption changes it in place.
void sendReply(SimController& c, ByteStream& s, Answer a, Framing framing,
               const std::vector<std::uint8_t>& prefix) {
    if (!a.reply) return;
    const Faults& f = c.faults();
    // The delay happens before the drop roll, so a dropped reply still costs its delay.
    const int pause = f.delayMs + c.draw(f.jitterMs);
    if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (c.roll(f.dropReply)) return;
    if (c.roll(f.corrupt) && !a.packet.empty()) {
        // The corrupted byte is chosen by request count. Example: request 7 with a 5-byte packet
        // flips byte 2.
        const std::size_t at = static_cast<std::size_t>(c.requestCount()) % a.packet.size();
        a.packet[at] ^= 0x5A;
    }
    // The None and Relay framings write the bare packet, so the prefix only reaches Serial frames.
    if (framing != Framing::Serial) {
        s.write(a.packet.data(), static_cast<int>(a.packet.size()));
        return;
    }
    // A relay (GPRS) device puts its ID digits inside the frame, in front of the packet.
    std::vector<std::uint8_t> body = prefix;
    body.insert(body.end(), a.packet.begin(), a.packet.end());
    // frame() wraps the prefix and packet together, so the prefix digits are escaped along with
    // the packet.
    const auto framed = frame(body.data(), static_cast<int>(body.size()));
    s.write(framed.data(), static_cast<int>(framed.size()));
}

void countAndMaybeDie(SimController& c) {
    const long limit = c.faults().dieAfterRequests;
    // Runs after handle() and before the reply, so the request that reaches the limit gets no
    // answer. _exit skips destructors and cleanup, as a sudden power loss would.
    if (limit > 0 && c.requestCount() >= limit) ::_exit(3); // a controller losing power
}

} // namespace

void serveStream(SimController& controller, ByteStream& stream, Framing framing,
                 const std::atomic<bool>& stop, const std::vector<std::uint8_t>& prefix) {
    // Only the None framing and unframed relay messages use pending; it carries an incomplete
    // packet from one read to the next.
    std::vector<std::uint8_t> pending;
    std::uint8_t chunk[4096];
    std::uint8_t frameBuf[kMaxPacket];
    SerialDeframer deframer(frameBuf, kMaxPacket);
    while (!stop.load()) {
        // The 200 ms time-out bounds how long a set stop flag goes unseen.
        const int n = stream.read(chunk, sizeof chunk, 200);
        if (n < 0) return;
        if (n == 0) continue;
        // A relay message that does not start with the frame byte (Net mode) falls through to
        // length-based parsing below.
        if (framing == Framing::Relay && chunk[0] == kFrameStart) {
            // One framed request per relay message.
            deframer.reset();
            deframer.feed(chunk, n);
            if (deframer.done() && !deframer.overflowed()) {
                Answer a = controller.handle(frameBuf, deframer.length());
                countAndMaybeDie(controller);
                sendReply(controller, stream, std::move(a), framing, prefix);
            }
            deframer.reset();
            continue;
        }
        if (framing == Framing::Serial) {
            int pos = 0;
            while (pos < n) {
                // feed() returns the bytes it consumed, so one read can yield several frames. An
                // unfinished frame stays in the deframer until the next read.
                pos += deframer.feed(chunk + pos, n - pos);
                if (!deframer.done()) break;
                // A frame longer than kMaxPacket is dropped with no reply.
                if (!deframer.overflowed()) {
                    Answer a = controller.handle(frameBuf, deframer.length());
                    countAndMaybeDie(controller);
                    sendReply(controller, stream, std::move(a), framing, prefix);
                }
                deframer.reset();
            }
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        std::size_t start = 0;
        for (;;) {
            const int avail = static_cast<int>(pending.size() - start);
            const int len = streamPacketLength(pending.data() + start, avail);
            if (len < 0) { // not a packet start: step over one byte and look again
                ++start;
                continue;
            }
            // 0 means there are not yet enough bytes to know the length; a length greater than
            // avail means the packet is incomplete. Both wait for more data.
            if (len == 0 || len > avail) break;
            Answer a = controller.handle(pending.data() + start, len);
            countAndMaybeDie(controller);
            sendReply(controller, stream, std::move(a), framing, prefix);
            start += static_cast<std::size_t>(len);
        }
        // Only the handled and skipped bytes are removed; the start of a partial packet stays at
        // the front of pending.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

TcpServer::TcpServer(SimController& controller) : controller_(controller) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::start(std::uint16_t port, std::string& why) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        why = "socket failed";
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 512) != 0) {
        why = "cannot listen on 127.0.0.1:" + std::to_string(port);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpServer::acceptLoop() {
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms poll lets the loop notice stop_ without blocking in accept().
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // The descriptor is recorded under the lock so stop() can shut it down to wake the worker.
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] {
            FdStream s(fd, true, 0);
            serveStream(controller_, s, Framing::None, stop_);
            ::shutdown(fd, SHUT_RDWR);
        });
    }
}

void TcpServer::stop() {
    stop_.store(true);
    // The accept thread is joined first so no worker or connection can be added after the lists
    // are taken.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Workers are joined outside the lock so none of them waits on it.
    for (auto& t : workers)
        t.join();
    std::lock_guard lock(mutex_);
    // Descriptors are closed only after every worker has ended. A second stop() finds nothing to
    // join or close.
    for (int fd : connections_)
        ::close(fd);
    connections_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

PtyServer::PtyServer(SimController& controller) : controller_(controller) {}

PtyServer::~PtyServer() {
    stop();
}

bool PtyServer::start(std::uint32_t baud, std::string& why) {
    baud_ = baud;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        why = "cannot make a pseudo-terminal";
        // On these early failures master_ is left set; stop() or the destructor closes it.
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        why = "cannot name the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    // The slave is opened here and kept open so the pty stays up even when no host has it open.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        why = "cannot open " + slavePath_;
        return false;
    }
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    thread_ = std::thread([this] {
        // The stream receives slave_ as well as master_, so a read time-out can clear exclusive
        // mode on the slave.
        FdStream s(master_, false, baud_, slave_);
        serveStream(controller_, s, Framing::Serial, stop_);
    });
    return true;
}

void PtyServer::stop() {
    stop_.store(true);
    // The thread is joined before either descriptor is closed, because it reads the master and
    // calls ioctl on the slave.
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

} // namespace lumivo::sim
