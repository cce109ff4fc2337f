#pragma once
// The PC side of the relay: log in to a lumivo-relay server, connect to controllers by device
// ID, send them request packets and receive their replies. One object is one login; use it from
// one thread at a time. Every call reports failure by its result and lastError(); nothing
// throws, and no call stores past the buffer it is given.
//
// What the relay API's numbered functions do, and the call that does it here:
//   1 log in (server IP, port, user, password)  -> login()
//   2 log out                                   -> logout()
//   3 connect to a device (ID)                  -> connectDevice()
//   4 disconnect from a device (ID)             -> disconnectDevice()
//   5 send (ID, mode 1 Net / 2 GPRS, bytes)     -> send()
//   6 receive (buffer, size)                    -> receive()
#include "base/file_access.h"
#include "comm/relay/tcp_link.h"
#include "comm/relay/wire.h"

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::comm::relay {

// One message a device sent.
struct DeviceMessage {
    std::string deviceId;
    std::vector<std::uint8_t> data;
};

// A server message as the client reads it.
struct ServerEvent {
    enum class Kind { Ok, Error, Data, DeviceGone, Other };
    Kind kind = Kind::Other;
    std::uint32_t seq = 0;
    wire::Type request{};               // Ok, Error: the request answered
    wire::ErrorCode code{};             // Error
    std::string_view text;              // Error: the server's text
    std::string_view deviceId;          // Data, DeviceGone
    std::span<const std::uint8_t> data; // Data
};
// Reads one frame from the server; false when its payload is malformed. The views point into
// the frame.
bool parseServerFrame(const wire::Frame& frame, ServerEvent& event);

class RelayClient {
public:
    // Time to wait for the server's answer to login, connect, disconnect and logout.
    static constexpr int kDefaultTimeoutMs = 10000;
    // Messages that arrived while a request waited for its answer and were not received yet;
    // beyond this the oldest are dropped (lastError says so).
    static constexpr std::size_t kInboxLimit = 256;

    RelayClient() = default;
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // 1: connects to serverIp:port (numeric address) and logs in. A client that is logged in
    // logs out first.
    bool login(std::string_view serverIp, std::uint16_t port, std::string_view user,
               std::string_view password, int timeoutMs = kDefaultTimeoutMs);
    // 2: logs out (telling the server when the link still stands) and closes the connection.
    void logout();
    bool loggedIn() const { return link_.isOpen() && loggedIn_; }

    // 3: becomes the device's only client. Fails when it is not registered, another client
    // holds it, or the user may not use it.
    bool connectDevice(std::string_view deviceId, int timeoutMs = kDefaultTimeoutMs);
    // 4: releases the device.
    bool disconnectDevice(std::string_view deviceId, int timeoutMs = kDefaultTimeoutMs);
    bool connectedTo(std::string_view deviceId) const { return devices_.count(deviceId) != 0; }

    // 5: sends one message (1 to wire::kMaxData bytes) to a connected device. The mode decides
    // how the device's replies are laid out by receive(). True when the bytes went out; a
    // device that left the server since is reported here once the client has heard of it.
    bool send(std::string_view deviceId, wire::Mode mode, std::span<const std::uint8_t> bytes);

    // 6: waits up to timeoutMs for the next message of any connected device and stores it in
    // `buffer` laid out as the relay frame of the mode last used to send to that device
    // (relay_frame.h). Returns its length, 0 when none came in time, -1 when the link failed or
    // the frame does not fit `buffer` (that message is dropped).
    long receive(std::span<std::uint8_t> buffer, int timeoutMs);
    // The same message unwrapped: 1 and `out` filled, 0 none in time, -1 link failed.
    int receiveMessage(DeviceMessage& out, int timeoutMs);

    const std::string& lastError() const { return lastError_; }

private:
    bool request(wire::Type type, std::span<const std::uint8_t> payload, int timeoutMs);
    // Reads and handles what the server sent within timeoutMs: 1 something came, 0 nothing,
    // -1 the link failed.
    int pumpOnce(int timeoutMs);
    void handle(const ServerEvent& e);
    void lost(std::string why);
    bool failWith(std::string why);

    TcpLink link_;
    wire::FrameReader reader_;
    bool loggedIn_ = false;
    std::uint32_t seq_ = 0;
    // The request waiting for its answer.
    std::uint32_t waitSeq_ = 0;
    bool answered_ = false;
    bool answerOk_ = false;
    std::string answerText_;
    std::map<std::string, bool, std::less<>> devices_;     // the devices connected to
    std::map<std::string, wire::Mode, std::less<>> modes_; // the mode last sent with, by ID
    std::deque<DeviceMessage> inbox_;
    std::string lastError_;
};

} // namespace lumivo::comm::relay
