#pragma once
// The editor's main window: the menu bar of every command, the tool bar, the status bar of the
// current screen, the playbill tree on the left and the property pane slot on the right, the
// preview window it places, shows and hides, and the tray icon.
#include "app/main_commands.h"
#include "app/startup.h"
#include "playbill/document/document_hooks.h"
#include "playbill/document/prg_list_doc.h"
#include "ui/docdialogs/doc_file_chooser.h"

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace lumivo::ui {
class GprsServiceHost;
class PropertyPaneHost;
class ScreenSearchTool;
class SendDataDialog;
class StartView;
struct DocDialogServices;
} // namespace lumivo::ui

namespace lumivo {

class AppShell;
class PlaybillTree;
class PreviewController;
class PreviewWindow;
class TickClock;

// How the window asks the user: message boxes in the program, recorded answers in tests.
class UserPrompts : public MessageSink {
public:
    // Yes/no question; true for yes.
    virtual bool ask(std::string_view text, std::string_view title) = 0;
};

// Message boxes parented to the active window.
class MessageBoxPrompts final : public UserPrompts {
public:
    void showMessage(std::string_view text, std::string_view title, MessageIcon icon) override;
    bool ask(std::string_view text, std::string_view title) override;
};

struct MainWindowOptions {
    AppShell* shell = nullptr;      // folders and settings; required
    UserPrompts* prompts = nullptr; // required
    TickClock* clock = nullptr;     // the preview's clock; null: the process clock
    int startScreen = 0;            // the document's current screen at start
    // The controller-settings tool; without one the wizard and "Find device" are not offered.
    ui::ScreenSearchTool* searchTool = nullptr;
    // How the document dialogs and panes ask for file names; the standard dialog when empty.
    ui::DocFileChooser chooseFile;
    // Called with the send dialog just before it runs modally (tests drive it); may be empty.
    std::function<void(ui::SendDataDialog&)> sendDialogOpened;
};

class MainWindow : public QMainWindow, private DocumentObserver, private PreviewControl {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    CPrgListDoc& document() { return *doc_; }
    PlaybillTree& tree() { return *tree_; }
    PreviewController& preview() { return *preview_; }
    PreviewWindow* previewWindow() { return previewWindow_; }
    QAction* action(MainCommand command) const;
    QWidget* propertyPane() const;
    // The selected element's property pane inside propertyPane().
    ui::PropertyPaneHost* paneHost() const { return paneHost_; }
    // The command states as the menus show them now.
    CommandStatus status(MainCommand command) const;
    // The values the availability rules see.
    MainState state() const;
    bool editorShown() const { return editor_.shown(); }
    bool previewShown() const { return previewShown_; }
    // The view offered while no screen is defined; null while the normal views show.
    ui::StartView* startView() const { return startView_; }

    // The tree's context menu "Edit program" for the selection: the entries not available
    // are left out (separators collapse), "Add play items ..." stays.
    void fillContextMenu(QMenu& menu);

    // Opens the start document decided from the working playbills and the /sN switch; a
    // damaged working playbill is kept aside and a new playbill started.
    void openStartDocument(const StartDocument& start);
    // After the window was shown: status bar, preview window (the start-up-finished notice).
    void startupFinished();

public slots:
    void runCommand(lumivo::MainCommand command);
    void refreshCommands();
    void refreshStatusBar();
    // After the screen manager or the wizard returned OK: the new table (written to the
    // screen file), its current screen `current`, and every view renewed.
    void applyScreens(const CScreenConfig& table, int current);
    // The screen and password commands.
    void openScreenManager();
    void runScreenWizard();
    void findDevice();
    void changePassword();
    void setStartupPassword();
    void setAdvancePassword();
    // The document dialogs.
    void editSchedule();
    // "Font setting" of the current screen: stored in the screen file, the screen reopened.
    void editFontSetting();
    // Also waiting for their dialogs.
    void sendInstantMessage();
    void sendProgramData();
    void manageAutoTasks();
    void adjustDateTime();
    void comPortSettings();
    void gprsSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // DocumentObserver
    void DocumentReplaced() override;
    void TitleChanged(std::string_view path) override;
    void StructureChanged() override;
    void SelectionChanged(int index) override;
    void ViewsUpdated() override;
    // PreviewControl
    void StopPreview() override;
    bool IsPreviewing() const override;
    void PrepareScreen(int slot, const tagScreenInfo& screen, const tagCommInfo& comm) override;
    void PreviewItem(int index) override;

    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildPanes();
    void notAvailable();
    void newPlaybill();
    void importPlaybill();
    void exportPlaybill();
    void addSeveral();
    ui::DocDialogServices docServices() const;
    // A pane wrote element `index`: relabel, save, and restart its preview a moment later.
    void paneChanged(int index);
    // The program pane's "Copy from ...": another program of this playbill or another screen's.
    bool copyProgramFrom(QWidget* parent);
    void previewPlaybill();
    void stopPreview();
    void togglePreviewWindow();
    void toggleEditor();
    void chooseLanguage();
    void showOptions();
    void showAbout();
    void runTool(const char* program);
    void previewSelection(int index);
    void placePreviewWindow();
    void showPreviewWindow(bool show);
    void fillScreenChooser();
    void showContextMenu(QPoint globalPos);
    void previewEnded();
    void toTray();
    void fromTray();
    void saveWindowPositions();
    void renewTitle();
    // The start view while the table is empty, the tree and property pane otherwise.
    void showViewsForScreens();
    // Reads "screen.cfg" again (the start view or the wizard wrote it) and applies it.
    void reloadScreenTable();

    MainWindowOptions options_;
    std::unique_ptr<CPrgListDoc> doc_;
    std::unique_ptr<PreviewController> preview_;
    PreviewWindow* previewWindow_ = nullptr; // a child of this window
    PlaybillTree* tree_ = nullptr;
    QComboBox* screenChooser_ = nullptr;
    QStackedWidget* central_ = nullptr;
    QWidget* editorViews_ = nullptr;
    ui::StartView* startView_ = nullptr;
    QStackedWidget* panes_ = nullptr;
    ui::PropertyPaneHost* paneHost_ = nullptr;
    QTimer* panePreview_ = nullptr; // coalesces the preview restarts of typing in a pane
    int panePreviewIndex_ = -1;
    QLabel* statusPanes_[5] = {};
    QSystemTrayIcon* tray_ = nullptr;
    std::map<MainCommand, QAction*> actions_;
    EditorToggle editor_{0};
    bool previewShown_ = true;
    bool hiddenForPreview_ = false; // the editor was hidden when a preview started
    bool fillingChooser_ = false;
    bool treeFresh_ = false; // rebuilt for a replaced list, before its StructureChanged
    QPoint previewPos_;
    std::unique_ptr<ui::GprsServiceHost> gprs_; // stops the GPRS service when the window goes
};

} // namespace lumivo
