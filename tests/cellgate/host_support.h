#pragma once
// What the Cellgate tests need on the host's side: a free port, the last error's text, and
// waiting for records through the exported functions.
#include "cellgate/cellgate.h"
#include "cellgate/tools/modem.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumivo::cellgate::test {

using sim::freePort;

inline constexpr int kWaitSeconds = 10;

// Starts the service on a free port; 0 when that failed ten times.
inline std::uint16_t startOnFreePort() {
    for (int i = 0; i < 10; ++i) {
        std::uint16_t port = freePort();
        if (DSStartService(port) == 1) return port;
    }
    return 0;
}

inline std::string lastError() {
    char buf[101] = {};
    DSGetLastError(buf, 100);
    return buf;
}

inline std::optional<DSDataRecord> nextRecord(unsigned timeoutSeconds = kWaitSeconds) {
    DSDataRecord r{};
    if (DSGetNextData(&r, timeoutSeconds) != 1) return std::nullopt;
    return r;
}

// Polls cond every few milliseconds for up to kWaitSeconds.
template <typename Cond> bool eventually(Cond cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::optional<DSModemInfo> modemAt(std::uint32_t index) {
    DSModemInfo m{};
    if (DSGetModemByPosition(index, &m) != 1) return std::nullopt;
    return m;
}

} // namespace lumivo::cellgate::test
