/*
 * Drives the screen-manager dialog through its buttons and checks the screen table it edits, the
 * rows it lists and the messages it shows. A ModalDriver is given its answers before the click
 * that opens a prompt: passwords, message-box acknowledgements and `then` steps that act on a
 * nested dialog. The driver records each message's text, title and icon, and tests expect its
 * `unexpected()` list to stay empty. Context gives every table the same path and screen password,
 * so tests can check that import and export leave the path alone. The ScreenFiles fixture swaps
 * the file chooser for one the test controls.
 */
#include "dialog_driver.h"
#include "read_only_folder.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/screen_editor_dialog.h"
#include "ui/dialogs/screen_manager_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::ModalDriver;

// Expected message texts, compared exactly against what the driver recorded.
const QString kIncorrect = QStringLiteral("Password incorrect");
const QString kDuplicate = QStringLiteral("Kestrel screen ID duplicate, can't save.");
const QString kGprs = QStringLiteral("There is GPRS setting without DTU ID, can't save.");

// TYPE follows the model: 0x6200 gives 7 and any other model gives 6. NUMBER is narrowed to 8
// bits, so any number above 255 would wrap.
tagScreenInfo Screen(int number, std::uint16_t model = 0x5200) {
    tagScreenInfo s;
    s.NUMBER = static_cast<std::uint8_t>(number);
    s.MODEL = model;
    s.TYPE = model == 0x6200 ? 7 : 6;
    return s;
}

// Every screen gets a default tagCommInfo, and `current` is the row the dialog selects when it
// opens. The fixed path lets tests prove that import and export keep it.
ui::ScreenManagerContext Context(std::initializer_list<int> numbers, int current = 0) {
    ui::ScreenManagerContext ctx;
    for (int n : numbers)
        ctx.table.Append(Screen(n), tagCommInfo{});
    ctx.table.SetPath("/data/screen.cfg");
    ctx.current = current;
    // Typing "38215" at a password prompt unlocks the dialog.
    ctx.screenPassword = MakePasswordRecord("38215", 40);
    return ctx;
}

// Lists the screen IDs in table order, which is the form most assertions compare.
std::vector<int> Numbers(const CScreenData& t) {
    std::vector<int> out;
    for (int i = 0; i < t.Count(); ++i)
        out.push_back(t.Screen(i).NUMBER);
    return out;
}

QString Cell(ui::ScreenManagerDialog& d, int row, int column) {
    return d.list()->topLevelItem(row)->text(column);
}

// A screen with no name is shown as its model name plus "[ID]", so row 1 reads "Kestrel-F[4]". A
// default tagCommInfo formats as the COM1 serial text, and a network one as the address, port and
// mask text.
TEST(ScreenManagerDialog, ListColumns) {
    test::app();
    auto ctx = Context({});
    tagScreenInfo s = Screen(3);
    SetFieldText(s.SCRNAME, "Gate");
    tagCommInfo c;
    ctx.table.Append(s, c);
    tagScreenInfo f = Screen(4, 0x6200);
    f.COLOR = 113;
    tagCommInfo net;
    net.commType = kCommNetwork;
    ctx.table.Append(f, net);
    ui::ScreenManagerDialog d(ctx);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("LED screen"));
    const QStringList headers = {"Model", "Name",   "ID",        "Color",         "Gray",
                                 "Width", "Height", "COMM Type", "COMM Parameter"};
    for (int i = 0; i < headers.size(); ++i)
        EXPECT_EQ(d.list()->headerItem()->text(i), headers[i]);
    const QStringList row0 = {"Kestrel-E", "Gate[3]", "3",         "Full color",        "256",
                              "128",       "64",      "RS232/485", "COM1: 115200,N,8,1"};
    const QStringList row1 = {"Kestrel-F",
                              "Kestrel-F[4]",
                              "4",
                              "Mono(256 grayscale)",
                              "256",
                              "128",
                              "64",
                              "Network",
                              "192.168.1.222 : 5200 [255.255.255.255]"};
    for (int i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(Cell(d, 0, i), row0[i]);
        EXPECT_EQ(Cell(d, 1, i), row1[i]);
    }
}

// New asks the password once, opens the editor on a copy of the selected screen with the next
// free ID, and appends what the editor returns.
TEST(ScreenManagerDialog, NewAsksThePasswordOnceAndAppends) {
    ModalDriver driver;
    auto ctx = Context({254, 2}, 0);
    ui::ScreenManagerDialog d(ctx);
    d.show();
    // Both answers are queued before the click: a wrong password, then an acknowledgement of the
    // warning it causes.
    driver.enterPassword(QStringLiteral("00000"));
    driver.answerMessage();
    test::click(d.newButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt"));
    EXPECT_EQ(driver.messages()[0].icon, QMessageBox::Warning);
    // After a wrong password, New adds no screen.
    EXPECT_EQ(d.table().Count(), 2);

    driver.enterPassword(std::nullopt); // cancel: silently refused
    test::click(d.newButton());
    EXPECT_EQ(d.table().Count(), 2);
    // Cancelling the prompt adds no second message, so the count stays at 1.
    EXPECT_EQ(driver.messages().size(), 1u);

    QString title;
    int proposedId = 0;
    // With the right password, New opens the screen editor, and the `then` step runs against it.
    driver.enterPassword(QStringLiteral("38215"));
    driver.then([&](QWidget* w) {
        auto* e = qobject_cast<ui::ScreenEditorDialog*>(w);
        ASSERT_NE(e, nullptr);
        title = e->windowTitle();
        proposedId = e->idBox()->value();
        QTest::keyClicks(e->nameEdit(), QStringLiteral("Copy"));
        test::click(test::okButton(e));
    });
    test::click(d.newButton());
    EXPECT_EQ(title, QStringLiteral("Screen editor => New screen"));
    EXPECT_EQ(proposedId, 1); // after 254 comes 1 when it is free
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{254, 2, 1}));
    EXPECT_EQ(FieldText(d.table().Screen(2).SCRNAME), "Copy");
    // The appended screen becomes the selection, at row 2.
    EXPECT_EQ(d.selectedRow(), 2);

    // Unlocked now: Edit opens the editor straight away.
    driver.then([](QWidget* w) {
        auto* e = qobject_cast<ui::ScreenEditorDialog*>(w);
        ASSERT_NE(e, nullptr);
        // selectAll makes the typed "77" replace the proposed ID instead of being appended to it.
        e->idBox()->selectAll();
        QTest::keyClicks(e->idBox(), QStringLiteral("77"));
        test::click(test::okButton(e));
    });
    // No password is queued here. Edit acts on the selected row 2, so that screen's ID becomes 77.
    test::click(d.editButton());
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{254, 2, 77}));
    EXPECT_EQ(Cell(d, 2, 2), QStringLiteral("77"));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(driver.allStepsRun());
}

// Only a message answer is queued, with no password. So the screen limit must be checked before
// any password prompt. IDs cycle through 1..254 via i % 254 + 1, so the full table also holds
// duplicate IDs.
TEST(ScreenManagerDialog, FullTableRefusesNewBeforeAnyPassword) {
    ModalDriver driver;
    ui::ScreenManagerContext ctx;
    for (int i = 0; i < kMaxScreens; ++i)
        ctx.table.Append(Screen(i % 254 + 1), tagCommInfo{});
    ui::ScreenManagerDialog d(ctx);
    d.show();
    driver.answerMessage();
    test::click(d.newButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("You can define maxinum 520 LED screens."));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt"));
    EXPECT_EQ(d.table().Count(), kMaxScreens);
    EXPECT_TRUE(driver.unexpected().empty());
}

// The selection starts on row 1, so both move buttons start enabled.
TEST(ScreenManagerDialog, DeleteKeepsTheRowAndMovesFollowTheButtons) {
    ModalDriver driver;
    auto ctx = Context({1, 2, 3}, 1);
    ui::ScreenManagerDialog d(ctx);
    d.show();
    EXPECT_EQ(d.selectedRow(), 1);
    EXPECT_TRUE(d.upButton()->isEnabled());
    EXPECT_TRUE(d.downButton()->isEnabled());
    // Down swaps the selected row with the row below it, and the selection moves with it: {1,2,3}
    // becomes {1,3,2} with row 2 selected, the last row, which disables Down.
    test::click(d.downButton());
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(d.selectedRow(), 2);
    EXPECT_FALSE(d.downButton()->isEnabled());
    // Two Ups carry ID 2 from row 2 to row 0: {1,3,2} becomes {1,2,3}, then {2,1,3}. Row 0
    // disables Up.
    test::click(d.upButton());
    test::click(d.upButton());
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{2, 1, 3}));
    EXPECT_FALSE(d.upButton()->isEnabled());

    // A single password covers all three deletes, and no confirmation message is queued or raised.
    driver.enterPassword(QStringLiteral("38215"));
    test::click(d.deleteButton()); // row 0
    // Deleting row 0 leaves the selection at row 0, which now holds ID 1.
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{1, 3}));
    EXPECT_EQ(d.selectedRow(), 0);
    d.list()->setCurrentItem(d.list()->topLevelItem(1));
    test::click(d.deleteButton()); // the last row: the new last row is selected
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{1}));
    EXPECT_EQ(d.selectedRow(), 0);
    // Once the table is empty, Edit, Delete and Export have no row to act on and are disabled.
    test::click(d.deleteButton());
    EXPECT_EQ(d.table().Count(), 0);
    EXPECT_FALSE(d.editButton()->isEnabled());
    EXPECT_FALSE(d.deleteButton()->isEnabled());
    EXPECT_FALSE(d.exportButton()->isEnabled());
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST(ScreenManagerDialog, OkIsRefusedForDuplicatesAcrossFamiliesAndMissingDtuIds) {
    ModalDriver driver;
    auto ctx = Context({5});
    // ID 5 with the other model still counts as a duplicate of the first screen 5.
    ctx.table.Append(Screen(5, 0x6200), tagCommInfo{});
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        ui::ScreenManagerDialog d(ctx);
        d.show();
        driver.answerMessage();
        test::click(test::okButton(&d));
        // After a refused OK, the dialog stays open.
        EXPECT_TRUE(d.isVisible());
    }
    auto gprs = Context({1, 2});
    // Row 1 becomes GPRS-over-DTU with no DTU ID. The IDs are unique here, so only the DTU check
    // refuses OK.
    gprs.table.Comm(1).commType = kCommGprsDtu;
    {
        ui::ScreenManagerDialog d(gprs);
        d.show();
        driver.answerMessage();
        test::click(test::okButton(&d));
        EXPECT_TRUE(d.isVisible());
    }
    ASSERT_EQ(driver.messages().size(), 2u);
    EXPECT_EQ(driver.messages()[0].text, kDuplicate);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Duplicate ID"));
    EXPECT_EQ(driver.messages()[1].text, kGprs);
    EXPECT_EQ(driver.messages()[1].title, QStringLiteral("Prompt"));
}

TEST(ScreenManagerDialog, RunReturnsTheAcceptedTableAndSelection) {
    ModalDriver driver;
    auto ctx = Context({1, 2}, 0);
    // runScreenManager runs the dialog modally, so its steps must be queued before the call. It
    // returns true on OK and writes the table and selection back into ctx.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenManagerDialog*>(w);
        ASSERT_NE(d, nullptr);
        test::click(d->downButton());
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenManager(nullptr, ctx));
    EXPECT_EQ(Numbers(ctx.table), (std::vector<int>{2, 1}));
    // The selection followed the moved screen from row 0 to row 1.
    EXPECT_EQ(ctx.current, 1);
    EXPECT_EQ(ctx.table.Path(), "/data/screen.cfg");

    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenManagerDialog*>(w);
        test::click(d->upButton());
        // Cancel returns false and leaves ctx as the first run left it.
        test::click(test::cancelButton(d));
    });
    EXPECT_FALSE(ui::runScreenManager(nullptr, ctx));
    EXPECT_EQ(Numbers(ctx.table), (std::vector<int>{2, 1}));
}

class ScreenFiles : public ::testing::Test {
protected:
    ui::ScreenManagerContext withChooser(std::initializer_list<int> numbers) {
        auto ctx = Context(numbers);
        // The chooser ignores the mode, records each filter and returns chosen_ as it is at call
        // time. So each test sets chosen_ before clicking.
        ctx.services.chooseFile = [this](QWidget*, ui::FileMode, const QString& filter) {
            filters_.push_back(filter);
            return chosen_;
        };
        return ctx;
    }
    test::TempDir dir_;
    QString chosen_;
    std::vector<QString> filters_;
};

TEST_F(ScreenFiles, ImportReplacesTheTableOnlyWithScreens) {
    ModalDriver driver;
    CScreenData source;
    source.Append(Screen(11), tagCommInfo{});
    source.Append(Screen(12), tagCommInfo{});
    ASSERT_TRUE(source.Save((dir_ / "two.screens").string()));
    // Going by the expected message, this file defines no screen for import to take.
    test::writeFile(dir_ / "damaged.screens", "[SCREEN]\r\nTYPE=3\r\n[/SCREEN]\r\n\x01\x02garbage");

    auto ctx = withChooser({1, 2, 3});
    ui::ScreenManagerDialog d(ctx);
    d.show();
    chosen_ = QString::fromStdString((dir_ / "damaged.screens").string());
    driver.enterPassword(QStringLiteral("38215"));
    driver.answerMessage();
    // The first import asks for the password, then reports the empty file and leaves the table
    // unchanged.
    test::click(d.importButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text,
              QStringLiteral("No any LED screen is defined in the file!"));
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(filters_.back(), QStringLiteral("Screen definition files (*.screens)"));

    chosen_ = QString::fromStdString((dir_ / "two.screens").string());
    test::click(d.importButton()); // unlocked: no password any more
    // Import replaces the whole table rather than appending to it, and it selects row 0.
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{11, 12}));
    EXPECT_EQ(d.selectedRow(), 0);
    EXPECT_EQ(d.table().Path(), "/data/screen.cfg");
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST_F(ScreenFiles, ExportKeepsTheTablesPathAndReportsFailure) {
    ModalDriver driver;
    auto ctx = withChooser({4, 5});
    ui::ScreenManagerDialog d(ctx);
    d.show();
    chosen_ = QString::fromStdString((dir_ / "out.screens").string());
    test::click(d.exportButton());
    CScreenData back;
    back.Load((dir_ / "out.screens").string(), false);
    EXPECT_EQ(Numbers(back), (std::vector<int>{4, 5}));
    // Export writes a copy and does not take the exported file as the table's path.
    EXPECT_EQ(d.table().Path(), "/data/screen.cfg");
    // A successful export shows no message.
    EXPECT_TRUE(driver.messages().empty());

    std::filesystem::create_directory(dir_ / "locked");
    test::ReadOnlyFolder locked(dir_ / "locked");
    // The failure case needs a folder that really refuses writes. Where that cannot be arranged,
    // the rest of the test is skipped.
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    chosen_ = QString::fromStdString((dir_ / "locked" / "out.screens").string());
    driver.answerMessage();
    test::click(d.exportButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_TRUE(driver.messages()[0].text.startsWith(QStringLiteral("Failed")));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    // The failed export leaves no partial file behind and does not change the table.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "locked" / "out.screens"));
    EXPECT_EQ(Numbers(d.table()), (std::vector<int>{4, 5}));
}

TEST(ScreenManagerDialog, KeyboardReachesTheButtons) {
    test::app();
    auto ctx = Context({1, 2});
    ui::ScreenManagerDialog d(ctx);
    d.show();
    QApplication::setActiveWindow(&d);
    // The selection is row 0, so Up is disabled and cannot take focus. That is why it is absent
    // from the list checked below.
    d.list()->setFocus();
    std::vector<QWidget*> seen;
    // The focus widget is recorded before each of 20 Tabs, enough to pass every control at least
    // once.
    for (int i = 0; i < 20; ++i) {
        seen.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{d.list(), d.newButton(), d.editButton(), d.deleteButton(),
                                         d.downButton(), d.importButton(), d.exportButton()})
        EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end())
            << w->metaObject()->className();
    // Mnemonics: Alt+D deletes after the password.
    ModalDriver driver;
    // Alt+D presses Delete on row 0, which asks for the password. The table should then drop from
    // 2 screens to 1.
    driver.enterPassword(QStringLiteral("38215"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(d.windowHandle(), Qt::Key_D, Qt::AltModifier);
    // The mnemonic clicks the button after its press animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.table().Count() == 1; }, 10000));
    EXPECT_TRUE(driver.allStepsRun());
}

} // namespace
} // namespace lumivo
