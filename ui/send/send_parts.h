#pragma once
// The send dialog's smaller dialogs: the screens of one kind for "Send One to Multi", the USB
// disk chooser, and the report after a send.
#include "controller/send/usb_export.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace lumivo {
class CScreenData;
class MessageSink;
namespace send {
struct SendReport;
}
} // namespace lumivo

namespace lumivo::ui {

// "Send Data to Multi Screens": the source screen and its same-kind screens, all checked.
class SendToMultiDialog final : public QDialog {
    Q_OBJECT
public:
    SendToMultiDialog(const CScreenData& table, int source, const std::vector<int>& candidates,
                      QWidget* parent = nullptr);
    // The checked screens, in table order.
    std::vector<int> checkedScreens() const;
    QListWidget* screens() const { return list_; }

private:
    std::vector<int> candidates_;
    QListWidget* list_ = nullptr;
};

// The USB-disk export of one file set: a mounted removable drive, the hint option, "Send".
// The export runs when "Send" is pressed; the dialog closes only after a successful one.
class UsbExportDialog final : public QDialog {
    Q_OBJECT
public:
    UsbExportDialog(std::vector<send::UsbDrive> drives, std::vector<std::filesystem::path> files,
                    MessageSink& messages, QWidget* parent = nullptr);
    QListWidget* drives() const { return list_; }
    QCheckBox* hint() const { return hint_; }
    QPushButton* sendButton() const { return send_; }
    int lastResult() const { return result_; }

private:
    void sendToDrive();

    std::vector<send::UsbDrive> drives_;
    std::vector<std::filesystem::path> files_;
    MessageSink& messages_;
    QListWidget* list_ = nullptr;
    QCheckBox* hint_ = nullptr;
    QPushButton* send_ = nullptr;
    int result_ = 0;
};

// "Prompt": how many screens were sent to, how many succeeded and failed, one line per screen.
class SendReportDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SendReportDialog(const send::SendReport& report, QWidget* parent = nullptr);
    QListWidget* lines() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};

} // namespace lumivo::ui
