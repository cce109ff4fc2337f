#pragma once
// The GPRS server module of the external-DTU route over Cellgate: a data centre started in this
// process, a reader thread that moves the current DTU's data into the receive buffer, and DTU
// IDs matched against the identity text the modems register with.
#include "comm/channel/route_services.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumivo::test {

class CellgateGprsModule final : public GprsServerModule {
public:
    static constexpr int kReceiveBytes = 1280;

    // Starts the data centre on port (every local address). Started() tells whether it runs.
    explicit CellgateGprsModule(std::uint16_t port);
    ~CellgateGprsModule() override; // ends the reader, then stops the data centre
    CellgateGprsModule(const CellgateGprsModule&) = delete;
    CellgateGprsModule& operator=(const CellgateGprsModule&) = delete;

    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    std::uint16_t Port() const { return port_; }

    bool IsOnline(const std::string& dtuId) override;
    void SetCurrentDtu(const std::string& dtuId) override;
    void ClearReceived() override;
    bool SendToCurrent(const std::uint8_t* bytes, int length) override;
    bool WaitDataArrived(int ms) override;
    int TakeReceived(std::uint8_t* buffer, int size) override;

private:
    // The modem ID of a connected modem registered with this identity text.
    static bool FindOnline(const std::string& dtuId, std::uint32_t& modemId);
    void ReadLoop();

    std::uint16_t port_;
    bool started_ = false;
    std::string error_;

    std::mutex lock_;
    std::condition_variable arrivedCv_;
    bool stop_ = false;                  // guarded by lock_
    bool arrived_ = false;               // guarded by lock_
    std::string current_;                // guarded by lock_
    std::uint32_t currentModem_ = 0;     // guarded by lock_; 0 = none
    bool haveCurrent_ = false;           // guarded by lock_
    std::vector<std::uint8_t> received_; // guarded by lock_; at most kReceiveBytes
    std::thread reader_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();

} // namespace lumivo::test
