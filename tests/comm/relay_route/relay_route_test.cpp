// The relay routes end to end: lumivo-cli's relay channel logs in to a real lumivo-relay server
// on 127.0.0.1, and lumivo-sim is registered there as the controller, in both relay modes.
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace lumivo;
using lumivo::test::runCli;
using nlohmann::json;

TEST(RelayRoutes, CommandsAndUploadsThroughTheRelayServer) {
    test::TempDir dir;
    test::writeFile(dir / "users", "shop secret\n");
    test::SimProcess relay({"--listen", "127.0.0.1:0", "--users", (dir / "users").string()},
                           LUMIVO_RELAY_PATH);
    ASSERT_NE(relay.port(), 0) << relay.firstLine();
    const std::string server = "127.0.0.1:" + std::to_string(relay.port());
    test::SimProcess sim({"--relay", server, "--device-id", "123456", "--user", "shop",
                          "--password", "secret", "--store", (dir / "store").string()});
    ASSERT_EQ(sim.firstLine().rfind("relay ", 0), 0u) << sim.firstLine();

    const std::string data = (dir / "data").string();
    auto r = runCli({"--data", data, "screens", "add", "--NUMBER", "7", "--COMM.type", "3",
                     "--IPADDR", "127.0.0.1", "--IPPORT", std::to_string(relay.port()), "--GPRSID",
                     "123456", "--USERNAME", "shop", "--PASSWORD", "secret"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    test::writeFile(dir / "a.lpb", std::string(2500, 'a'));
    for (const char* type : {"3", "4"}) {
        r = runCli({"--data", data, "screens", "set", "--screen", "7", "--COMM.type", type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = runCli({"--data", data, "device", "--screen", "7", "--timeout", "5000", "version"});
        ASSERT_EQ(r.exitCode, 0) << type << ": " << r.err;
        EXPECT_EQ(json::parse(r.out)["APP"], 103);
        for (bool sequential : {false, true}) {
            std::filesystem::remove(dir / "store" / "a.lpb");
            std::vector<std::string> args = {
                "--data", data,        "upload", "--screen",
                "7",      "--timeout", "5000",   (dir / "a.lpb").string()};
            if (sequential) args.push_back("--sequential");
            r = runCli(args);
            ASSERT_EQ(r.exitCode, 0) << type << ": " << r.err;
            EXPECT_EQ(test::readFile(dir / "store" / "a.lpb"), std::string(2500, 'a')) << type;
        }
    }
    // A device ID nobody registered: the route does not open.
    r = runCli({"--data", data, "screens", "set", "--screen", "7", "--GPRSID", "654321"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runCli({"--data", data, "device", "--screen", "7", "--timeout", "2000", "version"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("error:"), std::string::npos);
}
