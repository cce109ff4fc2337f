/*
 * Builds the send dialog's file rows, each with size and time, and the total line. The rows come
 * either from a screen's made files in the disk folder or from a controller's listing.
 * MadeFileDetails lets ctl::PrepareSendNames run and reads the program list before it adds
 * anything. It then gathers files in three passes: the fixed send copies, the lines of the
 * external list, and the program list's entries. All three go through one lambda that skips
 * missing and repeated paths and sums the sizes.
 */
#include "controller/send/file_details.h"

#include "base/file_access.h"
#include "base/texts.h"
#include "controller/files/program_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <system_error>

namespace lumivo::send {

namespace fs = std::filesystem;

namespace {

// The read limit passed to readWholeFile for the external list.
constexpr std::size_t kLogLimit = 4 * kMiB;

bool isKey(const std::string& name) {
    // Exactly three letters compared without case: "KEY" and "Key" match, "keys" does not.
    if (name.size() != 3) return false;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "key";
}

// Translations keep the C widths ("%lld", "%ld"); the filler knows "%d" only.
std::string withPlainWidths(std::string pattern) {
    for (const char* wide : {"%lld", "%ld"}) {
        // "Total: %lld bytes, %ld files." becomes "Total: %d bytes, %d files.". The search resumes
        // where the replacement began.
        for (std::size_t at = pattern.find(wide); at != std::string::npos;
             at = pattern.find(wide, at))
            pattern.replace(at, std::char_traits<char>::length(wide), "%d");
    }
    return pattern;
}

} // namespace

std::string ModifiedText(const fs::path& file) {
    struct stat st {};
    // A file that cannot be examined gets an empty time text, as does a failed local-time
    // conversion.
    if (::stat(file.c_str(), &st) != 0) return {};
    const std::time_t t = st.st_mtime;
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

FileDetails MadeFileDetails(const fs::path& disk, int screenId) {
    FileDetails d;
    // If either step fails, ok stays false and no rows are listed.
    if (!ctl::PrepareSendNames(disk, screenId)) return d;
    const auto list = ctl::ReadProgramList(disk / ctl::ProgramListName(screenId));
    if (!list) return d;
    d.ok = true;
    d.programs = list->header.programs;
    std::vector<fs::path> seen;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) return;
        // Paths are compared as written, so one file named in two spellings is listed twice.
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) return;
        seen.push_back(p);
        const auto size = fs::file_size(p, ec);
        d.rows.push_back(
            {p.filename().string(), ec ? 0 : static_cast<std::uint64_t>(size), ModifiedText(p)});
        d.totalBytes += d.rows.back().size;
    };
    for (const char* n : {"playbill.lpp", "playbill.lpt", "playbill.rsf"})
        add(disk / n);
    std::string log;
    if (readWholeFile(disk / ctl::ExternalListName(screenId), kLogLimit, log)) {
        std::size_t start = 0;
        while (start < log.size()) {
            std::size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            start = end + 1;
            // Trailing carriage returns and spaces are trimmed, and blank lines are skipped.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty()) add(line);
        }
    }
    for (int i = 0; i < list->header.programs; ++i) {
        const auto e = ctl::ReadProgramEntry(*list, i);
        // Reading stops at the first entry that cannot be read.
        if (!e) break;
        // A name from the file joins the folder only when it cannot climb out of it.
        if (e->name.empty() || e->name == "." || e->name == ".." ||
            e->name.find_first_of("/\\") != std::string::npos)
            continue;
        add(disk / e->name);
    }
    return d;
}

FileDetails ControllerFileDetails(const std::vector<CFileInfo>& listing) {
    FileDetails d;
    d.ok = true;
    for (const CFileInfo& f : listing) {
        // Skipped key entries add nothing to the total.
        if (isKey(f.name)) continue;
        d.rows.push_back({f.name, f.size, FileInfoTimeText(f)});
        d.totalBytes += f.size;
    }
    return d;
}

std::string TotalText(const FileDetails& d) {
    return FillPlaceholders(withPlainWidths(LocalText(text::kTotalBytesFiles)),
                            {std::to_string(d.totalBytes), std::to_string(d.rows.size())});
}

} // namespace lumivo::send
