// lumivo-relay: the relay server that PCs (relay routes) and controllers (by device ID) meet at.
// Prints the address it listens on as its first line, then serves until SIGINT or SIGTERM.
#include "relay/server.h"
#include "relay/users.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace {

// host:port, with IPv6 hosts in brackets.
bool splitListen(const std::string& text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned long value = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        if (value > 65535) return false;
    }
    port = static_cast<std::uint16_t>(value);
    return !host.empty();
}

// Many connections need many descriptors: take the hard limit.
void raiseDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Signals go to a thread of their own that asks the loop to stop; block them before any
    // thread starts, so none of them takes a signal instead.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"lumivo-relay: relay server between PCs and controllers"};
    std::string listen = "127.0.0.1:5200";
    std::string usersFile;
    std::size_t maxConnections = lumivo::relay::CoreLimits{}.maxConnections;
    app.add_option("--listen", listen, "address:port to listen on (port 0: any free port)")
        ->capture_default_str();
    app.add_option("--users", usersFile, "users file (see docs/relay-protocol.md)")->required();
    app.add_option("--max-connections", maxConnections, "connections served at once")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    CLI11_PARSE(app, argc, argv);

    lumivo::relay::ServerOptions options;
    if (!splitListen(listen, options.host, options.port)) {
        std::cerr << "error: --listen wants ADDRESS:PORT, not \"" << listen << "\"\n";
        return 2;
    }
    options.limits.maxConnections = maxConnections;
    lumivo::relay::UserTable users;
    if (lumivo::Status s = lumivo::relay::UserTable::load(usersFile, users); !s) {
        std::cerr << "error: " << s.error << "\n";
        return 1;
    }
    raiseDescriptorLimit();

    lumivo::relay::RelayServer server(std::move(users), options);
    if (lumivo::Status s = server.listen(); !s) {
        std::cerr << "error: " << s.error << "\n";
        return 1;
    }
    std::cout << server.address() << std::endl;

    std::thread signals([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    server.run();
    // The loop can only end through stop(), which the signal thread called.
    signals.join();
    return 0;
}
