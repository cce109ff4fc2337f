#pragma once
// Playbill files: a play list with the screen it was made for, as sections of KEY=value lines.
// The lines are wrapped in a light scrambling envelope (a 20-byte header, then length-prefixed
// records XOR-ed with a value derived from their length); readers also take the same lines as
// plain text. Used for working playbills ("av%04x.ldt"), exported playbills (".lpl"), program
// files (".lp1") and the shipped "default.ldt".
#include "playbill/prg_item.h"
#include "screens/screen_info.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace lumivo {

inline constexpr std::uint16_t kPlaybillVersion = 110;      // written in the header
inline constexpr std::uint16_t kPlainPlaybillVersion = 100; // plain files without a version
inline constexpr std::size_t kPlaybillHeaderSize = 20;
// A line holds at most kLineBufferSize - 1 characters; readers cut longer lines there.
inline constexpr std::size_t kLineBufferSize = 1024;

// ---------------------------------------------------------------------------------------------
// Envelope records

// The XOR key of a record of `length` bytes: length modulo 256, or 0x18 when that is 0.
inline std::uint8_t RecordKey(std::size_t length) {
    const auto k = static_cast<std::uint8_t>(length % 256);
    return k ? k : 0x18;
}
// The 20-byte header with the given version.
void AppendPlaybillHeader(std::string& out, std::uint16_t version = kPlaybillVersion);
// One line record: trailing CR and LF are removed, the rest is scrambled.
void AppendLineRecord(std::string& out, std::string_view text);
// One block record: u16 length (modulo 65536), then the scrambled bytes.
void AppendBlockRecord(std::string& out, std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------------------------
// Writing

// Writes a playbill to `out` (appended). programOrdinal -1 writes the whole list, otherwise only
// the program with that 0-based ordinal (the first program when there is no such one). filePath
// is where the file goes; media paths inside its folder are stored relative to it ("" = none).
// Returns true when the body was written; false for a screen whose TYPE is not 6 or 7 (nothing
// is written) and for an empty list (only the header is written).
bool WritePlaybill(std::string& out, const PlayList& list, const tagScreenInfo& screen,
                   int programOrdinal, std::string_view filePath);

enum class SaveResult {
    Written,
    WrongScreenType, // TYPE not 6 or 7: the file is not touched
    EmptyList,       // only the header was written
    CannotOpen,      // empty path or the file cannot be created
    WriteFailed,
};
// Builds the whole file first and replaces the old one only when all of it is on the disk; a
// failure leaves the old file whole and, given `error`, says why.
SaveResult SaveListToFile(const std::string& path, const PlayList& list,
                          const tagScreenInfo& screen, int programOrdinal = -1,
                          std::string* error = nullptr);
std::string_view SaveResultText(SaveResult r);

// ---------------------------------------------------------------------------------------------
// Reading

struct PlaybillReadOptions {
    // The screen the list is read for; null takes every element. A screen of a TYPE other than
    // 6 or 7 keeps one window with one item per program.
    const tagScreenInfo* targetScreen = nullptr;
    // Where the file lies; relative media paths are resolved against its folder ("" = none).
    std::string_view filePath;
};

struct PlaybillReadInfo {
    std::uint16_t version = kPlainPlaybillVersion;
    bool hasScreen = false; // a SCREEN section was read completely
    tagScreenInfo screen{}; // its values, normalised (the last one when there are several)
};

// Clears the list and fills it from the bytes of a playbill file. Returns 1 on success and -1
// when the first 20 bytes are missing (the list stays empty). Any bytes are safe to pass.
int ReadPlaybill(std::span<const std::uint8_t> bytes, PlayList& list,
                 const PlaybillReadOptions& options, PlaybillReadInfo* info = nullptr);
int ReadPlaybill(std::istream& in, PlayList& list, const PlaybillReadOptions& options,
                 PlaybillReadInfo* info = nullptr);
// Reads the file whole (a regular file of at most kPlaybillFileLimit bytes); -1 when the path is
// empty, the file cannot be read or its header is missing, with the reason in `error` if given.
int LoadListFromFile(const std::string& path, PlayList& list,
                     const tagScreenInfo* targetScreen = nullptr, PlaybillReadInfo* info = nullptr,
                     std::string* error = nullptr);

// Reads only up to the end of the first section and gives the SCREEN values found, normalised,
// the other fields at their reset values. False when the header cannot be read.
bool PeekScreen(std::span<const std::uint8_t> bytes, tagScreenInfo& screen);
bool PeekScreen(const std::string& path, tagScreenInfo& screen);

// ---------------------------------------------------------------------------------------------
// Names

// The working playbill of a screen: "<data>/work/av%04x.ldt" with its NUMBER. The work folder
// is created when missing. Empty for a screen whose TYPE is not 6 or 7.
std::string WorkingFilePath(const tagScreenInfo& screen, const std::filesystem::path& dataFolder);
// The playing schedule beside a playbill file: the same path with the extension ".rsh".
std::string SchedulePath(std::string_view playbillPath);

// Path relativisation against the folder of a playbill file (both separators are accepted).
// The folder part of a file path including its last separator; empty when it has none.
std::string_view BaseFolder(std::string_view filePath);
// Stored form of a path: ".\" + the rest when it lies inside base, else unchanged.
std::string RelativisePath(std::string_view value, std::string_view base);
// Read form: a value beginning with "." loses its leading dots and separators and gets the base
// folder in front (separators of the rest follow the base's); unchanged without a base.
std::string ResolvePath(std::string_view value, std::string_view base);

} // namespace lumivo
