#pragma once
// The INI syntax of the settings file and of the playing-schedule files: a store of byte
// strings in sections, kept in the order they were read or added.
//
//   [Section]
//   Key=Value
//
// Reading takes any bytes and never fails: lines end with LF or CR LF (the last may lack its
// end); a section line starts with "[" and its name runs to "]" (or to the end of the line);
// other lines are "key=value", split at the first "="; keys and values are trimmed of spaces
// and tabs; a value wrapped in one pair of double quotes loses them; lines starting with ";"
// or "#", lines without "=", lines with an empty key and lines before the first section are
// skipped. Section and key names match without regard to ASCII case; when a key appears twice
// in a section the first one counts, and a section that appears twice is one section.
// Writing gives "[Section]" and "Key=Value" lines ended by CR LF, a blank line between
// sections; values that would not read back as they are (spaces at either end, surrounding
// quotes) are written in quotes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumivo {

class IniFile {
public:
    IniFile() = default;

    static IniFile parse(std::string_view bytes);
    std::string serialize() const;

    // Reads the file; returns false (and leaves the store empty) when it cannot be read.
    bool load(const std::filesystem::path& file);
    // Writes the whole store through a temporary file and a rename, the file opened to the
    // user's group. Returns false when the file could not be written; the old file then stays.
    bool save(const std::filesystem::path& file) const;

    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string getText(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const;
    // The leading decimal integer of the value (an optional sign, then digits; clamped to the
    // int range). A missing key, or a value that starts with no number, gives `fallback`.
    int getInt(std::string_view section, std::string_view key, int fallback) const;

    // Adds or replaces a value, adding the section when missing. Returns false, and changes
    // nothing, for a name or value the syntax cannot carry: an empty key, a section or key
    // with CR, LF, "]" (section) or "=" (key), a key starting with "[", ";" or "#", or a value
    // with CR or LF.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    bool setInt(std::string_view section, std::string_view key, int value);

    bool remove(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    bool hasSection(std::string_view section) const;
    std::vector<std::string> sections() const;
    // The keys of a section in file order; empty when the section is missing.
    std::vector<std::string> keys(std::string_view section) const;
    bool empty() const { return sections_.empty(); }

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index; // lower-case key -> entry
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    Section& addSection(std::string_view name);
    static void addEntry(Section& s, std::string_view key, std::string_view value, bool replace);

    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_; // lower-case name -> section
};

// The integer rule of IniFile::getInt on a bare text; nullopt when it starts with no number.
std::optional<int> parseIniInt(std::string_view text);

} // namespace lumivo
