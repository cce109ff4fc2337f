// "Search Controller" through its real widgets, searching lumivo-sim processes on 127.0.0.N
// (the search target comes from the settings file, pointed at loopback): the list fills from
// the search thread, Refresh is held while searching, a header click sorts by address, OK
// hands the chosen controller back, and the screen editor takes it into the route.
#include "app/settings.h"
#include "comm/finder/device_search.h"
#include "comm/peer/peer.h"
#include "dialog_driver.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/screen_editor_dialog.h"
#include "ui/finder/finder_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace lumivo;

namespace {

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

// Runs the event loop until `done` holds; false when it still does not after a minute.
template <class F> bool processUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

QStringList column(QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

void clickRow(QTreeWidget* list, int row) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Three simulators on 127.0.0.4, .2 and .3 (started in that order) answering searches, and a
// settings file whose search target is 127.0.0.1-127.0.0.6 on their port.
struct FinderUi : ::testing::Test {
    test::TempDir dir;
    std::uint16_t findPort = freePort(SOCK_DGRAM);
    std::vector<std::unique_ptr<test::SimProcess>> sims;
    std::unique_ptr<SettingsFile> settings;

    void SetUp() override {
        test::app();
        const std::uint16_t tcpPort = freePort(SOCK_STREAM);
        const std::vector<std::pair<int, std::string>> fleet = {
            {4, "DOOR-SIGN"}, {2, "LED-A"}, {3, ""}};
        for (const auto& [n, id] : fleet) {
            const std::string ip = "127.0.0." + std::to_string(n);
            std::filesystem::create_directories(dir / ip);
            std::vector<std::string> args = {"--tcp",   ip + ":" + std::to_string(tcpPort),
                                             "--find",  ip + ":" + std::to_string(findPort),
                                             "--store", (dir / ip).string()};
            if (!id.empty()) args.insert(args.end(), {"--device-id", id});
            sims.push_back(std::make_unique<test::SimProcess>(args));
            ASSERT_FALSE(sims.back()->firstLine().empty());
        }
        settings = std::make_unique<SettingsFile>(dir / "Lumivox.ini");
        settings->Put(setting::kDeviceSearchAddress, "127.0.0.1-127.0.0.6");
        settings->Put(setting::kDeviceSearchPort, findPort);
    }

    // The settings' search, counting how often it runs.
    FinderDialogRules::Search countedSearch(std::atomic<int>& runs) {
        FinderTarget t;
        EXPECT_TRUE(MakeFinderTarget(settings->Get(setting::kDeviceSearchAddress),
                                     settings->Get(setting::kDeviceSearchPort), t));
        EXPECT_TRUE(IsLoopbackOnly(t.addresses));
        auto inner = ui::SearchFromSettings(*settings);
        return [&runs, inner](const FinderFound& found, const std::atomic<bool>& cancel) {
            ++runs;
            return inner(found, cancel);
        };
    }
};

} // namespace

TEST_F(FinderUi, ListsTheControllersSortsThemAndHandsTheChosenOneBack) {
    std::atomic<int> runs{0};
    ui::FinderDialog d(countedSearch(runs));
    d.show();
    // Opening starts the search; Refresh waits for it to end.
    EXPECT_FALSE(d.refreshButton()->isEnabled());
    EXPECT_EQ(d.statusLabel()->text(), QStringLiteral("Searching..."));
    d.refresh();
    ASSERT_TRUE(processUntil([&] { return d.refreshButton()->isEnabled(); }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Search Controller"));
    EXPECT_EQ(d.list()->headerItem()->text(0), QStringLiteral("IP"));
    EXPECT_EQ(d.list()->headerItem()->text(1), QStringLiteral("MAC"));
    EXPECT_EQ(d.list()->headerItem()->text(2), QStringLiteral("Device ID"));
    ASSERT_EQ(d.list()->topLevelItemCount(), 3);
    EXPECT_EQ(d.statusLabel()->text(), QStringLiteral("3 controller(s) found"));
    // The first row found is selected, so OK is ready.
    EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(0));
    EXPECT_TRUE(d.okButton()->isEnabled());

    // A header click sorts by the address.
    const QString first = d.list()->topLevelItem(0)->text(0);
    QTest::mouseClick(d.list()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(d.list()->header()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(column(d.list(), 0), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(column(d.list(), 2), (QStringList{"LED-A", "", "DOOR-SIGN"}));
    EXPECT_EQ(d.list()->currentItem()->text(0), first) << "the selection stays on its row";

    clickRow(d.list(), 2);
    EXPECT_EQ(d.chosen()->deviceId, "DOOR-SIGN");
    EXPECT_EQ(d.chosen()->mac, "02-00-7F-00-00-04");

    std::filesystem::create_directories(LUMIVO_SCREENSHOT_DIR);
    d.adjustSize();
    EXPECT_TRUE(d.grab().save(QStringLiteral(LUMIVO_SCREENSHOT_DIR "/search_controller.png")));

    // Refresh empties the list and searches again.
    QTest::mouseClick(d.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(d.okButton()->isEnabled());
    ASSERT_TRUE(processUntil([&] { return d.refreshButton()->isEnabled(); }));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(d.list()->topLevelItemCount(), 3);
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(FinderUi, ABadSettingIsShownAndFindsNothing) {
    settings->Put(setting::kDeviceSearchAddress, "127.0.0.9-127.0.0.1");
    ui::FinderDialog d(ui::SearchFromSettings(*settings));
    ASSERT_TRUE(processUntil([&] { return d.refreshButton()->isEnabled(); }));
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(d.okButton()->isEnabled());
    EXPECT_EQ(d.statusLabel()->text(),
              QStringLiteral("Search failed: range runs backwards: \"127.0.0.9-127.0.0.1\""));
}

TEST_F(FinderUi, TheScreenEditorTakesTheFoundControllerIntoTheRoute) {
    test::ModalDriver driver;
    CScreenData table;
    table.CreateDefault();
    ui::ScreenEditorContext ctx;
    ctx.info = table.Screen(0);
    ctx.comm = table.Comm(0);
    ctx.index = 0;
    ctx.table = &table;
    // The same hand-over as the main window's: the chosen row's address, and its ID text.
    ctx.services.searchController = [this](QWidget* parent) -> std::optional<ui::FoundController> {
        const auto chosen = ui::runFinderDialog(parent, ui::SearchFromSettings(*settings));
        if (!chosen) return std::nullopt;
        const FinderChoice c = ChoiceForRoute(*chosen);
        return ui::FoundController{c.idText, c.ip};
    };
    // In the search dialog: wait for the answers, pick the controller with the given IP.
    auto pick = [](const char* ip) {
        return [ip](QWidget* w) {
            auto* f = qobject_cast<ui::FinderDialog*>(w);
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(processUntil([&] { return f->refreshButton()->isEnabled(); }));
            const int row = static_cast<int>(column(f->list(), 0).indexOf(QString(ip)));
            ASSERT_GE(row, 0) << ip;
            clickRow(f->list(), row);
            QTest::mouseClick(f->okButton(), Qt::LeftButton);
        };
    };
    driver.then([&](QWidget* w) {
        auto* e = qobject_cast<ui::ScreenEditorDialog*>(w);
        test::choose(e->commTypeBox(), 2);
        if (e->byNameBox()->isChecked()) test::click(e->byNameBox());
        // Without the host flag only the address is taken.
        driver.then(pick("127.0.0.2"));
        test::click(e->searchButton());
        EXPECT_EQ(e->ipEdit()->text(), QStringLiteral("127.0.0.2"));
        // With it, the device ID too, or the MAC of a controller without one.
        test::click(e->byNameBox());
        driver.then(pick("127.0.0.3"));
        test::click(e->searchByIdButton());
        EXPECT_EQ(e->deviceIdEdit()->text(), QStringLiteral("02-00-7F-00-00-03"));
        driver.then(pick("127.0.0.4"));
        test::click(e->searchByIdButton());
        EXPECT_EQ(e->deviceIdEdit()->text(), QStringLiteral("DOOR-SIGN"));
        // Cancel in the search dialog changes nothing.
        driver.then([](QWidget* f) { test::click(test::cancelButton(f)); });
        test::click(e->searchByIdButton());
        EXPECT_EQ(e->deviceIdEdit()->text(), QStringLiteral("DOOR-SIGN"));
        std::filesystem::create_directories(LUMIVO_SCREENSHOT_DIR);
        EXPECT_TRUE(
            e->grab().save(QStringLiteral(LUMIVO_SCREENSHOT_DIR "/screen_editor_by_id.png")));
        test::click(test::okButton(e));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(ctx.comm.commType, kCommNetwork);
    EXPECT_EQ(ctx.comm.hostFlag, 1);
    EXPECT_EQ(FieldText(ctx.comm.GPRSID), "DOOR-SIGN");
    EXPECT_EQ(ctx.comm.IPADDR, 0x7F000004u);
}
