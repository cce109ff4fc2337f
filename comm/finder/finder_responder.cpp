/*
 * Runs the answering side of the device search. start binds a UDP socket and launches serve on its
 * own thread, which answers each request datagram with the stored line, sent only to the sender.
 * stop sets the flag, joins the thread and only then closes the socket. start calls stop first, so
 * calling it again replaces the old socket and thread.
 */
#include "comm/finder/finder_responder.h"

#include "comm/finder/finder_info.h"
#include "comm/finder/finder_wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo {

FinderResponder::~FinderResponder() {
    stop();
}

Status FinderResponder::start(const std::string& address, std::uint16_t port, std::string line) {
    stop();
    std::uint32_t ip = 0;
    if (!ReadIpv4(address, ip)) return Status::failure("not an IPv4 address: " + address);
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Status::failure(std::strerror(errno), errno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    // With port 0 the kernel picks a free port; getsockname reads it back into a, so port()
    // reports the real one.
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        const int e = errno;
        ::close(fd_);
        fd_ = -1;
        return Status::failure(
            "cannot bind UDP " + address + ":" + std::to_string(port) + ": " + std::strerror(e), e);
    }
    port_ = ntohs(a.sin_port);
    line_ = std::move(line);
    // Cleared before the thread starts, since the stop() at the top left it true.
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
    return Status::success();
}

void FinderResponder::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FinderResponder::serve() {
    std::uint8_t buffer[1500];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms timeout bounds how long stop() waits for the loop to see stop_; a timeout or
        // a poll error just loops again.
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        const auto answer = finder::AnswerDatagram(
            std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), line_);
        if (answer.empty()) continue;
        // The answer goes back where the request came from, and nowhere else.
        if (::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     len) > 0)
            ++answered_;
    }
}

} // namespace lumivo
