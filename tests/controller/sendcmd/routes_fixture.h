/*
 * Provides RoutesFixture. It starts a lumivo-relay server for every test and lets tests start
 * lumivo-sim controllers on any of the three routes, add matching screens through lumivo-cli, send
 * to them, and compare each store with the screen's made files. A screen and its simulator are
 * tied by the screen number, from which the store folder, the relay device ID and the COM port
 * number are all derived. A TCP screen is added with the port its simulator reports. For a pty,
 * startSim sets LUMIVO_COMn, and TearDown unsets each variable set.
 */
#pragma once
// Three routes to simulated controllers for send tests: lumivo-sim over TCP on 127.0.0.1, over a
// pty (a serial line, COM n named by LUMIVO_COMn) and behind a real lumivo-relay server.
#include "comm/peer/peer.h"
#include "controller/files/program_list.h"
#include "controller/send/send_job.h"
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lumivo::test {

// Order matters: route tests number a screen 3 plus the route's value.
enum class Route { Tcp, Pty, Relay };

inline const char* routeName(Route r) {
    // Any value other than Tcp or Pty is named "relay".
    return r == Route::Tcp ? "tcp" : r == Route::Pty ? "pty" : "relay";
}

class RoutesFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::string data = (dir / "data").string();
    std::filesystem::path disk = dir / "data" / "work" / "a32sd";
    // Started in SetUp for every test, whether or not it uses the relay.
    std::unique_ptr<SimProcess> relay;
    // Each variable pointCom set, unset in TearDown so no device path carries into a later test.
    std::vector<std::string> comVariables;

    void SetUp() override {
        // One user, "shop" with password "secret", the credentials startSim and addScreen both
        // give the relay.
        writeFile(dir / "users", "shop secret\n");
        relay = std::make_unique<SimProcess>(std::vector<std::string>{"--listen", "127.0.0.1:0",
                                                                      "--users",
                                                                      (dir / "users").string()},
                                             LUMIVO_RELAY_PATH);
        // Port 0 means the relay reported no listening port; its first line explains why.
        ASSERT_NE(relay->port(), 0) << relay->firstLine();
    }
    void TearDown() override {
        for (const std::string& v : comVariables)
            ::unsetenv(v.c_str());
    }

    std::string relayAddress() const { return "127.0.0.1:" + std::to_string(relay->port()); }
    std::filesystem::path store(int id) const { return dir / ("store" + std::to_string(id)); }

    // A simulator for screen `id` on `route`; `tcpPort` 0 = any free port. Extra arguments are
    // fault options.
    std::unique_ptr<SimProcess> startSim(Route route, int id, std::uint16_t tcpPort = 0,
                                         const std::vector<std::string>& extra = {},
                                         const std::string& deviceId = "") {
        std::vector<std::string> args;
        // Exactly one of the three branches fills args.
        if (route == Route::Tcp) args = {"--tcp", "127.0.0.1:" + std::to_string(tcpPort)};
        if (route == Route::Pty) args = {"--pty"};
        if (route == Route::Relay)
            args = {"--relay",     relayAddress(),
                    "--device-id", deviceId.empty() ? deviceOf(id) : deviceId,
                    "--user",      "shop",
                    "--password",  "secret"};
        args.insert(args.end(), {"--store", store(id).string()});
        args.insert(args.end(), extra.begin(), extra.end());
        auto sim = std::make_unique<SimProcess>(args);
        // A non-fatal check, so a simulator that failed to start is still returned.
        EXPECT_FALSE(sim->firstLine().empty()) << routeName(route) << " simulator did not start";
        // A pty simulator's first line is the device path the screen's COM variable must name.
        if (route == Route::Pty) pointCom(id, sim->firstLine());
        return sim;
    }

    // Screen 7 gets "100007", the GPRSID its relay screen is added with.
    static std::string deviceOf(int id) { return std::to_string(100000 + id); }

    // Serial screens use COM port `id` (COMM.port id - 1).
    void pointCom(int id, const std::string& device) {
        const std::string v = "LUMIVO_COM" + std::to_string(id);
        ::setenv(v.c_str(), device.c_str(), 1);
        comVariables.push_back(v);
    }

    void addScreen(Route route, int id, std::uint16_t tcpPort = 0,
                   const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--data", data,       "screens",
                                         "add",    "--NUMBER", std::to_string(id)};
        if (route == Route::Tcp)
            args.insert(args.end(), {"--COMM.type", "2", "--IPADDR", "127.0.0.1", "--IPPORT",
                                     std::to_string(tcpPort)});
        if (route == Route::Pty)
            args.insert(args.end(), {"--COMM.type", "0", "--COMM.port", std::to_string(id - 1)});
        if (route == Route::Relay)
            args.insert(args.end(), {"--COMM.type", "3", "--IPADDR", "127.0.0.1", "--IPPORT",
                                     std::to_string(relay->port()), "--GPRSID", deviceOf(id),
                                     "--USERNAME", "shop", "--PASSWORD", "secret"});
        args.insert(args.end(), more.begin(), more.end());
        auto r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = runCli({"--data", data, "doc", "--screen", std::to_string(id), "new"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    CliResult send(const std::string& screens, const std::vector<std::string>& more = {}) {
        std::vector<std::string> all = {"--data", data,        "send", "--timeout",
                                        "1000",   "--screens", screens};
        all.insert(all.end(), more.begin(), more.end());
        return runCli(all);
    }

    // Makes screen `id`'s files (a send clears them when it ends) and returns them by their
    // controller names.
    std::map<std::string, std::string> madeFiles(int id) {
        const auto made = runCli({"--data", data, "make", "--screen", std::to_string(id)});
        // The files are made in both cases.
        EXPECT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.err; // 3: gaps
        std::map<std::string, std::string> files;
        // Keyed by controller name, the same names the store uses.
        for (const auto& f : ctl::CollectScreenFiles(disk, id))
            files[send::ControllerName(f)] = readFile(f);
        EXPECT_GE(files.size(), 2u) << "screen " << id << " made nothing";
        return files;
    }

    // The controller's files, without the store's own (dot) files.
    static std::map<std::string, std::string> storeFiles(const std::filesystem::path& store) {
        std::map<std::string, std::string> files;
        std::error_code ec;
        // The error_code form gives an empty map for a missing store instead of throwing.
        for (std::filesystem::directory_iterator it(store, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] != '.') files[name] = readFile(it->path());
        }
        return files;
    }

    // Exactly the made files of screen `id` are in the store, byte for byte.
    void expectStoreHolds(int id, const std::filesystem::path& where) {
        const auto made = madeFiles(id);
        const auto held = storeFiles(where);
        // Comparing name sets catches both files missing from the store and extra ones.
        EXPECT_EQ(names(held), names(made)) << where;
        for (const auto& [name, bytes] : made) {
            auto it = held.find(name);
            if (it != held.end()) {
                // Bytes are compared only for names found in both; any missing name has already
                // failed above.
                EXPECT_TRUE(it->second == bytes) << name << " in " << where;
            }
        }
    }

    static std::set<std::string> names(const std::map<std::string, std::string>& files) {
        std::set<std::string> out;
        for (const auto& f : files)
            out.insert(f.first);
        return out;
    }
};

} // namespace lumivo::test
