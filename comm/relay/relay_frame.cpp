/*
 * Builds and checks device messages in the two relay reply layouts. layRelayFrame writes one
 * message in the Net or GPRS layout into a caller's buffer. readRelayFrame checks a received frame
 * against a device ID and copies out the reply bytes. The GPRS escape writes only the low four
 * bits of A5, AA or AE, and the reader ORs A0 back in, so the two round-trip.
 */
#include "comm/relay/relay_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumivo::comm::relay {

namespace {

constexpr std::uint8_t kStart = 0xA5, kEnd = 0xAE, kEscape = 0xAA;
constexpr std::size_t kNetIdBytes = 6;

// A5, AE and AA all share the high nibble A, which the escape pair drops and decoding restores.
bool needsEscape(std::uint8_t b) {
    return b == kStart || b == kEnd || b == kEscape;
}

} // namespace

long layRelayFrame(wire::Mode mode, std::string_view deviceId, std::span<const std::uint8_t> data,
                   std::span<std::uint8_t> out) {
    if (mode == wire::Mode::Net) {
        // Example: ID "123456789" with 3 data bytes gives L = 9 (09 00), then "123456", then the 3
        // bytes, 11 bytes in all.
        const std::size_t total = 2 + kNetIdBytes + data.size();
        if (total > out.size() || kNetIdBytes + data.size() > 0xFFFF) return -1;
        const std::size_t length = kNetIdBytes + data.size();
        out[0] = static_cast<std::uint8_t>(length & 0xFF);
        out[1] = static_cast<std::uint8_t>(length >> 8);
        for (std::size_t i = 0; i < kNetIdBytes; ++i)
            out[2 + i] = i < deviceId.size() ? static_cast<std::uint8_t>(deviceId[i]) : 0;
        if (!data.empty()) std::memcpy(out.data() + 2 + kNetIdBytes, data.data(), data.size());
        return static_cast<long>(total);
    }
    // The frame is sized before anything is written, so on -1 the output is untouched.
    const auto id = wire::bytesOf(deviceId);
    std::size_t total = 2;
    for (std::uint8_t b : id)
        total += needsEscape(b) ? 2u : 1u;
    for (std::uint8_t b : data)
        total += needsEscape(b) ? 2u : 1u;
    if (total > out.size()) return -1;
    std::size_t at = 0;
    out[at++] = kStart;
    const auto put = [&](std::uint8_t b) {
        if (needsEscape(b)) {
            out[at++] = kEscape;
            // Example: data byte A5 goes out as AA 05.
            out[at++] = static_cast<std::uint8_t>(b & 0x0F);
        } else {
            out[at++] = b;
        }
    };
    for (std::uint8_t b : id)
        put(b);
    for (std::uint8_t b : data)
        put(b);
    out[at++] = kEnd;
    return static_cast<long>(at);
}

long readRelayFrame(wire::Mode mode, std::span<const std::uint8_t> frame, std::string_view deviceId,
                    std::span<std::uint8_t> reply) {
    if (mode == wire::Mode::Net) {
        const std::size_t n = frame.size();
        // At least 11 bytes are needed: the length, six ID bytes, and byte 8 onward.
        if (n <= 10) return 0;
        const std::size_t length = frame[0] | std::size_t{frame[1]} << 8;
        if (deviceId.size() != kNetIdBytes ||
            std::memcmp(frame.data() + 2, deviceId.data(), kNetIdBytes) != 0)
            return 0;
        // n >= L + 2 guarantees that the L - 6 reply bytes starting at byte 8 lie inside the
        // frame.
        if (n < length + 2 || length < kNetIdBytes) return 0;
        if (frame[8] != 0x68 && frame[8] != 0xE8) return 0;
        const std::size_t replyLength = length - kNetIdBytes;
        if (replyLength > reply.size()) return 0;
        std::memcpy(reply.data(), frame.data() + 8, replyLength);
        return static_cast<long>(replyLength);
    }
    std::vector<std::uint8_t> decoded;
    decoded.reserve(frame.size());
    bool started = false, escape = false;
    for (std::uint8_t b : frame) {
        if (escape) {
            escape = false;
            // Example: AA 05 decodes back to A5.
            decoded.push_back(static_cast<std::uint8_t>((b & 0x0F) | 0xA0));
        } else if (b == kStart) {
            started = true;
            decoded.clear();
        } else if (!started) {
            continue;
        } else if (b == kEnd) {
            break;
        } else if (b == kEscape) {
            escape = true;
        } else {
            decoded.push_back(b);
        }
    }
    if (decoded.size() <= 6) return 0;
    std::size_t digits = 0;
    // Counts the leading ASCII digits, stopping at 20, as the device ID prefix.
    while (digits < decoded.size() && digits < 20 && decoded[digits] >= '0' &&
           decoded[digits] <= '9')
        ++digits;
    // Example: ID "12345" with decoded "12345" 01 02 gives the 2-byte reply 01 02.
    if (digits == 0 || digits != deviceId.size() ||
        std::memcmp(decoded.data(), deviceId.data(), digits) != 0)
        return 0;
    const std::size_t replyLength = decoded.size() - digits;
    if (replyLength > reply.size()) return 0;
    if (replyLength > 0) std::memcpy(reply.data(), decoded.data() + digits, replyLength);
    return static_cast<long>(replyLength);
}

} // namespace lumivo::comm::relay
