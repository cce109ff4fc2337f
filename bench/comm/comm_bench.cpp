// Upload speed against lumivo-sim's controller, each as a ratio to a ceiling measured or
// computed in the same run:
// - fast protocol over TCP: the protocol's own ceiling, block size / block delay (one 512-byte
//   block per 10 ms), so 1.0 means no time is lost beyond the pauses the protocol asks for;
// - sequential protocol over TCP: raw TCP round trips of the same request and reply sizes over
//   loopback, with nothing but a memcpy behind them;
// - both protocols over a pty held to 115200 baud by the simulator: the line rate (10 bits a
//   byte), so 1.0 means every bit time carries file bytes;
// - fast protocol over TCP with 5% of the blocks lost: against the clean fast upload.
// Times are wall times of one whole upload (manual time); ratios come from medians.
#include "comm/channel/comm_lan.h"
#include "comm/channel/disk_mng.h"
#include "comm/klink/wire.h"
#include "sim/controller.h"
#include "sim/transport.h"
#include "support/median_collector.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumivo;

namespace {

// 500,000 bytes is 977 blocks of 512 bytes (976.56 rounded up), so the fast protocol's ceiling is
// 9,770 ms.
constexpr std::size_t kTcpBytes = 500 * 1000;
// At 10 bits per byte, 100,000 bytes take about 8,681 ms at 115200 baud.
constexpr std::size_t kPtyBytes = 100 * 1000;
constexpr std::uint32_t kBaud = 115200;

// A temporary folder made with mkdtemp and removed, with everything in it, on destruction. file(n)
// writes one file per size and reuses it afterwards; its bytes come from an mt19937 seeded with 7,
// so every run uploads the same content.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char t[] = "/tmp/lumivo-comm-bench-XXXXXX";
        dir = ::mkdtemp(t);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path file(std::size_t n) {
        const auto p = dir / ("f" + std::to_string(n) + ".bin");
        if (!std::filesystem::exists(p)) {
            std::mt19937 g(7);
            std::string s(n, '\0');
            for (auto& c : s)
                c = static_cast<char>(g());
            std::ofstream(p, std::ios::binary) << s;
        }
        return p;
    }
};

// One scratch folder for the whole process, shared by the TCP and pty benchmarks and removed at
// static destruction after main returns.
Scratch& scratch() {
    static Scratch s;
    return s;
}

// Measures the wall time of SendFile whether or not it succeeds; a failure marks the benchmark
// with the uploader's last error, but the elapsed time is still returned.
double uploadMs(CA32DiskMng& d, const std::filesystem::path& file, benchmark::State& state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!d.SendFile(file, file.filename().string(), nullptr))
        state.SkipWithError(d.LastError().c_str());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void tcpUpload(benchmark::State& state, bool sequential, double lose) {
    sim::ControllerOptions o;
    o.store = scratch().dir / "store-tcp";
    o.faults.loseBlocks = lose;
    o.seed = 11;
    sim::SimController controller(o);
    sim::TcpServer server(controller);
    std::string why;
    if (!server.start(0, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const auto file = scratch().file(kTcpBytes);
    double ms = 0;
    for (auto _ : state) {
        tagLinkParam p;
        p.routeKind = kRouteNetwork;
        p.ip = 0x7F000001;
        p.port = server.port();
        CA32DiskMng d;
        d.Attach(p, 6);
        static_cast<CCommLan*>(d.Channel())->SetTimeouts({0, 2000, 5000});
        d.Channel()->SetReplyTimeoutMs(1000);
        d.SetUploadMode(sequential ? 0 : 2);
        ms = uploadMs(d, file, state);
        state.SetIterationTime(ms / 1000);
        state.counters["resent"] = d.ResentBlocks();
    }
    state.counters["ms"] = ms;
    // The fast protocol's own ceiling: one block per block delay.
    const double blocks = std::ceil(static_cast<double>(kTcpBytes) / 512.0);
    // 977 blocks times 10 ms gives 9,770 ms.
    state.counters["ceiling_ms"] = blocks * 10.0;
}

void BM_FastTcp(benchmark::State& s) {
    tcpUpload(s, false, 0);
}
void BM_FastTcpLost5(benchmark::State& s) {
    tcpUpload(s, false, 0.05);
}
void BM_SequentialTcp(benchmark::State& s) {
    tcpUpload(s, true, 0);
}

// The same exchanges as the sequential upload (a 532-byte request, a 20-byte reply, per 512
// bytes of file) on a plain loopback TCP connection whose peer only reads, copies and answers.
void BM_RawRoundTrips(benchmark::State& state) {
    // Binds loopback with port 0, so the kernel picks a free port, which getsockname then writes
    // back into `a` for the client's connect.
    const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
        state.SkipWithError("listen");
        return;
    }
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect");
        return;
    }
    // accept comes after connect because the single thread does both; the pending connection waits
    // in the backlog of 1 until then.
    const int server = ::accept(listenFd, nullptr, nullptr);
    // Without TCP_NODELAY, Nagle's algorithm could hold back the small replies and leave each
    // round trip waiting on delayed acknowledgements.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // (500,000 + 511) / 512 = 977 exchanges, one per block of the sequential upload.
    const int exchanges = static_cast<int>((kTcpBytes + 511) / 512);
    constexpr int kRequest = 512 + 4 + klink::kOverhead, kReply = 4 + klink::kOverhead;
    // The peer reads one full request, looping because TCP may split it, copies its first 512
    // bytes into `store` and sends a fixed reply. It returns on end of stream, on a read error or
    // on a short write.
    std::thread peer([&] {
        std::vector<char> in(kRequest), out(kReply, 1), store(kTcpBytes + 512);
        // The offset wraps modulo kTcpBytes: after 499,712 comes 224. The extra 512 bytes in
        // `store` leave room for the block written at 499,712.
        for (std::size_t at = 0;; at = (at + 512) % kTcpBytes) {
            int got = 0;
            while (got < kRequest) {
                const ssize_t r =
                    ::read(server, in.data() + got, static_cast<std::size_t>(kRequest - got));
                if (r <= 0) return;
                got += static_cast<int>(r);
            }
            std::memcpy(store.data() + at, in.data(), 512);
            if (::write(server, out.data(), kReply) != kReply) return;
        }
    });
    std::vector<char> req(kRequest, 2), rep(kReply);
    double ms = 0;
    // The 977 exchanges run strictly one at a time, each write followed by a wait for the whole
    // reply, as in the sequential upload.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < exchanges; ++i) {
            if (::write(client, req.data(), kRequest) != kRequest) break;
            int got = 0;
            while (got < kReply) {
                const ssize_t r =
                    ::read(client, rep.data() + got, static_cast<std::size_t>(kReply - got));
                if (r <= 0) break;
                got += static_cast<int>(r);
            }
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                 .count();
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ms"] = ms;
    ::shutdown(client, SHUT_RDWR);
    // The shutdown above makes the peer's read return 0, so the thread ends; without it this join
    // would wait forever.
    peer.join();
    ::close(client);
    ::close(server);
    ::close(listenFd);
}

// Same structure as tcpUpload, but over a pty the simulator holds to 115200 baud. LUMIVO_COM1 is
// set to the pty's slave path before any upload, replacing any value it already had.
void ptyUpload(benchmark::State& state, bool sequential) {
    sim::ControllerOptions o;
    o.store = scratch().dir / "store-pty";
    sim::SimController controller(o);
    sim::PtyServer server(controller);
    std::string why;
    if (!server.start(kBaud, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    ::setenv("LUMIVO_COM1", server.slavePath().c_str(), 1);
    const auto file = scratch().file(kPtyBytes);
    double ms = 0;
    for (auto _ : state) {
        tagLinkParam p;
        p.routeKind = kRouteSerial;
        p.baud = kBaud;
        CA32DiskMng d;
        d.Attach(p, 6);
        d.SetUploadMode(sequential ? 0 : 2);
        ms = uploadMs(d, file, state);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ms"] = ms;
    // 100,000 bytes × 10 bits × 1000 / 115,200 ≈ 8,681 ms, counting a start bit and a stop bit
    // around every 8 data bits.
    state.counters["line_ms"] = static_cast<double>(kPtyBytes) * 10.0 * 1000.0 / kBaud;
}

void BM_FastPty115200(benchmark::State& s) {
    ptyUpload(s, false);
}
void BM_SequentialPty115200(benchmark::State& s) {
    ptyUpload(s, true);
}

// Every benchmark below runs one upload per repetition, three times, under manual time, so its
// reported time is the upload's wall time and the summary can take medians of three.
BENCHMARK(BM_FastTcp)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastTcpLost5)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialTcp)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRoundTrips)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPty115200)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialPty115200)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The collector takes the reporter's place and keeps each repetition's counters. ms() returns the
// median of a benchmark's "ms" counter, or 0 when the counter is missing.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    auto ms = [&](const char* name) {
        return c.median(name, [](const lumivo::bench::MedianCollector::Sample& s) {
            const auto it = s.counters.find("ms");
            return it == s.counters.end() ? 0.0 : it->second;
        });
    };
    // The same formulas as the ceiling_ms and line_ms counters, recomputed here for the summary.
    const double ceiling = std::ceil(static_cast<double>(kTcpBytes) / 512.0) * 10.0;
    const double line = static_cast<double>(kPtyBytes) * 10.0 * 1000.0 / kBaud;
    std::printf("\nsummary (wall time of one upload, medians):\n");
    // Each summary line is printed only when the medians it divides by are positive, so a skipped
    // benchmark drops out instead of dividing by zero. With a fast median of 12,000 ms, for
    // example, the line shows 9,770 / 12,000 = 0.81.
    if (ms("BM_FastTcp") > 0)
        std::printf("  fast, TCP, %zu bytes: %8.0f ms, %.2f of the protocol ceiling (%.0f ms)\n",
                    kTcpBytes, ms("BM_FastTcp"), ceiling / ms("BM_FastTcp"), ceiling);
    if (ms("BM_FastTcpLost5") > 0 && ms("BM_FastTcp") > 0)
        std::printf("  fast, TCP, 5%% lost:  %8.0f ms, %.2fx the clean upload\n",
                    ms("BM_FastTcpLost5"), ms("BM_FastTcpLost5") / ms("BM_FastTcp"));
    // Raw over sequential: 1.0 means the protocol is as fast as bare round trips, and lower means
    // slower.
    if (ms("BM_SequentialTcp") > 0 && ms("BM_RawRoundTrips") > 0)
        std::printf("  sequential, TCP:     %8.0f ms, %.2f of raw round trips (%.0f ms)\n",
                    ms("BM_SequentialTcp"), ms("BM_RawRoundTrips") / ms("BM_SequentialTcp"),
                    ms("BM_RawRoundTrips"));
    if (ms("BM_FastPty115200") > 0)
        std::printf("  fast, pty 115200, %zu bytes: %8.0f ms, %.2f of the line rate (%.0f ms)\n",
                    kPtyBytes, ms("BM_FastPty115200"), line / ms("BM_FastPty115200"), line);
    if (ms("BM_SequentialPty115200") > 0)
        std::printf("  sequential, pty 115200:      %8.0f ms, %.2f of the line rate\n",
                    ms("BM_SequentialPty115200"), line / ms("BM_SequentialPty115200"));
    return 0;
}
