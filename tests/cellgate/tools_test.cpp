// cellgate-host and dtu-sim as operators run them: two real programs talking over loopback.
#include "host_support.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn, which hands each child the test's own environment through it.
extern char** environ;

namespace lumivo::cellgate::test {
namespace {

// A child program with its standard input and output on pipes.
class Program {
public:
    // Spawns args[0] by path, with no PATH search, so args must name the program first; the
    // child's standard input reads one pipe and its standard output writes another.
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        // If either pipe cannot be made, pid_ and both descriptors stay -1, so running() is false.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Both pipes carry O_CLOEXEC, but the copies made onto descriptors 0 and 1 do not, so the
        // child keeps only those two across exec.
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends were closed just above; if the parent still held out[1], reads would
        // never see end of output once the child exits.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    // Input is closed before SIGTERM so a program that ends with its input gets end of file; a
    // child already reaped by wait() has pid_ -1 and is not signalled again.
    ~Program() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return pid_ > 0; }
    // A newline ends each command line; a short write fails the current test but does not stop it.
    void send(const std::string& line) {
        std::string l = line + "\n";
        EXPECT_EQ(::write(stdin_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    void closeInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Waits for a line that equals want (or starts with it when prefix) and takes it; lines of
    // the two threads of a program may interleave, so earlier unmatched lines stay available.
    // False on time-out or end of output.
    bool expect(const std::string& want, bool prefix = false, int waitMs = kWaitSeconds * 1000) {
        // One deadline for the whole call, so several polls and reads together still wait at most
        // waitMs.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // Splits every complete line out of the buffer; a partial line stays in buffer_ until
            // its newline arrives.
            auto nl = buffer_.find('\n');
            while (nl != std::string::npos) {
                lines_.push_back(buffer_.substr(0, nl));
                buffer_.erase(0, nl + 1);
                nl = buffer_.find('\n');
            }
            // Oldest line first; rfind(want, 0) == 0 is the prefix test, so want "modem 7" with
            // prefix true takes "modem 7 41...".
            for (auto it = lines_.begin(); it != lines_.end(); ++it)
                if (*it == want || (prefix && it->rfind(want, 0) == 0)) {
                    lines_.erase(it);
                    return true;
                }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(stdout_, buf, sizeof buf);
            // Zero is end of output: the child has closed its standard output, as happens when it
            // exits.
            if (n <= 0) return false;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Blocks until the child ends and returns its exit status, or -1 when a signal ended it; pid_
    // becomes -1 so the destructor does not signal it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
    // Complete lines not yet taken by expect, kept so output that arrives out of order can still
    // match a later call.
    std::vector<std::string> lines_;
};

TEST(CellgateTools, HostAndSimulatedModemTalk) {
    std::uint16_t port = freePort();
    Program host({CELLGATE_HOST, "--port", std::to_string(port)});
    ASSERT_TRUE(host.expect("listening on port " + std::to_string(port)));
    Program sim({DTU_SIM, "--port", std::to_string(port), "--id", "7", "--identity", "ABC"});
    ASSERT_TRUE(sim.expect("registered 1"));
    // Data in the same receive as the registration would be dropped: wait until the host
    // lists the modem.
    bool listed = false;
    // Up to 100 rounds of 100 ms, about 10 seconds; each "list" answer that is not "modems 1"
    // stays unmatched in lines_.
    for (int i = 0; i < 100 && !listed; ++i) {
        host.send("list");
        listed = host.expect("modems 1", false, 100);
    }
    ASSERT_TRUE(listed);
    // Prefix match on the modem line: the identity ABC shows as hex 414243, padded with zeros to
    // 12 bytes (24 hex digits).
    ASSERT_TRUE(host.expect("modem 7 414243000000000000000000 0", true));
    sim.send("send fd41fe");
    ASSERT_TRUE(sim.expect("sent"));
    ASSERT_TRUE(host.expect("data 7 fd41fe"));

    host.send("control 7 PING");
    ASSERT_TRUE(host.expect("ok"));
    // The simulator prints received command bytes in hex; 50494e47 is the ASCII of PING.
    ASSERT_TRUE(sim.expect("command 7 50494e47"));
    ASSERT_TRUE(host.expect("reply 7 OK"));

    host.send("send 7 01fdfe");
    ASSERT_TRUE(host.expect("ok"));
    ASSERT_TRUE(sim.expect("data 7 01fdfe"));

    // No modem 8 has registered, so the host answers with an error line instead of "ok".
    host.send("control 8 PING");
    ASSERT_TRUE(host.expect("error: 此台Modem没有在线。"));
    host.send("send 7 zz");
    ASSERT_TRUE(host.expect("error: data must be hexadecimal"));

    // Status 0 shows the simulator ended normally on end of input, before the host is asked to
    // quit.
    sim.closeInput(); // the simulator ends with its input
    EXPECT_EQ(sim.wait(), 0);
    host.send("quit");
    ASSERT_TRUE(host.expect("stopped"));
    EXPECT_EQ(host.wait(), 0);
}

// A second host on a port the first still holds must give up with exit status 1 on its own; wait()
// would block otherwise.
TEST(CellgateTools, HostRefusesAPortInUse) {
    std::uint16_t port = freePort();
    Program first({CELLGATE_HOST, "--port", std::to_string(port)});
    ASSERT_TRUE(first.expect("listening on port " + std::to_string(port)));
    Program second({CELLGATE_HOST, "--port", std::to_string(port)});
    EXPECT_EQ(second.wait(), 1);
}

} // namespace
} // namespace lumivo::cellgate::test
