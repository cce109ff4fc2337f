// lumivo-cli send to simulated controllers on the three routes (TCP, pty, relay): what it checks
// before anything is made, a failed screen never stopping the queue, and a controller lost in the
// middle of a file.
#include "controller/make/bmp_file.h"
#include "routes_fixture.h"

#include <nlohmann/json.hpp>

using namespace lumivo;
using namespace lumivo::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A picture of noise: its program file takes many upload blocks.
void writeNoisePicture(const fs::path& path, int w, int h) {
    Surface s(w, h);
    std::uint32_t x = 99;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            x = x * 1103515245u + 12345u;
            s.setPixel(i, y,
                       Rgb{static_cast<std::uint8_t>(x >> 24), static_cast<std::uint8_t>(x >> 16),
                           static_cast<std::uint8_t>(x >> 8)});
        }
    writeBmp(path, s);
}

class SendRoutes : public RoutesFixture {
protected:
    // The play list of screen `id` gets the picture in place of its text.
    void givePicture(int id) {
        const fs::path picture = dir / ("noise" + std::to_string(id) + ".bmp");
        writeNoisePicture(picture, 128, 64);
        const auto r = runCli({"--data", data, "doc", "--screen", std::to_string(id), "assign", "2",
                               picture.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    static std::string lineOf(const json& report, std::size_t i) {
        return report["screens"][i]["line"].get<std::string>();
    }
};

TEST_F(SendRoutes, MissingMediaEndsTheSendBeforeAnythingIsMadeOrSent) {
    auto sim = startSim(Route::Tcp, 3);
    addScreen(Route::Tcp, 3, sim->port());
    givePicture(3);
    fs::remove(dir / "noise3.bmp");

    const auto r = send("3");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "error: The playbill refer to inexistent external file(s). (" +
                         (dir / "noise3.bmp").string() + ")\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(storeFiles(store(3)).empty());
}

TEST_F(SendRoutes, AWeekWithGapsIsAWarningLineAndTheSendGoesOn) {
    auto sim = startSim(Route::Tcp, 3);
    addScreen(Route::Tcp, 3, sim->port());
    // The only program plays on Mondays from 08:00 to 20:00.
    const std::string working = (fs::path(data) / "work" / "av0003.ldt").string();
    auto r = runCli({"playbill", "dump", working});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json j = json::parse(r.out);
    j["elements"][0]["TIMESCH"] = {0x0102, 0x0800, 0x1400};
    writeFile(dir / "gaps.json", j.dump());
    r = runCli({"playbill", "write", (dir / "gaps.json").string(), working});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = send("3");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: Sometimes there is not any program to be played.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(json::parse(r.out)["successful"], 1);
    expectStoreHolds(3, store(3));
}

// Every way a screen can fail, between screens that succeed: each gets its own line and the
// queue goes on. Once the controllers are back, the same send completes for all six.
TEST_F(SendRoutes, FailedScreensNeverStopTheQueueAndTheNextSendCompletes) {
    std::uint16_t closedPort = 0;
    {
        auto gone = startSim(Route::Tcp, 3);
        closedPort = gone->port();
    }
    auto tcp = startSim(Route::Tcp, 4);
    auto pty = startSim(Route::Pty, 6);
    auto viaRelay = startSim(Route::Relay, 8);
    addScreen(Route::Tcp, 3, closedPort);
    addScreen(Route::Tcp, 4, tcp->port());
    addScreen(Route::Pty, 5);
    pointCom(5, (dir / "no-such-tty").string());
    addScreen(Route::Pty, 6);
    addScreen(Route::Relay, 7); // nobody registered its device ID
    addScreen(Route::Relay, 8);

    auto r = send("3,4,5,6,7,8");
    EXPECT_EQ(r.exitCode, 1);
    json j = json::parse(r.out);
    EXPECT_EQ(j["sent"], 6);
    EXPECT_EQ(j["successful"], 3);
    const std::vector<int> results = {0, 1, 0, 1, 0, 1};
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(j["screens"][i]["result"], results[i]) << lineOf(j, i);
    EXPECT_EQ(lineOf(j, 0),
              "Kestrel-E[3]: Failed to connect 127.0.0.1 : " + std::to_string(closedPort));
    EXPECT_EQ(lineOf(j, 2), "Kestrel-E[5]: Fail to open port COM5, can't send data!");
    EXPECT_EQ(lineOf(j, 4).rfind("Kestrel-E[7]: Fail to connect LED screen.   ", 0), 0u)
        << lineOf(j, 4);
    for (std::size_t i : {1u, 3u, 5u})
        EXPECT_EQ(lineOf(j, i).substr(lineOf(j, i).find(": ")), ": Transmission completed.");
    expectStoreHolds(4, store(4));
    expectStoreHolds(6, store(6));
    expectStoreHolds(8, store(8));

    auto back3 = startSim(Route::Tcp, 3, closedPort);
    ASSERT_EQ(back3->port(), closedPort) << back3->firstLine();
    auto back5 = startSim(Route::Pty, 5);
    auto back7 = startSim(Route::Relay, 7);
    r = send("3,4,5,6,7,8");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    j = json::parse(r.out);
    EXPECT_EQ(j["successful"], 6);
    for (int id : {3, 4, 5, 6, 7, 8})
        expectStoreHolds(id, store(id));
}

// A controller that ends abruptly in the middle of a file, on each route: the report names the
// file that did not arrive, and a send to the controller once it is back completes.
TEST_F(SendRoutes, AControllerLostMidFileIsReportedAndTheNextSendSucceeds) {
    for (Route route : {Route::Tcp, Route::Pty, Route::Relay}) {
        SCOPED_TRACE(routeName(route));
        const int id = 3 + static_cast<int>(route);
        std::uint16_t port = 0;
        {
            auto dying = startSim(route, id, 0, {"--die-after-requests", "20"});
            port = dying->port();
            addScreen(route, id, port);
            givePicture(id);
            const auto r = send(std::to_string(id));
            EXPECT_EQ(r.exitCode, 1) << r.out;
            const json j = json::parse(r.out);
            EXPECT_EQ(j["successful"], 0);
            const std::string line = lineOf(j, 0);
            const std::string head =
                "Kestrel-E[" + std::to_string(id) + "]: Can't send the file!\n ";
            ASSERT_EQ(line.rfind(head, 0), 0u) << line;
            const std::string file = line.substr(head.size());
            EXPECT_TRUE(file == "playbill.lpp" || file.size() == 12) << line;
        }
        auto again = startSim(route, id, port);
        if (route == Route::Tcp) {
            ASSERT_EQ(again->port(), port) << again->firstLine();
        }
        const auto r = send(std::to_string(id));
        ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
        expectStoreHolds(id, store(id));
    }
}

} // namespace
