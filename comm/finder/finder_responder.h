#pragma once
// The controller's side of the device search: a UDP socket bound to one address that answers
// every search request with the controller's answer line. lumivo-sim runs one per simulator.
#include "base/file_access.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace lumivo {

class FinderResponder {
public:
    FinderResponder() = default;
    ~FinderResponder();
    FinderResponder(const FinderResponder&) = delete;
    FinderResponder& operator=(const FinderResponder&) = delete;

    // Binds address:port (port 0 = any free port) and answers on a thread of its own.
    Status start(const std::string& address, std::uint16_t port, std::string line);
    std::uint16_t port() const { return port_; }
    // Requests answered so far.
    std::uint64_t answered() const { return answered_; }
    void stop();

private:
    void serve();
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::string line_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> answered_{0};
    std::thread thread_;
};

} // namespace lumivo
