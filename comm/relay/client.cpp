/*
 * Drives the relay server's framed protocol over one TcpLink. Login, logout, connect and
 * disconnect go through request(), which writes a frame with a fresh sequence number and pumps
 * incoming bytes until handle() sees the Ok or Error carrying that number. send() writes Data
 * frames without waiting for an answer. pumpOnce feeds the FrameReader and passes every complete,
 * parsed frame to handle(), which queues device data in inbox_ and forgets devices that left. A
 * failed link or malformed message goes through lost(), which closes the link and drops login and
 * device state.
 */
#include "comm/relay/client.h"

#include "comm/relay/relay_frame.h"

#include <chrono>
#include <cstring>

namespace lumivo::comm::relay {

using wire::Type;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds to the deadline, truncated and clamped at 0; callers treat 0 as time up.
int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

constexpr int kWriteTimeoutMs = 10000;

} // namespace

// Each known type must use up its payload exactly, except Data, whose bytes are the remainder and
// must hold 1 to kMaxData bytes. Unknown types parse as Other and are ignored rather than
// rejected. The views point into frame.payload, so handle() copies them before the reader's buffer
// is reused.
bool parseServerFrame(const wire::Frame& frame, ServerEvent& e) {
    e = ServerEvent{};
    e.seq = frame.seq;
    wire::Cursor in(frame.payload);
    switch (frame.type) {
    case Type::Ok:
        e.kind = ServerEvent::Kind::Ok;
        e.request = static_cast<Type>(in.u8());
        return in.ok() && in.atEnd();
    case Type::Error:
        e.kind = ServerEvent::Kind::Error;
        e.request = static_cast<Type>(in.u8());
        e.code = static_cast<wire::ErrorCode>(in.u16());
        e.text = in.text8();
        return in.ok() && in.atEnd();
    case Type::Data:
        e.kind = ServerEvent::Kind::Data;
        e.deviceId = in.text8();
        e.data = in.rest();
        return in.ok() && wire::validDeviceId(e.deviceId) && !e.data.empty() &&
               e.data.size() <= wire::kMaxData;
    case Type::DeviceGone:
        e.kind = ServerEvent::Kind::DeviceGone;
        e.deviceId = in.text8();
        return in.ok() && in.atEnd() && wire::validDeviceId(e.deviceId);
    default:
        e.kind = ServerEvent::Kind::Other;
        return true;
    }
}

// Returns false so callers can write return failWith(...).
bool RelayClient::failWith(std::string why) {
    lastError_ = std::move(why);
    return false;
}

void RelayClient::lost(std::string why) {
    link_.close();
    // A fresh reader drops any partial frame from the closed connection, so it cannot be joined to
    // the next connection's bytes.
    reader_ = wire::FrameReader{};
    loggedIn_ = false;
    devices_.clear();
    lastError_ = std::move(why);
}

bool RelayClient::login(std::string_view serverIp, std::uint16_t port, std::string_view user,
                        std::string_view password, int timeoutMs) {
    if (link_.isOpen()) logout();
    // lost({}) resets state and clears the previous error. Clearing the inbox keeps an earlier
    // session's messages from being delivered after this login.
    lost({});
    inbox_.clear();
    if (user.empty() || user.size() > wire::kMaxCredentialBytes ||
        password.size() > wire::kMaxCredentialBytes)
        return failWith("user name and password must be 1 to 64 and 0 to 64 bytes");
    if (Status s = link_.connect(serverIp, port, timeoutMs); !s) return failWith(s.error);
    std::vector<std::uint8_t> payload;
    wire::putText8(payload, user);
    wire::putText8(payload, password);
    if (!request(Type::Login, payload, timeoutMs)) {
        // request() left its reason in lastError_; it is passed to lost(), which sets lastError_
        // from its argument.
        const std::string why = lastError_;
        lost(why);
        return false;
    }
    loggedIn_ = true;
    return true;
}

void RelayClient::logout() {
    // Waits at most 2000 ms for the Logout answer. The connection is closed below either way,
    // keeping whatever error request() left.
    if (link_.isOpen() && loggedIn_) request(Type::Logout, {}, 2000);
    const std::string why = lastError_;
    lost(why);
}

bool RelayClient::connectDevice(std::string_view deviceId, int timeoutMs) {
    if (!loggedIn()) return failWith("not logged in to the relay server");
    if (!wire::validDeviceId(deviceId))
        return failWith("not a device ID: " + std::string(deviceId));
    std::vector<std::uint8_t> payload;
    wire::putText8(payload, deviceId);
    if (!request(Type::Connect, payload, timeoutMs)) return false;
    // Recorded only after the server's Ok, so send() refuses devices the server did not accept.
    devices_.emplace(deviceId, true);
    return true;
}

bool RelayClient::disconnectDevice(std::string_view deviceId, int timeoutMs) {
    if (!loggedIn()) return failWith("not logged in to the relay server");
    if (!wire::validDeviceId(deviceId))
        return failWith("not a device ID: " + std::string(deviceId));
    std::vector<std::uint8_t> payload;
    wire::putText8(payload, deviceId);
    const bool ok = request(Type::Disconnect, payload, timeoutMs);
    // Forgotten locally even when the request failed, so the device counts as released either way.
    if (const auto it = devices_.find(deviceId); it != devices_.end()) devices_.erase(it);
    return ok;
}

bool RelayClient::send(std::string_view deviceId, wire::Mode mode,
                       std::span<const std::uint8_t> bytes) {
    if (!loggedIn()) return failWith("not logged in to the relay server");
    if (bytes.empty() || bytes.size() > wire::kMaxData)
        return failWith("a message holds 1 to " + std::to_string(wire::kMaxData) + " bytes, not " +
                        std::to_string(bytes.size()));
    if (mode != wire::Mode::Net && mode != wire::Mode::Gprs) return failWith("unknown relay mode");
    // Take in what already arrived, so a device that has left is noticed before sending.
    if (pumpOnce(0) < 0) return false;
    if (devices_.count(deviceId) == 0)
        return failWith("not connected to device " + std::string(deviceId));
    std::vector<std::uint8_t> frame;
    frame.reserve(wire::kHeaderBytes + 2 + deviceId.size() + bytes.size());
    // Data frames are not awaited. A server Error for one arrives later with a seq other than
    // waitSeq_ and only sets lastError_.
    const std::size_t at = wire::beginFrame(frame, Type::Data, ++seq_);
    wire::putText8(frame, deviceId);
    wire::putU8(frame, static_cast<std::uint8_t>(mode));
    wire::putBytes(frame, bytes);
    wire::endFrame(frame, at);
    if (Status s = link_.writeAll(frame, kWriteTimeoutMs); !s) {
        lost("connection to the relay server lost: " + s.error);
        return false;
    }
    // Stored only after a successful write; receive() lays out this device's replies with it.
    if (const auto it = modes_.find(deviceId); it != modes_.end())
        it->second = mode;
    else
        modes_.emplace(deviceId, mode);
    return true;
}

long RelayClient::receive(std::span<std::uint8_t> buffer, int timeoutMs) {
    DeviceMessage m;
    const int got = receiveMessage(m, timeoutMs);
    if (got <= 0) return got;
    const auto it = modes_.find(m.deviceId);
    // A device that was never sent to gets its messages laid out as Net.
    const wire::Mode mode = it == modes_.end() ? wire::Mode::Net : it->second;
    const long n = layRelayFrame(mode, m.deviceId, m.data, buffer);
    // The message was already taken from the inbox, so a reply too large for buffer is lost.
    if (n < 0) {
        lastError_ = "a reply of " + std::to_string(m.data.size()) + " bytes from " + m.deviceId +
                     " does not fit a buffer of " + std::to_string(buffer.size()) + " bytes";
    }
    return n;
}

int RelayClient::receiveMessage(DeviceMessage& out, int timeoutMs) {
    // A negative timeout makes this a single poll.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The inbox is checked before the link, so messages queued before a failure are still
        // delivered.
        if (!inbox_.empty()) {
            out = std::move(inbox_.front());
            inbox_.pop_front();
            return 1;
        }
        if (!link_.isOpen()) {
            if (lastError_.empty()) lastError_ = "not logged in to the relay server";
            return -1;
        }
        const int left = msLeft(end);
        const int r = pumpOnce(left);
        if (r < 0) return -1;
        // Returns 0 only when a read with no time left brought nothing. A pump that handled frames
        // without queuing data loops and tries again.
        if (r == 0 && left == 0) return 0;
    }
}

int RelayClient::pumpOnce(int timeoutMs) {
    const std::span<std::uint8_t> space = reader_.space();
    const long n = link_.readSome(space, timeoutMs);
    if (n < 0) {
        lost("connection to the relay server lost");
        return -1;
    }
    if (n == 0) return 0;
    reader_.commit(static_cast<std::size_t>(n));
    wire::Frame f;
    // Every complete frame now buffered is handled. A framing error or a malformed payload drops
    // the connection, because later bytes can no longer be trusted to start a frame.
    for (;;) {
        const auto next = reader_.next(f);
        if (next == wire::FrameReader::Next::NeedMore) break;
        ServerEvent e;
        if (next == wire::FrameReader::Next::Bad || !parseServerFrame(f, e)) {
            lost("the relay server sent a malformed message");
            return -1;
        }
        handle(e);
    }
    return 1;
}

void RelayClient::handle(const ServerEvent& e) {
    switch (e.kind) {
    case ServerEvent::Kind::Ok:
    case ServerEvent::Kind::Error:
        // seq 0 never matches, since request() never waits on 0.
        if (e.seq != 0 && e.seq == waitSeq_) {
            answered_ = true;
            answerOk_ = e.kind == ServerEvent::Kind::Ok;
            answerText_ = std::string(e.text);
        } else if (e.kind == ServerEvent::Kind::Error) {
            // An error for an earlier DATA or one the server sends before closing.
            lastError_ = "relay server: " + std::string(e.text);
        }
        return;
    case ServerEvent::Kind::Data:
        // At kInboxLimit the oldest message is dropped to make room for the newest.
        if (inbox_.size() >= kInboxLimit) {
            inbox_.pop_front();
            lastError_ = "messages were dropped: nobody received them";
        }
        inbox_.push_back({std::string(e.deviceId), {e.data.begin(), e.data.end()}});
        return;
    case ServerEvent::Kind::DeviceGone:
        // Messages from that device already in the inbox stay there.
        if (const auto it = devices_.find(e.deviceId); it != devices_.end()) devices_.erase(it);
        lastError_ = "device " + std::string(e.deviceId) + " left the relay server";
        return;
    case ServerEvent::Kind::Other:
        return;
    }
}

bool RelayClient::request(Type type, std::span<const std::uint8_t> payload, int timeoutMs) {
    std::vector<std::uint8_t> frame;
    waitSeq_ = ++seq_;
    if (waitSeq_ == 0) waitSeq_ = ++seq_; // 0 marks messages that answer no request
    const std::size_t at = wire::beginFrame(frame, type, waitSeq_);
    wire::putBytes(frame, payload);
    wire::endFrame(frame, at);
    // Reset before the write, so the loop below waits for this request's answer and not a flag
    // left from the previous one.
    answered_ = false;
    if (Status s = link_.writeAll(frame, kWriteTimeoutMs); !s) {
        lost("connection to the relay server lost: " + s.error);
        return false;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (!answered_) {
        const int left = msLeft(end);
        if (left == 0) {
            // A late answer would be taken for the next request's: start over instead.
            lost("the relay server did not answer in time");
            return false;
        }
        if (pumpOnce(left) < 0) return false;
    }
    // Cleared so that later Ok or Error frames match no request.
    waitSeq_ = 0;
    // answerText_ holds the server's text from the Error; an Ok leaves it empty.
    if (!answerOk_) return failWith("relay server: " + answerText_);
    return true;
}

} // namespace lumivo::comm::relay
