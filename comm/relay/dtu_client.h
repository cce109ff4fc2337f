#pragma once
// The controller side of the external-DTU GPRS route: a GPRS DTU modem that connects to a data
// centre (such as libcellgate), registers with its modem ID and then carries the controller's
// bytes. The DTU byte protocol, modem side:
//   registration, once: u32 modem ID (little-endian), 12 identity bytes, u32 extra, one unused
//                        byte (21 bytes);
//   user data both ways: FD sent as FD ED and FE as FD EE; a lone FE carries nothing;
//   from the data centre, FD FD starts a control command that runs to the end of that read;
//   the modem answers it with FD FD 02, u16 length L (little-endian), L bytes of text beginning
//   with "OK" or "ERROR", 03, 00.
// The same codec lives inside Cellgate (cellgate/protocol.cpp, cellgate/tools/modem.cpp); it is
// repeated here because Cellgate is a separate deliverable that links nothing of Lumivo and
// Lumivo links nothing of it.
#include "base/file_access.h"
#include "comm/relay/byte_transport.h"
#include "comm/relay/tcp_link.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::comm::relay {

namespace dtu {

inline constexpr std::size_t kRegistrationBytes = 21;
inline constexpr std::size_t kIdentityBytes = 12;

std::array<std::uint8_t, kRegistrationBytes>
registration(std::uint32_t modemId, std::string_view identity, std::uint32_t extra);
void escapeAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
// FD FD 02 L text 03 00, with the text cut to 1452 bytes (what the data centre accepts).
std::vector<std::uint8_t> controlReply(std::string_view text);

// The modem's view of what the data centre sends: user data, and control commands. The escape
// state carries over from one read to the next; a command ends with the read that carried it.
class ModemDecoder {
public:
    struct Sink {
        virtual void onData(std::uint8_t b) = 0;
        virtual void onCommand(std::span<const std::uint8_t> command) = 0;

    protected:
        ~Sink() = default;
    };
    void feed(std::span<const std::uint8_t> bytes, Sink& sink);

private:
    bool escape_ = false;
    std::vector<std::uint8_t> command_;
};

} // namespace dtu

class DtuClient final : public ByteTransport {
public:
    // Answers one control command with the reply text (it should begin with "OK" or "ERROR").
    using ControlHandler = std::function<std::string(std::span<const std::uint8_t> command)>;

    DtuClient() = default;

    // Connects to dataCentreIp:port and registers. identity: at most 12 bytes (the DTU ID text
    // as the data centre shows it), zero-padded.
    Status open(std::string_view dataCentreIp, std::uint16_t port, std::uint32_t modemId,
                std::string_view identity, std::uint32_t extra = 0, int timeoutMs = 10000);
    void close();
    // The default answers every control command "OK".
    void setControlHandler(ControlHandler handler) { controlHandler_ = std::move(handler); }

    bool send(std::span<const std::uint8_t> bytes) override;
    // Control commands that arrive meanwhile are answered here, on the receiving thread.
    int receive(std::uint8_t* buffer, std::size_t size, int timeoutMs) override;
    std::string errorText() const override;

    // Control commands answered so far.
    unsigned commandsAnswered() const { return commands_; }

private:
    struct Collect;
    bool write(std::span<const std::uint8_t> bytes);
    void setError(std::string why);

    TcpLink link_;
    dtu::ModemDecoder decoder_;
    ControlHandler controlHandler_;
    std::mutex writeLock_;
    mutable std::mutex errorLock_;
    std::string error_;
    std::vector<std::uint8_t> pending_; // decoded bytes not yet handed out
    std::size_t pendingAt_ = 0;
    std::atomic<unsigned> commands_{0};
};

} // namespace lumivo::comm::relay
