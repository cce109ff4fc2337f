// lumivo-cli gprs start | stop | list: the GPRS service of the external-DTU route as a
// foreground process. `start` serves until SIGINT/SIGTERM (or `gprs stop`) and keeps a state
// file in the data folder with its process ID and the online DTUs; `list` prints that list and
// `stop` signals the process and waits for it to end.
#include "app/folders.h"
#include "app/settings.h"
#include "base/file_access.h"
#include "cli/cli.h"
#include "comm/channel/route_services.h"
#include "comm/gprs/gprs_server.h"
#include "comm/gprs/gprs_settings.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace lumivo::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
}

std::filesystem::path stateFile(const Context& ctx) {
    return dataDir(ctx) / "gprs-service.json";
}

struct GprsOptions {
    int port = 0; // 0: from the GPRS settings
    std::string ip;
    bool ipGiven = false;
    int waitMs = 10000;
};

GprsSettings storedSettings() {
    const auto path = profileStorePath(FolderEnv::fromProcess());
    return path.empty() ? GprsSettings{} : ReadGprsSettings(ProfileStore(path), setting::kGprs);
}

// The state file of a service that still runs; nullopt when there is none.
std::optional<nlohmann::json> runningState(const Context& ctx) {
    std::string text;
    if (!readWholeFile(stateFile(ctx), kIniFileLimit, text)) return std::nullopt;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("pid") || !j["pid"].is_number_integer()) return std::nullopt;
    const auto pid = j["pid"].get<long long>();
    // A service that died without cleaning up left its file behind, and its process ID may
    // have gone to another program since: only a live lumivo-cli counts (and is ever signalled).
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return std::nullopt;
    std::string name;
    if (!readFileStart("/proc/" + std::to_string(pid) + "/comm", 64, name) ||
        name.rfind("lumivo-cli", 0) != 0)
        return std::nullopt;
    return j;
}

nlohmann::json stateOf(const GprsServer& server, int port, const std::string& ip) {
    nlohmann::json online = nlohmann::json::array();
    for (const GprsUser& u : server.OnlineUsers())
        online.push_back({{"GPRSID", bytesToJson(u.id)}, {"logon", u.logonTime}});
    return {{"pid", static_cast<long long>(::getpid())},
            {"port", port},
            {"ip", ip},
            {"online", online}};
}

void runStart(const Context& ctx, const GprsOptions& o) {
    if (runningState(ctx)) throw Failure{"the GPRS service already runs (gprs stop ends it)"};
    const GprsSettings stored = storedSettings();
    const int port = o.port > 0 ? o.port : stored.port;
    const std::string ip = o.ipGiven ? o.ip : stored.ip;
    if (port <= 0 || port > 65535) throw Failure{"no GPRS service port (give --port)", 2};

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Whoever started it may have stopped reading its output; that must not end the service.
    std::signal(SIGPIPE, SIG_IGN);

    GprsServer server;
    if (server.Start(static_cast<std::uint16_t>(port), ip) != 0)
        throw Failure{"the GPRS service did not start: " + server.LastError()};
    InstallGprsServerModule(&server);
    const auto file = stateFile(ctx);
    std::string written;
    auto writeState = [&] {
        const std::string text = stateOf(server, port, ip).dump(2) + "\n";
        if (text == written) return;
        if (const Status s = writeFileAtomically(file, text); !s)
            std::cerr << "warning: " << s.error << "\n";
        written = text;
    };
    writeState();
    printJson({{"running", true}, {"port", port}, {"ip", ip}, {"state", file.string()}});
    std::cout.flush();
    while (stopRequested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writeState();
    }
    InstallGprsServerModule(nullptr);
    const int r = server.Stop();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    printJson({{"running", false}, {"stop_result", r}});
}

void runStop(const Context& ctx, const GprsOptions& o) {
    const auto state = runningState(ctx);
    if (!state) throw Failure{"the GPRS service does not run"};
    const auto pid = static_cast<pid_t>((*state)["pid"].get<long long>());
    if (::kill(pid, SIGTERM) != 0) throw Failure{"cannot signal the GPRS service process"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.waitMs);
    while (runningState(ctx) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (runningState(ctx)) throw Failure{"the GPRS service did not end in time"};
    printJson({{"running", false}});
}

void runList(const Context& ctx) {
    const auto state = runningState(ctx);
    if (!state) {
        printJson({{"running", false}, {"online", nlohmann::json::array()}});
        return;
    }
    nlohmann::json j = *state;
    j["running"] = true;
    printJson(j);
}

void setup(CLI::App& root, Context& ctx) {
    auto* gprs = root.add_subcommand("gprs", "the GPRS service for screens on an external DTU");
    gprs->require_subcommand(1);
    static GprsOptions o;

    auto* start = gprs->add_subcommand(
        "start", "serve DTUs in the foreground until SIGINT/SIGTERM or `gprs stop`");
    start->add_option("--port", o.port, "service port (default: the GPRS settings, 5002)")
        ->check(CLI::Range(1, 65535));
    start
        ->add_option("--ip", o.ip,
                     "local IPv4 address to serve on (default: the settings; "
                     "empty = every address)")
        ->each([](const std::string&) { o.ipGiven = true; });
    start->callback([&ctx] { runStart(ctx, o); });

    auto* stop = gprs->add_subcommand("stop", "end the service that `gprs start` runs");
    stop->add_option("--wait", o.waitMs, "milliseconds to wait for it to end")
        ->check(CLI::Range(0, 600000));
    stop->callback([&ctx] { runStop(ctx, o); });

    gprs->add_subcommand("list", "the online DTUs of the running service as JSON")
        ->callback([&ctx] { runList(ctx); });
}

const Registrar registrar("gprs", setup);

} // namespace

} // namespace lumivo::cli
