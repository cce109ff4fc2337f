/*
 * Keeps each schedule entry as a fixed-layout string: '1', a grade character, "00", an 8-character
 * week-day field, 16 date digits (two YYYYMMDD), 12 time digits (two HHMMSS), then one '0' or '1'
 * per program column, 40 + PRGCNT characters in all. AddScheduleEntry builds such strings, while
 * DecodeEntryString and GetScheduleEntryFields read them back by fixed offsets. The column
 * operations keep the program characters in step with PRGCNT. BuildScheduleFile packs the valid
 * entries into the controller's binary records, and WriteScheduleFile writes them or removes the
 * file when nothing is to be written. Edits set changed_, which callers read and clear.
 */
#include "controller/schedule/play_schedule.h"

#include "base/file_access.h"

#include <climits>
#include <cstdio>
#include <system_error>

namespace lumivo {

namespace {

// Reads the integer at the start of a fixed-width field: an optional sign, then digits up to
// the first other character; 0 when there is none.
int fieldNumber(std::string_view field) {
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int value = 0;
    // For "2024" the value grows 2, 20, 202, 2024; " 12" gives 0, since the leading space stops
    // the scan.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
}

// Characters below space and DEL count as control; bytes above 0x7F do not.
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// The limits match the widths written by AddScheduleEntry, four digits for the year and two for
// the rest; a wider number would shift every later field.
bool fitsDate(const ScheduleDate& d) {
    return d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 && d.day >= 0 &&
           d.day <= 99;
}

bool fitsTime(const ScheduleTime& t) {
    return t.hour >= 0 && t.hour <= 99 && t.minute >= 0 && t.minute <= 99 && t.second >= 0 &&
           t.second <= 99;
}

bool validEntryString(std::string_view s, int programCount) {
    // Only the leading '1' and the total length are checked, not the characters between.
    return programCount >= 0 && !s.empty() && s[0] == '1' &&
           s.size() == kEntryHeadLength + static_cast<size_t>(programCount);
}

// High byte first: 300 gives 0x01, 0x2C.
void putU16BigEndian(std::string& out, unsigned v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

} // namespace

uint8_t WeekDaysFromField(std::string_view field) {
    if (field.empty()) return 0;
    // field[0] is the relation character and only '^' sets the OR bit; at most seven characters
    // after it are read, and any character other than '0'..'6', such as '_', sets no day. Example:
    // "^0_2____" gives 0x80 | 0x01 | 0x04 = 0x85.
    uint8_t byte = field[0] == '^' ? kWeekRelationOr : 0;
    for (size_t i = 1; i < field.size() && i <= 7; ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '6') byte |= static_cast<uint8_t>(1u << (c - '0'));
    }
    return byte;
}

std::optional<DecodedScheduleEntry> DecodeEntryString(std::string_view s, int programCount) {
    if (!validEntryString(s, programCount)) return std::nullopt;
    DecodedScheduleEntry e;
    // A grade that is not a digit reads as 0.
    e.grade = (s[1] >= '0' && s[1] <= '9') ? s[1] - '0' : 0;
    // Offsets follow the layout: week days 4..11, begin date 12..19, end date 20..27, begin time
    // 28..33, end time 34..39.
    e.weekDays = WeekDaysFromField(s.substr(4, 8));
    e.beginDate = {fieldNumber(s.substr(12, 4)), fieldNumber(s.substr(16, 2)),
                   fieldNumber(s.substr(18, 2))};
    e.endDate = {fieldNumber(s.substr(20, 4)), fieldNumber(s.substr(24, 2)),
                 fieldNumber(s.substr(26, 2))};
    e.beginTime = {fieldNumber(s.substr(28, 2)), fieldNumber(s.substr(30, 2)),
                   fieldNumber(s.substr(32, 2))};
    e.endTime = {fieldNumber(s.substr(34, 2)), fieldNumber(s.substr(36, 2)),
                 fieldNumber(s.substr(38, 2))};
    e.programFlags = std::string(s.substr(kEntryHeadLength));
    return e;
}

void PlaySchedule::setAttrib(int attrib) {
    if (attrib_ == attrib) return;
    attrib_ = attrib;
    changed_ = true;
}

bool PlaySchedule::IsValidEntry(int index) const {
    if (index < 0 || index >= entryCount()) return false;
    return validEntryString(entries_[static_cast<size_t>(index)], programCount_);
}

void PlaySchedule::ClearSchedule() {
    if (entries_.empty()) return;
    entries_.clear();
    changed_ = true;
}

bool PlaySchedule::SetProgramCount(int n) {
    if (n < 0) return false;
    if (n != programCount_) {
        programCount_ = n;
        changed_ = true;
    }
    return true;
}

int PlaySchedule::AddScheduleEntry(char grade, std::string_view weekDays,
                                   const std::optional<ScheduleDate>& beginDate,
                                   const std::optional<ScheduleDate>& endDate,
                                   const std::optional<ScheduleTime>& beginTime,
                                   const std::optional<ScheduleTime>& endTime,
                                   const std::optional<std::vector<bool>>& programFlags) {
    if (!beginDate || !endDate || !beginTime || !endTime || !programFlags) return -1;
    // Flags beyond PRGCNT are accepted and ignored by the loop below.
    if (programFlags->size() < static_cast<size_t>(programCount_)) return -1;
    if (!fitsDate(*beginDate) || !fitsDate(*endDate) || !fitsTime(*beginTime) ||
        !fitsTime(*endTime))
        return -1;
    if (isControl(grade)) return -1;
    // The week-day text ends at a NUL like the string it stands for.
    weekDays = weekDays.substr(0, std::min(weekDays.find('\0'), size_t{8}));
    for (char c : weekDays)
        if (isControl(c)) return -1;

    std::string entry;
    entry.reserve(kEntryHeadLength + static_cast<size_t>(programCount_));
    entry.push_back('1');
    entry.push_back(grade);
    // The two characters after the grade are always "00"; no reader here uses them.
    entry += "00";
    entry += weekDays;
    // Shorter week-day text is padded with '_' to eight characters, so the head keeps its 40
    // characters.
    entry.append(8 - weekDays.size(), '_');
    char buf[64];
    // With the range checks above each number fills exactly its width: 2024-01-05 to 2024-12-31
    // gives "2024010520241231".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%04d%02d%02d", beginDate->year, beginDate->month,
                  beginDate->day, endDate->year, endDate->month, endDate->day);
    entry += buf;
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", beginTime->hour, beginTime->minute,
                  beginTime->second, endTime->hour, endTime->minute, endTime->second);
    entry += buf;
    for (int c = 0; c < programCount_; ++c)
        entry.push_back((*programFlags)[static_cast<size_t>(c)] ? '1' : '0');
    return AppendRawEntry(std::move(entry));
}

int PlaySchedule::AppendRawEntry(std::string entry) {
    entries_.push_back(std::move(entry));
    changed_ = true;
    return entryCount() - 1;
}

std::optional<ScheduleEntryFields> PlaySchedule::GetScheduleEntryFields(int index) const {
    if (!IsValidEntry(index)) return std::nullopt;
    const std::string& s = entries_[static_cast<size_t>(index)];
    ScheduleEntryFields f;
    f.grade = s[1];
    f.weekDays = s.substr(4, 8);
    f.dateRange = s.substr(12, 16);
    f.timeRange = s.substr(28, 12);
    f.programs = s.substr(kEntryHeadLength);
    return f;
}

std::optional<DecodedScheduleEntry> PlaySchedule::DecodeScheduleEntry(int index) const {
    if (index < 0 || index >= entryCount()) return std::nullopt;
    return DecodeEntryString(entries_[static_cast<size_t>(index)], programCount_);
}

bool PlaySchedule::InsertProgramColumn(int position, bool flag) {
    // The INT_MAX check keeps the count from overflowing. Entries that are invalid for the old
    // count are left as they are; PRGCNT grows and changed_ is set even when no entry was valid,
    // while the result is then false.
    if (position < 0 || position > programCount_ || programCount_ == INT_MAX) return false;
    bool any = false;
    for (std::string& e : entries_) {
        if (!validEntryString(e, programCount_)) continue;
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(kEntryHeadLength) + position,
                 flag ? '1' : '0');
        any = true;
    }
    ++programCount_;
    changed_ = true;
    return any;
}

bool PlaySchedule::DeleteProgramColumn(int position) {
    // As with insertion, only entries valid for the old count lose the character, and PRGCNT
    // shrinks regardless.
    if (position < 0 || position >= programCount_) return false;
    bool any = false;
    for (std::string& e : entries_) {
        if (!validEntryString(e, programCount_)) continue;
        e.erase(kEntryHeadLength + static_cast<size_t>(position), 1);
        any = true;
    }
    --programCount_;
    changed_ = true;
    return any;
}

bool PlaySchedule::SwapProgramColumn(int position, bool withNext) {
    if (programCount_ <= 0 || position < 0 || position >= programCount_) return false;
    const int other = withNext ? position + 1 : position - 1;
    // Both columns must lie in range, so the first column cannot swap with the previous one nor
    // the last with the next.
    if (other < 0 || other >= programCount_) return false;
    bool any = false;
    for (std::string& e : entries_) {
        if (!validEntryString(e, programCount_)) continue;
        std::swap(e[kEntryHeadLength + static_cast<size_t>(position)],
                  e[kEntryHeadLength + static_cast<size_t>(other)]);
        any = true;
    }
    if (any) changed_ = true;
    return any;
}

// The header has 16 bytes: "RS", bytes 1 and 0, PRGCNT and the entry count as big-endian 16-bit
// numbers, four bytes of 4096, ATTRIB's low byte, the set length and two zero bytes; each valid
// entry then adds 14 bytes and its program set.
PlaySchedule::FileStatus PlaySchedule::BuildScheduleFile(std::string& out) const {
    out.clear();
    if (programCount_ <= 0 || entries_.empty()) return FileStatus::NothingToWrite;
    // The record's program set and the header's byte of its length cannot carry more.
    if (programCount_ > kMaxControllerPrograms) return FileStatus::TooManyPrograms;
    if (entries_.size() > 0xFFFF) return FileStatus::TooManyEntries;
    // One bit per program, rounded up to whole bytes: 10 programs give 2 bytes, 1024 give 128.
    const size_t setBytes = (static_cast<size_t>(programCount_) + 7) / 8;
    out.reserve(16 + entries_.size() * (14 + setBytes));
    out += "RS";
    out.push_back('\x01');
    out.push_back('\x00');
    putU16BigEndian(out, static_cast<unsigned>(programCount_));
    putU16BigEndian(out, static_cast<unsigned>(entries_.size()));
    // 4096 as the controller reads its other numbers: little-endian.
    out.append({'\x00', '\x10', '\x00', '\x00'});
    out.push_back(static_cast<char>(attrib_ & 0xFF));
    out.push_back(static_cast<char>(setBytes));
    out.append(2, '\0');
    for (const std::string& s : entries_) {
        const auto e = DecodeEntryString(s, programCount_);
        if (!e) continue;
        const auto byte = [&](int v) { out.push_back(static_cast<char>(v & 0xFF)); };
        // Grade in the high nibble and 1 in the low: grade 3 gives 0x31; years keep only two
        // digits, 2024 giving 24.
        byte(e->grade * 16 + 1);
        byte(e->weekDays);
        byte(e->beginDate.year % 100);
        byte(e->beginDate.month);
        byte(e->beginDate.day);
        byte(e->endDate.year % 100);
        byte(e->endDate.month);
        byte(e->endDate.day);
        byte(e->beginTime.hour);
        byte(e->beginTime.minute);
        byte(e->beginTime.second);
        byte(e->endTime.hour);
        byte(e->endTime.minute);
        byte(e->endTime.second);
        const size_t at = out.size();
        out.append(setBytes, '\0');
        // Program c sets bit 7 - c % 8 of byte c / 8, most significant first: flags "1010000001"
        // give 0xA0, 0x40.
        for (size_t c = 0; c < e->programFlags.size(); ++c)
            if (e->programFlags[c] == '1')
                out[at + c / 8] = static_cast<char>(out[at + c / 8] | (0x80 >> (c % 8)));
    }
    return FileStatus::Written;
}

int PlaySchedule::WriteScheduleFile(const std::filesystem::path& path, std::string* error) const {
    std::string bytes;
    const FileStatus status = BuildScheduleFile(bytes);
    if (status == FileStatus::TooManyPrograms || status == FileStatus::TooManyEntries) {
        // Refused before anything is touched: the old file stays.
        if (error) *error = "the schedule does not fit the controller schedule file";
        return -1;
    }
    std::error_code ec;
    // Checked before the removal below, so a directory at the path is neither removed nor written
    // over.
    if (std::filesystem::is_directory(path, ec)) {
        if (error) *error = "cannot write " + path.string() + ": it is a directory";
        return -1;
    }
    if (status == FileStatus::NothingToWrite) {
        // A stale file would still be sent: no file stands for no schedule.
        std::filesystem::remove(path, ec);
        return 0;
    }
    // A failed write converts to false and carries its message, which is passed on to `error`.
    const Status written = writeSharedFile(path, bytes);
    if (!written) {
        if (error) *error = written.error;
        return -1;
    }
    return 0;
}

} // namespace lumivo
