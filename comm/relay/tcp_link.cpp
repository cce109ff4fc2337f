/*
 * Implements TcpLink on a nonblocking POSIX socket, turning each wait into a poll() bounded by the
 * time remaining. connect() parses a numeric address and completes the connection within the
 * time-out. writeAll() and readSome() loop over partial transfers, EINTR and EAGAIN. A failure in
 * either calls breakLink(), which marks the link broken and shuts the socket down once, while only
 * close() releases the descriptor.
 */
#include "comm/relay/tcp_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::comm::relay {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

TcpLink::~TcpLink() {
    close();
}

void TcpLink::close() {
    // Resetting broken_ lets the same object connect again.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    broken_ = false;
}

void TcpLink::breakLink() {
    // exchange makes only the first failing caller shut the socket down, even when reader and
    // writer fail together.
    if (!broken_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
}

Status TcpLink::connect(std::string_view ip, std::uint16_t port, int timeoutMs) {
    close();
    const std::string host(ip);
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    // IPv4 is tried first, and anything in neither numeric form is refused; no name lookup is
    // done.
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        addrLen = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        addrLen = sizeof *v6;
    } else {
        return Status::failure("not a numeric IP address: " + host);
    }
    const std::string where = host + ":" + std::to_string(port);
    // Nonblocking, so the connect and every transfer can be bounded with poll().
    fd_ = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return Status::failure("socket: " + std::string(std::strerror(errno)), errno);
    int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), addrLen);
    // EINPROGRESS is the usual nonblocking result; the outcome is read from SO_ERROR once the
    // socket turns writable.
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd_, POLLOUT, 0};
        r = ::poll(&p, 1, timeoutMs);
        if (r == 0) {
            close();
            return Status::failure("no connection to " + where + " in time", ETIMEDOUT);
        }
        int err = 0;
        socklen_t len = sizeof err;
        // If poll or getsockopt fails, errno is used as the error instead.
        if (r < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        r = err == 0 ? 0 : -1;
        errno = err;
    }
    if (r != 0) {
        const int err = errno;
        close();
        return Status::failure("cannot connect to " + where + ": " + std::strerror(err), err);
    }
    // Disables Nagle's algorithm so that small frames go out without delay.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return Status::success();
}

Status TcpLink::writeAll(std::span<const std::uint8_t> bytes, int timeoutMs) {
    if (!isOpen()) return Status::failure("not connected");
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            const int left = msLeft(end);
            // The deadline covers the whole write, not each wait.
            if (left == 0 || ::poll(&p, 1, left) == 0) {
                // Part of a frame may be out: the stream cannot be trusted any more.
                breakLink();
                return Status::failure("the peer took no data in time", ETIMEDOUT);
            }
            continue;
        }
        const int err = errno;
        breakLink();
        return Status::failure("connection lost: " + std::string(std::strerror(err)), err);
    }
    return Status::success();
}

long TcpLink::readSome(std::span<std::uint8_t> into, int timeoutMs) {
    if (!isOpen()) return -1;
    if (into.empty()) return 0;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
        if (n > 0) return static_cast<long>(n);
        // recv returning 0 means the peer closed its side.
        if (n == 0) {
            breakLink();
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            breakLink();
            return -1;
        }
        const int left = msLeft(end);
        if (left == 0) return 0;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r == 0) return 0;
        // An interrupted poll loops back to recv with the remaining time.
        if (r < 0 && errno != EINTR) {
            breakLink();
            return -1;
        }
    }
}

} // namespace lumivo::comm::relay
