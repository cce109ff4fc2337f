#pragma once
// What the send dialog lists: the made files of a screen that will go out, or the files a
// controller holds, each with size and time, and the total line.
#include "comm/channel/records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::send {

struct FileRow {
    std::string name;
    std::uint64_t size = 0;
    std::string modified; // "%04d.%02d.%02d %02d:%02d:%02d", local time
};

struct FileDetails {
    bool ok = false;  // false: "Program data error!" (no program list could be read)
    int programs = 0; // entries of the program list
    std::vector<FileRow> rows;
    std::uint64_t totalBytes = 0;
};

// The made files of screen `screenId` in the disk folder: the send copies "playbill.lpp/.lpt/
// .rsf" (made fresh here), the files the external list names, then the program files of the
// program list; each once and only when it exists.
FileDetails MadeFileDetails(const std::filesystem::path& diskFolder, int screenId);

// A controller's listing without its "key" entries (any letter case).
FileDetails ControllerFileDetails(const std::vector<CFileInfo>& listing);

// "Total: %lld bytes, %ld files." in the language in use.
std::string TotalText(const FileDetails& details);

// A file's last-write time as the dialog shows it.
std::string ModifiedText(const std::filesystem::path& file);

} // namespace lumivo::send
