#pragma once
// A simulated GPRS DTU modem over a blocking TCP socket to 127.0.0.1, for dtu-sim, the tests and
// the benchmarks. Talks the modem's side of the DTU protocol.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumivo::cellgate::sim {

using Bytes = std::vector<std::uint8_t>;

// The 21 registration bytes: the ID little-endian, 12 identity bytes, 4 more bytes, one unused.
Bytes registration(std::uint32_t modemId, std::string_view identity = "SIM-MODEM",
                   std::uint32_t extra = 0);
// User data with FD sent as FD ED and FE as FD EE.
Bytes escaped(std::span<const std::uint8_t> data);
// A control reply frame: FD FD 02 L(le16) text 03 trailer.
Bytes controlReply(std::string_view text, std::uint8_t trailer = 0);
Bytes bytesOf(std::string_view text);

// A loopback port that was free a moment ago (the kernel's choice for port 0).
std::uint16_t freePort();

// What the data centre sent, decoded from the modem's side: user data and control commands.
// A command is FD FD and everything after it up to the next FD FD or the end of the read.
struct Incoming {
    Bytes data;
    std::vector<Bytes> commands;
};

class ModemDecoder {
public:
    void feed(std::span<const std::uint8_t> bytes, Incoming& into);

private:
    bool escape_ = false;
    bool inCommand_ = false;
};

class Modem {
public:
    Modem() = default;
    ~Modem();
    Modem(Modem&& other) noexcept;
    Modem& operator=(Modem&& other) noexcept;
    Modem(const Modem&) = delete;
    Modem& operator=(const Modem&) = delete;

    // Connects to 127.0.0.1:port; false when the connection failed.
    bool connect(std::uint16_t port);
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes all bytes, in pieces of at most chunk bytes each written on its own (0: one write).
    bool write(std::span<const std::uint8_t> bytes, std::size_t chunk = 0);
    bool registerAs(std::uint32_t modemId, std::string_view identity = "SIM-MODEM",
                    std::uint32_t extra = 0);
    bool sendData(std::span<const std::uint8_t> data, std::size_t chunk = 0);

    // Reads what is available within timeoutMs into the decoded stream; false once the data
    // centre has closed the connection.
    bool poll(int timeoutMs);
    // Reads until the decoded data holds at least n bytes, the connection closes or timeoutMs
    // passes.
    bool waitData(std::size_t n, int timeoutMs);
    bool waitCommands(std::size_t n, int timeoutMs);
    bool waitRaw(std::size_t n, int timeoutMs);
    // True when the data centre closed the connection within timeoutMs.
    bool waitClosed(int timeoutMs);

    Incoming& incoming() { return incoming_; }
    const Bytes& raw() const { return raw_; }
    bool peerClosed() const { return peerClosed_; }

    void close();
    // Closes with a reset (unsent bytes discarded).
    void abort();

private:
    int fd_ = -1;
    bool peerClosed_ = false;
    ModemDecoder decoder_;
    Incoming incoming_;
    Bytes raw_;
};

} // namespace lumivo::cellgate::sim
