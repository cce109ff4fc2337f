// The main window's property pane and document dialogs on real files: what a pane or a dialog
// accepts reaches the document, the tree and the working files.
#include "app/app_shell.h"
#include "app/startup.h"
#include "controller/schedule/play_schedule.h"
#include "dialog_driver.h"
#include "playbill/document/edit_rules.h"
#include "playbill/document/list_structure.h"
#include "playbill/playbill_file.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "ui/dialogs/font_setting_dialog.h"
#include "ui/docdialogs/playbill_dialogs.h"
#include "ui/docdialogs/schedule_dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/playbill_tree.h"
#include "ui/panes/pane_base.h"
#include "ui/panes/panes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the window's prompts: each message or question text is recorded in `messages`
// instead of being shown, so a test never blocks on a dialog and can check afterwards that nothing
// was reported.
class SilentPrompts final : public UserPrompts {
public:
    std::vector<std::string> messages;
    void showMessage(std::string_view text, std::string_view, MessageIcon) override {
        messages.emplace_back(text);
    }
    // Answers yes to every question, so any confirmation goes ahead; the text is still recorded,
    // so a test expecting an empty `messages` also proves no question was asked.
    bool ask(std::string_view text, std::string_view) override {
        messages.emplace_back(text);
        return true;
    }
};

// Builds the demo playbill by running the project's script through bash, passing the command-line
// tool and the target folder; each path is wrapped in single quotes so paths with spaces stay one
// argument.
void makeDemoData(const fs::path& data) {
    const std::string cmd = std::string("bash '") + LUMIVO_SOURCE_DIR +
                            "/scripts/make-demo-data.sh' '" + LUMIVO_CLI_PATH + "' '" +
                            data.string() + "'";
    // A nonzero exit status fails the test and prints the full command. Being a fatal assertion
    // inside a helper, it only leaves this function, so the caller still goes on to open().
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The demo data (screen 1: 0 P, 1 W, 2 image-mode text, 3 text-mode, 4 W, 5 clock, 6 P, 7 W,
// 8 clock) opened as lumivo opens it.
struct Editor {
    // Members are destroyed in reverse order, so the temporary folder outlives the shell and
    // window that use files in it, and `prompts` outlives both objects that hold a pointer to it.
    TempDir dir;
    SilentPrompts prompts;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MainWindow> window;
    // Consumed front to back by the chooseFile callback in open(); once it is empty the callback
    // returns an empty QString.
    std::vector<QString> chosen; // what the file chooser answers, in order

    fs::path data() const { return dir / "data"; }
    // Working file of a screen: "av" plus the screen number as four lowercase hex digits. For
    // example, screen 1 gives data/work/av0001.ldt and screen 26 gives av001a.ldt. The 16-byte
    // buffer still fits the eight digits of the largest int.
    fs::path working(int number) const {
        char name[16];
        std::snprintf(name, sizeof name, "av%04x.ldt", number);
        return data() / "work" / name;
    }

    // Opens the data folder the way the program starts up: shell first, then the working files per
    // screen, then the window. app() runs before any widget is built. Power-off does nothing and
    // language detection returns a fixed value, so every run behaves the same.
    void open() {
        app();
        AppShellOptions o;
        o.folders.dataDir = data();
        o.folders.appDir = fs::path(LUMIVO_BINARY_DIR) / "bin";
        o.profileFile = dir / "profile.ini";
        o.powerOff = [] {};
        o.detectLanguage = [] { return 1033; };
        shell = std::make_unique<AppShell>(o, prompts);
        // The work folders must exist before the working paths below are listed and the start
        // document is decided from them.
        shell->folders().createWorkFolders();
        CScreenData table;
        table.Load(shell->folders().screenTable().string(), false);
        // One working path per screen, in screen-table order, so the start screen index returned
        // below counts in that same order.
        std::vector<fs::path> files;
        for (int i = 0; i < table.Count(); ++i)
            files.push_back(working(table.Screen(i).NUMBER));
        const StartDocument start = DecideStartDocument(files, shell->screenSwitch());
        MainWindowOptions wo;
        wo.shell = shell.get();
        wo.prompts = &prompts;
        wo.startScreen = start.screenIndex;
        wo.chooseFile = [this](QWidget*, ui::FileMode, const QString&, const QString&) {
            if (chosen.empty()) return QString();
            QString next = chosen.front();
            chosen.erase(chosen.begin());
            return next;
        };
        window = std::make_unique<MainWindow>(wo);
        // Order matters: the start document is loaded before the window is shown, and
        // startupFinished comes last, once the window is visible.
        window->openStartDocument(start);
        window->show();
        window->startupFinished();
    }
    // Chooses element `index` in the tree as a click does.
    ui::PropertyPane* choose(int index) {
        // Setting the tree's current item goes through the same selection handling as a click. The
        // returned pane is whatever the host shows afterwards, which may be null.
        window->tree().setCurrentItem(window->tree().nodeOf(index));
        return window->paneHost()->pane();
    }
    QString label(int index) const { return window->tree().nodeOf(index)->text(0); }
    // Closing before destruction runs the window's close handling, which in these tests saves the
    // working playbill, while the shell and prompts it points to are still alive.
    ~Editor() {
        if (window) window->close();
        window.reset();
    }
};

// Reads a working file back from disk. A negative load result fails the check and prints the
// error, but the list is returned regardless.
PlayList savedList(const fs::path& file) {
    PlayList list;
    std::string error;
    EXPECT_GE(LoadListFromFile(file.string(), list, nullptr, nullptr, &error), 0) << error;
    return list;
}

// The property slot is a stacked widget whose current page holds the pane host. Each case pairs a
// demo element with the pane kind it must bring up, and checks that the pane, the document
// selection and the index agree.
TEST(MainWindowPanes, TheSlotShowsThePaneOfTheChosenElement) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    auto* slot = qobject_cast<QStackedWidget*>(e.window->propertyPane());
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->currentWidget()->isAncestorOf(e.window->paneHost()));
    struct Case {
        int index;
        const char* pane;
    };
    for (const Case& c : {Case{0, "program"}, Case{1, "window"}, Case{3, "textmode"},
                          Case{5, "clock"}, Case{6, "program"}, Case{8, "clock"}}) {
        SCOPED_TRACE(c.pane);
        ui::PropertyPane* pane = e.choose(c.index);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->kindName(), c.pane);
        EXPECT_EQ(pane->index(), c.index);
        EXPECT_EQ(e.window->document().Selection(), c.index);
        EXPECT_TRUE(pane->isVisible());
    }
    EXPECT_FALSE(e.window->document().IsModified()); // showing writes nothing
    // The program pane's "Copy from ..." reaches the document dialogs; no layout dialog yet.
    e.choose(0);
    // Looked up by object name inside the pane host, so renaming the button breaks this lookup.
    auto* copy = e.window->paneHost()->findChild<QPushButton*>("copyFrom");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
}

// Editing the clock's caption must reach the document, the element's tree label and, after
// closing, the saved working file. The other clock at 8 proves only the chosen element changed.
TEST(MainWindowPanes, PaneChangeReachesTreeAndWorkingFile) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ASSERT_EQ(e.choose(5)->kindName(), "clock");
    const QString before = e.label(5);
    auto* caption = e.window->paneHost()->findChild<QLineEdit*>("caption");
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    // Selecting all first makes the typed text replace the old caption rather than append to it;
    // Return commits the edit.
    caption->selectAll();
    QTest::keyClicks(caption, "Lobby");
    QTest::keyClick(caption, Qt::Key_Return);
    EXPECT_TRUE(e.window->document().IsModified());
    EXPECT_EQ(FieldText(e.window->document().ElementAt(5)->actor.MEDIA), "Lobby");
    EXPECT_NE(e.label(5), before);
    EXPECT_TRUE(e.label(5).endsWith("Lobby")) << e.label(5).toStdString();
    // The other clock keeps its label.
    EXPECT_FALSE(e.label(8).endsWith("Lobby"));

    e.window->close(); // saves the working playbill
    const PlayList saved = savedList(e.working(1));
    // Still nine elements: editing a caption changes no structure.
    ASSERT_EQ(saved.size(), 9u);
    EXPECT_EQ(FieldText(saved[5].actor.MEDIA), "Lobby");
    EXPECT_NE(FieldText(saved[8].actor.MEDIA), "Lobby");
}

// After a structural edit the pane is that of the element now selected, even when the
// selection keeps its index.
TEST(MainWindowPanes, PaneFollowsStructuralEdits) {
    // The three cases run one after another on the same document, so each edit sees the list as
    // the previous one left it.
    Editor e;
    makeDemoData(e.data());
    e.open();
    CPrgListDoc& doc = e.window->document();
    struct Case {
        int choose;
        MainCommand command;
    };
    for (const Case& c : {Case{2, MainCommand::DeleteItem}, Case{5, MainCommand::MoveUp},
                          Case{0, MainCommand::AddProgram}}) {
        SCOPED_TRACE(c.choose);
        // A QPointer turns null once the old pane is deleted. Sending the posted DeferredDelete
        // events first makes a deleteLater take effect, so a pane that was merely replaced, rather
        // than kept, shows as null.
        QPointer<ui::PropertyPane> before = e.choose(c.choose);
        ASSERT_TRUE(e.window->action(c.command)->isEnabled());
        e.window->action(c.command)->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(before.isNull()); // not the old element's pane
        ui::PropertyPane* now = e.window->paneHost()->pane();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->index(), doc.Selection());
        const tagPrgItem* selected = doc.ElementAt(doc.Selection());
        ASSERT_NE(selected, nullptr);
        // Only program and window levels have a pane kind checked here; for any other level the
        // index check above is the whole test.
        const char* expected = selected->level == LEVEL_PROGRAM ? "program"
                               : selected->level == LEVEL_AREA  ? "window"
                                                                : nullptr;
        if (expected) {
            EXPECT_EQ(now->kindName(), expected);
        }
    }
}

// Laying out element 6, a program with one window, as two rows adds a second window with one
// element under it. So the list grows from 9 to 11, and the new element at 10 sits two tree levels
// below the program.
TEST(MainWindowPanes, ProgramLayoutButtonLaysOutTheWindows) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ASSERT_EQ(e.choose(6)->kindName(), "program"); // the second program: one window
    auto* layout = e.window->paneHost()->pane()->findChild<QPushButton*>("layout");
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(layout->isEnabled());
    EXPECT_FALSE(e.window->paneHost()->copyFromButton()->isVisible()); // programs have their own
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::WindowLayoutDialog*>(w);
        ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
        // The combo's item text has a leading space, so the text matched must be " 2" exactly.
        choose(d->count(), QStringLiteral(" 2"));
        click(d->rows());
        click(d->ok());
    });
    click(layout);
    EXPECT_TRUE(driver.allStepsRun());
    CPrgListDoc& doc = e.window->document();
    ASSERT_EQ(doc.List().size(), 11u);
    EXPECT_EQ(WindowLayoutOf(doc.List(), 6), RowLayout(128, 64, 2));
    // The tree shows the new window and the program pane its count.
    EXPECT_EQ(e.window->tree().nodeOf(10)->parent()->parent(), e.window->tree().nodeOf(6));
    EXPECT_EQ(e.window->paneHost()->pane()->kindName(), "program");
    EXPECT_EQ(e.window->paneHost()->pane()->findChild<QComboBox*>("windowCount")->currentText(),
              " 2");
    e.window->close();
    EXPECT_EQ(savedList(e.working(1)).size(), 11u);
}

// Copy-from on the text-mode element 3 replaces it in place with the clock offered by the dialog.
// The list keeps nine elements, the selection stays at 3, and the pane switches to the clock kind.
TEST(MainWindowPanes, CopyFromPutsAnotherPlayItemInPlace) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ASSERT_EQ(e.choose(3)->kindName(), "textmode");
    QPushButton* copy = e.window->paneHost()->copyFromButton();
    ASSERT_TRUE(copy->isVisible());
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromScreenDialog*>(w);
        ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
        // The only screen: this playbill's clock of the first program's second window.
        d->windowList()->setCurrentRow(1);
        ASSERT_EQ(d->itemList()->count(), 1);
        click(d->ok());
    });
    click(copy);
    EXPECT_TRUE(driver.allStepsRun());
    CPrgListDoc& doc = e.window->document();
    EXPECT_EQ(doc.List().size(), 9u);
    EXPECT_EQ(doc.ElementAt(3)->actor.ACTTYPE, ACT_CLOCK);
    EXPECT_EQ(doc.Selection(), 3);
    EXPECT_EQ(e.window->paneHost()->pane()->kindName(), "clock");
    // Same label as the clock at 5, since the copied item carries that clock's settings.
    EXPECT_EQ(e.label(3), e.label(5));
    e.window->close();
    EXPECT_EQ(savedList(e.working(1))[3].actor.ACTTYPE, ACT_CLOCK);
}

// Preview locks editing and must disable the whole pane host; Stop must unlock and enable it
// again.
TEST(MainWindowPanes, PaneIsLockedWhileThePlaybillPlays) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.choose(5);
    EXPECT_TRUE(e.window->paneHost()->isEnabled());
    e.window->action(MainCommand::Preview)->trigger();
    ASSERT_TRUE(e.window->document().EditingLocked());
    EXPECT_FALSE(e.window->paneHost()->isEnabled());
    e.window->action(MainCommand::Stop)->trigger();
    EXPECT_FALSE(e.window->document().EditingLocked());
    EXPECT_TRUE(e.window->paneHost()->isEnabled());
}

TEST(MainWindowDocDialogs, ScheduleEditorWritesTheScheduleFile) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    const std::string rsh = SchedulePath(e.working(1).string());
    // The schedule file is removed first, so what is read back comes only from this edit.
    fs::remove(rsh);
    ModalDriver driver;
    // The steps run in order, once for each modal dialog that opens. The Add click opens the item
    // dialog, which the second step accepts. When the click returns, the editor's list holds the
    // new entry and the editor can be accepted.
    driver.then([](QWidget* w) {
        auto* editor = qobject_cast<ui::ScheduleEditorDialog*>(w);
        ASSERT_NE(editor, nullptr) << w->windowTitle().toStdString();
        click(editor->addButton()); // the item dialog is the next step
        EXPECT_EQ(editor->list()->topLevelItemCount(), 1);
        click(okButton(editor));
    });
    driver.then([](QWidget* w) {
        auto* item = qobject_cast<ui::ScheduleItemDialog*>(w);
        ASSERT_NE(item, nullptr) << w->windowTitle().toStdString();
        click(item->ok());
    });
    e.window->action(MainCommand::PlayingSchedule)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(e.prompts.messages.empty());
    PlaySchedule read;
    read.LoadSchedule(rsh);
    EXPECT_EQ(read.entryCount(), 1);
    // One entry was added; the demo playbill has two programs.
    EXPECT_EQ(read.programCount(), 2);
}

// A second screen is added with the first screen's settings and communication and number 2. Its
// working file does not exist before open(), and only the import writes it.
TEST(MainWindowDocDialogs, ExportThenImportIntoTwoScreens) {
    Editor e;
    makeDemoData(e.data());
    {
        // A second screen like the first.
        CScreenData table;
        const std::string file = (e.data() / "screen.cfg").string();
        table.Load(file, false);
        ASSERT_EQ(table.Count(), 1);
        tagScreenInfo second = table.Screen(0);
        second.NUMBER = 2;
        ASSERT_TRUE(table.Append(second, table.Comm(0)));
        ASSERT_TRUE(table.Save(file));
    }
    e.open();
    ASSERT_EQ(e.window->document().ScreenCount(), 2);
    ASSERT_FALSE(fs::exists(e.working(2)));

    const fs::path out = e.dir / "out.lpl";
    // The Export command asks the file chooser once; this answer sends the export to `out`.
    e.chosen.push_back(QString::fromStdString(out.string()));
    e.window->action(MainCommand::Export)->trigger();
    ASSERT_TRUE(fs::exists(out));

    // The current playbill loses its second program; the import brings it back.
    e.choose(6);
    // Deleting program 6 also removes its window and that window's element, leaving six.
    e.window->action(MainCommand::DeleteItem)->trigger();
    ASSERT_EQ(e.window->document().List().size(), 6u);

    ModalDriver driver;
    // Importing the exported file in multiple mode and selecting every screen writes the full
    // nine-element playbill back to screen 1 and creates one for screen 2.
    driver.then([&](QWidget* w) {
        auto* d = qobject_cast<ui::ImportPlaybillDialog*>(w);
        ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
        d->pathField()->setText(QString::fromStdString(out.string()));
        click(d->multiple());
        click(d->ok());
    });
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ImportToScreensDialog*>(w);
        ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
        ASSERT_EQ(d->screens()->count(), 2);
        click(d->selectAllButton());
        click(d->ok());
    });
    e.window->action(MainCommand::Import)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(driver.messages().empty());

    EXPECT_EQ(e.window->document().List().size(), 9u);
    EXPECT_EQ(e.window->tree().topLevelItemCount(), 2);
    EXPECT_EQ(savedList(e.working(1)).size(), 9u);
    EXPECT_EQ(savedList(e.working(2)).size(), 9u);
    tagScreenInfo written{};
    // The new working file records screen 2, not a copy of screen 1's number.
    ASSERT_TRUE(PeekScreen(e.working(2).string(), written));
    EXPECT_EQ(written.NUMBER, 2);
    // The pane shows an element of the new list.
    EXPECT_EQ(e.window->paneHost()->shownIndex(), e.window->document().Selection());
}

TEST(MainWindowDocDialogs, FontSettingCommandStoresTheCurrentScreensFonts) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ASSERT_TRUE(e.window->status(MainCommand::FontSetting).enabled);
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::FontSettingDialog*>(w);
        ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
        choose(d->charset(), QStringLiteral("ASCII"));
        // Checking sizes 2 and 3 sets bits 2 and 3 of the size mask: 4 + 8 = 12, which is the 0x0C
        // expected below. With every extended size unchecked, that mask stays 0.
        for (int i = 0; i < 8; ++i) {
            d->ascSize(i)->setChecked(i == 2 || i == 3); // 16 and 24 dots: files in bin/
            d->extSize(i)->setChecked(false);
        }
        click(d->ok());
    });
    e.window->action(MainCommand::FontSetting)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(e.prompts.messages.empty());
    EXPECT_EQ(e.window->document().CurrentScreen()->FONTLIB, 0);
    EXPECT_EQ(e.window->document().CurrentScreen()->ASCSIZEM, 0x0C);
    // Reloaded from disk, so the new fonts must have been written to the screen table as well as
    // to the document's current screen.
    CScreenData stored;
    stored.Load(e.shell->folders().screenTable().string(), false);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Screen(0).FONTLIB, 0);
    EXPECT_EQ(stored.Screen(0).ASCSIZEM, 0x0C);
    EXPECT_EQ(stored.Screen(0).EXTSIZEM, 0);
    // The editor is back on the same playbill.
    EXPECT_EQ(e.window->document().List().size(), 9u);
}

TEST(MainWindowDocDialogs, FontSettingCancelledChangesNothing) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    // The table's raw bytes are compared, so cancelling may not rewrite the file at all, even with
    // the same content.
    const std::string before = readFile(e.shell->folders().screenTable());
    ModalDriver driver;
    driver.then([](QWidget* w) {
        ASSERT_NE(qobject_cast<ui::FontSettingDialog*>(w), nullptr);
        click(cancelButton(w));
    });
    e.window->action(MainCommand::FontSetting)->trigger();
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(readFile(e.shell->folders().screenTable()), before);
}

} // namespace
} // namespace lumivo::test
