#pragma once
// The reply layouts of the relay routes: what the relay client's receive hands to a relay
// channel, and the channel's check of them.
//   Net (mode 1):  u16 L (little-endian) = 6 + n; 6 bytes of device ID (its first 6
//                  characters, zero-padded); the n bytes the device sent.
//   GPRS (mode 2): A5; the device ID's characters and the n bytes, each A5, AA or AE written as
//                  AA followed by (byte AND 0F); AE.
#include "comm/relay/wire.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumivo::comm::relay {

// Lays out one device message; returns the bytes stored, or -1 (nothing usable stored) when
// the frame would not fit `out`.
long layRelayFrame(wire::Mode mode, std::string_view deviceId, std::span<const std::uint8_t> data,
                   std::span<std::uint8_t> out);

// The relay channel's reading of a received frame: the reply bytes for deviceId copied to
// `reply`, or 0 when the frame is not one for this device (wrong ID, Net byte 8 neither 68 nor
// E8, too short) or the reply does not fit `reply`.
//   Net: n > 10; L from bytes 0-1; the ID in bytes 2-7 equals deviceId; n >= L + 2; byte 8 is
//        68 or E8; the reply is the L - 6 bytes from byte 8.
//   GPRS: decoded (bytes before the first A5 ignored, A5 restarts, AE ends, AA takes the next
//        byte as (byte AND 0F) OR A0) longer than 6; its leading decimal digits (at most 20)
//        equal deviceId; the reply is what follows them.
long readRelayFrame(wire::Mode mode, std::span<const std::uint8_t> frame, std::string_view deviceId,
                    std::span<std::uint8_t> reply);

} // namespace lumivo::comm::relay
