// "Set GPRS parameter" through its real widgets, over the real GPRS service with lumivo-sim as
// the DTUs on 127.0.0.1, and the editor's service host.
#include "base/ini_store.h"
#include "comm/channel/route_services.h"
#include "comm/gprs/gprs_server.h"
#include "comm/peer/peer.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"
#include "support/test_support.h"
#include "ui/dialogs/dialog_driver.h"
#include "ui/gprs/gprs_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumivo;

namespace {
using test::eventually;
using test::freeLoopbackPort;

// Qt converts the grabbed picture on its own pool threads, synchronised inside the
// uninstrumented Qt libraries: ThreadSanitizer reports that on every run. The dev build makes
// the picture.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// kThreadSanitizer gates only the screenshot block in StartedItListsOnlineDtusAndCopiesTheRows;
// every other check runs in both builds.
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

constexpr TextSetting kKey{"Settings", "GPRS"};

struct GprsDialog : ::testing::Test {
    test::TempDir dir;
    IniStore profile{dir / "profile.ini"};
    CScreenData screens;

    // Two GPRS DTU screens (Gate, Yard) and one network screen (Hall); only the DTU screens are
    // listed in the dialog, which is why it starts with two rows.
    void SetUp() override {
        test::app();
        addScreen(1, kCommGprsDtu, "13800000000", "Gate");
        addScreen(2, kCommNetwork, "13900000000", "Hall");
        addScreen(3, kCommGprsDtu, "13700000000", "Yard");
    }
    void addScreen(int number, std::uint8_t comm, const char* id, const char* name) {
        tagScreenInfo s = MakeResetScreenInfo();
        s.NUMBER = static_cast<std::uint8_t>(number);
        SetFieldText(s.SCRNAME, name);
        tagCommInfo c;
        c.commType = comm;
        SetFieldText(c.GPRSID, id);
        ASSERT_TRUE(screens.Append(s, c));
    }
    std::unique_ptr<test::SimProcess> dtu(std::uint16_t port, const std::string& id,
                                          const std::string& modemId) {
        return std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--dtu", "127.0.0.1:" + std::to_string(port), "--modem-id",
                                     modemId, "--dtu-id", id, "--store", (dir / id).string()});
    }
    // Finds a widget by object name; a missing one fails the test with the name in the message.
    template <typename W> static W* child(QWidget& d, const char* name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString status(QWidget& d) { return child<QLabel>(d, "status")->text(); }
    static QString button(QWidget& d) { return child<QPushButton>(d, "startStop")->text(); }
};

} // namespace

TEST_F(GprsDialog, WithoutSettingsItShowsTheDefaultsAndRefusesAnIncompleteStart) {
    ui::GprsServiceHost host(profile, GPRS_SRV_LIBRARY);
    ui::GprsSettingsDialog d(host, screens);
    EXPECT_EQ(d.windowTitle(), "Set GPRS parameter");
    EXPECT_EQ(child<QSpinBox>(d, "servicePort")->value(), 5002);
    EXPECT_EQ(child<QComboBox>(d, "serviceIp")->currentText(), "");
    EXPECT_FALSE(child<QCheckBox>(d, "autoStart")->isChecked());
    EXPECT_EQ(status(d), "GPRS service stop");
    EXPECT_EQ(button(d), "Start service");
    // Both GPRS screens are listed and both count as offline while the service is stopped.
    EXPECT_EQ(child<QTreeWidget>(d, "dtuList")->topLevelItemCount(), 2);
    EXPECT_EQ(child<QLabel>(d, "offlineCount")->text(), "2");

    struct Case {
        const char* ip;
        int port;
    };
    // An empty address and a zero port are each rejected with exactly one prompt, the service
    // stays stopped and the status label does not change.
    for (const Case c : {Case{"", 5002}, Case{"127.0.0.1", 0}}) {
        child<QComboBox>(d, "serviceIp")->setEditText(c.ip);
        child<QSpinBox>(d, "servicePort")->setValue(c.port);
        // The driver answers the one expected modal message box and records its title and text.
        test::ModalDriver driver;
        driver.answerMessage();
        test::click(child<QPushButton>(d, "startStop"));
        ASSERT_EQ(driver.messages().size(), 1u) << c.ip;
        EXPECT_EQ(driver.messages()[0].text, "Error parameter!");
        EXPECT_EQ(driver.messages()[0].title, "Prompt");
        EXPECT_FALSE(host.server().Running());
        EXPECT_EQ(status(d), "GPRS service stop");
    }
    EXPECT_EQ(profile.Get(kKey), ""); // nothing saved
}

TEST_F(GprsDialog, StartedItListsOnlineDtusAndCopiesTheRows) {
    ui::GprsServiceHost host(profile, GPRS_SRV_LIBRARY);
    ui::GprsSettingsDialog d(host, screens);
    const std::uint16_t port = freeLoopbackPort();
    child<QComboBox>(d, "serviceIp")->setEditText("127.0.0.1");
    child<QSpinBox>(d, "servicePort")->setValue(port);
    test::click(child<QPushButton>(d, "startStop"));
    ASSERT_TRUE(host.server().Running()) << host.server().LastError();
    EXPECT_EQ(status(d), "GPRS service running");
    EXPECT_EQ(button(d), "Stop service");
    // Starting writes the settings at once, with auto-start off as the second field, before any
    // DTU has connected.
    EXPECT_EQ(profile.Get(kKey), "1,0," + std::to_string(port) + ",127.0.0.1");

    // The stranger's id matches no screen, so it is added as a third row after the two configured
    // DTUs.
    auto gate = dtu(port, "13800000000", "1");
    auto stranger = dtu(port, "15000000000", "2");
    ASSERT_TRUE(eventually([&] { return host.server().OnlineUsers().size() == 2; }));
    d.refresh();
    QTreeWidget* list = child<QTreeWidget>(d, "dtuList");
    // Rows keep the screen order: Gate online, Yard with empty state text, then the unknown DTU
    // listed by its id.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "Online");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "15000000000");
    EXPECT_EQ(child<QLabel>(d, "onlineCount")->text(), "2");
    EXPECT_EQ(child<QLabel>(d, "offlineCount")->text(), "1");

    // copyOn copies the online rows and copyOff the offline ones; columns are joined by tabs and
    // rows by CRLF, and the stranger has an empty name column.
    test::click(child<QPushButton>(d, "copyOn"));
    EXPECT_EQ(QApplication::clipboard()->text(),
              "13800000000\tGate\tOnline\r\n15000000000\t\tOnline");
    test::click(child<QPushButton>(d, "copyOff"));
    EXPECT_EQ(QApplication::clipboard()->text(), "13700000000\tYard\t");
    test::click(child<QPushButton>(d, "copy"));
    // Copying all three rows gives two CRLF separators.
    EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 2);

    if (!kThreadSanitizer) {
        // The dialog must be shown and its events processed before grab() renders its real layout.
        d.show();
        QApplication::processEvents();
        const QString shots = QStringLiteral(LUMIVO_SCREENSHOT_DIR);
        QDir().mkpath(shots);
        EXPECT_TRUE(d.grab().save(shots + "/gprs_settings.png"));
    }

    test::click(child<QPushButton>(d, "startStop"));
    EXPECT_FALSE(host.server().Running());
    EXPECT_EQ(status(d), "GPRS service stop");
    // Stopping drops the unknown DTU's row, so only the two configured screens remain, none
    // online.
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(child<QLabel>(d, "onlineCount")->text(), "0");
}

TEST_F(GprsDialog, OkWithAutoStartRestartsARunningServiceWithTheSavedSettings) {
    const std::uint16_t first = freeLoopbackPort();
    profile.Put(kKey, "1,1," + std::to_string(first) + ",127.0.0.1");
    // The saved auto-start flag 1 makes the host start the service in its constructor and install
    // it as the process's GPRS module.
    ui::GprsServiceHost host(profile, GPRS_SRV_LIBRARY); // auto-start
    ASSERT_TRUE(host.server().Running()) << host.server().LastError();
    EXPECT_EQ(InstalledGprsServerModule(), &host.server());

    ui::GprsSettingsDialog d(host, screens);
    EXPECT_TRUE(child<QCheckBox>(d, "autoStart")->isChecked());
    EXPECT_EQ(child<QComboBox>(d, "serviceIp")->currentText(), "127.0.0.1");
    const std::uint16_t second = freeLoopbackPort();
    child<QSpinBox>(d, "servicePort")->setValue(second);
    // OK saves the new port, and because auto-start is on, the running service restarts on it; the
    // DTU that reaches the service on `second` shows that it moved.
    test::click(test::okButton(&d));
    EXPECT_EQ(profile.Get(kKey), "1,1," + std::to_string(second) + ",127.0.0.1");
    ASSERT_TRUE(host.server().Running());
    auto gate = dtu(second, "13800000000", "1"); // serves on the new port
    EXPECT_EQ(gate->firstLine().rfind("dtu ", 0), 0u) << gate->firstLine();
    EXPECT_TRUE(eventually([&] { return host.server().IsOnline("13800000000"); }));
}

TEST_F(GprsDialog, TheHostStartsOnlyWhenAutoStartIsOnAndStopsAtTheEnd) {
    {
        // With no saved settings the host does not start the service.
        ui::GprsServiceHost off(profile, GPRS_SRV_LIBRARY);
        EXPECT_FALSE(off.server().Running());
    }
    profile.Put(kKey, "1,1," + std::to_string(freeLoopbackPort()) + ",127.0.0.1");
    {
        // A library that cannot be loaded leaves the server stopped, and the dialog still opens
        // and shows the stopped state.
        ui::GprsServiceHost missing(profile, "libno_such_gprs_srv.so");
        EXPECT_FALSE(missing.server().Running());
        ui::GprsSettingsDialog d(missing, screens);
        EXPECT_EQ(status(d), "GPRS service stop");
    }
    {
        ui::GprsServiceHost on(profile, GPRS_SRV_LIBRARY);
        EXPECT_TRUE(on.server().Running()) << on.server().LastError();
    }
    // Once every host has been destroyed, no GPRS module is left installed.
    EXPECT_EQ(InstalledGprsServerModule(), nullptr);
}
