// The device dialogs through their real widgets, against real lumivo-sim processes on
// 127.0.0.1 and on a pty, with one screen that cannot be reached; one screenshot per dialog.
#include "../dialogs/dialog_driver.h"
#include "comm/peer/peer.h"
#include "controller/devops/instant_message.h"
#include "support/test_support.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/devops/devops_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace lumivo {
namespace {

using test::click;
using test::ModalDriver;

// Collects, in journal order, the payload of each entry whose command matches. The journal is read
// as whitespace-separated command and hex pairs, so "SetTime 0A1E" yields {10, 30}, and a missing
// journal gives an empty list.
std::vector<std::vector<std::uint8_t>> payloadsOf(const std::filesystem::path& journal,
                                                  const std::string& command) {
    std::vector<std::vector<std::uint8_t>> out;
    std::error_code ec;
    if (!std::filesystem::exists(journal, ec)) return out;
    std::istringstream in(test::readFile(journal));
    std::string c, hex;
    while (in >> c >> hex) {
        if (c != command) continue;
        std::vector<std::uint8_t> bytes;
        // Hex digits are taken two at a time, a trailing odd digit is dropped, and std::stoi
        // throws on a pair that is not hex.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out.push_back(bytes);
    }
    return out;
}

void screenshot(QWidget* w, const std::string& name) {
    const std::filesystem::path dir = LUMIVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    // Sizing, showing and processing events first lets the layout settle, so grab captures the
    // painted dialog, saved under LUMIVO_SCREENSHOT_DIR.
    w->adjustSize();
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QString::fromStdString((dir / (name + ".png")).string())));
}

// Screens 1 (TCP simulator), 2 (serial line: a pty simulator as COM3), 3 (nobody listens).
struct DevopsDialogs : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path netJournal = dir / "net.journal";
    std::filesystem::path serialJournal = dir / "serial.journal";
    std::unique_ptr<test::SimProcess> net, serial;
    std::uint16_t closedPort = 0;
    ui::DevopsContext ctx;

    void SetUp() override {
        test::app();
        {
            // This simulator only lends its port: leaving the block destroys it, and the port is
            // then given to screen 3, where nobody answers.
            test::SimProcess gone({"--tcp", "127.0.0.1:0", "--store", (dir / "gone").string()});
            closedPort = gone.port();
        }
        // Screen 1's simulator writes the journal that payloadsOf reads, and it starts at
        // temperature -10.5, which TimeAndTemperature reads back.
        net = std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--tcp", "127.0.0.1:0", "--store", (dir / "net").string(),
                                     "--journal", netJournal.string(), "--temp", "-10.5"});
        serial = std::make_unique<test::SimProcess>(std::vector<std::string>{
            "--pty", "--store", (dir / "serial").string(), "--journal", serialJournal.string()});
        // The test stops here when the network simulator has no port. Otherwise COM3 is mapped,
        // through LUMIVO_COM3, to the first line the serial simulator prints.
        ASSERT_NE(net->port(), 0);
        ::setenv("LUMIVO_COM3", serial->firstLine().c_str(), 1);
        add(1, kCommNetwork, net->port(), "Hall");
        add(2, kCommSerial, 0, "Door");
        add(3, kCommNetwork, closedPort, "Roof");
        // Screen index 0 is the dialogs' current screen unless a test changes it, and replies are
        // awaited for at most 2000 ms.
        ctx.current = 0;
        ctx.route.replyTimeoutMs = 2000;
    }
    void add(int id, std::uint8_t commType, std::uint16_t port, const char* name) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = static_cast<std::uint8_t>(id);
        s.TYPE = 6;
        SetFieldText(s.SCRNAME, name);
        s.WIDTH = 64;
        s.HEIGHT = 32;
        tagCommInfo c = MakeResetCommInfo();
        c.commType = commType;
        c.IPADDR = 0x7F000001;
        c.IPPORT = port;
        // portIndex counts from zero, so 2 shows as COM3, and CommunicationSetting expects COM5 as
        // 4 and COM12 as 11.
        c.portIndex = 2;
        c.baud = 57600;
        ASSERT_TRUE(ctx.table.Append(s, c));
    }
    static void selectRows(QListWidget* list, std::initializer_list<int> rows) {
        // The selection is cleared first, so only the listed rows end up selected.
        list->clearSelection();
        for (int r : rows)
            list->item(r)->setSelected(true);
    }
    // The exact text the channel reports for screen 3, compared whole or as a substring by the
    // tests.
    QString connectFailure() const {
        return QStringLiteral("Failed to connect 127.0.0.1 : %1").arg(closedPort);
    }
};

TEST_F(DevopsDialogs, AutoTaskManager) {
    ui::AutoTaskDialog dlg(ctx);
    EXPECT_EQ(dlg.windowTitle(), "Auto task manager");
    ModalDriver driver;
    // Read from screen: the simulator starts disabled (FF FF FF FF) and automatic everywhere.
    click(dlg.readButton());
    EXPECT_FALSE(dlg.enable()->isChecked());
    EXPECT_FALSE(dlg.powerOn()->isEnabled());
    EXPECT_EQ(dlg.cells()->item(0, 0)->text(), "-1");
    // Every cell reads as -1 and range slider 0 sits at 32. With the later pairs (ALL at 21 gives
    // 10, 11 gives 20, 0 gives 31), this fits level = 31 minus the slider value.
    EXPECT_EQ(dlg.rangeSlider(0)->value(), 32);
    EXPECT_EQ(dlg.versionLabel()->text(),
              "Version information:\nBIOS:\t0.1.0.2\nLOGIC:\t0.2.0.1\nAPP:\t0.1.0.3");

    // Times, a range slider (hours 4-7 at level 20), a cell typed as 45, the ALL slider.
    dlg.enable()->setChecked(true);
    dlg.powerOn()->setTime(QTime(7, 30));
    dlg.powerOff()->setTime(QTime(7, 30));
    dlg.allSlider()->setValue(21); // level 10 everywhere
    dlg.rangeSlider(1)->setValue(11);
    // Range slider 1 sets hours 4 to 7 to 20 and leaves that block selected (cell (1, 0) is
    // checked), so the selection slider then sets that block. The expected payload puts hour 4 ×
    // row + column in cell (row, column).
    EXPECT_EQ(dlg.cells()->item(1, 3)->text(), "20");
    EXPECT_TRUE(dlg.cells()->item(1, 0)->isSelected());
    EXPECT_EQ(dlg.cells()->item(2, 0)->text(), "10");
    dlg.selectionSlider()->setValue(0); // the selection (hours 4-7) to 31
    EXPECT_EQ(dlg.cells()->item(1, 2)->text(), "31");
    // Hour 1 is typed as 45 and hour 2 as -1; both go out as 0xFF in the expected payload, while
    // hour 0 keeps the ALL value 10.
    dlg.cells()->item(0, 1)->setText(QStringLiteral("45"));
    dlg.cells()->item(0, 2)->setText(QStringLiteral("-1"));
    driver.answerMessage();
    click(dlg.setButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, "Prompt");
    EXPECT_EQ(driver.messages()[0].text, "Successful");
    // There is exactly one write of each kind, because Set acts on the current screen only, screen
    // 1.
    EXPECT_EQ(payloadsOf(netJournal, "WritePowerSchedule"),
              (std::vector<std::vector<std::uint8_t>>{{7, 30, 7, 30}}));
    const auto levels = payloadsOf(netJournal, "WriteBrightness");
    ASSERT_EQ(levels.size(), 1u);
    const std::vector<std::uint8_t> expect = {10, 0xFF, 0xFF, 10, 31, 31, 31, 31, 10, 10, 10, 10,
                                              10, 10,   10,   10, 10, 10, 10, 10, 10, 10, 10, 10};
    EXPECT_EQ(levels[0], expect);

    // Equal times read back as disabled.
    click(dlg.readButton());
    // Enable was checked when writing, yet equal on and off times come back unchecked. The typed
    // 45 reads back as -1, and range slider 1, whose hours are now all 31, reads 0.
    EXPECT_FALSE(dlg.enable()->isChecked());
    EXPECT_EQ(dlg.powerOn()->time(), QTime(7, 30));
    EXPECT_EQ(dlg.cells()->item(0, 1)->text(), "-1");
    EXPECT_EQ(dlg.rangeSlider(1)->value(), 0);

    // Set to selected: no message box; the unreachable screen fails, the others are set.
    selectRows(dlg.screens(), {0, 1, 2});
    click(dlg.setSelectedButton());
    // Set to selected reports only in the status label, so the message count stays 1; the serial
    // screen gets its first brightness write here.
    EXPECT_EQ(driver.messages().size(), 1u);
    EXPECT_TRUE(dlg.statusLabel()->text().startsWith("2 Successful, 1 Failed."))
        << dlg.statusLabel()->text().toStdString();
    EXPECT_TRUE(dlg.statusLabel()->text().contains(connectFailure()));
    EXPECT_EQ(payloadsOf(serialJournal, "WriteBrightness").size(), 1u);
    screenshot(&dlg, "auto_task_manager");

    // The unreachable screen: its channel's own words. No selection: the prompt.
    dlg.screens()->setCurrentRow(2);
    driver.answerMessage();
    click(dlg.readButton());
    dlg.screens()->setCurrentItem(nullptr);
    dlg.screens()->clearSelection();
    driver.answerMessage();
    click(dlg.setSelectedButton());
    ASSERT_EQ(driver.messages().size(), 3u);
    EXPECT_EQ(driver.messages()[1].text, connectFailure());
    EXPECT_EQ(driver.messages()[2].text, "No any LED screen is selected!");
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST_F(DevopsDialogs, CommunicationSetting) {
    {
        ui::CommSettingDialog dlg(ctx.table, 1);
        EXPECT_EQ(dlg.windowTitle(), "Communication setting");
        // The dialog offers 99 port names and opens on screen 1, and each screen keeps its own
        // choice when the row changes.
        EXPECT_EQ(dlg.port()->count(), 99);
        EXPECT_EQ(dlg.port()->currentText(), "COM3");
        EXPECT_EQ(dlg.baud()->text(), "57600");
        test::choose(dlg.port(), QStringLiteral("COM5"));
        dlg.screens()->setCurrentRow(0);
        EXPECT_EQ(dlg.port()->currentText(), "COM3");
        dlg.screens()->setCurrentRow(1);
        EXPECT_EQ(dlg.port()->currentText(), "COM5");
        screenshot(&dlg, "communication_setting");
        // apply writes into a copy of the table, so ctx.table stays as the fixture built it.
        CScreenData table(ctx.table);
        ASSERT_TRUE(dlg.apply(table));
        EXPECT_EQ(table.Comm(0).portIndex, 2);
        EXPECT_EQ(table.Comm(1).portIndex, 4);
    }
    // Set for all screens, through the entry point: OK writes every port; Cancel none.
    ModalDriver driver;
    // The callback receives the modal dialog that runCommSetting opens; For all plus COM12 must
    // set portIndex 11 on all three screens.
    driver.then([](QWidget* w) {
        auto* dlg = qobject_cast<ui::CommSettingDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        click(dlg->forAll());
        test::choose(dlg->port(), QStringLiteral("COM12"));
        click(test::okButton(dlg));
    });
    CScreenData table(ctx.table);
    ASSERT_TRUE(ui::runCommSetting(nullptr, table, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Comm(i).portIndex, 11);
    driver.then([](QWidget* w) {
        auto* dlg = qobject_cast<ui::CommSettingDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        test::choose(dlg->port(), QStringLiteral("COM1"));
        click(test::cancelButton(dlg));
    });
    // Cancel returns false, and the COM12 choice stays.
    EXPECT_FALSE(ui::runCommSetting(nullptr, table, 0));
    EXPECT_EQ(table.Comm(0).portIndex, 11);
    // OK without a change leaves the table alone.
    driver.then([](QWidget* w) { click(test::okButton(w)); });
    EXPECT_FALSE(ui::runCommSetting(nullptr, table, 0));
}

TEST_F(DevopsDialogs, TimeAndTemperature) {
    ui::TimeTempDialog dlg(ctx);
    EXPECT_EQ(dlg.windowTitle(), "Time & Temperature");
    // The dialog offers 127 offsets, from -63 to +63, and opens on +0.
    EXPECT_EQ(dlg.adjust()->count(), 127);
    EXPECT_EQ(dlg.adjust()->currentText(), "+0");
    EXPECT_EQ(dlg.adjust()->itemText(0), "-63");
    ModalDriver driver;
    click(dlg.selectAllButton());
    driver.answerMessage();
    click(dlg.setTimeButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, "Prompt");
    // Setting the time on all three screens gives one message with the tally, and each row shows
    // that screen's own result.
    EXPECT_EQ(driver.messages()[0].text, "2 Successful, 1 Failed.");
    EXPECT_EQ(dlg.result(0), "Successful");
    EXPECT_EQ(dlg.result(1), "Successful");
    EXPECT_EQ(dlg.result(2), connectFailure());
    EXPECT_EQ(payloadsOf(netJournal, "SetTime").size(), 1u);

    // The pickers' time, with a year the controller cannot hold.
    dlg.computerTime()->setChecked(false);
    // The year 2100 fails on every screen before anything is sent, so the net journal still holds
    // one SetTime.
    dlg.date()->setDate(QDate(2100, 1, 2));
    driver.answerMessage();
    click(dlg.setTimeButton());
    EXPECT_EQ(driver.messages().at(1).text, "0 Successful, 3 Failed.");
    EXPECT_EQ(dlg.result(0), "The year is out of range(2000-2099)!");
    EXPECT_EQ(payloadsOf(netJournal, "SetTime").size(), 1u);
    dlg.date()->setDate(QDate(2031, 5, 6));
    dlg.time()->setTime(QTime(7, 8, 9));
    driver.answerMessage();
    click(dlg.setTimeButton());
    // 2031-05-06 is a Tuesday; the payload matches second, minute, hour, weekday 2, day, month and
    // year minus 2000.
    EXPECT_EQ(payloadsOf(serialJournal, "SetTime").back(),
              (std::vector<std::uint8_t>{9, 8, 7, 2, 6, 5, 31}));
    click(dlg.readTimeButton()); // rows only, no message
    // Only the prefix is compared, since the seconds may have moved on by the time of the read.
    EXPECT_TRUE(dlg.result(1).startsWith("2031-05-06 07:08:")) << dlg.result(1).toStdString();

    test::choose(dlg.adjust(), QStringLiteral("-5"));
    test::choose(dlg.unit(), QStringLiteral("Fahrenheit"));
    driver.answerMessage();
    click(dlg.setAdjustButton());
    EXPECT_EQ(driver.messages().back().text, "2 Successful, 1 Failed.");
    // Only one WriteConfig is expected, because this check runs before the second adjustment is
    // sent.
    EXPECT_EQ(payloadsOf(serialJournal, "WriteConfig"),
              (std::vector<std::vector<std::uint8_t>>{{0x00, 0x04, 0x00, 0x00, 0xC5, 0x00}}));
    test::choose(dlg.adjust(), QStringLiteral("+0"));
    test::choose(dlg.unit(), QStringLiteral("Celsius"));
    driver.answerMessage();
    click(dlg.setAdjustButton());
    click(dlg.readTempButton());
    // Screen 1 runs at -10.5 °C, and -10.5 × 9 / 5 + 32 = 13.1 °F; the offset shows +0 because it
    // was set back.
    EXPECT_EQ(dlg.result(0), "-10.5C ( 13.1F ) [ +0C ]");
    click(dlg.readVersionButton());
    EXPECT_EQ(dlg.result(1), "0.1.0.2-0.2.0.1-0.1.0.3");
    EXPECT_EQ(dlg.result(2), connectFailure());
    screenshot(&dlg, "time_and_temperature");

    click(dlg.unselectAllButton());
    driver.answerMessage();
    click(dlg.readTempButton());
    EXPECT_EQ(driver.messages().back().text, "No any LED screen is selected!");
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST_F(DevopsDialogs, SendInstantMessage) {
    const std::filesystem::path textFile = dir / "long.txt";
    test::writeFile(textFile, std::string(2500, 'q'));
    // The file chooser is replaced, so the text-file button opens textFile without a real dialog,
    // and the test checks the mode and filter it asks for.
    ctx.chooseFile = [&](QWidget*, ui::FileMode mode, const QString& filter) {
        EXPECT_EQ(mode, ui::FileMode::Open);
        EXPECT_EQ(filter, "Text file (*.txt)");
        return QString::fromStdString(textFile.string());
    };
    // Current screen 1 makes the dialog start with only row 1 selected.
    ctx.current = 1;
    ui::InstantMessageDialog dlg(ctx);
    EXPECT_EQ(dlg.windowTitle(), "Send instant message");
    EXPECT_EQ(ui::SelectedScreens(dlg.screens()), (std::vector<int>{1}));
    EXPECT_EQ(dlg.showList()->currentText(), "Page");
    EXPECT_EQ(dlg.loop()->value(), 3);
    EXPECT_EQ(dlg.speed()->value(), 100);
    EXPECT_EQ(dlg.stay()->value(), 3);
    EXPECT_TRUE(dlg.stay()->isEnabled());
    test::choose(dlg.showList(), QStringLiteral("Scroll to left"));
    // Stay time is enabled only for Page; both scrolling modes disable it.
    EXPECT_FALSE(dlg.stay()->isEnabled());
    test::choose(dlg.showList(), QStringLiteral("Scroll up"));
    EXPECT_FALSE(dlg.stay()->isEnabled());
    test::choose(dlg.showList(), QStringLiteral("Page"));
    EXPECT_TRUE(dlg.stay()->isEnabled());

    // The text-file button takes the first 2000 bytes; typing never goes beyond 2000.
    click(dlg.textFileButton());
    EXPECT_EQ(dlg.content()->toPlainText().size(), 2000);
    dlg.content()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dlg.content(), QStringLiteral("zz"));
    EXPECT_EQ(dlg.content()->toPlainText().size(), 2000);

    // The 300 characters are sent in three pieces per screen.
    dlg.content()->setPlainText(QString(300, QLatin1Char('m')));
    click(dlg.styleButton(0));
    selectRows(dlg.screens(), {0, 1, 2});
    ModalDriver driver;
    driver.answerMessage();
    click(dlg.sendButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, "Prompt");
    EXPECT_EQ(driver.messages()[0].text,
              "Send instant message to 3 screen(s), 2 successful, 1 failed.");
    const auto pieces = payloadsOf(netJournal, "SendInstantMessage");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2][4], 1); // the last piece is flagged
    // Bytes 5 and 6 hold the last piece's length, low byte first: 66.
    EXPECT_EQ(pieces[2][5] | pieces[2][6] << 8, 66);
    EXPECT_EQ(pieces[0][7 + 12], 0x12); // size code 2 with the first style bit
    // The serial screen receives the same three pieces.
    EXPECT_EQ(payloadsOf(serialJournal, "SendInstantMessage").size(), 3u);
    screenshot(&dlg, "send_instant_message");

    dlg.screens()->clearSelection();
    driver.answerMessage();
    click(dlg.sendButton());
    // With no selection, the send stops at the prompt.
    EXPECT_EQ(driver.messages().back().text, "No any LED screen is selected!");
    EXPECT_TRUE(driver.unexpected().empty());
}

} // namespace
} // namespace lumivo
