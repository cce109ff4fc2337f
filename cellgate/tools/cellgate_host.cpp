// cellgate-host: a small host program over libcellgate, for operators and tests. Starts the
// service on a port, prints every record as it arrives, and reads commands on standard input:
//   list                       the modem table
//   send ID HEX                user data to a modem
//   sendtext ID TEXT           the same, the rest of the line as bytes
//   control ID TEXT            a control command (the rest of the line)
//   quit                       stop the service and exit
// Output lines: "data ID HEX", "reply ID TEXT", "modem ID IDENTITY-HEX EXTRA CONNECT ACTIVITY",
// "ok" and "error: TEXT". It uses nothing but cellgate.h.
#include "cellgate/cellgate.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex outMutex;

void say(const std::string& line) {
    std::lock_guard lock(outMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool unhex(const std::string& s, std::vector<std::uint8_t>& out) {
    if (s.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string lastError() {
    char buf[101] = {};
    DSGetLastError(buf, 100);
    return std::string("error: ") + buf;
}

std::string printable(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '.';
    return s;
}

void raiseFileLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

std::atomic<bool> running{true};

void reader() {
    while (running.load()) {
        DSDataRecord r;
        if (DSGetNextData(&r, 1) != 1) continue;
        std::ostringstream line;
        if (r.kind == DS_KIND_CONTROL_REPLY)
            line << "reply " << r.modemId << ' ' << printable(r.data, r.length);
        else
            line << "data " << r.modemId << ' ' << hex(r.data, r.length);
        say(line.str());
    }
}

std::string restOfLine(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return rest;
}

void command(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    if (verb.empty()) return;
    if (verb == "list") {
        int n = DSGetModemCount();
        say("modems " + std::to_string(n));
        for (int i = 0; i < n; ++i) {
            DSModemInfo m{};
            if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &m) != 1) break;
            std::ostringstream line;
            line << "modem " << m.modemId << ' ' << hex(m.identity, sizeof m.identity) << ' '
                 << m.extra << ' ' << m.connectTime << ' ' << m.activityTime;
            say(line.str());
        }
        return;
    }
    if (verb == "send" || verb == "sendtext" || verb == "control") {
        unsigned long id = 0;
        if (!(in >> id)) {
            say("error: a modem ID is needed");
            return;
        }
        std::string arg = restOfLine(in);
        std::vector<std::uint8_t> bytes;
        if (verb == "send") {
            if (!unhex(arg, bytes)) {
                say("error: data must be hexadecimal");
                return;
            }
        } else {
            bytes.assign(arg.begin(), arg.end());
        }
        auto modemId = static_cast<std::uint32_t>(id);
        auto length = static_cast<std::uint32_t>(bytes.size());
        int ok = verb == "control" ? DSSendControl(modemId, length, bytes.data())
                                   : DSSendData(modemId, length, bytes.data());
        say(ok == 1 ? "ok" : lastError());
        return;
    }
    say("error: unknown command " + verb);
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            port = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: cellgate-host --port PORT\n");
            return 2;
        }
    }
    if (port == 0 || port > 65535) {
        std::fprintf(stderr, "usage: cellgate-host --port PORT\n");
        return 2;
    }
    raiseFileLimit();
    if (DSStartService(static_cast<std::uint32_t>(port)) != 1) {
        std::fprintf(stderr, "%s\n", lastError().c_str());
        return 1;
    }
    say("listening on port " + std::to_string(port));

    // SIGINT and SIGTERM end the service like "quit".
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        running = false;
        DSStopService();
        std::_Exit(0);
    });
    waiter.detach();

    std::thread records(reader);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        command(line);
    }
    if (!std::cin) {
        // Standard input closed: keep serving until a signal arrives.
        for (;;)
            pause();
    }
    running = false;
    records.join();
    DSStopService();
    say("stopped");
    return 0;
}
