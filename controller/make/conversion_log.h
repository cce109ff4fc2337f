#pragma once
// The conversion log "~cnvlog.txt" of a screen's conversion folder: which videos were converted
// into which files, so that an unchanged video is not converted again. Also the rules that
// decide whether a video is converted and under which name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::make {

inline constexpr std::string_view kConversionLogName = "~cnvlog.txt";

struct ConvertedItem {
    std::string src;  // full path of the source video
    uint64_t ssz = 0; // its size
    uint64_t sft = 0; // its last-write time
    std::string sm5;  // its MD5 (32 hex digits, all zero when not computed)
    int smd = 0;      // fit mode (SHOWMODE)
    std::string dst;  // converted file's name in the conversion folder
    uint64_t dsz = 0;
    uint64_t dft = 0;
    std::string dm5;
    int vw = 0, vh = 0;
    friend bool operator==(const ConvertedItem&, const ConvertedItem&) = default;
};

// One line; nothing when no key was found. Values end at the next comma.
std::optional<ConvertedItem> ParseConvertedLine(std::string_view line);
// The line without its line end.
std::string FormatConvertedLine(const ConvertedItem& item);
// True when every text value can be read back (no comma, no line break).
bool LoggableItem(const ConvertedItem& item);

// Hex MD5 of bytes and of a file ("" when the file cannot be read).
std::string Md5Hex(std::string_view bytes);
std::string Md5OfFile(const std::filesystem::path& file);
// A file's last-write time as the log keeps it; 0 when it cannot be read.
uint64_t FileTime(const std::filesystem::path& file);

class ConversionLog {
public:
    explicit ConversionLog(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / kConversionLogName; }
    const std::vector<ConvertedItem>& items() const { return items_; }
    bool changed() const { return changed_; }

    // Reads the log; keeps an entry only when its source has the recorded size and its converted
    // file lies in the folder with the recorded size. Garbage lines are dropped.
    void load();
    // Writes the log (or deletes it when empty); false when it cannot be written.
    bool save();
    void add(ConvertedItem item);
    // The converted file to reuse for a source at a window's size, or nothing. Entries whose
    // converted file is gone are dropped on the way. `sizeOf` tells a converted file's frame size.
    std::optional<std::filesystem::path>
    findReusable(const std::filesystem::path& source, int mode, int width, int height,
                 bool (*sizeOf)(const std::filesystem::path&, int&, int&, void*), void* context);
    // Deletes every file of the folder but the log that is not in `keep`, drops their entries,
    // saves or deletes the log, and removes the folder when it is empty.
    void cleanFolder(const std::vector<std::filesystem::path>& keep);

private:
    std::filesystem::path folder_;
    std::vector<ConvertedItem> items_;
    bool changed_ = false;
};

// Whether a source of sw x sh shown in a window of ww x wh is converted first.
bool WantsVideoConversion(int sw, int sh, int ww, int wh);
// The first "<folder>/<stem>$<n>.mp4" (n = 1, 2, ...) that does not exist.
std::filesystem::path FreeConversionName(const std::filesystem::path& folder,
                                         const std::filesystem::path& source);

} // namespace lumivo::make
