/*
 * Implements IniFile as a vector of sections, each a vector of entries, with a hash map beside
 * each from the lower-cased name to its vector position. Lookups therefore ignore ASCII case,
 * while output keeps file order and the spelling first seen. parse and set both go through
 * addSection and addEntry: parse keeps the first of duplicate keys, and set overwrites. remove and
 * removeSection erase from the vector and rebuild the matching map, since later positions shift.
 * load and save go through the shared file helpers with the settings-file size limit.
 */
#include "base/ini.h"

#include "base/file_access.h"

#include <climits>

namespace lumivo {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A value must be quoted when reading it back plain would change it.
bool needsQuotes(std::string_view v) {
    if (v.empty()) return false;
    if (isBlank(v.front()) || isBlank(v.back())) return true;
    // A plain value wrapped in quotes would lose them on reading, so it is quoted again. The value
    // "x", quotes included, is written as ""x"" and reads back with one pair.
    return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

} // namespace

std::optional<int> parseIniInt(std::string_view text) {
    text = trim(text);
    bool negative = false;
    size_t i = 0;
    // A lone sign or a leading non-digit gives nullopt. Digits stop at the first other character,
    // so "42abc" gives 42.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop being added once the value passes INT_MAX + 1. This keeps long long from
        // overflowing yet leaves the value large enough to clamp: "99999999999" gives INT_MAX and
        // "-2147483648" gives INT_MIN.
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        std::string_view line =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        // A CR is dropped only when it ends the line, so CR LF and LF endings read alike.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            name = trim(name.substr(0, name.find(']')));
            // A repeated section name returns the existing section, so its later keys join the
            // first one. current is taken again here because addSection's push_back may move the
            // sections.
            current = &ini.addSection(name);
            continue;
        }
        // Lines before the first section have no section to go into and are skipped.
        if (!current) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key.empty()) continue;
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // replace is false, so a key seen again in the same section keeps its first value.
        addEntry(*current, key, value, false);
    }
    return ini;
}

std::string IniFile::serialize() const {
    std::string out;
    bool first = true;
    for (const Section& s : sections_) {
        if (!first) out += "\r\n";
        first = false;
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Entry& e : s.entries) {
            out += e.key;
            out += '=';
            if (needsQuotes(e.value)) {
                out += '"';
                out += e.value;
                out += '"';
            } else {
                out += e.value;
            }
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::load(const std::filesystem::path& file) {
    std::string bytes;
    if (!readWholeFile(file, kIniFileLimit, bytes)) {
        *this = IniFile();
        return false;
    }
    *this = parse(bytes);
    return true;
}

bool IniFile::save(const std::filesystem::path& file) const {
    return static_cast<bool>(writeSharedFile(file, serialize()));
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    auto it = sectionIndex_.find(lower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    auto it = sectionIndex_.find(lower(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::addSection(std::string_view name) {
    if (Section* s = findSection(name)) return *s;
    sectionIndex_.emplace(lower(name), sections_.size());
    // The index entry is added before push_back, while size() is still the new element's position.
    sections_.push_back(Section{std::string(name), {}, {}});
    return sections_.back();
}

void IniFile::addEntry(Section& s, std::string_view key, std::string_view value, bool replace) {
    // emplace does nothing for a key already present, which tells a new key from a repeated one in
    // one lookup.
    auto [it, added] = s.index.emplace(lower(key), s.entries.size());
    if (added) {
        s.entries.push_back(Entry{std::string(key), std::string(value)});
    } else if (replace) {
        s.entries[it->second].value = std::string(value);
    }
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    auto it = s->index.find(lower(key));
    if (it == s->index.end()) return std::nullopt;
    return s->entries[it->second].value;
}

std::string IniFile::getText(std::string_view section, std::string_view key,
                             std::string_view fallback) const {
    auto v = get(section, key);
    return v ? *v : std::string(fallback);
}

int IniFile::getInt(std::string_view section, std::string_view key, int fallback) const {
    auto v = get(section, key);
    if (!v) return fallback;
    return parseIniInt(*v).value_or(fallback);
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    if (hasLineBreak(section) || section.find(']') != std::string_view::npos ||
        trim(section) != section)
        return false;
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        trim(key) != key || key.front() == '[' || key.front() == ';' || key.front() == '#')
        return false;
    if (hasLineBreak(value)) return false;
    addEntry(addSection(section), key, value, true);
    return true;
}

bool IniFile::setInt(std::string_view section, std::string_view key, int value) {
    return set(section, key, std::to_string(value));
}

bool IniFile::remove(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s) return false;
    auto it = s->index.find(lower(key));
    if (it == s->index.end()) return false;
    // Erasing shifts every later entry down one place, so the index is rebuilt from the entries
    // that remain.
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->index.clear();
    for (size_t i = 0; i < s->entries.size(); ++i)
        s->index.emplace(lower(s->entries[i].key), i);
    return true;
}

bool IniFile::removeSection(std::string_view section) {
    auto it = sectionIndex_.find(lower(section));
    if (it == sectionIndex_.end()) return false;
    // As with keys, every later section moves down one place, so the whole section index is
    // rebuilt.
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        sectionIndex_.emplace(lower(sections_[i].name), i);
    return true;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            out.push_back(e.key);
    return out;
}

} // namespace lumivo
