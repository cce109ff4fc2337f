// The file store sync of a 50-file set against a pyftpdlib server on 127.0.0.1: a sync of the
// unchanged store (one log download per file, nothing sent) as a ratio to the first full upload
// into an empty store, measured in the same run. Wall times of one whole sync; ratios of medians.
#include "controller/store/store_sync.h"
#include "support/median_collector.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed to the spawned Python so that it sees the same variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumivo;

// 50 files of 100,000 bytes each, so the first upload moves 5,000,000 bytes.
constexpr int kFiles = 50;
constexpr std::size_t kFileBytes = 100000;

// Python server: it serves argv[1] as the root over FTP on a free loopback port and prints that
// port as its first stdout line. A daemon thread exits the process once stdin reaches end of file,
// which happens when World closes its pipe.
const char* const kServer = R"(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
a = DummyAuthorizer()
a.add_user('root', '947260', sys.argv[1], perm='elradfmwMT')
h = type('H', (FTPHandler,), {})
h.authorizer = a
s = FTPServer(('127.0.0.1', 0), h)
print(s.socket.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
s.serve_forever(handle_exit=False)
)";

// The server, the local set and the remote folder, made once for the run.
struct World {
    // dir is the temporary folder of the run; dat is the remote store under the server root, which
    // emptyRemote clears.
    fs::path dir;
    fs::path dat;
    pid_t pid = -1;
    int stdinPipe = -1;
    std::uint16_t port = 0;
    std::vector<store::SyncFile> files;

    World() {
        char t[] = "/tmp/lumivo-store-bench-XXXXXX";
        dir = ::mkdtemp(t);
        dat = dir / "root/home/root/vdisk/dat";
        fs::create_directories(dat);
        fs::create_directories(dir / "local");
        // A fixed seed, so every run writes the same random bytes, files 00010000.lpb through
        // 00010049.lpb.
        std::mt19937 g(7);
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "0001%04d.lpb", i);
            std::string bytes(kFileBytes, '\0');
            for (char& c : bytes)
                c = static_cast<char>(g());
            std::ofstream(dir / "local" / name, std::ios::binary) << bytes;
            files.push_back({dir / "local" / name, name});
        }
        int in[2], out[2];
        // O_CLOEXEC keeps the pipe ends out of the child. The dup2 actions then hand it stdin and
        // stdout. Returning here leaves port at 0, which the benchmark reports as a failed start.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string python = LUMIVO_BENCH_PYTHON, dashC = "-c", script = kServer,
                    root = (dir / "root").string();
        char* argv[] = {python.data(), dashC.data(), script.data(), root.data(), nullptr};
        // posix_spawn does not search PATH, so argv[0] has to be a usable path to the interpreter.
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // Keeping the write end open keeps the server alive until the destructor closes it.
        stdinPipe = in[1];
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        // Reads the port one byte at a time up to the newline, each wait bounded at 20 s. On
        // timeout, end of file or error, the line stays short and atoi gives 0.
        while (::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
    }
    // Closing stdin lets the script exit by itself. SIGTERM and waitpid then make sure the child
    // is gone and reaped before its root is removed.
    ~World() {
        ::close(stdinPipe);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void emptyRemote() const {
        std::error_code ec;
        fs::remove_all(dat, ec);
        fs::create_directories(dat, ec);
    }
    store::SyncReport sync() const {
        store::SyncTarget t;
        // The loopback address the server is bound to.
        t.ip = 0x7F000001;
        t.port = port;
        t.user = "root";
        t.password = "947260";
        return store::SyncFileStore(t, files);
    }
};

World& world() {
    static World w;
    return w;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration: the first upload into an empty store, then a sync of the unchanged store,
// back to back so both see the same load on the machine.
void BM_FirstUploadThenUnchanged(benchmark::State& state) {
    World& w = world();
    if (w.port == 0) {
        state.SkipWithError("pyftpdlib did not start");
        return;
    }
    // Sums over the iterations of one repetition, turned into per-iteration means after the loop.
    double first = 0, unchanged = 0;
    for (auto _ : state) {
        w.emptyRemote();
        auto t0 = std::chrono::steady_clock::now();
        const store::SyncReport up = w.sync();
        const double firstMs = msSince(t0);
        t0 = std::chrono::steady_clock::now();
        const store::SyncReport again = w.sync();
        const double unchangedMs = msSince(t0);
        // The first sync must upload all 50 files and the second must find all 50 unchanged.
        // Otherwise the two times are not the cases named in the summary.
        if (up.uploaded.size() != static_cast<std::size_t>(kFiles) ||
            again.unchanged.size() != static_cast<std::size_t>(kFiles)) {
            state.SkipWithError(("sync went wrong: " + up.error + again.error).c_str());
            return;
        }
        // The iteration's manual time is both syncs together; the split is kept only in the
        // counters.
        state.SetIterationTime((firstMs + unchangedMs) / 1000);
        first += firstMs;
        unchanged += unchangedMs;
    }
    // With Iterations(2), each counter is the mean of two syncs.
    const auto n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = first / n;
    state.counters["unchanged_ms"] = unchanged / n;
}

// Nine repetitions of two iterations each; main takes the median of the nine per-repetition means.
BENCHMARK(BM_FirstUploadThenUnchanged)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    // Median over repetitions of the named counter, or 0 if the benchmark did not run.
    auto ms = [&](const char* counter) {
        return c.median("BM_FirstUploadThenUnchanged",
                        [counter](const lumivo::bench::MedianCollector::Sample& s) {
                            const auto it = s.counters.find(counter);
                            return it == s.counters.end() ? 0.0 : it->second;
                        });
    };
    const double first = ms("first_ms"), unchanged = ms("unchanged_ms");
    std::printf("\nsummary (wall time of one sync of %d files of %zu bytes, medians):\n", kFiles,
                kFileBytes);
    // For example, first 800 ms and unchanged 40 ms print 0.050 of the first upload, 20.0x faster.
    if (first > 0 && unchanged > 0)
        std::printf("  first upload: %8.1f ms\n  unchanged:    %8.1f ms, %.3f of the first upload "
                    "(%.1fx faster)\n",
                    first, unchanged, unchanged / first, first / unchanged);
    return 0;
}
