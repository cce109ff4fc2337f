#pragma once
// The serial route (RS232/RS485) over termios. COM n (port index + 1) names a device by the
// rules of ResolveComPort.
#include "comm/channel/uni_comm.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace lumivo {

// The device of COM n: the environment variable LUMIVO_COMn, else the profile's mapping
// (SetSerialPortProfile), else the n-th device of /dev/serial/by-id, then /dev/ttyUSB*,
// /dev/ttyACM*, /dev/ttyS* in that order. "" when there is none.
std::string ResolveComPort(int n);
// The user's "[Serial] COMn=device" choices; set by the shell before channels are made.
void SetSerialPortProfile(std::map<int, std::string> comToDevice);

// Serial timing by baud.
int SerialTimeoutMs(std::uint32_t baud);    // read and write time-out
int SerialBlockDelayMs(std::uint32_t baud); // pause after an unacknowledged block
int SerialFastBlockSize(std::uint32_t baud);

// One serial port: settings "baud,8,N,1", time-outs, the open file, a 2048-byte read buffer.
class CRs232 {
public:
    CRs232() = default;
    ~CRs232();
    CRs232(const CRs232&) = delete;
    CRs232& operator=(const CRs232&) = delete;

    // Splits the settings at blanks, commas, tabs and newlines into baud, byte size, parity
    // (N O E M S) and stop bits (1 1.5 2). False when malformed.
    bool Configure(const std::string& device, const std::string& settings);
    void SetTimeouts(int readMs, int writeMs) {
        readTimeoutMs_ = readMs;
        writeTimeoutMs_ = writeMs;
    }
    bool Open();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Writes all bytes within the write time-out; the count written.
    int Write(const std::uint8_t* bytes, int length);
    // Returns at once with what has arrived, else waits up to the read time-out for the first
    // byte; 0 when nothing came. Reads at most 2048 bytes.
    int Read();
    const std::uint8_t* Buffer() const { return buf_; }
    std::uint32_t Baud() const { return baud_; }
    int ReadTimeoutMs() const { return readTimeoutMs_; }
    int OpenCount() const { return openCount_; }

private:
    std::string device_;
    std::uint32_t baud_ = 115200;
    int byteSize_ = 8, parity_ = 0, stopBits_ = 0;
    int readTimeoutMs_ = 600, writeTimeoutMs_ = 600;
    int fd_ = -1;
    int openCount_ = 0;
    std::uint8_t buf_[2048] = {};
};

class CCommRs232 final : public CUniComm {
public:
    CCommRs232(std::uint8_t screenId, std::uint8_t portIndex, std::uint32_t baud);
    ~CCommRs232() override;
    bool Open() override;
    void Close() override;
    std::string GetErrorText() const override;
    int GetFastBlockSize() const override { return SerialFastBlockSize(baud_); }
    bool NeedBlockAck() const override { return true; }
    bool Send(const std::uint8_t* bytes, int length) override;
    int Receive(std::uint8_t* buffer, int size) override;
    int GetBlockDelay() const override { return SerialBlockDelayMs(baud_); }

    std::uint8_t PortIndex() const { return portIndex_; }
    std::uint32_t Baud() const { return baud_; }
    const CRs232* Port() const { return port_.get(); }

private:
    std::uint8_t portIndex_;
    std::uint32_t baud_;
    std::unique_ptr<CRs232> port_;
};

} // namespace lumivo
