#pragma once
// A settings key with its default, and an INI file that writes every change through to disk at
// once. A missing or unreadable file reads as empty, so every key gives its default.
#include "base/ini.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace lumivo {

struct IntSetting {
    std::string_view section;
    std::string_view key;
    int fallback;
};
struct TextSetting {
    std::string_view section;
    std::string_view key;
};

// An INI file that writes every change through to disk at once, as the settings calls did.
class IniStore {
public:
    IniStore() = default;
    // Reads the file; a missing or unreadable one leaves the store empty.
    explicit IniStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    const IniFile& ini() const { return ini_; }

    int GetInt(std::string_view section, std::string_view key, int fallback) const {
        return ini_.getInt(section, key, fallback);
    }
    std::string GetText(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const {
        return ini_.getText(section, key, fallback);
    }
    // Change the value and write the file (creating its folder); false when either failed.
    bool PutInt(std::string_view section, std::string_view key, int value);
    bool PutText(std::string_view section, std::string_view key, std::string_view value);

    int Get(const IntSetting& s) const { return GetInt(s.section, s.key, s.fallback); }
    std::string Get(const TextSetting& s) const { return GetText(s.section, s.key); }
    bool Put(const IntSetting& s, int value) { return PutInt(s.section, s.key, value); }
    bool Put(const TextSetting& s, std::string_view value) {
        return PutText(s.section, s.key, value);
    }

protected:
    bool flush();

    std::filesystem::path file_;
    IniFile ini_;
};

} // namespace lumivo
