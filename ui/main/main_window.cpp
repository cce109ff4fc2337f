/*
 * Main editor window that links the playbill document with its views. The constructor creates the
 * preview controller and the document, then the actions from the command table, the tool bar, the
 * status bar and the tree and property pane. The tool bar and the editor height depend on the
 * earlier steps, so this order is required. The window observes the document and drives its
 * preview through the notification methods. Every menu, tool bar and context menu command goes
 * through runCommand, which checks EvaluateCommand against a fresh state() snapshot. With no
 * screens, a start view replaces the editor until screens are defined.
 */
#include "ui/main/main_window.h"

#include "app/app_shell.h"
#include "app/startup_checks.h"
#include "base/texts.h"
#include "comm/gprs/gprs_server.h"
#include "controller/fonts/font_library.h"
#include "playbill/document/edit_rules.h"
#include "playbill/document/list_structure.h"
#include "playbill/playbill_file.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/start_view.h"
#include "ui/docdialogs/docdialogs.h"
#include "ui/finder/finder_dialog.h"
#include "ui/gprs/gprs_settings_dialog.h"
#include "ui/main/app_icon.h"
#include "ui/main/command_texts.h"
#include "ui/main/font_info_channel.h"
#include "ui/main/options_dialog.h"
#include "ui/main/playbill_tree.h"
#include "ui/main/preview_controller.h"
#include "ui/main/preview_window.h"
#include "ui/panes/panes.h"
#include "ui/send/send_command.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>
#include <utility>

namespace lumivo {

namespace {

// The length is passed explicitly, so a string_view that is not null-terminated or that contains
// null bytes converts exactly.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The device dialogs' view of the document: its screens, the current one, the routes.
ui::DevopsContext devopsContext(const CPrgListDoc& doc, AppShell& shell) {
    // The device dialogs get a copy of the screen table, so their edits never reach the document's
    // table directly.
    ui::DevopsContext ctx;
    ctx.table.CopyFrom(doc.Screens(), true);
    ctx.current = doc.CurrentScreenIndex();
    ctx.route = ui::EditorRoute(&shell.profile());
    return ctx;
}

// WindowRect holds an exclusive right and bottom edge, not QRect's inclusive one. For example,
// QRect(10, 20, 100, 50) becomes {10, 20, 110, 70}.
WindowRect rectOf(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Tool bar commands without a case here get an empty icon.
QIcon toolIcon(MainCommand c, QStyle* style) {
    switch (c) {
    case MainCommand::New:
        return style->standardIcon(QStyle::SP_FileIcon);
    case MainCommand::Import:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case MainCommand::Export:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case MainCommand::ShowPreview:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case MainCommand::ShowEditor:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case MainCommand::AddItem:
        return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case MainCommand::AddItems:
        return style->standardIcon(QStyle::SP_FileDialogListView);
    case MainCommand::DeleteItem:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case MainCommand::MoveUp:
        return style->standardIcon(QStyle::SP_ArrowUp);
    case MainCommand::MoveDown:
        return style->standardIcon(QStyle::SP_ArrowDown);
    case MainCommand::Preview:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case MainCommand::Stop:
        return style->standardIcon(QStyle::SP_MediaStop);
    case MainCommand::SendMessage:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case MainCommand::SendData:
        return style->standardIcon(QStyle::SP_ArrowForward);
    default:
        return {};
    }
}

// The search controller and font reader lambdas capture the shell by reference, so the services
// must not outlive it. The font folder is the application folder, the same one main() passes to
// SetFontFolder.
ui::DialogServices dialogServices(AppShell& shell, ui::ScreenSearchTool* tool) {
    ui::DialogServices s;
    s.dataFolder = shell.folders().dataFolder();
    s.appFolder = shell.folders().appFolder();
    s.fontFolder = shell.folders().appFolder();
    s.extendedAsciiName = shell.settings().Get(setting::kExtendedAsciiName);
    s.searchTool = tool;
    // The screen editor's controller search: "Search Controller" on the settings' target.
    s.searchController = [&shell](QWidget* parent) -> std::optional<ui::FoundController> {
        // A cancelled finder dialog yields no controller, so the screen editor keeps its current
        // values.
        const auto chosen = ui::runFinderDialog(parent, ui::SearchFromSettings(shell.settings()));
        if (!chosen) return std::nullopt;
        const FinderChoice c = ChoiceForRoute(*chosen);
        return ui::FoundController{c.idText, c.ip};
    };
    s.fontInfoReader = [&shell](const tagScreenInfo& screen, const tagCommInfo& comm) {
        return ui::MakeChannelFontInfoReader(screen, comm,
                                             ui::EditorRoute(&shell.profile()).prepareRoute);
    };
    return s;
}

} // namespace

// Any icon value other than Warning, Error or Question shows as Information.
void MessageBoxPrompts::showMessage(std::string_view text, std::string_view title,
                                    MessageIcon icon) {
    QMessageBox::Icon i = QMessageBox::Information;
    if (icon == MessageIcon::Warning) i = QMessageBox::Warning;
    if (icon == MessageIcon::Error) i = QMessageBox::Critical;
    if (icon == MessageIcon::Question) i = QMessageBox::Question;
    // The box is parented to the active window so it stays over whichever dialog is open at the
    // time.
    QMessageBox box(i, qs(title), qs(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

// Only Yes counts as consent; No or closing the box returns false.
bool MessageBoxPrompts::ask(std::string_view text, std::string_view title) {
    return QMessageBox::question(QApplication::activeWindow(), qs(title), qs(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The options are copied into options_; the shell and prompts pointers in them must stay valid for
// the window's lifetime.
MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
    setObjectName("mainWindow");
    setWindowIcon(applicationIcon());
    SettingsFile& settings = options_.shell->settings();
    // A test clock from the options replaces the process clock, so the preview can be stepped by
    // hand.
    preview_ = std::make_unique<PreviewController>(
        options_.clock ? *options_.clock : processClock(), this);
    DocumentServices services;
    services.dataFolder = options_.shell->folders().dataFolder();
    services.settings = &settings;
    services.observer = this;
    services.preview = this;
    services.messages = options_.prompts;
    // The document reports back to this window as both its observer and its preview host, so it
    // must be created before any pane that uses it.
    doc_ = std::make_unique<CPrgListDoc>(services, options_.startScreen);

    // A stored value of 0 means hidden; any other value means shown.
    previewShown_ = settings.Get(setting::kPreviewShow) != 0;
    buildMenus();
    buildToolBar();
    buildStatusBar();
    buildPanes();
    // The collapsed editor height is the menu bar plus the tool bar plus 8 pixels, so buildMenus
    // and buildToolBar must have run. findChild would return null without the tool bar.
    editor_ = EditorToggle(menuBar()->sizeHint().height() +
                           findChild<QToolBar*>("mainToolBar")->sizeHint().height() + 8);

    // The preview window is parented to this window and draws the controller's canvas.
    previewWindow_ = new PreviewWindow(preview_->canvas(), &settings, this);
    previewWindow_->setWindowIcon(windowIcon());
    // The stored zoom counts from 0, so a stored 0 gives zoom 1. showOptions applies the same
    // offset.
    previewWindow_->setZoom(1 + settings.Get(setting::kPreviewZoom));
    connect(preview_.get(), &PreviewController::frameReady, previewWindow_,
            qOverload<>(&QWidget::update));
    connect(preview_.get(), &PreviewController::programChanged, previewWindow_,
            qOverload<>(&QWidget::update));
    // A state change to not running also restores the editor if it was hidden for a playbill
    // preview.
    connect(preview_.get(), &PreviewController::stateChanged, this, [this] {
        if (!preview_->running()) previewEnded();
        refreshCommands();
    });
    connect(previewWindow_, &PreviewWindow::zoomChosen, this,
            [this](int) { placePreviewWindow(); });
    // Only user moves update previewPos_, and that value is what gets saved at exit.
    connect(previewWindow_, &PreviewWindow::moved, this, [this](QPoint at) { previewPos_ = at; });
    connect(previewWindow_, &PreviewWindow::closedByUser, this, [this] {
        previewShown_ = false;
        refreshCommands();
    });
    // The stored preview position, held inside the desktop.
    const QRect desktop = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableVirtualGeometry()
                              : QRect(0, 0, 1024, 768);
    // Only the stored left and top edges are kept on the desktop. With no primary screen, a 1024
    // by 768 desktop is assumed.
    const WindowRect held =
        HoldPreviewOnDesktop(WindowRect{settings.Get(setting::kPreviewWindowLeft),
                                        settings.Get(setting::kPreviewWindowTop), 0, 0},
                             desktop.width(), desktop.height());
    previewPos_ = QPoint(held.left, held.top);
    previewWindow_->move(previewPos_);

    // The main window at its stored position, at least partly on the desktop.
    const WindowRect start = KeepOnDesktop(editor_.initial(settings.Get(setting::kMainWindowLeft),
                                                           settings.Get(setting::kMainWindowTop)),
                                           rectOf(desktop));
    // The editor geometry depends on editor_, so it is set only after the toggle has been created.
    setGeometry(start.left, start.top, start.width(), start.height());
    renewTitle();
    refreshCommands();
    // Serves the external-DTU route; starts now when the GPRS settings say so.
    gprs_ =
        std::make_unique<ui::GprsServiceHost>(options_.shell->profile(), GprsServer::kLibraryName);
}

MainWindow::~MainWindow() {
    // The preview is stopped before the windows that draw its canvas are deleted.
    preview_->stop(9000);
    // The panes and the preview window use the document and the canvas: they go first.
    delete previewWindow_;
    previewWindow_ = nullptr;
    // The central widget holds the tree and the panes; deleting it here removes them before the
    // document goes with the other members. tree_ is cleared so no later call can reach the freed
    // tree.
    delete takeCentralWidget();
    tree_ = nullptr;
}

// Returns null for a command with no action, which happens before buildMenus has run.
QAction* MainWindow::action(MainCommand command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QWidget* MainWindow::propertyPane() const {
    return panes_;
}

// Creates one QAction for each table entry. A menu is created the first time its title appears, so
// menus keep the order of the table.
void MainWindow::buildMenus() {
    // The keys point into the command table's strings and are used only inside this loop.
    std::map<std::string_view, QMenu*> menus;
    for (const MainCommandInfo& info : MainCommandTable()) {
        auto* a = new QAction(qs(info.caption), this);
        // The object name carries the command's number, for example "action7" for command value 7,
        // so tests can find the action.
        a->setObjectName(QString("action") + QString::number(static_cast<int>(info.command)));
        if (!info.shortcut.empty()) a->setShortcut(QKeySequence(qs(info.shortcut)));
        if (!info.status.empty()) a->setStatusTip(qs(info.status));
        a->setCheckable(info.checkable);
        const MainCommand c = info.command;
        // Triggering an action goes through runCommand, so a disabled command is refused even if
        // the action still fires.
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
        actions_[c] = a;
        if (info.menu.empty()) {
            addAction(a); // the tree's context menu uses these
            continue;
        }
        // The reference into the map lets the first entry of a menu title create that menu and
        // store it in one step.
        QMenu*& menu = menus[info.menu];
        if (!menu) menu = menuBar()->addMenu(qs(info.menu));
        if (info.separatorBefore) menu->addSeparator();
        menu->addAction(a);
    }
}

// Must run after buildMenus: action() returns null for a command that has no action yet, and
// setIcon would then dereference null. An empty entry in ToolBarLayout stands for a separator.
void MainWindow::buildToolBar() {
    QToolBar* bar = addToolBar(tr("Tools"));
    bar->setObjectName("mainToolBar");
    bar->setMovable(false);
    for (const std::optional<MainCommand>& c : ToolBarLayout()) {
        if (!c) {
            bar->addSeparator();
            continue;
        }
        QAction* a = action(*c);
        a->setIcon(toolIcon(*c, style()));
        bar->addAction(a);
    }
}

void MainWindow::buildStatusBar() {
    // These are the minimum widths of the five panes, filled in order from StatusPanes by
    // refreshStatusBar.
    const int widths[5] = {120, 90, 80, 24, 24};
    for (int i = 0; i < 5; ++i) {
        statusPanes_[i] = new QLabel;
        statusPanes_[i]->setObjectName(QString("statusPane%1").arg(i + 1));
        statusPanes_[i]->setMinimumWidth(widths[i]);
        statusBar()->addPermanentWidget(statusPanes_[i]);
    }
}

// Builds the left column of screen chooser and tree, the scrolling property pane, and the 300 ms
// pane timer. It places them in a splitter that becomes the first page of the central stack, where
// the start view may later be added.
void MainWindow::buildPanes() {
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName("editorSplitter");
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    screenChooser_ = new QComboBox;
    screenChooser_->setObjectName("screenChooser");
    screenChooser_->setAccessibleName(tr("Screen"));
    tree_ = new PlaybillTree(*doc_, left);
    tree_->setEditingAllowed([this] { return !doc_->EditingLocked(); });
    leftLayout->addWidget(screenChooser_);
    leftLayout->addWidget(tree_);
    panes_ = new QStackedWidget;
    panes_->setObjectName("propertyPane");
    ui::PaneServices paneServices;
    // Without a chooser in the options, the pane services keep their default file choosers.
    if (options_.chooseFile) {
        const ui::DocFileChooser choose = options_.chooseFile;
        paneServices.chooseFile = [choose](QWidget* parent, const QString& filter) {
            return choose(parent, ui::FileMode::Open, QString(), filter);
        };
        paneServices.chooseSaveFile = [choose](QWidget* parent, const QString& filter) {
            return choose(parent, ui::FileMode::Save, QString(), filter);
        };
    }
    paneServices.copyProgramFrom = [this](QWidget* parent) { return copyProgramFrom(parent); };
    // The layout and the copy of a window or play item come back through elementChanged,
    // which saves and previews.
    paneServices.chooseLayout = [this](QWidget* parent) {
        if (doc_->EditingLocked()) return false;
        preview_->stop();
        return ui::runWindowLayoutCommand(parent, *doc_);
    };
    paneServices.copyFromScreen = [this](QWidget* parent) {
        if (doc_->EditingLocked()) return false;
        preview_->stop();
        return ui::runCopyFromScreenCommand(parent, *doc_);
    };
    paneHost_ = new ui::PropertyPaneHost(*doc_, std::move(paneServices));
    paneHost_->setObjectName("paneHost");
    // A pane taller than the window scrolls rather than squeezing its rows over each other.
    auto* paneScroll = new QScrollArea;
    paneScroll->setObjectName("paneScroll");
    paneScroll->setWidgetResizable(true);
    paneScroll->setFrameShape(QFrame::NoFrame);
    paneScroll->setWidget(paneHost_);
    panes_->addWidget(paneScroll);
    connect(paneHost_, &ui::PropertyPaneHost::elementChanged, this, &MainWindow::paneChanged);
    // Each pane change restarts this single-shot timer. Five key presses 100 ms apart therefore
    // give one save and one preview, 300 ms after the last key.
    panePreview_ = new QTimer(this);
    panePreview_->setSingleShot(true);
    panePreview_->setInterval(300);
    connect(panePreview_, &QTimer::timeout, this, [this] {
        doc_->SaveWorking();
        previewSelection(panePreviewIndex_);
    });
    splitter->addWidget(left);
    splitter->addWidget(panes_);
    // Stretch falls only on the pane, so the tree keeps its 300 pixels when the window is resized.
    splitter->setSizes({300, 418});
    splitter->setStretchFactor(1, 1);
    editorViews_ = splitter;
    central_ = new QStackedWidget;
    central_->setObjectName("centralViews");
    central_->addWidget(splitter);
    setCentralWidget(central_);

    // Nothing happens while the chooser is being filled or when the current screen is picked
    // again. Otherwise the preview stops before the document switches screens.
    connect(screenChooser_, &QComboBox::activated, this, [this](int index) {
        if (fillingChooser_ || index == doc_->CurrentScreenIndex()) return;
        preview_->stop();
        doc_->SwitchScreen(index);
        refreshStatusBar();
    });
    connect(tree_, &PlaybillTree::elementChosen, this, [this](int index) { doc_->Select(index); });
    connect(tree_, &PlaybillTree::contextMenuAsked, this, &MainWindow::showContextMenu);
    connect(tree_, &PlaybillTree::elementMoved, this, [this] {
        doc_->SaveWorking();
        refreshCommands();
    });
}

// A snapshot of everything EvaluateCommand needs. hasSelection is true only when the selection
// index names an existing element.
MainState MainWindow::state() const {
    MainState s;
    s.screen = doc_->CurrentScreen();
    s.listEmpty = doc_->List().empty();
    s.previewing = preview_->playingPlaybill();
    s.previewWindowExists = previewWindow_ != nullptr;
    s.previewShown = previewShown_;
    s.editorShown = editor_.shown();
    s.editingLocked = doc_->EditingLocked();
    s.hasSelection = doc_->ElementAt(doc_->Selection()) != nullptr;
    s.edit = doc_->Commands();
    s.findDeviceListed = options_.searchTool != nullptr;
    s.advancePasswordListed =
        Passwords::CommandOffered(PasswordCommand::SetAdvancePassword, options_.shell->settings());
    return s;
}

CommandStatus MainWindow::status(MainCommand command) const {
    return EvaluateCommand(command, state());
}

// Every action is enabled and checked from one snapshot, so all of them agree. The two tool
// entries are hidden entirely when no search tool was given.
void MainWindow::refreshCommands() {
    const MainState s = state();
    for (auto& [c, a] : actions_) {
        const CommandStatus st = EvaluateCommand(c, s);
        a->setEnabled(st.enabled);
        if (a->isCheckable()) a->setChecked(st.checked);
    }
    // While the whole playbill plays nothing is edited, in the pane neither.
    paneHost_->setEnabled(!s.editingLocked);
    // Offered only while "Panelkit password" is on.
    action(MainCommand::SetAdvancePassword)->setVisible(s.advancePasswordListed);
    // The wizard and the search are the controller-settings tool's: none, no entries.
    action(MainCommand::ScreenWizard)->setVisible(s.findDeviceListed);
    action(MainCommand::FindDevice)->setVisible(s.findDeviceListed);
}

// The title is renewed here too, because it also depends on the current screen.
void MainWindow::refreshStatusBar() {
    const auto panes = StatusPanes(doc_->CurrentScreen());
    for (int i = 0; i < 5; ++i)
        statusPanes_[i]->setText(qs(panes[static_cast<size_t>(i)]));
    renewTitle();
}

void MainWindow::renewTitle() {
    setWindowTitle(qs(MainWindowTitle(options_.shell->settings().Get(setting::kAppTitle),
                                      doc_->CurrentScreen())));
}

// fillingChooser_ stops the activated handler from switching screens while items are added. An
// empty table leaves no item selected (index -1).
void MainWindow::fillScreenChooser() {
    fillingChooser_ = true;
    screenChooser_->clear();
    for (int i = 0; i < doc_->ScreenCount(); ++i)
        screenChooser_->addItem(qs(ScreenLabel(doc_->Screens().Screen(i))));
    screenChooser_->setCurrentIndex(doc_->ScreenCount() > 0 ? doc_->CurrentScreenIndex() : -1);
    fillingChooser_ = false;
}

// Shows the warnings for a damaged screen table and a read-only data folder before it opens
// anything. Then it opens the chosen working playbill or starts a new one. "-" stands in the
// message when no copy could be kept.
void MainWindow::openStartDocument(const StartDocument& start) {
    UserPrompts& prompts = *options_.prompts;
    const Folders& folders = options_.shell->folders();
    if (ScreenTableDamaged(folders.screenTable(), doc_->ScreenCount())) {
        const auto kept = KeepDamagedCopy(folders.screenTable());
        prompts.showMessage(
            LocalText(text::kScreenTableDamaged,
                      {folders.screenTable().string(), kept ? kept->string() : std::string("-")}),
            LocalText(text::kWarning), MessageIcon::Warning);
    }
    if (!FolderWritable(folders.dataFolder()))
        prompts.showMessage(LocalText(text::kDataFolderReadOnly, {folders.dataFolder().string()}),
                            LocalText(text::kWarning), MessageIcon::Warning);
    // The document switches to the start screen before the open, so the file loads against that
    // screen.
    if (start.kind == StartDocument::Kind::OpenWorking) {
        if (doc_->CurrentScreenIndex() != start.screenIndex) doc_->SwitchScreen(start.screenIndex);
        // A working playbill is never empty: one that reads as empty was not readable.
        if (!doc_->OnOpenDocument(start.file.string()) || doc_->List().empty()) {
            // The new playbill replaces the file (and its schedule) at the first save: copies
            // of both survive that.
            const auto kept = KeepDamagedCopy(start.file);
            // The schedule is copied as well, because the first save of the new playbill replaces
            // it together with the playbill.
            KeepDamagedCopy(SchedulePath(start.file.string()));
            prompts.showMessage(
                LocalText(text::kWorkingPlaybillKept,
                          {start.file.string(), kept ? kept->string() : std::string("-")}),
                LocalText(text::kWarning), MessageIcon::Warning);
            doc_->OnNewDocument();
        }
    } else {
        doc_->OnNewDocument();
    }
    refreshStatusBar();
    showViewsForScreens();
}

// With screens, the editor views are shown and any start view is dropped. Without screens, one
// start view is created, or kept if it already exists.
void MainWindow::showViewsForScreens() {
    if (doc_->ScreenCount() > 0) {
        central_->setCurrentWidget(editorViews_);
        if (startView_) {
            central_->removeWidget(startView_);
            startView_->deleteLater(); // it may be the one whose signal got us here
            startView_ = nullptr;
        }
        return;
    }
    if (startView_) return;
    ui::StartViewContext ctx;
    ctx.dataFolder = options_.shell->folders().dataFolder();
    ctx.screenPassword = options_.shell->passwords().screenRecord();
    ctx.services = dialogServices(*options_.shell, options_.searchTool);
    startView_ = new ui::StartView(std::move(ctx));
    startView_->setObjectName("startView");
    connect(startView_, &ui::StartView::screensDefined, this, &MainWindow::reloadScreenTable);
    central_->addWidget(startView_);
    central_->setCurrentWidget(startView_);
}

// Reads the screen table file again after the start view or the wizard has written it, and applies
// it with the first screen as current.
void MainWindow::reloadScreenTable() {
    CScreenData stored;
    stored.Load(options_.shell->folders().screenTable().string(), false);
    CScreenConfig table;
    table.CopyFrom(stored, true);
    applyScreens(table, 0);
    startupFinished(); // the preview window as at a start with this table
}

// The preview window is prepared only when there is a current screen and a non-empty list. It is
// shown only for a Kestrel-type screen while the user wants it shown.
void MainWindow::startupFinished() {
    refreshStatusBar();
    const tagScreenInfo* screen = doc_->CurrentScreen();
    if (!doc_->List().empty() && screen) {
        previewWindow_->setWindowFlag(Qt::WindowStaysOnTopHint,
                                      options_.shell->settings().Get(setting::kPreviewTopmost));
        showPreviewWindow(previewShown_ && IsKestrelType(screen->TYPE));
        placePreviewWindow();
        previewSelection(doc_->Selection());
    }
    tree_->setFocus();
    refreshCommands();
}

// --- document notifications ---

void MainWindow::DocumentReplaced() {
    // The document says StructureChanged right after this: the tree is rebuilt once, here.
    treeFresh_ = true;
    // treeFresh_ lets the StructureChanged that follows skip its rebuild, while a StructureChanged
    // on its own still rebuilds.
    tree_->rebuild();
    panePreview_->stop(); // its index belonged to the list replaced
    paneHost_->showElement(doc_->Selection());
    fillScreenChooser();
    refreshStatusBar();
    if (previewWindow_) previewWindow_->fitToCanvas();
    refreshCommands();
}

void MainWindow::TitleChanged(std::string_view) {
    renewTitle();
}

void MainWindow::StructureChanged() {
    // std::exchange clears the flag while reading it, so the skip applies to exactly one
    // StructureChanged.
    if (!std::exchange(treeFresh_, false)) tree_->rebuild();
    paneHost_->showElement(doc_->Selection());
    refreshCommands();
}

// The tree, the pane and the preview all follow the new selection, then the command states are
// refreshed.
void MainWindow::SelectionChanged(int index) {
    tree_->showSelection(index);
    // Also for the same index: after a deletion or a move it may be another element.
    paneHost_->showElement(index);
    previewSelection(index);
    refreshCommands();
}

// Called for changes that keep the structure, so labels are refreshed without rebuilding the tree.
void MainWindow::ViewsUpdated() {
    tree_->relabel();
    fillScreenChooser();
    refreshStatusBar();
    refreshCommands();
}

// --- preview control for the document ---

void MainWindow::StopPreview() {
    preview_->stop();
}

bool MainWindow::IsPreviewing() const {
    return preview_->playingPlaybill();
}

// The preview canvas and the font library follow the screen the document switches to. The preview
// window then resizes to the new canvas.
void MainWindow::PrepareScreen(int, const tagScreenInfo& screen, const tagCommInfo& comm) {
    preview_->prepare(screen, comm);
    SelectFontLibrary(screen);
    if (previewWindow_) previewWindow_->fitToCanvas();
}

void MainWindow::PreviewItem(int index) {
    preview_->start(doc_->List(), PlayMode::Item, index);
    if (previewWindow_) previewWindow_->update();
}

// A program element previews as background, a play item plays alone, and any other level stops the
// preview and clears both canvases. Nothing happens without a Kestrel-type screen or while the
// whole playbill plays.
void MainWindow::previewSelection(int index) {
    const tagPrgItem* e = doc_->ElementAt(index);
    const tagScreenInfo* screen = doc_->CurrentScreen();
    if (!e || !screen || !IsKestrelType(screen->TYPE)) return;
    if (preview_->playingPlaybill()) return; // the whole playbill plays on
    if (e->level == LEVEL_PROGRAM)
        preview_->start(doc_->List(), PlayMode::Background, index);
    else if (e->level == LEVEL_ACTOR)
        preview_->start(doc_->List(), PlayMode::Item, index);
    else {
        preview_->stop();
        preview_->canvas().clear(ScreenCanvas::Which::Both);
    }
    if (previewWindow_) previewWindow_->update();
}

// --- commands ---

void MainWindow::runCommand(MainCommand command) {
    // The command is checked again here, because context menu entries and queued triggers can
    // arrive after the state has changed. Edit commands go to the document, which is saved only
    // when it reports a change.
    if (!EvaluateCommand(command, state()).enabled) return;
    if (const auto edit = EditCommandOf(command)) {
        if (doc_->RunCommand(*edit)) doc_->SaveWorking();
        refreshCommands();
        return;
    }
    switch (command) {
    case MainCommand::New:
        return newPlaybill();
    case MainCommand::Import:
        return importPlaybill();
    case MainCommand::Export:
        return exportPlaybill();
    case MainCommand::Exit:
        close();
        return;
    case MainCommand::AddItems:
        return addSeveral();
    case MainCommand::PlayingSchedule:
        return editSchedule();
    case MainCommand::Preview:
        return previewPlaybill();
    case MainCommand::Stop:
        return stopPreview();
    case MainCommand::SendMessage:
        return sendInstantMessage();
    case MainCommand::SendData:
        return sendProgramData();
    case MainCommand::AutoTask:
        return manageAutoTasks();
    case MainCommand::DateTime:
        return adjustDateTime();
    case MainCommand::ShowPreview:
        return togglePreviewWindow();
    case MainCommand::ShowEditor:
        return toggleEditor();
    case MainCommand::DefineScreen:
        return openScreenManager();
    case MainCommand::ScreenWizard:
        return runScreenWizard();
    case MainCommand::FontSetting:
        return editFontSetting();
    case MainCommand::ComPort:
        return comPortSettings();
    case MainCommand::GprsSetting:
        return gprsSettings();
    case MainCommand::Language:
        return chooseLanguage();
    case MainCommand::Option:
        return showOptions();
    case MainCommand::Paint:
        return runTool("paint");
    case MainCommand::Notepad:
        return runTool("notepad");
    case MainCommand::Calculator:
        return runTool("calculator");
    case MainCommand::FindDevice:
        return findDevice();
    case MainCommand::About:
        return showAbout();
    case MainCommand::ChangePassword:
        return changePassword();
    case MainCommand::StartupPassword:
        return setStartupPassword();
    case MainCommand::SetAdvancePassword:
        return setAdvancePassword();
    default:
        return;
    }
}

// Shows the shared "not available yet" notice as an information message.
void MainWindow::notAvailable() {
    options_.prompts->showMessage(LocalText(text::kNotAvailableYet), LocalText(text::kInformation),
                                  MessageIcon::Information);
}

// Applies an edited screen table and picks the screen to show. current is clamped into range, so
// current 5 with three screens shows screen 2. Views, chooser and preview window then follow the
// new table.
void MainWindow::applyScreens(const CScreenConfig& table, int current) {
    preview_->stop();
    doc_->ApplyScreenTable(table);
    if (doc_->ScreenCount() == 0) {
        // An empty table is never written: the old file would bring back the deleted screens,
        // without their playbills, at the next start. No file is what no screen reads from.
        const std::filesystem::path file = options_.shell->folders().screenTable();
        std::error_code ec;
        // A missing file makes remove() return false without an error code, so only a real failure
        // is reported.
        if (!std::filesystem::remove(file, ec) && ec)
            options_.prompts->showMessage(LocalText(text::kFailed) + "\n" + file.string(),
                                          LocalText(text::kError), MessageIcon::Error);
        doc_->OnNewDocument(); // no screen: no playbill
    } else
        doc_->SwitchScreen(std::clamp(current, 0, doc_->ScreenCount() - 1));
    fillScreenChooser();
    refreshStatusBar();
    const tagScreenInfo* screen = doc_->CurrentScreen();
    if (previewWindow_) {
        previewWindow_->fitToCanvas();
        if (!screen || !IsKestrelType(screen->TYPE))
            previewWindow_->hide();
        else if (previewShown_)
            showPreviewWindow(true);
    }
    showViewsForScreens();
    refreshCommands();
}

// The manager edits a copy of the table; the document changes only when the dialog is accepted.
void MainWindow::openScreenManager() {
    ui::ScreenManagerContext ctx;
    ctx.table.CopyFrom(doc_->Screens(), true);
    ctx.current = doc_->CurrentScreenIndex();
    ctx.screenPassword = options_.shell->passwords().screenRecord();
    ctx.services = dialogServices(*options_.shell, options_.searchTool);
    if (!ui::runScreenManager(this, ctx)) return;
    CScreenConfig table;
    table.CopyFrom(ctx.table, true);
    applyScreens(table, ctx.current);
}

// The wizard writes the table file itself, so a successful run reloads it from disk.
void MainWindow::runScreenWizard() {
    if (!options_.searchTool) return;
    ui::ScreenWizardContext ctx;
    ctx.dataFolder = options_.shell->folders().dataFolder();
    ctx.screenCount = doc_->ScreenCount();
    ctx.services = dialogServices(*options_.shell, options_.searchTool);
    if (ui::runScreenWizardCommand(this, ctx)) reloadScreenTable();
}

void MainWindow::findDevice() {
    if (options_.searchTool)
        ui::runScreenSearch(this, *options_.searchTool, options_.shell->folders().dataFolder());
}

// After a password change, a start view is rebuilt, because it was created with the old screen
// record.
void MainWindow::changePassword() {
    if (!ui::runPasswordCommand(this, options_.shell->passwords(), PasswordCommand::ChangePassword))
        return;
    // The start view holds the record its screen manager asks for: a new one for the new record.
    if (startView_) {
        central_->removeWidget(startView_);
        startView_->deleteLater();
        startView_ = nullptr;
        showViewsForScreens();
    }
}

void MainWindow::setStartupPassword() {
    ui::runPasswordCommand(this, options_.shell->passwords(), PasswordCommand::StartupPassword);
}

// The offer is checked again, because the command may be triggered while the setting is off.
void MainWindow::setAdvancePassword() {
    if (!Passwords::CommandOffered(PasswordCommand::SetAdvancePassword, options_.shell->settings()))
        return;
    ui::runPasswordCommand(this, options_.shell->passwords(), PasswordCommand::SetAdvancePassword);
}
// The font reader captures the shell pointer, so the services must not outlive the shell.
ui::DocDialogServices MainWindow::docServices() const {
    ui::DocDialogServices s;
    s.settings = &options_.shell->settings();
    s.chooseFile = options_.chooseFile;
    s.fontFolder = options_.shell->folders().appFolder();
    s.extendedAsciiName = options_.shell->settings().Get(setting::kExtendedAsciiName);
    AppShell* shell = options_.shell;
    s.fontInfoReader = [shell](const tagScreenInfo& screen, const tagCommInfo& comm) {
        return ui::MakeChannelFontInfoReader(screen, comm,
                                             ui::EditorRoute(&shell->profile()).prepareRoute);
    };
    return s;
}

// The tree label changes at once; the save and the preview wait for the pane timer.
void MainWindow::paneChanged(int index) {
    tree_->relabel();
    refreshCommands();
    // Typing in a text emits for every key: one save and one preview restart after a pause.
    panePreviewIndex_ = index;
    panePreview_->start();
}

// With one screen, copying comes straight from a program. With two or more screens, the user first
// picks the source, and cancelling returns false. The selection is previewed again afterwards
// because the preview was stopped, even when nothing changed.
bool MainWindow::copyProgramFrom(QWidget* parent) {
    if (doc_->EditingLocked()) return false;
    bool fromScreen = false;
    if (doc_->ScreenCount() > 1) {
        const QStringList sources = {tr("Copy from program..."), tr("Copy from screen...")};
        bool ok = false;
        const QString chosen =
            QInputDialog::getItem(parent, tr("Copy from"), tr("Copy from"), sources, 0, false, &ok);
        if (!ok) return false;
        fromScreen = chosen == sources[1];
    }
    preview_->stop();
    const bool changed =
        fromScreen ? ui::runCopyFromScreenCommand(parent, *doc_)
                   : ui::runCopyFromProgramCommand(parent, *doc_, &options_.shell->settings());
    if (changed) doc_->SaveWorking();
    previewSelection(doc_->Selection());
    return changed;
}

void MainWindow::editSchedule() {
    ui::runScheduleCommand(this, *doc_, docServices());
}

void MainWindow::editFontSetting() {
    // The screen is reopened with the new font library; a playing preview would draw with
    // the library being replaced.
    preview_->stop();
    if (!ui::runFontSettingCommand(this, *doc_, docServices())) return;
    refreshStatusBar();
    previewSelection(doc_->Selection());
    refreshCommands();
}
// The file chooser from the options, if any, is adapted to the device dialogs' form without a
// start folder.
void MainWindow::sendInstantMessage() {
    ui::DevopsContext ctx = devopsContext(*doc_, *options_.shell);
    if (options_.chooseFile)
        ctx.chooseFile = [choose = options_.chooseFile](QWidget* parent, ui::FileMode mode,
                                                        const QString& filter) {
            return choose(parent, mode, QString(), filter);
        };
    ui::runInstantMessage(this, std::move(ctx));
}
// The preview is stopped before sending, so the send works on a document that is not being played.
void MainWindow::sendProgramData() {
    preview_->stop();
    ui::SendCommandContext c;
    c.doc = doc_.get();
    c.dataFolder = options_.shell->folders().dataFolder();
    c.profile = &options_.shell->profile();
    c.messages = options_.prompts;
    c.ask = [this](std::string_view text, std::string_view title) {
        return options_.prompts->ask(text, title);
    };
    c.opened = options_.sendDialogOpened;
    ui::RunSendDataCommand(this, c);
}
void MainWindow::manageAutoTasks() {
    ui::runAutoTaskManager(this, devopsContext(*doc_, *options_.shell));
}
void MainWindow::adjustDateTime() {
    ui::runTimeTemperature(this, devopsContext(*doc_, *options_.shell));
}
// COM settings are edited on a copy of the table and applied with the current screen kept.
void MainWindow::comPortSettings() {
    CScreenConfig table;
    table.CopyFrom(doc_->Screens(), true);
    if (ui::runCommSetting(this, table, doc_->CurrentScreenIndex()))
        applyScreens(table, doc_->CurrentScreenIndex());
}
// The dialog works on the window's GPRS service, which was created at the end of the constructor.
void MainWindow::gprsSettings() {
    ui::runGprsSettingsDialog(this, *gprs_, doc_->Screens());
}

void MainWindow::newPlaybill() {
    // Pending edits are saved before the question, so answering no still leaves them on disk.
    if (doc_->IsModified()) doc_->SaveWorking();
    if (!options_.prompts->ask(LocalText(text::kClearPlaybill), LocalText(text::kWarning))) return;
    preview_->stop();
    doc_->OnNewDocument();
    doc_->SetModified();
    doc_->SaveWorking();
}

void MainWindow::importPlaybill() {
    preview_->stop();
    if (ui::runImportPlaybillCommand(this, *doc_, docServices()))
        previewSelection(doc_->Selection());
    refreshCommands();
}

void MainWindow::exportPlaybill() {
    ui::runExportPlaybillCommand(this, *doc_, docServices());
}

// With a program selected, a new program is created. Otherwise the user picks files, and the
// document is saved only when at least one item was added.
void MainWindow::addSeveral() {
    const tagPrgItem* e = doc_->ElementAt(doc_->Selection());
    if (!e) return;
    if (e->level == LEVEL_PROGRAM) {
        if (ui::runNewProgramCommand(this, *doc_)) {
            doc_->SaveWorking();
            previewSelection(doc_->Selection());
        }
        return;
    }
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Add play items"), QString(),
        tr("All supported files (*.txt *.bmp *.jpg *.gif *.tif *.png *.doc *.rtf *.xls);;"
           "Text file (*.txt);;Image file (*.bmp *.jpg *.gif *.tif *.png);;"
           "Office file (*.doc *.rtf *.xls)"));
    if (paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    if (doc_->AddMediaItems(files) > 0) doc_->SaveWorking();
}

// With exactly one screen, the editor is hidden for the playbill preview. hiddenForPreview_ makes
// previewEnded show it again when playing stops.
void MainWindow::previewPlaybill() {
    if (doc_->ScreenCount() == 1 && editor_.shown()) {
        toggleEditor();
        hiddenForPreview_ = true;
    }
    if (!previewShown_) showPreviewWindow(true);
    preview_->start(doc_->List(), PlayMode::Playbill, 0);
    previewWindow_->update();
    refreshCommands();
}

void MainWindow::stopPreview() {
    preview_->stop();
    refreshCommands();
}

// Runs on each stop signal, but restores the editor only when this preview hid it.
void MainWindow::previewEnded() {
    if (hiddenForPreview_) {
        hiddenForPreview_ = false;
        if (!editor_.shown()) toggleEditor();
    }
}

void MainWindow::togglePreviewWindow() {
    showPreviewWindow(!previewShown_);
}

// The wish is recorded even when no preview window exists, so a later start uses it.
void MainWindow::showPreviewWindow(bool show) {
    previewShown_ = show;
    if (!previewWindow_) return;
    if (show) {
        previewWindow_->show();
        placePreviewWindow();
    } else {
        previewWindow_->hide();
    }
    refreshCommands();
}

// The preview window is moved only for a Kestrel-type screen and only when PlacePreviewWindow
// gives a position for the stored alignment.
void MainWindow::placePreviewWindow() {
    const tagScreenInfo* screen = doc_->CurrentScreen();
    if (!previewWindow_ || !screen || !IsKestrelType(screen->TYPE)) return;
    const auto placed =
        PlacePreviewWindow(options_.shell->settings().Get(setting::kPreviewAlign),
                           rectOf(frameGeometry()), rectOf(previewWindow_->frameGeometry()));
    if (placed) previewWindow_->move(placed->left, placed->top);
}

// When hidden, the editor leaves only the menu and tool bar visible. The minimum height is
// released so the window can shrink, but never below minimumSizeHint.
void MainWindow::toggleEditor() {
    const WindowRect next = editor_.toggle(rectOf(geometry()));
    doc_->SetEditorShown(editor_.shown());
    centralWidget()->setVisible(editor_.shown());
    statusBar()->setVisible(editor_.shown());
    if (!editor_.shown()) setMinimumHeight(0);
    resize(next.width(),
           editor_.shown() ? next.height() : std::max(next.height(), minimumSizeHint().height()));
    refreshCommands();
}

// The chosen name is mapped back to its entry by its position in the list. The list is not
// editable, so the name is always one of the entries.
void MainWindow::chooseLanguage() {
    Languages& languages = options_.shell->languages();
    const auto list = languages.LanguageList();
    QStringList names;
    int current = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        names << qs(list[i].name);
        if (list[i].id == languages.current()) current = static_cast<int>(i);
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, tr("Language"), tr("Language"), names, current, false, &ok);
    if (!ok) return;
    const int id = list[static_cast<size_t>(names.indexOf(chosen))].id;
    // The language is stored in the profile only if the switch succeeded.
    if (languages.SwitchLanguage(id)) {
        options_.shell->profile().WriteProfileInt("Settings", "Language", id);
        ApplyCommandTexts(*this); // the menus follow at once; dialogs pick it up when opened
    }
}

// Applies only the options that changed to the preview window. It then reconfigures the auto
// shutdown from the current time, and finally writes all options to the settings.
void MainWindow::showOptions() {
    SettingsFile& settings = options_.shell->settings();
    const OptionValues before = OptionValues::Read(settings, OptionsDialog::kClockFormats);
    OptionsDialog dlg(before, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const OptionValues after = dlg.values();
    const tagScreenInfo* screen = doc_->CurrentScreen();
    if (screen && IsKestrelType(screen->TYPE) && previewWindow_) {
        // Setting a window flag hides a visible window in Qt, so it is shown again.
        if (after.previewTopmost != before.previewTopmost) {
            const bool visible = previewWindow_->isVisible();
            previewWindow_->setWindowFlag(Qt::WindowStaysOnTopHint, after.previewTopmost);
            if (visible) previewWindow_->show();
        }
        // Same offset as the constructor: the option counts from 0, the window's zoom from 1.
        if (after.previewZoom != before.previewZoom) previewWindow_->setZoom(after.previewZoom + 1);
    }
    const QTime now = QTime::currentTime();
    options_.shell->autoShutdown().Configure(after.autoShutdown, after.shutdownTime, now.hour(),
                                             now.minute());
    placePreviewWindow();
    if (!after.Write(settings))
        options_.prompts->showMessage(LocalText(text::kSaveDocumentFailed), LocalText(text::kError),
                                      MessageIcon::Error);
}

// A stored picture fills the box at no less than 160 by 160 pixels and has no OK button. Without a
// picture, the icon, a text and OK are shown.
void MainWindow::showAbout() {
    SettingsFile& settings = options_.shell->settings();
    QDialog box(this);
    box.setObjectName("aboutBox");
    const std::string title = settings.Get(setting::kAboutTitle);
    box.setWindowTitle(title.empty() ? tr("About Lumivo") : qs(title));
    auto* layout = new QVBoxLayout(&box);
    QPixmap picture(qs(settings.Get(setting::kAboutImage)));
    auto* label = new QLabel;
    if (!picture.isNull()) {
        label->setPixmap(picture);
        label->setMinimumSize(std::max(160, picture.width()), std::max(160, picture.height()));
        layout->addWidget(label);
    } else {
        auto* icon = new QLabel;
        icon->setPixmap(windowIcon().pixmap(64, 64));
        label->setText(tr("<b>Lumivo</b><br>Content for LED signs of the Kestrel controllers."));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        layout->addWidget(label);
        auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
        connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        layout->addWidget(ok);
    }
    box.exec();
}

// kind must be "paint", "notepad" or "calculator". Candidates are tried in order, and the first
// one that is found and starts ends the search. If none starts, a message lists all of them.
void MainWindow::runTool(const char* kind) {
    static const std::map<std::string, QStringList> candidates = {
        {"paint", {"kolourpaint", "pinta", "gimp", "mtpaint"}},
        {"notepad", {"gnome-text-editor", "gedit", "kate", "mousepad", "xed", "leafpad"}},
        {"calculator", {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk"}},
    };
    for (const QString& program : candidates.at(kind)) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty() && QProcess::startDetached(found, {})) return;
    }
    options_.prompts->showMessage(
        tr("No program for this was found: %1").arg(candidates.at(kind).join(", ")).toStdString(),
        LocalText(text::kPrompt), MessageIcon::Information);
}

// Builds the tree's context menu. Commands that are disabled are left out, except "Add play
// items", which stays visible but greyed. Some commands get shorter captions than the menu bar's.
void MainWindow::fillContextMenu(QMenu& menu) {
    const MainState s = state();
    auto add = [&](MainCommand c, bool keep = false) {
        const CommandStatus st = EvaluateCommand(c, s);
        if (!st.enabled && !keep) return;
        // The context menu's own captions.
        QString caption = qs(CommandInfo(c).caption);
        if (c == MainCommand::AddItems) caption = tr("Add play items ...");
        if (c == MainCommand::DeleteItem) caption = tr("Delete");
        if (c == MainCommand::MoveUp) caption = tr("Move up");
        if (c == MainCommand::MoveDown) caption = tr("Move down");
        QAction* a = menu.addAction(caption);
        a->setEnabled(st.enabled);
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
    };
    // Collapsible separators keep a group whose commands were all left out from leaving two
    // separators in a row.
    menu.setSeparatorsCollapsible(true);
    add(MainCommand::AddProgram);
    add(MainCommand::AddWindow);
    add(MainCommand::AddPlayItem);
    menu.addSeparator();
    add(MainCommand::AddItems, true);
    menu.addSeparator();
    add(MainCommand::DeleteItem);
    add(MainCommand::MoveUp);
    add(MainCommand::MoveDown);
}

// No menu appears unless the selection names an existing element.
void MainWindow::showContextMenu(QPoint globalPos) {
    if (!doc_->ElementAt(doc_->Selection())) return;
    QMenu menu(tr("Edit program"), this);
    fillContextMenu(menu);
    menu.exec(globalPos);
}

// --- window placement, tray and exit ---

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Geometry is remembered only while the editor is shown, so the collapsed size never replaces
    // the editor's size.
    if (editor_.shown()) editor_.remember(rectOf(geometry()));
    placePreviewWindow();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (editor_.shown()) editor_.remember(rectOf(geometry()));
    placePreviewWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Moves to the tray only when the setting is on and a tray exists. The call is queued so it
    // runs after this state change has been handled.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        options_.shell->settings().Get(setting::kMinimizeToTray) != 0 &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QMetaObject::invokeMethod(this, &MainWindow::toTray, Qt::QueuedConnection);
}

// The tray icon is created on first use and reused. A single click on it restores the window.
void MainWindow::toTray() {
    if (!tray_) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    if (r == QSystemTrayIcon::Trigger) fromTray();
                });
    }
    tray_->show();
    hide();
    if (previewWindow_) previewWindow_->hide();
}

void MainWindow::fromTray() {
    if (tray_) tray_->hide();
    showNormal();
    activateWindow();
    // The preview window comes back only if it was meant to be shown.
    if (previewWindow_ && previewShown_) previewWindow_->show();
}

void MainWindow::saveWindowPositions() {
    SettingsFile& settings = options_.shell->settings();
    settings.Put(setting::kMainWindowLeft, geometry().left());
    settings.Put(setting::kMainWindowTop, geometry().top());
    // The preview position saved is the last one the user moved it to, not necessarily where it is
    // now.
    settings.Put(setting::kPreviewWindowLeft, previewPos_.x());
    settings.Put(setting::kPreviewWindowTop, previewPos_.y());
    settings.Put(setting::kPanelkitPassword, settings.Get(setting::kPanelkitPassword));
}

// Closing stops the preview under a wait cursor, then saves the working playbill and the window
// positions. It hides the preview window and lets the shell exit, then accepts the close.
void MainWindow::closeEvent(QCloseEvent* event) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    preview_->stop(9000);
    QApplication::restoreOverrideCursor();
    doc_->SaveWorking();
    saveWindowPositions();
    if (previewWindow_) previewWindow_->hide();
    options_.shell->Exit();
    event->accept();
}

} // namespace lumivo
