#pragma once
// Reading back the controller schedule file ("SSSS.rsf") that controller/schedule writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::ctl {

struct DecodedScheduleRecord {
    int grade = 0;
    uint8_t weekDays = 0;
    int beginYear = 0, beginMonth = 0, beginDay = 0, endYear = 0, endMonth = 0, endDay = 0;
    int beginHour = 0, beginMinute = 0, beginSecond = 0, endHour = 0, endMinute = 0, endSecond = 0;
    std::vector<int> programs; // 0-based program columns in the record's set
};

struct DecodedScheduleFile {
    int programCount = 0;
    int entryCount = 0;
    uint8_t attrib = 0;
    int setBytes = 0;
    std::vector<DecodedScheduleRecord> records;
};

struct ScheduleFileResult {
    bool ok = false;
    std::string error;
    DecodedScheduleFile file;
};

// Checks the header and that every counted record is there; never reads outside the bytes.
ScheduleFileResult DecodeScheduleFile(std::string_view bytes);

} // namespace lumivo::ctl
