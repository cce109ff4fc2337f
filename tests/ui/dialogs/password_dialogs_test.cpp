/*
 * Tests the password dialogs and the commands built on them. It covers when the enter-password
 * dialog enables OK, and the change-password dialog's checks, messages, focus and result. It also
 * covers the commands that store the screen, advance and start-up passwords in a ProfileStore
 * under a temporary folder and read them back. Every modal run is answered by a ModalDriver, and
 * its recorded message boxes are checked for text, title and icon.
 */
#include "app/password.h"
#include "app/settings.h"
#include "dialog_driver.h"
#include "read_only_folder.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/password_dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::ModalDriver;

// These are compared with EXPECT_EQ, so they must match the dialogs' texts exactly, spelling
// included.
const QString kIncorrect = QStringLiteral("Password incorrect");
const QString kDiffer = QStringLiteral("Diffenent new passwords, please reenter.");
const QString kOldWrong = QStringLiteral("The old password incorrect, please reenter.");

unsigned FixedRandom() {
    return 7;
}

// OK tracks whether the field is empty: one typed digit enables it, and a Backspace back to empty
// disables it again.
TEST(EnterPasswordDialog, OkOnlyWhileTheFieldIsNotEmpty) {
    test::app();
    ui::EnterPasswordDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter password"));
    EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.field()->maxLength(), 32);
    EXPECT_FALSE(test::okButton(&dialog)->isEnabled());
    QTest::keyClicks(dialog.field(), QStringLiteral("3"));
    EXPECT_TRUE(test::okButton(&dialog)->isEnabled());
    QTest::keyClick(dialog.field(), Qt::Key_Backspace);
    EXPECT_FALSE(test::okButton(&dialog)->isEnabled());
}

// Each enterPassword step is queued before the run call, because runEnterPassword blocks in its
// own event loop until the driver answers.
TEST(EnterPasswordDialog, RunReturnsTheTextOrNothing) {
    ModalDriver driver;
    driver.enterPassword(QStringLiteral("38215"));
    EXPECT_EQ(ui::runEnterPassword(nullptr), std::optional<std::string>("38215"));
    driver.enterPassword(std::nullopt);
    EXPECT_EQ(ui::runEnterPassword(nullptr), std::nullopt);
    EXPECT_TRUE(driver.unexpected().empty());
}

// Each case types into the three fields and presses OK once.
TEST(ChangePasswordDialog, MessagesFocusAndResult) {
    test::app();
    struct Case {
        const char* old;
        const char* neu;
        const char* confirm;
        bool newRequired;
        QString message;   // empty: accepted
        const char* focus; // "old" or "new" when refused
    };
    const Case cases[] = {
        {"38215", "1111", "1111", true, {}, ""},
        {"38215", "1111", "1112", true, kDiffer, "new"},
        // The new fields are compared first, even when the old password is wrong.
        {"wrong", "1111", "2222", true, kDiffer, "new"},
        {"wrong", "1111", "1111", true, kOldWrong, "old"},
        {"3821", "1111", "1111", true, kOldWrong, "old"},
        // The start-up password may be removed with empty new fields.
        {"38215", "", "", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.neu + "/" + c.confirm);
        // A fresh driver and dialog for each case keep one case's messages and focus out of the
        // next case's checks.
        ModalDriver driver;
        const PasswordRecord current = MakePasswordRecord("38215", 40);
        ui::ChangePasswordDialog dialog(ChangePasswordRules(current, c.newRequired, FixedRandom));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Input/Modify password"));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QTest::keyClicks(dialog.oldField(), QString::fromLatin1(c.old));
        QTest::keyClicks(dialog.newField(), QString::fromLatin1(c.neu));
        QTest::keyClicks(dialog.confirmField(), QString::fromLatin1(c.confirm));
        // The answer is queued only when a refusal is expected. Otherwise any box that opens would
        // land in unexpected and be rejected.
        if (!c.message.isEmpty()) driver.answerMessage();
        test::click(test::okButton(&dialog));
        if (c.message.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(driver.messages().empty());
            // Empty new fields give kNoPassword rather than a record made from an empty string.
            if (*c.neu)
                EXPECT_TRUE(PasswordMatches(dialog.newRecord(), c.neu));
            else
                EXPECT_EQ(dialog.newRecord(), kNoPassword);
            continue;
        }
        // The refusal's message box has already been answered inside the click, so the checks
        // below see the recorded message.
        EXPECT_TRUE(dialog.isVisible()) << "a refused OK keeps the dialog open";
        ASSERT_EQ(driver.messages().size(), 1u);
        EXPECT_EQ(driver.messages()[0].text, c.message);
        EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt"));
        // Mismatched new fields send focus to the new field, and a wrong old password sends it to
        // the old field.
        QLineEdit* focus = std::string(c.focus) == "old" ? dialog.oldField() : dialog.newField();
        EXPECT_EQ(dialog.focusWidget(), focus);
    }
}

TEST(ChangePasswordDialog, OkNeedsOldAndBothNewWhenRequired) {
    test::app();
    // When a new password is required, OK needs the old field and both new fields. When it is
    // optional (545), the old field alone is enough.
    ui::ChangePasswordDialog required(ChangePasswordRules(MakePasswordRecord("1", 40), true));
    QAbstractButton* ok = test::okButton(&required);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(required.oldField(), QStringLiteral("1"));
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(required.newField(), QStringLiteral("2"));
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(required.confirmField(), QStringLiteral("2"));
    EXPECT_TRUE(ok->isEnabled());

    ui::ChangePasswordDialog optional(ChangePasswordRules(MakePasswordRecord("1", 40), false));
    EXPECT_FALSE(test::okButton(&optional)->isEnabled());
    QTest::keyClicks(optional.oldField(), QStringLiteral("1"));
    EXPECT_TRUE(test::okButton(&optional)->isEnabled());
}

class PasswordCommands : public ::testing::Test {
protected:
    // Each test gets its own store file under a fresh TempDir.
    std::filesystem::path storeFile() const { return dir_.path() / "profile" / "store.ini"; }
    test::TempDir dir_;
};

// Types old / new / new into the change dialog and presses OK.
void ChangeTo(ModalDriver& driver, QString old, QString neu) {
    // old and neu are captured by value because the step runs after ChangeTo has returned, once
    // the command opens its dialog.
    driver.then([old, neu](QWidget* w) {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->oldField(), old);
        QTest::keyClicks(d->newField(), neu);
        QTest::keyClicks(d->confirmField(), neu);
        test::click(test::okButton(d));
    });
}

TEST_F(PasswordCommands, ChangeAndStartupPasswordsAreStored) {
    ModalDriver driver;
    {
        // The scope ends the first store, so the ProfileStore made below reads the file again, and
        // the checks see what was written.
        ProfileStore store(storeFile());
        Passwords passwords(store);
        passwords.Load();
        // With a fresh store, the old screen password is 38215 and the old advance password is
        // 61742. Each step is queued just before the command that opens its dialog.
        ChangeTo(driver, "38215", "555");
        EXPECT_TRUE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::ChangePassword));
        ChangeTo(driver, "61742", "666");
        EXPECT_TRUE(
            ui::runPasswordCommand(nullptr, passwords, PasswordCommand::SetAdvancePassword));
        // No start-up password yet: the old password to give is 40317.
        ChangeTo(driver, "40317", "777");
        EXPECT_TRUE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::StartupPassword));
    }
    ProfileStore reread(storeFile());
    Passwords passwords(reread);
    passwords.Load();
    EXPECT_TRUE(PasswordMatches(passwords.screenRecord(), "555"));
    EXPECT_TRUE(PasswordMatches(passwords.advanceRecord(), "666"));
    EXPECT_TRUE(PasswordMatches(passwords.startupRecord(), "777"));

    // The start-up check asks once: right, wrong (reported), cancelled.
    driver.enterPassword(QStringLiteral("777"));
    EXPECT_TRUE(ui::runStartupPasswordCheck(nullptr, passwords));
    driver.enterPassword(QStringLiteral("778"));
    // A wrong password needs two steps: the entry itself, then the warning box that reports it.
    driver.answerMessage();
    EXPECT_FALSE(ui::runStartupPasswordCheck(nullptr, passwords));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt"));
    EXPECT_EQ(driver.messages()[0].icon, QMessageBox::Warning);
    driver.enterPassword(std::nullopt);
    EXPECT_FALSE(ui::runStartupPasswordCheck(nullptr, passwords));

    // Empty new fields remove the start-up password; the next start asks nothing.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->oldField(), QStringLiteral("777"));
        test::click(test::okButton(d));
    });
    EXPECT_TRUE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::StartupPassword));
    ProfileStore after(storeFile());
    // After removal, the stored User/SoftwarePass value is 36 zero bytes.
    EXPECT_EQ(after.GetProfileBinary("User", "SoftwarePass"), std::string(36, '\0'));
    Passwords again(after);
    again.Load();
    // No step is queued here, so a dialog opening would show up in unexpected. True with none
    // shows that the check asks nothing.
    EXPECT_TRUE(ui::runStartupPasswordCheck(nullptr, again));
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_TRUE(driver.allStepsRun());
}

TEST_F(PasswordCommands, WrongOldOrCancelStoresNothing) {
    ModalDriver driver;
    ProfileStore store(storeFile());
    Passwords passwords(store);
    passwords.Load();
    const PasswordRecord before = passwords.screenRecord();
    // This one step presses OK and then Cancel. The message box raised by the refused OK is served
    // by the answer queued after it, while the step is still inside its click.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->oldField(), QStringLiteral("00000"));
        QTest::keyClicks(d->newField(), QStringLiteral("1"));
        QTest::keyClicks(d->confirmField(), QStringLiteral("1"));
        test::click(test::okButton(d)); // refused: the dialog stays
        test::click(test::cancelButton(d));
    });
    driver.answerMessage();
    EXPECT_FALSE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::ChangePassword));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kOldWrong);
    // Both the in-memory record and the one read again from the file stay unchanged.
    EXPECT_EQ(passwords.screenRecord(), before);
    ProfileStore reread(storeFile());
    Passwords stored(reread);
    stored.Load();
    EXPECT_EQ(stored.screenRecord(), before);
    // Without a start-up password, anything but 40317 is the wrong old password.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->oldField(), QStringLiteral("40318"));
        test::click(test::okButton(d));
        test::click(test::cancelButton(d));
    });
    driver.answerMessage();
    EXPECT_FALSE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::StartupPassword));
    EXPECT_EQ(driver.messages().back().text, kOldWrong);
    // The refused attempt leaves the start-up password unset.
    EXPECT_FALSE(passwords.StartupPasswordNeeded());
}

TEST_F(PasswordCommands, AStoreThatCannotBeWrittenIsReported) {
    ModalDriver driver;
    ProfileStore store(storeFile());
    Passwords passwords(store);
    passwords.Load();
    // The folder becomes read-only only after Load, so only the write fails. The command still
    // returns true and reports "Failed" under the title "Error".
    test::ReadOnlyFolder readOnly(storeFile().parent_path());
    if (!readOnly.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    ChangeTo(driver, "38215", "999");
    driver.answerMessage();
    EXPECT_TRUE(ui::runPasswordCommand(nullptr, passwords, PasswordCommand::ChangePassword));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("Failed"));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    // The new password holds for this run.
    EXPECT_TRUE(PasswordMatches(passwords.screenRecord(), "999"));
}

// The lock starts locked and opens only after a correct entry. Later calls return true without a
// dialog, because no step is queued and unexpected stays empty.
TEST(ScreenSettingsPassword, AskedOnceThenUnlocked) {
    ModalDriver driver;
    ScreenSettingsLock lock;
    const PasswordRecord record = MakePasswordRecord("38215", 33);
    driver.enterPassword(std::nullopt); // cancel: refused silently
    EXPECT_FALSE(ui::askScreenSettingsPassword(nullptr, lock, record));
    driver.enterPassword(QStringLiteral("3821"));
    driver.answerMessage();
    EXPECT_FALSE(ui::askScreenSettingsPassword(nullptr, lock, record));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, kIncorrect);
    driver.enterPassword(QStringLiteral("38215"));
    EXPECT_TRUE(ui::askScreenSettingsPassword(nullptr, lock, record));
    EXPECT_TRUE(ui::askScreenSettingsPassword(nullptr, lock, record)); // no dialog any more
    EXPECT_TRUE(driver.unexpected().empty());
}

} // namespace
} // namespace lumivo
