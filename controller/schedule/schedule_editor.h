#pragma once
// The rules of the schedule editor and of its item dialog, without any window: the row texts of
// the entry list and how they are read back, the item dialog's defaults and validation.
#include "base/texts.h"
#include "controller/schedule/play_schedule.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

// The values one schedule item carries between the editor and the item dialog.
struct ScheduleItemValues {
    int grade = 0;
    uint8_t weekDays = kAllWeekDays; // bit 7 = OR
    ScheduleDate beginDate;
    ScheduleDate endDate;
    ScheduleTime beginTime;
    ScheduleTime endTime;
    std::vector<bool> programs; // one flag per program of the play list
};

// The five texts of one row of the entry list.
struct ScheduleRow {
    std::string grade;
    std::string week;
    std::string date;
    std::string time;
    std::string program;
    friend bool operator==(const ScheduleRow&, const ScheduleRow&) = default;
};

// Row texts of an item.
std::string ScheduleGradeText(int grade);
std::string ScheduleWeekText(uint8_t weekDays);
std::string ScheduleDateText(const ScheduleDate& begin, const ScheduleDate& end);
std::string ScheduleTimeText(const ScheduleTime& begin, const ScheduleTime& end);
// The 1-based numbers of the programs whose flag is set: "1, 3".
std::string ScheduleProgramText(const std::vector<bool>& programs);
ScheduleRow ScheduleRowFor(const ScheduleItemValues& values);

// Reading row texts back.
void ReadScheduleDateText(std::string_view text, ScheduleDate& begin, ScheduleDate& end);
void ReadScheduleTimeText(std::string_view text, ScheduleTime& begin, ScheduleTime& end);
uint8_t ReadScheduleWeekText(std::string_view text);
std::vector<bool> ReadScheduleProgramText(std::string_view text, int programCount);
ScheduleItemValues ScheduleValuesFromRow(const ScheduleRow& row, int programCount);

// The schedule editor ("Edit playing schedule") working on a schedule and the number of
// programs of the play list.
class ScheduleEditor {
public:
    ScheduleEditor(PlaySchedule& schedule, int programCount);

    const std::vector<ScheduleRow>& rows() const { return rows_; }
    int selection() const { return selection_; }
    bool select(int row);
    bool canEdit() const { return selection_ >= 0; }
    bool canDelete() const { return selection_ >= 0; }
    int programCount() const { return programCount_; }

    // The one option the editor shows: "&Play all programs during undefined times". Toggling
    // stores the options at once, even when the editor is cancelled later.
    bool playAllChecked() const { return (options_ & kSchedulePlayAllUndefined) != 0; }
    void setPlayAll(bool checked);

    // "&Add": appends a row and selects it.
    void add(const ScheduleItemValues& values);
    // "&Edit": the selected row read back, and its replacement.
    ScheduleItemValues selectedValues() const;
    bool replaceSelected(const ScheduleItemValues& values);
    // "&Delete": removes the selected row and selects the row now at its place, else the one
    // before.
    bool deleteSelected();

    // OK: the rows become the schedule's entries.
    void accept();

private:
    PlaySchedule& schedule_;
    int programCount_;
    int options_;
    std::vector<ScheduleRow> rows_;
    int selection_ = -1;
};

// The rules of the item dialog ("Playing schedule item"): its defaults and validation.
class ScheduleItemRules {
public:
    // The English texts of the two dated checks; validate() gives the language's.
    static inline const char* const kEndBeforeBegin = builtinCText(text::kEndBeforeBegin);
    static inline const char* const kEndBeforeToday = builtinCText(text::kEndBeforeToday);

    // For "&Add": today's date to 2099-12-31, 00:00 to 00:00, grade 0, AND, every day; all
    // programs checked when "Runsch Blank" is below 1, none otherwise.
    static ScheduleItemRules forAdd(int programCount, const ScheduleDate& today, int runschBlank);
    // For "&Edit": the row's values; the setting is neither read nor written.
    static ScheduleItemRules forEdit(const ScheduleItemValues& values, const ScheduleDate& today);

    ScheduleItemValues& values() { return values_; }
    const ScheduleItemValues& values() const { return values_; }

    void selectAll();
    void unselectAll();
    // The line under the program list: "1, 3".
    std::string checkedProgramsText() const { return ScheduleProgramText(values_.programs); }

    struct Check {
        bool okEnabled = false;
        std::string message; // in the language in use; empty when no dated check fails
        int messageId = 0;   // its text number, 0 with no message
    };
    Check validate() const;

    // The "Runsch Blank" value to write back when the dialog closes (OK or Cancel); nothing for
    // a dialog opened for "&Edit".
    std::optional<int> runschBlankToStore() const { return runschBlank_; }

private:
    ScheduleItemValues values_;
    ScheduleDate today_;
    std::optional<int> runschBlank_;
};

} // namespace lumivo
