/*
 * Implements the device side of the relay as a ByteTransport over a TcpLink using wire frames.
 * open() connects, then sends Login and Register through request(), which waits for the Ok or
 * Error frame carrying its sequence number. After that, send() cuts outgoing bytes into Data
 * frames, and receive() parses incoming frames with FrameReader and passes each one to take().
 * take() keeps one Data message's bytes in pending_, which receive() hands out before reading
 * further, and it tracks whether a client is connected.
 */
#include "comm/relay/relay_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lumivo::comm::relay {

using wire::Type;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWriteTimeoutMs = 10000;

int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

void RelayDevice::setError(std::string why) {
    std::lock_guard lock(errorLock_);
    error_ = std::move(why);
}

std::string RelayDevice::errorText() const {
    std::lock_guard lock(errorLock_);
    return error_;
}

Status RelayDevice::open(std::string_view serverIp, std::uint16_t port, std::string_view user,
                         std::string_view password, std::string_view deviceId, int timeoutMs) {
    close();
    if (!wire::validDeviceId(deviceId))
        return Status::failure("not a device ID: \"" + std::string(deviceId) + "\"");
    if (user.empty() || user.size() > wire::kMaxCredentialBytes ||
        password.size() > wire::kMaxCredentialBytes)
        return Status::failure("user name and password must be 1 to 64 and 0 to 64 bytes");
    if (Status s = link_.connect(serverIp, port, timeoutMs); !s) return s;
    std::vector<std::uint8_t> payload;
    wire::putText8(payload, user);
    wire::putText8(payload, password);
    // Register is sent only after Login succeeds; a failure of either falls through to the shared
    // cleanup below.
    if (request(Type::Login, payload, timeoutMs)) {
        payload.clear();
        wire::putText8(payload, deviceId);
        if (request(Type::Register, payload, timeoutMs)) return Status::success();
    }
    // close() clears the error text, so the reason is saved first and set again afterwards.
    const std::string why = errorText();
    close();
    setError(why);
    return Status::failure(why);
}

void RelayDevice::close() {
    link_.close();
    reader_ = wire::FrameReader{};
    pending_.clear();
    pendingAt_ = 0;
    clientConnected_ = false;
    setError({});
}

bool RelayDevice::request(Type type, std::span<const std::uint8_t> payload, int timeoutMs) {
    std::vector<std::uint8_t> frame;
    // Each request gets a new sequence number so that its answer can be told apart from other
    // frames.
    const std::uint32_t seq = ++seq_;
    const std::size_t at = wire::beginFrame(frame, type, seq);
    wire::putBytes(frame, payload);
    wire::endFrame(frame, at);
    if (Status s = link_.writeAll(frame, kWriteTimeoutMs); !s) {
        setError("relay server: " + s.error);
        return false;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        wire::Frame f;
        const auto next = reader_.next(f);
        if (next == wire::FrameReader::Next::Bad) {
            setError("the relay server sent a malformed message");
            return false;
        }
        if (next == wire::FrameReader::Next::Frame) {
            // Frames that are not the Ok or Error for this sequence number, Data frames included,
            // are skipped.
            if (f.seq != seq || (f.type != Type::Ok && f.type != Type::Error)) continue;
            if (f.type == Type::Ok) return true;
            wire::Cursor in(f.payload);
            // The payload's leading byte and u16 are read past, and the text after them becomes
            // the error.
            in.u8();
            in.u16();
            setError("relay server: " + std::string(in.text8()));
            return false;
        }
        // Reads straight into the reader's free space; commit() then tells the reader how many
        // bytes were stored.
        const long n = link_.readSome(reader_.space(), msLeft(end));
        if (n < 0) {
            setError("the relay server closed the connection");
            return false;
        }
        // A 0 from readSome here is taken to mean the deadline ran out.
        if (n == 0) {
            setError("the relay server did not answer in time");
            return false;
        }
        reader_.commit(static_cast<std::size_t>(n));
    }
}

bool RelayDevice::send(std::span<const std::uint8_t> bytes) {
    // The lock is held across all pieces, so the frames of one send are not interleaved with
    // another's.
    std::lock_guard lock(writeLock_);
    std::vector<std::uint8_t> frame;
    while (!bytes.empty()) {
        // Example: 2.5 × kMaxData bytes go out as three Data frames, the last one half size.
        const auto piece = bytes.first(std::min(bytes.size(), wire::kMaxData));
        bytes = bytes.subspan(piece.size());
        frame.clear();
        // Data frames carry sequence number 0; only requests number theirs.
        const std::size_t at = wire::beginFrame(frame, Type::Data, 0);
        wire::putBytes(frame, piece);
        wire::endFrame(frame, at);
        if (Status s = link_.writeAll(frame, kWriteTimeoutMs); !s) {
            setError("relay server: " + s.error);
            return false;
        }
    }
    return true;
}

bool RelayDevice::take(const wire::Frame& f) {
    switch (f.type) {
    case Type::Data: {
        wire::Cursor in(f.payload);
        const std::uint8_t mode = in.u8();
        const auto data = in.rest();
        // A frame whose cursor failed, or with no bytes after the mode byte, gives the caller
        // nothing.
        if (!in.ok() || data.empty()) return false;
        // Any mode byte other than GPRS is recorded as Net.
        lastMode_ = mode == static_cast<std::uint8_t>(wire::Mode::Gprs) ? wire::Mode::Gprs
                                                                        : wire::Mode::Net;
        // Replaces pending_ whole, because receive() calls take() only after the previous message
        // is fully handed out.
        pending_.assign(data.begin(), data.end());
        pendingAt_ = 0;
        return true;
    }
    case Type::PeerOpened:
    case Type::PeerClosed:
        // Whatever the previous client left unread is not for the next one.
        pending_.clear();
        pendingAt_ = 0;
        clientConnected_ = f.type == Type::PeerOpened;
        if (f.type == Type::PeerOpened) ++sessions_;
        return false;
    // An Error frame records its text but does not end receive(); reading goes on.
    case Type::Error: {
        wire::Cursor in(f.payload);
        in.u8();
        in.u16();
        setError("relay server: " + std::string(in.text8()));
        return false;
    }
    default:
        return false;
    }
}

int RelayDevice::receive(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (size == 0) return 0;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Bytes of the current message are handed out first, so one call never mixes two messages.
        if (pendingAt_ < pending_.size()) {
            const std::size_t n =
                std::min({size, pending_.size() - pendingAt_, std::size_t{0x7FFFFFFF}});
            std::memcpy(buffer, pending_.data() + pendingAt_, n);
            pendingAt_ += n;
            return static_cast<int>(n);
        }
        wire::Frame f;
        const auto next = reader_.next(f);
        if (next == wire::FrameReader::Next::Bad) {
            setError("the relay server sent a malformed message");
            return -1;
        }
        // A frame that carried no data leaves pending_ spent, so the loop looks for the next frame
        // or reads.
        if (next == wire::FrameReader::Next::Frame) {
            take(f);
            continue;
        }
        const int left = msLeft(end);
        const long n = link_.readSome(reader_.space(), left);
        if (n < 0) {
            if (errorText().empty()) setError("the relay server closed the connection");
            clientConnected_ = false;
            return -1;
        }
        if (n == 0) {
            // Only a spent deadline returns 0; an early empty read loops again.
            if (left == 0) return 0;
            continue;
        }
        reader_.commit(static_cast<std::size_t>(n));
    }
}

} // namespace lumivo::comm::relay
