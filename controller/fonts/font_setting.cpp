/*
 * Builds the font-check and font-setting dialog logic. CheckFontFiles turns the two size masks
 * into masks of missing sizes for the chosen character set and, on failure, a text listing them.
 * FontSettingRules keeps the values being edited: autoDetect fills them from the controller's
 * reply, emptyMaskQuestion asks about empty masks, and check runs CheckFontFiles on them.
 */
#include "controller/fonts/font_setting.h"

#include "base/texts.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_types.h"

namespace lumivo {

namespace {

DialogMessage message(int textId, int captionId, MessageIcon icon) {
    // The message carries both the localized strings and their text IDs.
    return {LocalText(textId), LocalText(captionId), icon, textId, captionId};
}

void appendSizes(std::string& text, uint32_t mask) {
    // Each set size bit adds one indented line with its dot-height label.
    for (int i = 0; i < kFontSizeCount; ++i)
        if ((mask >> i) & 1u) text += "    " + FontSettingRules::sizeLabel(i) + "\n";
}

} // namespace

MissingFileCheck CheckFontFiles(const std::filesystem::path& folder, int fontlib,
                                uint32_t ascSizeMask, uint32_t extSizeMask) {
    MissingFileCheck r;
    switch (fontlib) {
    case 0:
        r.a = MissingAsciiSizes(folder, ascSizeMask);
        r.b = extSizeMask;
        break;
    case 1:
    case 2:
    case 3:
    case 5: {
        // Indexed by fontlib; entries 0 and 4 are empty and are never used, since those codes take
        // other cases.
        static const char* prefixes[] = {"", "gb", "big", "sjis", "", "ksc"};
        r.a = MissingAsciiSizes(folder, ascSizeMask);
        r.b = MissingSizes(folder, extSizeMask, prefixes[fontlib], 0);
        break;
    }
    case 4:
        // For extended ASCII both results come from the vxf check of the ASCII mask, and
        // extSizeMask is not used.
        r.a = r.b = MissingExtAsciiSizes(folder, ascSizeMask);
        break;
    default:
        // An unknown charset returns both masks unchanged.
        r.a = ascSizeMask;
        r.b = extSizeMask;
        break;
    }
    // Only bits 0 to 7 name sizes; a bit above them names no file that could be missing.
    r.a &= 0xFFu;
    r.b &= 0xFFu;
    if (!r.passed()) {
        r.text = "[A]:                \n";
        // The text lists the missing A sizes first, then the missing B sizes.
        appendSizes(r.text, r.a);
        r.text += "[B]:                \n";
        appendSizes(r.text, r.b);
    }
    return r;
}

FontSettingRules::FontSettingRules(FontSettingValues initial, std::filesystem::path fontFolder)
    : values_(initial), folder_(std::move(fontFolder)) {}

std::vector<std::string> FontSettingRules::charsetNames(const std::string& extendedAsciiName) {
    return {"ASCII",
            "GB2312",
            "Big 5",
            "Shift JIS",
            extendedAsciiName.empty() ? std::string("Extended ASCII") : extendedAsciiName,
            "KSC5601"};
}

std::string FontSettingRules::sizeLabel(int sizeCode) {
    return std::to_string(kFontSizes[static_cast<size_t>(sizeCode & 7)].height) + "-dot";
}

bool FontSettingRules::okEnabled() const {
    // OK is enabled only for charset codes 0 to 5.
    return values_.fontlib >= 0 && values_.fontlib <= 5;
}

DialogMessage FontSettingRules::autoDetect(FontInfoReader& reader) {
    auto reply = reader.readFontInfo();
    // Bytes 1, 3-4 and 5-6 must all have come back.
    if (!reply || reply->size() < 7)
        return message(text::kFailed, text::kPrompt, MessageIcon::Warning);
    const auto& r = *reply;
    values_.fontlib = r[1];
    // Each mask is a big-endian pair of bytes, e.g. r[3] = 0x01 and r[4] = 0x03 give 0x0103.
    values_.ascSizeMask = static_cast<uint32_t>(r[3] << 8 | r[4]);
    values_.extSizeMask = static_cast<uint32_t>(r[5] << 8 | r[6]);
    return message(text::kSuccessful, text::kPrompt, MessageIcon::Information);
}

std::optional<DialogMessage> FontSettingRules::emptyMaskQuestion() const {
    const bool noAsc = values_.ascSizeMask == 0, noExt = values_.extSizeMask == 0;
    // The checks run in this order: both masks empty, then the ASCII mask empty, then the extended
    // mask empty, which is asked about only when the charset is not ASCII.
    if (noAsc && noExt) return message(text::kNoFontSize, text::kConfirm, MessageIcon::Question);
    if (noAsc) return message(text::kNoAsciiFontSize, text::kConfirm, MessageIcon::Question);
    if (noExt && values_.fontlib != 0)
        return message(text::kNoExtendFontSize, text::kConfirm, MessageIcon::Question);
    return std::nullopt;
}

MissingFileCheck FontSettingRules::check() const {
    return CheckFontFiles(folder_, values_.fontlib, values_.ascSizeMask, values_.extSizeMask);
}

} // namespace lumivo
