/*
 * Turns schedule item values into the five texts of a row in the editor's list, and reads those
 * texts back. ScheduleEditor keeps its rows and selection apart from the schedule until accept()
 * rewrites every entry from them. The row texts are the editor's only store: selectedValues() and
 * accept() parse them again, so the writers' formats and the readers' fixed character positions
 * must stay in step. setPlayAll() is the exception and writes the options into the schedule at
 * once. ScheduleItemRules gives the item dialog its starting values and checks ranges, pairing and
 * date order before an item is accepted.
 */
#include "controller/schedule/schedule_editor.h"

#include "base/texts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumivo {

namespace {

// v as decimal digits, zero-padded to width.
std::string padded(int v, int width) {
    // Negative values are not padded: padded(7, 2) gives "07", while padded(-1, 2) gives "-1".
    std::string s = std::to_string(v);
    if (v >= 0 && s.size() < static_cast<size_t>(width))
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

std::string datePart(int v, int width) {
    // A zero or negative part shows as x's, so a date with no parts reads "xxxx.xx.xx-xxxx.xx.xx".
    // On reading back, strtol finds no digits in "xxxx" and gives 0 again.
    if (v <= 0) return std::string(static_cast<size_t>(width), 'x');
    return padded(v, width);
}

// The integer at the start of text as the C library reads it: blanks, a sign, digits.
long leadingNumber(std::string_view text) {
    // The copy holds at most 32 characters and gives strtol a terminated string. strtol stops at
    // the first character that is not a digit, and text with no digits gives 0.
    std::string s(text.substr(0, 32));
    return std::strtol(s.c_str(), nullptr, 10);
}

int numberAt(std::string_view text, size_t from, size_t to) {
    // from and to are both inclusive. For "2024.05.01-…", numberAt(t, 5, 6) reads only "05" and
    // gives 5.
    return static_cast<int>(leadingNumber(text.substr(from, to - from + 1)));
}

long dateValue(const ScheduleDate& d) {
    // A single key that validate() compares. For 2024-05-01 it is 2024*365 + 5*31 + 1 = 738916.
    return static_cast<long>(d.year) * 365 + static_cast<long>(d.month) * 31 + d.day;
}

} // namespace

std::string ScheduleGradeText(int grade) {
    // Grades outside 0..9 are shown as "0", and this is also what gets read back.
    return std::to_string(grade >= 0 && grade <= 9 ? grade : 0);
}

std::string ScheduleWeekText(uint8_t weekDays) {
    // The first character gives the relation: '^' for OR, '+' for AND. Then bits 0..6 each give
    // their digit when set and '_' when clear. For example, AND with bits 0 and 6 gives
    // "+0_____6".
    std::string s(1, (weekDays & kWeekRelationOr) ? '^' : '+');
    for (int d = 0; d < 7; ++d)
        s.push_back((weekDays & (1u << d)) ? static_cast<char>('0' + d) : '_');
    return s;
}

std::string ScheduleDateText(const ScheduleDate& b, const ScheduleDate& e) {
    // The result is 21 characters, "YYYY.MM.DD-YYYY.MM.DD", the positions ReadScheduleDateText
    // reads. This holds while years stay at four digits, which validate() ensures by allowing
    // 0..9999.
    return datePart(b.year, 4) + "." + datePart(b.month, 2) + "." + datePart(b.day, 2) + "-" +
           datePart(e.year, 4) + "." + datePart(e.month, 2) + "." + datePart(e.day, 2);
}

std::string ScheduleTimeText(const ScheduleTime& b, const ScheduleTime& e) {
    char buf[80];
    // When every value has one or two digits, the text is 17 characters long, matching the
    // positions ReadScheduleTimeText reads.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d-%02d:%02d:%02d", b.hour, b.minute, b.second,
                  e.hour, e.minute, e.second);
    return buf;
}

std::string ScheduleProgramText(const std::vector<bool>& programs) {
    std::string s;
    // For the flags {true, false, true} the result is "1, 3"; with no flag set it is empty.
    for (size_t i = 0; i < programs.size(); ++i) {
        if (!programs[i]) continue;
        if (!s.empty()) s += ", ";
        s += std::to_string(i + 1);
    }
    return s;
}

ScheduleRow ScheduleRowFor(const ScheduleItemValues& v) {
    return {ScheduleGradeText(v.grade), ScheduleWeekText(v.weekDays),
            ScheduleDateText(v.beginDate, v.endDate), ScheduleTimeText(v.beginTime, v.endTime),
            ScheduleProgramText(v.programs)};
}

void ReadScheduleDateText(std::string_view t, ScheduleDate& b, ScheduleDate& e) {
    // Text shorter than the full 21 characters sets both dates to zero rather than reading parts
    // of them.
    if (t.size() < 21) {
        b = e = {};
        return;
    }
    // Separator characters at positions 4, 7 and 10 are skipped, not checked.
    b = {numberAt(t, 0, 3), numberAt(t, 5, 6), numberAt(t, 8, 9)};
    e = {numberAt(t, 11, 14), numberAt(t, 16, 17), numberAt(t, 19, 20)};
}

void ReadScheduleTimeText(std::string_view t, ScheduleTime& b, ScheduleTime& e) {
    // Text shorter than the full 17 characters sets both times to zero.
    if (t.size() < 17) {
        b = e = {};
        return;
    }
    b = {numberAt(t, 0, 1), numberAt(t, 3, 4), numberAt(t, 6, 7)};
    e = {numberAt(t, 9, 10), numberAt(t, 12, 13), numberAt(t, 15, 16)};
}

uint8_t ReadScheduleWeekText(std::string_view text) {
    return WeekDaysFromField(text);
}

std::vector<bool> ReadScheduleProgramText(std::string_view text, int programCount) {
    // A negative program count gives no flags.
    std::vector<bool> flags(static_cast<size_t>(std::max(programCount, 0)), false);
    size_t at = 0;
    while (at < text.size()) {
        const long n = leadingNumber(text.substr(at));
        // Numbers outside 1..programCount and unreadable pieces are ignored, and a repeated number
        // sets the same flag again. "1, 3" with four programs gives {true, false, true, false}.
        if (n >= 1 && n <= programCount) flags[static_cast<size_t>(n - 1)] = true;
        const size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
        // Skips the runs of commas and spaces between numbers, so "1,, 3" reads like "1, 3".
        while (at < text.size() && (text[at] == ',' || text[at] == ' '))
            ++at;
    }
    return flags;
}

ScheduleItemValues ScheduleValuesFromRow(const ScheduleRow& row, int programCount) {
    ScheduleItemValues v;
    v.grade =
        !row.grade.empty() && row.grade[0] >= '0' && row.grade[0] <= '9' ? row.grade[0] - '0' : 0;
    v.weekDays = ReadScheduleWeekText(row.week);
    ReadScheduleDateText(row.date, v.beginDate, v.endDate);
    ReadScheduleTimeText(row.time, v.beginTime, v.endTime);
    v.programs = ReadScheduleProgramText(row.program, programCount);
    return v;
}

ScheduleEditor::ScheduleEditor(PlaySchedule& schedule, int programCount)
    : schedule_(schedule), programCount_(std::max(programCount, 0)),
      options_(schedule.attrib() & ~(kScheduleRunExactTime | kScheduleAlwaysFromBeginning)) {
    for (int i = 0; i < schedule.entryCount(); ++i) {
        const auto e = schedule.DecodeScheduleEntry(i);
        // An entry that fails to decode gets no row, so accept() leaves it out of the rewritten
        // schedule.
        if (!e) continue;
        ScheduleItemValues v;
        v.grade = e->grade;
        v.weekDays = e->weekDays;
        v.beginDate = e->beginDate;
        v.endDate = e->endDate;
        v.beginTime = e->beginTime;
        v.endTime = e->endTime;
        v.programs.assign(static_cast<size_t>(programCount_), false);
        for (size_t c = 0; c < v.programs.size() && c < e->programFlags.size(); ++c)
            v.programs[c] = e->programFlags[c] != '0';
        rows_.push_back(ScheduleRowFor(v));
    }
}

bool ScheduleEditor::select(int row) {
    // -1 is accepted and clears the selection.
    if (row < -1 || row >= static_cast<int>(rows_.size())) return false;
    selection_ = row;
    return true;
}

void ScheduleEditor::setPlayAll(bool checked) {
    options_ =
        checked ? (options_ | kSchedulePlayAllUndefined) : (options_ & ~kSchedulePlayAllUndefined);
    // Stores the options in the schedule and marks it changed, regardless of whether accept()
    // follows.
    schedule_.setAttrib(options_);
    schedule_.setChanged(true);
}

void ScheduleEditor::add(const ScheduleItemValues& values) {
    rows_.push_back(ScheduleRowFor(values));
    selection_ = static_cast<int>(rows_.size()) - 1;
}

ScheduleItemValues ScheduleEditor::selectedValues() const {
    // With no selection, the result is the struct's defaults with an empty program list.
    if (selection_ < 0) return {};
    return ScheduleValuesFromRow(rows_[static_cast<size_t>(selection_)], programCount_);
}

bool ScheduleEditor::replaceSelected(const ScheduleItemValues& values) {
    if (selection_ < 0) return false;
    rows_[static_cast<size_t>(selection_)] = ScheduleRowFor(values);
    return true;
}

bool ScheduleEditor::deleteSelected() {
    if (selection_ < 0) return false;
    rows_.erase(rows_.begin() + selection_);
    if (selection_ >= static_cast<int>(rows_.size()))
        selection_ = static_cast<int>(rows_.size()) - 1;
    return true;
}

void ScheduleEditor::accept() {
    // Every previous entry goes first; then one entry per row is added in row order. The attribute
    // is left as setPlayAll() last set it.
    schedule_.ClearSchedule();
    schedule_.SetProgramCount(programCount_);
    for (const ScheduleRow& row : rows_) {
        const char grade =
            !row.grade.empty() && row.grade[0] >= '0' && row.grade[0] <= '9' ? row.grade[0] : '0';
        ScheduleDate bd, ed;
        ScheduleTime bt, et;
        ReadScheduleDateText(row.date, bd, ed);
        ReadScheduleTimeText(row.time, bt, et);
        schedule_.AddScheduleEntry(grade, row.week, bd, ed, bt, et,
                                   ReadScheduleProgramText(row.program, programCount_));
    }
}

ScheduleItemRules ScheduleItemRules::forAdd(int programCount, const ScheduleDate& today,
                                            int runschBlank) {
    ScheduleItemRules d;
    d.today_ = today;
    d.values_.grade = 0;
    d.values_.weekDays = kAllWeekDays;
    d.values_.beginDate = today;
    // 2099 is also the highest end year that validate() allows.
    d.values_.endDate = {2099, 12, 31};
    // All programs start checked when runschBlank is below 1, and none otherwise.
    d.values_.programs.assign(static_cast<size_t>(std::max(programCount, 0)), runschBlank < 1);
    // Only an Add dialog holds this setting, so an Edit dialog's runschBlankToStore() stays empty.
    d.runschBlank_ = runschBlank;
    return d;
}

ScheduleItemRules ScheduleItemRules::forEdit(const ScheduleItemValues& values,
                                             const ScheduleDate& today) {
    ScheduleItemRules d;
    d.today_ = today;
    d.values_ = values;
    // The dialog offers hours and minutes only.
    d.values_.beginTime.second = 0;
    d.values_.endTime.second = 0;
    return d;
}

void ScheduleItemRules::selectAll() {
    values_.programs.assign(values_.programs.size(), true);
    // The test checks whether the optional holds a value, not what the value is. An Add dialog's
    // setting becomes 0; an Edit dialog's stays empty.
    if (runschBlank_) runschBlank_ = 0;
}

void ScheduleItemRules::unselectAll() {
    values_.programs.assign(values_.programs.size(), false);
    // As in selectAll(), only an Add dialog's setting changes, and here it becomes 1.
    if (runschBlank_) runschBlank_ = 1;
}

ScheduleItemRules::Check ScheduleItemRules::validate() const {
    const ScheduleItemValues& v = values_;
    // Month and day 0 are allowed and stand for an absent date part; seconds are not checked.
    const auto monthOk = [](int m) { return m >= 0 && m <= 12; };
    const auto dayOk = [](int d) { return d >= 0 && d <= 31; };
    const auto yearOk = [](int y) { return y >= 0 && y <= 9999; };
    const auto clockOk = [](const ScheduleTime& t) {
        return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59;
    };
    // Years and negative clock values are checked as well so that every accepted item can be
    // written as an entry.
    const bool ranges = yearOk(v.beginDate.year) && yearOk(v.endDate.year) &&
                        monthOk(v.beginDate.month) && monthOk(v.endDate.month) &&
                        dayOk(v.beginDate.day) && dayOk(v.endDate.day) && clockOk(v.beginTime) &&
                        clockOk(v.endTime);
    // Each date part must be given at both ends or absent at both. A begin year of 2024 with an
    // end year of 0 fails.
    const auto pair = [](int a, int b) { return (a != 0) == (b != 0); };
    const bool consistent = pair(v.beginDate.year, v.endDate.year) &&
                            pair(v.beginDate.month, v.endDate.month) &&
                            pair(v.beginDate.day, v.endDate.day);
    const bool order = dateValue(v.endDate) >= dateValue(v.beginDate);
    const bool notPast = dateValue(v.endDate) >= dateValue(today_);
    // weekDays only has to be non-zero; which bits are set is not checked.
    const bool rest = v.endDate.year <= 2099 && v.weekDays != 0;
    Check c;
    c.okEnabled = ranges && consistent && order && notPast && rest;
    // Only the order and past-date checks carry a message, with order taking precedence. Range,
    // pairing and year failures disable OK silently.
    if (!order)
        c.messageId = text::kEndBeforeBegin;
    else if (!notPast)
        c.messageId = text::kEndBeforeToday;
    if (c.messageId) c.message = LocalText(c.messageId);
    return c;
}

} // namespace lumivo
