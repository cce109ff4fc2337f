/*
 * Decodes a schedule file in one pass: it checks the 16-byte header and the "RS" magic, reads the
 * big-endian counts at bytes 4 and 6, the byte at 12 and the set-byte count at 13, then reads each
 * record of 14 fixed bytes followed by its program bitmap. Any failure comes back as an error
 * string with ok left false.
 */
#include "controller/files/schedule_decoder.h"

#include "controller/files/le_bytes.h"

namespace lumivo::ctl {

namespace {
constexpr std::size_t kHeader = 16;
constexpr std::size_t kRecordHead = 14;
// Big-endian, high byte first, unlike the little-endian helpers this file includes.
unsigned be16(std::string_view b, std::size_t at) {
    return (loadU8(b, at) << 8) | loadU8(b, at + 1);
}
} // namespace

ScheduleFileResult DecodeScheduleFile(std::string_view b) {
    ScheduleFileResult r;
    if (b.size() < kHeader) {
        r.error = "shorter than the 16-byte header";
        return r;
    }
    if (b.substr(0, 2) != "RS") {
        r.error = "no \"RS\" magic";
        return r;
    }
    DecodedScheduleFile& f = r.file;
    f.programCount = static_cast<int>(be16(b, 4));
    f.entryCount = static_cast<int>(be16(b, 6));
    f.attrib = static_cast<uint8_t>(loadU8(b, 12));
    f.setBytes = static_cast<int>(loadU8(b, 13));
    // At least 14, so the division below never divides by zero; setBytes is 0 to 255.
    const std::size_t recordSize = kRecordHead + static_cast<std::size_t>(f.setBytes);
    // Dividing the spare bytes avoids an overflowing product. For example, 52 bytes with setBytes
    // 4 hold (52-16)/18 = 2 records. This check keeps every read in the loop inside the bytes.
    if ((b.size() - kHeader) / recordSize < static_cast<std::size_t>(f.entryCount)) {
        r.error = "the header counts " + std::to_string(f.entryCount) +
                  " entries but the file holds " +
                  std::to_string((b.size() - kHeader) / recordSize);
        return r;
    }
    for (int i = 0; i < f.entryCount; ++i) {
        const std::size_t at = kHeader + recordSize * static_cast<std::size_t>(i);
        auto u8 = [&](std::size_t k) { return static_cast<int>(loadU8(b, at + k)); };
        DecodedScheduleRecord e;
        e.grade = u8(0) >> 4;
        e.weekDays = static_cast<uint8_t>(u8(1));
        e.beginYear = u8(2), e.beginMonth = u8(3), e.beginDay = u8(4);
        e.endYear = u8(5), e.endMonth = u8(6), e.endDay = u8(7);
        e.beginHour = u8(8), e.beginMinute = u8(9), e.beginSecond = u8(10);
        e.endHour = u8(11), e.endMinute = u8(12), e.endSecond = u8(13);
        // Program columns are numbered from the high bit: column c sits in bitmap byte c/8 under
        // mask 0x80 >> (c%8), so column 9 is byte 1, mask 0x40.
        for (int c = 0; c < f.setBytes * 8; ++c)
            if (loadU8(b, at + kRecordHead + static_cast<std::size_t>(c / 8)) & (0x80u >> (c % 8)))
                e.programs.push_back(c);
        f.records.push_back(std::move(e));
    }
    r.ok = true;
    return r;
}

} // namespace lumivo::ctl
