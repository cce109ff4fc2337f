/*
 * Implements a TCP channel to a controller, recording each open link in a table of kLinkTableSize
 * slots shared by all objects under one mutex. Open reserves a slot, connects without blocking
 * within connectMs, switches to blocking sockets with ioMs time-outs, and fills in the slot. Open
 * and Close are counted, so only the last Close releases the socket and slot. Send drops stale
 * replies and writes every byte. Receive rebuilds one klink packet from the stream in pending_.
 */
#include "comm/channel/comm_lan.h"

#include "base/texts.h"
#include "base/tick_clock.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "screens/screen_info.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo {

namespace {

// A slot with ip 0 is free. The table is read through LinkTableEntry and LinkTableEntriesInUse.
std::mutex tableMutex;
LinkEntry table[kLinkTableSize];

// Milliseconds left until deadline on the process clock, at least 0.
int remainingMs(std::uint32_t deadline) {
    // The unsigned difference taken as signed survives wrap-around. A deadline of 5 with now
    // 0xFFFFFFFE gives 7, and a passed deadline gives a negative value, clamped to 0.
    const auto left = static_cast<std::int32_t>(deadline - processClock().now());
    return left > 0 ? left : 0;
}

// Throws away whatever already waits on the socket (late replies of earlier requests).
void drainPending(int fd) {
    std::uint8_t sink[2048];
    for (;;) {
        const ssize_t r = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        // Stops on EAGAIN, which means nothing is queued, on an error, or when the peer closed.
        if (r <= 0) return;
    }
}

} // namespace

LinkEntry LinkTableEntry(int i) {
    std::lock_guard lock(tableMutex);
    // Returns a copy taken under the lock. An out-of-range index yields a default entry.
    return (i >= 0 && i < kLinkTableSize) ? table[i] : LinkEntry{};
}

int LinkTableEntriesInUse() {
    std::lock_guard lock(tableMutex);
    int n = 0;
    for (const auto& e : table)
        n += e.ip != 0 ? 1 : 0;
    return n;
}

CCommLan::CCommLan(std::uint32_t ip, std::uint16_t port, std::uint32_t idCode, std::string ftpUser,
                   std::string ftpPassword)
    : CUniComm(255, kRouteNetwork, 0), ip_(ip), port_(port), idCode_(idCode),
      ftpUser_(std::move(ftpUser)), ftpPassword_(std::move(ftpPassword)) {}

CCommLan::~CCommLan() {
    Release();
}

std::string CCommLan::GetErrorText() const {
    return LocalText(text::kFailedToConnect, {DottedQuad(ip_), std::to_string(port_)});
}

bool CCommLan::Open() {
    // A nested Open only counts up, and each one needs a matching Close.
    if (openCount_ > 0) {
        ++openCount_;
        return true;
    }
    // An ip of 0 would also mark the slot as free, so it is refused before reserving.
    if (ip_ == 0) return false;
    {
        std::lock_guard lock(tableMutex);
        // Setting ip reserves the slot so another thread cannot take it. If none is free, entry_
        // stays negative.
        for (int i = 0; i < kLinkTableSize; ++i)
            if (table[i].ip == 0) {
                entry_ = i;
                table[i] = LinkEntry{};
                table[i].ip = ip_; // taken while we connect
                break;
            }
    }
    if (entry_ < 0) {
        SetLastError("all " + std::to_string(kLinkTableSize) + " network connections are in use");
        return false;
    }
    TickClock& clock = processClock();
    if (timeouts_.settleMs > 0) clock.sleep(static_cast<std::uint32_t>(timeouts_.settleMs));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Release();
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(ip_);
    bool ok = false;
    // The non-blocking connect lets poll bound the wait with connectMs. An immediate success skips
    // the poll.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int pr;
        // An interrupted poll restarts with the full connectMs.
        do
            pr = ::poll(&p, 1, timeouts_.connectMs);
        while (pr < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        // Writable within the time limit and SO_ERROR 0 means connected. A time-out gives pr 0,
        // which fails.
        ok = pr > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (!ok) {
        ::close(fd);
        Release();
        return false;
    }
    // Blocking from here on, with the send and receive time-outs.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // ioMs is split into seconds and microseconds, so 2500 becomes {2, 500000}.
    timeval tv{timeouts_.ioMs / 1000, (timeouts_.ioMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    socket_ = fd;
    {
        std::lock_guard lock(tableMutex);
        LinkEntry& e = table[entry_];
        e.socket = fd;
        e.ip = ip_;
        e.port = port_;
        e.idCode = idCode_;
        e.active = true;
    }
    if (timeouts_.settleMs > 0) clock.sleep(static_cast<std::uint32_t>(timeouts_.settleMs));
    // Set only after every step succeeded. Each failure path above went through Release.
    openCount_ = 1;
    return true;
}

void CCommLan::Release() {
    // Release clears the buffered bytes, the socket and the slot, and resets the count whatever
    // its value.
    pending_.clear();
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        socket_ = -1;
    }
    if (entry_ >= 0) {
        std::lock_guard lock(tableMutex);
        table[entry_] = LinkEntry{};
        entry_ = -1;
    }
    openCount_ = 0;
}

void CCommLan::Close() {
    // Only the Close matching the first Open releases.
    if (openCount_ >= 2) {
        --openCount_;
        return;
    }
    Release();
}

bool CCommLan::Send(const std::uint8_t* bytes, int length) {
    if (socket_ < 0 || length <= 0) return false;
    // Whatever waits now answers an earlier request.
    pending_.clear();
    drainPending(socket_);
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL avoids SIGPIPE on a closed peer, and the loop covers partial writes.
        const ssize_t r =
            ::send(socket_, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        // A failed write marks the slot inactive with the tick of the error. The socket stays open
        // until Release.
        if (r <= 0) {
            std::lock_guard lock(tableMutex);
            if (entry_ >= 0) {
                table[entry_].active = false;
                table[entry_].errorTick = processClock().now();
            }
            return false;
        }
        sent += static_cast<int>(r);
    }
    return true;
}

int CCommLan::Receive(std::uint8_t* buffer, int size) {
    if (socket_ < 0 || buffer == nullptr || size <= 0) return 0;
    // A reply may arrive in several TCP segments: collect until its length field is in and then
    // until that many bytes are. What came after it stays for the next receive of this exchange.
    const std::uint32_t deadline = makeDeadline(
        processClock().now(), static_cast<std::uint32_t>(ReplyTimeoutMs(timeouts_.ioMs)));
    int len = 0;
    for (;;) {
        const int have = static_cast<int>(pending_.size());
        if (len == 0 && have > 0) {
            // A result of 0 leaves len at 0, so reading goes on and the length is asked again on
            // the next round.
            len = klink::streamPacketLength(pending_.data(), have);
            if (len < 0) {
                NoteReceive(klink::parseErrorText(klink::kErrMalformed));
                pending_.clear();
                drainPending(socket_); // not a packet start: nothing after it can be trusted
                return 0;
            }
        }
        if (len > 0 && have >= len) break;
        pollfd p{socket_, POLLIN, 0};
        const int pr = ::poll(&p, 1, remainingMs(deadline));
        if (pr < 0 && errno == EINTR) continue;
        // A time-out or poll error returns 0 and keeps what was collected in pending_.
        if (pr <= 0) return 0;
        std::uint8_t chunk[klink::kMaxPacket];
        const ssize_t r = ::recv(socket_, chunk, sizeof chunk, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // recv returning 0 means the peer closed the connection.
        if (r <= 0) return 0;
        pending_.insert(pending_.end(), chunk, chunk + r);
    }
    const bool fits = len <= size; // never store beyond the caller's buffer
    if (!fits) NoteReceive("the reply is longer than its buffer");
    if (fits) std::memcpy(buffer, pending_.data(), static_cast<std::size_t>(len));
    // An oversized packet is still removed, so the next receive starts at the following packet.
    pending_.erase(pending_.begin(), pending_.begin() + len);
    return fits ? len : 0;
}

} // namespace lumivo
