// lumivo-cli gprs start | list | stop, and a screen on the external-DTU route whose command
// starts the GPRS service in the CLI's own process; lumivo-sim is the DTU, all on 127.0.0.1.
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumivo;
using lumivo::test::runCli;
using nlohmann::json;

namespace {
using test::freeLoopbackPort;

// Waits up to 20 s and checks every 50 ms, because the service, the simulator and the CLI runs are
// separate processes.
template <typename F> bool eventually(F cond) {
    return test::eventually(cond, std::chrono::milliseconds(20000), std::chrono::milliseconds(50));
}

// The DTU id the simulator logs in with and the id the screens are bound to.
constexpr const char* kDtuId = "13800000000";

struct GprsCli : ::testing::Test {
    test::TempDir dir;
    std::string data = (dir / "data").string();
    // The same port is written into the settings and given to the simulator, so the service and
    // the DTU meet on it.
    std::uint16_t port = freeLoopbackPort();

    // Every CLI process started by the test inherits XDG_CONFIG_HOME, so this must run before any
    // runCli. Per the settings parser, the value means auto start off, this port and IP 127.0.0.1.
    void SetUp() override {
        // The GPRS settings live in the per-user store.
        const auto config = dir / "config";
        std::filesystem::create_directories(config / "Orivane" / "Lumivo");
        test::writeFile(config / "Orivane" / "Lumivo" / "profile.ini",
                        "[Settings]\r\nGPRS=1,0," + std::to_string(port) + ",127.0.0.1\r\n");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    // Removing the variable keeps later tests from reading this test's temporary profile.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // Starts a simulator that connects as a DTU to the service port. Its modem id differs from its
    // DTU id, and the files it receives land in dir/store.
    std::unique_ptr<test::SimProcess> dtu() {
        return std::make_unique<test::SimProcess>(std::vector<std::string>{
            "--dtu", "127.0.0.1:" + std::to_string(port), "--modem-id", "4242", "--dtu-id", kDtuId,
            "--store", (dir / "store").string()});
    }
    // Runs "gprs list" and parses its JSON output. A failed run is recorded and gives an empty
    // json value instead of throwing on bad output.
    json list() {
        const auto r = runCli({"--data", data, "gprs", "list"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? json::parse(r.out) : json();
    }
};

// True only when the "online" array holds an entry whose GPRSID equals id. Output without
// "online", as from a stopped service, counts as not listed.
bool lists(const json& j, const std::string& id) {
    if (!j.contains("online")) return false;
    for (const json& u : j["online"])
        if (u["GPRSID"] == id) return true;
    return false;
}

} // namespace

TEST_F(GprsCli, TheServiceRunsInTheForegroundListsItsDtusAndStops) {
    EXPECT_EQ(list()["running"], false);
    // With no service running, stop has nothing to end and exits with 1.
    EXPECT_EQ(runCli({"--data", data, "gprs", "stop"}).exitCode, 1);

    // The port comes from the settings; the first line shows the service is up.
    test::SimProcess service({"--data", data, "gprs", "start"}, LUMIVO_CLI_PATH);
    // The test waits for this line before any list call, so those calls do not race the service's
    // start.
    ASSERT_EQ(service.firstLine(), "{");
    ASSERT_EQ(list()["port"], port);
    // A second start fails with exit 1 and "already runs", even though it names a different port.
    const auto again = runCli({"--data", data, "gprs", "start", "--port", "1"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already runs"), std::string::npos) << again.err;

    {
        // The block limits the simulator's lifetime to the first check. The check after it expects
        // the DTU to drop off the list once the simulator is gone.
        auto modem = dtu();
        ASSERT_EQ(modem->firstLine().rfind("dtu ", 0), 0u) << modem->firstLine();
        EXPECT_TRUE(eventually([&] { return lists(list(), kDtuId); }));
    }
    // The modem went away: the list follows.
    EXPECT_TRUE(eventually([&] { return !lists(list(), kDtuId); }));

    const auto stopped = runCli({"--data", data, "gprs", "stop"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    // ended() is checked first so a process that has already finished passes without polling.
    EXPECT_TRUE(service.ended() || eventually([&] { return service.ended(); }));
    EXPECT_EQ(list()["running"], false);
}

TEST_F(GprsCli, AScreenOnTheDtuRouteStartsTheServiceAndWaitsForItsDtu) {
    // COMM.type 1 with a GPRSID puts screen 5 on the DTU route, so each command below has to bring
    // up the GPRS service itself.
    auto r = runCli({"--data", data, "screens", "add", "--NUMBER", "5", "--COMM.type", "1",
                     "--GPRSID", kDtuId});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    test::writeFile(dir / "x.lpb", std::string(3000, 'x'));

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"device", "--screens", "5", "--timeout", "20000", "version"},
          std::vector<std::string>{"upload", "--screen", "5", "--timeout", "20000",
                                   (dir / "x.lpb").string()}}) {
        std::vector<std::string> args = {"--data", data};
        args.insert(args.end(), command.begin(), command.end());
        test::CliResult result;
        // The CLI runs on a thread because it blocks until a DTU logs in, and meanwhile the test
        // must start the simulator.
        std::thread cli([&] { result = runCli(args); });
        // The DTU can log in only once the CLI listens: it tries until it gets in.
        std::unique_ptr<test::SimProcess> modem;
        // Each try replaces modem with a fresh simulator. A try whose first line does not start
        // with "dtu " is dropped, and the next try starts another simulator.
        EXPECT_TRUE(eventually([&] {
            modem = dtu();
            return modem->firstLine().rfind("dtu ", 0) == 0;
        }));
        cli.join();
        ASSERT_EQ(result.exitCode, 0) << command[0] << ": " << result.err;
        if (command[0] == "device") {
            // APP 103 is the value the simulated screen reports in its version reply.
            EXPECT_EQ(json::parse(result.out)["screens"][0]["APP"], 103);
        }
    }
    EXPECT_EQ(test::readFile(dir / "store" / "x.lpb"), std::string(3000, 'x'));

    // Without a DTU the command ends when its time is up, with the route's message.
    r = runCli({"--data", data, "device", "--screens", "5", "--timeout", "300", "version"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("DTU offline"), std::string::npos) << r.out;
}

// The "doc new" step creates the screen's files, and send must deliver them. playbill.lpp arriving
// in the simulator's store with content shows the files got through.
TEST_F(GprsCli, SendDeliversTheMadeFilesToTheDtuScreen) {
    auto r = runCli({"--data", data, "screens", "add", "--NUMBER", "5", "--COMM.type", "1",
                     "--GPRSID", kDtuId});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runCli({"--data", data, "doc", "--screen", "5", "new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    test::CliResult result;
    std::thread cli([&] {
        result = runCli({"--data", data, "send", "--timeout", "20000", "--screens", "5"});
    });
    std::unique_ptr<test::SimProcess> modem;
    EXPECT_TRUE(eventually([&] {
        modem = dtu();
        return modem->firstLine().rfind("dtu ", 0) == 0;
    }));
    cli.join();
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_FALSE(test::readFile(dir / "store" / "playbill.lpp").empty());
}
