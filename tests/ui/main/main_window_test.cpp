// The main window on real files: its commands and their availability, tree editing saved to
// the working playbill, the preview window, and start-up with damaged or missing files.
#include "app/startup.h"
#include "base/texts.h"
#include "playbill/playbill_file.h"
#include "preview/player/screen_canvas.h"
#include "ui/docdialogs/playbill_dialogs.h"
#include "ui/main/options_dialog.h"
#include "ui/main/playbill_tree.h"
#include "ui/main/preview_controller.h"
#include "ui/main/preview_window.h"
#include "ui_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

// Reads a playbill file back with the editor's loader; a negative result fails the test with the
// loader's error text, and the list is returned either way.
PlayList savedList(const fs::path& file) {
    PlayList list;
    std::string error;
    EXPECT_GE(LoadListFromFile(file.string(), list, nullptr, nullptr, &error), 0) << error;
    return list;
}

// Counts the elements at one tree level, e.g. LEVEL_PROGRAM gives the number of programs.
int countLevel(const PlayList& list, int level) {
    int n = 0;
    for (const auto& e : list)
        n += e.level == level;
    return n;
}

// Reads the enabled state of the window's QAction, not the document's command state.
bool enabled(Editor& e, MainCommand c) {
    return e.window->action(c)->isEnabled();
}

TEST(MainWindowMenus, EveryCommandHasItsMenuEntryCaptionAndStatusText) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    QStringList menus;
    for (QAction* m : e.window->menuBar()->actions())
        menus << m->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&Play", "&Setting", "&Tools", "&Help"}));
    // Each command table entry must have an action whose text and status tip equal the table's
    // caption and status strings.
    for (const MainCommandInfo& info : MainCommandTable()) {
        QAction* a = e.window->action(info.command);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), info.caption);
        EXPECT_EQ(a->statusTip().toStdString(), info.status);
    }
    EXPECT_EQ(e.window->action(MainCommand::New)->shortcut(), QKeySequence("Ctrl+N"));
    // The tool bar in its order, separators after Export, Show editor, Move down, Stop and
    // Send instant message.
    auto* bar = e.window->findChild<QToolBar*>("mainToolBar");
    ASSERT_NE(bar, nullptr);
    QStringList tools;
    for (QAction* a : bar->actions())
        tools << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(tools.join(","), "&New,&Import...,&Export...,|,&Show preview window,Show &editor,|,"
                               "&Add item,Add &items ...,&Delete item,Move &up,Move dow&n,|,"
                               "&Preview,&Stop,|,Send instant &message...,|,Send pr&ogram data...");
}

TEST(MainWindowMenus, WithoutScreensOnlyTheScreenlessCommandsAreAvailable) {
    Editor e;
    e.open();
    // With no screen table, these playbill and device commands are disabled, while screen setup,
    // options, language and exit stay available.
    for (MainCommand c :
         {MainCommand::New, MainCommand::Import, MainCommand::Export, MainCommand::PlayingSchedule,
          MainCommand::AutoTask, MainCommand::DateTime, MainCommand::ComPort, MainCommand::Preview,
          MainCommand::AddItem})
        EXPECT_FALSE(enabled(e, c)) << CommandInfo(c).caption;
    for (MainCommand c :
         {MainCommand::DefineScreen, MainCommand::Option, MainCommand::Language, MainCommand::Exit})
        EXPECT_TRUE(enabled(e, c)) << CommandInfo(c).caption;
    // The wizard is allowed, but without the controller-settings tool it has no entry.
    EXPECT_TRUE(e.window->status(MainCommand::ScreenWizard).enabled);
    // status() reports the wizard as enabled, yet its action is hidden; Find device is hidden as
    // well.
    EXPECT_FALSE(e.window->action(MainCommand::ScreenWizard)->isVisible());
    EXPECT_FALSE(e.window->action(MainCommand::FindDevice)->isVisible());
    // The first status pane, which names the screen elsewhere, stays empty when there are no
    // screens.
    EXPECT_EQ(e.window->findChild<QLabel*>("statusPane1")->text(), "");
}

TEST(MainWindowMenus, StatusBarAndTitleDescribeTheScreen) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    const QString label = e.window->findChild<QLabel*>("statusPane1")->text();
    EXPECT_FALSE(label.isEmpty());
    // The screen label shown in the first status pane also appears in the window title.
    EXPECT_TRUE(e.window->windowTitle().contains(label)) << e.window->windowTitle().toStdString();
    // Panes 4 and 5 hold the demo screen's width and height, the same 128 x 64 that the preview
    // window gets at 100%.
    EXPECT_EQ(e.window->findChild<QLabel*>("statusPane4")->text(), "128");
    EXPECT_EQ(e.window->findChild<QLabel*>("statusPane5")->text(), "64");
    EXPECT_TRUE(enabled(e, MainCommand::New));
    EXPECT_TRUE(enabled(e, MainCommand::Preview));
    // Stop is enabled only while a preview runs.
    EXPECT_FALSE(enabled(e, MainCommand::Stop));
}

// The title of the modal dialog `run` opens; the dialog is closed at once.
QString modalTitleOf(const std::function<void()>& run) {
    QString title;
    // The zero-delay timer fires inside the modal dialog's own event loop, after run() has opened
    // it; without it run() would block until someone closed the dialog.
    QTimer::singleShot(0, [&title] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            dlg->reject();
        }
    });
    run();
    // Empty when no modal dialog was active at the moment the timer fired.
    return title;
}

TEST(MainWindowMenus, DeviceCommandsOpenTheirDialogs) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    // Each device command must open a dialog with this title and must not raise a prompt on the
    // way.
    const std::pair<MainCommand, const char*> dialogs[] = {
        {MainCommand::AutoTask, "Auto task manager"},
        {MainCommand::DateTime, "Time & Temperature"},
        {MainCommand::ComPort, "Communication setting"},
        {MainCommand::SendMessage, "Send instant message"}};
    for (const auto& [command, title] : dialogs) {
        e.prompts.messages.clear();
        // Structured bindings cannot be captured by a lambda before C++20, so command is copied
        // into c.
        EXPECT_EQ(modalTitleOf([&, c = command] { e.window->runCommand(c); }), title);
        EXPECT_TRUE(e.prompts.messages.empty());
    }
}

TEST(MainWindowTree, TreeShowsTheListAndFollowsTheSelection) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    // Element indices in the demo playbill: 0 is the first program, 1 and 4 its windows, 5 the
    // second window's only item, 6 the second program, 7 its window and 8 its item, 9 elements in
    // all.
    PlaybillTree& tree = e.window->tree();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Program[1]");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->child(1)->child(0)->text(0), "[Clock]");
    // Choosing a tree node sets the document's selection to that node's element index.
    tree.setCurrentItem(tree.nodeOf(5));
    EXPECT_EQ(e.window->document().Selection(), 5);
    // A play item: the menu follows the document's command state.
    EXPECT_FALSE(enabled(e, MainCommand::DeleteItem)); // the window's only item
    EXPECT_TRUE(enabled(e, MainCommand::AddItem));
    // Element 6 starts the last program, so it can move up but not down.
    tree.setCurrentItem(tree.nodeOf(6));
    EXPECT_TRUE(enabled(e, MainCommand::MoveUp));
    EXPECT_FALSE(enabled(e, MainCommand::MoveDown));
    EXPECT_TRUE(enabled(e, MainCommand::DeleteItem));
}

TEST(MainWindowTree, EditsAreSavedToTheWorkingPlaybill) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    PlaybillTree& tree = e.window->tree();
    CPrgListDoc& doc = e.window->document();
    // Add a program after the first: it gets one window with one item.
    tree.setCurrentItem(tree.nodeOf(0));
    e.window->action(MainCommand::AddItem)->trigger();
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    PlayList saved = savedList(e.working());
    EXPECT_EQ(countLevel(saved, LEVEL_PROGRAM), 3);
    // The file on disk has as many elements as the in-memory list, so each edit is saved as soon
    // as it is made.
    EXPECT_EQ(saved.size(), doc.List().size());
    // Move the selected (new, second) program down: it becomes the third.
    const int selected = doc.Selection();
    // AddItem leaves the newly added program selected.
    ASSERT_EQ(doc.ElementAt(selected)->level, LEVEL_PROGRAM);
    e.window->action(MainCommand::MoveDown)->trigger();
    // Passes when the third top-level node is either selected or current.
    EXPECT_EQ(tree.topLevelItem(2)->isSelected() || tree.currentItem() == tree.topLevelItem(2),
              true);
    // Delete it again.
    e.window->action(MainCommand::DeleteItem)->trigger();
    saved = savedList(e.working());
    EXPECT_EQ(countLevel(saved, LEVEL_PROGRAM), 2);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    // Adding and then deleting a program returns the list to the demo's 9 elements.
    EXPECT_EQ(saved.size(), 9u);
}

TEST(MainWindowTree, EditingIsLockedWhileThePlaybillPlaysAndWhileTheEditorIsHidden) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.window->tree().setCurrentItem(e.window->tree().nodeOf(0));
    ASSERT_TRUE(enabled(e, MainCommand::AddItem));
    e.window->action(MainCommand::Preview)->trigger();
    // Previewing from a program plays the whole playbill, and that locks editing.
    ASSERT_TRUE(e.window->preview().playingPlaybill());
    EXPECT_TRUE(enabled(e, MainCommand::Stop));
    for (MainCommand c : {MainCommand::AddItem, MainCommand::AddItems, MainCommand::DeleteItem,
                          MainCommand::MoveDown})
        EXPECT_FALSE(enabled(e, c)) << CommandInfo(c).caption;
    // The document refuses the edit as well, not just the disabled actions.
    EXPECT_FALSE(e.window->document().RunCommand(EditCommand::AddProgram));
    e.window->action(MainCommand::Stop)->trigger();
    EXPECT_FALSE(e.window->preview().running());
    EXPECT_TRUE(enabled(e, MainCommand::AddItem));
    EXPECT_TRUE(e.window->editorShown()); // shown again after a single screen's preview

    // Hiding the editor also disables editing; showing it again restores AddItem.
    e.window->action(MainCommand::ShowEditor)->trigger();
    EXPECT_FALSE(e.window->editorShown());
    EXPECT_FALSE(enabled(e, MainCommand::AddItem));
    e.window->action(MainCommand::ShowEditor)->trigger();
    EXPECT_TRUE(enabled(e, MainCommand::AddItem));
}

TEST(MainWindowTree, NewProgramDialogGivesTheNewProgramItsWindows) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.window->tree().setCurrentItem(e.window->tree().nodeOf(0));
    QStringList lines;
    // Drives the modal new-program dialog from inside its event loop: it records the window list,
    // picks the new-windows choice with a count of 3, and accepts.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<ui::NewProgramDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QListWidget* list = dlg->windowList();
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        dlg->newChoice()->click();
        // The count combo is searched by item data, so finding 3 does not depend on the order of
        // the entries.
        const int three = dlg->count()->findData(3);
        ASSERT_GE(three, 0);
        dlg->count()->setCurrentIndex(three);
        // setCurrentIndex does not emit activated, which fires only on user interaction, so the
        // signal the dialog reacts to is emitted by hand.
        emit dlg->count()->activated(three);
        dlg->accept();
    });
    e.window->action(MainCommand::AddItems)->trigger();
    // The first program's two windows side by side, as the list shows them.
    EXPECT_EQ(lines, QStringList({"[1] (   0,    0,   64,   64) w=64, h=64",
                                  "[2] (  64,    0,  128,   64) w=64, h=64"}));
    // Three programs now: the demo's two plus the new one.
    const PlayList saved = savedList(e.working());
    EXPECT_EQ(countLevel(saved, LEVEL_PROGRAM), 3);
    // The new program follows the first one's block: program, 3 windows of one item each.
    ASSERT_GE(saved.size(), 12u);
    EXPECT_EQ(saved[6].level, LEVEL_PROGRAM);
    // The slice [6, 13) is the new program plus three window/item pairs, 1 + 3 × 2 = 7 elements.
    EXPECT_EQ(countLevel(PlayList(saved.begin() + 6, saved.begin() + 13), LEVEL_AREA), 3);
}

TEST(MainWindowTree, KeyboardMovesThroughTheTreeAndEditsIt) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.window->activateWindow();
    // Key events reach only the active window, so the test waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get()));
    PlaybillTree& tree = e.window->tree();
    tree.setFocus();
    tree.setCurrentItem(tree.nodeOf(0));
    // Arrow keys walk the nodes; the document's selection follows.
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(e.window->document().Selection(), 1);
    QTest::keyClick(&tree, Qt::Key_End);
    // End jumps to the last node, element 8, the second program's item.
    EXPECT_EQ(e.window->document().Selection(), 8);
    // Ctrl+Up on the second program's node moves it before the first; Del deletes it.
    tree.setCurrentItem(tree.nodeOf(6));
    QTest::keyClick(&tree, Qt::Key_Up, Qt::ControlModifier);
    PlayList saved = savedList(e.working());
    EXPECT_EQ(saved[3].level, LEVEL_PROGRAM); // the one-window program is first now
    // The moved program's node is now element 0 and stays selected.
    EXPECT_EQ(e.window->document().Selection(), 0);
    QTest::keyClick(&tree, Qt::Key_Delete);
    // Delete removes the selected program together with its window and item.
    EXPECT_EQ(countLevel(savedList(e.working()), LEVEL_PROGRAM), 1);
}

TEST(MainWindowTree, NewAsksAndClearsThePlaybill) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    // Answering no keeps the playbill unchanged, but the clear-playbill question must still have
    // been asked.
    e.prompts.answer = false;
    e.window->action(MainCommand::New)->trigger();
    EXPECT_TRUE(e.prompts.saw(LocalText(text::kClearPlaybill)));
    EXPECT_EQ(e.window->document().List().size(), 9u);
    e.prompts.answer = true;
    e.window->action(MainCommand::New)->trigger();
    // Answering yes shrinks the playbill to 3 elements, both in memory and in the working file.
    EXPECT_EQ(e.window->document().List().size(), 3u);
    EXPECT_EQ(savedList(e.working()).size(), 3u);
}

TEST(MainWindowPreview, StartStopAndZoom) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    PreviewWindow* pw = e.window->previewWindow();
    ASSERT_NE(pw, nullptr);
    EXPECT_TRUE(pw->isVisible());
    EXPECT_EQ(pw->size(), QSize(128, 64)); // "Preview Zoom" 0: 100%
    EXPECT_EQ(pw->windowTitle(), "Preview (zoom:100%)");
    // The window size is the screen size times the zoom: 128 x 64 at zoom 3 gives 384 x 192.
    pw->setZoom(3);
    EXPECT_EQ(pw->size(), QSize(384, 192));
    EXPECT_EQ(pw->windowTitle(), "Preview (zoom:300%)");
    // A zoom above the range is clamped, so 9 becomes 4.
    pw->setZoom(9);
    EXPECT_EQ(pw->zoom(), 4);
    // Enlarged without smoothing: every canvas pixel is a 4 x 4 block.
    e.window->action(MainCommand::Preview)->trigger();
    // The spy is attached after the preview starts; wait() returns true once a frame is ready and
    // fails after 5 s.
    QSignalSpy frames(&e.window->preview(), &PreviewController::frameReady);
    ASSERT_TRUE(frames.wait(5000));
    e.window->action(MainCommand::Stop)->trigger();
    const QImage shown = pw->displayImage();
    const QImage big = pw->composed();
    // composed() is the display image enlarged 4 times: 128 x 64 becomes 512 x 256.
    ASSERT_EQ(big.size(), QSize(512, 256));
    // Samples every 7th row and every 5th column; offsets 0 and 3 are opposite corners of each 4 x
    // 4 block, and both must equal the source pixel.
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 5)
            for (int d : {0, 3})
                ASSERT_EQ(QColor(big.pixel(x * 4 + d, y * 4 + d)).rgb(),
                          QColor(shown.pixel(x, y)).rgb());
    // The grid: grey lines after every block, the last ones light blue; remembered at once.
    pw->setGrid(true);
    const QImage grid = pw->composed();
    // x = 3 is the last column of the first block, so it carries a grey line; x = 511 is the
    // picture's last column, which gets the light blue line.
    EXPECT_EQ(QColor(grid.pixel(3, 10)), QColor(80, 80, 80));
    EXPECT_EQ(QColor(grid.pixel(511, 10)), QColor(168, 168, 255));
    // The grid setting is written to the settings file as soon as it changes.
    EXPECT_EQ(SettingsFile(e.data() / "Lumivox.ini").GetInt("ENV", "Preview Show Grid", 0), 1);
    pw->setGrid(false);
    // The show-preview toggle hides and shows it.
    e.window->action(MainCommand::ShowPreview)->trigger();
    EXPECT_FALSE(pw->isVisible());
    EXPECT_FALSE(e.window->action(MainCommand::ShowPreview)->isChecked());
    e.window->action(MainCommand::ShowPreview)->trigger();
    EXPECT_TRUE(pw->isVisible());
}

TEST(MainWindowPreview, ChoosingAnElementPreviewsIt) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    PlaybillTree& tree = e.window->tree();
    PreviewController& preview = e.window->preview();
    // A play item repeats over its program: a preview, but not the playbill's (no lock).
    tree.setCurrentItem(tree.nodeOf(5));
    EXPECT_TRUE(preview.running());
    EXPECT_FALSE(preview.playingPlaybill());
    EXPECT_TRUE(enabled(e, MainCommand::AddItem));
    QSignalSpy frames(&preview, &PreviewController::frameReady);
    // An item preview produces frames even though the playbill is not playing.
    ASSERT_TRUE(frames.wait(5000));
    // A window stops it and clears the canvas.
    tree.setCurrentItem(tree.nodeOf(4));
    EXPECT_FALSE(preview.running());
    const QImage blank = e.window->previewWindow()->displayImage();
    // Only the colour bits are compared, with alpha masked off; black means the canvas was
    // cleared.
    EXPECT_EQ(blank.pixel(5, 5) & 0xFFFFFFu, 0u);
    // A program without a background picture shows nothing.
    tree.setCurrentItem(tree.nodeOf(6));
    EXPECT_FALSE(preview.running());
}

TEST(MainWindowPreview, AlignRightPutsThePreviewBesideTheMainWindow) {
    Editor e;
    makeDemoData(e.data());
    {
        SettingsFile s(e.data() / "Lumivox.ini");
        // Align value 2 is the setting this test expects to place the preview beside the main
        // window.
        s.Put(setting::kPreviewAlign, 2);
    }
    e.open();
    e.window->move(100, 50);
    // Processing events lets the move take effect before the frame geometries are read.
    QApplication::processEvents();
    const QRect main = e.window->frameGeometry();
    // The preview's frame starts at the main frame's right edge and shares its top edge.
    EXPECT_EQ(e.window->previewWindow()->frameGeometry().topLeft(),
              QPoint(main.left() + main.width(), main.top()));
}

TEST(MainWindowStart, DamagedScreenTableIsKeptAndSaid) {
    Editor e;
    fs::create_directories(e.data());
    const std::string junk(300, '\x7f');
    // Unparseable bytes replace the screen table before start-up.
    writeFile(e.data() / "screen.cfg", junk);
    e.open();
    // The table reads as empty, the user is told, and a copy is kept next to it with ".damaged"
    // appended.
    EXPECT_EQ(e.window->document().ScreenCount(), 0);
    EXPECT_TRUE(e.prompts.saw("cannot be read")) << e.prompts.messages.size();
    EXPECT_EQ(readFile(e.data() / "screen.cfg.damaged"), junk);
    e.window->close();
    // Closing does not write over the damaged original.
    EXPECT_EQ(readFile(e.data() / "screen.cfg"), junk);
}

TEST(MainWindowStart, DamagedWorkingPlaybillIsKeptAndANewOneStarts) {
    Editor e;
    makeDemoData(e.data());
    const std::string bytes(400, '\x5a');
    writeFile(e.working(), bytes);
    e.open();
    EXPECT_TRUE(e.prompts.saw("cannot be read"));
    // A new playbill replaces the unreadable one in memory, and the unreadable file is copied
    // aside as ".damaged".
    EXPECT_FALSE(e.window->document().List().empty());
    EXPECT_EQ(readFile(e.data() / "work/av0001.ldt.damaged"), bytes);
    e.window->close();
    EXPECT_EQ(readFile(e.working()), bytes); // nothing edited: nothing written over it
}

TEST(MainWindowStart, MissingLanguageFileStartsInEnglish) {
    Editor e;
    makeDemoData(e.data());
    // Language 2052 is requested but no language file exists, so the editor falls back to 1033 and
    // English captions, and the playbill still loads.
    writeFile(e.dir / "profile.ini", "[Settings]\nLanguage=2052\n");
    e.open();
    EXPECT_EQ(e.shell->languages().current(), 1033);
    EXPECT_EQ(e.window->action(MainCommand::New)->text(), "&New");
    EXPECT_EQ(e.window->document().List().size(), 9u);
}

TEST(MainWindowStart, ReadOnlyDataFolderIsSaidAndTheFilesStay) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Editor e;
    makeDemoData(e.data());
    const std::string before = readFile(e.working());
    ::chmod(e.data().c_str(), 0555);
    ::chmod((e.data() / "work").c_str(), 0555);
    // With both folders read-only, start-up warns that files cannot be written.
    e.open();
    EXPECT_TRUE(e.prompts.saw("cannot be written"));
    e.window->tree().setCurrentItem(e.window->tree().nodeOf(0));
    // An edit after that warning, and closing the window, still leave the working file unchanged.
    e.window->action(MainCommand::AddItem)->trigger();
    e.window->close();
    EXPECT_EQ(readFile(e.working()), before);
    ::chmod((e.data() / "work").c_str(), 0755);
    ::chmod(e.data().c_str(), 0755);
}

TEST(MainWindowStart, SecondScreenBySwitchAndByTheChooser) {
    Editor e;
    makeDemoData(e.data());
    // The command-line tool adds a second screen named Lobby and starts a new playbill for it
    // before the editor opens.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--data", e.data().string(), "screens", "add", "--SCRNAME",
                                   "Lobby"},
          {"--data", e.data().string(), "doc", "--screen", "2", "new"}})
        ASSERT_EQ(runCli(args).exitCode, 0);
    // The /s2 switch opens the second screen, index 1, with its new 3-element playbill.
    e.open({"/s2"});
    CPrgListDoc& doc = e.window->document();
    EXPECT_EQ(doc.CurrentScreenIndex(), 1);
    EXPECT_EQ(doc.List().size(), 3u);
    EXPECT_EQ(e.window->findChild<QLabel*>("statusPane1")->text(), "Lobby[2]");
    EXPECT_TRUE(e.window->windowTitle().contains("Lobby[2]"));
    // The chooser above the tree switches back; the edits of the other screen were kept.
    auto* chooser = e.window->findChild<QComboBox*>("screenChooser");
    // Two screens give two chooser entries.
    ASSERT_EQ(chooser->count(), 2);
    e.window->tree().setCurrentItem(e.window->tree().nodeOf(0));
    e.window->action(MainCommand::AddItem)->trigger(); // a second program on screen 2
    chooser->setCurrentIndex(0);
    // Switching back saves screen 2's playbill: its 3 elements plus the added program with a
    // window and an item make 6.
    emit chooser->activated(0);
    EXPECT_EQ(doc.CurrentScreenIndex(), 0);
    EXPECT_EQ(doc.List().size(), 9u);
    EXPECT_EQ(e.window->tree().topLevelItemCount(), 2);
    EXPECT_NE(e.window->findChild<QLabel*>("statusPane1")->text(), "Lobby[2]");
    EXPECT_EQ(savedList(e.dir / "data/work/av0002.ldt").size(), 6u);
}

TEST(MainWindowStart, ANewScreenTableFromTheScreenManagerIsApplied) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    CScreenConfig table;
    // Copies the window's screen table and appends a 64 x 32 screen numbered 7, as the screen
    // manager would hand it back.
    table.CopyFrom(e.window->document().Screens(), true);
    tagScreenInfo info = table.Screen(0);
    info.NUMBER = 7;
    info.WIDTH = 64;
    info.HEIGHT = 32;
    std::snprintf(info.SCRNAME, sizeof info.SCRNAME, "Door");
    ASSERT_TRUE(table.Append(info, table.Comm(0)));
    // The second argument makes index 1, the new screen, current, and that screen gets a new
    // playbill.
    e.window->applyScreens(table, 1);
    CPrgListDoc& doc = e.window->document();
    EXPECT_EQ(doc.CurrentScreenIndex(), 1);
    EXPECT_EQ(doc.List().size(), 3u); // a new playbill for the new screen
    EXPECT_EQ(e.window->findChild<QLabel*>("statusPane1")->text(), "Door[7]");
    EXPECT_EQ(e.window->findChild<QComboBox*>("screenChooser")->count(), 2);
    // The preview window resizes to the new screen at 100% zoom.
    EXPECT_EQ(e.window->previewWindow()->size(), QSize(64, 32));
    CScreenData saved;
    // The applied table is saved to screen.cfg with both screens.
    saved.Load((e.data() / "screen.cfg").string(), false);
    EXPECT_EQ(saved.Count(), 2);
    // The first screen's playbill is still there.
    EXPECT_EQ(savedList(e.working()).size(), 9u);
}

TEST(MainWindowStart, LanguageChosenInTheDialogIsUsedAndStored) {
    Editor e;
    makeDemoData(e.data());
    // appDir points at a folder holding a language file for 2052 that has two text entries.
    e.appDir = e.dir / "app";
    fs::create_directories(e.appDir / "language");
    writeFile(e.appDir / "language/lang2052.txt",
              "[Texts]\n317=LUMIVOX_060200\n1645=Automatische Aufgaben\n");
    e.open();
    // Picks the second chooser entry, the file's language, between Auto and English.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->comboBoxItems().size(), 3); // Auto, the file's language, English
        dlg->setTextValue(dlg->comboBoxItems().at(1));
        dlg->accept();
    });
    e.window->action(MainCommand::Language)->trigger();
    EXPECT_EQ(e.shell->languages().current(), 2052);
    // The choice is stored in the profile, and the auto-task dialog then takes its title from the
    // language file.
    EXPECT_EQ(e.shell->profile().GetProfileInt("Settings", "Language", 0), 2052);
    EXPECT_EQ(modalTitleOf([&] { e.window->action(MainCommand::AutoTask)->trigger(); }),
              "Automatische Aufgaben");
}

TEST(MainWindowStart, ScreenSwitchOpensTheChosenScreen) {
    Editor e;
    makeDemoData(e.data());
    // /s9 names a screen that does not exist, so the first screen opens with the demo playbill.
    e.open({"/s9"});
    EXPECT_EQ(e.window->document().CurrentScreenIndex(), 0);
    EXPECT_EQ(e.window->document().List().size(), 9u);
}

} // namespace
} // namespace lumivo::test

namespace lumivo::test {
namespace {

// Lists non-separator actions by text and marks disabled ones with " (off)".
QStringList entries(QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) out << a->text() + (a->isEnabled() ? "" : " (off)");
    return out;
}

TEST(MainWindowTree, ContextMenuLeavesOutWhatIsNotAvailable) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    PlaybillTree& tree = e.window->tree();
    struct Case {
        int node;
        QStringList want;
    };
    // Entries expected for each node; commands that are not available are left out rather than
    // shown disabled.
    const Case cases[] = {
        {0, {"Add program", "Add window", "Add play items ...", "Delete", "Move down"}},
        {4, {"Add window", "Add play item", "Add play items ...", "Delete", "Move up"}},
        {5, {"Add play item", "Add play items ..."}}, // a window's only item
    };
    for (const Case& c : cases) {
        tree.setCurrentItem(tree.nodeOf(c.node));
        QMenu menu;
        e.window->fillContextMenu(menu);
        EXPECT_EQ(entries(menu), c.want) << c.node;
    }
    // While the playbill plays, only "Add play items ..." stays, unavailable.
    tree.setCurrentItem(tree.nodeOf(0));
    e.window->action(MainCommand::Preview)->trigger();
    QMenu menu;
    e.window->fillContextMenu(menu);
    // While the playbill plays, only "Add play items ..." remains, and it is disabled.
    EXPECT_EQ(entries(menu), QStringList({"Add play items ... (off)"}));
    // The entries run the commands.
    e.window->action(MainCommand::Stop)->trigger();
    tree.setCurrentItem(tree.nodeOf(4));
    QMenu edit;
    e.window->fillContextMenu(edit);
    edit.actions().at(0)->trigger(); // "Add window" after this window's items
    // The demo has three windows, so one more gives four.
    EXPECT_EQ(countLevel(savedList(e.working()), LEVEL_AREA), 4);
}

TEST(MainWindowTree, DroppingAProgramOntoItsSiblingMovesIt) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    PlaybillTree& tree = e.window->tree();
    // Qt carries the drag; where it lands is the tree's business.
    auto drop = [&](int from, int onto) { return tree.moveOnto(from, onto); };
    EXPECT_TRUE(drop(6, 0)); // the second program onto the first
    PlayList saved = savedList(e.working());
    ASSERT_EQ(saved.size(), 9u);
    EXPECT_EQ(saved[0].level, LEVEL_PROGRAM);
    EXPECT_EQ(saved[3].level, LEVEL_PROGRAM); // the one-window program now comes first
    // After the move, the first program node is the one-window program.
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
    // A window onto a node of another program: not a sibling, nothing moves.
    EXPECT_FALSE(drop(1, 5));
    EXPECT_EQ(savedList(e.working()).size(), 9u);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 2);
}

TEST(MainWindowLayout, HidingTheEditorKeepsTheToolBarAndShowingGivesTheSizeBack) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.window->resize(800, 500);
    QApplication::processEvents();
    const QSize before = e.window->size();
    e.window->action(MainCommand::ShowEditor)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(e.window->centralWidget()->isVisible());
    // Hiding the central widget shrinks the window while the tool bar stays.
    EXPECT_LT(e.window->height(), before.height());
    // The window is moved while the editor is hidden; showing it again restores the earlier size.
    e.window->move(30, 40);
    e.window->action(MainCommand::ShowEditor)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(e.window->size(), before);
    EXPECT_TRUE(e.window->centralWidget()->isVisible());
}

TEST(MainWindowLayout, PositionsAreStoredAtExit) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    e.window->move(150, 120);
    e.window->previewWindow()->move(600, 70);
    QApplication::processEvents();
    // geometry() excludes the window frame; its top-left is what must be stored.
    const QPoint main = e.window->geometry().topLeft();
    e.window->close();
    SettingsFile s(e.data() / "Lumivox.ini");
    EXPECT_EQ(s.Get(setting::kMainWindowLeft), main.x());
    EXPECT_EQ(s.Get(setting::kMainWindowTop), main.y());
    // The preview window's position is stored exactly as it was moved.
    EXPECT_EQ(s.Get(setting::kPreviewWindowLeft), 600);
    EXPECT_EQ(s.Get(setting::kPreviewWindowTop), 70);
}

TEST(MainWindowOptions, OkAppliesZoomAndWritesTheSettings) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    // Sets align index 0 and zoom index 2 in the options dialog, then accepts it.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(dlg->objectName(), "optionsDialog");
        dlg->findChild<QComboBox*>("previewAlign")->setCurrentIndex(0);
        dlg->findChild<QComboBox*>("previewZoom")->setCurrentIndex(2);
        dlg->accept();
    });
    e.window->action(MainCommand::Option)->trigger();
    // Stored zoom index 2 is applied as zoom 3, so index n means n + 1 times, just as index 0
    // means 100%.
    EXPECT_EQ(e.window->previewWindow()->zoom(), 3);
    SettingsFile s(e.data() / "Lumivox.ini");
    EXPECT_EQ(s.Get(setting::kPreviewZoom), 2);
    EXPECT_EQ(s.Get(setting::kPreviewAlign), 0);
    EXPECT_EQ(s.Get(setting::kShutdownTime), 5888); // every value written, defaults included
    EXPECT_TRUE(s.ini().get("CUSTOM", "Convert Video").has_value());
}

TEST(MainWindowOptions, DialogShowsAndGivesBackEveryValue) {
    app();
    OptionValues v;
    v.minimizeToTray = true;
    v.previewAlign = 4;
    v.previewTopmost = true;
    v.hidePreviewAtStart = true;
    v.previewZoom = 2;
    v.defaultTextMode = 0;
    v.defaultTextSize = 3;
    v.defaultEffect = 17;
    v.defaultClockFormat = 5;
    v.extendedAsciiName = "Latin";
    v.oneButtonSend = true;
    v.packProgramFiles = true;
    v.convertVideo = false;
    v.autoShutdown = true;
    v.shutdownTime = ShutdownTimeValue(22, 59);
    OptionsDialog dlg(v);
    // Every field set away from its default comes back from the dialog unchanged, and an
    // all-default set does too.
    EXPECT_EQ(dlg.values(), v);
    EXPECT_EQ(OptionsDialog(OptionValues{}).values(), OptionValues{});
}

} // namespace
} // namespace lumivo::test
