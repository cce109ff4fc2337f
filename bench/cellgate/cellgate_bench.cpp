// Cellgate under load: N modems on loopback each sending 1 KB messages, records taken with
// DSGetNextData, against a plain epoll receiver of the same bytes in the same run; and the
// memory a connected idle modem costs. The modems live in a forked process of their own, so
// 10,000 of them fit the descriptor limit beside the data centre's 10,000 sockets.
//
// Time is the wall time from the first message sent to the last byte taken. The CPU column is
// the CPU time of this whole process, so that it counts the library's own thread, which does
// most of Cellgate's work (the modems' process is not counted). The ratios to the plain
// receiver, vs_plain (throughput) and cpu_vs_plain, are put into the rows that hold medians:
// the median row with --benchmark_repetitions, or the single row without.
#include "cellgate/cellgate.h"
#include "cellgate/tools/modem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using lumivo::cellgate::sim::freePort;
using lumivo::cellgate::sim::Modem;

namespace {

constexpr std::size_t kMessageBytes = 1024;
constexpr std::size_t kRegistrationBytes = 21;

void raiseFileLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

// Heap bytes in use (RSS alone misses memory that an earlier run freed and this one reuses).
long heapBytes() {
    struct mallinfo2 m = ::mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The modems, in a child process driven over two pipes with one-line commands:
// "C port n" connects and registers n modems, "S m" has each send m messages, "Q" quits.
class ModemFarm {
public:
    ModemFarm() {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(down[1]);
            ::close(up[0]);
            serve(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }
    ~ModemFarm() {
        command("Q");
        ::waitpid(pid_, nullptr, 0);
        ::close(to_);
        ::close(from_);
    }
    // Sends a command and waits for the child's one-line answer.
    std::string command(const std::string& c) {
        std::string line = c + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        std::string answer;
        char ch;
        while (::read(from_, &ch, 1) == 1 && ch != '\n')
            answer += ch;
        return answer;
    }

private:
    static void serve(int in, int out) {
        raiseFileLimit();
        std::vector<Modem> modems;
        std::string message(kMessageBytes, 'x');
        for (std::size_t i = 0; i < message.size(); ++i)
            message[i] = static_cast<char>('a' + i % 26); // no byte needs escaping
        FILE* f = ::fdopen(in, "r");
        char line[128];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned port = 0, n = 0;
            std::string answer = "ok";
            if (std::sscanf(line, "C %u %u", &port, &n) == 2) {
                modems.clear();
                modems.resize(n);
                for (unsigned i = 0; i < n; ++i)
                    if (!modems[i].connect(static_cast<std::uint16_t>(port)) ||
                        !modems[i].registerAs(i + 1))
                        answer = "failed at " + std::to_string(i);
            } else if (std::sscanf(line, "S %u", &n) == 1) {
                auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(message.data()),
                                       message.size());
                for (unsigned k = 0; k < n; ++k)
                    for (auto& m : modems)
                        m.write(bytes);
            } else {
                break;
            }
            answer += "\n";
            if (::write(out, answer.data(), answer.size()) < 0) break;
        }
        modems.clear();
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// The baseline: one thread, epoll, 64 KB reads, nothing else done with the bytes.
class PlainReceiver {
public:
    explicit PlainReceiver(std::uint16_t port) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, SOMAXCONN); // as the data centre does
        ep_ = ::epoll_create1(0);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = listen_;
        ::epoll_ctl(ep_, EPOLL_CTL_ADD, listen_, &e);
    }
    ~PlainReceiver() {
        for (int fd : conns_)
            ::close(fd);
        ::close(listen_);
        ::close(ep_);
    }
    // Runs the loop until `bytes` more bytes have been read.
    void receive(std::size_t bytes) {
        std::size_t got = 0;
        epoll_event events[256];
        while (got < bytes) {
            int n = ::epoll_wait(ep_, events, 256, 1000);
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == listen_) {
                    int c;
                    while ((c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                        epoll_event e{};
                        e.events = EPOLLIN;
                        e.data.fd = c;
                        ::epoll_ctl(ep_, EPOLL_CTL_ADD, c, &e);
                        conns_.push_back(c);
                    }
                    continue;
                }
                ssize_t r = ::read(fd, buffer_, sizeof buffer_);
                if (r > 0) got += static_cast<std::size_t>(r);
            }
        }
    }

private:
    int listen_ = -1;
    int ep_ = -1;
    std::vector<int> conns_;
    char buffer_[65536];
};

void BM_PlainTcpReceive(benchmark::State& state) {
    const auto modems = static_cast<unsigned>(state.range(0));
    const auto messages = static_cast<unsigned>(state.range(1));
    raiseFileLimit();
    ModemFarm farm; // forked first: it keeps no copy of the receiver's sockets
    std::uint16_t port = freePort();
    PlainReceiver rx(port);
    std::thread connect(
        [&] { farm.command("C " + std::to_string(port) + " " + std::to_string(modems)); });
    rx.receive(modems * kRegistrationBytes);
    connect.join();
    const std::size_t bytes = std::size_t{modems} * messages * kMessageBytes;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::thread send([&] { farm.command("S " + std::to_string(messages)); });
        rx.receive(bytes);
        state.SetIterationTime(secondsSince(t0));
        send.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_CellgateReceive(benchmark::State& state) {
    const auto modems = static_cast<unsigned>(state.range(0));
    const auto messages = static_cast<unsigned>(state.range(1));
    raiseFileLimit();
    ModemFarm farm; // forked before the library's thread starts
    std::uint16_t port = freePort();
    if (DSStartService(port) != 1) {
        state.SkipWithError("DSStartService failed");
        return;
    }
    std::string answer = farm.command("C " + std::to_string(port) + " " + std::to_string(modems));
    while (DSGetModemCount() < static_cast<int>(modems))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t bytes = std::size_t{modems} * messages * kMessageBytes;
    std::size_t records = 0;
    double seconds = 0;
    DSDataRecord r;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::thread send([&] { farm.command("S " + std::to_string(messages)); });
        std::size_t got = 0;
        while (got < bytes && DSGetNextData(&r, 10) == 1) {
            got += r.length;
            ++records;
        }
        double elapsed = secondsSince(t0);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        send.join();
        if (got != bytes) {
            state.SkipWithError("bytes went missing");
            break;
        }
    }
    DSStopService();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["records_per_s"] = static_cast<double>(records) / seconds;
}

// Memory of the data centre per connected, registered, idle modem.
void BM_IdleModemMemory(benchmark::State& state) {
    const auto modems = static_cast<unsigned>(state.range(0));
    raiseFileLimit();
    for (auto _ : state) {
        ModemFarm farm;
        std::uint16_t port = freePort();
        if (DSStartService(port) != 1) {
            state.SkipWithError("DSStartService failed");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        long before = residentBytes();
        long heapBefore = heapBytes();
        auto t0 = std::chrono::steady_clock::now();
        std::string answer =
            farm.command("C " + std::to_string(port) + " " + std::to_string(modems));
        while (DSGetModemCount() < static_cast<int>(modems) &&
               std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double connectSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        long after = residentBytes();
        long heapAfter = heapBytes();
        state.counters["modems_registered"] = DSGetModemCount();
        state.counters["rss_per_modem"] =
            static_cast<double>(after - before) / static_cast<double>(modems);
        state.counters["heap_per_modem"] =
            static_cast<double>(heapAfter - heapBefore) / static_cast<double>(modems);
        state.counters["connect_s"] = connectSeconds;
        if (answer != "ok") state.SkipWithError(("modems could not connect: " + answer).c_str());
        DSStopService();
    }
}

// Console output with the ratios of Cellgate to the plain receiver, each computed from the two
// medians: Cellgate's median row gets them, or its only row when the runs are not repeated.
// The plain receiver runs first, so its median is known by then.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Counters as name=value: only the median rows carry the ratios.
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (Run& r : shown) {
            if (r.error_occurred || !holdsMedian(r)) continue;
            const Median m{counter(r, "bytes_per_second"), r.GetAdjustedCPUTime()};
            if (r.run_name.function_name == "BM_PlainTcpReceive") {
                plain_[r.run_name.args] = m;
            } else if (r.run_name.function_name == "BM_CellgateReceive") {
                auto it = plain_.find(r.run_name.args);
                if (it == plain_.end() || it->second.bytesPerSecond <= 0 || it->second.cpu <= 0)
                    continue;
                r.counters["vs_plain"] = m.bytesPerSecond / it->second.bytesPerSecond;
                r.counters["cpu_vs_plain"] = m.cpu / it->second.cpu;
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

private:
    struct Median {
        double bytesPerSecond;
        double cpu; // process CPU time per iteration; both benchmarks move the same bytes in one
    };
    static bool holdsMedian(const Run& r) {
        return r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : r.repetitions <= 1;
    }
    static double counter(const Run& r, const char* name) {
        auto it = r.counters.find(name);
        return it == r.counters.end() ? 0.0 : it->second.value;
    }
    std::map<std::string, Median> plain_; // by arguments ("10/1000")
};

} // namespace

BENCHMARK(BM_PlainTcpReceive)
    ->Args({10, 1000})
    ->Args({100, 100})
    ->Args({1000, 10})
    ->Args({10000, 1})
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellgateReceive)
    ->Args({10, 1000})
    ->Args({100, 100})
    ->Args({1000, 10})
    ->Args({10000, 1})
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleModemMemory)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
