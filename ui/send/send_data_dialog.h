#pragma once
// The send dialog: the screens of the current screen's type, the files that will go out, and the
// commands that make, send, export, format and list. A thin view over SendDialogRules. The
// making thread (on opening) and one transfer worker per queue entry report only through the
// dialog's notification queue; every message box is shown on the dialog's own thread.
#include "base/messages.h"
#include "comm/channel/disk_mng.h"
#include "controller/send/send_dialog_rules.h"
#include "controller/send/send_job.h"
#include "controller/send/usb_export.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace lumivo {
class CScreenData;
struct Notification;
struct tagLinkParam;
} // namespace lumivo

namespace lumivo::ui {

class NoticePump;

struct SendDialogOptions {
    const CScreenData* table = nullptr; // required; outlives the dialog and does not change
    int current = 0;                    // the current screen's table index
    std::filesystem::path dataFolder;   // holds the work and disk folders and the settings
    bool oneButton = false;             // CUSTOM "One Button Send"
    MessageSink* messages = nullptr;    // required
    // Yes/no question; empty: always yes.
    std::function<bool(std::string_view text, std::string_view title)> ask;
    // The drives "Send to USB Disk" offers; empty: the mounted removable media.
    std::function<std::vector<send::UsbDrive>()> listDrives;
    // The route's outside setup before each Attach (serial device names, relay client).
    std::function<void(const tagLinkParam&)> prepareRoute;
    int replyTimeoutMs = 0; // 0 = the route's own
};

// CUSTOM "One Button Send" of the data folder's settings file.
bool OneButtonSendSetting(const std::filesystem::path& dataFolder);

class SendDataDialog final : public QDialog {
    Q_OBJECT
public:
    // Starts making the current screen's files at once.
    explicit SendDataDialog(SendDialogOptions options, QWidget* parent = nullptr);
    // Waits for a running worker, then removes the made files of every listed screen.
    ~SendDataDialog() override;

    const send::SendDialogRules& rules() const { return rules_; }
    std::filesystem::path diskFolder() const { return disk_; }
    // The widgets, for the tests that drive the dialog.
    QListWidget* screenList() const { return screens_; }
    QTreeWidget* fileList() const { return files_; }
    QLabel* totalLabel() const { return total_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* button(const char* objectName) const;

    void reject() override;

signals:
    // After each finished send, with what the report dialog shows.
    void sendFinished(int sent, int successful, int failed);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Handlers of the notifications, on the dialog's thread.
    void onNotice(const Notification& n);
    void makingEnded(int index, int result);
    void entryEnded();

    void sendToCurrent();
    void sendToSelected();
    void sendOneToMulti();
    void sendToUsb();
    void formatScreen();
    void refreshController();
    void selectAll(bool on);
    void selectionMoved();

    void startEntry();
    void finishSend();
    void showReport();
    void closeDialog();

    // Synchronous making of another screen; shows the warnings. Returns the result.
    int makeNow(int index);
    void showMadeFiles();
    int selectedScreen() const;
    std::vector<int> selectedScreens() const;
    void setBusy(bool busy, const QString& caption = {});
    void message(int textId, int titleId, MessageIcon icon);
    bool attachFor(int index);

    SendDialogOptions options_;
    send::SendDialogRules rules_;
    std::filesystem::path disk_;
    CA32DiskMng diskMng_;
    NoticePump* pump_ = nullptr;
    std::thread making_;
    std::thread worker_;
    // Written by the worker before its end notice, read after it was joined.
    send::ScreenSendResult workerResult_;
    std::vector<std::filesystem::path> entryFiles_;
    send::SendReport lastReport_;
    bool closing_ = false;

    QListWidget* screens_ = nullptr;
    QTreeWidget* files_ = nullptr;
    QLabel* filesCaption_ = nullptr;
    QLabel* programs_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

} // namespace lumivo::ui
