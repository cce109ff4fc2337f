/*
 * Reads and writes the parts text kept in SPECIAL, checks a part against the screen for the parts
 * editor, and builds the quick-setting text of four corner parts. QuickSettingParts takes its
 * corner sizes from the lines of default.parts through FindQuickCorners and TakeNumber, or else
 * from a size rule, and passes the four rectangles to FormatParts, so its output reads back
 * through ParseParts.
 */
#include "screens/screen_parts.h"

#include "screens/screen_file.h"

namespace lumivo {

std::vector<tagBLOCK> ParseParts(std::string_view text) {
    std::vector<tagBLOCK> parts;
    if (text.substr(0, 2) != "p:") return parts;
    std::size_t pos = 2;
    while (parts.size() < kMaxScreenParts && pos < text.size()) {
        std::uint32_t numbers[4] = {};
        int count = 0;
        std::uint32_t current = 0;
        bool anyDigit = false;
        bool valid = false;
        bool ended = false;
        // Example: "p:10,20,30,40;5,5,8" gives one part; the second group has only three numbers
        // when the text ends, so reading stops there.
        while (pos < text.size() && !ended) {
            const char c = text[pos++];
            if (c >= '0' && c <= '9') {
                current = current * 10u + static_cast<std::uint32_t>(c - '0');
                anyDigit = true;
            } else if (c == ',') {
                // anyDigit is not cleared after a number is taken, so only commas before the
                // group's first digit are skipped: in "1,,2" the second comma records a 0.
                if (!anyDigit) continue;
                numbers[count++] = current;
                current = 0;
                if (count == 4) {
                    valid = true;
                    ended = true;
                }
            } else if (c == ';') {
                // A ";" records the current value whether or not digits came, so "1,2,3,;" is a
                // valid group whose h is 0. At most three numbers can precede it, because a fourth
                // comma already ends the group.
                numbers[count++] = current;
                valid = count == 4;
                ended = true;
            }
        }
        if (!ended) { // the end of the text closes the group
            numbers[count++] = current;
            valid = count == 4;
        }
        if (!valid) break;
        // Numbers above 16 bits keep only their low bits, and x and y become signed, so 65535
        // reads back as -1.
        parts.push_back(
            {static_cast<std::int16_t>(numbers[0]), static_cast<std::int16_t>(numbers[1]),
             static_cast<std::uint16_t>(numbers[2]), static_cast<std::uint16_t>(numbers[3])});
    }
    return parts;
}

std::string FormatParts(const std::vector<tagBLOCK>& parts) {
    std::string out = "p:";
    // The reader skips a minus sign, so x and y are written as their 16-bit pattern, which
    // reads back to the same value.
    for (const tagBLOCK& b : parts) {
        out += std::to_string(static_cast<std::uint16_t>(b.x)) + ',' +
               std::to_string(static_cast<std::uint16_t>(b.y)) + ',' + std::to_string(b.w) + ',' +
               std::to_string(b.h) + ';';
    }
    return out;
}

bool PartFits(const tagBLOCK& part, int width, int height) {
    // x + w and y + h are computed in int, so a w or h near 65535 cannot wrap round past the
    // check.
    return part.w >= 1 && part.h >= 1 && part.x >= 0 && part.y >= 0 && part.x + part.w <= width &&
           part.y + part.h <= height;
}

std::string PartRowLabel(int number, const tagBLOCK& part, int width, int height) {
    std::string label = std::to_string(number);
    if (!PartFits(part, width, height)) label += '*';
    return label;
}

namespace {

// Reads a number followed by the expected separator (none for the last); advances text.
bool TakeNumber(std::string_view& text, char separator, long& out) {
    // Spaces and tabs before the number are skipped, one sign is allowed, and at least one digit
    // must follow. The separator must come right after the digits. For the last number the rest of
    // the line is not looked at, so a CR left from a CR LF line end does no harm.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == '-' || text[digits] == '+')) ++digits;
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == digits) return false;
    out = LeadingInt32(text.substr(i, end - i));
    text.remove_prefix(end);
    if (separator == '\0') return true;
    if (text.empty() || text.front() != separator) return false;
    text.remove_prefix(1);
    return true;
}

// Example: 128 gives 16, 32 gives 8, and 16 or less gives 0, which QuickSettingParts then refuses.
int CornerSize(int size) {
    if (size <= 16) return 0;
    return size <= 32 ? 8 : 16;
}

} // namespace

std::optional<QuickCorners> FindQuickCorners(std::string_view text, int width, int height) {
    // Lines are split at LF only, and a line counts only when "=" is its very first character.
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);
        long v[6] = {};
        if (TakeNumber(line, ',', v[0]) && TakeNumber(line, ':', v[1]) &&
            TakeNumber(line, ',', v[2]) && TakeNumber(line, ';', v[3]) &&
            TakeNumber(line, ',', v[4]) && TakeNumber(line, '\0', v[5]) && v[0] == width &&
            v[1] == height)
            return QuickCorners{static_cast<int>(v[2]), static_cast<int>(v[3]),
                                static_cast<int>(v[4]), static_cast<int>(v[5])};
    }
    return std::nullopt;
}

std::optional<std::string> QuickSettingParts(std::string_view defaultPartsText, int width,
                                             int height) {
    QuickCorners c;
    if (auto found = FindQuickCorners(defaultPartsText, width, height)) {
        c = *found;
    } else {
        // Example: a 128 x 32 screen not listed in the file gets corners 16 wide and 8 high at top
        // and bottom.
        c.topWidth = c.bottomWidth = CornerSize(width);
        c.topHeight = c.bottomHeight = CornerSize(height);
    }
    auto usable = [&](int w, int h) { return w > 0 && h > 0 && w <= width && h <= height; };
    // A corner larger than the screen would give negative positions, which the parts text
    // cannot carry.
    if (!usable(c.topWidth, c.topHeight) || !usable(c.bottomWidth, c.bottomHeight))
        return std::nullopt;
    // Order: top left, top right, bottom left, bottom right. For 128 x 64 with 16 x 16 corners the
    // text is "p:0,0,16,16;112,0,16,16;0,48,16,16;112,48,16,16;".
    const std::vector<tagBLOCK> corners = {
        {0, 0, static_cast<std::uint16_t>(c.topWidth), static_cast<std::uint16_t>(c.topHeight)},
        {static_cast<std::int16_t>(width - c.topWidth), 0, static_cast<std::uint16_t>(c.topWidth),
         static_cast<std::uint16_t>(c.topHeight)},
        {0, static_cast<std::int16_t>(height - c.bottomHeight),
         static_cast<std::uint16_t>(c.bottomWidth), static_cast<std::uint16_t>(c.bottomHeight)},
        {static_cast<std::int16_t>(width - c.bottomWidth),
         static_cast<std::int16_t>(height - c.bottomHeight),
         static_cast<std::uint16_t>(c.bottomWidth), static_cast<std::uint16_t>(c.bottomHeight)},
    };
    return FormatParts(corners);
}

} // namespace lumivo
