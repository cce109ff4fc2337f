/*
 * Builds two Qt dialogs over schedule logic kept elsewhere. ScheduleItemDialog edits one schedule
 * item held in a ScheduleItemRules, and ScheduleEditorDialog lists a PlaySchedule's items through
 * a ScheduleEditor and opens the item dialog to add or change one. The item dialog copies the
 * rules' values into its widgets once. After every widget change it reads all widgets back into
 * the rules and asks them for the checked-programs line, the error message and whether OK is
 * enabled. The editor dialog rebuilds its whole list from the editor's rows after each change and
 * forwards selection, the play-all box and OK to the editor.
 */
#include "ui/docdialogs/schedule_dialogs.h"

#include "app/settings.h"
#include "base/ini_store.h"
#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumivo::ui {
namespace {

// Fills a non-editable combo box with every integer from `from` to `to` inclusive, shown
// zero-padded to `width` digits and carrying the integer as item data, so lookups go by value
// rather than by text; for example NumberBox(1, 12, 2, …) shows 01 … 12 with data 1 … 12.
QComboBox* NumberBox(int from, int to, int width, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (int v = from; v <= to; ++v)
        box->addItem(QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')), v);
    return box;
}

// Shows `value` in a list box; a value the list does not offer leaves no selection.
void ShowNumber(QComboBox* box, int value) {
    box->setCurrentIndex(box->findData(value));
    // The editable year box also shows the value as typed text, so a year outside 2000–2099 still
    // appears; zero shows as an empty field.
    if (box->isEditable()) box->setEditText(value != 0 ? QString::number(value) : QString());
}

// The value a box holds: the chosen item, or for a year box the typed integer; `keep` when
// nothing is chosen (a value outside the list stays as it came).
int NumberOf(const QComboBox* box, int keep) {
    // An editable (year) box is read from its text, not its index: text that is not an integer,
    // including an empty field, gives 0, and `keep` plays no part.
    if (box->isEditable()) {
        bool ok = false;
        const int typed = box->currentText().trimmed().toInt(&ok);
        return ok ? typed : 0;
    }
    // A non-editable box with no current item returns `keep`, so a stored value that ShowNumber
    // could not select, such as month 0, survives a read-back unchanged.
    return box->currentIndex() >= 0 ? box->currentData().toInt() : keep;
}

QPushButton* Button(int textId, QWidget* parent) {
    return new QPushButton(Text(textId), parent);
}

} // namespace

// Lays out the grade and relation row, the week-day boxes, the from/to date and time pickers, the
// program list, the message line and OK/Cancel. It then loads the rules' values and only
// afterwards connects the change signals, so the load does not trigger refresh.
ScheduleItemDialog::ScheduleItemDialog(ScheduleItemRules rules,
                                       std::vector<std::string> programLabels, QWidget* parent)
    : QDialog(parent), rules_(std::move(rules)) {
    setWindowTitle(Text(text::kScheduleItemTitle));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    grade_ = NumberBox(0, 9, 1, this);
    relation_ = new QComboBox(this);
    // Item order matters: index 0 is And and index 1 is Or, which is how the load step and
    // readFields map the relation onto kWeekRelationOr.
    relation_->addItem(Text(text::kRelationAnd));
    relation_->addItem(Text(text::kRelationOr));
    auto* gradeLabel = new QLabel(Text(text::kItemGrade), this);
    gradeLabel->setBuddy(grade_);
    auto* relationLabel = new QLabel(Text(text::kRelationDW), this);
    relationLabel->setBuddy(relation_);
    top->addWidget(gradeLabel, 0, 0);
    top->addWidget(grade_, 0, 1);
    top->addWidget(relationLabel, 0, 2);
    top->addWidget(relation_, 0, 3);
    top->setColumnStretch(4, 1);
    layout->addLayout(top);

    auto* week = new QGroupBox(Text(text::kWeekDays), this);
    auto* weekRow = new QGridLayout(week);
    for (int d = 0; d < 7; ++d) {
        // The seven day labels use text ids taken as consecutive from kSunday, and bit d of
        // weekDays belongs to box d; the grid puts d = 0…3 in row 0 and d = 4…6 in row 1, at
        // column d % 4.
        days_[static_cast<std::size_t>(d)] = new QCheckBox(Text(text::kSunday + d), week);
        weekRow->addWidget(days_[static_cast<std::size_t>(d)], d / 4, d % 4);
    }
    layout->addWidget(week);

    auto* when = new QGridLayout;
    auto* dateLabel = new QLabel(Text(text::kColDate), this);
    auto* timeLabel = new QLabel(Text(text::kColTime), this);
    when->addWidget(new QLabel(Text(text::kFrom), this), 0, 1);
    when->addWidget(new QLabel(Text(text::kTo), this), 0, 2);
    when->addWidget(dateLabel, 1, 0);
    when->addWidget(timeLabel, 2, 0);
    // Column 1 holds the From pickers and column 2 the To pickers; which = 0 is begin and 1 is
    // end, matching the index scheme dates_[which*3 + part] and times_[which*2 + part].
    for (int which = 0; which < 2; ++which) {
        auto* dateRow = new QHBoxLayout;
        auto* year = NumberBox(2000, 2099, 4, this);
        // Only the year accepts typed input; NoInsert keeps typed years out of the item list, so
        // the list stays 2000 to 2099.
        year->setEditable(true);
        year->setInsertPolicy(QComboBox::NoInsert);
        auto* month = NumberBox(1, 12, 2, this);
        auto* day = NumberBox(1, 31, 2, this);
        dates_[static_cast<std::size_t>(which * 3)] = year;
        dates_[static_cast<std::size_t>(which * 3 + 1)] = month;
        dates_[static_cast<std::size_t>(which * 3 + 2)] = day;
        dateRow->addWidget(year);
        dateRow->addWidget(month);
        dateRow->addWidget(day);
        when->addLayout(dateRow, 1, which + 1);
        auto* timeRow = new QHBoxLayout;
        auto* hour = NumberBox(0, 23, 2, this);
        auto* minute = NumberBox(0, 59, 2, this);
        times_[static_cast<std::size_t>(which * 2)] = hour;
        times_[static_cast<std::size_t>(which * 2 + 1)] = minute;
        timeRow->addWidget(hour);
        timeRow->addWidget(new QLabel(QStringLiteral(":"), this));
        timeRow->addWidget(minute);
        timeRow->addStretch(1);
        when->addLayout(timeRow, 2, which + 1);
    }
    dateLabel->setBuddy(dates_[0]);
    timeLabel->setBuddy(times_[0]);
    layout->addLayout(when);

    auto* programBox = new QGroupBox(Text(text::kSelectPrograms), this);
    auto* programLayout = new QGridLayout(programBox);
    programs_ = new QListWidget(programBox);
    for (const std::string& label : programLabels) {
        auto* item = new QListWidgetItem(FromBytes(label), programs_);
        // A program is marked by its check state, not by its selection; toggling the check emits
        // itemChanged, which refresh listens to.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    programs_->setMinimumHeight(90);
    checkedLine_ = new QLabel(programBox);
    checkedLine_->setWordWrap(true);
    selectAll_ = Button(text::kSelectAllPrograms, programBox);
    unselectAll_ = Button(text::kUnselectAllPrograms, programBox);
    programLayout->addWidget(programs_, 0, 0, 3, 1);
    programLayout->addWidget(selectAll_, 0, 1);
    programLayout->addWidget(unselectAll_, 1, 1);
    programLayout->addWidget(checkedLine_, 3, 0, 1, 2);
    layout->addWidget(programBox, 1);

    message_ = new QLabel(this);
    message_->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(message_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so refresh can enable or disable OK from the rules' validation.
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Fields from the rules' values.
    loading_ = true;
    // loading_ stays set for the whole fill, so any refresh reached meanwhile returns without
    // reading half-filled widgets back into the rules.
    const ScheduleItemValues& v = rules_.values();
    ShowNumber(grade_, v.grade);
    // The relation comes from the kWeekRelationOr flag and the day boxes from bits 0 to 6 of the
    // same weekDays byte.
    relation_->setCurrentIndex((v.weekDays & kWeekRelationOr) ? 1 : 0);
    for (int d = 0; d < 7; ++d)
        days_[static_cast<std::size_t>(d)]->setChecked((v.weekDays >> d) & 1U);
    const ScheduleDate* dates[2] = {&v.beginDate, &v.endDate};
    for (int which = 0; which < 2; ++which) {
        ShowNumber(dates_[static_cast<std::size_t>(which * 3)], dates[which]->year);
        ShowNumber(dates_[static_cast<std::size_t>(which * 3 + 1)], dates[which]->month);
        ShowNumber(dates_[static_cast<std::size_t>(which * 3 + 2)], dates[which]->day);
    }
    const ScheduleTime* times[2] = {&v.beginTime, &v.endTime};
    for (int which = 0; which < 2; ++which) {
        ShowNumber(times_[static_cast<std::size_t>(which * 2)], times[which]->hour);
        ShowNumber(times_[static_cast<std::size_t>(which * 2 + 1)], times[which]->minute);
    }
    // showPrograms saves and restores loading_, so here loading_ is still true until the next line
    // clears it.
    showPrograms();
    loading_ = false;

    // The final refresh below computes the checked-programs line, the message and the OK state
    // once, after all connections exist.
    for (QComboBox* box : {grade_, relation_})
        connect(box, &QComboBox::currentIndexChanged, this, &ScheduleItemDialog::refresh);
    for (QComboBox* box : dates_) {
        connect(box, &QComboBox::currentIndexChanged, this, &ScheduleItemDialog::refresh);
        // The year box also reports typing, so a typed year is validated on every keystroke.
        if (box->isEditable())
            connect(box, &QComboBox::editTextChanged, this, &ScheduleItemDialog::refresh);
    }
    for (QComboBox* box : times_)
        connect(box, &QComboBox::currentIndexChanged, this, &ScheduleItemDialog::refresh);
    for (QCheckBox* box : days_)
        connect(box, &QCheckBox::toggled, this, &ScheduleItemDialog::refresh);
    connect(programs_, &QListWidget::itemChanged, this, &ScheduleItemDialog::refresh);
    // Select All and Unselect All change the rules directly, then push the flags back into the
    // check boxes and re-validate; showPrograms suppresses the itemChanged refreshes its own
    // updates would cause.
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        rules_.selectAll();
        showPrograms();
        refresh();
    });
    connect(unselectAll_, &QPushButton::clicked, this, [this] {
        rules_.unselectAll();
        showPrograms();
        refresh();
    });
    refresh();
}

// For example, the end month is which 1, part 1, giving dates_[1*3 + 1] = dates_[4].
QComboBox* ScheduleItemDialog::datePart(int which, int part) const {
    return dates_[static_cast<std::size_t>(which * 3 + part)];
}

QComboBox* ScheduleItemDialog::timePart(int which, int part) const {
    return times_[static_cast<std::size_t>(which * 2 + part)];
}

// Copies the rules' program flags onto the check boxes, and rows beyond the flags vector show
// unchecked. loading_ is raised because each setCheckState emits itemChanged, and refresh would
// otherwise read the boxes back while only some are updated. The previous value is restored so a
// call during the constructor's load keeps loading_ set.
void ScheduleItemDialog::showPrograms() {
    const bool was = loading_;
    loading_ = true;
    const auto& flags = rules_.values().programs;
    for (int i = 0; i < programs_->count(); ++i)
        programs_->item(i)->setCheckState(static_cast<std::size_t>(i) < flags.size() &&
                                                  flags[static_cast<std::size_t>(i)]
                                              ? Qt::Checked
                                              : Qt::Unchecked);
    loading_ = was;
}

// Writes every widget back into the rules' values, the reverse of the constructor's load step.
void ScheduleItemDialog::readFields() {
    ScheduleItemValues& v = rules_.values();
    v.grade = NumberOf(grade_, v.grade);
    // Builds weekDays from scratch: the Or flag for relation index 1, plus bit d for each checked
    // day; for example And with Sunday and Tuesday checked gives 0b101 = 5.
    std::uint8_t week = relation_->currentIndex() == 1 ? kWeekRelationOr : 0;
    for (int d = 0; d < 7; ++d)
        if (days_[static_cast<std::size_t>(d)]->isChecked())
            week = static_cast<std::uint8_t>(week | (1U << d));
    v.weekDays = week;
    ScheduleDate* dates[2] = {&v.beginDate, &v.endDate};
    for (int which = 0; which < 2; ++which) {
        dates[which]->year = NumberOf(dates_[static_cast<std::size_t>(which * 3)], 0);
        // Month, day, hour and minute pass their stored value as `keep`, so a value not in their
        // list stays as it was loaded.
        dates[which]->month =
            NumberOf(dates_[static_cast<std::size_t>(which * 3 + 1)], dates[which]->month);
        dates[which]->day =
            NumberOf(dates_[static_cast<std::size_t>(which * 3 + 2)], dates[which]->day);
    }
    ScheduleTime* times[2] = {&v.beginTime, &v.endTime};
    for (int which = 0; which < 2; ++which) {
        times[which]->hour =
            NumberOf(times_[static_cast<std::size_t>(which * 2)], times[which]->hour);
        times[which]->minute =
            NumberOf(times_[static_cast<std::size_t>(which * 2 + 1)], times[which]->minute);
        // Seconds are not editable here and are always stored as 0.
        times[which]->second = 0;
    }
    // Only indexes present in both the list and the flags vector are written; extra list rows or
    // flags are left untouched.
    for (int i = 0; i < programs_->count() && static_cast<std::size_t>(i) < v.programs.size(); ++i)
        v.programs[static_cast<std::size_t>(i)] = programs_->item(i)->checkState() == Qt::Checked;
}

// Runs after every widget change. It reads all fields into the rules, shows the rules'
// checked-programs text and validation message, and enables OK only when the rules allow it.
void ScheduleItemDialog::refresh() {
    if (loading_) return;
    readFields();
    checkedLine_->setText(FromBytes(rules_.checkedProgramsText()));
    const ScheduleItemRules::Check check = rules_.validate();
    message_->setText(FromBytes(check.message));
    ok_->setEnabled(check.okEnabled);
}

// The editor works over the caller's schedule with one flag per program label, and the labels are
// kept to fill every item dialog's program list.
ScheduleEditorDialog::ScheduleEditorDialog(PlaySchedule& schedule,
                                           std::vector<std::string> programLabels,
                                           ScheduleDialogServices services, QWidget* parent)
    : QDialog(parent), editor_(schedule, static_cast<int>(programLabels.size())),
      labels_(std::move(programLabels)), services_(std::move(services)) {
    setWindowTitle(Text(text::kScheduleEditorTitle));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({Text(text::kColGrade), Text(text::kColWeek), Text(text::kColDate),
                            Text(text::kColTime), Text(text::kColProgram)});
    // Grid lines between the cells.
    list_->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    // Initial widths of the Grade, Week, Date, Time and Program columns, in that order.
    const int widths[] = {40, 80, 160, 130, 260};
    for (int c = 0; c < 5; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->setMinimumWidth(680);
    layout->addWidget(list_, 1);

    playAll_ = new QCheckBox(Text(text::kPlayAllUndefined), this);
    // The box starts from the editor's state, and each toggle goes straight to the editor.
    playAll_->setChecked(editor_.playAllChecked());
    layout->addWidget(playAll_);

    auto* row = new QHBoxLayout;
    add_ = Button(text::kBtnAdd, this);
    edit_ = Button(text::kBtnEdit, this);
    delete_ = Button(text::kBtnDelete, this);
    row->addWidget(add_);
    row->addWidget(edit_);
    row->addWidget(delete_);
    row->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    row->addWidget(buttons);
    layout->addLayout(row);
    resize(720, 360);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(playAll_, &QCheckBox::toggled, this,
            [this](bool checked) { editor_.setPlayAll(checked); });
    connect(add_, &QPushButton::clicked, this, &ScheduleEditorDialog::addItem);
    connect(edit_, &QPushButton::clicked, this, &ScheduleEditorDialog::editItem);
    connect(delete_, &QPushButton::clicked, this, &ScheduleEditorDialog::deleteItem);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            &ScheduleEditorDialog::selectionFromList);
    // Double-clicking a row takes the same path as the Edit button.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &ScheduleEditorDialog::editItem);
    showRows();
}

ScheduleDate ScheduleEditorDialog::today() const {
    // The injected date source wins when set; otherwise QDate::currentDate gives the local date.
    if (services_.today) return services_.today();
    const QDate d = QDate::currentDate();
    return {d.year(), d.month(), d.day()};
}

void ScheduleEditorDialog::showRows() {
    // Signals are blocked while rebuilding, because clear would report an empty selection and
    // selectionFromList would then reset the editor's selection to -1; the editor's own selection
    // is put back onto the new rows instead.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const ScheduleRow& r : editor_.rows())
        new QTreeWidgetItem(list_, {FromBytes(r.grade), FromBytes(r.week), FromBytes(r.date),
                                    FromBytes(r.time), FromBytes(r.program)});
    if (editor_.selection() >= 0) list_->setCurrentItem(list_->topLevelItem(editor_.selection()));
    // Edit and Delete follow the editor's permissions, which depend on the selection.
    edit_->setEnabled(editor_.canEdit());
    delete_->setEnabled(editor_.canDelete());
}

void ScheduleEditorDialog::selectionFromList() {
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    // An empty selection is passed as -1, otherwise the row index, which matches the editor's row
    // order because showRows adds rows in that order.
    editor_.select(chosen.isEmpty() ? -1 : list_->indexOfTopLevelItem(chosen.front()));
    edit_->setEnabled(editor_.canEdit());
    delete_->setEnabled(editor_.canDelete());
}

void ScheduleEditorDialog::addItem() {
    // The Runsch Blank setting seeds the new item; without a settings store the setting's fallback
    // value is used.
    const int blank = services_.settings ? services_.settings->Get(setting::kRunschBlank)
                                         : setting::kRunschBlank.fallback;
    ScheduleItemDialog dialog(ScheduleItemRules::forAdd(editor_.programCount(), today(), blank),
                              labels_, this);
    // The result is kept so the setting can be saved before the Cancel check returns.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // OK and Cancel both keep what "Select All" / "Unselect All" chose last.
    if (services_.settings)
        if (auto store = dialog.rules().runschBlankToStore(); store && *store != blank)
            services_.settings->Put(setting::kRunschBlank, *store);
    if (!accepted) return;
    // The values added are the rules' final values, as last read and validated by refresh.
    editor_.add(dialog.rules().values());
    showRows();
}

void ScheduleEditorDialog::editItem() {
    // Guarded because a double-click reaches here even while Edit is disabled.
    if (!editor_.canEdit()) return;
    // Edit starts from the selected item's values and, unlike Add, never reads or writes the
    // Runsch Blank setting.
    ScheduleItemDialog dialog(ScheduleItemRules::forEdit(editor_.selectedValues(), today()),
                              labels_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    editor_.replaceSelected(dialog.rules().values());
    showRows();
}

void ScheduleEditorDialog::deleteItem() {
    // deleteSelected reports false when nothing was removed, and then the list is left as it is.
    if (!editor_.deleteSelected()) return;
    showRows();
}

void ScheduleEditorDialog::accept() {
    // The editor's accept runs before the dialog closes; Cancel goes through the unoverridden
    // reject and never calls it.
    editor_.accept();
    QDialog::accept();
}

} // namespace lumivo::ui
