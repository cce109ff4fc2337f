// Import and export of playbills, import into several screens, "New program" and "Copy from
// program", driven through their widgets on real working files.
#include "base/ini_store.h"
#include "doc_ui_fixture.h"
#include "playbill/document/list_structure.h"
#include "playbill/playbill_file.h"
#include "read_only_folder.h"
#include "ui/docdialogs/playbill_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::DocUi;
using test::ScreenSpec;

// The exact text shown when a playbill or program file was made for a screen whose properties
// differ from the current one; import and program-file load both expect it.
const QString kGeometry = QStringLiteral(
    "Fail to import for the screen properties recorded in playbill \nis different from "
    "current LED screen!");

// A radio button reacts only on its circle and its text, not on the rest of its width.
void clickRadio(QRadioButton* button) {
    // A click on a disabled button would do nothing and the test would only fail later, so this
    // stops at the cause.
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The chooser: the file typed into the path field, "To multiple screens" as asked, then OK.
test::ModalDriver::Step chooseImport(const std::string& path, bool multiple) {
    // Path and flag are captured by value, so the step stays valid after the caller's locals are
    // gone. OK starts disabled until a path is typed, and typing fills the file information from
    // the file's recorded screen.
    return [path, multiple](QWidget* w) {
        auto* d = qobject_cast<ui::ImportPlaybillDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Import playbill"));
        EXPECT_FALSE(d->ok()->isEnabled());
        d->pathField()->setText(QString::fromStdString(path));
        EXPECT_TRUE(d->fileInfo()->text().startsWith(QStringLiteral("128 x 64 (w x h)\nKestrel-E")))
            << d->fileInfo()->text().toStdString();
        if (multiple) click(d->multiple());
        click(d->ok());
    };
}

// Export writes both the playbill and its schedule to the chosen path. The document keeps its
// working-file path and is not marked modified.
TEST(PlaybillDialogs, ExportWritesPlaybillAndScheduleAndKeepsTheDocumentPath) {
    DocUi ui;
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    test::giveSchedule(*ui.doc, "11");
    const std::string out = (ui.dir / "out.lpl").string();
    ui.chooseNext(QString::fromStdString(out));
    test::ModalDriver driver;
    ASSERT_TRUE(ui::runExportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(ui.chooserTitles(), (std::vector<QString>{QStringLiteral("Export playbill")}));
    EXPECT_EQ(ui.doc->Path(), ui.working(0));
    EXPECT_FALSE(ui.doc->IsModified());
    PlayList read;
    ASSERT_GE(LoadListFromFile(out, read, nullptr), 0);
    // Two programs, each with one window and one item: the initial program plus the one just
    // added.
    EXPECT_EQ(test::shape(read), "PWIPWI");
    EXPECT_TRUE(fs::exists(SchedulePath(out)));
    EXPECT_TRUE(fs::exists(ui.working(0)));

    // Cancelled: nothing more is written.
    fs::remove(out);
    fs::remove(SchedulePath(out));
    // The chooser queue is empty now, so the chooser returns nothing, the command counts as
    // cancelled and returns false.
    EXPECT_FALSE(ui::runExportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_FALSE(fs::exists(out));
}

// The chosen path is in a locked folder, so export shows one "Failed" error and leaves no file.
// The test is skipped where read-only folders are not enforced.
TEST(PlaybillDialogs, ExportIntoAFolderThatCannotBeWrittenIsReported) {
    DocUi ui;
    fs::create_directories(ui.dir / "locked");
    test::ReadOnlyFolder locked(ui.dir / "locked");
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    ui.chooseNext(QString::fromStdString((ui.dir / "locked" / "out.lpl").string()));
    test::ModalDriver driver;
    driver.answerMessage();
    EXPECT_FALSE(ui::runExportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(driver.messages()[0].text.startsWith(QStringLiteral("Failed")));
    EXPECT_FALSE(fs::exists(ui.dir / "locked" / "out.lpl"));
}

// The imported file's three programs and its schedule both replace the current screen's, and both
// are written to the working files straight away, not only into the document.
TEST(PlaybillDialogs, ImportIntoTheCurrentScreenBringsTheScheduleAlong) {
    DocUi ui;
    const std::string file = (ui.dir / "in.lpl").string();
    test::writePlaybillFor(ScreenSpec{}, file, true);
    test::ModalDriver driver;
    driver.then(chooseImport(file, false));
    ASSERT_TRUE(ui::runImportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIPWIWIPWI");
    EXPECT_EQ(ui.doc->Path(), ui.working(0));
    // "101" is the schedule that writePlaybillFor gives the file when asked for one.
    EXPECT_EQ(test::columns(ui.doc->Schedule()), "101");
    // Both landed in the working files at once.
    PlayList read;
    ASSERT_GE(LoadListFromFile(ui.working(0), read, nullptr), 0);
    EXPECT_EQ(test::shape(read), "PWIPWIWIPWI");
    PlaySchedule schedule;
    schedule.LoadSchedule(ui.schedule(0));
    EXPECT_EQ(schedule.entryCount(), 1);
}

// The document is saved first, so there is a working file whose bytes can be compared afterwards.
// The file was made for a 64-high screen and this screen is 32 high, so the import is refused.
TEST(PlaybillDialogs, ImportOfAnotherScreensFileIsRefusedAndChangesNothing) {
    DocUi ui({ScreenSpec{.height = 32}});
    ASSERT_TRUE(ui.doc->OnSaveDocument(ui.working(0)));
    const std::string before = test::readFile(ui.working(0));
    const std::string file = (ui.dir / "in.lpl").string();
    test::writePlaybillFor(ScreenSpec{}, file, false);
    test::ModalDriver driver;
    driver.then(chooseImport(file, false));
    driver.answerMessage();
    EXPECT_FALSE(ui::runImportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kGeometry);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");
    EXPECT_EQ(test::readFile(ui.working(0)), before);
}

// The several-screens dialog first refuses a selection that includes screen 3 and writes nothing,
// not even screen 2's file. After screen 3 is deselected, the file goes into the current screen's
// document and into screen 2's working file.
TEST(PlaybillDialogs, ImportIntoSeveralScreens) {
    // Screens 1 and 2 match the file; screen 3 is half as high.
    DocUi ui({ScreenSpec{.number = 1}, ScreenSpec{.number = 2, .name = "Gate"},
              ScreenSpec{.number = 3, .height = 32}});
    const std::string file = (ui.dir / "in.lpl").string();
    test::writePlaybillFor(ScreenSpec{}, file, false);
    test::ModalDriver driver;
    driver.then(chooseImport(file, true));
    driver.then([&](QWidget* w) {
        auto* d = qobject_cast<ui::ImportToScreensDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Import to multiple screens"));
        ASSERT_EQ(d->screens()->count(), 3);
        // The first row is chosen at the start.
        EXPECT_TRUE(d->screens()->item(0)->isSelected());
        EXPECT_TRUE(d->ok()->isEnabled());
        EXPECT_TRUE(d->screenInfo()->text().startsWith(QStringLiteral("128 x 64")));
        // NoUpdate moves the current row without changing the selection, so the information line
        // follows the current row alone.
        d->screens()->setCurrentRow(2, QItemSelectionModel::NoUpdate);
        EXPECT_TRUE(d->screenInfo()->text().startsWith(QStringLiteral("128 x 32")));
        click(d->unselectAllButton());
        EXPECT_FALSE(d->ok()->isEnabled());
        click(d->selectAllButton());
        EXPECT_TRUE(d->ok()->isEnabled());
        click(d->ok()); // refused: screen 3 differs; the message is the next step
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(fs::exists(ui.working(1)));
        d->screens()->item(2)->setSelected(false);
        click(d->ok());
    });
    driver.answerMessage();
    ASSERT_TRUE(ui::runImportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    // Both queued steps ran, so the refusal happened inside the dialog and not as a second run.
    EXPECT_TRUE(driver.allStepsRun());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kGeometry);
    EXPECT_EQ(driver.messages()[0].icon, QMessageBox::Warning);
    // The current screen took the file, screen 2's working file was written for screen 2,
    // screen 3 has none.
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIPWIWIPWI");
    tagScreenInfo written{};
    // PeekScreen reads the screen information stored in the file, which shows screen 2's file was
    // stamped for screen 2.
    ASSERT_TRUE(PeekScreen(ui.working(1), written));
    EXPECT_EQ(written.NUMBER, 2);
    EXPECT_FALSE(fs::exists(ui.working(2)));
}

// When only screen 2 is chosen, the command returns false because the current document took
// nothing, yet screen 2's working file still receives the playbill.
TEST(PlaybillDialogs, ImportIntoOtherScreensOnlyLeavesTheCurrentOne) {
    DocUi ui({ScreenSpec{.number = 1}, ScreenSpec{.number = 2}});
    const std::string file = (ui.dir / "in.lpl").string();
    test::writePlaybillFor(ScreenSpec{}, file, false);
    test::ModalDriver driver;
    driver.then(chooseImport(file, true));
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ImportToScreensDialog*>(w);
        d->screens()->item(0)->setSelected(false);
        d->screens()->item(1)->setSelected(true);
        click(d->ok());
    });
    EXPECT_FALSE(ui::runImportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");
    PlayList read;
    ASSERT_GE(LoadListFromFile(ui.working(1), read, nullptr), 0);
    EXPECT_EQ(test::shape(read), "PWIPWIWIPWI");

    // Cancelling the several-screens dialog writes nothing and imports nothing.
    fs::remove(ui.working(1));
    driver.then(chooseImport(file, true));
    // Cancel in the second dialog, after a valid file was chosen in the first.
    driver.then([](QWidget* w) { click(test::cancelButton(w)); });
    EXPECT_FALSE(ui::runImportPlaybillCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_FALSE(fs::exists(ui.working(1)));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");
}

// The dialog starts on copying and lists the selected program's one window. Switching to new
// windows offers a count of 2, and choosing 3 draws three rectangles. OK appends a program with
// three windows.
TEST(PlaybillDialogs, NewProgramWithThreeNewWindows) {
    DocUi ui;
    ASSERT_TRUE(ui.doc->Select(0));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::NewProgramDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New program"));
        EXPECT_TRUE(d->copyChoice()->isChecked());
        ASSERT_EQ(d->windowList()->count(), 1);
        EXPECT_EQ(d->windowList()->item(0)->text(),
                  QStringLiteral("[1] (   0,    0,  128,   64) w=128, h=64"));
        clickRadio(d->newChoice());
        EXPECT_EQ(d->count()->currentText(), QStringLiteral(" 2"));
        test::choose(d->count(), 3);
        EXPECT_EQ(d->picture()->rects().size(), 3u);
        click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runNewProgramCommand(nullptr, *ui.doc));
    // The new program with three windows follows the existing program with one window.
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIPWIWIWI");
    const auto rects = WindowLayoutOf(ui.doc->List(), 3);
    ASSERT_EQ(rects.size(), 3u);
    // Column boundaries across the 128-wide screen: the first window ends at 40, the second starts
    // there, and the third ends at the screen edge.
    EXPECT_EQ(rects[0].right, 40);
    EXPECT_EQ(rects[1].left, 40);
    EXPECT_EQ(rects[2].right, 128);
    // Elements are P0 W1 I2, then the new program at index 3, which becomes the selection.
    EXPECT_EQ(ui.doc->Selection(), 3);
}

// Program 2 has two windows and program 1 is selected. The first run copies the layout only and
// leaves the settings file unwritten. The second run copies with data and stores that choice. A
// final cancel changes nothing.
TEST(PlaybillDialogs, CopyFromProgramLayoutOnlyAndWithData) {
    DocUi ui;
    const auto ini = ui.dir / "Lumivox.ini";
    IniStore settings(ini);
    // Program 2 gets two windows; program 1 is selected.
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->SetWindowCount(2, nullptr);
    ASSERT_TRUE(ui.doc->Select(0));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromProgramDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy from program"));
        // The second program is offered when the first is selected; the first is refused.
        EXPECT_EQ(d->programs()->currentIndex(), 1);
        EXPECT_EQ(d->windowList()->count(), 2);
        EXPECT_TRUE(d->layoutOnly()->isChecked());
        test::choose(d->programs(), d->programs()->itemText(0));
        // Program 1 is the one being replaced, so choosing it as the source disables OK.
        EXPECT_FALSE(d->ok()->isEnabled());
        test::choose(d->programs(), d->programs()->itemText(1));
        click(d->ok());
    });
    ASSERT_TRUE(ui::runCopyFromProgramCommand(nullptr, *ui.doc, &settings));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIPWIWI");
    EXPECT_FALSE(fs::exists(ini)); // the choice did not change

    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromProgramDialog*>(w);
        clickRadio(d->withData());
        click(d->ok());
    });
    ASSERT_TRUE(ui.doc->Select(0));
    ASSERT_TRUE(ui::runCopyFromProgramCommand(nullptr, *ui.doc, &settings));
    // The with-data choice is stored as 1 under this key once it differs from the default.
    EXPECT_EQ(IniStore(ini).GetInt("CUSTOM", "Program Clone Type", -1), 1);
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIPWIWI");

    // Cancel leaves the list alone.
    const std::string before = test::shape(ui.doc->List());
    driver.then([](QWidget* w) { click(test::cancelButton(w)); });
    EXPECT_FALSE(ui::runCopyFromProgramCommand(nullptr, *ui.doc, &settings));
    EXPECT_EQ(test::shape(ui.doc->List()), before);
}

// Screen 2's working file is saved with two programs, the second with three windows. The dialog
// opens on "Gate[2]". Screen 3 has no working file, so it lists no programs and OK is disabled.
// Copying program 2 replaces the selected program, keeps the selection and marks the document
// modified.
TEST(PlaybillDialogs, CopyProgramFromAnotherScreen) {
    DocUi ui({ScreenSpec{.number = 1}, ScreenSpec{.number = 2, .name = "Gate"},
              ScreenSpec{.number = 3}});
    // Screen 2's working file: two programs, the second with three windows.
    ui.doc->SwitchScreen(1);
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->SetWindowCount(3, nullptr);
    ASSERT_TRUE(ui.doc->SaveWorking());
    ui.doc->SwitchScreen(0);
    ASSERT_TRUE(ui.doc->Select(0));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromScreenDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy program from screen"));
        EXPECT_EQ(d->screens()->currentText(), QStringLiteral("Gate[2]"));
        ASSERT_EQ(d->programs()->count(), 2);
        test::choose(d->programs(), d->programs()->itemText(1));
        EXPECT_EQ(d->windowList()->count(), 3);
        // Screen 3 has no playbill: nothing to copy.
        test::choose(d->screens(), d->screens()->itemText(2));
        EXPECT_EQ(d->programs()->count(), 0);
        EXPECT_FALSE(d->ok()->isEnabled());
        test::choose(d->screens(), QStringLiteral("Gate[2]"));
        test::choose(d->programs(), d->programs()->itemText(1));
        click(d->ok());
    });
    ASSERT_TRUE(ui::runCopyFromScreenCommand(nullptr, *ui.doc));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIWI");
    EXPECT_EQ(ui.doc->Selection(), 0);
    EXPECT_TRUE(ui.doc->IsModified());
}

TEST(PlaybillDialogs, CopyWindowAndPlayItemFromAnotherScreen) {
    DocUi ui({ScreenSpec{.number = 1}, ScreenSpec{.number = 2, .name = "Gate"}});
    // Screen 2: P W I, then P W I W clock.
    ui.doc->SwitchScreen(1);
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->SetWindowCount(2, nullptr);
    // Screen 2's list is P0 W1 I2 P3 W4 I5 W6 I7, so index 7 is the item of the second program's
    // second window, which becomes a clock.
    ASSERT_TRUE(ui.doc->Select(7));
    ASSERT_TRUE(ui.doc->ChangeItemKind(ACT_CLOCK));
    ASSERT_TRUE(ui.doc->SaveWorking());
    ui.doc->SwitchScreen(0);
    ASSERT_EQ(test::shape(ui.doc->List()), "PWI");

    // The play item: program, window and item chosen in their lists.
    ASSERT_TRUE(ui.doc->Select(2));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromScreenDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy play item from screen"));
        EXPECT_EQ(d->screens()->currentText(), QStringLiteral("Gate[2]"));
        ASSERT_NE(d->itemList(), nullptr);
        test::choose(d->programs(), d->programs()->itemText(1));
        ASSERT_EQ(d->windowList()->count(), 2);
        EXPECT_EQ(d->windowList()->currentRow(), 0);
        d->windowList()->setCurrentRow(1);
        // Selecting the window row also highlights that window in the picture.
        EXPECT_EQ(d->picture()->highlighted(), 1);
        ASSERT_EQ(d->itemList()->count(), 1);
        EXPECT_EQ(d->itemList()->currentRow(), 0);
        EXPECT_TRUE(d->ok()->isEnabled());
        click(d->ok());
    });
    ASSERT_TRUE(ui::runCopyFromScreenCommand(nullptr, *ui.doc));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");
    // The item was replaced in place: the shape is unchanged, but element 2 now has the clock's
    // kind.
    EXPECT_EQ(ui.doc->ElementAt(2)->actor.ACTTYPE, ACT_CLOCK);
    EXPECT_EQ(ui.doc->Selection(), 2);

    // The window: this screen's own window cannot replace itself.
    ASSERT_TRUE(ui.doc->Select(1));
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::CopyFromScreenDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy window from screen"));
        EXPECT_EQ(d->itemList(), nullptr);
        test::choose(d->screens(), d->screens()->itemText(0));
        EXPECT_FALSE(d->ok()->isEnabled());
        test::choose(d->screens(), QStringLiteral("Gate[2]"));
        EXPECT_TRUE(d->ok()->isEnabled()); // its first program's window
        click(d->ok());
    });
    ASSERT_TRUE(ui::runCopyFromScreenCommand(nullptr, *ui.doc));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");
    EXPECT_NE(ui.doc->ElementAt(2)->actor.ACTTYPE, ACT_CLOCK); // the window came with its item
}

// With one window and keep checked, nothing would change, so OK starts disabled. A count of 3
// disables keep and starts as columns, with the third window 48 wide. Rows make the third window
// run from 42 to 64, so 64 - 42 = 22 high. OK applies the row layout.
TEST(PlaybillDialogs, WindowLayoutCountAndPlacement) {
    DocUi ui; // 128 x 64
    ASSERT_TRUE(ui.doc->Select(0));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::WindowLayoutDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Window layout"));
        EXPECT_EQ(d->count()->currentText(), QStringLiteral(" 1"));
        EXPECT_TRUE(d->keep()->isChecked());
        EXPECT_FALSE(d->ok()->isEnabled()); // nothing would change
        test::choose(d->count(), QStringLiteral(" 3"));
        EXPECT_FALSE(d->keep()->isEnabled());
        EXPECT_TRUE(d->columns()->isChecked());
        ASSERT_EQ(d->windowList()->count(), 3);
        EXPECT_EQ(d->windowList()->item(2)->text(),
                  QStringLiteral("[3] (  80,    0,  128,   64) w=48, h=64"));
        click(d->rows());
        EXPECT_EQ(d->windowList()->item(2)->text(),
                  QStringLiteral("[3] (   0,   42,  128,   64) w=128, h=22"));
        EXPECT_EQ(d->picture()->rects().size(), 3u);
        click(d->ok());
    });
    ASSERT_TRUE(ui::runWindowLayoutCommand(nullptr, *ui.doc));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIWI");
    // The stored layout equals the row layout helper's result for the same size and count.
    EXPECT_EQ(WindowLayoutOf(ui.doc->List(), 0), RowLayout(128, 64, 3));

    // Cancel leaves the windows alone; a window selected offers no layout.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::WindowLayoutDialog*>(w);
        ASSERT_NE(d, nullptr);
        test::choose(d->count(), QStringLiteral(" 1"));
        click(test::cancelButton(w));
    });
    EXPECT_FALSE(ui::runWindowLayoutCommand(nullptr, *ui.doc));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIWI");
    ASSERT_TRUE(ui.doc->Select(1));
    EXPECT_FALSE(ui::runWindowLayoutCommand(nullptr, *ui.doc));
    // All queued steps ran, which includes the cancel step, and none was needed for the run made
    // with a window selected.
    EXPECT_TRUE(driver.allStepsRun());
}

// The selected second program, with its two windows, is saved alone to a program file. Loading
// that file over the first program replaces it in place. A 32-high screen refuses the file, and
// saving into a locked folder reports "Failed".
TEST(PlaybillDialogs, ProgramFileSaveAndLoad) {
    DocUi ui({ScreenSpec{.number = 1}, ScreenSpec{.number = 2, .height = 32}});
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->SetWindowCount(2, nullptr);
    const std::string file = (ui.dir / "two.lp1").string();
    ui.chooseNext(QString::fromStdString(file));
    test::ModalDriver driver;
    ASSERT_TRUE(ui::runSaveProgramFileCommand(nullptr, *ui.doc, ui.services()));
    PlayList saved;
    ASSERT_GE(LoadListFromFile(file, saved, nullptr), 0);
    // The file holds only the selected program: one program with two windows.
    EXPECT_EQ(test::shape(saved), "PWIWI");

    // The first program takes the file's program in its place.
    ASSERT_TRUE(ui.doc->Select(0));
    ui.chooseNext(QString::fromStdString(file));
    ASSERT_TRUE(ui::runLoadProgramFileCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_EQ(test::shape(ui.doc->List()), "PWIWIPWIWI");

    // A screen of another height refuses it with the geometry message.
    ui.doc->SwitchScreen(1);
    ASSERT_TRUE(ui.doc->Select(0));
    ui.chooseNext(QString::fromStdString(file));
    driver.answerMessage();
    EXPECT_FALSE(ui::runLoadProgramFileCommand(nullptr, *ui.doc, ui.services()));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kGeometry);
    EXPECT_EQ(test::shape(ui.doc->List()), "PWI");

    // A file that cannot be written shows "Failed".
    fs::create_directories(ui.dir / "locked");
    test::ReadOnlyFolder locked(ui.dir / "locked");
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    ui.chooseNext(QString::fromStdString((ui.dir / "locked" / "p.lp1").string()));
    driver.answerMessage();
    EXPECT_FALSE(ui::runSaveProgramFileCommand(nullptr, *ui.doc, ui.services()));
    // Messages accumulate in the driver across runs, so the new one is the second entry.
    ASSERT_EQ(driver.messages().size(), 2u);
    EXPECT_EQ(driver.messages()[1].text, QStringLiteral("Failed"));
}

} // namespace
} // namespace lumivo
