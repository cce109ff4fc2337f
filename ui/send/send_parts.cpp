/*
 * Builds the send dialog's three smaller dialogs. SendToMultiDialog lists candidate screens, all
 * checked, and maps checked rows back to candidate indexes by position. UsbExportDialog lists
 * drives, runs the export when "Send" is pressed, reports the outcome through the MessageSink and
 * accepts only after a positive result. SendReportDialog shows the totals and one line per report
 * entry, with an optional tooltip.
 */
#include "ui/send/send_parts.h"

#include "base/messages.h"
#include "base/texts.h"
#include "controller/send/send_job.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"
#include "ui/dialogs/dialog_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivo::ui {

SendToMultiDialog::SendToMultiDialog(const CScreenData& table, int source,
                                     const std::vector<int>& candidates, QWidget* parent)
    : QDialog(parent), candidates_(candidates) {
    setObjectName("sendToMulti");
    setWindowTitle(Text(text::kSendToMultiTitle));
    auto* layout = new QVBoxLayout(this);
    auto* from = new QLabel(
        Text(text::kSendDataOfScreen) + ": " + FromBytes(ScreenLabel(table.Screen(source))), this);
    from->setObjectName("source");
    layout->addWidget(from);
    list_ = new QListWidget(this);
    list_->setObjectName("targets");
    // One item is added per candidate, in candidates_ order, so row i always stands for
    // candidates_[i]; checkedScreens depends on that match.
    for (int index : candidates_) {
        auto* item = new QListWidgetItem(FromBytes(ScreenLabel(table.Screen(index))), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::vector<int> SendToMultiDialog::checkedScreens() const {
    std::vector<int> out;
    // The row indexes candidates_ directly because the list holds exactly one row per candidate
    // and nothing else adds rows.
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->checkState() == Qt::Checked)
            out.push_back(candidates_[static_cast<std::size_t>(row)]);
    return out;
}

UsbExportDialog::UsbExportDialog(std::vector<send::UsbDrive> drives,
                                 std::vector<std::filesystem::path> files, MessageSink& messages,
                                 QWidget* parent)
    : QDialog(parent), drives_(std::move(drives)), files_(std::move(files)), messages_(messages) {
    setObjectName("usbExport");
    setWindowTitle(Text(text::kSendToUsbDisk));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text(text::kRemovableDisks), this));
    list_ = new QListWidget(this);
    list_->setObjectName("drives");
    // One row per drive, in drives_ order, so sendToDrive can use the current row as an index into
    // drives_. Each row shows the drive's root path, then its device in parentheses.
    for (const send::UsbDrive& d : drives_)
        new QListWidgetItem(QString::fromStdString(d.root.string() + "  (" + d.device + ")"),
                            list_);
    layout->addWidget(list_);
    // With no drives the list stays empty, this note appears, and "Send" is disabled further down.
    if (drives_.empty()) {
        auto* none = new QLabel(Text(text::kNoRemovableDisk), this);
        none->setObjectName("noDisk");
        layout->addWidget(none);
    }
    hint_ = new QCheckBox(Text(text::kShowHintWhenCopying), this);
    hint_->setObjectName("hint");
    // The hint starts checked. Its state at the moment "Send" is pressed is passed straight to
    // ExportToUsbDisk.
    hint_->setChecked(true);
    layout->addWidget(hint_);
    auto* buttons = new QDialogButtonBox(this);
    send_ = buttons->addButton(Text(text::kSendButton), QDialogButtonBox::AcceptRole);
    send_->setObjectName("send");
    send_->setEnabled(!drives_.empty());
    QPushButton* cancel = buttons->addButton(Text(text::kCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancel");
    connect(send_, &QPushButton::clicked, this, &UsbExportDialog::sendToDrive);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
}

void UsbExportDialog::sendToDrive() {
    const int row = list_->currentRow();
    // A current row can exist while no item is selected, so both conditions are checked; an empty
    // list gives row -1 and ends here with the warning.
    if (row < 0 || list_->selectedItems().isEmpty()) {
        messages_.showMessage(LocalText(text::kUnselectedDisk), LocalText(text::kPrompt),
                              MessageIcon::Warning);
        return;
    }
    // The result is stored before it is judged, so lastResult also reports a failed attempt.
    result_ = send::ExportToUsbDisk(drives_[static_cast<std::size_t>(row)].root, files_,
                                    hint_->isChecked());
    // Zero or a negative result counts as failure. The dialog then stays open, so another drive
    // can be chosen and sent again.
    if (result_ <= 0) {
        messages_.showMessage(LocalText(text::kFailed), LocalText(text::kPrompt),
                              MessageIcon::Warning);
        return;
    }
    messages_.showMessage(LocalText(text::kSuccessful), LocalText(text::kPrompt),
                          MessageIcon::Information);
    // The dialog closes only after the success message has been shown.
    accept();
}

SendReportDialog::SendReportDialog(const send::SendReport& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName("sendReport");
    setWindowTitle(Text(text::kPrompt));
    auto* layout = new QVBoxLayout(this);
    // The three placeholders are filled in order: the number of results, then the successful
    // count, then the failed count.
    auto* counts = new QLabel(Text(text::kSendReport, {std::to_string(report.results.size()),
                                                       std::to_string(report.Successful()),
                                                       std::to_string(report.Failed())}),
                              this);
    counts->setObjectName("counts");
    layout->addWidget(counts);
    list_ = new QListWidget(this);
    list_->setObjectName("lines");
    // Lines and details are paired by index. Details may be shorter than lines, and an empty
    // detail adds no tooltip.
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
        auto* item = new QListWidgetItem(FromBytes(report.lines[i]), list_);
        if (i < report.details.size() && !report.details[i].empty())
            item->setToolTip(FromBytes(report.details[i]));
    }
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(460, 240);
}

} // namespace lumivo::ui
