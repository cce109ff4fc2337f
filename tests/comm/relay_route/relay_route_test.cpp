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

// The relay program is run through SimProcess with its own path, and a non-zero port shows it
// printed its address. The simulator registers there as device 123456 with the shop account.
// Screen 7 points at the relay with the same ID and account, and each relay mode must answer a
// version query and take a 2500-byte upload in both the default and sequential protocols.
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
    // COMM.type 3 and 4 select the two relay modes; each pass switches screen 7 to one of them.
    for (const char* type : {"3", "4"}) {
        r = runCli({"--data", data, "screens", "set", "--screen", "7", "--COMM.type", type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = runCli({"--data", data, "device", "--screens", "7", "--timeout", "5000", "version"});
        ASSERT_EQ(r.exitCode, 0) << type << ": " << r.err;
        // 103 is the APP value the simulator reports in its version reply.
        EXPECT_EQ(json::parse(r.out)["screens"][0]["APP"], 103);
        for (bool sequential : {false, true}) {
            // The stored copy is removed before each upload, so a copy left by the previous pass
            // cannot satisfy the comparison.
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
    r = runCli({"--data", data, "device", "--screens", "7", "--timeout", "2000", "version"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("error:"), std::string::npos);
}

// A 100 KB file with 5% of the blocks lost by the controller, through both relay modes and both
// upload protocols: it must still arrive byte for byte, the fast protocol by resending.
TEST(RelayRoutes, UploadsSurviveLostBlocks) {
    test::TempDir dir;
    test::writeFile(dir / "users", "shop secret\n");
    test::SimProcess relay({"--listen", "127.0.0.1:0", "--users", (dir / "users").string()},
                           LUMIVO_RELAY_PATH);
    ASSERT_NE(relay.port(), 0) << relay.firstLine();
    const std::string server = "127.0.0.1:" + std::to_string(relay.port());
    // The simulator drops 5% of the blocks it receives, with a fixed seed.
    test::SimProcess sim({"--relay", server, "--device-id", "123456", "--user", "shop",
                          "--password", "secret", "--store", (dir / "store").string(),
                          "--lose-blocks", "0.05", "--seed", "7"});
    ASSERT_EQ(sim.firstLine().rfind("relay ", 0), 0u) << sim.firstLine();

    const std::string data = (dir / "data").string();
    auto r = runCli({"--data", data, "screens", "add", "--NUMBER", "7", "--COMM.type", "3",
                     "--IPADDR", "127.0.0.1", "--IPPORT", std::to_string(relay.port()), "--GPRSID",
                     "123456", "--USERNAME", "shop", "--PASSWORD", "secret"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A linear congruential generator modulo 2 to the 32nd keeps the top byte of each step. From x
    // = 12345 the first step gives x = 3554416254, so the first byte is 211. The content is the
    // same on every run yet varies from byte to byte, so shifted or repeated blocks are caught by
    // the exact comparison.
    std::string bytes(100000, '\0');
    uint32_t x = 12345;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    test::writeFile(dir / "big.lpb", bytes);
    for (const char* type : {"3", "4"}) {
        r = runCli({"--data", data, "screens", "set", "--screen", "7", "--COMM.type", type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (bool sequential : {false, true}) {
            std::filesystem::remove(dir / "store" / "big.lpb");
            std::vector<std::string> args = {
                "--data", data,        "upload", "--screen",
                "7",      "--timeout", "5000",   (dir / "big.lpb").string()};
            if (sequential) args.push_back("--sequential");
            r = runCli(args);
            ASSERT_EQ(r.exitCode, 0) << type << " " << sequential << ": " << r.err;
            EXPECT_EQ(test::readFile(dir / "store" / "big.lpb"), bytes)
                << type << " " << sequential;
            // Only the default, non-sequential protocol must show resent blocks. The report may be
            // an array or a single object, and a missing field counts as 0.
            if (!sequential) {
                const auto report = json::parse(r.out);
                const auto& first = report.is_array() ? report.at(0) : report;
                EXPECT_GT(first.value("resent_blocks", 0), 0) << type << ": " << r.out;
            }
        }
    }
}
