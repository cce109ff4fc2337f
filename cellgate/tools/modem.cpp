/*
 * Builds the byte frames a simulated modem sends (registration, escaped user data, control
 * replies) and runs the modem's TCP connection to the loopback address. A Modem is used as
 * connect, then registerAs, then sendData or write. poll reads what the data centre sends, appends
 * every byte to raw_ and passes the same bytes through the ModemDecoder into incoming_. The
 * decoder carries an open data escape across reads but ends any command at the end of each read,
 * so the way the peer's bytes arrive decides where commands are cut. The wait methods repeat poll
 * until a condition on that state holds or the time runs out.
 */
#include "cellgate/tools/modem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace lumivo::cellgate::sim {

// Binding to port 0 lets the kernel choose a port, which getsockname reads back before the socket
// is closed. Another process can take the port before the caller binds it.
std::uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Bytes 0-3 are the ID little-endian. Bytes 4-15 hold the identity, cut to 12 bytes and
// zero-padded. Bytes 16-19 hold extra little-endian, and byte 20 stays zero. ID 0x01020304 starts
// 04 03 02 01.
Bytes registration(std::uint32_t modemId, std::string_view identity, std::uint32_t extra) {
    Bytes r(21, 0);
    for (int i = 0; i < 4; ++i)
        r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(modemId >> (8 * i));
    for (std::size_t i = 0; i < 12 && i < identity.size(); ++i)
        r[4 + i] = static_cast<std::uint8_t>(identity[i]);
    for (int i = 0; i < 4; ++i)
        r[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(extra >> (8 * i));
    return r;
}

Bytes escaped(std::span<const std::uint8_t> data) {
    Bytes out;
    // The reservation only estimates the growth from escaping; push_back grows the buffer further
    // when needed.
    out.reserve(data.size() + data.size() / 8);
    for (std::uint8_t b : data) {
        // Input 41 FD FE gives 41 FD ED FD EE.
        if (b == 0xFD || b == 0xFE) {
            out.push_back(0xFD);
            out.push_back(b == 0xFD ? 0xED : 0xEE);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

Bytes controlReply(std::string_view text, std::uint8_t trailer) {
    // Five header bytes and two trailing bytes surround the text. "OK" with trailer 0 gives FD FD
    // 02 02 00 4F 4B 03 00.
    Bytes r(text.size() + 7);
    r[0] = 0xFD;
    r[1] = 0xFD;
    r[2] = 0x02;
    r[3] = static_cast<std::uint8_t>(text.size() & 0xFF);
    r[4] = static_cast<std::uint8_t>(text.size() >> 8);
    std::copy(text.begin(), text.end(), r.begin() + 5);
    r[r.size() - 2] = 0x03;
    r[r.size() - 1] = trailer;
    return r;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// In data, FD ED and FD EE decode to FD and FE. FD followed by any other byte except FE yields
// that byte alone, and a bare FE is dropped. FD FD opens a new command, whose bytes are kept
// exactly as they arrive, FD pairs included.
void ModemDecoder::feed(std::span<const std::uint8_t> bytes, Incoming& into) {
    for (std::uint8_t b : bytes) {
        if (escape_) {
            escape_ = false;
            if (b == 0xFD) {
                into.commands.emplace_back();
                inCommand_ = true;
                continue;
            }
            if (inCommand_) {
                // A command's bytes are not escaped.
                into.commands.back().push_back(0xFD);
                into.commands.back().push_back(b);
            } else if (b == 0xED || b == 0xEE) {
                into.data.push_back(b == 0xED ? 0xFD : 0xFE);
            } else if (b != 0xFE) {
                into.data.push_back(b);
            }
            continue;
        }
        if (b == 0xFD)
            escape_ = true;
        else if (inCommand_)
            into.commands.back().push_back(b);
        else if (b != 0xFE)
            into.data.push_back(b);
    }
    // A command read that ends in a single FD keeps that FD in the command instead of carrying the
    // escape into the next read.
    if (inCommand_ && escape_) {
        into.commands.back().push_back(0xFD);
        escape_ = false;
    }
    inCommand_ = false; // commands end with the read that carried them
}

Modem::~Modem() {
    close();
}

Modem::Modem(Modem&& other) noexcept {
    *this = std::move(other);
}

// Closes this modem's own socket first, then leaves the source with fd -1 so its destructor does
// not close the socket now held here.
Modem& Modem::operator=(Modem&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        peerClosed_ = other.peerClosed_;
        decoder_ = other.decoder_;
        incoming_ = std::move(other.incoming_);
        raw_ = std::move(other.raw_);
    }
    return *this;
}

bool Modem::connect(std::uint16_t port) {
    close();
    // SOCK_CLOEXEC keeps the socket out of child processes. The connect below blocks until it
    // succeeds or fails.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close();
        return false;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    peerClosed_ = false;
    return true;
}

// 10 bytes with chunk 4 go as sends of 4, 4 and 2 bytes; the inner loop resends the rest of a
// piece after a short send. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. Any
// error except EINTR, or a zero-byte send, returns false.
bool Modem::write(std::span<const std::uint8_t> bytes, std::size_t chunk) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = bytes.size() - done;
        if (chunk > 0 && n > chunk) n = chunk;
        std::size_t piece = 0;
        while (piece < n) {
            ssize_t w = ::send(fd_, bytes.data() + done + piece, n - piece, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            piece += static_cast<std::size_t>(w);
        }
        done += n;
    }
    return true;
}

bool Modem::registerAs(std::uint32_t modemId, std::string_view identity, std::uint32_t extra) {
    return write(registration(modemId, identity, extra));
}

bool Modem::sendData(std::span<const std::uint8_t> data, std::size_t chunk) {
    return write(escaped(data), chunk);
}

// A timeout or an interrupted poll returns true with nothing read. A recv of 0, or an error other
// than EAGAIN or EINTR, marks the peer closed, and every later call returns false without reading.
bool Modem::poll(int timeoutMs) {
    if (fd_ < 0 || peerClosed_) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) return true;
    std::uint8_t buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        peerClosed_ = true;
        return false;
    }
    if (n > 0) {
        std::span<const std::uint8_t> got(buf, static_cast<std::size_t>(n));
        raw_.insert(raw_.end(), got.begin(), got.end());
        decoder_.feed(got, incoming_);
    }
    return true;
}

namespace {
// The remaining time is recomputed on each pass, so the total wait stays within timeoutMs.
// Returning done() on exit counts a condition met by the last read.
template <typename Done> bool pollUntil(Modem& m, int timeoutMs, Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !m.poll(static_cast<int>(left))) return done();
    }
    return true;
}
} // namespace

bool Modem::waitData(std::size_t n, int timeoutMs) {
    return pollUntil(*this, timeoutMs, [&] { return incoming_.data.size() >= n; });
}

bool Modem::waitCommands(std::size_t n, int timeoutMs) {
    return pollUntil(*this, timeoutMs, [&] { return incoming_.commands.size() >= n; });
}

bool Modem::waitRaw(std::size_t n, int timeoutMs) {
    return pollUntil(*this, timeoutMs, [&] { return raw_.size() >= n; });
}

bool Modem::waitClosed(int timeoutMs) {
    // The result of pollUntil is ignored. peerClosed_ alone answers, so a close seen before this
    // call also returns true.
    pollUntil(*this, timeoutMs, [&] { return peerClosed_; });
    return peerClosed_;
}

void Modem::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Modem::abort() {
    if (fd_ < 0) return;
    // Linger on with a zero timeout makes close send a reset and discard unsent bytes.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

} // namespace lumivo::cellgate::sim
