/*
 * Shows a modal dialog that edits a clock item's time-adjust minutes through a TimeZoneRules
 * object, which holds all the state. The zone combo is filled from TimeZoneTable in table order,
 * so a combo row and a table index are the same number in both directions. Picking a zone or
 * pressing Set Local changes rules_ first, then showRules redraws the combo and the value from
 * rules_. minutes() reads the result back once the dialog closes.
 */
#include "ui/panes/time_zone_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace lumivo::ui {

int SystemUtcOffsetMinutes() {
    // offsetFromUtc is in seconds, so dividing by 60 gives minutes: UTC+5:30 gives 19800 / 60 =
    // 330.
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

TimeAdjustDialog::TimeAdjustDialog(std::int32_t minutes, int localOffsetMinutes, QWidget* parent)
    : QDialog(parent), rules_(minutes, localOffsetMinutes) {
    setWindowTitle(tr("Adjust Clock Time"));
    auto* grid = new QGridLayout(this);
    zones_ = new QComboBox;
    zones_->setObjectName(QStringLiteral("zones"));
    zones_->setMaxVisibleItems(18);
    for (const TimeZoneEntry& z : TimeZoneTable())
        zones_->addItem(QString::fromLatin1(z.name.data(), static_cast<qsizetype>(z.name.size())));
    local_ = new QLabel;
    local_->setObjectName(QStringLiteral("localZone"));
    shown_ = new QLabel;
    shown_->setObjectName(QStringLiteral("adjustValue"));
    // The value is the point of the dialog: a fixed-width face keeps the sign and digits steady.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    shown_->setFont(mono);
    setLocal_ = new QPushButton(tr("Set Local"));
    setLocal_->setObjectName(QStringLiteral("setLocal"));
    grid->addWidget(new QLabel(tr("Time zone")), 0, 0);
    grid->addWidget(zones_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Local zone")), 1, 0);
    grid->addWidget(local_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Adjust")), 2, 0);
    grid->addWidget(shown_, 2, 1);
    grid->addWidget(setLocal_, 2, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const auto zone = rules_.localZone();
    // The zone index doubles as a combo row because the rows were added in table order.
    local_->setText(zone ? zones_->itemText(*zone) : tr("Unknown"));
    showRules();
    // activated fires only on user picks, not on the setCurrentIndex call in showRules, so
    // redrawing never re-enters chooseZone.
    connect(zones_, &QComboBox::activated, this, [this](int i) {
        rules_.chooseZone(i);
        showRules();
    });
    connect(setLocal_, &QPushButton::clicked, this, [this] {
        rules_.setLocal();
        showRules();
    });
}

void TimeAdjustDialog::showRules() {
    // Blocks currentIndexChanged and other combo signals while the index is set from code.
    const QSignalBlocker block(zones_);
    // The combo follows the zone rules_ has chosen rather than the row clicked, so after Set Local
    // it moves to whatever zone rules_ selects.
    zones_->setCurrentIndex(rules_.chosenZone());
    shown_->setText(QString::fromStdString(rules_.adjustText()));
}

} // namespace lumivo::ui
