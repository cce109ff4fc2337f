#pragma once
// The direct network route: one TCP connection per open channel, an entry of LinkTable.
#include "comm/channel/uni_comm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo {

// The process-wide table of network connections (256 entries). An entry is free when its IP is 0.
struct LinkEntry {
    bool active = false;
    int socket = -1;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    std::uint32_t errorTick = 0; // millisecond count of the last send failure
    std::uint32_t idCode = 0;
};
inline constexpr int kLinkTableSize = 256;
// A copy of entry i (for tests and diagnostics).
LinkEntry LinkTableEntry(int i);
int LinkTableEntriesInUse();

class CCommLan final : public CUniComm {
public:
    struct Timeouts {
        int settleMs = 50;    // pause before connecting and after
        int connectMs = 5000; // connect
        int ioMs = 45000;     // send and receive
    };
    CCommLan(std::uint32_t ip, std::uint16_t port, std::uint32_t idCode, std::string ftpUser,
             std::string ftpPassword);
    ~CCommLan() override;

    std::uint32_t GetIdCode() const override { return idCode_; }
    bool Open() override;
    void Close() override;
    std::string GetErrorText() const override;
    bool Send(const std::uint8_t* bytes, int length) override;
    int Receive(std::uint8_t* buffer, int size) override;

    void SetTimeouts(const Timeouts& t) { timeouts_ = t; }
    std::uint32_t Ip() const { return ip_; }
    std::uint16_t Port() const { return port_; }
    const std::string& FtpUser() const { return ftpUser_; }
    const std::string& FtpPassword() const { return ftpPassword_; }

private:
    void Release();
    std::uint32_t ip_;
    std::uint16_t port_;
    std::uint32_t idCode_;
    std::string ftpUser_, ftpPassword_;
    int entry_ = -1;
    int socket_ = -1;
    Timeouts timeouts_;
    std::vector<std::uint8_t> pending_; // received, not yet returned
};

} // namespace lumivo
