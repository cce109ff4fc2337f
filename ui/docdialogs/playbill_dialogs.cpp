/*
 * Qt dialogs for editing a playbill document, plus a widget that draws window layouts and a helper
 * that picks files. Each dialog builds its widgets and holds a rules object made from the
 * document. User actions go to that rules object, and a show method then refills every widget from
 * the rules' state, which keeps widgets and rules from drifting apart. The OK button follows the
 * rules' okEnabled(). Each accept override asks the rules to apply the change to the document. On
 * failure it shows a warning and leaves the dialog open. WindowLayoutPicture draws the screen and
 * its window rectangles, scaled to the widget's size.
 */
#include "ui/docdialogs/playbill_dialogs.h"

#include "base/texts.h"
#include "playbill/document/list_structure.h"
#include "ui/dialogs/dialog_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lumivo::ui {

// The filter is converted once, before the branch, so an injected chooser and QFileDialog get the
// same Qt-style filter. When a chooser is given it alone decides the result, and no dialog is
// built here.
QString ChooseDocFile(const DocFileChooser& given, QWidget* parent, FileMode mode,
                      const QString& title, const QString& mfcFilter) {
    const QString filter = QtFilter(mfcFilter);
    if (given) return given(parent, mode, title, filter);
    QFileDialog dialog(parent, title, {}, filter);
    if (mode == FileMode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // "Lumivo 6.2 playbill (*.lpl)": a bare name gets ".lpl".
        const qsizetype star = filter.indexOf(QStringLiteral("*."));
        // Only the first "*." in the filter counts, and exactly the three characters after it
        // become the suffix. A filter with no "*." sets no default suffix.
        if (star >= 0) dialog.setDefaultSuffix(filter.mid(star + 2, 3));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A cancelled dialog or an empty selection returns an empty string, so callers test isEmpty(),
    // as the Browse handler does before it changes the path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

namespace {

// The buttons are owned by the dialog. accepted is connected through a pointer to the virtual
// QDialog::accept, so the dialogs below that override accept() get their own version when OK is
// pressed.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A top-left aligned label with a minimum width of 150, so an info box keeps its size while it is
// empty.
QLabel* InfoLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumWidth(150);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The group box becomes the content's parent through its layout, so the caller only has to place
// the returned group.
QGroupBox* Framed(int titleId, QWidget* content, QWidget* parent) {
    auto* group = new QGroupBox(Text(titleId), parent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

// clear() drops the current row and the selection, and it emits currentRowChanged(-1). Callers
// that track a row set it again afterwards, with the list's signals blocked where a handler is
// connected.
void ShowLines(QListWidget* list, const std::vector<std::string>& lines) {
    list->clear();
    for (const std::string& line : lines)
        list->addItem(FromBytes(line));
}

// A negative index means the ordinal names no program. The result is then empty, and the picture
// shows only the black screen.
std::vector<WindowRect> RectsOf(const PlayList& list, int ordinal) {
    const std::ptrdiff_t program = ProgramIndex(list, ordinal);
    return program < 0 ? std::vector<WindowRect>{}
                       : WindowLayoutOf(list, static_cast<std::size_t>(program));
}

// The minimum width fits the widest expected line in a monospace font, plus 30 pixels of room for
// the frame and the scroll bar. The height stays between 110 and 160.
QListWidget* WindowLines(QWidget* parent) {
    auto* list = new QListWidget(parent);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    list->setFont(mono);
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance(
                              QStringLiteral("[10] ( 999,  999,  999,  999) w=999, h=999")) +
                          30);
    list->setMinimumHeight(110);
    list->setMaximumHeight(160);
    return list;
}

} // namespace

// ---- Window layout picture ---------------------------------------------------------------------

WindowLayoutPicture::WindowLayoutPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Replaces the screen size and the rectangles, then schedules a repaint. highlighted_ is kept, and
// an index with no matching rectangle simply colours nothing.
void WindowLayoutPicture::setLayoutOf(int screenWidth, int screenHeight,
                                      std::vector<WindowRect> rects) {
    width_ = screenWidth;
    height_ = screenHeight;
    rects_ = std::move(rects);
    update();
}

void WindowLayoutPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // With a zero or negative screen size, which the dialogs pass when the document has no current
    // screen, only the background is filled.
    if (width_ <= 0 || height_ <= 0) return;
    // The screen keeps its proportions inside the widget.
    const double scale =
        std::min(static_cast<double>(width()) / width_, static_cast<double>(height()) / height_);
    // The screen sits at the top-left corner. Example: a 280x140 widget and a 1920x1080 screen
    // give min(0.146, 0.130) = 0.130, so the screen is drawn about 249x140 and the 31 pixels on
    // the right keep the window colour.
    const QRectF screen(0, 0, width_ * scale, height_ * scale);
    p.fillRect(screen, Qt::black);
    QPen pen(QColor(0, 255, 0));
    pen.setWidth(4);
    pen.setJoinStyle(Qt::MiterJoin);
    // Rectangles are drawn in order, so a later window's outline covers an earlier one where they
    // overlap. Index k is compared with highlighted_ to pick yellow or green.
    for (std::size_t k = 0; k < rects_.size(); ++k) {
        const WindowRect& r = rects_[k];
        pen.setColor(static_cast<int>(k) == highlighted_ ? QColor(255, 255, 0) : QColor(0, 255, 0));
        p.setPen(pen);
        // The 4-pixel pen is centred on the path, so moving each edge in by 2 puts the stroke's
        // outer edge on the scaled window border. The miter join keeps the corners square.
        const QRectF area(r.left * scale, r.top * scale, r.width() * scale, r.height() * scale);
        // The outline lies inside the window's own pixels.
        p.drawRect(area.adjusted(2, 2, -2, -2));
    }
}

// Any value is accepted. -1, or any index past the rectangles, leaves every outline green.
void WindowLayoutPicture::setHighlighted(int window) {
    highlighted_ = window;
    update();
}

// ---- Import playbill ----------------------------------------------------------------------------

ImportPlaybillDialog::ImportPlaybillDialog(const CPrgListDoc& doc, DocFileChooser chooser,
                                           QWidget* parent)
    : QDialog(parent), chooser_(std::move(chooser)) {
    setWindowTitle(Text(text::kImportPlaybillTitle));
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setMinimumWidth(320);
    auto* fileLabel = new QLabel(Text(text::kFileField), this);
    fileLabel->setBuddy(path_);
    browse_ = new QPushButton(Text(text::kBrowse), this);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(path_, 1);
    fileRow->addWidget(browse_);
    layout->addLayout(fileRow);

    auto* infoRow = new QHBoxLayout;
    fileInfo_ = InfoLabel(this);
    auto* screenInfo = InfoLabel(this);
    // With no current screen the label stays empty.
    if (const tagScreenInfo* s = doc.CurrentScreen())
        screenInfo->setText(FromBytes(ScreenLabel(*s) + "\n" + ScreenInfoText(*s)));
    infoRow->addWidget(Framed(text::kFileInformation, fileInfo_, this), 1);
    infoRow->addWidget(Framed(text::kCurrentScreen, screenInfo, this), 1);
    layout->addLayout(infoRow);

    multiple_ = new QCheckBox(Text(text::kToMultipleScreens), this);
    layout->addWidget(multiple_);
    auto* buttons = OkCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    // Typing and Browse both change the text, so both run through showFile and re-evaluate the OK
    // button.
    connect(path_, &QLineEdit::textChanged, this, &ImportPlaybillDialog::showFile);
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString chosen =
            ChooseDocFile(chooser_, this, FileMode::Open, Text(text::kImportPlaybillTitle),
                          Text(text::kPlaybillFilter));
        // A cancelled choice leaves the typed path as it was.
        if (!chosen.isEmpty()) path_->setText(chosen);
    });
    // Run once at start. The path is empty then, so OK starts disabled.
    showFile();
}

std::string ImportPlaybillDialog::path() const {
    // Converted with toStdString, which gives UTF-8 bytes.
    return path_->text().toStdString();
}

// 1 when the box is unchecked and 2 when it is checked, matching result() in the class comment.
int ImportPlaybillDialog::choice() const {
    return multiple_->isChecked() ? 2 : 1;
}

void ImportPlaybillDialog::showFile() {
    // OK only for a file whose screen section can be read.
    const auto info = path_->text().isEmpty() ? std::nullopt : PlaybillFileInfoText(path());
    fileInfo_->setText(info ? FromBytes(*info) : QString());
    ok_->setEnabled(info.has_value());
}

// ---- Import to multiple screens -----------------------------------------------------------------

ImportToScreensDialog::ImportToScreensDialog(CPrgListDoc& doc, std::string path, QWidget* parent)
    : QDialog(parent), doc_(doc), rules_(doc, path) {
    setWindowTitle(Text(text::kImportToScreensTitle));
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(Text(text::kImportLabel), this));
    auto* pathLabel = new QLabel(FromBytes(path), this);
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(pathLabel, 1);
    layout->addLayout(fileRow);

    auto* infoRow = new QHBoxLayout;
    fileInfo_ = InfoLabel(this);
    // File info is computed once, by the rules, from the path given at construction. The path
    // cannot change in this dialog.
    fileInfo_->setText(FromBytes(rules_.fileInfo()));
    screenInfo_ = InfoLabel(this);
    infoRow->addWidget(Framed(text::kFileInformation, fileInfo_, this), 1);
    infoRow->addWidget(Framed(text::kCurrentScreen, screenInfo_, this), 1);
    layout->addLayout(infoRow);

    auto* listLabel = new QLabel(Text(text::kToScreens), this);
    screens_ = new QListWidget(this);
    // MultiSelection lets a click toggle a row without modifier keys. The rows come from
    // rules_.rows() in order, so list row i is rule row i throughout.
    screens_->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const std::string& row : rules_.rows())
        screens_->addItem(FromBytes(row));
    listLabel->setBuddy(screens_);
    layout->addWidget(listLabel);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(screens_, 1);
    auto* side = new QVBoxLayout;
    selectAll_ = new QPushButton(Text(text::kSelectAllRows), this);
    unselectAll_ = new QPushButton(Text(text::kUnselectAllRows), this);
    side->addWidget(selectAll_);
    side->addWidget(unselectAll_);
    side->addStretch(1);
    listRow->addLayout(side);
    layout->addLayout(listRow, 1);
    auto* buttons = OkCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    // Each user change to the selection copies every row's state into the rules.
    connect(screens_, &QListWidget::itemSelectionChanged, this, &ImportToScreensDialog::takeChoice);
    // The right-hand box shows the current row, which moves on its own, apart from the selection.
    connect(screens_, &QListWidget::currentRowChanged, this,
            [this](int row) { screenInfo_->setText(FromBytes(rules_.rowInfo(row))); });
    // The rules change first, then showChoice pushes the new choice into the list with its signals
    // blocked.
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        rules_.selectAll();
        showChoice();
    });
    connect(unselectAll_, &QPushButton::clicked, this, [this] {
        rules_.unselectAll();
        showChoice();
    });
    showChoice();
    // NoUpdate moves the current row without selecting it, so the rules' starting choice is not
    // disturbed. The currentRowChanged it emits fills the screen info.
    if (screens_->count() > 0) screens_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // rowInfo(0) is asked for even when the list has no rows.
    screenInfo_->setText(FromBytes(rules_.rowInfo(0)));
}

void ImportToScreensDialog::showChoice() {
    {
        // Blocked because takeChoice reads every row. If it ran after row 0 was set, it would
        // write rows 1..n's old states back into the rules, and the loop would then read those old
        // values. chosen() must have at least count() entries.
        const QSignalBlocker block(screens_);
        for (int i = 0; i < screens_->count(); ++i)
            screens_->item(i)->setSelected(rules_.chosen()[static_cast<std::size_t>(i)]);
    }
    // The list viewport is repainted explicitly after the updates made with signals blocked.
    screens_->viewport()->update();
    ok_->setEnabled(rules_.okEnabled());
}

void ImportToScreensDialog::takeChoice() {
    // Copies each row's selection into the rules. Only okEnabled() is read back.
    for (int i = 0; i < screens_->count(); ++i)
        rules_.setChosen(i, screens_->item(i)->isSelected());
    ok_->setEnabled(rules_.okEnabled());
}

void ImportToScreensDialog::accept() {
    // The OK button may already be disabled, but this guard also stops any other path to accept()
    // from reaching the document.
    if (!rules_.okEnabled()) return;
    ImportToScreensResult result = rules_.accept(doc_);
    // Refused: the document showed why; the user may change the choice.
    if (!result.accepted) return;
    // Each skipped index is used as a list row to find its name. The message is "Failed:" followed
    // by one skipped row per line, and the dialog still closes.
    if (!result.skipped.empty()) {
        QString names;
        for (int i : result.skipped)
            names += QStringLiteral("\n") + screens_->item(i)->text();
        ShowMessage(this, Text(text::kFailed) + QStringLiteral(":") + names, Text(text::kError),
                    MessageIcon::Warning);
    }
    // Stored before closing, so the caller can read result() after exec() returns.
    result_ = std::move(result);
    QDialog::accept();
}

// ---- New program --------------------------------------------------------------------------------

NewProgramDialog::NewProgramDialog(CPrgListDoc& doc, QWidget* parent)
    : QDialog(parent), doc_(doc), rules_(doc) {
    setWindowTitle(Text(text::kNewProgramTitle));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(Text(text::kDefineNewProgramWindows), this);
    auto* grid = new QGridLayout(group);
    copy_ = new QRadioButton(Text(text::kCopyWindowFromProgram), group);
    programs_ = new QComboBox(group);
    for (const std::string& label : ProgramLabels(doc.List()))
        programs_->addItem(FromBytes(label));
    auto* windowsLabel = new QLabel(Text(text::kWindowList), group);
    windows_ = WindowLines(group);
    windowsLabel->setBuddy(windows_);
    picture_ = new WindowLayoutPicture(group);
    new_ = new QRadioButton(Text(text::kNewWindow), group);
    count_ = new QComboBox(group);
    // Each entry stores its count n as item data, and the visible text has a leading space.
    for (int n = 1; n <= kMaxWindowsPerProgram; ++n)
        count_->addItem(QStringLiteral(" %1").arg(n), n);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(Text(text::kCreate), group));
    countRow->addWidget(count_);
    countRow->addWidget(new QLabel(Text(text::kWindowsSuffix), group));
    countRow->addStretch(1);
    grid->addWidget(copy_, 0, 0, 1, 2);
    grid->addWidget(programs_, 1, 0);
    grid->addWidget(windowsLabel, 2, 0);
    grid->addWidget(windows_, 3, 0);
    grid->addWidget(picture_, 3, 1);
    grid->addWidget(new_, 4, 0, 1, 2);
    grid->addLayout(countRow, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    layout->addWidget(group, 1);
    layout->addWidget(OkCancel(this));

    // Checked before the connection is made, so this does not call setChoice. The two radios share
    // a parent and so exclude each other: picking new_ emits toggled(false) on copy_, which is how
    // NewWindows reaches the rules.
    copy_->setChecked(true);
    connect(copy_, &QRadioButton::toggled, this, [this](bool on) {
        rules_.setChoice(on ? NewProgramRules::Choice::CopyWindows
                            : NewProgramRules::Choice::NewWindows);
        showRules();
    });
    // activated fires only on user picks, not on setCurrentIndex in showRules, so refreshing
    // cannot loop back into the rules.
    connect(programs_, &QComboBox::activated, this, [this](int row) {
        rules_.chooseProgram(row);
        showRules();
    });
    connect(count_, &QComboBox::activated, this, [this](int row) {
        // The count comes from the item data, not from the row.
        rules_.setWindowCount(count_->itemData(row).toInt());
        showRules();
    });
    showRules();
}

// In copy mode the picture shows the chosen program's windows. Otherwise it shows AutoLayout for
// the chosen count on the current screen's size, which is 0x0 when there is no screen.
void NewProgramDialog::showRules() {
    const bool copying = rules_.choice() == NewProgramRules::Choice::CopyWindows;
    programs_->setCurrentIndex(rules_.chosenProgram());
    ShowLines(windows_, rules_.windowLines());
    const tagScreenInfo* s = doc_.CurrentScreen();
    const int w = s ? s->WIDTH : 0;
    const int h = s ? s->HEIGHT : 0;
    picture_->setLayoutOf(w, h,
                          copying ? RectsOf(doc_.List(), rules_.chosenProgram())
                                  : AutoLayout(w, h, rules_.windowCount()));
    // findData maps the count back to its row. A count outside 1..kMaxWindowsPerProgram gives -1,
    // which clears the combo.
    count_->setCurrentIndex(count_->findData(rules_.windowCount()));
    programs_->setEnabled(copying);
    windows_->setEnabled(copying);
    count_->setEnabled(!copying);
}

void NewProgramDialog::accept() {
    // No okEnabled() check here. A refusal warns and keeps the dialog open.
    if (!rules_.accept(doc_)) {
        ShowMessage(this, Text(text::kFailed), Text(text::kError), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

// ---- Copy from program --------------------------------------------------------------------------

CopyFromProgramDialog::CopyFromProgramDialog(CPrgListDoc& doc, IniStore* settings, QWidget* parent)
    : QDialog(parent), doc_(doc), settings_(settings), rules_(doc, settings) {
    setWindowTitle(Text(text::kCopyFromProgramTitle));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* fromLabel = new QLabel(Text(text::kCopyFrom), this);
    programs_ = new QComboBox(this);
    for (const std::string& label : ProgramLabels(doc.List()))
        programs_->addItem(FromBytes(label));
    fromLabel->setBuddy(programs_);
    auto* windowsLabel = new QLabel(Text(text::kWindowList), this);
    windows_ = WindowLines(this);
    windowsLabel->setBuddy(windows_);
    picture_ = new WindowLayoutPicture(this);
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(fromLabel);
    fromRow->addWidget(programs_, 1);
    grid->addLayout(fromRow, 0, 0);
    grid->addWidget(windowsLabel, 1, 0);
    grid->addWidget(windows_, 2, 0);
    grid->addWidget(picture_, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    layout->addLayout(grid, 1);
    layoutOnly_ = new QRadioButton(Text(text::kCopyLayoutOnly), this);
    withData_ = new QRadioButton(Text(text::kCopyLayoutAndData), this);
    layout->addWidget(layoutOnly_);
    layout->addWidget(withData_);
    auto* buttons = OkCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    (rules_.withData() ? withData_ : layoutOnly_)->setChecked(true);
    // Only withData_ is connected. Checking layoutOnly_ unchecks withData_, whose toggled(false)
    // sets layout-only. The initial check above runs before this connection, so it does not reach
    // the rules.
    connect(withData_, &QRadioButton::toggled, this, [this](bool on) { rules_.setWithData(on); });
    connect(programs_, &QComboBox::activated, this, [this](int row) {
        rules_.chooseProgram(row);
        showRules();
    });
    showRules();
}

void CopyFromProgramDialog::showRules() {
    // Only the program, the window lines, the picture and OK follow the rules. The radio state is
    // changed only by the user.
    programs_->setCurrentIndex(rules_.chosenProgram());
    ShowLines(windows_, rules_.windowLines());
    const tagScreenInfo* s = doc_.CurrentScreen();
    picture_->setLayoutOf(s ? s->WIDTH : 0, s ? s->HEIGHT : 0,
                          RectsOf(doc_.List(), rules_.chosenProgram()));
    ok_->setEnabled(rules_.okEnabled());
}

void CopyFromProgramDialog::accept() {
    if (!rules_.okEnabled()) return;
    if (!rules_.accept(doc_, settings_)) {
        ShowMessage(this, Text(text::kFailed), Text(text::kError), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

// ---- Copy program from screen -------------------------------------------------------------------

CopyFromScreenDialog::CopyFromScreenDialog(CPrgListDoc& doc, QWidget* parent)
    : QDialog(parent), doc_(doc), rules_(doc) {
    // The selected element's level picks the title, and it also decides whether a window can be
    // picked and whether the item list exists.
    const PrgLevel level = rules_.level();
    setWindowTitle(Text(level == LEVEL_AREA    ? text::kCopyWindowFromScreenTitle
                        : level == LEVEL_ACTOR ? text::kCopyItemFromScreenTitle
                                               : text::kCopyFromScreenTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    screens_ = new QComboBox(this);
    for (const std::string& label : rules_.screenLabels())
        screens_->addItem(FromBytes(label));
    programs_ = new QComboBox(this);
    auto* screenLabel = new QLabel(Text(text::kFromScreen), this);
    screenLabel->setBuddy(screens_);
    auto* programLabel = new QLabel(Text(text::kFromProgram), this);
    programLabel->setBuddy(programs_);
    auto* windowsLabel = new QLabel(Text(text::kWindowList), this);
    windows_ = WindowLines(this);
    windowsLabel->setBuddy(windows_);
    picture_ = new WindowLayoutPicture(this);
    auto* choices = new QFormLayout;
    choices->addRow(screenLabel, screens_);
    choices->addRow(programLabel, programs_);
    form->addLayout(choices, 0, 0);
    form->addWidget(windowsLabel, 1, 0);
    form->addWidget(windows_, 2, 0);
    form->addWidget(picture_, 2, 1);
    // The item list exists only at play-item level. Otherwise items_ stays null, and showRules
    // checks it before use.
    if (level == LEVEL_ACTOR) {
        items_ = new QListWidget(this);
        items_->setMaximumHeight(110);
        auto* itemsLabel = new QLabel(Text(text::kPlayItemList), this);
        itemsLabel->setBuddy(items_);
        form->addWidget(itemsLabel, 3, 0);
        form->addWidget(items_, 4, 0, 1, 2);
        connect(items_, &QListWidget::currentRowChanged, this, [this](int row) {
            // -1 from a list refill is ignored. A successful choice updates only OK, so the lists
            // are not rebuilt while the user clicks.
            if (row >= 0 && rules_.chooseItem(row)) ok_->setEnabled(rules_.okEnabled());
        });
    }
    form->setColumnStretch(1, 1);
    form->setRowStretch(2, 1);
    layout->addLayout(form, 1);
    auto* buttons = OkCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    connect(screens_, &QComboBox::activated, this, [this](int row) {
        // The combo row indexes screens(), so screenLabels() and screens() must line up
        // one-to-one.
        rules_.chooseScreen(rules_.screens()[static_cast<std::size_t>(row)]);
        showRules();
    });
    connect(programs_, &QComboBox::activated, this, [this](int row) {
        rules_.chooseProgram(row);
        showRules();
    });
    if (level != LEVEL_PROGRAM)
        connect(windows_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Rows cleared to -1, a click on the already chosen window and refused choices are
            // ignored. Otherwise everything is rebuilt for the new window.
            if (row < 0 || row == rules_.chosenWindow() || !rules_.chooseWindow(row)) return;
            showRules();
        });
    else
        windows_->setSelectionMode(QAbstractItemView::NoSelection);
    showRules();
}

void CopyFromScreenDialog::showRules() {
    const auto& offered = rules_.screens();
    const auto at = std::find(offered.begin(), offered.end(), rules_.chosenScreen());
    // A chosen screen missing from the offered list shows no entry (-1).
    screens_->setCurrentIndex(at == offered.end() ? -1 : static_cast<int>(at - offered.begin()));
    // Rebuilt on each refresh because the programs depend on the chosen screen. clear() does not
    // emit activated.
    programs_->clear();
    for (const std::string& label : rules_.programLabels())
        programs_->addItem(FromBytes(label));
    programs_->setCurrentIndex(rules_.chosenProgram());
    {
        // Blocked so that clear() and setCurrentRow do not run the window handler and start
        // another rebuild from inside this one.
        const QSignalBlocker block(windows_);
        ShowLines(windows_, rules_.windowLines());
        windows_->setCurrentRow(rules_.chosenWindow());
    }
    if (items_) {
        const QSignalBlocker block(items_);
        ShowLines(items_, rules_.itemLabels());
        items_->setCurrentRow(rules_.chosenItem());
    }
    const tagScreenInfo* s = doc_.CurrentScreen();
    // The rules' layout is drawn on the current screen's size, with the chosen window highlighted.
    picture_->setLayoutOf(s ? s->WIDTH : 0, s ? s->HEIGHT : 0, rules_.windowLayout());
    picture_->setHighlighted(rules_.chosenWindow());
    ok_->setEnabled(rules_.okEnabled());
}

void CopyFromScreenDialog::accept() {
    if (!rules_.okEnabled()) return;
    if (!rules_.accept(doc_)) {
        ShowMessage(this, Text(text::kFailed), Text(text::kError), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

// ---- Window layout ------------------------------------------------------------------------------

WindowLayoutDialog::WindowLayoutDialog(CPrgListDoc& doc, QWidget* parent)
    : QDialog(parent), doc_(doc), rules_(doc) {
    setWindowTitle(Text(text::kWindowLayoutTitle));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    count_ = new QComboBox(this);
    // No item data here: row r stands for r+1 windows.
    for (int n = 1; n <= kMaxWindowsPerProgram; ++n)
        count_->addItem(QStringLiteral(" %1").arg(n));
    auto* countLabel = new QLabel(Text(text::kWindowNumber), this);
    countLabel->setBuddy(count_);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabel);
    countRow->addWidget(count_);
    countRow->addWidget(new QLabel(Text(text::kWindowsSuffix), this));
    countRow->addStretch();
    keep_ = new QRadioButton(Text(text::kKeepLayout), this);
    columns_ = new QRadioButton(Text(text::kLayoutColumns), this);
    rows_ = new QRadioButton(Text(text::kLayoutRows), this);
    auto* arrangement = new QVBoxLayout;
    arrangement->addLayout(countRow);
    arrangement->addWidget(keep_);
    arrangement->addWidget(columns_);
    arrangement->addWidget(rows_);
    arrangement->addStretch();
    auto* windowsLabel = new QLabel(Text(text::kWindowList), this);
    windows_ = WindowLines(this);
    windows_->setSelectionMode(QAbstractItemView::NoSelection);
    windowsLabel->setBuddy(windows_);
    picture_ = new WindowLayoutPicture(this);
    grid->addLayout(arrangement, 0, 0);
    grid->addWidget(picture_, 0, 1, 3, 1);
    grid->addWidget(windowsLabel, 1, 0);
    grid->addWidget(windows_, 2, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    layout->addLayout(grid, 1);
    auto* buttons = OkCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    connect(count_, &QComboBox::activated, this, [this](int row) {
        // Row 0 means one window.
        rules_.setCount(row + 1);
        showRules();
    });
    using A = WindowLayoutRules::Arrangement;
    // Each radio acts only when it turns on, so the toggled(false) from the radio being unchecked
    // is ignored, and each change reaches the rules once.
    for (const auto& entry :
         {std::pair{keep_, A::Keep}, std::pair{columns_, A::Columns}, std::pair{rows_, A::Rows}}) {
        const A choice = entry.second; // clang cannot capture a structured binding
        connect(entry.first, &QRadioButton::toggled, this, [this, choice](bool on) {
            if (!on) return;
            rules_.setArrangement(choice);
            showRules();
        });
    }
    showRules();
}

void WindowLayoutDialog::showRules() {
    // Blocked because setChecked below emits toggled, whose handler calls setArrangement and
    // showRules again.
    const QSignalBlocker b1(count_), b2(keep_), b3(columns_), b4(rows_);
    // A count of n selects row n-1.
    count_->setCurrentIndex(rules_.count() - 1);
    keep_->setEnabled(rules_.keepOffered());
    using A = WindowLayoutRules::Arrangement;
    const A a = rules_.arrangement();
    (a == A::Keep ? keep_ : a == A::Columns ? columns_ : rows_)->setChecked(true);
    ShowLines(windows_, rules_.windowLines());
    const tagScreenInfo* s = doc_.CurrentScreen();
    picture_->setLayoutOf(s ? s->WIDTH : 0, s ? s->HEIGHT : 0, rules_.layout());
    ok_->setEnabled(rules_.okEnabled());
}

void WindowLayoutDialog::accept() {
    // Same guard as the other dialogs: nothing is written unless the rules allow OK. A failure
    // warns and stays open.
    if (!rules_.okEnabled()) return;
    if (!rules_.accept(doc_)) {
        ShowMessage(this, Text(text::kFailed), Text(text::kError), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace lumivo::ui
