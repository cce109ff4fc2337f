// The font setting dialog through its widgets: its questions, "Auto detect", the missing-file
// check, and the command that stores the current screen's values in the screen file.
#include "base/data_paths.h"
#include "doc_ui_fixture.h"
#include "read_only_folder.h"
#include "ui/dialogs/font_setting_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::click;

// A controller's reply to the font information request, or none.
class ReplyReader final : public FontInfoReader {
public:
    // Hands back the same reply on every call; nullopt models a controller that does not answer.
    explicit ReplyReader(std::optional<std::vector<uint8_t>> reply) : reply_(std::move(reply)) {}
    std::optional<std::vector<uint8_t>> readFontInfo() override { return reply_; }

private:
    std::optional<std::vector<uint8_t>> reply_;
};

// Clears ASCII and extended size boxes 0 to 7, so a test starts from empty masks and checks only
// the boxes it needs.
void uncheckAll(ui::FontSettingDialog* d) {
    for (int i = 0; i < 8; ++i) {
        d->ascSize(i)->setChecked(false);
        d->extSize(i)->setChecked(false);
    }
}

// With both masks empty, OK asks whether to continue, and No keeps the dialog open. With only an
// extended size checked, it asks about ASCII sizes instead. Cancel then returns no result.
TEST(FontSettingDialog, EmptyMasksAskAndNoKeepsTheDialogOpen) {
    test::TempDir fonts;
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::FontSettingDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Font setting"));
        // No reader is passed to runFontSetting here, so no auto detect button is offered; the
        // AutoDetect test passes a reader and gets one.
        EXPECT_EQ(d->autoDetectButton(), nullptr);
        uncheckAll(d);
        click(d->ok()); // asks; No
        EXPECT_TRUE(d->isVisible());
        d->extSize(2)->setChecked(true);
        click(d->ok()); // asks; No
        EXPECT_TRUE(d->isVisible());
        click(test::cancelButton(w));
    });
    // Two answers queued in the order the two questions appear.
    driver.answerMessage(QMessageBox::No);
    driver.answerMessage(QMessageBox::No);
    ui::DocDialogServices s;
    s.fontFolder = fonts.path();
    EXPECT_FALSE(ui::runFontSetting(nullptr, {1, 29, 28}, s, nullptr));
    ASSERT_EQ(driver.messages().size(), 2u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("No any font size is valid, continue?"));
    EXPECT_EQ(driver.messages()[0].icon, QMessageBox::Question);
    EXPECT_EQ(driver.messages()[1].text,
              QStringLiteral("No any ASCII font size is valid, continue?"));
}

// Only asc.fmd exists. With ASCII chosen and the default boxes, OK lists the missing extended
// files in a warning and stays open. After unchecking everything but ASCII box 2, the check passes
// and the result is returned.
TEST(FontSettingDialog, MissingFilesAreListedAndTheDialogStays) {
    test::TempDir fonts;
    test::writeFile(fonts / "asc.fmd", std::string(8000, '\0'));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::FontSettingDialog*>(w);
        test::choose(d->charset(), QStringLiteral("ASCII"));
        click(d->ok()); // the error is the next step
        EXPECT_TRUE(d->isVisible());
        // Without the extended sizes the check passes.
        uncheckAll(d);
        d->ascSize(2)->setChecked(true);
        click(d->ok());
    });
    driver.answerMessage();
    ui::DocDialogServices s;
    s.fontFolder = fonts.path();
    const auto result = ui::runFontSetting(nullptr, {1, 29, 28}, s, nullptr);
    ASSERT_TRUE(result);
    // Choosing "ASCII" stores font library 0.
    EXPECT_EQ(result->fontlib, 0);
    // Bit i of the mask follows box i: box 2 alone gives 1 << 2 = 4.
    EXPECT_EQ(result->ascSizeMask, 4u);
    EXPECT_EQ(result->extSizeMask, 0u);
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(driver.messages()[0].icon, QMessageBox::Warning);
    // ASCII with EXTSIZEM 28 lists 16, 24 and 32 dots under [B].
    EXPECT_TRUE(driver.messages()[0].text.contains(QStringLiteral("[B]:")));
    EXPECT_TRUE(
        driver.messages()[0].text.contains(QStringLiteral("    16-dot\n    24-dot\n    32-dot")))
        << driver.messages()[0].text.toStdString();
}

// Each case gets a fresh reader and driver so messages do not carry over. Clicking auto detect
// shows one "Prompt" message. A full reply selects charset index 2 and checks ASCII box 2, while
// no reply or a three-byte reply leaves index 1, the box unchecked and a warning. Cancel follows,
// so the run returns no result.
TEST(FontSettingDialog, AutoDetect) {
    test::TempDir fonts;
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> reply;
        QString text;
        QMessageBox::Icon icon;
        int charset;
        bool ascChecked16;
    };
    const Case cases[] = {
        {"reply", std::vector<uint8_t>{0, 2, 0, 0, 0x04, 0, 0x08}, "Successful",
         QMessageBox::Information, 2, true},
        {"no reply", std::nullopt, "Failed", QMessageBox::Warning, 1, false},
        {"short reply", std::vector<uint8_t>{0, 2, 0}, "Failed", QMessageBox::Warning, 1, false},
    };
    for (const Case& c : cases) {
        ReplyReader reader(c.reply);
        test::ModalDriver driver;
        driver.then([&](QWidget* w) {
            auto* d = qobject_cast<ui::FontSettingDialog*>(w);
            ASSERT_NE(d->autoDetectButton(), nullptr);
            click(d->autoDetectButton()); // the message is the next step
            // The checks run after the message is answered, because the click returns only once
            // the modal box has closed.
            EXPECT_EQ(d->charset()->currentIndex(), c.charset) << c.name;
            EXPECT_EQ(d->ascSize(2)->isChecked(), c.ascChecked16) << c.name;
            click(test::cancelButton(w));
        });
        driver.answerMessage();
        ui::DocDialogServices s;
        s.fontFolder = fonts.path();
        EXPECT_FALSE(ui::runFontSetting(nullptr, {1, 1, 28}, s, &reader));
        ASSERT_EQ(driver.messages().size(), 1u) << c.name;
        EXPECT_EQ(driver.messages()[0].text, c.text) << c.name;
        EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt")) << c.name;
        EXPECT_EQ(driver.messages()[0].icon, c.icon) << c.name;
    }
}

// The document is switched to screen 2 before the command runs, so the values must land in row 1
// of both the file and the document, and row 0 must stay as it was. ASCII boxes 0 and 2 give 1 + 4
// = 5.
TEST(FontSettingDialog, CommandStoresTheCurrentScreensValues) {
    test::DocUi ui({test::ScreenSpec{.number = 1}, test::ScreenSpec{.number = 2}});
    ui.doc->SwitchScreen(1);
    test::writeFile(ui.dir / "asc.fmd", std::string(8000, '\0'));
    ui::DocDialogServices s = ui.services();
    s.fontFolder = ui.dir.path();
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::FontSettingDialog*>(w);
        test::choose(d->charset(), QStringLiteral("ASCII"));
        uncheckAll(d);
        d->ascSize(0)->setChecked(true);
        d->ascSize(2)->setChecked(true);
        click(d->ok());
    });
    ASSERT_TRUE(ui::runFontSettingCommand(nullptr, *ui.doc, s));
    EXPECT_TRUE(driver.unexpected().empty());
    // The command leaves the document on the screen it started on.
    EXPECT_EQ(ui.doc->CurrentScreenIndex(), 1);
    CScreenData table;
    table.Load(DataPaths{ui.dir.path()}.screenTable().string(), false);
    EXPECT_EQ(table.Screen(1).FONTLIB, 0);
    EXPECT_EQ(table.Screen(1).ASCSIZEM, 5);
    EXPECT_EQ(table.Screen(1).EXTSIZEM, 0);
    EXPECT_EQ(table.Screen(0).FONTLIB, ui.doc->Screens().Screen(0).FONTLIB);
    EXPECT_EQ(ui.doc->Screens().Screen(1).ASCSIZEM, 5);
}

// With the screen table's folder locked, the command reports the write error and returns false. It
// leaves the file's bytes and the document's values as they were.
TEST(FontSettingDialog, CommandWithAScreenFileThatCannotBeWrittenChangesNothing) {
    test::DocUi ui;
    test::writeFile(ui.dir / "asc.fmd", std::string(8000, '\0'));
    const auto screenFile = DataPaths{ui.dir.path()}.screenTable();
    const std::string before = test::readFile(screenFile);
    test::ReadOnlyFolder locked(screenFile.parent_path());
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    ui::DocDialogServices s = ui.services();
    s.fontFolder = ui.dir.path();
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::FontSettingDialog*>(w);
        test::choose(d->charset(), QStringLiteral("ASCII"));
        uncheckAll(d);
        d->ascSize(0)->setChecked(true);
        click(d->ok());
    });
    driver.answerMessage();
    EXPECT_FALSE(ui::runFontSettingCommand(nullptr, *ui.doc, s));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_TRUE(driver.messages()[0].text.startsWith(
        QStringLiteral("The screen table could not be written:")));
    EXPECT_EQ(test::readFile(screenFile), before);
    // Box 0 alone would give mask 1, so any other value shows the document was not updated after
    // the failed write.
    EXPECT_NE(ui.doc->Screens().Screen(0).ASCSIZEM, 1);
}

} // namespace
} // namespace lumivo
