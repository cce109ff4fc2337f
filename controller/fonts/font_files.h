#pragma once
// Font file names, the font folder, the missing-file checks, and the store that keeps the font
// files of one folder in memory while a library uses them.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

enum class FontPrefix { Asc, Gb, GbEx, Big, Hkscs, Ksc, Sjis };
inline constexpr int kFontPrefixCount = 7;
const char* fontPrefixName(FontPrefix prefix);

// "asc.fmd", "asc_2.fmd", "asc40.fmd", "gb16.fmd", "big24_2.fmd": the file of a prefix, size code
// (0 to 7) and variant (0 to 7). "asc" (any letter case) up to 32 dots is the shared "asc.fmd".
std::string FontFileBaseName(std::string_view prefix, int sizeCode, int variant);
std::filesystem::path FontFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   int sizeCode, int variant);
// "ascii.vxf" for variant 0, "ascii_N.vxf" otherwise.
std::string VxfFileBaseName(int variant);

// The folder the font files are read from: the application folder. Until set it is the folder
// of the running program. Set it before the first library is selected.
void SetFontFolder(const std::filesystem::path& folder);
std::filesystem::path FontFolder();

// Masks hold one bit per size code. Only bits 0 to 7 name sizes; the results carry no others.
// The mask without the sizes whose file for the variant can be opened.
uint32_t MissingSizes(const std::filesystem::path& folder, uint32_t mask, std::string_view prefix,
                      int variant);
// As MissingSizes for "asc", with sizes 0 to 4 present whenever "asc.fmd" opens.
uint32_t MissingAsciiSizes(const std::filesystem::path& folder, uint32_t mask);
// The mask without the sizes "ascii.vxf" says it holds; unchanged when the file is missing or
// does not say.
uint32_t MissingExtAsciiSizes(const std::filesystem::path& folder, uint32_t mask);

// Reads at most maxBytes from the start of a file; empty when it cannot be opened.
std::vector<uint8_t> readFileHead(const std::filesystem::path& path, std::size_t maxBytes);

// The font files of one folder, each read whole on first use and kept for as long as a library
// holds the store, so drawing never opens a file per glyph. Every library of the same folder
// shares one store; when the last one goes, so do the files (a new library sees the folder anew).
// Safe to use from several threads.
class FontStore {
public:
    using Bytes = std::vector<uint8_t>;
    static std::shared_ptr<FontStore> forFolder(const std::filesystem::path& folder);
    explicit FontStore(std::filesystem::path folder);
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The file's bytes, or nullptr when it cannot be read. Valid while the store lives.
    const Bytes* file(FontPrefix prefix, int sizeCode, int variant);
    const Bytes* file(const std::string& baseName);

    // Files larger than this are read only up to it; no glyph index reaches past it.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

private:
    struct Entry {
        bool present = false;
        Bytes bytes;
    };
    const Entry* load(const std::string& baseName);

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> files_;
    std::array<std::atomic<const Entry*>, kFontPrefixCount * 64> slots_{};
};

} // namespace lumivo
