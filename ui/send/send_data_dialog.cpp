/*
 * Makes screen data and sends it to screen controllers from a dialog. rules_ holds the dialog's
 * state: the screen list, which screens are made, the send queue, the report and whether closing
 * is allowed. Opening starts a making thread for the current screen; later screens are made on the
 * dialog thread when selected. Worker threads post into pump_, whose handler onNotice runs on the
 * dialog thread and leads to makingEnded or entryEnded. A send runs one entry per worker thread,
 * and entryEnded asks rules_ whether to start the next or finish. Format and refresh talk to the
 * controller directly through diskMng_.
 */
#include "ui/send/send_data_dialog.h"

#include "base/data_paths.h"
#include "base/ini_store.h"
#include "base/messages.h"
#include "base/notify.h"
#include "base/texts.h"
#include "comm/channel/link_param.h"
#include "controller/files/program_list.h"
#include "controller/fonts/font_library.h"
#include "controller/make/media_layers.h"
#include "controller/make/screen_data_maker.h"
#include "controller/send/file_details.h"
#include "controller/store/store_sync.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/send/notice_pump.h"
#include "ui/send/send_parts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace lumivo::ui {

namespace fs = std::filesystem;

namespace {

// Workers run below normal priority so that the editor stays responsive.
void lowerThreadPriority() {
    // On Linux, setpriority with PRIO_PROCESS and a thread id changes only that thread's nice
    // value, here 5. Failure is ignored.
    [[maybe_unused]] const int r = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
}

// Order must match the labels array in the constructor. button() finds buttons by these names, and
// setBusy keeps "close" enabled.
const char* const kButtonNames[] = {"sendToCurrent", "sendToSelected", "sendOneToMulti",
                                    "sendToUsb",     "formatScreen",   "refreshDetail",
                                    "selectAll",     "unselectAll",    "close"};

} // namespace

bool OneButtonSendSetting(const fs::path& dataFolder) {
    const IniStore settings(DataPaths{dataFolder}.settingsFile());
    // A missing key reads as 0, which means off; any nonzero value means on.
    return settings.GetInt("CUSTOM", "One Button Send", 0) != 0;
}

SendDataDialog::SendDataDialog(SendDialogOptions options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)),
      rules_(*options_.table, options_.current, options_.oneButton) {
    setObjectName("sendData");
    setWindowTitle(Text(text::kSendDialogTitle));
    const CScreenData& table = *options_.table;
    const tagScreenInfo& current = table.Screen(options_.current);
    // Files of every screen are made into and collected from this one folder, told apart by screen
    // NUMBER.
    disk_ = make::SetUpMaker(current, table.Comm(options_.current), options_.dataFolder).diskFolder;
    pump_ = new NoticePump([this](const Notification& n) { onNotice(n); }, this);

    // --- layout: screens | files | commands
    auto* screensBox = new QVBoxLayout;
    screensBox->addWidget(new QLabel(Text(text::kScreensLabel), this));
    screens_ = new QListWidget(this);
    screens_->setObjectName("screens");
    screens_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int index : rules_.ScreenList()) {
        // The table index goes in UserRole, because a list row need not equal its table index.
        auto* item = new QListWidgetItem(FromBytes(ScreenLabel(table.Screen(index))), screens_);
        item->setData(Qt::UserRole, index);
        if (index == options_.current) {
            screens_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    screensBox->addWidget(screens_);

    auto* filesBox = new QVBoxLayout;
    filesCaption_ = new QLabel(Text(text::kFilesToSend), this);
    filesBox->addWidget(filesCaption_);
    files_ = new QTreeWidget(this);
    files_->setObjectName("files");
    files_->setRootIsDecorated(false);
    files_->setColumnCount(3);
    files_->setHeaderLabels(
        {Text(text::kColFilename), Text(text::kColSize), Text(text::kColModified)});
    files_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    filesBox->addWidget(files_);
    programs_ = new QLabel(this);
    programs_->setObjectName("programs");
    total_ = new QLabel(this);
    total_->setObjectName("total");
    auto* counts = new QHBoxLayout;
    counts->addWidget(programs_);
    counts->addStretch();
    counts->addWidget(total_);
    filesBox->addLayout(counts);
    progressText_ = new QLabel(this);
    progressText_->setObjectName("progressText");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setRange(0, 100);
    filesBox->addWidget(progressText_);
    filesBox->addWidget(progress_);

    auto* commands = new QVBoxLayout;
    const int labels[] = {text::kSendToCurrent, text::kSendToSelected,  text::kSendOneToMulti,
                          text::kSendToUsbDisk, text::kFormatScreen,    text::kRefreshDetail,
                          text::kSelectAllRows, text::kUnselectAllRows, text::kCloseButton};
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        auto* b = new QPushButton(Text(labels[i]), this);
        b->setObjectName(kButtonNames[i]);
        // With auto-default off, pressing Enter does not start a send.
        b->setAutoDefault(false);
        buttons_.push_back(b);
        // Spacing goes before "select all" (index 6), and a stretch before "close" (index 8)
        // pushes it to the bottom.
        if (i == 6) commands->addSpacing(12);
        if (i == 8) commands->addStretch();
        commands->addWidget(b);
    }
    connect(button("sendToCurrent"), &QPushButton::clicked, this, &SendDataDialog::sendToCurrent);
    connect(button("sendToSelected"), &QPushButton::clicked, this, &SendDataDialog::sendToSelected);
    connect(button("sendOneToMulti"), &QPushButton::clicked, this, &SendDataDialog::sendOneToMulti);
    connect(button("sendToUsb"), &QPushButton::clicked, this, &SendDataDialog::sendToUsb);
    connect(button("formatScreen"), &QPushButton::clicked, this, &SendDataDialog::formatScreen);
    connect(button("refreshDetail"), &QPushButton::clicked, this,
            &SendDataDialog::refreshController);
    connect(button("selectAll"), &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(button("unselectAll"), &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(button("close"), &QPushButton::clicked, this, &SendDataDialog::reject);
    connect(screens_, &QListWidget::currentItemChanged, this, &SendDataDialog::selectionMoved);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(screensBox, 2);
    layout->addLayout(filesBox, 5);
    layout->addLayout(commands, 0);
    resize(820, 420);

    // Opening: make the current screen's files on the making thread. The font library of the
    // current screen is chosen here, on this thread, before the run starts.
    setBusy(true, Text(text::kMakingData));
    progress_->setValue(0);
    SelectFontLibrary(current);
    make::registerMediaTools();
    make::MakeOptions mo = make::MakeOptionsFromSettings(options_.dataFolder);
    mo.screenIndex = options_.current;
    mo.sink = pump_;
    const tagScreenInfo* screen = &current;
    const tagCommInfo* comm = &table.Comm(options_.current);
    // The thread holds pointers into the table and a copy of mo. The table must outlive it, and
    // the destructor joins it.
    making_ = std::thread([screen, comm, mo] {
        lowerThreadPriority();
        make::MakeScreenData(*screen, *comm, mo);
    });
}

SendDataDialog::~SendDataDialog() {
    // The threads post into pump_, a child of this dialog: they end before it goes.
    if (making_.joinable()) making_.join();
    if (worker_.joinable()) worker_.join();
    std::vector<int> ids;
    // Removes made files for every listed screen, whether or not it was made.
    for (int index : rules_.ScreenList())
        ids.push_back(options_.table->Screen(index).NUMBER);
    ctl::RemoveMadeFiles(disk_, ids);
}

QPushButton* SendDataDialog::button(const char* objectName) const {
    for (QPushButton* b : buttons_)
        if (b->objectName() == QLatin1String(objectName)) return b;
    return nullptr;
}

// --- notifications ---

void SendDataDialog::onNotice(const Notification& n) {
    switch (n.code) {
    case make::kMakeNotice:
        // Value 0 marks a make starting and 2 marks it ended. Other values are ignored.
        if (n.value == 0) {
            setBusy(true, Text(text::kMakingData));
        } else if (n.value == 2) {
            // The thread has posted its last notice, so the join waits at most for its exit.
            if (making_.joinable()) making_.join();
            // total packs the screen index in the high 16 bits and a signed result in the low 16:
            // 0x0003FFFF gives index 3 and result -1.
            makingEnded(static_cast<int>((n.total >> 16) & 0xFFFF),
                        static_cast<std::int16_t>(n.total & 0xFFFF));
        }
        break;
    case make::kMakeProgress:
        // Percentage: value 30 of total 120 gives 25. A zero total is skipped to avoid dividing by
        // zero.
        if (n.total > 0) progress_->setValue(static_cast<int>(n.value * 100 / n.total));
        break;
    case make::kMakeMessage:
        options_.messages->showMessage(n.text, LocalText(text::kError), MessageIcon::Error);
        break;
    case send::kSendProgress:
        if (n.total > 0) progress_->setValue(static_cast<int>(n.value * 100 / n.total));
        break;
    case send::kSendNotice:
        // Value 3 ends an entry. It is posted by the worker or by startEntry's empty-files branch.
        if (n.value == 3) entryEnded();
        break;
    default:
        break;
    }
}

void SendDataDialog::makingEnded(int index, int result) {
    if (result == make::kNotMade)
        message(text::kCantMakeTarget, text::kWarning, MessageIcon::Warning);
    // rules_ is told first, even while closing. It returns true when the send should start by
    // itself.
    const bool pressSend = rules_.MakingFinished(index);
    if (closing_) return; // closed while making: nothing more to show or send
    setBusy(false);
    showMadeFiles();
    if (pressSend) sendToCurrent();
}

// --- the file details ---

void SendDataDialog::showMadeFiles() {
    files_->clear();
    filesCaption_->setText(Text(text::kFilesToSend));
    programs_->clear();
    // Only the current item's files are listed, even with several rows selected.
    const int index = selectedScreen();
    if (index < 0) {
        total_->clear();
        return;
    }
    const send::FileDetails d = send::MadeFileDetails(disk_, options_.table->Screen(index).NUMBER);
    // A failed read leaves the list empty and shows the error in the total line.
    if (!d.ok) {
        total_->setText(Text(text::kProgramDataError));
        return;
    }
    for (const send::FileRow& r : d.rows)
        new QTreeWidgetItem(files_, {FromBytes(r.name), QString::number(r.size),
                                     QString::fromStdString(r.modified)});
    programs_->setText(Text(text::kProgramCount, {std::to_string(d.programs)}));
    total_->setText(FromBytes(send::TotalText(d)));
}

void SendDataDialog::selectionMoved() {
    // While a worker runs the list is locked; nothing is made behind its back.
    if (rules_.state() != send::SendDialogRules::State::Idle) return;
    const int index = selectedScreen();
    // Makes an unmade screen on the spot, blocking this thread, before its files are shown.
    if (index >= 0 && !rules_.IsMade(index)) makeNow(index);
    showMadeFiles();
}

int SendDataDialog::makeNow(int index) {
    const CScreenData& table = *options_.table;
    const tagScreenInfo& screen = table.Screen(index);
    SelectFontLibrary(screen);
    make::MakeOptions mo = make::MakeOptionsFromSettings(options_.dataFolder);
    mo.screenIndex = index;
    std::vector<std::string> errors;
    // Errors are gathered and shown only after the make returns, so no message box opens during
    // making.
    NotificationCallback collect([&errors](const Notification& n) {
        if (n.code == make::kMakeMessage) errors.push_back(n.text);
    });
    mo.sink = &collect;
    const int result = make::MakeScreenData(screen, table.Comm(index), mo);
    SelectFontLibrary(table.Screen(options_.current));
    // Marked made even on failure, so moving the selection back does not retry the make.
    rules_.SetMade(index);
    for (const std::string& e : errors)
        options_.messages->showMessage(e, LocalText(text::kError), MessageIcon::Error);
    if (result == make::kNotMade)
        message(text::kCantMakeTarget, text::kWarning, MessageIcon::Warning);
    else if (result == make::kMadeWithGaps)
        message(text::kNoProgramToPlay, text::kWarning, MessageIcon::Warning);
    return result;
}

// --- sending ---

void SendDataDialog::sendToCurrent() {
    const int index = selectedScreen();
    // Nothing starts if rules_ refuses the single-screen queue.
    if (index < 0 || !rules_.StartSend({index})) return;
    startEntry();
}

void SendDataDialog::sendToSelected() {
    // Screens come in list row order.
    std::vector<int> queue = selectedScreens();
    if (queue.empty() || rules_.state() != send::SendDialogRules::State::Idle) return;
    // A screen that cannot be made stays in the queue: it fails with its own report line.
    for (int index : queue)
        if (!rules_.IsMade(index)) makeNow(index);
    if (!rules_.StartSend(std::move(queue))) return;
    startEntry();
}

void SendDataDialog::sendOneToMulti() {
    const int source = selectedScreen();
    if (source < 0 || rules_.state() != send::SendDialogRules::State::Idle) return;
    auto* choose =
        new SendToMultiDialog(*options_.table, source, rules_.OneToManyCandidates(source), this);
    choose->setAttribute(Qt::WA_DeleteOnClose);
    connect(choose, &QDialog::accepted, this, [this, choose, source] {
        if (!rules_.StartSend(choose->checkedScreens(), source)) return;
        startEntry();
    });
    choose->open();
}

void SendDataDialog::startEntry() {
    setBusy(true, QString::fromStdString(rules_.ProgressCaption()));
    progress_->setValue(0);
    const CScreenData& table = *options_.table;
    const int target = rules_.Target();
    // Files come from the screen rules_.FilesOf() names, which can differ from the target.
    entryFiles_ = ctl::CollectScreenFiles(disk_, table.Screen(rules_.FilesOf()).NUMBER);
    if (entryFiles_.empty()) {
        // Nothing to send: the entry fails at once, without touching the controller.
        workerResult_ = {};
        workerResult_.text = LocalText(text::kCantMakeTarget);
        workerResult_.line = ScreenLabel(table.Screen(target)) + ": " + workerResult_.text;
        // Ending through the pump rather than calling entryEnded directly keeps one completion
        // path. Posted from within a delivery, the notice is taken by the outer drain loop, so
        // entryEnded never recurses into itself.
        pump_->notify({send::kSendNotice, 3, rules_.Position(), {}});
        return;
    }
    send::ScreenSendOptions so;
    so.sink = pump_;
    so.replyTimeoutMs = options_.replyTimeoutMs;
    so.prepareRoute = options_.prepareRoute;
    so.ftpPort = store::FtpPortFromSettings(options_.dataFolder);
    const tagScreenInfo* screen = &table.Screen(target);
    const tagCommInfo* comm = &table.Comm(target);
    const int position = rules_.Position();
    // entryFiles_ and diskMng_ are used here without locks. The other commands check for Idle
    // state, and entryFiles_ is only refilled after the join in entryEnded.
    worker_ = std::thread([this, screen, comm, so, position] {
        lowerThreadPriority();
        send::ScreenSendResult r = send::SendScreenFiles(diskMng_, *screen, *comm, entryFiles_, so);
        // Written before notifying and read only after join, and the join makes this write visible
        // to the dialog thread.
        workerResult_ = std::move(r);
        pump_->notify({send::kSendNotice, 3, position, {}});
    });
}

void SendDataDialog::entryEnded() {
    if (worker_.joinable()) worker_.join();
    // true means rules_ has another entry queued, which starts at once.
    if (rules_.EntryEnded(workerResult_.ok, workerResult_.line)) {
        startEntry();
        return;
    }
    finishSend();
}

void SendDataDialog::finishSend() {
    lastReport_ = rules_.LastReport();
    setBusy(false);
    emit sendFinished(static_cast<int>(lastReport_.results.size()), lastReport_.Successful(),
                      lastReport_.Failed());
    // The report is shown once this handler has returned: no nested event loop inside the
    // delivery of notifications.
    QTimer::singleShot(0, this, &SendDataDialog::showReport);
}

void SendDataDialog::showReport() {
    // With the one-button flag the dialog closes by itself; the report then stays up on its own,
    // above the dialog's parent.
    const bool closeNow = rules_.CloseAfterReport();
    // Parenting to parentWidget lets the report outlive the dialog when it closes itself.
    auto* report = new SendReportDialog(lastReport_, closeNow ? parentWidget() : this);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->open();
    if (closeNow) closeDialog();
}

// --- the other commands ---

void SendDataDialog::sendToUsb() {
    const int index = selectedScreen();
    if (index < 0 || rules_.state() != send::SendDialogRules::State::Idle) return;
    // With no made files for the screen, the command does nothing and shows no message.
    auto files = ctl::CollectScreenFiles(disk_, options_.table->Screen(index).NUMBER);
    if (files.empty()) return;
    auto drives = options_.listDrives ? options_.listDrives() : send::RemovableDrives();
    auto* usb = new UsbExportDialog(std::move(drives), std::move(files), *options_.messages, this);
    usb->setAttribute(Qt::WA_DeleteOnClose);
    usb->open();
}

bool SendDataDialog::attachFor(int index) {
    const CScreenData& table = *options_.table;
    const tagScreenInfo& screen = table.Screen(index);
    tagLinkParam param = MakeLinkParam(screen, table.Comm(index));
    // The optional route hook may rewrite the link parameters before attaching.
    if (options_.prepareRoute) options_.prepareRoute(param);
    if (!diskMng_.Attach(param, static_cast<std::uint8_t>(screen.TYPE))) return false;
    // The reply timeout is applied only when positive and a channel exists.
    if (options_.replyTimeoutMs > 0 && diskMng_.Channel())
        diskMng_.Channel()->SetReplyTimeoutMs(options_.replyTimeoutMs);
    return true;
}

void SendDataDialog::formatScreen() {
    const int index = selectedScreen();
    if (index < 0 || rules_.state() != send::SendDialogRules::State::Idle) return;
    // Without an ask callback, formatting goes ahead unconfirmed.
    if (options_.ask &&
        !options_.ask(LocalText(text::kFormatScreenConfirm), LocalText(text::kPrompt)))
        return;
    bool ok = false;
    // EndBatch runs only when BeginBatch succeeded.
    if (attachFor(index) && diskMng_.BeginBatch(options_.table->Screen(index).NUMBER)) {
        ok = diskMng_.FormatDisk();
        diskMng_.EndBatch();
    }
    if (ok)
        message(text::kSuccessful, text::kPrompt, MessageIcon::Information);
    else
        message(text::kFailed, text::kPrompt, MessageIcon::Warning);
}

void SendDataDialog::refreshController() {
    const int index = selectedScreen();
    if (index < 0 || rules_.state() != send::SendDialogRules::State::Idle) return;
    const int id = options_.table->Screen(index).NUMBER;
    // Only ids 1 to 254 are accepted: 0 and 255 are refused before any connection.
    if (id < 1 || id > 254) {
        message(text::kInvalidScreenId, text::kPrompt, MessageIcon::Warning);
        return;
    }
    if (!attachFor(index) || !diskMng_.BeginBatch(id)) {
        std::string why = diskMng_.GetErrorText();
        // Falls back to a generic failure text when diskMng_ gives none.
        if (why.empty()) why = LocalText(text::kFailed);
        options_.messages->showMessage(why, LocalText(text::kPrompt), MessageIcon::Warning);
        return;
    }
    // A nonzero result means the version read failed, and the open batch is still ended.
    if (diskMng_.ReadVersion() != 0) {
        diskMng_.EndBatch();
        message(text::kCantReadFromScreen, text::kPrompt, MessageIcon::Warning);
        return;
    }
    std::vector<CFileInfo> listing;
    FileEntryCursor cursor;
    while (diskMng_.NextFileEntry(cursor))
        listing.push_back(cursor.info);
    diskMng_.EndBatch();
    const send::FileDetails d = send::ControllerFileDetails(listing);
    // The controller's listing replaces the made files, with its own caption. The program count is
    // left empty, and showMadeFiles restores the made-file view later.
    files_->clear();
    filesCaption_->setText(Text(text::kFilesOnScreen));
    programs_->clear();
    for (const send::FileRow& r : d.rows)
        new QTreeWidgetItem(files_, {FromBytes(r.name), QString::number(r.size),
                                     QString::fromStdString(r.modified)});
    total_->setText(FromBytes(send::TotalText(d)));
}

void SendDataDialog::selectAll(bool on) {
    if (on)
        screens_->selectAll();
    else
        screens_->clearSelection();
    // Refreshes from the current item, which selection changes may not move.
    showMadeFiles();
}

// --- closing ---

void SendDataDialog::reject() {
    if (!rules_.MayClose()) return; // ignored while a send runs
    closeDialog();
}

void SendDataDialog::closeEvent(QCloseEvent* event) {
    // The window's close button is refused too while rules_ forbids closing.
    if (!rules_.MayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SendDataDialog::closeDialog() {
    // closing_ makes this run once and tells makingEnded to stop.
    if (closing_) return;
    closing_ = true;
    for (const char* n : {"playbill.lpp", "playbill.lpt", "playbill.rsf"}) {
        std::error_code ec;
        // The error_code overload does not throw, so missing files are ignored.
        fs::remove(disk_ / n, ec);
    }
    // Calls the base reject directly, skipping this class's MayClose check.
    QDialog::reject();
}

// --- helpers ---

int SendDataDialog::selectedScreen() const {
    const QListWidgetItem* item = screens_->currentItem();
    // Returns -1 with no current item, which every caller checks for.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

std::vector<int> SendDataDialog::selectedScreens() const {
    std::vector<int> out;
    for (int row = 0; row < screens_->count(); ++row)
        if (screens_->item(row)->isSelected())
            out.push_back(screens_->item(row)->data(Qt::UserRole).toInt());
    return out;
}

void SendDataDialog::setBusy(bool busy, const QString& caption) {
    for (QPushButton* b : buttons_)
        b->setEnabled(!busy || b->objectName() == QLatin1String("close"));
    screens_->setEnabled(!busy);
    progressText_->setText(busy ? caption : QString());
    progressText_->setVisible(busy);
    progress_->setVisible(busy);
}

void SendDataDialog::message(int textId, int titleId, MessageIcon icon) {
    // Both ids go through LocalText before showing.
    options_.messages->showMessage(LocalText(textId), LocalText(titleId), icon);
}

} // namespace lumivo::ui
