/*
 * Writes a screen's files onto a mounted USB disk for the controller and finds the removable
 * drives to write to. ExportToUsbDisk first deletes what the disk's previous script copied, then
 * copies each file under its controller name, and writes the new script atomically last, so the
 * script only names files already present. RemovableDrives reads a mount table and keeps entries
 * mounted under the desktop's media folders, decoding the table's octal escapes.
 */
#include "controller/send/usb_export.h"

#include "base/file_access.h"
#include "controller/send/send_job.h"

#include <string_view>
#include <system_error>

namespace lumivo::send {

namespace fs = std::filesystem;

namespace {

// An old script larger than this is not a script the export wrote.
constexpr std::size_t kScriptLimit = 1 << 20;

// Trimming the ends also drops the CR that a CR LF script leaves before each line feed.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A name of the old script may only name a file directly in the drive root.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// symlink_status does not follow links, so a link to a folder is not a directory here and gets
// removed as a link.
bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// A dangling link is present, since its target is never looked at.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The old script is read with a 1 MiB cap; each "copy " line names a file to remove.
void removePreviousExport(const fs::path& root, UsbExportOutcome& out) {
    const fs::path script = root / kUsbScriptName;
    if (!present(script)) return;
    std::string text;
    if (readWholeFile(script, kScriptLimit, text)) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            if (line.substr(0, 5) != "copy ") continue;
            const std::string_view name = trimmed(line.substr(5));
            if (!plainName(name)) {
                // A line of only blanks after "copy " yields an empty name and is neither removed
                // nor recorded.
                if (!name.empty()) out.refused.emplace_back(name);
                continue;
            }
            const fs::path file = root / std::string(name);
            // A folder of that name is not something the export copied.
            if (!present(file) || isDirectory(file)) continue;
            std::error_code ec;
            if (fs::remove(file, ec)) out.removed.emplace_back(name);
        }
    }
    std::error_code ec;
    // The old script goes even when it could not be read, unless a folder stands under its name.
    if (!isDirectory(script)) fs::remove(script, ec);
}

// Copies `from` to `to`. Whatever stands at `to` goes first, so that a link placed there is
// replaced rather than written through.
bool copyOver(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        error = from.string() + ": not a readable file";
        return false;
    }
    if (present(to)) {
        if (isDirectory(to)) {
            error = to.string() + ": a folder of that name is in the way";
            return false;
        }
        if (!fs::remove(to, ec)) {
            error = to.string() + ": " + ec.message();
            return false;
        }
    }
    // copy_options::none fails on an existing target, which the removal above has cleared; a
    // partial copy is removed on failure.
    if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
        error = to.string() + ": " + ec.message();
        fs::remove(to, ec);
        return false;
    }
    return true;
}

// Turns the mount table's three-digit octal escapes back into bytes: "\040" is 4*8 = 32, a space;
// a backslash without three octal digits stays as is.
std::string decodeMountField(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && s.size() - i >= 4) {
            const auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
                const int v = (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
                out.push_back(static_cast<char>(v & 0xFF));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// "/media/x" is under "/media", while "/media", "/media/" and "/mediafoo/x" are not.
bool under(const std::string& path, std::string_view folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

std::string UsbScriptText(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

int ExportToUsbDisk(const fs::path& root, const std::vector<fs::path>& files, bool hint,
                    UsbExportOutcome* outcome) {
    // Without a caller's outcome the details land in a local one; either way it is reset first.
    UsbExportOutcome local;
    UsbExportOutcome& out = outcome ? *outcome : local;
    out = {};
    removePreviousExport(root, out);

    std::vector<std::string> lines;
    if (hint) lines.emplace_back("appdisp");
    lines.emplace_back("format");
    int copied = 0;
    for (const fs::path& f : files) {
        const std::string name = ControllerName(f);
        // A failed copy returns at once: files copied so far stay, and the old script is already
        // gone.
        if (!copyOver(f, root / name, out.error)) {
            out.result = -1;
            return -1;
        }
        lines.push_back("copy " + name);
        ++copied;
    }
    lines.emplace_back("reset");
    // With no file, nothing is written and the result stays 0, though the previous export was
    // still removed.
    if (copied == 0) {
        out.error = "there is no file to copy";
        return 0;
    }
    if (const Status s = writeFileAtomically(root / kUsbScriptName, UsbScriptText(lines)); !s) {
        // Without its script the copied files are of no use to the controller.
        out.error = s.error;
        out.result = -1;
        return -1;
    }
    out.lines = std::move(lines);
    // Three files give 4: one per copy plus the script.
    out.result = copied + 1;
    return out.result;
}

std::vector<UsbDrive> RemovableDrivesIn(const std::string& text) {
    std::vector<UsbDrive> drives;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::vector<std::string_view> fields;
        std::size_t at = 0;
        // Fields are split on single spaces, empty ones are skipped and at most three are taken:
        // device, then mount point.
        while (at < line.size() && fields.size() < 3) {
            const std::size_t space = line.find(' ', at);
            const std::size_t stop = space == std::string_view::npos ? line.size() : space;
            if (stop > at) fields.push_back(line.substr(at, stop - at));
            at = stop + 1;
        }
        if (fields.size() < 2) continue;
        const std::string point = decodeMountField(fields[1]);
        if (!under(point, "/media") && !under(point, "/run/media")) continue;
        drives.push_back({point, decodeMountField(fields[0])});
    }
    return drives;
}

std::vector<UsbDrive> RemovableDrives(const fs::path& mountTable) {
    std::string text;
    // /proc files report no size: read up to the limit.
    if (!readFileStart(mountTable, kMiB, text)) return {};
    return RemovableDrivesIn(text);
}

} // namespace lumivo::send
