// lumivo-relay forwarding between 1,000 client/device pairs, against the same pairs talking
// over direct loopback connections. In both cases one thread drives every client socket and
// another every device socket, through epoll: each client sends a request, its device answers
// it, and an iteration is done when every pair finished its round trips. The relay server runs in
// this process on a thread of its own. After the run the ratios relay/direct are printed, each
// computed from two medians: wall-clock time per round trip, and the process's CPU time per
// iteration.
#include "comm/relay/wire.h"
#include "relay/server.h"
#include "support/median_collector.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace wire = lumivo::comm::relay::wire;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRequestBytes = 256; // a typical controller request
constexpr std::size_t kReplyBytes = 64;
constexpr int kRounds = 5; // round trips per pair and iteration

void raiseDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool writeAll(int fd, const Bytes& b) {
    std::size_t at = 0;
    while (at < b.size()) {
        const ssize_t w = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (w <= 0) {
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        at += static_cast<std::size_t>(w);
    }
    return true;
}

bool readExactly(int fd, std::size_t n) {
    std::uint8_t buf[512];
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        const ssize_t r = ::recv(fd, buf, std::min(n, sizeof buf), 0);
        if (r <= 0) return false;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// What each side writes and how many bytes each side reads per round trip.
struct Traffic {
    std::vector<Bytes> requests; // per pair
    Bytes reply;
    std::size_t requestWire = 0; // bytes the device reads per request
    std::size_t replyWire = 0;   // bytes the client reads per reply
};

struct Pairs {
    std::vector<int> clients, devices;
    Traffic traffic;

    ~Pairs() {
        for (int fd : clients)
            ::close(fd);
        for (int fd : devices)
            ::close(fd);
    }

    // Runs kRounds round trips on every pair; false when a socket failed. The devices are
    // served on a thread of their own, as a controller is another program than the PC.
    bool run() {
        const std::size_t n = clients.size();
        bool devicesOk = true;
        std::thread devicesThread([&] {
            devicesOk = serve(devices, n * kRounds, traffic.requestWire,
                              [&](std::size_t i) { return writeAll(devices[i], traffic.reply); });
        });
        bool sent = true;
        for (std::size_t i = 0; i < n && sent; ++i)
            sent = writeAll(clients[i], traffic.requests[i]);
        std::vector<int> rounds(n, 0);
        // Without the requests the device thread gives up after its epoll time-out.
        const bool clientsOk =
            sent && serve(clients, n * kRounds, traffic.replyWire, [&](std::size_t i) {
                return ++rounds[i] == kRounds || writeAll(clients[i], traffic.requests[i]);
            });
        devicesThread.join();
        return clientsOk && devicesOk;
    }

private:
    // Reads from every socket until `messages` messages of `size` bytes came in all, calling
    // onMessage(socket index) for each.
    template <typename OnMessage>
    static bool serve(const std::vector<int>& fds, std::size_t messages, std::size_t size,
                      OnMessage onMessage) {
        const int ep = ::epoll_create1(0);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = i;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &e);
        }
        std::vector<std::size_t> got(fds.size(), 0);
        std::vector<epoll_event> events(512);
        std::uint8_t buf[65536];
        bool ok = true;
        while (messages > 0 && ok) {
            const int k = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 10000);
            if (k <= 0) ok = false;
            for (int e = 0; e < k && ok; ++e) {
                const std::size_t i = events[static_cast<std::size_t>(e)].data.u64;
                const ssize_t r = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
                if (r <= 0) {
                    ok = r < 0 && errno == EAGAIN;
                    continue;
                }
                got[i] += static_cast<std::size_t>(r);
                while (got[i] >= size && ok) {
                    got[i] -= size;
                    --messages;
                    ok = onMessage(i);
                }
            }
        }
        ::close(ep);
        return ok;
    }
};

// Clients and devices connected straight to each other.
bool directPairs(std::size_t n, Pairs& p) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 4096) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = connectTo(ntohs(a.sin_port));
        const int d = ::accept(listener, nullptr, nullptr);
        if (c < 0 || d < 0) return false;
        int one = 1;
        ::setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        p.clients.push_back(c);
        p.devices.push_back(d);
        p.traffic.requests.emplace_back(kRequestBytes, 0x68);
    }
    ::close(listener);
    p.traffic.reply = Bytes(kReplyBytes, 0xE8);
    p.traffic.requestWire = kRequestBytes;
    p.traffic.replyWire = kReplyBytes;
    return true;
}

Bytes frame(wire::Type type, std::uint32_t seq, const Bytes& payload) {
    Bytes out;
    const std::size_t at = wire::beginFrame(out, type, seq);
    wire::putBytes(out, payload);
    wire::endFrame(out, at);
    return out;
}

Bytes text8(std::string_view s) {
    Bytes b;
    wire::putText8(b, s);
    return b;
}

Bytes login() {
    Bytes p = text8("bench");
    wire::putText8(p, "pw");
    return frame(wire::Type::Login, 1, p);
}

// Clients and devices meeting at the relay server: devices register as B0000.., each client
// connects to its own device.
bool relayPairs(std::uint16_t port, std::size_t n, Pairs& p) {
    constexpr std::size_t kOkBytes = wire::kHeaderBytes + 1;
    for (std::size_t i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "B%04zu", i);
        const int d = connectTo(port);
        if (d < 0) return false;
        p.devices.push_back(d);
        Bytes hello = login();
        const Bytes reg = frame(wire::Type::Register, 2, text8(id));
        hello.insert(hello.end(), reg.begin(), reg.end());
        if (!writeAll(d, hello) || !readExactly(d, 2 * kOkBytes)) return false;
        const int c = connectTo(port);
        if (c < 0) return false;
        p.clients.push_back(c);
        hello = login();
        const Bytes con = frame(wire::Type::Connect, 2, text8(id));
        hello.insert(hello.end(), con.begin(), con.end());
        if (!writeAll(c, hello) || !readExactly(c, 2 * kOkBytes)) return false;
        // The device hears that a client connected.
        if (!readExactly(d, wire::kHeaderBytes)) return false;
        Bytes payload = text8(id);
        wire::putU8(payload, static_cast<std::uint8_t>(wire::Mode::Net));
        payload.insert(payload.end(), kRequestBytes, 0x68);
        p.traffic.requests.push_back(frame(wire::Type::Data, 3, payload));
    }
    p.traffic.reply = frame(wire::Type::Data, 0, Bytes(kReplyBytes, 0xE8));
    p.traffic.requestWire = wire::kHeaderBytes + 1 + kRequestBytes;
    p.traffic.replyWire = wire::kHeaderBytes + 1 + 5 + kReplyBytes;
    return true;
}

void BM_DirectLoopback(benchmark::State& state) {
    raiseDescriptorLimit();
    Pairs pairs;
    if (!directPairs(static_cast<std::size_t>(state.range(0)), pairs)) {
        state.SkipWithError("could not connect the pairs");
        return;
    }
    for (auto _ : state)
        if (!pairs.run()) {
            state.SkipWithError("a socket failed");
            return;
        }
    state.counters["round_trips"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)) * kRounds,
        benchmark::Counter::kIsRate);
}

void BM_RelayForwarding(benchmark::State& state) {
    raiseDescriptorLimit();
    lumivo::relay::UserTable users;
    users.add("bench", "pw");
    lumivo::relay::RelayServer server(std::move(users), {});
    if (!server.listen()) {
        state.SkipWithError("the relay server could not listen");
        return;
    }
    server.start();
    {
        Pairs pairs;
        if (!relayPairs(server.port(), static_cast<std::size_t>(state.range(0)), pairs)) {
            state.SkipWithError("could not connect the pairs through the relay");
        } else {
            for (auto _ : state)
                if (!pairs.run()) {
                    state.SkipWithError("a socket failed");
                    break;
                }
            state.counters["round_trips"] =
                benchmark::Counter(static_cast<double>(state.iterations()) *
                                       static_cast<double>(state.range(0)) * kRounds,
                                   benchmark::Counter::kIsRate);
        }
    }
    server.stop();
}

} // namespace

// Wall-clock time decides the iterations and the rate; the CPU column is the whole process's
// (the relay server's thread included), which varies less on a busy machine.
BENCHMARK(BM_DirectLoopback)
    ->Arg(1000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayForwarding)
    ->Arg(1000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lumivo::bench::MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Round trips per second of wall-clock time, median over the repetitions; the relay's time
    // per round trip over the direct one is the inverse ratio of the rates.
    const auto rate = [](const lumivo::bench::MedianCollector::Sample& s) {
        const auto it = s.counters.find("round_trips");
        return it == s.counters.end() ? 0.0 : it->second;
    };
    const double direct = reporter.median("BM_DirectLoopback/1000", rate);
    const double relay = reporter.median("BM_RelayForwarding/1000", rate);
    const double directCpu = reporter.median("BM_DirectLoopback/1000");
    const double relayCpu = reporter.median("BM_RelayForwarding/1000");
    if (direct > 0 && relay > 0 && directCpu > 0)
        std::printf("round trips per second, medians: direct %.0f, relay %.0f\n"
                    "relay/direct wall-clock time per round trip, ratio of medians: %.2f "
                    "(goal: at most 2)\n"
                    "relay/direct process CPU time per iteration, ratio of medians: %.2f\n",
                    direct, relay, direct / relay, relayCpu / directCpu);
    benchmark::Shutdown();
    return 0;
}
