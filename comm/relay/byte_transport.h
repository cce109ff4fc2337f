#pragma once
// A controller's link to whoever talks to it, as a byte stream: the relay server (RelayDevice)
// or a GPRS data centre (DtuClient). A virtual controller serves its protocol through this.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lumivo::comm::relay {

class ByteTransport {
public:
    virtual ~ByteTransport() = default;

    // Sends every byte; false when the link failed (errorText() says why).
    virtual bool send(std::span<const std::uint8_t> bytes) = 0;
    // Waits up to timeoutMs for bytes and stores at most `size` of them in `buffer`: the count
    // stored, 0 when none came in time, -1 when the link ended. Bytes that did not fit stay
    // for the next call. One thread may receive while another sends.
    virtual int receive(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
    virtual std::string errorText() const = 0;
};

} // namespace lumivo::comm::relay
