/*
 * Parses LIST replies in the "ls -l" layout into name, size and kind. ParseListing cuts the bytes
 * into lines and hands each to ParseListingLine, which finds the month, day and time fields, takes
 * the size from the field before them and the name from what follows; the small helpers only judge
 * single fields.
 */
#include "controller/store/listing.h"

#include <array>

namespace lumivo::store {

namespace {

// Only space and tab separate fields, both while cutting tokens and for the single separator
// before the name.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// An empty field is not a number, so an empty size never passes.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isMonth(std::string_view s) {
    static constexpr std::array<std::string_view, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return false;
    for (std::string_view m : months) {
        bool same = true;
        for (std::size_t i = 0; i < 3; ++i)
            if ((s[i] | 0x20) != m[i]) same = false;
        if (same) return true;
    }
    return false;
}

// "05:30" or "2025".
bool isTimeOrYear(std::string_view s) {
    if (s.size() == 4) return allDigits(s);
    // Digits are not range-checked, so "99:99" still counts as a time.
    return s.size() == 5 && s[2] == ':' && allDigits(s.substr(0, 2)) && allDigits(s.substr(3));
}

// `end` lets the name be cut from the original line, keeping any spaces inside it.
struct Token {
    std::string_view text;
    std::size_t end = 0; // index just past the token in the line
};

} // namespace

bool ParseListingLine(std::string_view line, RemoteEntry& out) {
    // The first nine fields at most; the name is what follows the time field.
    std::array<Token, 9> tokens{};
    std::size_t count = 0;
    std::size_t i = 0;
    std::size_t monthAt = 0;
    bool found = false;
    // At most nine tokens; the scan stops as soon as month, day and time have just been read.
    while (count < tokens.size() && i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i == start) break;
        tokens[count++] = {line.substr(start, i - start), i};
        // Month, day, time: the size is the field before the month.
        if (count >= 3 && count - 3 >= 2 && isMonth(tokens[count - 3].text) &&
            allDigits(tokens[count - 2].text) && tokens[count - 2].text.size() <= 2 &&
            isTimeOrYear(tokens[count - 1].text)) {
            // For "-rw-r--r-- 1 root root 1024 Dec 13 05:30 name" this matches after eight tokens:
            // monthAt is 5 and the size is token 4, "1024". count - 3 >= 2 keeps the permissions
            // and the size in separate tokens before the month.
            monthAt = count - 3;
            found = true;
            break;
        }
    }
    if (!found) return false;
    const std::string_view perms = tokens[0].text;
    const std::string_view size = tokens[monthAt - 1].text;
    // Nineteen digits at most keeps the decimal sum below 2^64; ten characters is the shortest
    // permission field such as "drwxr-xr-x".
    if (perms.size() < 10 || !allDigits(size) || size.size() > 19) return false;
    // Exactly one separator byte is skipped, so any further leading blanks stay part of the name.
    std::size_t nameAt = tokens[monthAt + 2].end;
    if (nameAt >= line.size() || !isSpace(line[nameAt])) return false;
    ++nameAt;
    std::string_view name = line.substr(nameAt);
    // A link reads "name -> target"; only the part before the arrow is kept.
    if (perms[0] == 'l') {
        if (const auto arrow = name.find(" -> "); arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    // Names that are empty, refer to the folder itself or its parent, or could not be one path
    // component, are not entries.
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    RemoteEntry e;
    e.name.assign(name);
    for (char c : size)
        e.size = e.size * 10 + static_cast<std::uint64_t>(c - '0');
    e.kind = perms[0] == '-'   ? EntryKind::File
             : perms[0] == 'd' ? EntryKind::Directory
                               : EntryKind::Other;
    out = std::move(e);
    return true;
}

std::vector<RemoteEntry> ParseListing(std::string_view bytes, bool withDirectories) {
    std::vector<RemoteEntry> entries;
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        std::string_view line = bytes.substr(0, nl);
        // A last line without a newline is still parsed.
        bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
        // CRLF replies lose their CR here, so the name does not end in it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        RemoteEntry e;
        // Lines that are not entries, such as a "total" header, are skipped.
        if (!ParseListingLine(line, e)) continue;
        if (!withDirectories && e.kind == EntryKind::Directory) continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace lumivo::store
