/*
 * Builds and checks device-search datagrams. Both kinds share a 12-byte header: four magic bytes,
 * the version, the kind, two zero bytes and the nonce in little-endian order. An answer appends
 * the line after the header. ParseAnswer accepts only the nonce of the caller's own request, so
 * answers to other searches are ignored.
 */
#include "comm/finder/finder_wire.h"

#include <algorithm>

namespace lumivo::finder {

namespace {
constexpr std::array<std::uint8_t, 4> kMagic = {'L', 'V', 'F', 'D'};

void putHeader(std::uint8_t* out, std::uint8_t kind, std::uint32_t nonce) {
    std::copy(kMagic.begin(), kMagic.end(), out);
    out[4] = kVersion;
    out[5] = kind;
    out[6] = 0;
    out[7] = 0;
    // Low byte first: nonce 0x12345678 is written as 78 56 34 12 at bytes 8 to 11, and header
    // reads them back from byte 11 down.
    for (int i = 0; i < 4; ++i)
        out[8 + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
}

// The nonce when the datagram starts with our header of this kind.
std::optional<std::uint32_t> header(std::span<const std::uint8_t> d, std::uint8_t kind) {
    // Bytes 6 and 7 are not checked.
    if (d.size() < kHeaderSize || !std::equal(kMagic.begin(), kMagic.end(), d.begin()) ||
        d[4] != kVersion || d[5] != kind)
        return std::nullopt;
    std::uint32_t nonce = 0;
    for (int i = 3; i >= 0; --i)
        nonce = nonce << 8 | d[8 + static_cast<std::size_t>(i)];
    return nonce;
}
} // namespace

std::array<std::uint8_t, kHeaderSize> MakeRequest(std::uint32_t nonce) {
    std::array<std::uint8_t, kHeaderSize> r{};
    putHeader(r.data(), kKindRequest, nonce);
    return r;
}

std::optional<std::uint32_t> ParseRequest(std::span<const std::uint8_t> datagram) {
    return header(datagram, kKindRequest);
}

std::vector<std::uint8_t> MakeAnswer(std::uint32_t nonce, std::string_view line) {
    // At most 500 line bytes, so an answer datagram is at most 512 bytes.
    line = line.substr(0, kMaxLineSize);
    std::vector<std::uint8_t> a(kHeaderSize + line.size());
    putHeader(a.data(), kKindAnswer, nonce);
    std::copy(line.begin(), line.end(), a.begin() + static_cast<std::ptrdiff_t>(kHeaderSize));
    return a;
}

std::optional<std::string_view> ParseAnswer(std::span<const std::uint8_t> datagram,
                                            std::uint32_t nonce) {
    const auto got = header(datagram, kKindAnswer);
    if (!got || *got != nonce) return std::nullopt;
    // The returned view points into the datagram's bytes, so it is valid only as long as they are.
    const auto line = datagram.subspan(kHeaderSize);
    return std::string_view(reinterpret_cast<const char*>(line.data()),
                            std::min(line.size(), kMaxLineSize));
}

std::vector<std::uint8_t> AnswerDatagram(std::span<const std::uint8_t> datagram,
                                         std::string_view line) {
    const auto nonce = ParseRequest(datagram);
    if (!nonce) return {};
    return MakeAnswer(*nonce, line);
}

} // namespace lumivo::finder
