#pragma once
// The controller side of the relay: registers at a lumivo-relay server under a device ID and
// exchanges bytes with the one client connected to it. Each send() reaches the client as one
// message per wire::kMaxData bytes (the relay client hands each message over whole); each
// receive() returns bytes of one message only.
#include "base/file_access.h"
#include "comm/relay/byte_transport.h"
#include "comm/relay/tcp_link.h"
#include "comm/relay/wire.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::comm::relay {

class RelayDevice final : public ByteTransport {
public:
    RelayDevice() = default;

    // Connects to serverIp:port, logs in and registers as deviceId.
    Status open(std::string_view serverIp, std::uint16_t port, std::string_view user,
                std::string_view password, std::string_view deviceId, int timeoutMs = 10000);
    void close();

    bool send(std::span<const std::uint8_t> bytes) override;
    int receive(std::uint8_t* buffer, std::size_t size, int timeoutMs) override;
    std::string errorText() const override;

    // Whether a client is connected to this device now (as far as received so far).
    bool clientConnected() const { return clientConnected_; }
    // Counts the clients that connected so far; a new count means a new conversation.
    unsigned sessions() const { return sessions_; }
    // The mode byte the client sent the last received message with (1 Net, 2 GPRS).
    wire::Mode lastMode() const { return lastMode_; }

private:
    bool request(wire::Type type, std::span<const std::uint8_t> payload, int timeoutMs);
    void setError(std::string why);
    // Handles one frame; true when it carried data for the caller (kept in pending_).
    bool take(const wire::Frame& f);

    TcpLink link_;
    wire::FrameReader reader_;
    std::mutex writeLock_;
    mutable std::mutex errorLock_;
    std::string error_;
    std::vector<std::uint8_t> pending_; // the rest of the message being received
    std::size_t pendingAt_ = 0;
    std::atomic<bool> clientConnected_{false};
    std::atomic<unsigned> sessions_{0};
    wire::Mode lastMode_ = wire::Mode::Net;
    std::uint32_t seq_ = 0;
};

} // namespace lumivo::comm::relay
