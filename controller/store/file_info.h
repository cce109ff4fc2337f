#pragma once
// What the store knows of one file: its size, MD5 digest and last-write time, as the local file
// has them and as the controller's log entry ("size,md5,yyyymmddhhmmss\n") records them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivo::store {

struct FileInfo {
    std::uint64_t size = 0;
    std::array<std::uint8_t, 16> md5{};
    std::string time; // 14 digits, UTC: the file system's time, no local-time conversion
    bool operator==(const FileInfo&) const = default;
};

// Size, digest and time of a regular file; false (with the reason) when it cannot be read.
bool LocalFileInfo(const std::filesystem::path& file, FileInfo& out, std::string& error);

// "yyyymmddhhmmss" of a POSIX time, in UTC.
std::string TimeDigits(std::int64_t secondsSinceEpoch);

// The log entry of a file: "%llu,%s,%s\n" (decimal size, 32 lower-case hex digits, 14 digits).
std::string FormatLogEntry(const FileInfo& info);

// Reads a downloaded log entry (upper-case hex digits are accepted). Exactly one entry and
// nothing else: decimal size without sign, comma, 32 hex digits, comma, 14 digits, line feed.
bool ParseLogEntry(std::string_view bytes, FileInfo& out);

std::string HexDigest(const std::array<std::uint8_t, 16>& md5);

} // namespace lumivo::store
