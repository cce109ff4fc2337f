// lumivo-cli send against lumivo-sim processes on 127.0.0.1 and a pty: made files reach every
// controller byte for byte, and a failing controller gets its own report line.
#include "comm/peer/peer.h"
#include "controller/send/send_dialog_rules.h"
#include "controller/send/send_job.h"
#include "screens/screen_data.h"
#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace lumivo;
using lumivo::test::runCli;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs lumivo-cli send end to end against lumivo-sim processes and checks four things: the JSON
// report on stdout, the summary on stderr, the exit code, and the files each simulated controller
// stored. SendFixture builds a data folder in a temporary directory and adds screens, each with a
// new document, through the CLI. It compares a simulator's store with the screen's files made
// again afterwards, because a send empties the disk folder when it ends. Simulator fault options
// (a closed port, lost blocks, dying after some requests) check that a failure stays on its own
// screen's line and that a later send succeeds. The last test drives the send dialog's rules
// directly over the screen table the CLI wrote.
struct SendFixture : ::testing::Test {
    test::TempDir dir;
    std::string data = (dir / "data").string();
    fs::path disk = dir / "data" / "work" / "a32sd";

    // args must start with "--NUMBER" and the number, because args[1] is reused as the screen for
    // "doc new"; an ASSERT here returns only from this helper, though gtest still fails the test.
    void addScreen(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--data", data, "screens", "add"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(all);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A new document gives make something to produce for the screen.
        r = runCli({"--data", data, "doc", "--screen", args[1], "new"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    void addNetworkScreen(int id, std::uint16_t port, const std::vector<std::string>& more = {}) {
        // COMM.type 2 is the TCP route, the same one the routes fixture uses.
        std::vector<std::string> args = {"--NUMBER", std::to_string(id),  "--COMM.type",
                                         "2",        "--IPADDR",          "127.0.0.1",
                                         "--IPPORT", std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        addScreen(args);
    }
    test::CliResult send(const std::vector<std::string>& args) {
        // A 500 ms timeout keeps refused connections short.
        std::vector<std::string> all = {"--data", data, "send", "--timeout", "500"};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all);
    }
    // Every made file of screen `id` is in `store` under its controller name, byte for byte. The
    // send clears the disk folder when it ends, so the files are made again to compare.
    void expectStoreHolds(int id, const fs::path& store) {
        // Makes the screen's files again, since the send emptied the disk folder.
        const auto made = runCli({"--data", data, "make", "--screen", std::to_string(id)});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // A screen's made files start with its number in four digits, for example "0003" for
        // screen 3.
        const std::string prefix = [&] {
            char b[8];
            std::snprintf(b, sizeof b, "%04d", id);
            return std::string(b);
        }();
        int seen = 0;
        for (const auto& e : fs::directory_iterator(disk)) {
            const std::string name = e.path().filename().string();
            // rfind at position 0 is a prefix test, so other screens' files are skipped.
            if (name.rfind(prefix, 0) != 0) continue;
            ++seen;
            // The store holds each file under its controller name, for example 0003.lpp as
            // playbill.lpp.
            const std::string remote = send::ControllerName(e.path());
            EXPECT_EQ(test::readFile(store / remote), test::readFile(e.path()))
                << name << " as " << remote << " in " << store;
        }
        // Requiring two files stops an empty make from passing.
        EXPECT_GE(seen, 2) << "screen " << id << " made nothing";
    }
};

} // namespace

TEST(SendRules, ControllerNamesAndRoundedTotal) {
    struct Case {
        const char* file;
        const char* remote;
    } cases[] = {{"0003.lpp", "playbill.lpp"},
                 {"00010003.lpb", "00010003.lpb"},
                 {"0003.LPT", "playbill.lpt"},
                 {"0003.Rsf", "playbill.rsf"},
                 {"clip.anx", "clip.anx"}};
    // The extension is lowercased and a four-digit stem becomes "playbill"; an eight-digit stem
    // and other names pass through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(send::ControllerName(fs::path("/x") / c.file), c.remote) << c.file;

    test::TempDir dir;
    test::writeFile(dir / "a", std::string(1, 'a'));
    test::writeFile(dir / "b", std::string(512, 'b'));
    test::writeFile(dir / "c", std::string(513, 'c'));
    // Each size rounds up to whole 512-byte blocks: 1 gives 512, 512 gives 512, 513 gives 1024,
    // and a missing file adds nothing.
    EXPECT_EQ(send::RoundedTotal({dir / "a", dir / "b", dir / "c", dir / "missing"}),
              512u + 512u + 1024u);
}

TEST_F(SendFixture, TwoScreensOverTcpAndAPtyReceiveTheMadeFiles) {
    // Port 0 lets the simulator pick a free port, which port() reads back.
    test::SimProcess a({"--tcp", "127.0.0.1:0", "--store", (dir / "s3").string()});
    test::SimProcess b({"--pty", "--store", (dir / "s6").string()});
    ASSERT_NE(a.port(), 0);
    // The pty simulator's first output line is its device path.
    ASSERT_EQ(b.firstLine().rfind("/dev/", 0), 0u) << b.firstLine();
    ::setenv("LUMIVO_COM2", b.firstLine().c_str(), 1);
    addNetworkScreen(3, a.port());
    addScreen({"--NUMBER", "6", "--COMM.type", "0", "--COMM.port", "1"});

    const auto r = send({"--screens", "3,6"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["sent"], 2);
    EXPECT_EQ(j["successful"], 2);
    EXPECT_EQ(j["failed"], 0);
    EXPECT_EQ(j["screens"][0]["line"], "Kestrel-E[3]: Transmission completed.");
    EXPECT_EQ(j["screens"][1]["line"], "Kestrel-E[6]: Transmission completed.");
    // Only the summary prefix is compared; the screens' lines follow it.
    EXPECT_EQ(j["report"].get<std::string>().substr(0, 41),
              "2 screens sent to, 2 successful, 0 failed");
    // Nothing made for the send stays behind.
    for (const auto& e : fs::directory_iterator(disk))
        ADD_FAILURE() << "left in the disk folder: " << e.path().filename();
    expectStoreHolds(3, dir / "s3");
    expectStoreHolds(6, dir / "s6");
    ::unsetenv("LUMIVO_COM2");
}

TEST_F(SendFixture, AControllerThatIsNotRunningFailsOnlyItsOwnScreen) {
    std::uint16_t closedPort;
    {
        // The simulator stops when this block ends, so nothing listens on closedPort.
        test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", (dir / "gone").string()});
        closedPort = gone.port();
    }
    test::SimProcess a({"--tcp", "127.0.0.1:0", "--store", (dir / "s4").string()});
    addNetworkScreen(3, closedPort);
    addNetworkScreen(4, a.port());

    const auto r = send({"--screens", "3,4"});
    // Exit code 1 means at least one screen failed, while the others were still sent.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("2 screens sent to, 1 successful, 1 failed"), std::string::npos) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["screens"][0]["result"], 0);
    EXPECT_EQ(j["screens"][0]["line"],
              "Kestrel-E[3]: Failed to connect 127.0.0.1 : " + std::to_string(closedPort));
    EXPECT_EQ(j["screens"][1]["result"], 1);
    EXPECT_EQ(j["screens"][1]["line"], "Kestrel-E[4]: Transmission completed.");
    expectStoreHolds(4, dir / "s4");
}

TEST_F(SendFixture, LostBlocksAreSentAgainUntilTheFilesMatch) {
    // The simulator drops 0.05 of the upload blocks, with a fixed seed so the losses repeat from
    // run to run.
    test::SimProcess a({"--tcp", "127.0.0.1:0", "--store", (dir / "s3").string(), "--lose-blocks",
                        "0.05", "--seed", "7"});
    addNetworkScreen(3, a.port());
    const auto r = send({"--screens", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(json::parse(r.out)["successful"], 1);
    // Byte-for-byte equality shows that the lost blocks were sent again.
    expectStoreHolds(3, dir / "s3");
}

TEST_F(SendFixture, AControllerLostMidFileIsReportedAndTheNextSendSucceeds) {
    std::uint16_t port;
    {
        test::SimProcess dying({"--tcp", "127.0.0.1:0", "--store", (dir / "s3").string(),
                                "--die-after-requests", "12"});
        port = dying.port();
        addNetworkScreen(3, port);
        const auto r = send({"--screens", "3"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        const json j = json::parse(r.out);
        EXPECT_EQ(j["successful"], 0);
        const std::string line = j["screens"][0]["line"];
        // The line gives the failure text and a newline, then the file that did not arrive.
        EXPECT_EQ(line.rfind("Kestrel-E[3]: Can't send the file!\n ", 0), 0u) << line;
    }
    test::SimProcess again(
        {"--tcp", "127.0.0.1:" + std::to_string(port), "--store", (dir / "s3").string()});
    // If the old port could not be taken again, port() differs and the test stops, showing the
    // simulator's first line.
    ASSERT_EQ(again.port(), port) << again.firstLine();
    const auto r = send({"--screens", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    expectStoreHolds(3, dir / "s3");
}

TEST_F(SendFixture, OneToManySendsTheSourceFilesToScreensOfTheSameKindOnly) {
    test::SimProcess a({"--tcp", "127.0.0.1:0", "--store", (dir / "s4").string()});
    test::SimProcess b({"--tcp", "127.0.0.1:0", "--store", (dir / "s5").string()});
    // Screen 3 points at port 1, where no simulator runs; it serves only as the source of the
    // files.
    addNetworkScreen(3, 1);
    addNetworkScreen(4, a.port());
    // Width 64 makes screen 5 a different kind from screen 3, so it is refused.
    addNetworkScreen(5, b.port(), {"--WIDTH", "64"});
    const auto r = send({"--screens", "4,5", "--one-to-many", "3"});
    EXPECT_EQ(r.exitCode, 1);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["screens"][0]["line"], "Kestrel-E[4]: Transmission completed.");
    EXPECT_EQ(j["screens"][1]["result"], 0);
    // Screen 3's made files, not screen 4's, must be in screen 4's store.
    expectStoreHolds(3, dir / "s4");
    EXPECT_FALSE(fs::exists(dir / "s5" / "playbill.lpp"));
}

TEST_F(SendFixture, UsageMistakesAndTheUsbExport) {
    addNetworkScreen(3, 1);
    // A list that is not all numbers is a usage error, exit code 2.
    EXPECT_EQ(send({"--screens", "3,x"}).exitCode, 2);
    // An unknown screen number fails with exit code 1.
    EXPECT_EQ(send({"--screens", "9"}).exitCode, 1);
    // A USB folder that is not there: the export fails (its own tests are in usb_export_test).
    const auto r = send({"--screens", "3", "--usb", (dir / "usb").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("error: Failed"), std::string::npos) << r.err;
}

TEST(SendDialogRules, MakingSendingReportAndClosing) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    // Screens 1 and 2 are one kind; screen 3 differs in COLOR, screen 4 in WIDTH, and screen 5 has
    // TYPE 7.
    const std::vector<std::vector<std::string>> screens = {
        {"--NUMBER", "1", "--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "1"},
        {"--NUMBER", "2", "--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "1"},
        {"--NUMBER", "3", "--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "119"},
        {"--NUMBER", "4", "--WIDTH", "64", "--HEIGHT", "32", "--COLOR", "1"},
        {"--NUMBER", "5", "--MODEL", "25088", "--TYPE", "7", "--WIDTH", "128", "--HEIGHT", "32"}};
    for (const auto& s : screens) {
        std::vector<std::string> args = {"--data", data, "screens", "add"};
        args.insert(args.end(), s.begin(), s.end());
        const auto r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    CScreenData table;
    // The indexes below are positions in this table, 0 for screen 1 through 4 for screen 5.
    table.Load((dir / "data" / "screen.cfg").string(), false);
    ASSERT_EQ(table.Count(), 5);

    // The expectations differ only in MakingFinished and CloseAfterReport, which follow oneButton.
    for (bool oneButton : {false, true}) {
        send::SendDialogRules rules(table, 0, oneButton);
        EXPECT_EQ(rules.ScreenList(), (std::vector<int>{0, 1, 2, 3})); // not the TYPE 7 one
        // Only screens with the same size and colour as index 0 qualify, index 0 included.
        EXPECT_EQ(rules.OneToManyCandidates(0), (std::vector<int>{0, 1}));
        EXPECT_FALSE(rules.ButtonsEnabled());
        EXPECT_FALSE(rules.StartSend({0})); // still making
        EXPECT_EQ(rules.MakingFinished(0), oneButton);
        EXPECT_TRUE(rules.IsMade(0));
        EXPECT_FALSE(rules.IsMade(1));
        EXPECT_TRUE(rules.MayClose());

        // The rules refuse an empty list, a screen of another TYPE, and a one-to-many target of
        // another kind.
        EXPECT_FALSE(rules.StartSend({}));
        EXPECT_FALSE(rules.StartSend({4}));       // another TYPE
        EXPECT_FALSE(rules.StartSend({0, 3}, 0)); // 64 wide is not the source's kind
        // The second argument makes index 0 the source for both targets.
        ASSERT_TRUE(rules.StartSend({0, 1}, 0));
        EXPECT_FALSE(rules.MayClose());
        EXPECT_FALSE(rules.ButtonsEnabled());
        // The caption gives the current entry, counted from 1, over the total.
        EXPECT_EQ(rules.ProgressCaption(), "1 / 2");
        EXPECT_EQ(rules.Target(), 0);
        // FilesOf is the screen whose files go to the current target, here the source.
        EXPECT_EQ(rules.FilesOf(), 0);
        // Returns true while another target remains, and moves on to it.
        EXPECT_TRUE(rules.EntryEnded(false, "a[1]: Failed"));
        EXPECT_EQ(rules.Target(), 1);
        EXPECT_EQ(rules.FilesOf(), 0);
        // After the last entry it returns false; closing is allowed again, the buttons come back
        // and Position resets to -1.
        EXPECT_FALSE(rules.EntryEnded(true, "a[2]: Transmission completed."));
        EXPECT_TRUE(rules.MayClose());
        EXPECT_TRUE(rules.ButtonsEnabled());
        EXPECT_EQ(rules.Position(), -1);
        EXPECT_EQ(rules.CloseAfterReport(), oneButton);
        // The report text is the summary line and then each entry's line in send order.
        EXPECT_EQ(rules.LastReport().Text(), "2 screens sent to, 1 successful, 1 failed\n"
                                             "a[1]: Failed\na[2]: Transmission completed.");
        // The next send starts with an empty report.
        ASSERT_TRUE(rules.StartSend({2}));
        // Without a source, each target gets its own files.
        EXPECT_EQ(rules.FilesOf(), 2);
        EXPECT_FALSE(rules.EntryEnded(true, "x"));
        // Only the new entry's line is left, none from the earlier send.
        EXPECT_EQ(rules.LastReport().lines.size(), 1u);
    }
}
