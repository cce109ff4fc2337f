/*
 * Tests the parts editor. It draws, moves and resizes rectangles on the canvas with real mouse
 * events, edits rows and number boxes, and drives the modal run function. It also covers the
 * quick-setting, import and export buttons, using a temporary app folder and a stubbed file
 * chooser. Parts are checked both as tagBLOCK values {x, y, w, h} and as the text the dialog
 * writes, a prefix followed by x,y,w,h; groups. Canvas positions are given in screen pixels and
 * turned into widget points by PixelCentre.
 */
#include "dialog_driver.h"
#include "read_only_folder.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/parts_editor_dialog.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::ModalDriver;

// The widget point in the middle of screen pixel (x, y).
QPoint PixelCentre(ui::PartsCanvas* c, int x, int y) {
    // Averages the widget corners of pixel (x, y) and of pixel (x+1, y+1), so the point lies
    // inside the pixel rather than on its border, whatever the zoom.
    const QPoint a = c->toWidget({x, y});
    const QPoint b = c->toWidget({x + 1, y + 1});
    return (a + b) / 2;
}

// Column 0 of each top-level row, in list order, including any trailing star mark.
QStringList Labels(ui::PartsEditorDialog& d) {
    QStringList out;
    for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
        out << d.list()->topLevelItem(i)->text(0);
    return out;
}

TEST(PartsEditorDialog, DrawMoveAndResizeWithTheMouse) {
    test::app();
    ui::PartsEditorDialog d(64, 32, "p:", {});
    d.show();
    ui::PartsCanvas* c = d.canvas();
    // A canvas no wider than the 64-pixel screen would let neighbouring pixels share widget points
    // and make the pixel positions below ambiguous.
    ASSERT_GT(c->width(), 64);

    QTest::mousePress(c, Qt::LeftButton, {}, PixelCentre(c, 2, 3));
    QTest::mouseMove(c, PixelCentre(c, 6, 5));
    QTest::mouseMove(c, PixelCentre(c, 9, 6));
    QTest::mouseRelease(c, Qt::LeftButton, {}, PixelCentre(c, 9, 6));
    ASSERT_EQ(d.parts().size(), 1u);
    // Press on pixel (2,3) and release on (9,6): both end pixels are included, so w = 9-2+1 = 8
    // and h = 6-3+1 = 4. The intermediate move does not matter.
    EXPECT_EQ(d.parts()[0], (tagBLOCK{2, 3, 8, 4}));
    EXPECT_EQ(d.selectedRow(), 0);
    EXPECT_EQ(d.xBox()->value(), 2);
    EXPECT_EQ(d.wBox()->value(), 8);

    // Drawing backwards gives the same kind of rectangle.
    QTest::mousePress(c, Qt::LeftButton, {}, PixelCentre(c, 60, 30));
    QTest::mouseRelease(c, Qt::LeftButton, {}, PixelCentre(c, 50, 20));
    ASSERT_EQ(d.parts().size(), 2u);
    // Press on (60,30) and release on (50,20): the smaller corner becomes x,y, and the size is
    // 60-50+1 = 11 in each direction.
    EXPECT_EQ(d.parts()[1], (tagBLOCK{50, 20, 11, 11}));
    EXPECT_EQ(d.selectedRow(), 1);

    // A press inside the first part selects it and drags it.
    QTest::mousePress(c, Qt::LeftButton, {}, PixelCentre(c, 4, 4));
    EXPECT_EQ(d.selectedRow(), 0);
    QTest::mouseMove(c, PixelCentre(c, 14, 10));
    QTest::mouseRelease(c, Qt::LeftButton, {}, PixelCentre(c, 14, 10));
    // Dragging from (4,4) to (14,10) moves the part by (10,6), so (2,3) becomes (12,9) and the
    // size stays the same. Column 1 of the row shows the new x.
    EXPECT_EQ(d.parts()[0], (tagBLOCK{12, 9, 8, 4}));
    EXPECT_EQ(d.list()->topLevelItem(0)->text(1), QStringLiteral("12"));

    // Moving stops at the screen's edge.
    QTest::mousePress(c, Qt::LeftButton, {}, PixelCentre(c, 13, 10));
    QTest::mouseRelease(c, Qt::LeftButton, {}, PixelCentre(c, 0, 0));
    // Dragging from (13,10) to (0,0) moves by (-13,-10), which would give (-1,-1); the position is
    // clamped to (0,0).
    EXPECT_EQ(d.parts()[0], (tagBLOCK{0, 0, 8, 4}));

    // The bottom-right corner of the selected part resizes it.
    const QPoint corner = c->toWidget({8, 4}) - QPoint(1, 1);
    QTest::mousePress(c, Qt::LeftButton, {}, corner);
    QTest::mouseMove(c, PixelCentre(c, 11, 5));
    QTest::mouseRelease(c, Qt::LeftButton, {}, PixelCentre(c, 11, 5));
    // The last pixel moves from (7,3) to (11,5), so w = 11+1 = 12 and h = 5+1 = 6.
    EXPECT_EQ(d.parts()[0], (tagBLOCK{0, 0, 12, 6})); // its last pixel follows the mouse
    // The text lists the parts in row order, each group ending in a semicolon.
    EXPECT_EQ(d.partsText(), "p:0,0,12,6;50,20,11,11;");

    // A click on empty screen without dragging draws nothing.
    QTest::mouseClick(c, Qt::LeftButton, {}, PixelCentre(c, 30, 15));
    EXPECT_EQ(d.parts().size(), 2u);
}

TEST(PartsEditorDialog, RowsFieldsAndMarks) {
    test::app();
    ui::PartsEditorDialog d(128, 32, "p:40,0,100,8;0,0,8,8;", {});
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Setting part(s) of screen"));
    // A star marks a part that reaches past the 128 x 32 screen: 40+100 = 140 does, while 0+8 does
    // not.
    EXPECT_EQ(Labels(d), (QStringList{"1*", "2"}));
    test::click(d.newButton());
    EXPECT_EQ(Labels(d), (QStringList{"1*", "2", "3*"}));
    EXPECT_EQ(d.selectedRow(), 2);
    // A new part puts focus in the x box, so the user can type its position at once.
    EXPECT_EQ(d.focusWidget(), d.xBox());
    d.xBox()->selectAll();
    QTest::keyClicks(d.xBox(), QStringLiteral("120"));
    d.wBox()->selectAll();
    QTest::keyClicks(d.wBox(), QStringLiteral("8"));
    d.hBox()->selectAll();
    QTest::keyClicks(d.hBox(), QStringLiteral("8"));
    // With x 120 and w 8, the part ends at 128, exactly the screen's edge, so the star goes.
    EXPECT_EQ(Labels(d), (QStringList{"1*", "2", "3"}));
    d.list()->setCurrentItem(d.list()->topLevelItem(1));
    test::click(d.deleteButton());
    EXPECT_EQ(Labels(d), (QStringList{"1*", "2"}));
    // A part that does not fit is still written.
    EXPECT_EQ(d.partsText(), "p:40,0,100,8;120,0,8,8;");

    // The driver serves the editor that runPartsEditor opens. The first row is selected on
    // opening, so Delete then OK returns only the second part. Cancel returns nullopt.
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* p = qobject_cast<ui::PartsEditorDialog*>(w);
        ASSERT_NE(p, nullptr);
        test::click(p->deleteButton());
        test::click(test::okButton(p));
    });
    EXPECT_EQ(ui::runPartsEditor(nullptr, 128, 32, "p:1,1,2,2;3,3,4,4;", {}),
              std::optional<std::string>("p:3,3,4,4;"));
    driver.then([](QWidget* w) { test::click(test::cancelButton(w)); });
    EXPECT_EQ(ui::runPartsEditor(nullptr, 128, 32, "p:1,1,2,2;", {}), std::nullopt);
}

class PartsFiles : public ::testing::Test {
protected:
    // The chooser returns whatever chosen_ holds at the moment of the call, so each test sets
    // chosen_ before clicking a button.
    ui::DialogServices services() {
        ui::DialogServices s;
        s.appFolder = dir_.path();
        s.chooseFile = [this](QWidget*, ui::FileMode, const QString&) { return chosen_; };
        return s;
    }
    test::TempDir dir_;
    QString chosen_;
};

TEST_F(PartsFiles, QuickSetting) {
    ModalDriver driver;
    struct Case {
        int width, height;
        std::string presets;
        std::string want; // empty: "None"
    };
    // Without presets, 64 x 32 gives four 16 x 8 corner parts. The preset line for 64,32 gives 8 x
    // 4 parts in the top corners and 4 x 2 parts in the bottom corners (56 = 64-8, 30 = 32-2, 60 =
    // 64-4). The other two cases find nothing.
    const Case cases[] = {
        {64, 32, "", "p:0,0,16,8;48,0,16,8;0,24,16,8;48,24,16,8;"},
        {64, 32, "=64,32:8,4;4,2\r\n", "p:0,0,8,4;56,0,8,4;0,30,4,2;60,30,4,2;"},
        {16, 16, "", ""},
        {24, 40, "junk\r\n=24,40:2,2;0,0\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The presets file is rewritten before each dialog is built, so no case sees another
        // case's presets.
        test::writeFile(dir_ / "default.parts", c.presets);
        ui::PartsEditorDialog d(c.width, c.height, "p:1,1,1,1;", services());
        d.show();
        // The answer must be queued before the click, because the "None" box opens and blocks
        // inside the click.
        if (c.want.empty()) driver.answerMessage();
        test::click(d.quickButton());
        if (c.want.empty()) {
            EXPECT_EQ(driver.messages().back().text, QStringLiteral("None"));
            EXPECT_EQ(driver.messages().back().title, QStringLiteral("Prompt"));
            EXPECT_EQ(d.partsText(), "p:1,1,1,1;");
        } else {
            EXPECT_EQ(d.partsText(), c.want);
        }
    }
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST_F(PartsFiles, ImportAndExport) {
    ModalDriver driver;
    ui::PartsEditorDialog d(128, 64, "p:0,0,8,8;", services());
    d.show();
    test::writeFile(dir_ / "parts.txt", "p:1,2,3,4;5,6,7,8;\r\nsecond line p:9,9,9,9;\r\n");
    test::writeFile(dir_ / "none.txt", "no parts here\r\n");

    // A missing file reports "Failed" and a file without parts reports "None"; neither changes the
    // parts.
    chosen_ = QString::fromStdString((dir_ / "missing.txt").string());
    driver.answerMessage();
    test::click(d.importButton());
    chosen_ = QString::fromStdString((dir_ / "none.txt").string());
    driver.answerMessage();
    test::click(d.importButton());
    ASSERT_EQ(driver.messages().size(), 2u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("Failed"));
    EXPECT_EQ(driver.messages()[1].text, QStringLiteral("None"));
    EXPECT_EQ(d.partsText(), "p:0,0,8,8;");

    chosen_ = QString::fromStdString((dir_ / "parts.txt").string());
    // Only the first line's parts are taken; the p: group on the second line is ignored.
    test::click(d.importButton());
    EXPECT_EQ(d.partsText(), "p:1,2,3,4;5,6,7,8;");

    chosen_ = QString::fromStdString((dir_ / "out.txt").string());
    test::click(d.exportButton());
    // Export writes the parts text followed by CRLF.
    EXPECT_EQ(test::readFile(dir_ / "out.txt"), "p:1,2,3,4;5,6,7,8;\r\n");

    std::filesystem::create_directory(dir_ / "locked");
    test::ReadOnlyFolder locked(dir_ / "locked");
    // The read-only folder is set up only after the earlier checks have run, so a skip here loses
    // just the locked-export check.
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    chosen_ = QString::fromStdString((dir_ / "locked" / "out.txt").string());
    driver.answerMessage();
    test::click(d.exportButton());
    EXPECT_EQ(driver.messages().back().text, QStringLiteral("Failed"));
    EXPECT_TRUE(driver.unexpected().empty());
}

} // namespace
} // namespace lumivo
