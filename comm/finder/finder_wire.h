#pragma once
// The device search on the wire (docs/protocol.md, "Device search"): a 12-byte UDP request
// carrying a nonce, answered by each controller with the same header, the echoed nonce and its
// answer line "IP\tMAC\tdeviceID".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumivo::finder {

inline constexpr std::uint16_t kDefaultPort = 5201;
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::uint8_t kKindRequest = 1;
inline constexpr std::uint8_t kKindAnswer = 2;
inline constexpr std::size_t kHeaderSize = 12;
// The answer line is cut there, so an answer fits one 512-byte datagram.
inline constexpr std::size_t kMaxLineSize = 500;

std::array<std::uint8_t, kHeaderSize> MakeRequest(std::uint32_t nonce);
// The nonce of a search request; nullopt for anything else.
std::optional<std::uint32_t> ParseRequest(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> MakeAnswer(std::uint32_t nonce, std::string_view line);
// The answer line of an answer to the request with this nonce; nullopt for anything else
// (another search's answer, a request, a damaged datagram).
std::optional<std::string_view> ParseAnswer(std::span<const std::uint8_t> datagram,
                                            std::uint32_t nonce);

// What a controller sends back for one received datagram: the answer, or nothing when the
// datagram is no search request.
std::vector<std::uint8_t> AnswerDatagram(std::span<const std::uint8_t> datagram,
                                         std::string_view line);

} // namespace lumivo::finder
