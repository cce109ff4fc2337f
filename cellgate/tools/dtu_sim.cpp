// dtu-sim: plays one or many GPRS DTU modems against a Cellgate data centre on 127.0.0.1.
// Each modem connects, registers, waits --settle-ms, sends its payload (escaped, cut into writes of
// --split bytes), then answers every control command with an "OK" or "ERROR" reply and prints what
// it receives: "command ID HEX" and "data ID HEX". It runs for --hold seconds, or without --hold
// until standard input closes; then each input line "send HEX" or "sendtext TEXT" has every
// modem send that data.
#include "cellgate/tools/modem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumivo::cellgate::sim;

namespace {

// Prints the option summary on standard error; each caller then exits with code 2.
void usage() {
    std::fprintf(stderr,
                 "usage: dtu-sim --port PORT --id ID [--count N] [--identity TEXT]\n"
                 "               [--send-text TEXT | --send-hex HEX] [--repeat N] [--split BYTES]\n"
                 "               [--reply ok|error|none] [--reply-text TEXT] [--settle-ms MS]\n"
                 "               [--hold SECONDS]\n");
}

// Two lower-case digits per byte with no separator: bytes 0A FF give "0aff", and an empty input
// gives "". Used for the "data" and "command" output lines.
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Parses the string two characters at a time and appends each byte to out. An odd length, or a
// pair that strtol cannot consume whole, returns false; "0aff" appends 0A and FF.
bool unhex(const std::string& s, Bytes& out) {
    if (s.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        char* end = nullptr;
        std::string pair = s.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        // strtol leaves end at the first character it did not use, so a non-hex character in
        // either place leaves *end non-zero.
        if (end == nullptr || *end != '\0') return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

} // namespace

// Connects and registers every modem before anything is sent, then sends the payload. After that,
// one poll loop serves standard input and all modem sockets until --hold runs out, input ends or
// poll fails. Exit code 2 means a usage mistake, 1 a connect or send failure, and 0 the normal
// end.
int main(int argc, char** argv) {
    unsigned long port = 0, id = 0, count = 1, repeat = 1, split = 0, settleMs = 200;
    long hold = -1;
    std::string identity = "DTU-SIM", reply = "ok", replyText;
    Bytes payload;
    bool haveId = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Every option takes a value, so an option given last, with nothing after it, is a usage
        // error.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--port")
            port = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--id")
            id = std::strtoul(v.c_str(), nullptr, 0), haveId = true;
        else if (a == "--count")
            count = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--identity")
            identity = v;
        else if (a == "--send-text")
            payload.assign(v.begin(), v.end());
        else if (a == "--send-hex") {
            if (!unhex(v, payload)) {
                usage();
                return 2;
            }
        } else if (a == "--repeat")
            repeat = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--split")
            split = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--reply")
            reply = v;
        else if (a == "--reply-text")
            replyText = v;
        else if (a == "--settle-ms")
            settleMs = std::strtoul(v.c_str(), nullptr, 10);
        else if (a == "--hold")
            hold = std::strtol(v.c_str(), nullptr, 10);
        else {
            usage();
            return 2;
        }
    }
    // strtoul returns 0 for text it cannot parse, so an unreadable --port is caught by the zero
    // test too.
    if (port == 0 || port > 65535 || !haveId || count == 0 ||
        (reply != "ok" && reply != "error" && reply != "none")) {
        usage();
        return 2;
    }
    // Without --reply-text the text follows --reply. With --reply none it becomes "ERROR" but is
    // never written, because replies are skipped below.
    if (replyText.empty()) replyText = reply == "ok" ? "OK" : "ERROR";

    // Raises the soft open-file limit to the hard one, since each modem holds one socket and a
    // large --count can need many. A failure here is ignored.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }

    // IDs are consecutive from --id: --id 100 --count 3 registers 100, 101 and 102. Any failure
    // ends the run, and the destructors close the modems already open.
    std::vector<Modem> modems(count);
    for (unsigned long k = 0; k < count; ++k) {
        auto modemId = static_cast<std::uint32_t>(id + k);
        if (!modems[k].connect(static_cast<std::uint16_t>(port)) ||
            !modems[k].registerAs(modemId, identity)) {
            std::fprintf(stderr, "error: modem %u cannot connect\n", modemId);
            return 1;
        }
    }
    std::printf("registered %lu\n", count);
    std::fflush(stdout);
    // The data centre drops whatever arrives in the same receive as the registration's end, so
    // give it time to take the registration alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    // Each round sends once per modem, so --repeat 2 with 3 modems makes 6 sends. An empty payload
    // skips the loop.
    for (unsigned long n = 0; n < repeat && !payload.empty(); ++n)
        for (auto& m : modems)
            if (!m.sendData(payload, split)) {
                std::fprintf(stderr, "error: a modem lost its connection\n");
                return 1;
            }

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(hold < 0 ? 0 : hold);
    // How many decoded data bytes and commands each modem has already printed, so each pass prints
    // only what is new.
    std::vector<std::size_t> seenCommands(count, 0), seenData(count, 0);
    // Slot 0 is standard input; slot k + 1 is modem k.
    std::vector<pollfd> fds(count + 1);
    std::string input;
    for (;;) {
        if (hold >= 0 && std::chrono::steady_clock::now() >= end) break;
        // poll ignores negative descriptors. A closed modem, whose fd is -1, likewise gets no
        // events.
        fds[0] = {hold < 0 ? 0 : -1, POLLIN, 0}; // with --hold, standard input is not watched
        for (unsigned long k = 0; k < count; ++k)
            fds[k + 1] = {modems[k].fd(), static_cast<short>(modems[k].fd() >= 0 ? POLLIN : 0), 0};
        // The 100 ms timeout lets the --hold deadline be checked when nothing arrives.
        if (::poll(fds.data(), fds.size(), 100) < 0) break;
        if (fds[0].revents != 0) {
            char buf[4096];
            ssize_t n = ::read(0, buf, sizeof buf);
            // End of input or a read error ends the program; this is how a run without --hold
            // stops.
            if (n <= 0) break;
            input.append(buf, static_cast<std::size_t>(n));
            // Lines are buffered until their newline, so a line split across reads runs whole, and
            // a final line without a newline never runs.
            for (auto nl = input.find('\n'); nl != std::string::npos; nl = input.find('\n')) {
                std::string line = input.substr(0, nl);
                input.erase(0, nl + 1);
                Bytes data;
                bool ok = false;
                // rfind at position 0 is a prefix test. "send 0aff" sends 0A FF; "sendtext hi"
                // sends the two bytes after the 9-character prefix.
                if (line.rfind("send ", 0) == 0)
                    ok = unhex(line.substr(5), data);
                else if (line.rfind("sendtext ", 0) == 0)
                    data.assign(line.begin() + 9, line.end()), ok = true;
                for (auto& m : modems)
                    if (ok && m.connected()) m.sendData(data, split);
                std::printf(ok ? "sent\n" : "error: unknown command\n");
                std::fflush(stdout);
            }
        }
        for (unsigned long k = 0; k < count; ++k) {
            // POLLHUP and POLLERR are included so a closed connection is noticed even with nothing
            // to read.
            if ((fds[k + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            Modem& m = modems[k];
            // Readiness is already known, so timeout 0 makes Modem::poll do one read of up to 4096
            // bytes. It returns false once the peer has closed.
            bool open = m.poll(0);
            auto modemId = static_cast<unsigned>(id + k);
            auto& in = m.incoming();
            if (in.data.size() > seenData[k]) {
                // The decoded data only grows, so the bytes past seenData[k] are the new ones.
                Bytes fresh(in.data.begin() + static_cast<long>(seenData[k]), in.data.end());
                std::printf("data %u %s\n", modemId, hex(fresh).c_str());
                seenData[k] = in.data.size();
            }
            for (; seenCommands[k] < in.commands.size(); ++seenCommands[k]) {
                std::printf("command %u %s\n", modemId, hex(in.commands[seenCommands[k]]).c_str());
                // One reply per decoded command, in arrival order.
                if (reply != "none") m.write(controlReply(replyText));
            }
            std::fflush(stdout);
            // After close the fd is -1, so this modem gets no further events.
            if (!open) {
                std::printf("closed %u\n", modemId);
                std::fflush(stdout);
                m.close();
            }
        }
    }
    return 0;
}
