#pragma once
// The fixed names inside the data folder. The shell's Folders and the core libraries, which are
// handed the data folder as a path, both take them from here.
#include <filesystem>

namespace lumivo {

struct DataPaths {
    std::filesystem::path folder;

    // The screen table.
    std::filesystem::path screenTable() const { return folder / "screen.cfg"; }
    // What the screen wizard writes before the table is replaced.
    std::filesystem::path wizardOutput() const { return folder / "screen.cf_"; }
    std::filesystem::path settingsFile() const { return folder / "Lumivox.ini"; }
    // Working playbills and the files made for sending.
    std::filesystem::path workFolder() const { return folder / "work"; }
};

} // namespace lumivo
