#pragma once
// "Edit playing schedule" and its item dialog "Playing schedule item": views over
// ScheduleEditor and ScheduleItemRules, which decide every text, default and check.
#include "controller/schedule/schedule_editor.h"

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace lumivo {
class IniStore;
}

namespace lumivo::ui {

class ScheduleItemDialog : public QDialog {
    Q_OBJECT
public:
    // programLabels: one check box per program of the play list, in order.
    ScheduleItemDialog(ScheduleItemRules rules, std::vector<std::string> programLabels,
                       QWidget* parent = nullptr);

    const ScheduleItemRules& rules() const { return rules_; }

    // The fields, for tests.
    QComboBox* grade() const { return grade_; }
    QComboBox* relation() const { return relation_; }
    QCheckBox* day(int d) const { return days_[static_cast<std::size_t>(d)]; }
    // part: 0 year, 1 month, 2 day; which: 0 begin, 1 end.
    QComboBox* datePart(int which, int part) const;
    // part: 0 hour, 1 minute.
    QComboBox* timePart(int which, int part) const;
    QListWidget* programs() const { return programs_; }
    QLabel* checkedLine() const { return checkedLine_; }
    QLabel* message() const { return message_; }
    QPushButton* ok() const { return ok_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* unselectAllButton() const { return unselectAll_; }

private:
    void readFields();
    void showPrograms();
    void refresh();

    ScheduleItemRules rules_;
    bool loading_ = false;
    QComboBox* grade_;
    QComboBox* relation_;
    std::array<QCheckBox*, 7> days_{};
    std::array<QComboBox*, 6> dates_{}; // begin y, m, d, end y, m, d
    std::array<QComboBox*, 4> times_{}; // begin h, m, end h, m
    QListWidget* programs_;
    QLabel* checkedLine_;
    QLabel* message_;
    QPushButton* selectAll_;
    QPushButton* unselectAll_;
    QPushButton* ok_;
};

// What the schedule editor needs around it.
struct ScheduleDialogServices {
    // Today's local date; the system clock when empty.
    std::function<ScheduleDate()> today;
    // "Runsch Blank" (section "CUSTOM"); read and written by the item dialog for "&Add".
    IniStore* settings = nullptr;
};

class ScheduleEditorDialog : public QDialog {
    Q_OBJECT
public:
    ScheduleEditorDialog(PlaySchedule& schedule, std::vector<std::string> programLabels,
                         ScheduleDialogServices services, QWidget* parent = nullptr);

    const ScheduleEditor& editor() const { return editor_; }

    QTreeWidget* list() const { return list_; }
    QCheckBox* playAll() const { return playAll_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }

    void accept() override;

private:
    void showRows();
    void selectionFromList();
    void addItem();
    void editItem();
    void deleteItem();
    ScheduleDate today() const;

    ScheduleEditor editor_;
    std::vector<std::string> labels_;
    ScheduleDialogServices services_;
    QTreeWidget* list_;
    QCheckBox* playAll_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};

} // namespace lumivo::ui
