#pragma once
// The device search: one request to each target address, answers collected until the time is
// up (or the caller has what it wants), the same answer counted once.
#include "base/file_access.h"
#include "comm/finder/finder_info.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

// Where the requests go. The product searches the LAN by the limited broadcast; several
// simulators on one machine are reached by unicast to their own 127.0.0.N.
struct FinderTarget {
    std::vector<std::uint32_t> addresses; // host order, each once
    std::uint16_t port = 0;
};
inline constexpr std::string_view kBroadcastSearchAddress = "255.255.255.255";
inline constexpr int kDefaultSearchTimeoutMs = 2000;
// A range may not name more addresses than this in all.
inline constexpr std::size_t kMaxSearchAddresses = 65536;

// "a.b.c.d", "a.b.c.d-e.f.g.h" (inclusive, ascending), comma-separated, blanks around items
// ignored. Repeated addresses are kept once, in the order first named.
Status ParseSearchAddresses(std::string_view text, std::vector<std::uint32_t>& out);
// The target from its settings texts: empty addresses = the limited broadcast; a port outside
// 1-65535 or a bad address list fails (out unchanged).
Status MakeFinderTarget(std::string_view addresses, long port, FinderTarget& out);
// True when every address is 127.x.x.x.
bool IsLoopbackOnly(const std::vector<std::uint32_t>& addresses);

// Called for each new answer; false ends the search at once.
using FinderFound = std::function<bool(const CFinderInfo&)>;

// Runs one search. Fails when no request could be sent at all; a target that cannot be
// reached only sends nothing. `cancel`, when given, ends the wait early once it is set.
Status RunDeviceSearch(const FinderTarget& target, int timeoutMs, const FinderFound& found,
                       const std::atomic<bool>* cancel = nullptr);

// Installs this search as the device search of the network route's device-ID lookup
// (comm/channel/route_services.h). `target` is asked at every lookup, so a changed setting
// counts at once; a target that fails to give addresses makes the lookup find nothing.
void InstallFinderDeviceSearch(std::function<FinderTarget()> target,
                               int timeoutMs = kDefaultSearchTimeoutMs);

} // namespace lumivo
