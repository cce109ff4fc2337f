#pragma once
// Drives modal dialogs and message boxes in tests: each modal window that opens is handed to
// the next queued step, which fills its fields and presses its buttons. A modal that opens
// with no step left is recorded and closed, so a test never hangs on it.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDialog;

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace lumivo::test {

// The process's QApplication (made on first use).
QApplication& app();

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class ModalDriver {
public:
    using Step = std::function<void(QWidget*)>;
    ModalDriver();
    ~ModalDriver();

    // The next modal window goes to `step`.
    void then(Step step);
    // The next modal must be a message box: it is recorded and answered with `button`.
    void answerMessage(QMessageBox::StandardButton button = QMessageBox::Ok);
    // The next modal is "Enter password": types `text` and presses OK (or Cancel on nullopt).
    void enterPassword(const std::optional<QString>& text);

    const std::vector<ShownMessage>& messages() const { return state_->messages; }
    // Modal windows that opened with no step left (their titles).
    const std::vector<QString>& unexpected() const { return state_->unexpected; }
    bool allStepsRun() const { return state_->steps.empty(); }

private:
    struct State {
        std::deque<Step> steps;
        std::vector<ShownMessage> messages;
        std::vector<QString> unexpected;
        bool alive = true;
    };
    static void poll(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Chooses an item as the user does (the combo's `activated` signal follows).
void choose(QComboBox* box, const QString& itemText);
void choose(QComboBox* box, int itemData);
// Clicks a button with the mouse.
void click(QAbstractButton* button);
// Types text that has no key of its own (Chinese) as an input method commits it.
void typeText(QWidget* field, const QString& text);
// The dialog's OK / Cancel button.
QAbstractButton* okButton(QWidget* dialog);
QAbstractButton* cancelButton(QWidget* dialog);

} // namespace lumivo::test
