#pragma once
// The records the controller commands exchange, and their readable forms.
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

// One file of a controller's listing.
struct CFileInfo {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t date = 0; // year * 65536 + month * 256 + day
    std::uint32_t time = 0; // hour * 65536 + minute * 256 + second
};
// "%04d.%02d.%02d %02d:%02d:%02d"
std::string FileInfoTimeText(const CFileInfo& f);
// Reads a 200-byte listing record (name at 0, size LE at 52, year 45*100+46, month..second 47-51).
CFileInfo FileInfoFromRecord(const std::uint8_t* record, int size);

// Version bytes (at least 8).
struct VersionInfo {
    bool current = false;             // byte 1 is 'b'
    int bios = 0, logic = 0, app = 0; // current layout: BIOS, LOGIC, APP as decimal numbers
    int parts[6] = {};                // old layout: six one-digit parts
    std::uint16_t appWord = 0;        // bytes 6-7 big-endian
};
VersionInfo DecodeVersion(const std::uint8_t* v, int size);
std::string VersionText(const VersionInfo& v); // "1.0.3/..." readable form

// Clock record t7: second, minute, hour, day of week (0 = Sunday), day, month, year - 2000.
using ClockRecord = std::array<std::uint8_t, 7>;
ClockRecord ClockFromTm(const std::tm& t);
// Fails (nullopt) on values out of range.
std::optional<std::tm> TmFromClock(const ClockRecord& c);
std::string ClockText(const ClockRecord& c); // "YYYY-MM-DD HH:MM:SS"
// "YYYY-MM-DD HH:MM:SS" to a record (day of week computed); nullopt when malformed.
std::optional<ClockRecord> ParseClockText(std::string_view text);

// Temperature record (6 bytes).
struct TemperatureInfo {
    bool present = false;
    double celsius = 0, fahrenheit = 0;
    int adjustAmount = 0; // signed
    bool adjustFahrenheit = false;
};
TemperatureInfo DecodeTemperature(const std::uint8_t* r, int size);
// Sign bit 7 of the first byte, whole degrees (first & 7F) * 16 + high nibble of the second,
// tenths in the low nibble. Whole degrees are kept to 0..2047.
void EncodeTemperatureValue(double degrees, std::uint8_t out[2]);
double DecodeTemperatureValue(const std::uint8_t in[2]);
// Adjustment byte: bits 0-5 amount, bit 6 negative, bit 7 Fahrenheit.
std::uint8_t EncodeAdjustment(int amount, bool fahrenheit);
// The configuration item that sets the temperature adjustment: 00 04 00 00 v 00.
std::array<std::uint8_t, 6> TemperatureAdjustItem(int amount, bool fahrenheit);

// File information block (30 bytes) for an upload: modification time (local), optional MD5.
std::array<std::uint8_t, 30> MakeFileInfoBlock(std::time_t mtime, const std::uint8_t* md5);
bool FileInfoHasDigest(const std::uint8_t* info);

} // namespace lumivo
