// The send dialog through its widgets, with the real making job and real lumivo-sim controllers
// on 127.0.0.1: one-button send, a queue with an unreachable screen, "Send One to Multi", the
// USB export, the controller's listing, and closing while a send runs. Saves its pictures
// under screenshots/send in the build folder.
#include "base/messages.h"
#include "comm/peer/peer.h"
#include "controller/fonts/font_files.h"
#include "controller/send/send_job.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "ui/send/send_data_dialog.h"
#include "ui/send/send_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace lumivo;
namespace fs = std::filesystem;

// Under ThreadSanitizer: Qt (its image thread pool) and the text shaping and font libraries
// under it synchronise inside their uninstrumented code; what they allocate, copy and free on
// several threads is not a race of ours. Accesses in our own code are still checked.
extern "C" const char* __tsan_default_suppressions();
// Each line names a library; ThreadSanitizer reports whose stack passes through one of them are
// suppressed.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\ncalled_from_lib:libQt6Gui.so\n"
           "called_from_lib:libharfbuzz.so\ncalled_from_lib:libfontconfig.so\n"
           "called_from_lib:libfreetype.so\n";
}

namespace {

// Creates one QApplication per test process on first use. The static argc and argv outlive it, as
// QApplication needs. The font folder and built-in renderers are set up once, before any dialog
// makes files.
QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_send_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* created = new QApplication(argc, argv);
        SetFontFolder(fs::path(LUMIVO_BINARY_DIR) / "bin");
        registerBuiltInRenderers();
        return created;
    }();
    return *a;
}

// Stands in for message boxes: every message is recorded, so tests can check its text and title
// without a window.
class RecordedMessages final : public MessageSink {
public:
    struct Message {
        std::string text, title;
    };
    std::vector<Message> seen;
    void showMessage(std::string_view text, std::string_view title, MessageIcon) override {
        seen.push_back({std::string(text), std::string(title)});
    }
    bool saw(std::string_view text) const {
        for (const Message& m : seen)
            if (m.text == text) return true;
        return false;
    }
};

// Creates the folder on each call; create_directories does nothing when it already exists.
fs::path shotFolder() {
    const fs::path p = fs::path(LUMIVO_BINARY_DIR) / "screenshots" / "send";
    fs::create_directories(p);
    return p;
}

void shoot(QWidget* w, const std::string& name) {
    // Let pending layout requests run first: labels set just now get their width.
    QApplication::processEvents();
    ASSERT_TRUE(w->grab().save(QString::fromStdString((shotFolder() / name).string())));
}

// Waits for what the event loop brings; the limit only keeps a broken run from hanging.
template <class F> bool eventually(F done) {
    // The limit is 120000 ms, two minutes; qWaitFor keeps processing events while it polls done.
    return QTest::qWaitFor(done, 120000);
}

// Each test gets its own temporary folder, with the data folder inside it, and opens its dialog
// through open().
struct SendDialogFixture : ::testing::Test {
    test::TempDir dir;
    fs::path data = dir / "data";
    RecordedMessages messages;
    CScreenData table;
    std::unique_ptr<ui::SendDataDialog> dialog;

    void SetUp() override { app(); }
    void TearDown() override {
        // The dialog goes first, then any report dialog still open as a top-level window is
        // deleted, so the next test's topLevel lookup cannot find a leftover.
        dialog.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "sendReport") delete w;
    }

    void addScreen(int id, std::uint16_t port, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--data",      data.string(), "screens",
                                         "add",         "--NUMBER",    std::to_string(id),
                                         "--COMM.type", "2",           "--IPADDR",
                                         "127.0.0.1",   "--IPPORT",    std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        auto r = test::runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = test::runCli({"--data", data.string(), "doc", "--screen", std::to_string(id), "new"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Opens the dialog on table index `current` and waits until its making thread is done.
    void open(int current, bool oneButton = false,
              std::function<std::vector<send::UsbDrive>()> drives = {}) {
        // Reloads screen.cfg on every open, so screens added through the command-line tool since
        // the last load are listed.
        table.Load((data / "screen.cfg").string(), false);
        ui::SendDialogOptions o;
        o.table = &table;
        o.current = current;
        o.dataFolder = data;
        o.oneButton = oneButton;
        o.messages = &messages;
        o.replyTimeoutMs = 2000;
        o.listDrives = std::move(drives);
        // Questions are recorded like messages and always answered yes. That is why formatting
        // records both its question and its result.
        o.ask = [this](std::string_view text, std::string_view title) {
            messages.seen.push_back({std::string(text), std::string(title)});
            return true;
        };
        dialog = std::make_unique<ui::SendDataDialog>(o);
        dialog->show();
    }
    // Idle alone is not enough: the send buttons are enabled only once the making thread has
    // finished and listed the files.
    bool idle() const {
        return dialog->rules().state() == send::SendDialogRules::State::Idle &&
               dialog->button("sendToCurrent")->isEnabled();
    }
    void click(const char* name) {
        QPushButton* b = dialog->button(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    template <class T> T* child(const char* name) const {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    // Every made file of screen `id` is in `store` under its controller name, byte for byte.
    void expectStoreHolds(int id, const fs::path& store) {
        // The prefix is the screen number as four lowercase hex digits, as in "0003" for 3 or
        // "000c" for 12; 8 bytes hold those four digits and the terminator.
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%04x", id);
        int seen = 0;
        for (const auto& e : fs::directory_iterator(dialog->diskFolder())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            ++seen;
            // Each made file must match, byte for byte, the file of the same controller name in
            // the simulator's store.
            EXPECT_EQ(test::readFile(store / send::ControllerName(e.path())),
                      test::readFile(e.path()))
                << name << " in " << store;
        }
        EXPECT_GE(seen, 2) << "screen " << id << " made nothing";
    }
    static QStringList rows(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

// Only visible windows count, so a report that was closed but not yet deleted is not returned.
QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

} // namespace

TEST_F(SendDialogFixture, OneButtonSendMakesSendsReportsAndClosesByItself) {
    // Port 0 lets the simulator choose a free port, which port() then reports; 0 there means it
    // did not start.
    test::SimProcess sim({"--tcp", "127.0.0.1:0", "--store", (dir / "s3").string()});
    ASSERT_NE(sim.port(), 0);
    addScreen(3, sim.port());
    open(0, true);
    // No click: the dialog makes, sends, shows the report and closes.
    ASSERT_TRUE(eventually([&] { return !dialog->isVisible(); }));
    QWidget* report = nullptr;
    ASSERT_TRUE(eventually([&] { return (report = topLevel("sendReport")) != nullptr; }));
    EXPECT_EQ(report->windowTitle(), "Prompt");
    EXPECT_EQ(report->findChild<QLabel*>("counts")->text(),
              "1 screens sent to, 1 successful, 0 failed");
    EXPECT_EQ(rows(report->findChild<QListWidget*>("lines")),
              QStringList{"Kestrel-E[3]: Transmission completed."});
    shoot(report, "report-one-button.png");
    // The made files are still there until the dialog goes; the fixed copies went at closing.
    expectStoreHolds(3, dir / "s3");
    // playbill.lpp is already gone once the dialog has closed, while the numbered made files stay
    // until the dialog object is destroyed.
    EXPECT_FALSE(fs::exists(dialog->diskFolder() / "playbill.lpp"));
    EXPECT_TRUE(messages.seen.empty()) << messages.seen.front().text;
    const fs::path disk = dialog->diskFolder();
    dialog.reset();
    EXPECT_FALSE(fs::exists(disk / "0003.lpp"));
}

TEST_F(SendDialogFixture, AnUnreachableScreenFailsAloneAndCloseWaitsForTheSend) {
    // The simulator lives only inside the block, so its port is taken and then closed: screen 3
    // points at a port where nothing listens.
    std::uint16_t closedPort;
    {
        test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", (dir / "gone").string()});
        closedPort = gone.port();
    }
    test::SimProcess sim({"--tcp", "127.0.0.1:0", "--store", (dir / "s4").string()});
    addScreen(3, closedPort);
    addScreen(4, sim.port());
    open(0);
    ASSERT_TRUE(eventually([&] { return idle(); }));
    // Idle with the current screen's files listed.
    QTreeWidget* files = dialog->fileList();
    ASSERT_GE(files->topLevelItemCount(), 2);
    EXPECT_EQ(files->headerItem()->text(0), "Filename");
    EXPECT_EQ(files->headerItem()->text(1), "Size");
    EXPECT_EQ(files->headerItem()->text(2), "Modified");
    EXPECT_EQ(files->topLevelItem(0)->text(0), "playbill.lpp");
    // The modified time must read as yyyy.MM.dd hh:mm:ss.
    EXPECT_TRUE(QRegularExpression("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(files->topLevelItem(0)->text(2))
                    .hasMatch())
        << files->topLevelItem(0)->text(2).toStdString();
    EXPECT_TRUE(dialog->totalLabel()->text().startsWith("Total: "));
    EXPECT_TRUE(dialog->totalLabel()->text().endsWith(
        QString(" bytes, %1 files.").arg(files->topLevelItemCount())));
    EXPECT_FALSE(dialog->progressBar()->isVisible());
    shoot(dialog.get(), "dialog-idle.png");

    click("selectAll");
    click("sendToSelected");
    // The send runs until its end notice is delivered: every way of closing is ignored now.
    ASSERT_GE(dialog->rules().Position(), 0);
    EXPECT_FALSE(dialog->button("sendToCurrent")->isEnabled());
    // Each of these four ways of closing is tried while the send runs, and the dialog must still
    // be visible afterwards.
    click("close");
    dialog->reject();
    dialog->close();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    // Two screens were selected, and the first of the two is being sent.
    EXPECT_EQ(child<QLabel>("progressText")->text(), "1 / 2");
    shoot(dialog.get(), "dialog-sending.png");

    ui::SendReportDialog* report = nullptr;
    ASSERT_TRUE(eventually([&] {
        // Here the report is a child of the dialog; in the one-button case it is a top-level
        // window found by name.
        report = child<ui::SendReportDialog>("sendReport");
        return report && report->isVisible();
    }));
    EXPECT_EQ(report->findChild<QLabel*>("counts")->text(),
              "2 screens sent to, 1 successful, 1 failed");
    const QStringList lines = rows(report->lines());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(),
              "Kestrel-E[3]: Failed to connect 127.0.0.1 : " + std::to_string(closedPort));
    EXPECT_EQ(lines[1], "Kestrel-E[4]: Transmission completed.");
    shoot(report, "report.png");
    // Accepting the report returns the dialog to idle, still open.
    report->accept();
    expectStoreHolds(4, dir / "s4");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(idle());

    // The controller's own files, without its "key" entry.
    dialog->screenList()->setCurrentRow(1);
    click("refreshDetail");
    EXPECT_EQ(child<QLabel>("total")->text().left(7), "Total: ");
    QStringList names;
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        names << files->topLevelItem(i)->text(0);
    EXPECT_TRUE(names.contains("playbill.lpp")) << names.join(",").toStdString();
    // The "key" entry must be hidden in any letter case.
    for (const QString& n : names)
        EXPECT_NE(n.toLower(), "key");

    // Formatting asks first, then the controller holds nothing.
    messages.seen.clear();
    click("formatScreen");
    // Two entries: the confirmation asked through ask, then the result message.
    ASSERT_EQ(messages.seen.size(), 2u);
    EXPECT_EQ(messages.seen[0].text, "All files on the screen will be lost!\n\nContinue?");
    EXPECT_EQ(messages.seen[0].title, "Prompt");
    EXPECT_EQ(messages.seen[1].text, "Successful");
    click("refreshDetail");
    EXPECT_EQ(files->topLevelItemCount(), 0);
    EXPECT_EQ(child<QLabel>("total")->text(), "Total: 0 bytes, 0 files.");

    // Closing now works and removes the fixed copies.
    click("close");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(fs::exists(dialog->diskFolder() / "playbill.lpp"));
}

TEST_F(SendDialogFixture, SendOneToMultiOffersOnlyScreensOfTheSameKind) {
    test::SimProcess a({"--tcp", "127.0.0.1:0", "--store", (dir / "s1").string()});
    test::SimProcess b({"--tcp", "127.0.0.1:0", "--store", (dir / "s2").string()});
    addScreen(1, a.port(), {"--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "1"});
    addScreen(2, b.port(), {"--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "1"});
    // Screens 3 to 5 each differ from screen 1 in exactly one of colour, width or height, so none
    // of them may be offered. They are never contacted, hence port 1.
    addScreen(3, 1, {"--WIDTH", "128", "--HEIGHT", "32", "--COLOR", "119"});
    addScreen(4, 1, {"--WIDTH", "64", "--HEIGHT", "32", "--COLOR", "1"});
    addScreen(5, 1, {"--WIDTH", "128", "--HEIGHT", "16", "--COLOR", "1"});
    open(0);
    ASSERT_TRUE(eventually([&] { return idle(); }));
    EXPECT_EQ(dialog->screenList()->count(), 5);
    click("sendOneToMulti");
    ui::SendToMultiDialog* multi = nullptr;
    ASSERT_TRUE(eventually([&] {
        multi = child<ui::SendToMultiDialog>("sendToMulti");
        return multi && multi->isVisible();
    }));
    EXPECT_EQ(multi->windowTitle(), "Send Data to Multi Screens");
    EXPECT_TRUE(multi->findChild<QLabel*>("source")->text().startsWith("Send data of screen"));
    // Only the two screens matching the source's width, height and colour are listed, and each
    // starts checked.
    EXPECT_EQ(rows(multi->screens()), (QStringList{"Kestrel-E[1]", "Kestrel-E[2]"}));
    for (int i = 0; i < multi->screens()->count(); ++i)
        EXPECT_EQ(multi->screens()->item(i)->checkState(), Qt::Checked);
    shoot(multi, "multi.png");
    multi->accept();

    ui::SendReportDialog* report = nullptr;
    ASSERT_TRUE(eventually([&] {
        report = child<ui::SendReportDialog>("sendReport");
        return report && report->isVisible();
    }));
    EXPECT_EQ(report->findChild<QLabel*>("counts")->text(),
              "2 screens sent to, 2 successful, 0 failed");
    report->accept();
    // Screen 1's files reached both controllers.
    expectStoreHolds(1, dir / "s1");
    // Both stores are checked against screen 1's made files, the source of the send.
    expectStoreHolds(1, dir / "s2");
}

TEST_F(SendDialogFixture, UsbExportAsksForADiskAndWritesTheScript) {
    const fs::path stick = dir / "stick";
    fs::create_directories(stick);
    addScreen(7, 1);
    // The drive list holds one drive, backed by a folder in the temporary directory.
    open(0, false, [&] { return std::vector<send::UsbDrive>{{stick, "/dev/sdz1"}}; });
    ASSERT_TRUE(eventually([&] { return idle(); }));
    click("sendToUsb");
    ui::UsbExportDialog* usb = nullptr;
    ASSERT_TRUE(eventually([&] {
        usb = child<ui::UsbExportDialog>("usbExport");
        return usb && usb->isVisible();
    }));
    EXPECT_TRUE(usb->hint()->isChecked());
    EXPECT_EQ(usb->hint()->text(), "Show hint on the sign when copying data");
    shoot(usb, "usb.png");
    // With no drive selected, sending warns and leaves the export dialog open.
    QTest::mouseClick(usb->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.saw("Unselected disk!"));
    EXPECT_TRUE(usb->isVisible());
    usb->drives()->setCurrentRow(0);
    QTest::mouseClick(usb->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.saw("Successful"));
    EXPECT_GE(usb->lastResult(), 3);
    // rfind at position 0 equal to 0 means the script starts with these CRLF-separated commands.
    EXPECT_EQ(
        test::readFile(stick / "usbscp.txt").rfind("appdisp\r\nformat\r\ncopy playbill.lpp\r\n", 0),
        0u);
    // After a successful export the dialog closes by itself.
    EXPECT_TRUE(eventually([&] { return !usb->isVisible(); }));
}

TEST_F(SendDialogFixture, UsbDialogWithoutDrivesCannotSend) {
    addScreen(7, 1);
    open(0, false, [] { return std::vector<send::UsbDrive>{}; });
    ASSERT_TRUE(eventually([&] { return idle(); }));
    click("sendToUsb");
    ui::UsbExportDialog* usb = nullptr;
    ASSERT_TRUE(eventually([&] { return (usb = child<ui::UsbExportDialog>("usbExport")); }));
    // With an empty drive list there is nothing to select, so Send stays disabled.
    EXPECT_FALSE(usb->sendButton()->isEnabled());
}

TEST_F(SendDialogFixture, SelectingAScreenThatCannotBeMadeWarns) {
    addScreen(3, 1);
    addScreen(4, 1);
    // Without screen 4's working playbill file, that screen's data cannot be made.
    fs::remove(data / "work" / "av0004.ldt");
    open(0);
    ASSERT_TRUE(eventually([&] { return idle(); }));
    EXPECT_TRUE(messages.seen.empty());
    dialog->screenList()->setCurrentRow(1);
    // The warning comes as soon as the screen is selected, not when sending.
    ASSERT_EQ(messages.seen.size(), 1u);
    EXPECT_EQ(messages.seen[0].text, "Can't make target data, send data failed!");
    EXPECT_EQ(messages.seen[0].title, "Warning");
    EXPECT_EQ(dialog->totalLabel()->text(), "Program data error!");
    EXPECT_EQ(dialog->fileList()->topLevelItemCount(), 0);
    // Made once per opening: coming back to it does not make (nor warn) again.
    dialog->screenList()->setCurrentRow(0);
    // Selecting screen 4 again gives no second warning, because its data is made only once per
    // opening.
    dialog->screenList()->setCurrentRow(1);
    EXPECT_EQ(messages.seen.size(), 1u);
}
