#pragma once
// "Adjust Clock Time": the clock pane's time-adjust button. A view over TimeZoneRules.
#include "playbill/document/time_zone_rules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace lumivo::ui {

class TimeAdjustDialog : public QDialog {
    Q_OBJECT
public:
    // minutes: the item's TIMEADJ; localOffsetMinutes: the computer's offset from UTC.
    TimeAdjustDialog(std::int32_t minutes, int localOffsetMinutes, QWidget* parent = nullptr);
    // The adjust value OK returns.
    std::int32_t minutes() const { return rules_.adjust(); }

    QComboBox* zoneList() const { return zones_; }
    QLabel* localZone() const { return local_; }
    QLabel* adjustValue() const { return shown_; }
    QPushButton* setLocalButton() const { return setLocal_; }

private:
    void showRules();

    TimeZoneRules rules_;
    QComboBox* zones_;
    QLabel* local_;
    QLabel* shown_;
    QPushButton* setLocal_;
};

// The computer's current offset from UTC in minutes.
int SystemUtcOffsetMinutes();

} // namespace lumivo::ui
