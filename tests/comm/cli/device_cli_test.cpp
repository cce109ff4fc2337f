// lumivo-cli device and upload against lumivo-sim on 127.0.0.1 and on a pty.
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace lumivo;
using lumivo::test::runCli;
using nlohmann::json;

namespace {

// Runs lumivo-cli against lumivo-sim processes and checks its JSON output, its stderr and its exit
// codes. The fixture gives each test a fresh data directory for the screen list and a store
// directory that the simulator writes uploads into. addNetworkScreen registers a TCP screen
// through the CLI, and device runs one device subcommand for one screen and returns that screen's
// row. Exit code 0 means success, 1 means a device or screen failed, and 2 means bad arguments, as
// the failure tests expect.
struct CliFixture : ::testing::Test {
    test::TempDir dir;
    std::string data = (dir / "data").string();
    std::string store = (dir / "store").string();

    void addNetworkScreen(int id, std::uint16_t port) {
        const auto r =
            runCli({"--data", data, "screens", "add", "--NUMBER", std::to_string(id), "--COMM.type",
                    "2", "--IPADDR", "127.0.0.1", "--IPPORT", std::to_string(port)});
        // In a void helper a failed ASSERT returns only from the helper, and the test goes on.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The row of the one screen asked.
    json device(int id, const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--data", data, "device", "--screens", std::to_string(id)};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = runCli(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // On failure an empty json is returned rather than parsing error text, so the caller's
        // field checks fail instead.
        if (r.exitCode != 0) return json();
        const json j = json::parse(r.out);
        // Only one screen was asked, so exactly one row must come back.
        EXPECT_EQ(j["screens"].size(), 1u);
        return j["screens"][0];
    }
};

} // namespace

TEST_F(CliFixture, DeviceCommandsOverTcp) {
    // Port 0 lets the system pick a free port, which sim.port() reports; --temp sets the reading
    // checked below.
    test::SimProcess sim({"--tcp", "127.0.0.1:0", "--store", store, "--temp", "-4.5"});
    ASSERT_NE(sim.port(), 0);
    addNetworkScreen(3, sim.port());

    const json v = device(3, {"version"});
    EXPECT_EQ(v["layout"], "current");
    EXPECT_EQ(v["APP"], 103);
    // The time is set, then read back and compared to the minute only, since seconds may pass
    // between the two runs.
    EXPECT_EQ(device(3, {"time", "set", "--time", "2031-05-06 07:08:09"})["text"], "Successful");
    EXPECT_EQ(device(3, {"time", "get"})["time"].get<std::string>().substr(0, 16),
              "2031-05-06 07:08");
    const json t = device(3, {"temp", "get"});
    EXPECT_EQ(t["present"], true);
    EXPECT_DOUBLE_EQ(t["celsius"].get<double>(), -4.5);
    EXPECT_EQ(device(3, {"power", "get"})["enabled"], false);
    EXPECT_EQ(device(3, {"brightness", "get"})["levels"].size(), 24u);
    EXPECT_EQ(device(3, {"restart"})["ok"], true);
    EXPECT_EQ(device(3, {"free"})["free"], 64ull << 20);

    test::writeFile(dir / "a.lpb", std::string(70000, 'a'));
    test::writeFile(dir / "b.lpp", "playbill");
    // The same two files go up once with the default protocol and once with --sequential. Both
    // runs must report each file, its byte count, a timing field and no resent blocks, and the
    // store must hold identical bytes.
    for (bool sequential : {false, true}) {
        std::vector<std::string> args = {"--data",
                                         data,
                                         "upload",
                                         "--screen",
                                         "3",
                                         (dir / "a.lpb").string(),
                                         (dir / "b.lpp").string()};
        if (sequential) args.push_back("--sequential");
        const auto r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json up = json::parse(r.out);
        ASSERT_EQ(up.size(), 2u);
        EXPECT_EQ(up[0]["name"], "a.lpb");
        EXPECT_EQ(up[0]["bytes"], 70000);
        EXPECT_EQ(up[1]["bytes"], 8);
        EXPECT_TRUE(up[0].contains("ms"));
        EXPECT_EQ(up[0]["resent_blocks"], 0);
        EXPECT_EQ(test::readFile(dir / "store" / "a.lpb"), std::string(70000, 'a'));
    }
    // The listing keeps a.lpb first, so b.lpp is entry 1.
    const json files = device(3, {"files"})["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1]["name"], "b.lpp");
    EXPECT_EQ(files[1]["size"], 8);
    EXPECT_EQ(device(3, {"delete", "b.lpp"})["text"], "Successful");
    EXPECT_EQ(device(3, {"files"})["files"].size(), 1u);
    EXPECT_EQ(device(3, {"format"})["ok"], true);
    EXPECT_EQ(device(3, {"files"})["files"].size(), 0u);
}

TEST_F(CliFixture, FailuresSayWhy) {
    std::uint16_t closedPort;
    {
        // A simulator started and destroyed in this scope leaves a port that no longer listens.
        test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", store});
        closedPort = gone.port();
    }
    addNetworkScreen(4, closedPort);
    auto r = runCli({"--data", data, "device", "--screens", "4", "version"});
    EXPECT_EQ(r.exitCode, 1);
    // The summary goes to stderr, and the row's text names the address and port that failed.
    EXPECT_EQ(r.err, "error: 0 Successful, 1 Failed.\n");
    EXPECT_EQ(json::parse(r.out)["screens"][0]["text"],
              "Failed to connect 127.0.0.1 : " + std::to_string(closedPort));

    // Every command to this simulator is expected to fail with "no reply" in its detail.
    test::SimProcess silent({"--tcp", "127.0.0.1:0", "--store", store, "--drop", "1"});
    addNetworkScreen(5, silent.port());
    for (const std::vector<std::string>& cmd :
         {std::vector<std::string>{"version"}, {"time", "get"}, {"files"}, {"free"}, {"format"}}) {
        // A 300 ms time-out keeps each failed exchange short.
        std::vector<std::string> args = {"--data", data,        "device", "--screens",
                                         "5",      "--timeout", "300"};
        args.insert(args.end(), cmd.begin(), cmd.end());
        r = runCli(args);
        EXPECT_EQ(r.exitCode, 1) << cmd[0];
        const json row = json::parse(r.out)["screens"][0];
        EXPECT_EQ(row["ok"], false);
        EXPECT_EQ(row["text"], "Failed") << cmd[0];
        EXPECT_NE(row["detail"].get<std::string>().find("no reply"), std::string::npos) << row;
    }
    test::writeFile(dir / "x.bin", "xyz");
    r = runCli(
        {"--data", data, "upload", "--screen", "5", "--timeout", "300", (dir / "x.bin").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Can't send the file! x.bin"), std::string::npos) << r.err;

    r = runCli({"--data", data, "device", "--screens", "5", "time", "set", "--time", "yesterday"});
    // Unreadable time text is an argument error (2), not a device failure.
    EXPECT_EQ(r.exitCode, 2);
    // Screen 9 was never added, so this is a failure (1), not an argument error.
    r = runCli({"--data", data, "device", "--screens", "9", "version"});
    EXPECT_EQ(r.exitCode, 1);
    // One screen, one meaning: --screen belongs to the other commands.
    r = runCli({"--data", data, "device", "--screen", "5", "version"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliFixture, SerialScreenThroughAPty) {
    test::SimProcess sim({"--pty", "--store", store});
    // In pty mode the simulator's first output line is its device path.
    ASSERT_EQ(sim.firstLine().rfind("/dev/", 0), 0u) << sim.firstLine();
    ::setenv("LUMIVO_COM2", sim.firstLine().c_str(), 1);
    // COM.port 1 is the second port, COM2, which LUMIVO_COM2 points at the simulator's pty.
    auto r = runCli({"--data", data, "screens", "add", "--NUMBER", "6", "--COMM.type", "0",
                     "--COMM.port", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(device(6, {"version"})["APP"], 103);
    test::writeFile(dir / "s.bin", std::string(3000, 's'));
    r = runCli({"--data", data, "upload", "--screen", "6", (dir / "s.bin").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The file goes over the serial line and must land byte for byte in the store.
    EXPECT_EQ(test::readFile(dir / "store" / "s.bin"), std::string(3000, 's'));
    // Without the variable, the per-user store's [Serial] choice names the device.
    ::unsetenv("LUMIVO_COM2");
    const auto config = dir / "config";
    std::filesystem::create_directories(config / "Orivane" / "Lumivo");
    test::writeFile(config / "Orivane" / "Lumivo" / "profile.ini",
                    "[Serial]\r\nCOM2=" + sim.firstLine() + "\r\n");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(device(6, {"version"})["APP"], 103);
    ::setenv("LUMIVO_COM2", "/nonexistent/tty", 1);
    r = runCli({"--data", data, "device", "--screens", "6", "version"});
    EXPECT_EQ(r.exitCode, 1);
    // A variable that is set overrides the profile even when its path is missing, so the open
    // fails and names COM2.
    EXPECT_EQ(json::parse(r.out)["screens"][0]["text"], "Failed to open COM2");
}
