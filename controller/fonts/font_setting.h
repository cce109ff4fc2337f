#pragma once
// The rules of the font setting dialog ("Font setting"): the character set and the two size
// masks of a screen, reading them from the controller, and the checks before OK. The dialog
// itself only shows what this class decides.
#include "base/messages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo {

struct FontSettingValues {
    int fontlib = 1;           // -1: no character set selected
    uint32_t ascSizeMask = 29; // 8, 16, 24 and 32 dots
    uint32_t extSizeMask = 28; // 16, 24 and 32 dots
};

// Reads the controller's font information over the screen's route: opens a channel, asks for
// running-info item 2 into a 100-byte buffer, closes and deletes the channel.
class FontInfoReader {
public:
    virtual ~FontInfoReader() = default;
    // The reply, or nothing on any failure.
    virtual std::optional<std::vector<uint8_t>> readFontInfo() = 0;
};

// Texts in the language in use when the message was made, with their text numbers.
struct DialogMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
    int textId = 0;
    int captionId = 0;
};

// The missing-file check: A for the single-byte sizes, B for the double-byte ones.
struct MissingFileCheck {
    uint32_t a = 0;
    uint32_t b = 0;
    std::string text; // the error shown when the check fails, empty when it passes
    bool passed() const { return a == 0 && b == 0; }
};

MissingFileCheck CheckFontFiles(const std::filesystem::path& folder, int fontlib,
                                uint32_t ascSizeMask, uint32_t extSizeMask);

class FontSettingRules {
public:
    FontSettingRules(FontSettingValues initial, std::filesystem::path fontFolder);

    // "ASCII" to "KSC5601" in code order; extendedAsciiName replaces "Extended ASCII" when set.
    static std::vector<std::string> charsetNames(const std::string& extendedAsciiName = {});
    // "8-dot" to "56-dot" for the check boxes of size codes 0 to 7.
    static std::string sizeLabel(int sizeCode);

    const FontSettingValues& values() const { return values_; }
    void setCharset(int fontlib) { values_.fontlib = fontlib; }
    void setAscSizeMask(uint32_t mask) { values_.ascSizeMask = mask; }
    void setExtSizeMask(uint32_t mask) { values_.extSizeMask = mask; }

    bool okEnabled() const;
    // "Auto detect": on success takes the character set and both masks from the reply;
    // otherwise the values stay. Returns the message to show.
    DialogMessage autoDetect(FontInfoReader& reader);
    // OK, first step: the Yes/No question to ask about empty masks, if any (No keeps the dialog).
    std::optional<DialogMessage> emptyMaskQuestion() const;
    // OK, second step: the dialog closes only when the check passes; otherwise it shows
    // check().text with the caption "Error" and a warning icon.
    MissingFileCheck check() const;

private:
    FontSettingValues values_;
    std::filesystem::path folder_;
};

} // namespace lumivo
