// A device search answered by 200 controllers against one answered by one, on loopback: 200
// in-process responders (the simulator's own answering code) on 127.0.3.1-200 share a port.
// Each search stops once every expected answer is in, so the figure is the search's own cost
// (sending, collecting, parsing, de-duplicating), not its time-out. Ratios come from medians.
#include "comm/finder/device_search.h"
#include "comm/finder/finder_info.h"
#include "comm/finder/finder_responder.h"
#include "support/median_collector.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace lumivo;

namespace {

// Number of responders in the fleet, and also the number of answers that BM_Search200 waits for.
constexpr int kFleet = 200;

// Binds port 0 on the first responder's loopback address so the kernel picks a free UDP port
// there, reads the chosen port back, and closes the socket so the fleet can bind that port itself.
std::uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // In host order this is the same value that search() builds for responder 1 (0x7F000300 + 1),
    // so the port is free on the address the fleet starts with.
    a.sin_addr.s_addr = htonl(0x7F000301);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // getsockname fills sin_port in network byte order, hence the ntohs.
    return ntohs(a.sin_port);
}

// Holds all responders, each on its own loopback address and all sharing one port; error keeps the
// message of the last start that failed.
struct Fleet {
    // Member initializers run before the constructor body, so the port is chosen before any
    // responder starts.
    std::uint16_t port = freeUdpPort();
    std::vector<std::unique_ptr<FinderResponder>> responders;
    std::string error;
    Fleet() {
        for (int n = 1; n <= kFleet; ++n) {
            const std::string ip = "127.0.3." + std::to_string(n);
            auto r = std::make_unique<FinderResponder>();
            // Responder n answers with a line built from its own address, an identifier and a name
            // that both carry n, so every answer is distinct.
            const Status s = r->start(ip, port,
                                      FormatFinderLine({ip, "02-00-7F-00-03-" + std::to_string(n),
                                                        "LED-" + std::to_string(n)}));
            // A later failure overwrites an earlier message, and the responder is kept in the
            // vector either way.
            if (!s) error = s.error;
            responders.push_back(std::move(r));
        }
    }
};

// The function-local static is built on the first search, shared by both benchmarks, and keeps
// every responder running until the program exits.
Fleet& fleet() {
    static Fleet f;
    return f;
}

void search(benchmark::State& state, int answering) {
    Fleet& f = fleet();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    FinderTarget t;
    t.port = f.port;
    for (int n = 1; n <= answering; ++n)
        t.addresses.push_back(0x7F000300u + static_cast<std::uint32_t>(n));
    // Counts searches that returned before every expected answer arrived; they are still timed.
    std::size_t short_ = 0;
    double total = 0;
    for (auto _ : state) {
        int got = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const Status s =
            RunDeviceSearch(t, 10000, [&](const CFinderInfo&) { return ++got < answering; });
        const double sec =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!s) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        if (got < answering) ++short_;
        // With UseManualTime this wall time, not the measured CPU time, is what the benchmark
        // reports.
        state.SetIterationTime(sec);
        total += sec;
    }
    // The collector keeps CPU times; the wall time of a search goes in this counter.
    state.counters["us"] = total * 1e6 / static_cast<double>(state.iterations());
    state.counters["answers"] = answering;
    state.counters["short_searches"] = static_cast<double>(short_);
}

void BM_SearchOne(benchmark::State& s) {
    search(s, 1);
}
void BM_Search200(benchmark::State& s) {
    search(s, kFleet);
}

BENCHMARK(BM_SearchOne)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search200)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    // Median of the "us" counter across repetitions; a sample without that counter counts as 0.
    auto us = [&](const char* name) {
        return c.median(name, [](const lumivo::bench::MedianCollector::Sample& s) {
            const auto it = s.counters.find("us");
            return it == s.counters.end() ? 0.0 : it->second;
        });
    };
    const double one = us("BM_SearchOne");
    const double all = us("BM_Search200");
    // The summary is printed only when both medians are positive.
    if (one > 0 && all > 0) {
        std::printf("\nsummary (wall time of one search until every answer is in, medians):\n");
        std::printf("  1 controller:    %9.1f us\n", one);
        // Example: 50 us for one and 2000 us for 200 print 40.0 x one and 0.20 x one per
        // controller.
        std::printf("  %d controllers: %9.1f us = %.1f x one, %.2f x one per controller\n", kFleet,
                    all, all / one, all / one / kFleet);
    }
    return 0;
}
