// The ".rsh" file beside a playbill: section "RUNSCH" of an INI file.
#include "base/file_access.h"
#include "base/ini.h"
#include "controller/schedule/play_schedule.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace lumivo {

namespace {

constexpr std::string_view kSection = "RUNSCH";

// The entry index a key names ("ITEM" and the index as "%d" writes it), or -1.
long itemIndex(std::string_view key) {
    if (key.size() < 5 || key.size() > 14) return -1;
    for (size_t i = 0; i < 4; ++i)
        if ((key[i] | 0x20) != "item"[i]) return -1;
    const std::string_view digits = key.substr(4);
    if (digits.size() > 1 && digits[0] == '0') return -1;
    long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

int PlaySchedule::SaveSchedule(const std::filesystem::path& path, std::string* error) {
    if (programCount_ <= 0 || entries_.empty()) {
        // Nothing to keep: no file stands for no schedule.
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) std::filesystem::remove(path, ec);
        return 0;
    }
    IniFile ini;
    ini.setInt(kSection, "VERSION", 1);
    ini.setInt(kSection, "PRGCNT", programCount_);
    ini.setInt(kSection, "SCHCNT", entryCount());
    ini.setInt(kSection, "ATTRIB", attrib_);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].empty() || !ini.set(kSection, "ITEM" + std::to_string(i), entries_[i])) {
            if (error) *error = "entry " + std::to_string(i + 1) + " cannot be written";
            return -1;
        }
    }
    // Checked first, then written whole: a failure leaves the previous file as it was.
    const Status written = writeSharedFile(path, ini.serialize());
    if (!written) {
        if (error) *error = written.error;
        return -1;
    }
    return 0;
}

int PlaySchedule::LoadSchedule(const std::filesystem::path& path) {
    IniFile ini;
    ini.load(path);
    loadFrom(ini);
    return 0;
}

void PlaySchedule::LoadScheduleText(std::string_view bytes) {
    loadFrom(IniFile::parse(bytes));
}

void PlaySchedule::loadFrom(const IniFile& ini) {
    ClearSchedule();
    if (ini.getInt(kSection, "VERSION", 0) != 1) return;
    // A negative count stands for no program columns.
    programCount_ = std::max(ini.getInt(kSection, "PRGCNT", 0), 0);
    attrib_ = ini.getInt(kSection, "ATTRIB", 0);
    const long count = ini.getInt(kSection, "SCHCNT", 0);
    if (programCount_ != 0 && count > 0) {
        // Only the keys present can give entries, so walk those instead of every number up to
        // SCHCNT, which a damaged file may make absurdly large.
        std::vector<std::pair<long, std::string>> found;
        for (const std::string& key : ini.keys(kSection)) {
            const long n = itemIndex(key);
            if (n < 0 || n >= count) continue;
            std::string value = ini.getText(kSection, key);
            if (value.size() == kEntryHeadLength + static_cast<size_t>(programCount_) &&
                value[0] == '1')
                found.emplace_back(n, std::move(value));
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < found.size(); ++i)
            if (i == 0 || found[i].first != found[i - 1].first)
                entries_.push_back(std::move(found[i].second));
    }
    changed_ = false;
}

} // namespace lumivo
