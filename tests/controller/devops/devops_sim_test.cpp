// The device operations end to end: real lumivo-sim processes on 127.0.0.1 and on a pty, several
// screens at once, one of them unreachable; the simulators' journals show the bytes sent.
#include "comm/peer/peer.h"
#include "controller/devops/auto_task.h"
#include "controller/devops/instant_message.h"
#include "controller/devops/time_temp.h"
#include "screens/screen_data.h"
#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using namespace lumivo;
using namespace lumivo::devops;
using nlohmann::json;

namespace {

// The journal of a simulator: "Command HEX" lines, as command and bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>>
readJournal(const std::filesystem::path& p) {
    // Each entry is a command word followed by the rest of its line as hex. The space after the
    // word is dropped, and then each pair of hex digits becomes one byte. A leftover single digit
    // is ignored, and an entry with no hex gives an empty byte list.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    std::istringstream in(test::readFile(p));
    std::string command, hex;
    // Reading with >> skips the newline that getline left, so every entry starts on its own line.
    while (in >> command) {
        std::getline(in, hex);
        if (!hex.empty() && hex[0] == ' ') hex.erase(0, 1);
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out.emplace_back(command, bytes);
    }
    return out;
}

// Payloads come back in journal order, so a test can compare the exact sequence of writes one
// simulator received.
std::vector<std::vector<std::uint8_t>> payloadsOf(const std::filesystem::path& journal,
                                                  const std::string& command) {
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& [c, bytes] : readJournal(journal))
        if (c == command) out.push_back(bytes);
    return out;
}

// Three screens: 1 on a TCP simulator, 2 on a serial line (a pty simulator as COM3), 3 on a
// port nobody listens on. Their indexes are 0, 1, 2.
struct ThreeScreens : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path netJournal = dir / "net.journal";
    std::filesystem::path serialJournal = dir / "serial.journal";
    std::unique_ptr<test::SimProcess> net, serial;
    // Set by start() from a simulator that is gone by the time any screen is contacted.
    std::uint16_t closedPort = 0;
    CScreenData table;
    RouteOptions route;
    const std::vector<int> all = {0, 1, 2};

    void start(const std::vector<std::string>& netExtra = {},
               const std::vector<std::string>& serialExtra = {}) {
        {
            // The simulator binds port 0, so the system picks a free port. Its port is read inside
            // the scope, and the object is destroyed at the closing brace. Screen 3 uses that port
            // as the one nobody listens on.
            test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", (dir / "gone").string()});
            closedPort = gone.port();
        }
        std::vector<std::string> a = {"--tcp",     "127.0.0.1:0",
                                      "--store",   (dir / "net").string(),
                                      "--journal", netJournal.string()};
        a.insert(a.end(), netExtra.begin(), netExtra.end());
        net = std::make_unique<test::SimProcess>(a);
        std::vector<std::string> b = {"--pty", "--store", (dir / "serial").string(), "--journal",
                                      serialJournal.string()};
        b.insert(b.end(), serialExtra.begin(), serialExtra.end());
        serial = std::make_unique<test::SimProcess>(b);
        ASSERT_NE(net->port(), 0);
        // The pty simulator's first output line must be a /dev/ path. LUMIVO_COM3 is overwritten
        // with it so that COM3 leads to this simulator.
        ASSERT_EQ(serial->firstLine().rfind("/dev/", 0), 0u) << serial->firstLine();
        ::setenv("LUMIVO_COM3", serial->firstLine().c_str(), 1);
        // The order of these calls gives screens 1, 2 and 3 table indexes 0, 1 and 2, the list in
        // "all".
        add(1, kCommNetwork, net->port());
        add(2, kCommSerial, 0);
        add(3, kCommNetwork, closedPort);
        // The reply timeout is set in milliseconds. One test lowers it further to wait less on a
        // dead controller.
        route.replyTimeoutMs = 2000;
    }
    void add(int id, std::uint8_t commType, std::uint16_t port, std::uint16_t type = 6) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = static_cast<std::uint8_t>(id);
        s.TYPE = type;
        s.WIDTH = static_cast<std::uint16_t>(64 * id);
        s.HEIGHT = 32;
        tagCommInfo c = MakeResetCommInfo();
        c.commType = commType;
        c.IPADDR = 0x7F000001;
        c.IPPORT = port;
        c.portIndex = 2; // COM3
        ASSERT_TRUE(table.Append(s, c));
    }
    // Rows come back in the order of the requested indexes. Only the third screen fails, and its
    // text names the host and the closed port.
    void expectTwoOfThree(const RunReport& r) {
        ASSERT_EQ(r.rows.size(), 3u);
        EXPECT_TRUE(r.rows[0].ok) << r.rows[0].text << " " << r.rows[0].detail;
        EXPECT_TRUE(r.rows[1].ok) << r.rows[1].text << " " << r.rows[1].detail;
        EXPECT_FALSE(r.rows[2].ok);
        EXPECT_EQ(r.rows[2].text, "Failed to connect 127.0.0.1 : " + std::to_string(closedPort));
        EXPECT_EQ(SummaryText(r), "2 Successful, 1 Failed.");
    }
};

} // namespace

// The network simulator reports -10.5 degrees and the serial one 21.
TEST_F(ThreeScreens, ClockAndTemperatureOnEveryCheckedScreen) {
    start({"--temp", "-10.5"}, {"--temp", "21"});
    // The time is asked anew for every screen, right before its channel opens.
    int asked = 0;
    // The source counts its calls and puts the count in the seconds. The first screen gets second
    // 0 and the second gets second 1, which shows in byte 0 of each journal's SetTime.
    const TimeSource source = [&asked] {
        std::tm t{};
        t.tm_year = 2031 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 6;
        t.tm_hour = 7;
        t.tm_min = 8;
        t.tm_sec = asked++;
        t.tm_wday = 2;
        return t;
    };
    expectTwoOfThree(SetTimeOnScreens(table, all, route, source));
    // Three calls mean the time was asked even for the unreachable screen, before its connection
    // failed.
    EXPECT_EQ(asked, 3);
    // tm_mon 4 is written as month 5 and tm_year 131 as year 31. tm_wday 2 fills byte 3.
    EXPECT_EQ(payloadsOf(netJournal, "SetTime"),
              (std::vector<std::vector<std::uint8_t>>{{0, 8, 7, 2, 6, 5, 31}}));
    EXPECT_EQ(payloadsOf(serialJournal, "SetTime"),
              (std::vector<std::vector<std::uint8_t>>{{1, 8, 7, 2, 6, 5, 31}}));

    // The third argument adds the version to the time text.
    const RunReport read = ReadTimeOnScreens(table, all, route, true);
    expectTwoOfThree(read);
    // Only up to the minutes is compared, since the simulator's clock moves on. The time part is
    // 20 characters with its trailing space, so the version starts at 20.
    EXPECT_EQ(read.rows[0].text.substr(0, 17), "2031-05-06 07:08:");
    EXPECT_EQ(read.rows[0].text.substr(20), "0.1.0.2-0.2.0.1-0.1.0.3");

    // A year the controller cannot hold fails that screen with the message, and sends nothing.
    const RunReport late = SetTimeOnScreens(table, {0}, route, [] {
        std::tm t{};
        t.tm_year = 2100 - 1900;
        t.tm_mday = 1;
        return t;
    });
    ASSERT_EQ(late.rows.size(), 1u);
    EXPECT_FALSE(late.rows[0].ok);
    EXPECT_EQ(late.rows[0].text, "The year is out of range(2000-2099)!");
    // The SetTime count stays 1, which shows the year check fails before anything is sent.
    EXPECT_EQ(payloadsOf(netJournal, "SetTime").size(), 1u);

    // -5 in Fahrenheit goes out as 0xC5 inside the WriteConfig item. The journals are compared
    // before the second adjustment, so each holds one write.
    expectTwoOfThree(SetAdjustOnScreens(table, all, route, -5, true));
    const std::vector<std::vector<std::uint8_t>> item = {{0x00, 0x04, 0x00, 0x00, 0xC5, 0x00}};
    EXPECT_EQ(payloadsOf(netJournal, "WriteConfig"), item);
    EXPECT_EQ(payloadsOf(serialJournal, "WriteConfig"), item);
    // Setting +0 in Celsius is done here so that the temperature texts below show "[ +0C ]".
    expectTwoOfThree(SetAdjustOnScreens(table, all, route, 0, false));

    const RunReport temps = ReadTemperatureOnScreens(table, all, route);
    expectTwoOfThree(temps);
    // -10.5 degrees Celsius is 13.1 Fahrenheit and 21.0 is 69.8, each with one decimal.
    EXPECT_EQ(temps.rows[0].text, "-10.5C ( 13.1F ) [ +0C ]");
    EXPECT_EQ(temps.rows[1].text, "21.0C ( 69.8F ) [ +0C ]");

    const RunReport versions = ReadVersionOnScreens(table, all, route);
    expectTwoOfThree(versions);
    EXPECT_EQ(versions.rows[1].text, "0.1.0.2-0.2.0.1-0.1.0.3");
}

// Both extra screens reuse the TCP simulator. Family 7 is served for the clock. Type 100 fails
// with the bare text "Failed", without a request reaching the controller.
TEST_F(ThreeScreens, WrongFamiliesFailWithoutBeingAsked) {
    start();
    add(4, kCommNetwork, net->port(), 7);   // index 3: family 7
    add(5, kCommNetwork, net->port(), 100); // index 4: not a Kestrel controller
    const RunReport clock = SetTimeOnScreens(table, {3, 4}, route, LocalTimeNow);
    ASSERT_EQ(clock.rows.size(), 2u);
    EXPECT_TRUE(clock.rows[0].ok);
    EXPECT_FALSE(clock.rows[1].ok);
    EXPECT_EQ(clock.rows[1].text, "Failed");

    // Set to selected serves family 6 only.
    PowerBytes power = PowerFromView({true, 7, 30, 7, 30});
    // Hour h gets level h, but hour 0 is -1 and hour 1 is 45. Both are sent as FF.
    BrightnessRules cells;
    for (int h = 0; h < 24; ++h)
        cells.SetCell(h, h);
    cells.SetCell(0, -1);
    cells.SetCell(1, 45);
    // Rows follow the given index order: row 1 is the family-7 screen and row 3 is the unreachable
    // one.
    const RunReport set = SetAutoTasksOnScreens(table, {0, 3, 1, 2}, route, power, cells.Bytes());
    ASSERT_EQ(set.rows.size(), 4u);
    EXPECT_TRUE(set.rows[0].ok);
    EXPECT_FALSE(set.rows[1].ok);
    EXPECT_TRUE(set.rows[2].ok);
    EXPECT_FALSE(set.rows[3].ok);
    EXPECT_EQ(set.Failed(), 2);
    // One write per family-6 screen reached: the family-7 screen shares the TCP simulator.
    EXPECT_EQ(payloadsOf(netJournal, "WritePowerSchedule"),
              (std::vector<std::vector<std::uint8_t>>{{7, 30, 7, 30}}));
    // Exactly one 24-byte brightness table reached the serial simulator, with the hours in order.
    const auto levels = payloadsOf(serialJournal, "WriteBrightness");
    ASSERT_EQ(levels.size(), 1u);
    ASSERT_EQ(levels[0].size(), 24u);
    EXPECT_EQ(levels[0][0], 0xFF);
    EXPECT_EQ(levels[0][1], 0xFF);
    EXPECT_EQ(levels[0][2], 2);
    EXPECT_EQ(levels[0][23], 23);

    // Read back: 07:30 / 07:30 shows as disabled, the cells as -1 where FF was sent.
    ScreenLink link(table.Screen(0), table.Comm(0), route);
    ASSERT_TRUE(link.IsOpen()) << link.Error();
    AutoTaskReading reading;
    ASSERT_TRUE(ReadAutoTasks(link.Channel(), reading));
    // Equal on and off times read back as disabled, so LocalTimeNow only supplies the fallback
    // time.
    EXPECT_FALSE(ShowPower(reading.power, LocalTimeNow()).enabled);
    BrightnessRules shown;
    shown.Show(reading.brightness);
    EXPECT_EQ(shown.Level(0), -1);
    EXPECT_EQ(shown.Level(1), -1);
    EXPECT_EQ(shown.Level(5), 5);
    ASSERT_TRUE(reading.versionRead);
    EXPECT_EQ(VersionTitleText(reading.version.data(), 100),
              "Version information:\nBIOS:\t0.1.0.2\nLOGIC:\t0.2.0.1\nAPP:\t0.1.0.3");
}

TEST_F(ThreeScreens, InstantMessageInPieces) {
    // The serial simulator answers with the old version layout and application version 0x0201,
    // that is 2.1.
    start({}, {"--version-layout", "old", "--app-version", "0x0201"});
    InstantMessage m;
    m.text.assign(300, 'm');
    const RunReport r = SendMessageToScreens(table, all, route, m);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_TRUE(r.rows[0].ok) << r.rows[0].detail;
    EXPECT_FALSE(r.rows[1].ok); // application 2.1 on the old layout shows no messages
    EXPECT_EQ(r.rows[1].text, "The controller's version can't show instant messages.");
    EXPECT_FALSE(r.rows[2].ok);
    EXPECT_EQ(MessageSummary(r), "Send instant message to 3 screen(s), 1 successful, 2 failed.");
    // No piece reached the serial simulator, so the version gate refused that screen before
    // sending.
    EXPECT_TRUE(payloadsOf(serialJournal, "SendInstantMessage").empty());

    // On the wire: offset (4 bytes), last flag, length (2 bytes), the piece.
    const auto pieces = payloadsOf(netJournal, "SendInstantMessage");
    // 300 text bytes make a 322-byte block and so three pieces.
    ASSERT_EQ(pieces.size(), 3u);
    const int offsets[] = {0, 128, 256}, lengths[] = {128, 128, 66}, last[] = {0, 0, 1};
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = pieces[i];
        ASSERT_GE(p.size(), 7u);
        // The offset and the length are little-endian here. The block's own header writes its
        // fields big-endian.
        EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24, offsets[i]);
        EXPECT_EQ(p[4], last[i]);
        EXPECT_EQ(p[5] | p[6] << 8, lengths[i]);
        block.insert(block.end(), p.begin() + 7, p.end());
    }
    // The pieces joined together equal the block built for screen 1's 64 x 32 size.
    EXPECT_EQ(block, BuildMessageBlock(m, 64, 32));
}

TEST_F(ThreeScreens, MessageStopsAtTheFirstLostPiece) {
    // The TCP controller dies after the version and the first piece.
    start({"--die-after-requests", "2"});
    // A shorter timeout makes the lost reply fail faster.
    route.replyTimeoutMs = 500;
    InstantMessage m;
    m.text.assign(300, 'm');
    const RunReport r = SendMessageToScreens(table, {0, 1}, route, m);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_FALSE(r.rows[0].ok);
    EXPECT_EQ(r.rows[0].text, "Failed");
    EXPECT_TRUE(r.rows[1].ok) << r.rows[1].detail; // the next screen is still served
    // The network journal holds one piece, so sending stopped at the first unanswered piece and
    // did not go on to the second or third.
    EXPECT_EQ(payloadsOf(netJournal, "SendInstantMessage").size(), 1u);
    EXPECT_EQ(payloadsOf(serialJournal, "SendInstantMessage").size(), 3u);
}

TEST_F(ThreeScreens, CliRowsSummariesAndExitCodes) {
    start();
    const std::string data = (dir / "data").string();
    for (const auto& [id, type, port] :
         {std::tuple{1, "2", net->port()}, {2, "0", std::uint16_t{0}}, {3, "2", closedPort}}) {
        // --COMM.port takes the stored index, so 2 is COM3 as in the fixture. Screen 2 has type
        // "0" and no IP port and reaches the pty simulator. Screen 3 points at the closed port.
        const auto r = test::runCli({"--data", data, "screens", "add", "--NUMBER",
                                     std::to_string(id), "--COMM.type", type, "--COMM.port", "2",
                                     "--IPADDR", "127.0.0.1", "--IPPORT", std::to_string(port)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    auto r = test::runCli({"--data", data, "device", "--screens", "1,2,3", "temp", "adjust",
                           "--value", "-5", "--unit", "F"});
    // Any failed screen makes the exit code 1. The summary goes to stderr after "error: ", and the
    // per-screen rows go to stdout as JSON.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "error: 2 Successful, 1 Failed.\n");
    json j = json::parse(r.out);
    EXPECT_EQ(j["summary"], "2 Successful, 1 Failed.");
    ASSERT_EQ(j["screens"].size(), 3u);
    EXPECT_EQ(j["screens"][0]["screen"], 1);
    EXPECT_EQ(j["screens"][1]["text"], "Successful");
    EXPECT_EQ(j["screens"][2]["ok"], false);
    EXPECT_EQ(payloadsOf(serialJournal, "WriteConfig").size(), 1u);

    // Every piece starts with seven bytes of offset, last flag and length. Header byte n of the
    // block is therefore at 7 + n in the first piece.
    r = test::runCli({"--data", data, "device", "--screens", "1,2", "message", "--text",
                      std::string(300, 'x'), "--show", "left", "--stay", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(j["summary"], "Send instant message to 2 screen(s), 2 successful, 0 failed.");
    const auto pieces = payloadsOf(serialJournal, "SendInstantMessage");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0][7 + 17], 11); // effect number, low byte
    EXPECT_EQ(pieces[0][7 + 19], 7);  // stay

    // --levels -1 makes every hour automatic. Reading back screen 2 shows the equal 07:30 times as
    // disabled and the last hour as -1.
    r = test::runCli({"--data", data, "device", "--screens", "2,1", "autotask", "set", "--power",
                      "07:30-07:30", "--levels", "-1", "--selected"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = test::runCli({"--data", data, "device", "--screens", "2", "autotask", "get"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = json::parse(r.out)["screens"][0];
    EXPECT_EQ(j["enabled"], false);
    EXPECT_EQ(j["on"], "07:30");
    EXPECT_EQ(j["levels"][23], -1);

    r = test::runCli({"--data", data, "device", "--screens", "1,2", "message", "--text",
                      std::string(2001, 'x')});
    // A 2001-character text is refused with exit code 2. No screen row decides this outcome.
    EXPECT_EQ(r.exitCode, 2);
    r = test::runCli({"--data", data, "device", "--screens", "1", "time", "set", "--time",
                      "1999-12-31 23:59:59"});
    EXPECT_EQ(r.exitCode, 1);
    // The year check fails the screen, so the exit code is 1 and the row text is the range
    // message.
    EXPECT_EQ(json::parse(r.out)["screens"][0]["text"], "The year is out of range(2000-2099)!");
}

TEST(CommSettingCli, PortOfOneScreenOrOfAll) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    for (const char* id : {"1", "2"}) {
        const auto r = test::runCli({"--data", data, "screens", "add", "--NUMBER", id});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The lambda lists the screens again through the CLI each time, so every check sees what was
    // saved in the data directory.
    auto ports = [&] {
        const auto r = test::runCli({"--data", data, "screens", "list"});
        std::vector<int> out;
        const json table = json::parse(r.out);
        for (const auto& s : table["screens"])
            out.push_back(s["COMM"]["port"].get<int>());
        return out;
    };
    // --com takes a COM number, and the index stored is one less: COM4 is saved as 3 and COM99 as
    // 98.
    auto r = test::runCli({"--data", data, "screens", "port", "--screen", "2", "--com", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ports(), (std::vector<int>{0, 3}));
    r = test::runCli({"--data", data, "screens", "port", "--all", "--com", "99"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ports(), (std::vector<int>{98, 98}));
    // Giving neither --screen nor --all, or asking for COM100, gives exit code 2. An unknown
    // screen number gives 1.
    EXPECT_EQ(test::runCli({"--data", data, "screens", "port", "--com", "3"}).exitCode, 2);
    EXPECT_EQ(test::runCli({"--data", data, "screens", "port", "--all", "--com", "100"}).exitCode,
              2);
    EXPECT_EQ(
        test::runCli({"--data", data, "screens", "port", "--screen", "7", "--com", "1"}).exitCode,
        1);
}
