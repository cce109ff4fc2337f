/*
 * Builds and parses relay frames: a 12-byte header (two magic bytes, version, type, a
 * little-endian 32-bit sequence number and a little-endian 32-bit payload length) followed by the
 * payload. A writer calls beginFrame, appends fields with the put* helpers, then calls endFrame to
 * patch the length into header offsets 8 to 11. A receiver fills FrameReader through space() and
 * commit(), or through feed(), then calls next() until it returns NeedMore. Each payload from
 * next() points into the reader's buffer, and a Cursor reads its fields with bounds checks.
 */
#include "comm/relay/wire.h"

#include <algorithm>
#include <cstring>

namespace lumivo::comm::relay::wire {

// Every enumerator has its own text. A value outside the enum, such as one cast from a received
// 16-bit field, falls through the switch to the generic text.
std::string_view errorText(ErrorCode code) {
    switch (code) {
    case ErrorCode::BadMessage:
        return "malformed message";
    case ErrorCode::BadVersion:
        return "unsupported protocol version";
    case ErrorCode::TooLarge:
        return "message too large";
    case ErrorCode::BadCredentials:
        return "wrong user name or password";
    case ErrorCode::TooManyFailures:
        return "too many failed logins";
    case ErrorCode::NotLoggedIn:
        return "not logged in";
    case ErrorCode::AlreadyLoggedIn:
        return "already logged in";
    case ErrorCode::WrongRole:
        return "operation not allowed for this kind of connection";
    case ErrorCode::NotAllowed:
        return "device not allowed for this user";
    case ErrorCode::NoSuchDevice:
        return "device not registered";
    case ErrorCode::DeviceBusy:
        return "device in use by another client";
    case ErrorCode::NotConnected:
        return "not connected to this device";
    case ErrorCode::ServerFull:
        return "server full";
    case ErrorCode::LoginTimeout:
        return "no login in time";
    case ErrorCode::Replaced:
        return "device registered again elsewhere";
    }
    return "unknown error";
}

// Reinterprets the characters as bytes without copying, so the span is valid only while the text's
// storage lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Returns the header's offset so endFrame can find it even when several frames share one buffer.
// Example: seq 0x01020304 is stored as bytes 04 03 02 01 at header offsets 4 to 7.
std::size_t beginFrame(std::vector<std::uint8_t>& out, Type type, std::uint32_t seq) {
    const std::size_t at = out.size();
    out.resize(at + kHeaderBytes);
    std::uint8_t* h = out.data() + at;
    h[0] = kMagic0;
    h[1] = kMagic1;
    h[2] = kVersion;
    h[3] = static_cast<std::uint8_t>(type);
    for (int i = 0; i < 4; ++i)
        h[4 + i] = static_cast<std::uint8_t>(seq >> (8 * i));
    std::memset(h + 8, 0, 4);
    return at;
}

void endFrame(std::vector<std::uint8_t>& out, std::size_t frameStart) {
    // The length counts everything appended after the header. endFrame must therefore follow the
    // frame's last put* call and come before another frame is begun in the same buffer.
    const auto length = static_cast<std::uint32_t>(out.size() - frameStart - kHeaderBytes);
    for (int i = 0; i < 4; ++i)
        out[frameStart + 8 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(length >> (8 * i));
}

void putU8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}

void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    // Little-endian, like the header fields: 0x1234 is appended as 34 12.
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putText8(std::vector<std::uint8_t>& out, std::string_view text) {
    // Cutting to 255 keeps the single length byte exact. A 300-byte text goes out as length 0xFF
    // followed by its first 255 bytes.
    if (text.size() > 255) text = text.substr(0, 255);
    out.push_back(static_cast<std::uint8_t>(text.size()));
    putBytes(out, bytesOf(text));
}

void putBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The buffer is sized once for one largest frame and never grows. A frame whose length passes the
// kMaxPayload check therefore always fits once compaction has moved it to the front.
FrameReader::FrameReader() : buffer_(kHeaderBytes + kMaxPayload) {}

// Moves the unread bytes to the front so that space() can offer the whole tail. When everything
// has been consumed it only resets both indexes. This is why a payload from next() becomes invalid
// after space() or feed().
void FrameReader::compact() {
    if (begin_ == 0) return;
    if (begin_ == end_) {
        begin_ = end_ = 0;
        return;
    }
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
}

std::span<std::uint8_t> FrameReader::space() {
    // A failed reader offers no room, so feed() then takes 0 bytes.
    if (failed_) return {};
    compact();
    return {buffer_.data() + end_, buffer_.size() - end_};
}

void FrameReader::commit(std::size_t n) {
    // The clamp keeps end_ inside the buffer even if a caller reports more bytes than space()
    // offered.
    end_ += std::min(n, buffer_.size() - end_);
}

// Bytes beyond the free room are not taken, so the caller must keep them and feed them again after
// next() has consumed frames. Example: feeding 10000 bytes into an empty reader takes 8262 (12 +
// 8250).
std::size_t FrameReader::feed(std::span<const std::uint8_t> bytes) {
    const std::span<std::uint8_t> room = space();
    const std::size_t n = std::min(room.size(), bytes.size());
    if (n > 0) std::memcpy(room.data(), bytes.data(), n);
    commit(n);
    return n;
}

FrameReader::Next FrameReader::next(Frame& frame) {
    if (failed_) return Next::Bad;
    const std::size_t have = end_ - begin_;
    const std::uint8_t* h = buffer_.data() + begin_;
    // Judge the header as soon as its bytes arrive, so garbage is refused without waiting.
    if (have >= 1 && h[0] != kMagic0) failed_ = true;
    // Each header byte is judged as soon as it has arrived. Once failed_ is set, every later call
    // returns Bad.
    if (have >= 2 && h[1] != kMagic1) failed_ = true;
    if (failed_) {
        failure_ = ErrorCode::BadMessage;
        return Next::Bad;
    }
    // The version is checked only after both magic bytes matched, so a foreign stream reports
    // BadMessage rather than BadVersion.
    if (have >= 3 && h[2] != kVersion) {
        failed_ = true;
        failure_ = ErrorCode::BadVersion;
        return Next::Bad;
    }
    if (have < kHeaderBytes) return Next::NeedMore;
    const std::uint32_t length = std::uint32_t{h[8]} | std::uint32_t{h[9]} << 8 |
                                 std::uint32_t{h[10]} << 16 | std::uint32_t{h[11]} << 24;
    // Without this limit a frame larger than the buffer would leave next() returning NeedMore
    // forever while space() stayed empty.
    if (length > kMaxPayload) {
        failed_ = true;
        failure_ = ErrorCode::TooLarge;
        return Next::Bad;
    }
    if (have < kHeaderBytes + length) return Next::NeedMore;
    // The type byte is cast as read; next() does not check it against Type's values.
    frame.type = static_cast<Type>(h[3]);
    frame.seq = std::uint32_t{h[4]} | std::uint32_t{h[5]} << 8 | std::uint32_t{h[6]} << 16 |
                std::uint32_t{h[7]} << 24;
    // The payload is a view into buffer_, not a copy.
    frame.payload = {h + kHeaderBytes, length};
    // Consumes the frame, so the next call starts at the following header.
    begin_ += kHeaderBytes + length;
    return Next::Frame;
}

// Once ok_ is false every read returns 0 or empty. A caller can read all fields and then check
// ok() once.
std::uint8_t Cursor::u8() {
    if (!ok_ || pos_ + 1 > bytes_.size()) {
        ok_ = false;
        return 0;
    }
    return bytes_[pos_++];
}

std::uint16_t Cursor::u16() {
    if (!ok_ || pos_ + 2 > bytes_.size()) {
        ok_ = false;
        return 0;
    }
    const auto v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
}

std::string_view Cursor::text8() {
    // If the length byte itself is missing, u8() has already cleared ok_.
    const std::size_t n = u8();
    if (!ok_ || pos_ + n > bytes_.size()) {
        ok_ = false;
        return {};
    }
    std::string_view t(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return t;
}

// Hands over all remaining bytes and moves to the end, so atEnd() is true afterwards.
std::span<const std::uint8_t> Cursor::rest() {
    if (!ok_) return {};
    auto r = bytes_.subspan(pos_);
    pos_ = bytes_.size();
    return r;
}

bool validDeviceId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    // The byte range also rejects every byte from 0x80 up, whether char is signed or not. Example:
    // "A-1" passes, and "a b" fails because of the space.
    return std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

} // namespace lumivo::comm::relay::wire
