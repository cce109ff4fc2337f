// lumivo-sim: a virtual Kestrel controller for tests, benchmarks and people without a sign.
// The first line of its output is the address (127.0.0.1:PORT) or the pty path it serves on.
#include "comm/relay/dtu_client.h"
#include "comm/relay/relay_device.h"
#include "controller/files/program_data.h"
#include "sim/controller.h"
#include "sim/render/store_player.h"
#include "sim/transport.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <thread>

namespace {
// Set by the signal handler, read by the serving threads: a lock-free atomic is safe for both.
std::atomic<bool> stopRequested{false};
// Only stores to the atomic flag, which the serving loops poll.
void onSignal(int) {
    stopRequested = true;
}
// A device-side link (relay registration, GPRS DTU modem) as the simulator's byte stream.
class TransportStream final : public lumivo::sim::ByteStream {
public:
    // Holds a reference, so the transport must outlive this stream.
    explicit TransportStream(lumivo::comm::relay::ByteTransport& t) : t_(t) {}
    int read(std::uint8_t* buffer, int size, int timeoutMs) override {
        return t_.receive(buffer, static_cast<std::size_t>(size), timeoutMs);
    }
    bool write(const std::uint8_t* bytes, int length) override {
        return t_.send(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
    }

private:
    lumivo::comm::relay::ByteTransport& t_;
};

// Serves until SIGINT or SIGTERM, or until the link ends.
void serveTransport(lumivo::sim::SimController& controller, lumivo::comm::relay::ByteTransport& t,
                    lumivo::sim::Framing framing) {
    TransportStream stream(t);
    std::atomic<bool> stop{false};
    // Copies the process-wide stop request into the local flag that serveStream watches, checking
    // every 50 ms; it also ends once stop is set by the line after serveStream.
    std::thread watcher([&] {
        while (!stopRequested && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    lumivo::sim::serveStream(controller, stream, framing, stop);
    // When the link ends before any signal, this releases the watcher; without it the join below
    // would wait until SIGINT or SIGTERM.
    stop = true;
    watcher.join();
}

// "IP:PORT" to its parts; false when malformed.
bool splitAddress(const std::string& address, std::string& ip, std::uint16_t& port) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    try {
        // stoul throws on an empty or non-numeric port, caught below; trailing text after the
        // digits is ignored, so "7000x" gives 7000.
        const unsigned long p = std::stoul(address.substr(colon + 1));
        if (p == 0 || p > 65535) return false;
        port = static_cast<std::uint16_t>(p);
    } catch (...) {
        return false;
    }
    ip = address.substr(0, colon);
    return true;
}

int serveRelay(lumivo::sim::SimController& controller, const std::string& address,
               const std::string& deviceId, const std::string& user, const std::string& password) {
    std::string ip;
    std::uint16_t port = 0;
    // Exit code 2 means bad arguments, 1 a failed connection, 0 a normal end of serving.
    if (!splitAddress(address, ip, port)) {
        std::cerr << "error: --relay takes IP:PORT\n";
        return 2;
    }
    lumivo::comm::relay::RelayDevice device;
    if (const lumivo::Status opened = device.open(ip, port, user, password, deviceId); !opened) {
        std::cerr << "error: " << opened.error << "\n";
        return 1;
    }
    // std::endl flushes, so a parent reading the first output line sees it as soon as registration
    // succeeds.
    std::cout << "relay " << address << " " << deviceId << std::endl;
    serveTransport(controller, device, lumivo::sim::Framing::Relay);
    device.close();
    return 0;
}

int serveDtu(lumivo::sim::SimController& controller, const std::string& address,
             std::uint32_t modemId, const std::string& identity) {
    std::string ip;
    std::uint16_t port = 0;
    if (!splitAddress(address, ip, port)) {
        std::cerr << "error: --dtu takes IP:PORT\n";
        return 2;
    }
    lumivo::comm::relay::DtuClient modem;
    if (const lumivo::Status opened = modem.open(ip, port, modemId, identity); !opened) {
        std::cerr << "error: " << opened.error << "\n";
        return 1;
    }
    std::cout << "dtu " << address << " " << modemId << std::endl;
    // The DTU link carries the same framing as a serial line, unlike the relay.
    serveTransport(controller, modem, lumivo::sim::Framing::Serial);
    modem.close();
    return 0;
}

int renderStore(const std::string& store, const std::string& out, std::uint32_t ms,
                std::uint32_t frameMs, const std::string& model) {
    lumivo::sim::RenderOptions o;
    o.store = store;
    o.out = out;
    o.ms = ms;
    o.frameMs = frameMs;
    try {
        // Base 0 takes "0x5200" as hex (20992), a leading 0 as octal, otherwise decimal; a model
        // whose family comes back as 0 is rendered as family 6.
        const int family =
            lumivo::ctl::ModelFamily(static_cast<std::uint16_t>(std::stoul(model, nullptr, 0)));
        o.type = family != 0 ? family : 6;
    } catch (...) {
        std::cerr << "error: --model takes a number such as 0x5200\n";
        return 2;
    }
    // Checked after the model, so a bad model is reported first.
    if (frameMs == 0) {
        std::cerr << "error: --frame-ms must be at least 1\n";
        return 2;
    }
    const lumivo::sim::RenderResult r = lumivo::sim::RenderStore(o);
    // Skipped items are printed as notes whether or not the render succeeded.
    for (const std::string& s : r.skipped)
        std::cerr << "note: " << s << "\n";
    if (!r.ok) {
        std::cerr << "error: " << r.error << "\n";
        return 1;
    }
    // The result goes to standard output as a one-line JSON object.
    std::cout << "{\"frames\": " << r.frames << ", \"width\": " << r.width
              << ", \"height\": " << r.height << "}" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace lumivo::sim;
    CLI::App app{
        "lumivo-sim: a virtual Kestrel controller on TCP (127.0.0.1) or a pseudo-terminal"};
    std::string tcp;
    bool pty = false;
    std::string store;
    std::string model = "0x5200", appVersion = "0x0103";
    std::string layout = "current";
    double lose = 0, corrupt = 0, drop = 0, temp = 25.0;
    int delay = 0, jitter = 0;
    long dieAfter = 0;
    std::uint32_t seed = 1, baud = 0;
    std::uint64_t capacity = 64ull << 20;
    bool noSensor = false;
    std::string relay, deviceId, user, password;
    // The excludes calls below make --tcp, --pty, --relay, --dtu and --render pairwise exclusive.
    auto* t = app.add_option("--tcp", tcp, "serve TCP on 127.0.0.1:PORT (PORT 0 = any free port)");
    auto* p = app.add_flag("--pty", pty, "serve on a new pseudo-terminal (a serial line)");
    auto* r = app.add_option("--relay", relay,
                             "register at the lumivo-relay server IP:PORT and serve through it");
    t->excludes(p);
    r->excludes(t);
    r->excludes(p);
    app.add_option("--device-id", deviceId, "--relay: the device ID to register as");
    app.add_option("--user", user, "--relay: the account to log in with");
    app.add_option("--password", password, "--relay: its password");
    std::string dtu, dtuId;
    std::uint32_t modemId = 0;
    auto* d =
        app.add_option("--dtu", dtu, "connect as a GPRS DTU modem to the data centre IP:PORT");
    d->excludes(t);
    d->excludes(p);
    d->excludes(r);
    app.add_option("--modem-id", modemId, "--dtu: the modem ID it registers with");
    app.add_option("--dtu-id", dtuId, "--dtu: the identity text (at most 12 bytes)");
    // Required even for --render, which plays this folder.
    app.add_option("--store", store, "folder that holds the controller's files")->required();
    app.add_option("--model", model,
                   "controller model code (0x5200 Kestrel-E, 0x6200 Kestrel-F ...)");
    app.add_option("--version-layout", layout, "version bytes: current (byte 1 = 'b') or old")
        ->check(CLI::IsMember({"current", "old"}));
    app.add_option("--app-version", appVersion, "application version word, e.g. 0x0103");
    app.add_option("--capacity", capacity, "store size in bytes");
    app.add_option("--temp", temp, "temperature sensor reading in degrees Celsius");
    app.add_flag("--no-sensor", noSensor, "no temperature sensor fitted");
    app.add_option("--lose-blocks", lose, "chance (0-1) that a fast upload block is lost")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--corrupt", corrupt, "chance (0-1) that a reply is damaged")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--drop", drop, "chance (0-1) that a reply is not sent")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--delay-ms", delay, "pause before every reply")->check(CLI::Range(0, 600000));
    app.add_option("--jitter-ms", jitter, "plus a random pause of 0 to this many ms")
        ->check(CLI::Range(0, 600000));
    app.add_option("--die-after-requests", dieAfter, "end abruptly after this many requests");
    app.add_option("--seed", seed, "seed of the fault generator");
    unsigned screenId = 0;
    std::string idCode = "0";
    app.add_option("--screen-id", screenId, "answer only this address (and FF); 0 = every one")
        ->check(CLI::Range(0, 254));
    // Taken as text so that hex such as 0x0A0B0C0D can be given; converted with the other numbers
    // below.
    app.add_option("--id-code", idCode, "network ID code, e.g. 0x0A0B0C0D; 0 = none");
    app.add_option("--baud", baud,
                   "pty: hold the line to this rate (10 bits a byte); 0 = no limit");
    std::string render;
    std::uint32_t renderMs = 1000, frameMs = 40;
    auto* rd = app.add_option("--render", render,
                              "play the store instead of serving: folder for frame-NNNN.ppm, or "
                              "a .gif file");
    rd->excludes(t);
    rd->excludes(p);
    rd->excludes(r);
    rd->excludes(d);
    app.add_option("--ms", renderMs, "--render: milliseconds to play");
    app.add_option("--frame-ms", frameMs, "--render: milliseconds between written frames");
    // Returns from main on a parse error or --help.
    CLI11_PARSE(app, argc, argv);
    // Rendering comes first, so serving options given alongside it have no effect.
    if (!render.empty()) return renderStore(store, render, renderMs, frameMs, model);
    if (tcp.empty() && !pty && relay.empty() && dtu.empty()) {
        std::cerr << "error: give --tcp 127.0.0.1:PORT, --pty, --relay IP:PORT or --dtu IP:PORT\n";
        return 2;
    }
    // Only the relay needs an ID; --modem-id left out registers the DTU as 0.
    if (!relay.empty() && deviceId.empty()) {
        std::cerr << "error: --relay needs --device-id\n";
        return 2;
    }

    ControllerOptions o;
    o.store = store;
    try {
        // The cast keeps the low 16 bits, so 0x15200 becomes 0x5200.
        o.model = static_cast<std::uint16_t>(std::stoul(model, nullptr, 0));
        o.appVersion = static_cast<std::uint16_t>(std::stoul(appVersion, nullptr, 0));
        o.idCode = static_cast<std::uint32_t>(std::stoul(idCode, nullptr, 0));
    } catch (...) {
        std::cerr << "error: --model and --app-version take numbers such as 0x5200\n";
        return 2;
    }
    o.currentVersionLayout = layout == "current";
    o.capacity = capacity;
    o.temperatureC = temp;
    o.sensorPresent = !noSensor;
    o.faults.loseBlocks = lose;
    o.faults.corrupt = corrupt;
    o.faults.dropReply = drop;
    o.faults.delayMs = delay;
    o.faults.jitterMs = jitter;
    o.faults.dieAfterRequests = dieAfter;
    o.seed = seed;
    // The 0 to 254 range check keeps the cast lossless.
    o.screenId = static_cast<std::uint8_t>(screenId);
    SimController controller(o);

    // Ignoring SIGPIPE makes a write to a closed peer return an error instead of ending the
    // process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    if (!tcp.empty()) {
        std::string host = "127.0.0.1", port = tcp;
        if (auto colon = tcp.rfind(':'); colon != std::string::npos) {
            host = tcp.substr(0, colon);
            port = tcp.substr(colon + 1);
        }
        if (host != "127.0.0.1" && host != "localhost") {
            std::cerr << "error: the simulator serves on 127.0.0.1 only\n";
            return 2;
        }
        unsigned long n = 0;
        try {
            n = std::stoul(port);
        } catch (...) {
            // A value above 65535 sends non-numeric text to the bad-port error below.
            n = 70000;
        }
        if (n > 65535) {
            std::cerr << "error: bad port " << port << "\n";
            return 2;
        }
        TcpServer server(controller);
        if (!server.start(static_cast<std::uint16_t>(n), why)) {
            std::cerr << "error: " << why << "\n";
            return 1;
        }
        // Prints the bound port, which differs from the request when port 0 was given.
        std::cout << "127.0.0.1:" << server.port() << std::endl;
        // The main thread only waits for a signal, checking every 50 ms.
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.stop();
        return 0;
    }
    // Serial pty serving is what remains, since one mode was required above.
    if (!relay.empty()) return serveRelay(controller, relay, deviceId, user, password);
    if (!dtu.empty()) return serveDtu(controller, dtu, modemId, dtuId);
    PtyServer server(controller);
    // A baud of 0 leaves the line unthrottled.
    if (!server.start(baud, why)) {
        std::cerr << "error: " << why << "\n";
        return 1;
    }
    // The slave path is the first output line, for a host to open as its serial port.
    std::cout << server.slavePath() << std::endl;
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}
