/*
 * Turns address settings into a list of host-order IPv4 targets, then runs a UDP device search on
 * one socket. One request carrying a random nonce goes to every target address. Answers are read
 * between sends and then in a polling wait until the deadline passes, the cancel flag is set or
 * the callback returns false. Only answers that finder::ParseAnswer accepts for that nonce are
 * parsed, and each distinct answer reaches the callback once. InstallFinderDeviceSearch plugs this
 * search into the network route's device-ID lookup and asks for the target again at every lookup.
 */
#include "comm/finder/device_search.h"

#include "comm/channel/route_services.h"
#include "comm/finder/finder_wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo {

namespace {

// The text without blanks and tabs around it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

class Socket {
public:
    // The socket is opened in the constructor; on failure fd_ stays negative, so callers must
    // check fd() before using it, and the destructor closes only a valid descriptor.
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// One generator, seeded once, is shared by every search; the mutex serializes calls to it when
// searches run on more than one thread.
std::uint32_t makeNonce() {
    static std::mutex m;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard lock(m);
    return static_cast<std::uint32_t>(gen());
}

// Reads every datagram waiting on fd and reports new answers to our nonce. False when the
// caller asked to stop.
bool drain(int fd, std::uint32_t nonce, std::set<std::string>& seen, const FinderFound& found) {
    std::uint8_t buffer[1024];
    for (;;) {
        // MSG_DONTWAIT keeps drain from ever blocking: it returns as soon as the socket's queue is
        // empty.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return true; // nothing more for now (or an error report of a lost request)
        }
        const auto line = finder::ParseAnswer(
            std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), nonce);
        if (!line) continue;
        CFinderInfo info = ParseFinderLine(*line);
        // The key is the formatted answer line, so a controller that answers twice (say to the
        // broadcast and to its unicast address) is reported only the first time.
        if (!seen.insert(FormatFinderLine(info)).second) continue;
        if (!found(info)) return false;
    }
}

} // namespace

Status ParseSearchAddresses(std::string_view text, std::vector<std::uint32_t>& out) {
    std::vector<std::uint32_t> result;
    std::set<std::uint32_t> named;
    std::size_t total = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        const auto dash = item.find('-');
        std::uint32_t first = 0, last = 0;
        if (!ReadIpv4(trim(item.substr(0, dash)), first) ||
            (dash != std::string_view::npos && !ReadIpv4(trim(item.substr(dash + 1)), last)))
            return Status::failure("not an IPv4 address or range: \"" + std::string(item) + "\"");
        // A single address is treated as a one-address range.
        if (dash == std::string_view::npos) last = first;
        if (last < first)
            return Status::failure("range runs backwards: \"" + std::string(item) + "\"");
        total += static_cast<std::size_t>(last - first) + 1;
        if (total > kMaxSearchAddresses)
            return Status::failure("more than " + std::to_string(kMaxSearchAddresses) +
                                   " addresses to search");
        for (std::uint64_t a = first; a <= last; ++a)
            if (named.insert(static_cast<std::uint32_t>(a)).second)
                result.push_back(static_cast<std::uint32_t>(a));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    out = std::move(result);
    return Status::success();
}

Status MakeFinderTarget(std::string_view addresses, long port, FinderTarget& out) {
    if (port < 1 || port > 65535) return Status::failure("not a UDP port: " + std::to_string(port));
    FinderTarget t;
    t.port = static_cast<std::uint16_t>(port);
    // A blank or whitespace-only list means the limited broadcast.
    if (trim(addresses).empty()) addresses = kBroadcastSearchAddress;
    if (Status s = ParseSearchAddresses(addresses, t.addresses); !s) return s;
    // A safety belt for test machines: with this set, nothing leaves the loopback network.
    if (const char* only = std::getenv("LUMIVO_SEARCH_LOOPBACK_ONLY");
        only && *only && std::string_view(only) != "0" && !IsLoopbackOnly(t.addresses))
        return Status::failure("LUMIVO_SEARCH_LOOPBACK_ONLY is set: the search target must be "
                               "127.x.x.x addresses");
    out = std::move(t);
    return Status::success();
}

bool IsLoopbackOnly(const std::vector<std::uint32_t>& addresses) {
    for (std::uint32_t a : addresses)
        if (a >> 24 != 127) return false;
    return true;
}

Status RunDeviceSearch(const FinderTarget& target, int timeoutMs, const FinderFound& found,
                       const std::atomic<bool>* cancel) {
    if (target.addresses.empty()) return Status::failure("no address to search");
    if (target.port == 0) return Status::failure("no port to search on");
    Socket s;
    if (s.fd() < 0) return Status::failure(std::strerror(errno), errno);
    // Many controllers answer at once: room for their answers while we are still sending.
    const int rcvbuf = 1 << 20;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    // Broadcast permission is asked for only when the broadcast address is a target; if it is
    // refused, the whole search fails.
    for (std::uint32_t a : target.addresses)
        if (a == INADDR_BROADCAST) {
            const int on = 1;
            if (::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
                return Status::failure(std::strerror(errno), errno);
        }

    const std::uint32_t nonce = makeNonce();
    const auto request = finder::MakeRequest(nonce);
    // A negative time-out counts as 0: the requests are still sent and read between sends, but the
    // wait below ends at once.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::set<std::string> seen;
    std::size_t sent = 0;
    int lastError = 0;
    for (std::uint32_t a : target.addresses) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(target.port);
        to.sin_addr.s_addr = htonl(a);
        if (::sendto(s.fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) == static_cast<ssize_t>(request.size()))
            ++sent;
        else
            lastError = errno;
        // Read what has come so far, so a burst of answers does not overflow the buffer.
        if (!drain(s.fd(), nonce, seen, found)) return Status::success();
    }
    // The search fails only when no send succeeded; lastError is the errno of the last failed
    // send.
    if (sent == 0)
        return Status::failure(
            std::string("cannot send the search request: ") + std::strerror(lastError), lastError);
    for (;;) {
        // Cancel is checked only here in the wait, not during the sending loop.
        if (cancel && cancel->load()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{s.fd(), POLLIN, 0};
        // Short slices, so a cancel is seen soon.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (r < 0 && errno != EINTR) return Status::failure(std::strerror(errno), errno);
        if (r > 0 && !drain(s.fd(), nonce, seen, found)) break;
    }
    return Status::success();
}

// Failure from RunDeviceSearch becomes false for the lookup; each CFinderInfo is passed on as a
// FoundDevice with its IP, MAC and device ID.
void InstallFinderDeviceSearch(std::function<FinderTarget()> target, int timeoutMs) {
    InstallDeviceSearch([target = std::move(target),
                         timeoutMs](const std::function<bool(const FoundDevice&)>& found) {
        const FinderTarget t = target();
        return static_cast<bool>(RunDeviceSearch(t, timeoutMs, [&](const CFinderInfo& i) {
            return found(FoundDevice{i.ip, i.mac, i.deviceId});
        }));
    });
}

} // namespace lumivo
