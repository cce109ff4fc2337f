/*
 * Builds the instant-message dialog: a text box, a multi-select screen list and the show options,
 * and sends one message to every selected screen on the calling thread. The text is held to
 * kMessageMaxChars both while typing (limitContent) and when it is loaded from a file
 * (chooseTextFile). send gathers the widget values into an InstantMessage, runs it under a wait
 * cursor and shows the controller's summary, as a warning when any screen failed. The dialog stays
 * open after sending; only Close ends it.
 */
#include "base/file_access.h"
#include "base/texts.h"
#include "controller/devops/instant_message.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/devops/devops_support.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivo::ui {

InstantMessageDialog::InstantMessageDialog(DevopsContext ctx, QWidget* parent)
    : QDialog(parent), ctx_(std::move(ctx)) {
    setWindowTitle(Text(text::kInstantMessageTitle));
    auto* top = new QVBoxLayout(this);
    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(new QLabel(Text(text::kDevContent), this));
    contentRow->addStretch();
    file_ = new QPushButton(Text(text::kDevTextFileButton), this);
    contentRow->addWidget(file_);
    top->addLayout(contentRow);
    content_ = new QPlainTextEdit(this);
    content_->setMinimumSize(420, 100);
    top->addWidget(content_);

    auto* body = new QHBoxLayout;
    top->addLayout(body);
    screens_ = new QListWidget(this);
    // Extended selection lets one send reach several screens; FillScreenList preselects the
    // current one.
    screens_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    screens_->setMinimumWidth(160);
    FillScreenList(screens_, ctx_.table, ctx_.current);
    body->addWidget(screens_);

    auto* grid = new QGridLayout;
    body->addLayout(grid);
    show_ = new QComboBox(this);
    for (const devops::ShowEntry& e : devops::kShowEntries)
        show_->addItem(Text(e.textId), e.effect);
    loop_ = new QSpinBox(this);
    loop_->setRange(1, 255);
    loop_->setValue(3);
    loop_->setSuffix(QLatin1Char(' ') + Text(text::kDevTimes));
    size_ = new QComboBox(this);
    // Item data is the height itself, so send reads it without parsing the text.
    for (int h : devops::kMessageHeights)
        size_->addItem(QString::number(h), h);
    auto* styles = new QHBoxLayout;
    const char* marks[] = {"B", "I", "U"};
    for (int i = 0; i < 3; ++i) {
        style_[i] = new QToolButton(this);
        style_[i]->setText(QString::fromLatin1(marks[i]));
        style_[i]->setCheckable(true);
        QFont f = style_[i]->font();
        f.setBold(i == 0);
        f.setItalic(i == 1);
        f.setUnderline(i == 2);
        style_[i]->setFont(f);
        styles->addWidget(style_[i]);
    }
    styles->addStretch();
    speed_ = new QSpinBox(this);
    speed_->setRange(1, 100);
    speed_->setValue(100);
    stay_ = new QSpinBox(this);
    stay_->setRange(0, 255);
    stay_->setValue(3);
    stay_->setSuffix(QLatin1Char(' ') + Text(text::kDevSeconds));
    int row = 0;
    // row is captured by reference, so each addRow call, and the style row below, takes the next
    // grid row.
    auto addRow = [&](int textId, QWidget* w) {
        grid->addWidget(new QLabel(Text(textId), this), row, 0);
        grid->addWidget(w, row++, 1);
    };
    addRow(text::kDevShowEffect, show_);
    addRow(text::kDevLoop, loop_);
    addRow(text::kDevSize, size_);
    // The style buttons take a row of their own with no label, in the value column.
    grid->addLayout(styles, row++, 1);
    addRow(text::kDevSpeed, speed_);
    addRow(text::kDevStay, stay_);
    // Stretching the empty row after the last one keeps the rows packed at the top.
    grid->setRowStretch(row, 1);

    auto* buttons = new QHBoxLayout;
    send_ = new QPushButton(Text(text::kDevSend), this);
    auto* close = new QPushButton(Text(text::kDevClose), this);
    buttons->addStretch();
    buttons->addWidget(send_);
    buttons->addWidget(close);
    top->addLayout(buttons);

    connect(content_, &QPlainTextEdit::textChanged, this, &InstantMessageDialog::limitContent);
    connect(file_, &QPushButton::clicked, this, &InstantMessageDialog::chooseTextFile);
    connect(show_, &QComboBox::currentIndexChanged, this,
            [this] { stay_->setEnabled(devops::StayApplies(show_->currentData().toInt())); });
    connect(send_, &QPushButton::clicked, this, &InstantMessageDialog::send);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void InstantMessageDialog::limitContent() {
    const QString text = content_->toPlainText();
    if (text.size() <= devops::kMessageMaxChars) return;
    // setPlainText emits textChanged again; blocking signals for this scope keeps limitContent
    // from re-entering itself.
    const QSignalBlocker block(content_);
    content_->setPlainText(text.left(devops::kMessageMaxChars));
    // setPlainText puts the cursor at the start, so it is moved back to the end where the user was
    // typing.
    content_->moveCursor(QTextCursor::End);
}

void InstantMessageDialog::chooseTextFile() {
    const QString path =
        ChooseFile(ctx_.chooseFile, this, FileMode::Open, QtFilter(Text(text::kDevTextFileFilter)));
    // An empty path means the file choice was cancelled.
    if (path.isEmpty()) return;
    std::string bytes;
    // Reads at most 1 << 26 bytes; a failed read is shown as a warning and the content is left
    // unchanged.
    if (const Status read = readWholeFile(path.toStdString(), std::size_t{1} << 26, bytes); !read)
        return Prompt(this, FromBytes(read.error), true);
    // The first 2000 bytes, not splitting a character at the end.
    std::size_t n = std::min<std::size_t>(bytes.size(), devops::kMessageMaxChars);
    // Only when the text is cut: bytes[n] is then the first byte left out, and while it is a UTF-8
    // continuation byte (10xxxxxx) n steps back. A three-byte character at bytes 1999 to 2001 with
    // n = 2000 stops at n = 1999, keeping bytes 0 to 1998.
    if (n < bytes.size())
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
    content_->setPlainText(FromBytes(std::string_view(bytes).substr(0, n)));
}

void InstantMessageDialog::send() {
    const std::vector<int> chosen = SelectedScreens(screens_);
    // With no screen selected nothing is sent and a warning is shown.
    if (chosen.empty()) return PromptNoScreen(this);
    devops::InstantMessage m;
    m.text = content_->toPlainText().toStdString();
    m.loop = loop_->value();
    m.height = size_->currentData().toInt();
    // The three style flags are ORed, so any mix of bold, italic and underline can be sent.
    m.style = (style_[0]->isChecked() ? devops::kStyleBold : 0) |
              (style_[1]->isChecked() ? devops::kStyleItalic : 0) |
              (style_[2]->isChecked() ? devops::kStyleUnderline : 0);
    m.effect = show_->currentData().toInt();
    m.speed = speed_->value();
    m.stay = stay_->value();
    devops::RunReport r;
    {
        WaitCursor wait;
        r = devops::SendMessageToScreens(ctx_.table, chosen, ctx_.route, m);
    }
    Prompt(this, FromBytes(devops::MessageSummary(r)), r.Failed() > 0);
}

void runInstantMessage(QWidget* parent, DevopsContext ctx) {
    InstantMessageDialog dialog(std::move(ctx), parent);
    // The result of exec is ignored; each send reports its own outcome.
    dialog.exec();
}

} // namespace lumivo::ui
