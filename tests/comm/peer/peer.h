#pragma once
// Stand-ins for a controller in tests: a peer on a real 127.0.0.1 socket or a real pty that
// answers each request with bytes the test chooses (usually the simulator's own answer, bent),
// and a lumivo-sim process whose first output line names where it serves.
#include "comm/klink/wire.h"
#include "sim/controller.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn, so the child inherits the test's environment.
extern char** environ;

namespace lumivo::test {

using Bytes = std::vector<std::uint8_t>;

// One write within a reply; pauseMsBefore delays it, which lets a script split a reply or answer
// late.
struct Chunk {
    Bytes bytes;
    int pauseMsBefore = 0;
};
// What to send back for one request (the unframed request packet); empty = stay silent.
using Script = std::function<std::vector<Chunk>(const Bytes& request)>;

class ScriptedPeer {
public:
    enum class Kind { Tcp, Pty };

    // Binding a zeroed address, and so port 0, lets the kernel choose a free port, which
    // getsockname then reads back.
    ScriptedPeer(Kind kind, Script script) : kind_(kind), script_(std::move(script)) {
        if (kind == Kind::Tcp) {
            listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::listen(listen_, 16);
            socklen_t len = sizeof a;
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        } else {
            // The slave side is opened here and held for the peer's lifetime; it is put in raw
            // mode so the terminal layer neither echoes bytes nor translates ones such as 0x0D.
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt(master_);
            ::unlockpt(master_);
            char name[128] = {};
            ::ptsname_r(master_, name, sizeof name);
            path_ = name;
            slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios t{};
            ::tcgetattr(slave_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
        // Started last, once every descriptor the thread uses exists.
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedPeer() {
        // run polls with a 50 ms timeout and checks stop_ on each round, so join returns shortly
        // after, unless a script is in the middle of a pause.
        stop_ = true;
        thread_.join();
        for (int fd : {listen_, conn_, master_, slave_})
            if (fd >= 0) ::close(fd);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& ptyPath() const { return path_; }
    int requests() const { return requests_.load(); }
    // Bytes written to the line before any request (serial noise).
    void sendRaw(const Bytes& b) {
        std::lock_guard lock(writeMutex_);
        // Over TCP, before any client has connected, conn_ is -1 and nothing is written.
        writeAll(kind_ == Kind::Tcp ? conn_ : master_, b);
    }

private:
    // Retries on EAGAIN every millisecond; a zero-byte write or any other error silently drops the
    // rest.
    static void writeAll(int fd, const Bytes& b) {
        std::size_t done = 0;
        while (fd >= 0 && done < b.size()) {
            const ssize_t r = ::write(fd, b.data() + done, b.size() - done);
            if (r <= 0) {
                if (r < 0 && errno == EAGAIN) {
                    ::usleep(1000);
                    continue;
                }
                return;
            }
            done += static_cast<std::size_t>(r);
        }
    }

    void answer(const Bytes& request, int fd) {
        // Counted before the script runs, so requests answered with silence are counted too.
        ++requests_;
        for (const Chunk& c : script_(request)) {
            if (c.pauseMsBefore > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMsBefore));
            // The lock is taken per chunk after the pause, so a pausing script does not hold up
            // sendRaw.
            std::lock_guard lock(writeMutex_);
            writeAll(fd, c.bytes);
        }
    }

    void run() {
        Bytes pending;
        std::uint8_t frameBuf[klink::kMaxPacket];
        klink::SerialDeframer deframer(frameBuf, klink::kMaxPacket);
        while (!stop_) {
            int fd = kind_ == Kind::Tcp ? conn_ : master_;
            // With no client, waits for one; each new connection starts with an empty pending
            // buffer, so leftover bytes from an earlier client cannot join its requests.
            if (kind_ == Kind::Tcp && fd < 0) {
                pollfd p{listen_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int one = 1;
                ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                pending.clear();
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // On TCP, end of stream or an error drops the client and goes back to accepting; on
            // the pty the thread waits 10 ms and reads again.
            if (n <= 0) {
                if (kind_ == Kind::Tcp) {
                    ::close(conn_);
                    conn_ = -1;
                } else {
                    ::usleep(10000);
                }
                continue;
            }
            if (kind_ == Kind::Pty) {
                int pos = 0;
                while (pos < n) {
                    // feed returns how many bytes it took. A frame may end mid-buffer, so the rest
                    // is fed after reset, and an unfinished frame carries over to the next read.
                    pos += deframer.feed(buf + pos, static_cast<int>(n) - pos);
                    if (!deframer.done()) break;
                    answer(Bytes(frameBuf, frameBuf + deframer.length()), fd);
                    deframer.reset();
                }
                continue;
            }
            pending.insert(pending.end(), buf, buf + n);
            for (;;) {
                const int len =
                    klink::streamPacketLength(pending.data(), static_cast<int>(pending.size()));
                // A length of 0 or less means it is not known yet, and a length beyond pending
                // means the packet has not fully arrived; either way it waits for more bytes.
                // Several packets in one read are answered in order.
                if (len <= 0 || len > static_cast<int>(pending.size())) break;
                const Bytes req(pending.begin(), pending.begin() + len);
                pending.erase(pending.begin(), pending.begin() + len);
                answer(req, fd);
            }
        }
    }

    Kind kind_;
    Script script_;
    int listen_ = -1, conn_ = -1, master_ = -1, slave_ = -1;
    std::uint16_t port_ = 0;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex writeMutex_;
    std::thread thread_;
};

inline sim::ControllerOptions simOptions(const std::filesystem::path& store) {
    sim::ControllerOptions o;
    o.store = store;
    return o;
}

// The simulator's answer to a request, as an unframed packet (empty when it stays silent).
inline Bytes simAnswer(sim::SimController& c, const Bytes& request) {
    sim::Answer a = c.handle(request.data(), static_cast<int>(request.size()));
    return a.reply ? a.packet : Bytes{};
}
inline Bytes framed(const Bytes& b) {
    return klink::frame(b.data(), static_cast<int>(b.size()));
}
// A reply packet of command `cmd` for `request` with this payload (status 0).
inline Bytes replyWith(const Bytes& request, const Bytes& payload, std::uint8_t status = 0) {
    // Read field by field: a test may have bent the request (its checksum no longer holds).
    klink::Header h;
    h.address = request[klink::off::kAddress];
    h.command = static_cast<klink::Cmd>(request[klink::off::kCommand]);
    h.sequence = klink::getU16(request.data() + klink::off::kSequence);
    h.idCode = klink::getU32(request.data() + klink::off::kIdCode);
    // Command, sequence, address and id code come from the request, so a parse on the requesting
    // handle accepts the reply; a nonzero status lets a test build a refusal.
    h.head = klink::kHeadReply;
    h.status = status;
    h.flags = 0;
    return klink::encodePacket(h, payload.data(), static_cast<int>(payload.size()));
}

// lumivo-sim as its own process; killed (by its pid) when this goes.
class SimProcess {
public:
#ifdef LUMIVO_SIM_PATH
    static constexpr const char* kSimExe = LUMIVO_SIM_PATH;
#else
    static constexpr const char* kSimExe = "lumivo-sim";
#endif
    // Runs `exe` (lumivo-sim unless given) with the arguments.
    explicit SimProcess(const std::vector<std::string>& args, const std::string& exe = kSimExe) {
        int out[2];
        // If the pipe cannot be made no process starts: pid_ stays -1 and firstLine() stays empty.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // dup2 places the pipe on the child's stdout without close-on-exec, while both original
        // pipe ends close on exec.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // On failure pid_ is -1, so the destructor signals nothing.
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The first line names the address or pty; wait at most 10 s for it.
        char c;
        pollfd p{out[0], POLLIN, 0};
        // The parent's write end was closed first, so the read sees end of file if the child
        // exits; the poll timeout applies to each byte in turn.
        while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            first_ += c;
        ::close(out[0]);
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    const std::string& firstLine() const {
        return first_;
    }
    std::uint16_t port() const {
        const auto colon = first_.rfind(':');
        return colon == std::string::npos
                   ? 0
                   : static_cast<std::uint16_t>(std::atoi(first_.c_str() + colon + 1));
    }
    // True once the process has ended (it may die on purpose).
    bool ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        // Reaping here sets pid_ to -1, so the destructor never signals a pid that may have been
        // reused.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    std::string first_;
};

} // namespace lumivo::test
