/*
 * Builds the two password dialogs and the functions that run them. EnterPasswordDialog has one
 * masked field and enables OK only when EnterPasswordRules::OkEnabled accepts the typed text.
 * ChangePasswordDialog has old, new and confirm fields: it asks its ChangePasswordRules again on
 * every keystroke and submits to them when OK is pressed. Each field's text is cut to
 * kPasswordMaxLength bytes of UTF-8 before the rules see it. The run functions show a dialog
 * modally, pass its result to Passwords or ScreenSettingsLock, and show the incorrect-password
 * message when the check answers Incorrect.
 */
#include "ui/dialogs/password_dialogs.h"

#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivo::ui {
namespace {

// The widget caps the length in QString characters; the byte cap is applied by Utf8Cut wherever
// the text is read.
QLineEdit* PasswordField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(static_cast<int>(kPasswordMaxLength));
    return field;
}

// The OK button is handed back through `ok` so the caller can enable and disable it. The buttons
// connect to accept and reject through member pointers, which dispatch virtually, so
// ChangePasswordDialog's own accept runs on OK.
QDialogButtonBox* OkCancel(QDialog* dialog, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    *ok = buttons->button(QDialogButtonBox::Ok);
    (*ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLabel* Buddy(const QString& caption, QWidget* field) {
    // Labels take a mnemonic on their first letter unless the text brings one; a translation
    // whose first character has no key brings its own or goes without.
    const bool latin =
        !caption.isEmpty() && caption.front().unicode() < 0x80 && caption.front().isLetter();
    // For example "Password" becomes "&Password" (Alt+P). A caption that already contains '&', or
    // that starts with a non-ASCII character or a non-letter, is used as it is.
    auto* label =
        new QLabel(caption.contains(QLatin1Char('&')) || !latin ? caption : "&" + caption);
    label->setBuddy(field);
    return label;
}

} // namespace

EnterPasswordDialog::EnterPasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(text::kEnterPassword));
    field_ = PasswordField(this);
    auto* form = new QFormLayout;
    form->addRow(Buddy(Text(text::kPasswordField), field_), field_);
    auto* buttons = OkCancel(this, &ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // OK starts disabled because textChanged has not fired yet; after that, each edit asks
    // EnterPasswordRules::OkEnabled about the cut text.
    ok_->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this,
            [this] { ok_->setEnabled(EnterPasswordRules::OkEnabled(typed())); });
    field_->setFocus();
}

std::string EnterPasswordDialog::typed() const {
    return Utf8Cut(field_->text(), kPasswordMaxLength);
}

// The rules arrive by value and are moved into the dialog, so Submit and OkEnabled work on the
// dialog's own copy.
ChangePasswordDialog::ChangePasswordDialog(ChangePasswordRules rules, QWidget* parent)
    : QDialog(parent), rules_(std::move(rules)) {
    setWindowTitle(Text(text::kInputModifyPassword));
    old_ = PasswordField(this);
    new_ = PasswordField(this);
    confirm_ = PasswordField(this);
    auto* form = new QFormLayout;
    form->addRow(Buddy(Text(text::kOldPassword), old_), old_);
    form->addRow(Buddy(Text(text::kNewPassword), new_), new_);
    form->addRow(Buddy(Text(text::kConfirmNew), confirm_), confirm_);
    auto* buttons = OkCancel(this, &ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(old_, new_);
    setTabOrder(new_, confirm_);
    for (QLineEdit* f : {old_, new_, confirm_})
        connect(f, &QLineEdit::textChanged, this, &ChangePasswordDialog::updateOk);
    // Called once here so the OK state reflects the empty fields before any typing.
    updateOk();
    old_->setFocus();
}

void ChangePasswordDialog::updateOk() {
    ok_->setEnabled(rules_.OkEnabled(Utf8Cut(old_->text(), kPasswordMaxLength),
                                     Utf8Cut(new_->text(), kPasswordMaxLength),
                                     Utf8Cut(confirm_->text(), kPasswordMaxLength)));
}

// OK closes the dialog only when Submit accepts. On refusal the optional message is shown, then
// the field the rules name gets focus with its text selected. Any other focus value leaves focus
// where it is.
void ChangePasswordDialog::accept() {
    const auto outcome = rules_.Submit(Utf8Cut(old_->text(), kPasswordMaxLength),
                                       Utf8Cut(new_->text(), kPasswordMaxLength),
                                       Utf8Cut(confirm_->text(), kPasswordMaxLength));
    if (outcome.accepted) {
        // Stored before closing so newRecord can be read after exec returns.
        result_ = outcome.record;
        QDialog::accept();
        return;
    }
    if (outcome.message)
        ShowMessage(this, Text(outcome.message->textId), Text(outcome.message->titleId),
                    outcome.message->icon);
    QLineEdit* focus = outcome.focus == ChangePasswordRules::Field::OldPassword   ? old_
                       : outcome.focus == ChangePasswordRules::Field::NewPassword ? new_
                                                                                  : nullptr;
    if (focus) {
        focus->setFocus();
        focus->selectAll();
    }
}

std::optional<std::string> runEnterPassword(QWidget* parent) {
    EnterPasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.typed();
}

std::optional<PasswordRecord> runChangePassword(QWidget* parent, const ChangePasswordRules& rules) {
    ChangePasswordDialog dialog(rules, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.newRecord();
}

// Returns false only when the dialog is cancelled. A failed Apply still returns true, after the
// error message.
bool runPasswordCommand(QWidget* parent, Passwords& passwords, PasswordCommand command) {
    const auto record = runChangePassword(parent, passwords.DialogRules(command));
    if (!record) return false;
    if (!passwords.Apply(command, *record)) {
        // The new password holds for this run; say that it will not survive it.
        ShowMessage(parent, Text(text::kFailed), Text(text::kError), MessageIcon::Error);
    }
    return true;
}

// The dialog is shown only when a startup password is needed. A cancelled dialog passes nullopt to
// CheckStartup. NoPassword and Accepted return true, Cancelled and Incorrect return false, and
// only Incorrect shows the message.
bool runStartupPasswordCheck(QWidget* parent, const Passwords& passwords) {
    if (!passwords.StartupPasswordNeeded()) return true;
    switch (passwords.CheckStartup(runEnterPassword(parent))) {
    case Passwords::StartupResult::NoPassword:
    case Passwords::StartupResult::Accepted:
        return true;
    case Passwords::StartupResult::Cancelled:
        return false;
    case Passwords::StartupResult::Incorrect:
        break;
    }
    const PasswordMessage m = Passwords::IncorrectMessage();
    ShowMessage(parent, Text(m.textId), Text(m.titleId), m.icon);
    return false;
}

// Same shape as the startup check: nothing is asked unless the lock needs a password, and only
// Incorrect shows the message before returning false.
bool askScreenSettingsPassword(QWidget* parent, ScreenSettingsLock& lock,
                               const PasswordRecord& screenRecord) {
    if (!lock.NeedsPassword()) return true;
    switch (lock.Check(screenRecord, runEnterPassword(parent))) {
    case ScreenSettingsLock::Result::Allowed:
        return true;
    case ScreenSettingsLock::Result::Cancelled:
        return false;
    case ScreenSettingsLock::Result::Incorrect:
        break;
    }
    const PasswordMessage m = Passwords::IncorrectMessage();
    ShowMessage(parent, Text(m.textId), Text(m.titleId), m.icon);
    return false;
}

} // namespace lumivo::ui
