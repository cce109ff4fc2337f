// 200 sends in a row to three simulated controllers, one per route (TCP, pty, relay), each
// dropping and delaying replies and losing upload blocks at random. Every report line must tell
// the truth: a screen reported sent holds exactly the made files, byte for byte; a screen
// reported failed has a failure text. At the end every controller holds the made files.
#include "comm/channel/disk_mng.h"
#include "comm/channel/relay_client_api.h"
#include "routes_fixture.h"
#include "screens/screen_data.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

using namespace lumivo;
using namespace lumivo::test;
namespace fs = std::filesystem;

namespace {

// LUMIVO_SOAK_SENDS runs it longer by hand.
int sendCount() {
    const char* v = std::getenv("LUMIVO_SOAK_SENDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 200;
}

bool isFailureText(const std::string& text) {
    for (const char* head : {"Can't send the file!\n ", "Failed to communicate with controller",
                             "Failed to connect ", "Fail to open port ", "Fail to connect LED"})
        if (text.rfind(head, 0) == 0) return true;
    return false;
}

class SendSoak : public RoutesFixture {};

TEST_F(SendSoak, TwoHundredSendsOverThreeFaultyRoutes) {
    const std::vector<std::pair<Route, int>> screens = {
        {Route::Tcp, 3}, {Route::Pty, 4}, {Route::Relay, 5}};
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const auto& [route, id] : screens) {
        const std::vector<std::string> faults = {"--drop", "0.004",           "--jitter-ms",
                                                 "2",      "--lose-blocks",   "0.1",
                                                 "--seed", std::to_string(id)};
        sims.push_back(startSim(route, id, 0, faults));
        // Small red screens: one upload block a file keeps 200 sends short.
        addScreen(route, id, sims.back()->port(),
                  {"--WIDTH", "32", "--HEIGHT", "16", "--COLOR", "1"});
    }
    std::vector<std::map<std::string, std::string>> made;
    for (const auto& s : screens)
        made.push_back(madeFiles(s.second));

    CScreenData table;
    table.Load((fs::path(data) / "screen.cfg").string(), false);
    std::vector<int> queue;
    for (int i = 0; i < table.Count(); ++i)
        queue.push_back(i);
    ASSERT_EQ(queue.size(), screens.size());

    InstallRelayClient();
    send::SendQueueJob job;
    job.diskFolder = disk;
    // A dropped reply costs one time-out; the simulators answer within a few milliseconds.
    job.options.replyTimeoutMs = 150;
    CA32DiskMng diskMng;
    // Time spent per screen, from its start notice to its end notice.
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent(screens.size());
    Clock::time_point began;
    NotificationCallback timing([&](const Notification& n) {
        if (n.code != send::kSendNotice) return;
        if (n.value == 1) began = Clock::now();
        if (n.value == 3) spent[static_cast<std::size_t>(n.total)] += Clock::now() - began;
    });
    job.options.sink = &timing;

    std::vector<int> failures(screens.size(), 0);
    std::vector<bool> lastOk(screens.size(), false);
    auto checkReport = [&](const send::SendReport& report, int round) {
        ASSERT_EQ(report.results.size(), queue.size());
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const std::string label = ScreenLabel(table.Screen(queue[i])) + ": ";
            const std::string& line = report.lines[i];
            ASSERT_EQ(line.rfind(label, 0), 0u) << line;
            const std::string text = line.substr(label.size());
            const int id = screens[i].second;
            lastOk[i] = report.results[i] == 1;
            if (!lastOk[i]) {
                ++failures[i];
                EXPECT_TRUE(isFailureText(text)) << "send " << round << ": " << line;
                continue;
            }
            // A lost restart reply still counts as sent.
            EXPECT_TRUE(text == "Transmission completed." || text == "Failed to restart!")
                << "send " << round << ": " << line;
            const auto held = storeFiles(store(id));
            EXPECT_EQ(names(held), names(made[i])) << "send " << round << ", screen " << id;
            EXPECT_TRUE(held == made[i])
                << "send " << round << ": screen " << id << " reported sent but its files differ";
        }
    };

    const int sends = sendCount();
    for (int round = 0; round < sends; ++round) {
        const send::SendReport report = send::RunSendQueue(diskMng, table, queue, -1, job);
        checkReport(report, round);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // A last send may have failed at random; each such screen is sent to until it succeeds.
    for (std::size_t i = 0; i < queue.size(); ++i)
        for (int tries = 0; !lastOk[i] && tries < 10; ++tries) {
            const send::SendReport report = send::RunSendQueue(diskMng, table, {queue[i]}, -1, job);
            lastOk[i] = report.results.at(0) == 1;
        }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        EXPECT_TRUE(lastOk[i]) << "screen " << screens[i].second;
        EXPECT_TRUE(storeFiles(store(screens[i].second)) == made[i])
            << "screen " << screens[i].second;
        std::cout << routeName(screens[i].first) << ": " << sends - failures[i] << " of " << sends
                  << " sends completed, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(spent[i]).count() / sends
                  << " ms a send\n";
    }
}

} // namespace
