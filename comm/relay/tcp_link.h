#pragma once
// A blocking TCP connection with time-outs on every wait, for the client side of the relay and
// the DTU transport. One thread may read while another writes; connect and close need the link
// to themselves. A failed read or write shuts the connection down but keeps the descriptor
// until close(), so a thread still using it never touches a reused descriptor.
#include "base/file_access.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumivo::comm::relay {

class TcpLink {
public:
    TcpLink() = default;
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Connects to a numeric IPv4 or IPv6 address within timeoutMs.
    Status connect(std::string_view ip, std::uint16_t port, int timeoutMs);
    bool isOpen() const { return fd_ >= 0 && !broken_.load(); }
    void close();

    // Writes every byte, waiting at most timeoutMs for the peer to take them.
    Status writeAll(std::span<const std::uint8_t> bytes, int timeoutMs);
    // Waits up to timeoutMs (0: no wait) for bytes: the count stored (at most into.size()),
    // 0 when none came in time, -1 when the connection ended or failed.
    long readSome(std::span<std::uint8_t> into, int timeoutMs);

private:
    void breakLink();

    int fd_ = -1;
    std::atomic<bool> broken_{false};
};

} // namespace lumivo::comm::relay
