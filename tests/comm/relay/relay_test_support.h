/*
 * Builds relay wire frames by hand and turns a received byte stream back into frames, so tests can
 * speak the protocol byte for byte through a raw socket. Each builder fills a payload with wire's
 * put helpers and wraps it with frame(). framesOf runs a FrameReader over a whole buffer, copies
 * each frame into a Got, and can report whether the stream held nothing bad and ended on a frame
 * boundary.
 */
#pragma once
// Frames by hand for the relay tests: what a peer sends, and what it got back.
#include "comm/relay/wire.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::test::relay {

namespace wire = comm::relay::wire;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters only; no terminator is added.
inline Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The payload must be appended between beginFrame and endFrame, because endFrame finishes the
// header begun at the offset that beginFrame returned.
inline Bytes frame(wire::Type type, std::uint32_t seq, const Bytes& payload) {
    Bytes out;
    const std::size_t at = wire::beginFrame(out, type, seq);
    wire::putBytes(out, payload);
    wire::endFrame(out, at);
    return out;
}

// User name first, then password, each written by putText8.
inline Bytes loginFrame(std::string_view user, std::string_view password, std::uint32_t seq = 1) {
    Bytes p;
    wire::putText8(p, user);
    wire::putText8(p, password);
    return frame(wire::Type::Login, seq, p);
}

inline Bytes idFrame(wire::Type type, std::string_view id, std::uint32_t seq) {
    Bytes p;
    wire::putText8(p, id);
    return frame(type, seq, p);
}

// A client's data frame names its target: device ID, then one mode byte, then the data.
inline Bytes clientData(std::string_view id, const Bytes& data, std::uint32_t seq,
                        wire::Mode mode = wire::Mode::Net) {
    Bytes p;
    wire::putText8(p, id);
    wire::putU8(p, static_cast<std::uint8_t>(mode));
    wire::putBytes(p, data);
    return frame(wire::Type::Data, seq, p);
}

// A device's data frame is bare bytes, always with sequence number 0.
inline Bytes deviceData(const Bytes& data) {
    return frame(wire::Type::Data, 0, data);
}

// One frame received, with its payload copied.
struct Got {
    wire::Type type{};
    std::uint32_t seq = 0;
    Bytes payload;

    bool isOk() const { return type == wire::Type::Ok; }
    // The error code of an ERROR frame, else 0.
    int errorCode() const {
        if (type != wire::Type::Error || payload.size() < 3) return 0;
        return payload[1] | payload[2] << 8;
    }
};

// Feeds the stream in whatever amounts the reader accepts and drains every complete frame after
// each feed. A Bad result stops parsing with clean set to false. Once all input is fed, clean is
// true only if no partial frame is left buffered, so frames parsed before the bad point or the
// partial tail are still returned.
inline std::vector<Got> framesOf(const Bytes& stream, bool* clean = nullptr) {
    wire::FrameReader r;
    std::vector<Got> out;
    std::size_t at = 0;
    bool ok = true;
    while (at < stream.size() || r.buffered() > 0) {
        at += r.feed({stream.data() + at, stream.size() - at});
        wire::Frame f;
        auto next = r.next(f);
        while (next == wire::FrameReader::Next::Frame) {
            out.push_back({f.type, f.seq, Bytes(f.payload.begin(), f.payload.end())});
            next = r.next(f);
        }
        if (next == wire::FrameReader::Next::Bad) {
            ok = false;
            break;
        }
        if (at >= stream.size()) {
            ok = r.buffered() == 0;
            break;
        }
    }
    if (clean) *clean = ok;
    return out;
}

} // namespace lumivo::test::relay
