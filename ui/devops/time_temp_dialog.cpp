/*
 * Builds the time and temperature dialog: a clock group, a temperature group and a checkable
 * screen tree whose second column holds each screen's latest result. Every action button goes
 * through run, which collects the checked screens' table indexes, calls one controller function
 * under a wait cursor and writes each returned row's text into the matching tree row. Set actions
 * also show a success and failure summary; read actions only fill the result column. Copy puts the
 * whole tree on the clipboard as tab-separated lines.
 */
#include "base/texts.h"
#include "controller/devops/time_temp.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/devops/devops_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumivo::ui {

TimeTempDialog::TimeTempDialog(DevopsContext ctx, QWidget* parent)
    : QDialog(parent), ctx_(std::move(ctx)) {
    setWindowTitle(Text(text::kTimeTempTitle));
    auto* top = new QVBoxLayout(this);

    auto* clock = new QGroupBox(Text(text::kDevTime), this);
    auto* cg = new QGridLayout(clock);
    // Starts at the current date and time; these edits are used only when the computer-time box is
    // unchecked.
    date_ = new QDateEdit(QDate::currentDate(), clock);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(QTime::currentTime(), clock);
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    computerTime_ = new QCheckBox(Text(text::kCurrentComputerTime), clock);
    setTime_ = new QPushButton(Text(text::kSetToScreen), clock);
    readTime_ = new QPushButton(Text(text::kReadFromScreen), clock);
    cg->addWidget(new QLabel(Text(text::kDevDate), clock), 0, 0);
    cg->addWidget(date_, 0, 1);
    cg->addWidget(new QLabel(Text(text::kDevTime), clock), 0, 2);
    cg->addWidget(time_, 0, 3);
    cg->addWidget(computerTime_, 1, 0, 1, 4);
    cg->addWidget(setTime_, 0, 4);
    cg->addWidget(readTime_, 1, 4);
    top->addWidget(clock);
    // Connected before setChecked(true) below, so that call's toggled signal disables the date and
    // time edits from the start.
    connect(computerTime_, &QCheckBox::toggled, this, [this](bool computer) {
        date_->setEnabled(!computer);
        time_->setEnabled(!computer);
    });
    computerTime_->setChecked(true);

    auto* temp = new QGroupBox(Text(text::kDevTemperature), this);
    auto* tg = new QGridLayout(temp);
    adjust_ = new QComboBox(temp);
    // Item data is the signed offset from -kMaxAdjust to kMaxAdjust; findData(0) then selects no
    // adjustment.
    for (int a = -devops::kMaxAdjust; a <= devops::kMaxAdjust; ++a)
        adjust_->addItem(QString::fromStdString(devops::AdjustText(a)), a);
    adjust_->setCurrentIndex(adjust_->findData(0));
    unit_ = new QComboBox(temp);
    // Item data is true only for Fahrenheit and is passed to the controller as f.
    unit_->addItem(Text(text::kDevCelsius), false);
    unit_->addItem(Text(text::kDevFahrenheit), true);
    setAdjust_ = new QPushButton(Text(text::kSetAdjustToScreen), temp);
    readTemp_ = new QPushButton(Text(text::kReadFromScreen), temp);
    tg->addWidget(new QLabel(Text(text::kTemperatureAdjust), temp), 0, 0);
    tg->addWidget(adjust_, 0, 1);
    tg->addWidget(new QLabel(Text(text::kDevUnit), temp), 0, 2);
    tg->addWidget(unit_, 0, 3);
    tg->addWidget(setAdjust_, 0, 4);
    tg->addWidget(readTemp_, 1, 4);
    top->addWidget(temp);

    screens_ = new QTreeWidget(this);
    screens_->setRootIsDecorated(false);
    screens_->setHeaderLabels({Text(text::kDevScreenColumn), Text(text::kDevResultColumn)});
    screens_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    screens_->header()->setStretchLastSection(true);
    screens_->setMinimumSize(480, 160);
    // One row per table screen, in table order, so a tree row number equals its table index; run
    // relies on this when it writes results by row.index.
    for (int i = 0; i < ctx_.table.Count(); ++i) {
        auto* item = new QTreeWidgetItem(screens_);
        item->setText(0, FromBytes(ScreenLabel(ctx_.table.Screen(i))));
        item->setData(0, Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Only the current screen starts checked.
        item->setCheckState(0, i == ctx_.current ? Qt::Checked : Qt::Unchecked);
    }
    top->addWidget(screens_, 1);

    auto* buttons = new QHBoxLayout;
    selectAll_ = new QPushButton(Text(text::kSelectAllRows), this);
    unselectAll_ = new QPushButton(Text(text::kDevUnselectAll), this);
    copy_ = new QPushButton(Text(text::kDevCopy), this);
    readVersion_ = new QPushButton(Text(text::kDevReadVersion), this);
    auto* close = new QPushButton(Text(text::kDevClose), this);
    for (QPushButton* b : {selectAll_, unselectAll_, copy_, readVersion_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    top->addLayout(buttons);

    // Captured by value in both button handlers; it sets every top-level row to the one check
    // state.
    auto checkAll = [this](Qt::CheckState state) {
        for (int row = 0; row < screens_->topLevelItemCount(); ++row)
            screens_->topLevelItem(row)->setCheckState(0, state);
    };
    connect(selectAll_, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Checked); });
    connect(unselectAll_, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Unchecked); });
    connect(copy_, &QPushButton::clicked, this, &TimeTempDialog::copyRows);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(setTime_, &QPushButton::clicked, this, [this] {
        // "Current computer time" is read anew for each screen.
        devops::TimeSource source = devops::LocalTimeNow;
        // With the box unchecked, a lambda returning one fixed std::tm replaces the live clock, so
        // every screen gets the same time.
        if (!computerTime_->isChecked()) {
            std::tm t{};
            const QDate d = date_->date();
            const QTime c = time_->time();
            // std::tm counts years from 1900 and months from 0: QDate month 3 becomes tm_mon 2.
            t.tm_year = d.year() - 1900;
            t.tm_mon = d.month() - 1;
            t.tm_mday = d.day();
            // dayOfWeek runs from 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0 as tm_wday
            // expects and leaves the other days unchanged.
            t.tm_wday = d.dayOfWeek() % 7;
            t.tm_hour = c.hour();
            t.tm_min = c.minute();
            t.tm_sec = c.second();
            source = [t] { return t; };
        }
        run(
            [this, source](const std::vector<int>& chosen) {
                return devops::SetTimeOnScreens(ctx_.table, chosen, ctx_.route, source);
            },
            true);
    });
    connect(readTime_, &QPushButton::clicked, this, [this] {
        run(
            [this](const std::vector<int>& chosen) {
                return devops::ReadTimeOnScreens(ctx_.table, chosen, ctx_.route, false);
            },
            false);
    });
    connect(setAdjust_, &QPushButton::clicked, this, [this] {
        // The adjustment and unit are read at the click and captured, so the operation uses those
        // values.
        const int a = adjust_->currentData().toInt();
        const bool f = unit_->currentData().toBool();
        run(
            [this, a, f](const std::vector<int>& chosen) {
                return devops::SetAdjustOnScreens(ctx_.table, chosen, ctx_.route, a, f);
            },
            true);
    });
    connect(readTemp_, &QPushButton::clicked, this, [this] {
        run(
            [this](const std::vector<int>& chosen) {
                return devops::ReadTemperatureOnScreens(ctx_.table, chosen, ctx_.route);
            },
            false);
    });
    connect(readVersion_, &QPushButton::clicked, this, [this] {
        run(
            [this](const std::vector<int>& chosen) {
                return devops::ReadVersionOnScreens(ctx_.table, chosen, ctx_.route);
            },
            false);
    });
}

std::vector<int> TimeTempDialog::checked() const {
    // Table indexes of the checked rows, in row order.
    std::vector<int> out;
    for (int row = 0; row < screens_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = screens_->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) out.push_back(item->data(0, Qt::UserRole).toInt());
    }
    return out;
}

QString TimeTempDialog::result(int row) const {
    const QTreeWidgetItem* item = screens_->topLevelItem(row);
    // A row with no item gives an empty string.
    return item ? item->text(1) : QString();
}

void TimeTempDialog::run(const std::function<devops::RunReport(const std::vector<int>&)>& op,
                         bool summary) {
    const std::vector<int> chosen = checked();
    // With nothing checked the operation is not called and a warning is shown instead.
    if (chosen.empty()) return PromptNoScreen(this);
    devops::RunReport r;
    {
        WaitCursor wait;
        r = op(chosen);
    }
    // Report rows with no matching tree row are skipped; screens missing from the report keep
    // their previous result text.
    for (const devops::ScreenRow& row : r.rows)
        if (QTreeWidgetItem* item = screens_->topLevelItem(row.index))
            item->setText(1, FromBytes(row.text));
    // The summary is shown as a warning when any screen failed.
    if (summary) Prompt(this, FromBytes(devops::SummaryText(r)), r.Failed() > 0);
}

void TimeTempDialog::copyRows() {
    QStringList lines;
    for (int row = 0; row < screens_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = screens_->topLevelItem(row);
        // Each row becomes "name<TAB>result"; rows are joined with CRLF and no line end follows
        // the last one.
        lines << item->text(0) + QLatin1Char('\t') + item->text(1);
    }
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
}

void runTimeTemperature(QWidget* parent, DevopsContext ctx) {
    // exec blocks until Close; the dialog returns nothing to the caller.
    TimeTempDialog dialog(std::move(ctx), parent);
    dialog.exec();
}

} // namespace lumivo::ui
