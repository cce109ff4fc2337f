#pragma once
// "Enter password" and "Input/Modify password": they collect text and show what the password
// rules of app/password.h answer.
#include "app/password.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace lumivo::ui {

class EnterPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterPasswordDialog(QWidget* parent = nullptr);
    // The typed text as bytes (UTF-8, at most 32).
    std::string typed() const;
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
    QPushButton* ok_;
};

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(ChangePasswordRules rules, QWidget* parent = nullptr);
    // The new record after the dialog was accepted.
    const PasswordRecord& newRecord() const { return result_; }
    QLineEdit* oldField() const { return old_; }
    QLineEdit* newField() const { return new_; }
    QLineEdit* confirmField() const { return confirm_; }

    void accept() override;

private:
    void updateOk();

    ChangePasswordRules rules_;
    PasswordRecord result_{};
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QPushButton* ok_;
};

} // namespace lumivo::ui
