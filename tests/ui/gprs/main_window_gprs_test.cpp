// The editor's GPRS service: started with the window when auto-start is on, reached through the
// "Set GPRS parameter" command, stopped when the window goes.
#include "comm/channel/route_services.h"
#include "comm/gprs/gprs_server.h"
#include "ui/gprs/gprs_settings_dialog.h"
#include "ui/main/ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumivo;

namespace {
using test::freeLoopbackPort;

} // namespace

TEST(MainWindowGprs, AutoStartRunsTheServiceForTheWindowsLifetime) {
    const std::uint16_t port = freeLoopbackPort();
    {
        test::Editor e;
        test::writeFile(e.dir / "profile.ini",
                        "[Settings]\r\nGPRS=1,1," + std::to_string(port) + ",127.0.0.1\r\n");
        e.open();
        auto* server = dynamic_cast<GprsServer*>(InstalledGprsServerModule());
        ASSERT_NE(server, nullptr);
        // Found by name through the program's run path, as lumivo finds it.
        EXPECT_TRUE(server->Running()) << server->LastError();

        QString status;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<ui::GprsSettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            status = dlg->findChild<QLabel*>("status")->text();
            dlg->reject();
        });
        e.window->action(MainCommand::GprsSetting)->trigger();
        EXPECT_EQ(status, "GPRS service running");
    }
    EXPECT_EQ(InstalledGprsServerModule(), nullptr);
    // The window's service released its port: another one can serve there.
    GprsServer again;
    EXPECT_EQ(again.Start(port, "127.0.0.1"), 0) << again.LastError();
    EXPECT_EQ(again.Stop(), 0);
}
