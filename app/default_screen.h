#pragma once
// "Define a default screen" of the start view: the default screen as the whole screen table,
// the shipped playbill as its working playbill, and the shipped media that playbill names.
#include <filesystem>
#include <string>

namespace lumivo {

struct DefaultScreenResult {
    bool ok = false;   // "screen.cfg" holds the default screen
    std::string error; // why it could not be written
    bool playbillCopied = false;
    int mediaCopied = 0; // files copied from the application folder
};

// Writes "screen.cfg" with the default screen. Then, when "default.ldt" exists in the
// application folder, it becomes "work/av0001.ldt"; and when the data folder is not the
// application folder (compared without regard to case), every program background and every
// file-based play item (image, text file, office document, movie, GIF) of that playbill whose
// file is missing but lies inside the data folder is copied from the same place under the
// application folder, folders created as needed. Only the table's failure fails the whole.
DefaultScreenResult DefineDefaultScreen(const std::filesystem::path& dataFolder,
                                        const std::filesystem::path& appFolder);

} // namespace lumivo
