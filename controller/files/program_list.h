#pragma once
// The screen-level controller files: the program list ("SSSS.lpp"), the timed-play table
// ("SSSS.lpt"), the external-file list ("SSSS.log"), program packs (".lpm"); the file set of a
// screen, the fixed send names, and their decoders.
#include "base/file_access.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::ctl {

inline constexpr std::size_t kListHeaderSize = 16;
inline constexpr std::size_t kListEntrySize = 16;
inline constexpr std::size_t kTimedHeaderSize = 7;
inline constexpr std::size_t kTimedEntrySize = 7;
inline constexpr std::size_t kPackTrailerSize = 16;
inline constexpr uint32_t kMaxPackBytes = 1024000;
inline constexpr int kMaxPackFiles = 256;
inline constexpr int kMaxRemovedPrograms = 1000;

// Names built from the screen ID (four lowercase hex digits).
std::string ProgramListName(int screenId);        // "%04x.lpp"
std::string TimedPlayName(int screenId);          // "%04x.lpt"
std::string ScheduleFileName(int screenId);       // "%04x.rsf"
std::string ExternalListName(int screenId);       // "%04x.log"
std::string ProgramDataName(int screenId, int p); // "%04x%04x.lpb"

struct ListHeader {
    uint16_t programs = 0;
    uint16_t width = 0, height = 0;
    uint8_t color = 0;
    uint8_t rotate = 0; // SPECIAL begins with "r"
};

// A program entry as the job keeps it (tagBinListItemDat).
struct ListEntry {
    std::string name;     // at most 12 characters are written
    uint16_t ordinal = 0; // not written
    uint16_t windows = 0; // low byte written (or the pack index)
};

// A timed-play entry (CBinAutoItem).
struct TimedEntry {
    uint16_t ordinal = 0;
    uint8_t days = 0;            // low byte of the TIMESCH flags
    uint16_t begin = 0, end = 0; // hour << 8 | minute
};

std::string BuildProgramList(const ListHeader& header, const std::vector<ListEntry>& entries);
std::string BuildTimedPlayTable(const std::vector<TimedEntry>& entries);
std::string BuildPack(const std::vector<std::string>& bodies);

// Writes SSSS.lpp and, when there are timed entries, SSSS.lpt into `folder`.
Status MakeProgramList(const std::filesystem::path& folder, int screenId, const ListHeader& header,
                       const std::vector<ListEntry>& entries, const std::vector<TimedEntry>& timed);

// An open program list: its bytes and header. Fails only for an empty path or a file that cannot
// be read; the magic is not checked.
struct ProgramList {
    std::string bytes;
    ListHeader header;
};
std::optional<ProgramList> ReadProgramList(const std::filesystem::path& path);
// Entry i: the name (the first 12 bytes, cut at a NUL) and the byte at offset 12. Nothing when i
// is not below the number of programs or the file is too short for it.
struct ReadEntry {
    std::string name;
    uint8_t value = 0;
};
std::optional<ReadEntry> ReadProgramEntry(const ProgramList& list, int i);

// Rewrites the list so that runs of small program files are served from packs. Returns the
// number of entries handled, or 0 or a negative value when nothing was packed.
int PackProgramFiles(const std::filesystem::path& listPath, uint32_t maxBytes = kMaxPackBytes,
                     int maxFiles = kMaxPackFiles);

// The files to transfer for a screen, each once; empty when SSSS.lpp cannot be opened.
std::vector<std::filesystem::path> CollectScreenFiles(const std::filesystem::path& diskFolder,
                                                      int screenId);
// Replaces "playbill.lpp/.rsf/.lpt" by copies of the screen's files; true when the program list
// was copied.
bool PrepareSendNames(const std::filesystem::path& diskFolder, int screenId);
// What the send dialog removes when it closes: SSSS.lpp, SSSS0000.lpb ... up to the first missing
// name (at most 1000), and the three fixed copies.
void RemoveMadeFiles(const std::filesystem::path& diskFolder, const std::vector<int>& screenIds);

// ---------------------------------------------------------------------------------------------
// Decoders; none reads outside the bytes.

struct DecodedListEntry {
    std::string name;
    uint8_t value = 0;
    std::string tail; // bytes 13-15 (zero in files this system writes)
};
struct DecodedList {
    std::string magic;
    uint8_t byte2 = 0, version = 0;
    ListHeader header;
    std::vector<DecodedListEntry> entries;
};
struct DecodedTimed {
    std::string magic;
    uint8_t byte2 = 0, version = 0;
    std::vector<TimedEntry> entries;
};
struct PackMember {
    uint32_t offset = 0, size = 0;
};
struct DecodedPack {
    uint32_t indexOffset = 0;
    std::vector<PackMember> members;
};
template <class T> struct Decoded {
    bool ok = false;
    std::string error;
    T value;
};
Decoded<DecodedList> DecodeProgramList(std::string_view bytes);
Decoded<DecodedTimed> DecodeTimedPlayTable(std::string_view bytes);
Decoded<DecodedPack> DecodePack(std::string_view bytes);

} // namespace lumivo::ctl
