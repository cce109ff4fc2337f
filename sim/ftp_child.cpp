/*
 * Runs the FTP store server as a Python child process: start first clears any earlier child,
 * spawns the interpreter with the script and the store, port, user and password arguments, and
 * reads the listening port from the child's first output line. The write end of the child's input
 * pipe is held for the child's lifetime, so stop closes it, sends SIGTERM and reaps the child;
 * stop may be called repeatedly, and the destructor calls it.
 */
#include "sim/ftp_child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivo::sim {

namespace {

namespace fs = std::filesystem;

// An unset variable and one set to empty text both give the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The script beside the executable (the build copies it there), else in the source tree.
std::string scriptPath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path() / "lumivo-sim-ftp.py";
        if (fs::exists(beside, ec)) return beside.string();
    }
#ifdef LUMIVO_SIM_FTP_SCRIPT
    return LUMIVO_SIM_FTP_SCRIPT;
#else
    return "lumivo-sim-ftp.py";
#endif
}

std::string pythonPath() {
#ifdef LUMIVO_SIM_PYTHON
    return envOr("LUMIVO_SIM_PYTHON", LUMIVO_SIM_PYTHON);
#else
    return envOr("LUMIVO_SIM_PYTHON", "python3");
#endif
}

} // namespace

FtpChild::~FtpChild() {
    stop();
}

bool FtpChild::start(const FtpChildOptions& o, std::string& why) {
    stop();
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting these ends; the dup2 actions give it flag-free
    // copies on 0 and 1.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        why = "pipe failed";
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        why = "pipe failed";
        return false;
    }
    const std::string python = pythonPath();
    std::vector<std::string> args = {python,       envOr("LUMIVO_SIM_FTP_SCRIPT", scriptPath()),
                                     "--store",    o.store.string(),
                                     "--port",     std::to_string(o.port),
                                     "--user",     o.user,
                                     "--password", o.password};
    std::vector<char*> argv;
    // argv points into the strings of args, which must live until posix_spawnp returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const int rc = ::posix_spawnp(&pid_, python.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the child's input; the read end of its output is
    // closed below once the port line is read.
    stdin_ = in[1];
    if (rc != 0) {
        pid_ = -1;
        ::close(out[0]);
        why = "cannot run " + python;
        stop();
        return false;
    }
    // The first line is the port it listens on; Python may take a while to start.
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    // Each byte waits up to 20 seconds; only a received newline leaves c equal to '\n', so a
    // timeout, end of file or read error shows up in the check below.
    while (::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const long n = std::strtol(line.c_str(), nullptr, 10);
    // Non-numeric text parses as 0, so a partial or garbled line fails here like an out-of-range
    // port.
    if (c != '\n' || n <= 0 || n > 65535) {
        why = "the FTP server did not start (" + python + " with pyftpdlib is needed)";
        stop();
        return false;
    }
    port_ = static_cast<std::uint16_t>(n);
    return true;
}

void FtpChild::stop() {
    if (stdin_ >= 0) {
        ::close(stdin_);
        stdin_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid is retried only when a signal interrupts it.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    port_ = 0;
}

} // namespace lumivo::sim
