#pragma once
// The playing schedule of one playbill: entries that say which programs play on which dates,
// week days and times, the ".rsh" file beside the playbill and the controller's schedule file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

class IniFile;

struct ScheduleDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const ScheduleDate&, const ScheduleDate&) = default;
};

struct ScheduleTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const ScheduleTime&, const ScheduleTime&) = default;
};

// Week-day byte: bit d for day d (0 Sunday .. 6 Saturday), bit 7 for the OR relation.
inline constexpr uint8_t kWeekRelationOr = 0x80;
inline constexpr uint8_t kAllWeekDays = 0x7F;

// Option bits of ATTRIB.
inline constexpr int kSchedulePlayAllUndefined = 1;
inline constexpr int kScheduleRunExactTime = 2;
inline constexpr int kScheduleAlwaysFromBeginning = 4;

// Fixed part of an entry string before the program characters.
inline constexpr size_t kEntryHeadLength = 40;

// A controller schedule file record holds a program set of at most 128 bytes.
inline constexpr int kMaxControllerPrograms = 1024;

struct DecodedScheduleEntry {
    int grade = 0;
    uint8_t weekDays = 0;
    ScheduleDate beginDate;
    ScheduleDate endDate;
    ScheduleTime beginTime;
    ScheduleTime endTime;
    std::string programFlags; // one '1' or '0' per program column
};

// The parts of an entry string as text.
struct ScheduleEntryFields {
    char grade = '0';
    std::string weekDays;  // 8 characters: relation, then seven day characters
    std::string dateRange; // 16 characters
    std::string timeRange; // 12 characters
    std::string programs;  // PRGCNT characters
};

// The week-day field as a byte: bit 7 for a leading '^', bit d for every digit d ('0'..'6')
// among the seven characters after the relation character.
uint8_t WeekDaysFromField(std::string_view field);

// Decodes one entry string for a schedule of programCount columns; nothing when the string is
// not a valid entry (no leading '1' or a length other than 40 + programCount).
std::optional<DecodedScheduleEntry> DecodeEntryString(std::string_view entry, int programCount);

class PlaySchedule {
public:
    int programCount() const { return programCount_; }
    int attrib() const { return attrib_; }
    bool changed() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }
    // Stores the option bits; sets changed when they differ.
    void setAttrib(int attrib);
    const std::vector<std::string>& entries() const { return entries_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }

    // True when the entry at index begins with '1' and has exactly 40 + PRGCNT characters.
    bool IsValidEntry(int index) const;

    // Frees all entries; PRGCNT and ATTRIB stay.
    void ClearSchedule();
    // Sets PRGCNT; a negative count is refused (false, nothing changes).
    bool SetProgramCount(int n);

    // Appends an entry built from the parts; returns its index, or -1 when a date, time or the
    // program flags are missing (fewer flags than PRGCNT), or when a part cannot be written in
    // its fixed width (negative numbers, years above 9999, other parts above 99) or holds a
    // control character, since such an entry could never be read back as valid.
    int AddScheduleEntry(char grade, std::string_view weekDays,
                         const std::optional<ScheduleDate>& beginDate,
                         const std::optional<ScheduleDate>& endDate,
                         const std::optional<ScheduleTime>& beginTime,
                         const std::optional<ScheduleTime>& endTime,
                         const std::optional<std::vector<bool>>& programFlags);

    // Appends a string as it is (used by the reader and tests); returns its index.
    int AppendRawEntry(std::string entry);

    std::optional<ScheduleEntryFields> GetScheduleEntryFields(int index) const;
    std::optional<DecodedScheduleEntry> DecodeScheduleEntry(int index) const;

    // Column operations of the tree editor; each keeps the valid entries in step with the
    // programs. They return whether any entry changed; a position outside the range changes
    // nothing and returns false.
    bool InsertProgramColumn(int position, bool flag);
    bool DeleteProgramColumn(int position);
    bool SwapProgramColumn(int position, bool withNext);

    // The ".rsh" file: 0 on success, -1 on failure (the previous file is left whole, `error`
    // says why). No file exists afterwards when the schedule has no program column or no entry.
    int SaveSchedule(const std::filesystem::path& path, std::string* error = nullptr);
    // Reads the ".rsh" file; always 0. A missing file or a VERSION other than 1 leaves no
    // entries and keeps PRGCNT and ATTRIB.
    int LoadSchedule(const std::filesystem::path& path);
    // The same rules on the bytes of a ".rsh" file.
    void LoadScheduleText(std::string_view bytes);

    // The controller schedule file: 0 on success (also when nothing is to be written and no file
    // exists afterwards), -1 when the file cannot be written or the schedule cannot be carried
    // by the format (more than 1024 program columns or more than 65535 entries); after -1 the
    // previous file is left as it was and `error` says why. A directory is never replaced.
    int WriteScheduleFile(const std::filesystem::path& path, std::string* error = nullptr) const;
    enum class FileStatus { Written, NothingToWrite, TooManyPrograms, TooManyEntries };
    // The controller schedule file's bytes in out when the result is Written.
    FileStatus BuildScheduleFile(std::string& out) const;

private:
    void loadFrom(const IniFile& ini);

    int programCount_ = 0;
    int attrib_ = kSchedulePlayAllUndefined;
    std::vector<std::string> entries_;
    bool changed_ = false;
};

} // namespace lumivo
