/*
 * Dialog for a screen's automatic tasks: a timed power on and off, and a brightness level for each
 * of 24 hour cells, adjusted by cell text, per-row range sliders, an all slider and a selection
 * slider. rules_ holds the brightness state. Every edit goes into rules_, and showRules writes
 * rules_ back into all the widgets under the showing_ flag, so those writes do not re-enter the
 * handlers. Read loads power and brightness from the current screen; the two Set buttons write
 * them to the current screen or to every selected screen.
 */
#include "base/texts.h"
#include "comm/channel/uni_comm.h"
#include "controller/devops/time_temp.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/devops/devops_support.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace lumivo::ui {

namespace {

// Positions 0 ... 32: right is bright (level 31 at position 0), far left automatic.
QSlider* levelSlider(QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, 32);
    // Inverted so that position 0 sits at the right end.
    s->setInvertedAppearance(true);
    s->setMinimumWidth(120);
    return s;
}

QString levelText(int level) {
    return QString::number(level);
}

} // namespace

AutoTaskDialog::AutoTaskDialog(DevopsContext ctx, QWidget* parent)
    : QDialog(parent), ctx_(std::move(ctx)) {
    setWindowTitle(Text(text::kAutoTaskTitle));
    auto* top = new QVBoxLayout(this);
    version_ = new QLabel(this);
    // Leaves room for four lines of the version text read from a screen.
    version_->setMinimumHeight(fontMetrics().lineSpacing() * 4);
    version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    top->addWidget(version_);

    auto* body = new QHBoxLayout;
    top->addLayout(body);
    screens_ = new QListWidget(this);
    // Extended selection lets several screens be picked for Set to selected; Read and Set use only
    // the current item.
    screens_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    screens_->setMinimumWidth(160);
    FillScreenList(screens_, ctx_.table, ctx_.current);
    body->addWidget(screens_);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    auto* power = new QGroupBox(Text(text::kAutoPower), this);
    auto* pg = new QGridLayout(power);
    enable_ = new QCheckBox(Text(text::kDevEnable), power);
    on_ = new QTimeEdit(power);
    off_ = new QTimeEdit(power);
    for (QTimeEdit* t : {on_, off_})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    pg->addWidget(enable_, 0, 0, 1, 2);
    pg->addWidget(new QLabel(Text(text::kDevPowerOn), power), 1, 0);
    pg->addWidget(on_, 1, 1);
    pg->addWidget(new QLabel(Text(text::kDevPowerOff), power), 1, 2);
    pg->addWidget(off_, 1, 3);
    right->addWidget(power);
    // The times are editable only while the power task is enabled.
    connect(enable_, &QCheckBox::toggled, this, [this](bool on) {
        on_->setEnabled(on);
        off_->setEnabled(on);
    });

    auto* bright = new QGroupBox(Text(text::kDevBrightness), this);
    auto* bg = new QVBoxLayout(bright);
    // Six rows of four hours, each row with its range slider in the last column.
    cells_ = new QTableWidget(devops::kRangeSliders, 5, bright);
    cells_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cells_->horizontalHeader()->setVisible(false);
    cells_->horizontalHeader()->setStretchLastSection(true);
    for (int k = 0; k < devops::kRangeSliders; ++k) {
        cells_->setVerticalHeaderItem(k, new QTableWidgetItem(QString::fromStdString(
                                             devops::BrightnessRules::RangeLabel(k))));
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            // The tooltip names the cell's hour, zero-padded: row 2, column 1 is 09:00.
            item->setToolTip(QStringLiteral("%1:00").arg(4 * k + c, 2, 10, QLatin1Char('0')));
            cells_->setItem(k, c, item);
        }
        ranges_[k] = levelSlider(cells_);
        cells_->setCellWidget(k, 4, ranges_[k]);
        // k is copied so each slider moves its own row's range; showing_ ignores the value changes
        // that showRules itself makes.
        connect(ranges_[k], &QSlider::valueChanged, this, [this, k](int position) {
            if (showing_) return;
            rules_.MoveRange(k, position);
            showRules();
        });
    }
    // The whole grid shows: no scroll bars, the sliders at full width.
    cells_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cells_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cells_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each hour column fits "-00" plus 16 dots of padding.
    const int cellWidth = fontMetrics().horizontalAdvance(QStringLiteral("-00")) + 16;
    for (int c = 0; c < 4; ++c)
        cells_->setColumnWidth(c, cellWidth);
    cells_->setColumnWidth(4, 160);
    const int frame = 2 * cells_->frameWidth();
    // The minimum size covers the header, four hour columns, the 160-dot slider column and the
    // frame, so nothing is hidden with the scroll bars off.
    cells_->setMinimumSize(cells_->verticalHeader()->sizeHint().width() + 4 * cellWidth + 160 +
                               frame,
                           cells_->verticalHeader()->length() + frame);
    bg->addWidget(cells_);
    auto* sliders = new QGridLayout;
    all_ = levelSlider(bright);
    selection_ = levelSlider(bright);
    sliders->addWidget(new QLabel(Text(text::kAllSlider), bright), 0, 0);
    sliders->addWidget(all_, 0, 1);
    sliders->addWidget(new QLabel(Text(text::kDevSelectedCells), bright), 1, 0);
    sliders->addWidget(selection_, 1, 1);
    bg->addLayout(sliders);
    right->addWidget(bright);
    connect(all_, &QSlider::valueChanged, this, [this](int position) {
        if (showing_) return;
        rules_.MoveAll(position);
        showRules();
    });
    connect(selection_, &QSlider::valueChanged, this, [this](int position) {
        if (showing_) return;
        rules_.MoveSelection(position);
        showRules();
    });
    // Cell text edits and selection changes go into rules_ through cellEdited and cellsSelected.
    connect(cells_, &QTableWidget::cellChanged, this, &AutoTaskDialog::cellEdited);
    connect(cells_, &QTableWidget::itemSelectionChanged, this, &AutoTaskDialog::cellsSelected);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    top->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    read_ = new QPushButton(Text(text::kReadFromScreen), this);
    set_ = new QPushButton(Text(text::kSetToScreen), this);
    setSelected_ = new QPushButton(Text(text::kSetToSelected), this);
    auto* close = new QPushButton(Text(text::kDevClose), this);
    buttons->addWidget(read_);
    buttons->addWidget(set_);
    buttons->addWidget(setSelected_);
    buttons->addStretch();
    buttons->addWidget(close);
    top->addLayout(buttons);
    connect(read_, &QPushButton::clicked, this, &AutoTaskDialog::readFromScreen);
    connect(set_, &QPushButton::clicked, this, &AutoTaskDialog::setToScreen);
    connect(setSelected_, &QPushButton::clicked, this, &AutoTaskDialog::setToSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Until a screen is read: disabled times at the current time, every hour automatic.
    const std::tm now = devops::LocalTimeNow();
    on_->setTime(QTime(now.tm_hour, now.tm_min));
    off_->setTime(QTime(now.tm_hour, now.tm_min));
    // Checking and then unchecking makes toggled fire, so the time edits start disabled along with
    // the box.
    enable_->setChecked(true);
    enable_->setChecked(false);
    showRules();
}

AutoTaskDialog::~AutoTaskDialog() = default;

void AutoTaskDialog::showRules() {
    // showing_ covers the slider writes below, whose valueChanged handlers would otherwise move
    // the rules again; the signal blocker covers the table's cellChanged and selection signals.
    showing_ = true;
    {
        const QSignalBlocker block(cells_);
        for (int h = 0; h < 24; ++h) {
            // Hour h sits at row h / 4, column h % 4, so hour 14 is row 3, column 2.
            QTableWidgetItem* item = cells_->item(h / 4, h % 4);
            item->setText(levelText(rules_.Level(h)));
            item->setSelected(rules_.Selected(h));
        }
    }
    for (int k = 0; k < devops::kRangeSliders; ++k)
        ranges_[k]->setValue(rules_.RangePosition(k));
    all_->setValue(rules_.AllPosition());
    selection_->setValue(rules_.SelectionPosition());
    showing_ = false;
}

void AutoTaskDialog::cellEdited(int row, int column) {
    // Column 4 holds the range sliders, not hours.
    if (showing_ || column > 3) return;
    const QTableWidgetItem* item = cells_->item(row, column);
    // The text is parsed by LevelFromCellText; showRules is not called, so the typed text stays as
    // entered until the next redraw.
    rules_.SetCell(row * 4 + column, devops::LevelFromCellText(item->text().toStdString()));
}

void AutoTaskDialog::cellsSelected() {
    if (showing_) return;
    // Each selection change resends the state of all 24 hours.
    for (int h = 0; h < 24; ++h)
        rules_.Select(h, cells_->item(h / 4, h % 4)->isSelected());
}

devops::PowerBytes AutoTaskDialog::powerBytes() const {
    devops::PowerView v;
    // The widgets are read as they stand; the times are sent even while disabled.
    v.enabled = enable_->isChecked();
    v.onHour = on_->time().hour();
    v.onMinute = on_->time().minute();
    v.offHour = off_->time().hour();
    v.offMinute = off_->time().minute();
    return devops::PowerFromView(v);
}

void AutoTaskDialog::readFromScreen() {
    QListWidgetItem* item = screens_->currentItem();
    if (!item) return PromptNoScreen(this);
    // The item's user data holds the screen's index in ctx_.table.
    const int i = item->data(Qt::UserRole).toInt();
    WaitCursor wait;
    devops::ScreenLink link(ctx_.table.Screen(i), ctx_.table.Comm(i), ctx_.route);
    // A link that did not open reports its own error, and nothing in the dialog changes.
    if (!link.IsOpen()) return Prompt(this, FromBytes(link.Error()), true);
    devops::AutoTaskReading reading;
    if (!devops::ReadAutoTasks(link.Channel(), reading))
        return Prompt(this, Text(text::kFailed), true);
    // Power fields and the enable box are set before the brightness rules are shown.
    const devops::PowerView v = devops::ShowPower(reading.power, devops::LocalTimeNow());
    on_->setTime(QTime(v.onHour, v.onMinute));
    off_->setTime(QTime(v.offHour, v.offMinute));
    enable_->setChecked(v.enabled);
    rules_.Show(reading.brightness);
    showRules();
    // Cleared when no version was read, so an earlier screen's version is not left showing.
    version_->setText(reading.versionRead
                          ? FromBytes(devops::VersionTitleText(
                                reading.version.data(), static_cast<int>(reading.version.size())))
                          : QString());
}

void AutoTaskDialog::setToScreen() {
    QListWidgetItem* item = screens_->currentItem();
    if (!item) return PromptNoScreen(this);
    const int i = item->data(Qt::UserRole).toInt();
    bool ok = false;
    {
        WaitCursor wait;
        devops::ScreenLink link(ctx_.table.Screen(i), ctx_.table.Comm(i), ctx_.route);
        if (!link.IsOpen()) return Prompt(this, FromBytes(link.Error()), true);
        // Power and brightness go out in one call, and only its overall success is shown.
        ok = devops::WriteAutoTasks(link.Channel(), powerBytes(), rules_.Bytes());
    }
    Prompt(this, Text(ok ? text::kSuccessful : text::kFailed), !ok);
}

void AutoTaskDialog::setToSelected() {
    const std::vector<int> chosen = SelectedScreens(screens_);
    if (chosen.empty()) return PromptNoScreen(this);
    devops::RunReport r;
    {
        WaitCursor wait;
        // Each chosen screen gets the same power bytes and rules, and the report has one row per
        // screen.
        r = devops::SetAutoTasksOnScreens(ctx_.table, chosen, ctx_.route, powerBytes(),
                                          rules_.Bytes());
    }
    // No message box; the failed screens are named below the table so a failure is not lost.
    QStringList failed;
    for (const devops::ScreenRow& row : r.rows)
        if (!row.ok) failed << FromBytes(row.label) + QStringLiteral(": ") + FromBytes(row.text);
    status_->setText(FromBytes(devops::SummaryText(r)) +
                     (failed.isEmpty() ? QString() : QStringLiteral("\n") + failed.join('\n')));
}

void runAutoTaskManager(QWidget* parent, DevopsContext ctx) {
    // Modal: exec returns only when the dialog is closed.
    AutoTaskDialog dialog(std::move(ctx), parent);
    dialog.exec();
}

} // namespace lumivo::ui
