// The main window's screen and password commands, each through its real dialog on real files:
// what the dialog accepts reaches the screen file, the password store and the views.
#include "app/app_shell.h"
#include "app/settings.h"
#include "app/startup.h"
#include "dialog_driver.h"
#include "playbill/playbill_file.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/password_dialogs.h"
#include "ui/dialogs/screen_editor_dialog.h"
#include "ui/dialogs/screen_manager_dialog.h"
#include "ui/dialogs/start_view.h"
#include "ui/main/main_window.h"
#include "ui/main/playbill_tree.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

const QString kIncorrect = QStringLiteral("Password incorrect");

class SilentPrompts final : public UserPrompts {
public:
    std::vector<std::string> messages;
    void showMessage(std::string_view text, std::string_view, MessageIcon) override {
        messages.emplace_back(text);
    }
    bool ask(std::string_view text, std::string_view) override {
        messages.emplace_back(text);
        return true;
    }
};

// Stands in for the controller-settings tool: in wizard mode it leaves `output` as
// "screen.cf_".
class WizardTool final : public ui::ScreenSearchTool {
public:
    int run(QWidget*, Mode mode, const fs::path& dataFolder) override {
        modes.push_back(mode);
        if (mode == Mode::Search) return 0;
        writeFile(dataFolder / "screen.cf_", output);
        return defined;
    }
    std::string output;
    int defined = 0;
    std::vector<Mode> modes;
};

void makeDemoData(const fs::path& data) {
    const std::string cmd = std::string("bash '") + LUMIVO_SOURCE_DIR +
                            "/scripts/make-demo-data.sh' '" + LUMIVO_CLI_PATH + "' '" +
                            data.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::string TableText(std::initializer_list<int> numbers) {
    TempDir dir;
    CScreenData t;
    for (int n : numbers) {
        tagScreenInfo s;
        s.NUMBER = static_cast<std::uint8_t>(n);
        t.Append(s, tagCommInfo{});
    }
    EXPECT_TRUE(t.Save((dir / "t.screens").string()));
    return readFile(dir / "t.screens");
}

std::vector<int> StoredNumbers(const fs::path& file) {
    CScreenData t;
    t.Load(file.string(), false);
    std::vector<int> out;
    for (int i = 0; i < t.Count(); ++i)
        out.push_back(t.Screen(i).NUMBER);
    return out;
}

size_t SavedListSize(const fs::path& file) {
    PlayList list;
    std::string error;
    EXPECT_GE(LoadListFromFile(file.string(), list, nullptr, nullptr, &error), 0) << error;
    return list.size();
}

// The editor as lumivo opens it, on a data folder and a password store of its own.
struct Editor {
    TempDir dir;
    SilentPrompts prompts;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MainWindow> window;
    ui::ScreenSearchTool* tool = nullptr;

    fs::path data() const { return dir / "data"; }
    fs::path screenFile() const { return dir / "data/screen.cfg"; }

    std::unique_ptr<AppShell> makeShell() {
        AppShellOptions o;
        o.folders.dataDir = data();
        o.folders.appDir = fs::path(LUMIVO_BINARY_DIR) / "bin";
        o.profileFile = dir / "profile.ini";
        o.powerOff = [] {};
        o.detectLanguage = [] { return 1033; };
        auto s = std::make_unique<AppShell>(o, prompts);
        s->folders().createWorkFolders();
        return s;
    }

    void open() {
        app();
        shell = makeShell();
        CScreenData table;
        table.Load(shell->folders().screenTable().string(), false);
        std::vector<fs::path> files;
        for (int i = 0; i < table.Count(); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "av%04x.ldt", table.Screen(i).NUMBER);
            files.push_back(shell->folders().workPath(name));
        }
        const StartDocument start = DecideStartDocument(files, shell->screenSwitch());
        MainWindowOptions wo;
        wo.shell = shell.get();
        wo.prompts = &prompts;
        wo.startScreen = start.screenIndex;
        wo.searchTool = tool;
        window = std::make_unique<MainWindow>(wo);
        window->openStartDocument(start);
        window->show();
        window->startupFinished();
    }
    QString pane(int i) const {
        return window->findChild<QLabel*>(QString("statusPane%1").arg(i))->text();
    }
    QComboBox* chooser() const { return window->findChild<QComboBox*>("screenChooser"); }
    QWidget* centralView() const {
        return window->findChild<QStackedWidget*>("centralViews")->currentWidget();
    }
    ~Editor() {
        if (window) window->close();
        window.reset();
    }
};

// A step for the "LED screen" dialog: `body` works in it, then OK (or Cancel) closes it.
ModalDriver::Step InManager(std::function<void(ui::ScreenManagerDialog&)> body, bool ok = true) {
    return [body = std::move(body), ok](QWidget* w) {
        auto* m = qobject_cast<ui::ScreenManagerDialog*>(w);
        if (!m) {
            ADD_FAILURE() << "expected the screen manager, got " << w->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        body(*m);
        click(ok ? okButton(m) : cancelButton(m));
    };
}

ModalDriver::Step InEditor(std::function<void(ui::ScreenEditorDialog&)> body) {
    return [body = std::move(body)](QWidget* w) {
        auto* e = qobject_cast<ui::ScreenEditorDialog*>(w);
        if (!e) {
            ADD_FAILURE() << "expected the screen editor, got " << w->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        body(*e);
        click(okButton(e));
    };
}

void Rename(ui::ScreenEditorDialog& e, const QString& name) {
    e.nameEdit()->selectAll();
    QTest::keyClicks(e.nameEdit(), name);
}

// "Define LED screen...": a new screen through the manager and its editor is saved, becomes the
// current screen with a new playbill, and the chooser, status bar and title follow it.
TEST(MainWindowScreenManager, NewScreenIsSavedAndTheViewsFollowIt) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ModalDriver driver;
    int proposedId = 0;
    driver.then(InManager([&](ui::ScreenManagerDialog& m) {
        EXPECT_EQ(m.selectedRow(), 0);
        click(m.newButton());
    }));
    driver.enterPassword(QStringLiteral("38215"));
    driver.then(InEditor([&](ui::ScreenEditorDialog& ed) {
        proposedId = ed.idBox()->value();
        Rename(ed, "Door");
    }));
    e.window->action(MainCommand::DefineScreen)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());

    ASSERT_EQ(StoredNumbers(e.screenFile()), (std::vector<int>{1, proposedId}));
    const QString label = QString("Door[%1]").arg(proposedId);
    CPrgListDoc& doc = e.window->document();
    EXPECT_EQ(doc.CurrentScreenIndex(), 1);
    EXPECT_EQ(doc.List().size(), 3u); // a new playbill: program, window, item
    EXPECT_EQ(e.window->tree().topLevelItemCount(), 1);
    EXPECT_EQ(e.pane(1), label);
    EXPECT_TRUE(e.window->windowTitle().contains(label)) << e.window->windowTitle().toStdString();
    EXPECT_EQ(e.chooser()->count(), 2);
    EXPECT_EQ(e.chooser()->currentText(), label);
    // The first screen's playbill stays in its working file.
    EXPECT_EQ(SavedListSize(e.data() / "work/av0001.ldt"), 9u);
}

// Renaming the current screen keeps its playbill; the status bar and title show the new name.
TEST(MainWindowScreenManager, EditedScreenKeepsItsPlaybill) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ModalDriver driver;
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.editButton()); }));
    driver.enterPassword(QStringLiteral("38215"));
    driver.then(InEditor([](ui::ScreenEditorDialog& ed) { Rename(ed, "Hall"); }));
    e.window->action(MainCommand::DefineScreen)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(e.pane(1), "Hall[1]");
    EXPECT_TRUE(e.window->windowTitle().contains("Hall[1]"));
    EXPECT_EQ(e.window->document().List().size(), 9u);
    CScreenData saved;
    saved.Load(e.screenFile().string(), false);
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_STREQ(saved.Screen(0).SCRNAME, "Hall");
}

// A wrong screen-settings password refuses the change; cancelling the manager keeps the table.
TEST(MainWindowScreenManager, WrongPasswordRefusesAndNothingChanges) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    const std::string before = readFile(e.screenFile());
    const QString label = e.pane(1);
    ModalDriver driver;
    driver.then(InManager(
        [](ui::ScreenManagerDialog& m) {
            click(m.deleteButton());
            EXPECT_EQ(m.table().Count(), 1);
        },
        false));
    driver.enterPassword(QStringLiteral("3821"));
    driver.answerMessage();
    e.window->action(MainCommand::DefineScreen)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    EXPECT_EQ(readFile(e.screenFile()), before);
    EXPECT_EQ(e.pane(1), label);
    EXPECT_EQ(e.window->document().List().size(), 9u);
    EXPECT_EQ(e.window->startView(), nullptr);
}

// Deleting the last screen leaves no screen: the start view comes back, and its default screen
// leads to the normal views again.
TEST(MainWindowScreenManager, DeletingTheLastScreenShowsTheStartView) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ModalDriver driver;
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.deleteButton()); }));
    driver.enterPassword(QStringLiteral("38215"));
    e.window->action(MainCommand::DefineScreen)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    // No screen file is left to bring the screen back at the next start.
    EXPECT_FALSE(fs::exists(e.screenFile()));
    EXPECT_FALSE(fs::exists(e.data() / "work/av0001.ldt"));
    ASSERT_NE(e.window->startView(), nullptr);
    EXPECT_EQ(e.centralView(), e.window->startView());
    EXPECT_EQ(e.pane(1), "");
    EXPECT_FALSE(e.window->action(MainCommand::New)->isEnabled());

    click(e.window->startView()->defaultButton());
    QApplication::processEvents();
    EXPECT_EQ(e.window->startView(), nullptr);
    EXPECT_EQ(e.window->document().ScreenCount(), 1);
    EXPECT_FALSE(e.pane(1).isEmpty());
}

// First start: no screen file, so the start view; "Define a default screen" writes the table,
// brings the default playbill into the work folder and shows it in the normal views.
TEST(MainWindowStartView, DefaultScreenLeadsToTheNormalViewsWithTheDefaultPlaybill) {
    Editor e;
    e.open();
    ui::StartView* start = e.window->startView();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(e.centralView(), start);
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(start->wizardButton()->isVisible()); // no controller-settings tool
    EXPECT_EQ(e.pane(1), "");

    click(start->defaultButton());
    QApplication::processEvents(); // the start view goes later: it sent the signal
    EXPECT_EQ(e.window->startView(), nullptr);
    EXPECT_NE(e.centralView(), nullptr);
    EXPECT_TRUE(e.window->tree().isVisible());
    ASSERT_EQ(StoredNumbers(e.screenFile()).size(), 1u);
    const size_t defaultSize = SavedListSize(fs::path(LUMIVO_BINARY_DIR) / "bin/default.ldt");
    ASSERT_GT(defaultSize, 0u);
    EXPECT_EQ(e.window->document().List().size(), defaultSize);
    EXPECT_FALSE(e.pane(1).isEmpty());
    EXPECT_TRUE(e.window->windowTitle().contains(e.pane(1)));
    EXPECT_EQ(e.chooser()->count(), 1);
    EXPECT_TRUE(e.window->action(MainCommand::New)->isEnabled());
    EXPECT_TRUE(e.window->action(MainCommand::Preview)->isEnabled());
}

// "Define screen manualy" runs the manager on the empty table; the screen defined there becomes
// the table and the normal views show.
TEST(MainWindowStartView, ManualDefinitionLeadsToTheNormalViews) {
    Editor e;
    e.open();
    ASSERT_NE(e.window->startView(), nullptr);
    ModalDriver driver;
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.newButton()); }));
    driver.enterPassword(QStringLiteral("38215"));
    driver.then(InEditor([](ui::ScreenEditorDialog& ed) { Rename(ed, "Shop"); }));
    click(e.window->startView()->manualButton());
    QApplication::processEvents();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(e.window->startView(), nullptr);
    const std::vector<int> ids = StoredNumbers(e.screenFile());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(e.pane(1), QString("Shop[%1]").arg(ids[0]));
    EXPECT_EQ(e.window->document().List().size(), 3u);
}

// With a controller-settings tool the wizard and "Find device" are offered; the wizard's screens
// replace the table after the question, and the views switch to the first of them.
TEST(MainWindowWizard, ToolScreensReplaceTheTable) {
    WizardTool tool;
    tool.output = TableText({9, 12});
    tool.defined = 2;
    Editor e;
    e.tool = &tool;
    makeDemoData(e.data());
    e.open();
    EXPECT_TRUE(e.window->action(MainCommand::ScreenWizard)->isVisible());
    EXPECT_TRUE(e.window->action(MainCommand::FindDevice)->isVisible());

    e.window->action(MainCommand::FindDevice)->trigger();
    EXPECT_EQ(StoredNumbers(e.screenFile()), (std::vector<int>{1})); // search only

    ModalDriver driver;
    driver.answerMessage(QMessageBox::Yes); // "Remove all exists defined screens?"
    e.window->action(MainCommand::ScreenWizard)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(tool.modes,
              (std::vector<ui::ScreenSearchTool::Mode>{ui::ScreenSearchTool::Mode::Search,
                                                       ui::ScreenSearchTool::Mode::Wizard}));
    EXPECT_EQ(StoredNumbers(e.screenFile()), (std::vector<int>{9, 12}));
    EXPECT_FALSE(fs::exists(e.data() / "screen.cf_"));
    EXPECT_EQ(e.window->document().CurrentScreenIndex(), 0);
    EXPECT_EQ(e.chooser()->count(), 2);
    EXPECT_TRUE(e.pane(1).endsWith("[9]")) << e.pane(1).toStdString();
}

// ---- passwords -------------------------------------------------------------------------------

// Fills "Input/Modify password" and presses OK.
ModalDriver::Step ChangeTo(QString oldText, QString newText) {
    return [oldText, newText](QWidget* w) {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(w);
        if (!d) {
            ADD_FAILURE() << "expected the change dialog, got " << w->windowTitle().toStdString();
            if (auto* q = qobject_cast<QDialog*>(w)) q->reject();
            return;
        }
        QTest::keyClicks(d->oldField(), oldText);
        QTest::keyClicks(d->newField(), newText);
        QTest::keyClicks(d->confirmField(), newText);
        click(okButton(d));
    };
}

// Each password command changes its record for this run and in the store: a new start of the
// program reads the new password.
TEST(MainWindowPasswords, EachCommandStoresItsNewPassword) {
    struct Case {
        MainCommand command;
        const char* oldText;
        const PasswordRecord& (Passwords::*record)() const;
    };
    const Case cases[] = {
        {MainCommand::ChangePassword, "38215", &Passwords::screenRecord},
        {MainCommand::SetAdvancePassword, "61742", &Passwords::advanceRecord},
        {MainCommand::StartupPassword, "40317", &Passwords::startupRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CommandInfo(c.command).caption));
        Editor e;
        makeDemoData(e.data());
        e.open();
        if (c.command == MainCommand::SetAdvancePassword) {
            // Offered only while "Panelkit password" is on.
            EXPECT_FALSE(e.window->action(c.command)->isVisible());
            e.shell->settings().Put(setting::kPanelkitPassword, 1);
            e.window->refreshCommands();
            EXPECT_TRUE(e.window->action(c.command)->isVisible());
        }
        ModalDriver driver;
        driver.then(ChangeTo(c.oldText, "k7-new"));
        e.window->action(c.command)->trigger();
        EXPECT_TRUE(driver.allStepsRun());
        EXPECT_TRUE(driver.unexpected().empty());
        EXPECT_TRUE(PasswordMatches((e.shell->passwords().*c.record)(), "k7-new"));
        const auto again = e.makeShell();
        EXPECT_TRUE(PasswordMatches((again->passwords().*c.record)(), "k7-new"));
    }
}

// The changed screen-settings password is the one the screen manager asks next.
TEST(MainWindowPasswords, ScreenManagerAsksTheChangedPassword) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ModalDriver driver;
    driver.then(ChangeTo("38215", "4242"));
    e.window->action(MainCommand::ChangePassword)->trigger();
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.editButton()); }, false));
    driver.enterPassword(QStringLiteral("38215"));
    driver.answerMessage();
    e.window->action(MainCommand::DefineScreen)->trigger();
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.editButton()); }));
    driver.enterPassword(QStringLiteral("4242"));
    driver.then(InEditor([](ui::ScreenEditorDialog& ed) { Rename(ed, "Lock"); }));
    e.window->action(MainCommand::DefineScreen)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    EXPECT_EQ(e.pane(1), "Lock[1]");
}

// The start view's screen manager asks the password changed while the start view showed.
TEST(MainWindowPasswords, StartViewAsksTheChangedPassword) {
    Editor e;
    e.open();
    ModalDriver driver;
    driver.then(ChangeTo("38215", "4242"));
    e.window->action(MainCommand::ChangePassword)->trigger();
    ASSERT_NE(e.window->startView(), nullptr);
    driver.then(InManager([](ui::ScreenManagerDialog& m) { click(m.newButton()); }));
    driver.enterPassword(QStringLiteral("4242"));
    driver.then(InEditor([](ui::ScreenEditorDialog& ed) { Rename(ed, "Gate"); }));
    click(e.window->startView()->manualButton());
    QApplication::processEvents();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.messages().empty());
    EXPECT_EQ(e.window->startView(), nullptr);
    EXPECT_TRUE(e.pane(1).startsWith("Gate[")) << e.pane(1).toStdString();
}

// A start-up password set from the window is asked at the next start: a wrong one and cancel
// end the program, the right one goes on; removing it (empty new password) asks nothing.
TEST(MainWindowPasswords, StartupPasswordIsAskedAtTheNextStart) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ModalDriver driver;
    driver.then(ChangeTo("40317", "open"));
    e.window->action(MainCommand::StartupPassword)->trigger();
    ASSERT_TRUE(driver.allStepsRun());

    auto next = e.makeShell();
    driver.enterPassword(QStringLiteral("opem"));
    driver.answerMessage();
    EXPECT_FALSE(ui::runStartupPasswordCheck(nullptr, next->passwords()));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    driver.enterPassword(std::nullopt);
    EXPECT_FALSE(ui::runStartupPasswordCheck(nullptr, next->passwords()));
    driver.enterPassword(QStringLiteral("open"));
    EXPECT_TRUE(ui::runStartupPasswordCheck(nullptr, next->passwords()));
    EXPECT_TRUE(driver.allStepsRun());

    driver.then(ChangeTo("open", ""));
    e.window->action(MainCommand::StartupPassword)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    next = e.makeShell();
    EXPECT_FALSE(next->passwords().StartupPasswordNeeded());
    EXPECT_TRUE(ui::runStartupPasswordCheck(nullptr, next->passwords())); // no dialog
    EXPECT_TRUE(driver.unexpected().empty());
}

} // namespace
} // namespace lumivo::test
