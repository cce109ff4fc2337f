/*
 * Lets tests answer modal windows without a human. A ModalDriver keeps a queue of steps in shared
 * state and polls every 2 ms for the active modal widget. Each newly seen modal goes to the front
 * step; when the queue is empty, the modal is recorded in unexpected and rejected instead. The
 * poll reschedules itself before running a step, so a step that opens another modal, such as a
 * message box raised by a click, is still served by the nested event loop. The free helpers click
 * buttons with the mouse, pick combo items, commit input-method text and find a dialog's OK and
 * Cancel buttons, all through real Qt events.
 */
#include "dialog_driver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumivo::test {

// Builds the QApplication once per process and sets the Fusion style once, so every test sees the
// same style. argc and argv are static because QApplication keeps references to them for its whole
// life. The object is never deleted.
QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_dialogs_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* created = new QApplication(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        return created;
    }();
    return *a;
}

// app() is called first so the timers that poll schedules have an application to run in. The first
// poll runs here, and its chain continues for as long as the State stays alive.
ModalDriver::ModalDriver() : state_(std::make_shared<State>()) {
    app();
    poll(state_);
}

// Only marks the State dead. Pending timer lambdas still hold the shared State, so it outlives the
// driver, and the next poll ends the chain instead of touching a destroyed object.
ModalDriver::~ModalDriver() {
    state_->alive = false;
}

void ModalDriver::poll(std::shared_ptr<State> state) {
    if (!state->alive) return;
    // Scheduled before the step runs, so that modals opened inside the step are served by the
    // nested event loop.
    QTimer::singleShot(2, [state] { poll(state); });
    QWidget* modal = QApplication::activeModalWidget();
    // The lumivoDriven property marks a modal that has already been handed out. Without it, a
    // dialog that stays open across ticks (after a refused OK) would be served again on every
    // poll.
    if (!modal || modal->property("lumivoDriven").toBool()) return;
    modal->setProperty("lumivoDriven", true);
    // With no step left, the title plus any message-box text is recorded, and the dialog is
    // rejected so that the call that opened it returns instead of hanging.
    if (state->steps.empty()) {
        state->unexpected.push_back(modal->windowTitle() + QStringLiteral(": ") +
                                    (qobject_cast<QMessageBox*>(modal)
                                         ? qobject_cast<QMessageBox*>(modal)->text()
                                         : QString()));
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        return;
    }
    // The step is taken off the queue before it runs. A nested poll started inside it therefore
    // takes the next step, not this one again.
    Step step = std::move(state->steps.front());
    state->steps.pop_front();
    step(modal);
}

void ModalDriver::then(Step step) {
    state_->steps.push_back(std::move(step));
}

void ModalDriver::answerMessage(QMessageBox::StandardButton button) {
    // The step is stored inside this same State, so it holds only a weak pointer; a shared one
    // would form a cycle that keeps the State alive.
    std::weak_ptr<State> weak = state_;
    then([weak, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            ADD_FAILURE() << "expected a message box, got " << w->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        if (auto s = weak.lock())
            s->messages.push_back({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton* b = box->button(button);
        // A box that lacks the requested button fails the test and is rejected, so that the code
        // under test can go on.
        if (!b) {
            ADD_FAILURE() << "message box has no such button: " << box->text().toStdString();
            box->reject();
            return;
        }
        click(b);
    });
}

// The password dialog is recognised by its line edit. When the line edit is missing, the test
// fails and whatever modal opened is rejected. When text is nullopt, Cancel is pressed and nothing
// is typed.
void ModalDriver::enterPassword(const std::optional<QString>& text) {
    then([text](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>();
        if (!field) {
            ADD_FAILURE() << "expected the password dialog, got " << w->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Enter password"));
        if (!text) {
            click(cancelButton(w));
            return;
        }
        QTest::keyClicks(field, *text);
        click(okButton(w));
    });
}

// setCurrentIndex alone emits only currentIndexChanged; activated is emitted as well because a
// real user's choice emits both. A missing item fails the assertion, which returns from this
// function only.
void choose(QComboBox* box, const QString& itemText) {
    const int row = box->findText(itemText);
    ASSERT_GE(row, 0) << itemText.toStdString();
    box->setCurrentIndex(row);
    emit box->activated(row);
}

void choose(QComboBox* box, int itemData) {
    const int row = box->findData(itemData);
    ASSERT_GE(row, 0) << itemData;
    box->setCurrentIndex(row);
    emit box->activated(row);
}

// A disabled button fails the test here instead of the click being silently ignored.
void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    // A check box reacts only on its box and its text, not on the rest of its width.
    const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2)
                                                       : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// Only button boxes in the dialog's own window count, so a nested window's buttons are skipped.
// The first box that has the requested button wins, and nullptr is returned when none has it.
static QAbstractButton* boxButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        if (box->window() == dialog->window())
            if (QAbstractButton* b = box->button(which)) return b;
    return nullptr;
}

// A single commit event delivers the whole string at once, without key events, as an input method
// does.
void typeText(QWidget* field, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

QAbstractButton* okButton(QWidget* dialog) {
    return boxButton(dialog, QDialogButtonBox::Ok);
}

QAbstractButton* cancelButton(QWidget* dialog) {
    return boxButton(dialog, QDialogButtonBox::Cancel);
}

} // namespace lumivo::test

// Fontconfig keeps its caches until the process ends; under LeakSanitizer that is no leak of
// ours.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer calls this hook at start-up to read extra suppression rules.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
