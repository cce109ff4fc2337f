// Device searches over real UDP on 127.0.0.N: in-process responders (the simulator's own
// answering code) and lumivo-sim processes, the network route's lookup by device ID that then
// connects to the right simulator, and the search dialog's rules with a real search thread.
// Every target here is a loopback address.
#include "comm/channel/link_param.h"
#include "comm/channel/route_services.h"
#include "comm/channel/uni_comm.h"
#include "comm/finder/device_search.h"
#include "comm/finder/finder_dialog_rules.h"
#include "comm/finder/finder_responder.h"
#include "comm/finder/finder_wire.h"
#include "comm/peer/peer.h"
#include "support/test_support.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace lumivo;

namespace {

// A port free on 127.0.0.1 now, for responders on other 127.0.0.N to share.
std::uint16_t freePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string loopback(int n) {
    return "127.0.0." + std::to_string(n);
}

FinderTarget targetOf(const std::string& addresses, std::uint16_t port) {
    FinderTarget t;
    EXPECT_TRUE(ParseSearchAddresses(addresses, t.addresses));
    EXPECT_TRUE(IsLoopbackOnly(t.addresses));
    t.port = port;
    return t;
}

std::vector<CFinderInfo> search(const FinderTarget& t, int timeoutMs = 300) {
    std::vector<CFinderInfo> found;
    const Status s = RunDeviceSearch(t, timeoutMs, [&](const CFinderInfo& i) {
        found.push_back(i);
        return true;
    });
    EXPECT_TRUE(s) << s.error;
    std::sort(found.begin(), found.end(),
              [](const CFinderInfo& a, const CFinderInfo& b) { return a.ip < b.ip; });
    return found;
}

// Responders on 127.0.0.first .. first + count - 1, each answering "IP\tMAC-n\tID-n".
struct Responders {
    std::vector<std::unique_ptr<FinderResponder>> list;
    Responders(int first, int count, std::uint16_t port) {
        for (int n = first; n < first + count; ++n) {
            auto r = std::make_unique<FinderResponder>();
            const Status s = r->start(loopback(n), port,
                                      FormatFinderLine({loopback(n), "MAC-" + std::to_string(n),
                                                        "ID-" + std::to_string(n)}));
            EXPECT_TRUE(s) << s.error;
            list.push_back(std::move(r));
        }
    }
};

} // namespace

TEST(DeviceSearch, EveryResponderOnTheListAnswersOnce) {
    const std::uint16_t port = freePort(SOCK_DGRAM);
    Responders r(11, 5, port);
    // 127.0.0.16-20 are named too but nobody listens there: they only send nothing back.
    const auto found = search(targetOf("127.0.0.11-127.0.0.20, 127.0.0.12", port));
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], (CFinderInfo{"127.0.0.11", "MAC-11", "ID-11"}));
    EXPECT_EQ(found[4], (CFinderInfo{"127.0.0.15", "MAC-15", "ID-15"}));
    for (const auto& one : r.list)
        EXPECT_EQ(one->answered(), 1u);
    // Only the named addresses are asked.
    EXPECT_EQ(search(targetOf("127.0.0.13", port)).size(), 1u);
}

TEST(DeviceSearch, SameAnswerTwiceCountsOnce) {
    const std::uint16_t port = freePort(SOCK_DGRAM);
    FinderResponder a, b;
    ASSERT_TRUE(a.start(loopback(21), port, "127.0.0.21\tM\tSAME"));
    ASSERT_TRUE(b.start(loopback(22), port, "127.0.0.21\tM\tSAME"));
    EXPECT_EQ(search(targetOf("127.0.0.21-127.0.0.22", port)).size(), 1u);
    EXPECT_EQ(a.answered() + b.answered(), 2u);
}

TEST(DeviceSearch, StaleAndForeignDatagramsAreIgnored) {
    // A peer that first sends an answer to another search, some garbage and a request, then
    // the real answer.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000017);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread peer([fd] {
        std::uint8_t buf[64];
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        const auto nonce = finder::ParseRequest(
            std::span<const std::uint8_t>(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))));
        if (!nonce) return;
        auto send = [&](const std::vector<std::uint8_t>& d) {
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
        };
        send(finder::MakeAnswer(*nonce + 1, "127.0.0.99\tSTALE\tSTALE"));
        send({'n', 'o', 'i', 's', 'e'});
        const auto req = finder::MakeRequest(*nonce);
        send(std::vector<std::uint8_t>(req.begin(), req.end()));
        send(finder::MakeAnswer(*nonce, "127.0.0.23\tREAL\tREAL"));
    });
    const auto found = search(targetOf("127.0.0.23", ntohs(a.sin_port)));
    peer.join();
    ::close(fd);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].mac, "REAL");
}

TEST(DeviceSearch, TheCallerEndsItOrTheTimeDoes) {
    const std::uint16_t port = freePort(SOCK_DGRAM);
    Responders r(31, 3, port);
    int calls = 0;
    // Ended by the first answer: with a long time-out this only returns because of that.
    ASSERT_TRUE(
        RunDeviceSearch(targetOf("127.0.0.31-127.0.0.33", port), 60000, [&](const CFinderInfo&) {
            ++calls;
            return false;
        }));
    EXPECT_EQ(calls, 1);
    // Cancelled while waiting.
    std::atomic<bool> cancel{true};
    ASSERT_TRUE(RunDeviceSearch(
        targetOf("127.0.0.40", port), 60000, [](const CFinderInfo&) { return true; }, &cancel));
    // Nobody there: a search that finds nothing is not a failure.
    EXPECT_TRUE(search(targetOf("127.0.0.41-127.0.0.45", port), 100).empty());
}

TEST(DeviceSearch, BadTargetsFail) {
    FinderTarget none;
    none.port = 5201;
    EXPECT_FALSE(RunDeviceSearch(none, 10, [](const CFinderInfo&) { return true; }));
    FinderTarget noPort = targetOf("127.0.0.1", 0);
    EXPECT_FALSE(RunDeviceSearch(noPort, 10, [](const CFinderInfo&) { return true; }));
    FinderResponder r;
    EXPECT_FALSE(r.start("no address", 0, ""));
    // Two responders cannot share one address and port.
    const std::uint16_t port = freePort(SOCK_DGRAM);
    FinderResponder first, second;
    ASSERT_TRUE(first.start(loopback(50), port, "x"));
    const Status s = second.start(loopback(50), port, "y");
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("127.0.0.50"), std::string::npos) << s.error;
}

// Simulators on 127.0.0.2-4 share one TCP port and one search port; each answers with its own
// address, so the route that finds its controller by ID reaches the right one.
struct SimFleet : ::testing::Test {
    test::TempDir dir;
    std::uint16_t tcpPort = freePort(SOCK_STREAM);
    std::uint16_t findPort = freePort(SOCK_DGRAM);
    std::vector<std::unique_ptr<test::SimProcess>> sims;

    void SetUp() override {
        const std::vector<std::vector<std::string>> extra = {
            {"--device-id", "LED-A", "--app-version", "0x0101"},
            {"--device-id", "LED-B", "--app-version", "0x0102", "--mac", "00-11-22-33-44-55"},
            {"--mac", "AA-BB-CC-DD-EE-FF", "--app-version", "0x0104"}};
        for (int i = 0; i < 3; ++i) {
            const std::string ip = loopback(2 + i);
            std::filesystem::create_directories(dir / ip);
            std::vector<std::string> args = {"--tcp",   ip + ":" + std::to_string(tcpPort),
                                             "--find",  ip + ":" + std::to_string(findPort),
                                             "--store", (dir / ip).string()};
            args.insert(args.end(), extra[static_cast<std::size_t>(i)].begin(),
                        extra[static_cast<std::size_t>(i)].end());
            sims.push_back(std::make_unique<test::SimProcess>(args));
            ASSERT_EQ(sims.back()->firstLine(), ip + ":" + std::to_string(tcpPort));
        }
    }
    FinderTarget target() const { return targetOf("127.0.0.1-127.0.0.6", findPort); }

    // The version bytes read over a network route (by ID when idText is given).
    std::vector<std::uint8_t> version(std::uint32_t ip, const std::string& idText,
                                      std::uint32_t* lookedUp = nullptr) {
        tagLinkParam p;
        p.routeKind = kRouteNetwork;
        p.hostFlag = idText.empty() ? 0 : 1;
        p.ip = ip;
        p.idText = idText;
        p.port = tcpPort;
        auto channel = CreateChannel(p);
        if (lookedUp) *lookedUp = p.ip;
        if (!channel || !channel->Open()) return {};
        std::vector<std::uint8_t> v(16);
        const bool ok = channel->ReadVersion(v.data(), static_cast<int>(v.size()));
        channel->Close();
        return ok ? v : std::vector<std::uint8_t>{};
    }
};

TEST_F(SimFleet, SimulatorsAnswerWithTheirAddressMacAndId) {
    const auto found = search(target(), 500);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (CFinderInfo{"127.0.0.2", "02-00-7F-00-00-02", "LED-A"}));
    EXPECT_EQ(found[1], (CFinderInfo{"127.0.0.3", "00-11-22-33-44-55", "LED-B"}));
    EXPECT_EQ(found[2], (CFinderInfo{"127.0.0.4", "AA-BB-CC-DD-EE-FF", ""}));
}

TEST_F(SimFleet, TheRouteFindsItsControllerByIdOrMacAndConnects) {
    InstallFinderDeviceSearch([this] { return target(); }, 1000);
    const auto direct3 = version(0x7F000003, "");
    const auto direct4 = version(0x7F000004, "");
    ASSERT_FALSE(direct3.empty());
    ASSERT_NE(direct3, version(0x7F000002, ""));

    std::uint32_t ip = 0;
    EXPECT_EQ(version(0, "LED-B", &ip), direct3);
    EXPECT_EQ(ip, 0x7F000003u);
    // A controller without an ID is found by its MAC.
    EXPECT_EQ(version(0, "AA-BB-CC-DD-EE-FF", &ip), direct4);
    EXPECT_EQ(ip, 0x7F000004u);
    // An ID nobody answers with gives no address, and the channel does not open.
    EXPECT_TRUE(version(0x7F000003, "LED-Z", &ip).empty());
    EXPECT_EQ(ip, 0u);
    EXPECT_EQ(LookupDeviceIp("LED-A"), 0x7F000002u);
    InstallDeviceSearch({});
}

TEST_F(SimFleet, AStoppedSimulatorNoLongerAnswers) {
    sims[0].reset();
    const auto found = search(target());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].deviceId, "LED-B");
}

// The dialog's side: events posted by the search thread are taken on this ("dialog") thread.
class DialogThread {
public:
    FinderDialogRules::Post post() {
        return [this](FinderDialogRules::Event e) {
            std::lock_guard lock(m_);
            events_.push_back(e);
            cv_.notify_all();
        };
    }
    // Handles posted events until Done; returns the number of Found events seen.
    int runUntilDone(FinderDialogRules& rules) {
        int found = 0;
        for (;;) {
            FinderDialogRules::Event e;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return !events_.empty(); });
                e = events_.front();
                events_.pop_front();
            }
            if (e == FinderDialogRules::Event::Done) {
                rules.Done();
                return found;
            }
            ++found;
            EXPECT_TRUE(rules.TakeFound());
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<FinderDialogRules::Event> events_;
};

TEST(FinderDialogRules, RefreshFillsTheListFromTheSearchThread) {
    const std::uint16_t port = freePort(SOCK_DGRAM);
    Responders r(61, 4, port);
    const FinderTarget t = targetOf("127.0.0.61-127.0.0.64", port);
    std::atomic<int> searches{0};
    DialogThread ui;
    FinderDialogRules rules(
        [&](const FinderFound& found, const std::atomic<bool>& cancel) {
            ++searches;
            return RunDeviceSearch(t, 400, found, &cancel);
        },
        ui.post());
    EXPECT_FALSE(rules.OkEnabled());
    ASSERT_TRUE(rules.Refresh());
    EXPECT_FALSE(rules.RefreshEnabled());
    // A second Refresh while the search runs starts nothing.
    EXPECT_FALSE(rules.Refresh());
    EXPECT_EQ(ui.runUntilDone(rules), 4);
    EXPECT_EQ(searches.load(), 1);
    EXPECT_TRUE(rules.RefreshEnabled());
    EXPECT_TRUE(rules.SearchStatus());
    ASSERT_EQ(rules.Rows().size(), 4u);
    EXPECT_EQ(rules.Selected(), 0);
    EXPECT_TRUE(rules.OkEnabled());
    rules.SortByKey();
    EXPECT_EQ(rules.Rows()[0].info.ip, "127.0.0.61");
    EXPECT_EQ(rules.Rows()[3].info.ip, "127.0.0.64");
    rules.Select(2);
    EXPECT_EQ(rules.Chosen()->deviceId, "ID-63");
    rules.Select(-1);
    EXPECT_FALSE(rules.OkEnabled());
    EXPECT_FALSE(rules.Chosen());

    // After Done a new Refresh empties the list and searches again.
    ASSERT_TRUE(rules.Refresh());
    EXPECT_TRUE(rules.Rows().empty());
    EXPECT_EQ(ui.runUntilDone(rules), 4);
    EXPECT_EQ(searches.load(), 2);
    EXPECT_FALSE(rules.TakeFound()); // the queue is empty once every Found was taken
}

TEST(FinderDialogRules, ClosingDuringASearchEndsItSoon) {
    const std::uint16_t port = freePort(SOCK_DGRAM);
    DialogThread ui;
    const FinderTarget t = targetOf("127.0.0.70", port);
    {
        FinderDialogRules rules(
            [&](const FinderFound& found, const std::atomic<bool>& cancel) {
                return RunDeviceSearch(t, 600000, found, &cancel);
            },
            ui.post());
        ASSERT_TRUE(rules.Refresh());
    } // with a ten-minute time-out, only the cancel lets this end
}

TEST(FinderDialogRules, AFailedSearchIsReportedAtDone) {
    DialogThread ui;
    FinderTarget nowhere; // no address
    FinderDialogRules rules(
        [&](const FinderFound& found, const std::atomic<bool>& cancel) {
            return RunDeviceSearch(nowhere, 100, found, &cancel);
        },
        ui.post());
    ASSERT_TRUE(rules.Refresh());
    EXPECT_EQ(ui.runUntilDone(rules), 0);
    EXPECT_FALSE(rules.SearchStatus());
    EXPECT_FALSE(rules.SearchStatus().error.empty());
}

TEST(FinderDialogRules, HeaderClickSortsByTheAddressNumberAndKeepsTheSelection) {
    // Rows in the order they were found; the selection is moved to the MAC "c".
    const std::vector<CFinderInfo> arrivals = {{"192.168.1.50", "a", ""},
                                               {"10.0.0.10", "b", ""},
                                               {"9.1.1.1", "c", ""},
                                               {"10.0.0.2", "d", ""},
                                               {"bad", "e", ""}};
    DialogThread ui;
    FinderDialogRules rules(
        [&](const FinderFound& found, const std::atomic<bool>&) {
            for (const CFinderInfo& i : arrivals)
                found(i);
            return Status::success();
        },
        ui.post());
    ASSERT_TRUE(rules.Refresh());
    ui.runUntilDone(rules);
    ASSERT_EQ(rules.Rows().size(), arrivals.size());
    EXPECT_EQ(rules.Selected(), 0); // the first row found
    rules.Select(2);
    rules.SortByKey();
    std::string macs;
    for (const auto& row : rules.Rows())
        macs += row.info.mac;
    EXPECT_EQ(macs, "ecdba");
    EXPECT_EQ(rules.Chosen()->mac, "c");
    EXPECT_EQ(rules.Selected(), 1);
}

TEST_F(SimFleet, CliFindPrintsTheAnswersAndNetworkScreensFindTheirControllerById) {
    using nlohmann::json;
    const std::string data = (dir / "data").string();
    const std::string port = std::to_string(findPort);
    auto r = test::runCli({"--data", data, "find", "--address", "127.0.0.1-127.0.0.6", "--port",
                           port, "--timeout", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json found = json::parse(r.out);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0],
              (json{{"ip", "127.0.0.2"}, {"mac", "02-00-7F-00-00-02"}, {"device_id", "LED-A"}}));
    EXPECT_EQ(found[2]["device_id"], "");

    // Without --address the settings file of the data folder says where to ask.
    test::writeFile(dir / "data" / "Lumivox.ini",
                    "[CUSTOM]\r\nDevice Search Address=127.0.0.3\r\nDevice Search Port=" + port +
                        "\r\n");
    r = test::runCli({"--data", data, "find", "--timeout", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(json::parse(r.out).size(), 1u);
    EXPECT_EQ(json::parse(r.out)[0]["device_id"], "LED-B");

    // A network screen with the host flag connects to the controller found by its ID.
    test::writeFile(dir / "data" / "Lumivox.ini",
                    "[CUSTOM]\r\nDevice Search Address=127.0.0.2-127.0.0.4\r\nDevice Search Port=" +
                        port + "\r\n");
    for (const auto& [id, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"1", {"--COMM.host", "1", "--GPRSID", "LED-B"}},
             {"2", {"--COMM.host", "0", "--IPADDR", "127.0.0.3"}},
             {"3", {"--COMM.host", "0", "--IPADDR", "127.0.0.2"}}}) {
        std::vector<std::string> add = {
            "--data", data,          "screens", "add",      "--NUMBER",
            id,       "--COMM.type", "2",       "--IPPORT", std::to_string(tcpPort)};
        add.insert(add.end(), args.begin(), args.end());
        ASSERT_EQ(test::runCli(add).exitCode, 0) << id;
    }
    auto version = [&](const char* screen) {
        const auto v = test::runCli({"--data", data, "device", "--screens", screen, "version"});
        EXPECT_EQ(v.exitCode, 0) << v.err;
        const auto j = nlohmann::json::parse(v.out, nullptr, false);
        if (j.is_discarded()) return std::string();
        // The controller's answer only, not which screen asked.
        auto row = j["screens"][0];
        row.erase("screen");
        row.erase("name");
        return row.dump();
    };
    EXPECT_EQ(version("1"), version("2"));
    EXPECT_NE(version("1"), version("3"));

    // Mistakes in the target.
    r = test::runCli({"--data", data, "find", "--address", "127.0.0.9-127.0.0.2", "--port", port});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "error: range runs backwards: \"127.0.0.9-127.0.0.2\"\n");
    EXPECT_EQ(test::runCli({"--data", data, "find", "--port", "0"}).exitCode, 2);
}
