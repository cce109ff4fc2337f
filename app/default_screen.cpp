/*
 * Writes the default screen table. When an application folder is given, it then seeds screen 0's
 * working playbill from the shipped "default.ldt" and copies the missing shipped media that
 * playbill names. A later step that fails returns early, with ok still true and the counters as
 * far as they got.
 */
#include "app/default_screen.h"

#include "base/data_paths.h"
#include "base/file_access.h"
#include "playbill/playbill_file.h"
#include "screens/screen_data.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace lumivo {
namespace {

// A cap of 1 GiB (2^30 bytes) on each shipped file read.
constexpr std::size_t kShippedFileLimit = std::size_t{1} << 30;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Normalised, with forward slashes and no trailing slash, though "/" stays: "/a/b/" gives "/a/b",
// so the prefix test in CopyShipped lines up.
std::string FolderText(const std::filesystem::path& folder) {
    std::string s = folder.lexically_normal().generic_string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool IsFileKind(std::uint16_t kind) {
    return kind == ACT_IMAGE || kind == ACT_TEXTFILE || kind == ACT_OFFICE || kind == ACT_MOVIE ||
           kind == ACT_GIF;
}

// Copies appFolder/<path below dataFolder> to path when path is missing and lies inside
// dataFolder. True when a file was copied.
bool CopyShipped(std::string path, const std::string& dataText,
                 const std::filesystem::path& appFolder) {
    std::replace(path.begin(), path.end(), '\\', '/');
    // The path must be the data folder text, then '/', then more: with "/d", "/d/x.jpg" passes
    // while "/dx.jpg" and "/d/" fail.
    if (path.size() <= dataText.size() + 1 || path.compare(0, dataText.size(), dataText) != 0 ||
        path[dataText.size()] != '/')
        return false;
    std::error_code ec;
    const std::filesystem::path target(path);
    // An existing file is never overwritten.
    if (std::filesystem::exists(target, ec)) return false;
    const std::filesystem::path relative =
        std::filesystem::path(path.substr(dataText.size() + 1)).lexically_normal();
    // A path that climbs out of the data folder is not the shipped one.
    if (relative.empty() || *relative.begin() == "..") return false;
    std::string bytes;
    if (!readWholeFile(appFolder / relative, kShippedFileLimit, bytes)) return false;
    // The folder creation's result is not checked; a failed write reports it.
    makeSharedFolder(target.parent_path());
    return static_cast<bool>(writeSharedFile(target, bytes));
}

} // namespace

DefaultScreenResult DefineDefaultScreen(const std::filesystem::path& dataFolder,
                                        const std::filesystem::path& appFolder) {
    DefaultScreenResult result;
    const DataPaths data{dataFolder};
    CScreenData table;
    table.CreateDefault();
    // Save fills result.error; ok stays false.
    if (!table.Save(data.screenTable().string(), &result.error)) return result;
    result.ok = true;
    if (appFolder.empty()) return result;

    std::string shipped;
    if (!readWholeFile(appFolder / "default.ldt", kShippedFileLimit, shipped)) return result;
    const std::string working = WorkingFilePath(table.Screen(0), dataFolder);
    if (working.empty() || !writeSharedFile(working, shipped)) return result;
    result.playbillCopied = true;

    const std::string dataText = FolderText(dataFolder);
    // When both folders are the same (compared without case), the media already lie where the
    // playbill points.
    if (Lower(dataText) == Lower(FolderText(appFolder))) return result;
    PlayList list;
    // A playbill that fails to load keeps playbillCopied true but copies no media.
    if (LoadListFromFile(working, list, &table.Screen(0)) < 0) return result;
    for (const tagPrgItem& e : list) {
        // Program rows name a background file; actor rows name a media file only for the
        // file-based kinds.
        if (e.level == LEVEL_PROGRAM) {
            if (CopyShipped(std::string(FieldText(e.program.BACKGRD)), dataText, appFolder))
                ++result.mediaCopied;
        } else if (e.level == LEVEL_ACTOR && IsFileKind(e.actor.ACTTYPE)) {
            if (CopyShipped(std::string(FieldText(e.actor.MEDIA)), dataText, appFolder))
                ++result.mediaCopied;
        }
    }
    return result;
}

} // namespace lumivo
