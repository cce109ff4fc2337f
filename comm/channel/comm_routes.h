#pragma once
// The external-DTU GPRS route and the relay routes, over the installed services of
// route_services.h.
#include "comm/channel/uni_comm.h"

#include <string>

namespace lumivo {

class CCommHdGprs final : public CUniComm {
public:
    static constexpr int kMaxPacket = 1200;
    explicit CCommHdGprs(std::string dtuId);
    ~CCommHdGprs() override;
    bool Open() override;
    void Close() override;
    std::string GetErrorText() const override;
    bool Send(const std::uint8_t* bytes, int length) override;
    int Receive(std::uint8_t* buffer, int size) override;

private:
    std::string dtuId_;
};

class CCommVxSrv final : public CUniComm {
public:
    // mode 1 Net (route 3), 2 GPRS (route 4)
    CCommVxSrv(int mode, std::uint32_t serverIp, std::uint16_t port, std::string deviceId,
               std::string user, std::string password);
    ~CCommVxSrv() override;
    void SetLinkParam(klink::Link* handle) override;
    bool Open() override;
    void Close() override;
    std::string GetErrorText() const override;
    int GetBlockSize() const override { return 1000; }
    int GetFastBlockSize() const override { return 1000; }
    bool Send(const std::uint8_t* bytes, int length) override;
    int Receive(std::uint8_t* buffer, int size) override;
    int GetBlockDelay() const override { return mode_ == 1 ? 26 : 500; }
    int State() const { return state_; }

private:
    int mode_;
    std::uint32_t serverIp_;
    std::uint16_t port_;
    std::string deviceId_, user_, password_;
    int state_ = 0; // 0 closed, 1 logged in, 3 connected to the device
};

// Mode 1 (Net) relay reply: [u16 LE L][6-byte ID][reply]. Copies the reply (never beyond cap)
// when the ID matches, n >= L + 2 and its first byte is E8 or 68; else 0.
int ExtractRelayNetReply(const std::uint8_t* in, int n, const std::string& deviceId,
                         std::uint8_t* out, int cap);
// Mode 2 (GPRS) relay reply: decodes the relay framing, takes the leading decimal digits (at most
// 20) as the device ID; when it equals deviceId, the bytes after them are the reply. Else 0.
int ExtractRelayGprsReply(const std::uint8_t* in, int n, const std::string& deviceId,
                          std::uint8_t* out, int cap);

} // namespace lumivo
