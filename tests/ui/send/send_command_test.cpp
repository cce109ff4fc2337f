// "Send data to screen" in the real main window: the command's steps run around the send dialog,
// which opens on the current screen, makes its files on its thread, and leaves no made file in
// the disk folder once it has closed.
#include "ui/main/ui_fixture.h"
#include "ui/send/send_data_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Under ThreadSanitizer: Qt's own thread pool is synchronised inside its uninstrumented
// libraries (see send_dialog_test.cpp).
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\ncalled_from_lib:libQt6Gui.so\n"
           "called_from_lib:libharfbuzz.so\ncalled_from_lib:libfontconfig.so\n"
           "called_from_lib:libfreetype.so\n";
}

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

TEST(SendCommand, MainWindowOpensTheSendDialogOnTheCurrentScreen) {
    Editor e;
    makeDemoData(e.data());
    int listed = -1;
    int filesShown = -1;
    bool madeWhileOpen = false;
    fs::path disk;
    e.sendDialogOpened = [&](ui::SendDataDialog& dialog) {
        disk = dialog.diskFolder();
        listed = dialog.screenList()->count();
        // Close once the making thread is done and the files are listed.
        auto* poll = new QTimer(&dialog);
        QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &filesShown, &madeWhileOpen] {
            if (!dialog.button("sendToCurrent")->isEnabled()) return;
            filesShown = dialog.fileList()->topLevelItemCount();
            madeWhileOpen = fs::exists(dialog.diskFolder() / "0001.lpp");
            QTest::mouseClick(dialog.button("close"), Qt::LeftButton);
        });
        poll->start(10);
    };
    e.open();
    e.window->action(MainCommand::SendData)->trigger();
    EXPECT_EQ(listed, 1);
    EXPECT_GE(filesShown, 3); // playbill.lpp and two programs at least
    EXPECT_TRUE(madeWhileOpen);
    EXPECT_FALSE(e.prompts.saw(LocalText(text::kNotAvailableYet)));
    EXPECT_FALSE(e.prompts.saw(LocalText(text::kInexistentExternalFiles)));
    // The command cleared the disk folder after the dialog.
    ASSERT_FALSE(disk.empty());
    for (const auto& entry : fs::directory_iterator(disk))
        ADD_FAILURE() << "left behind: " << entry.path().filename();
}

} // namespace
} // namespace lumivo::test
