#pragma once
// The folders the program works in and the fixed paths inside them, computed once at start.
//
// application folder  the folder of the executable (or --app): languages, "default.ldt", fonts
// data folder         $XDG_DATA_HOME/Orivane/<last component of the application folder>,
//                     else the application folder (or --data): settings, screen table
// work folder         data / "work": working playbills and files made for sending
// disk folder         work / "a32sd": controller file images
// temporary folder    work / "tmpfile": temporary files "~*", removed at exit
#include "base/data_paths.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace lumivo {

// The environment the folder rules read; tests build their own instead of the process's.
struct FolderEnv {
    std::string xdgDataHome;
    std::string xdgConfigHome;
    std::string home;
    static FolderEnv fromProcess();
};

struct FolderOptions {
    std::filesystem::path appDir;  // empty: the folder of the executable
    std::filesystem::path dataDir; // empty: the program-data rule
    FolderEnv env = FolderEnv::fromProcess();
};

// The application title that names the per-user store's folder.
inline constexpr std::string_view kAppTitle = "Lumivo";
// The company word above both the program-data folder and the per-user store.
inline constexpr std::string_view kCompanyWord = "Orivane";

// The folder of the running executable; the current folder when it cannot be found.
std::filesystem::path executableFolder();
// The application folder: `appOverride` (--app) when not empty, else the executable's folder.
std::filesystem::path applicationFolder(const std::filesystem::path& appOverride);

// The program-data rule: $XDG_DATA_HOME (else $HOME/.local/share) / "Orivane" / the last
// component of `appDir`, each created and opened to the group when missing. Falls back to
// `appDir` when there is no base folder or a folder cannot be created.
std::filesystem::path programDataFolder(const std::filesystem::path& appDir, const FolderEnv& env);

// The per-user store file: $XDG_CONFIG_HOME (else $HOME/.config) / "Orivane" / title /
// "profile.ini". Empty when neither variable is set.
std::filesystem::path profileStorePath(const FolderEnv& env, std::string_view appTitle = kAppTitle);

class Folders {
public:
    // Applies the rules; a --data folder is created (and opened to the group) when missing.
    static Folders compute(const FolderOptions& options);

    const std::filesystem::path& appFolder() const { return app_; }
    const std::filesystem::path& dataFolder() const { return data_; }
    const std::filesystem::path& workFolder() const { return work_; }
    const std::filesystem::path& diskFolder() const { return disk_; }
    const std::filesystem::path& tempFolder() const { return temp_; }

    std::filesystem::path appPath(std::string_view name) const { return app_ / name; }
    std::filesystem::path dataPath(std::string_view name) const { return data_ / name; }
    std::filesystem::path workPath(std::string_view name) const { return work_ / name; }

    std::filesystem::path backgroundImage() const { return appPath("appbkgnd.jpg"); }
    std::filesystem::path languageFolder() const { return appPath("language"); }
    // The fixed names of the data folder; the core libraries are handed dataPaths().folder.
    DataPaths dataPaths() const { return {data_}; }
    std::filesystem::path screenTable() const { return dataPaths().screenTable(); }
    std::filesystem::path settingsFile() const { return dataPaths().settingsFile(); }
    std::filesystem::path wizardOutput() const { return dataPaths().wizardOutput(); }

    // Creates the work, disk and temporary folders; true when all three exist afterwards.
    bool createWorkFolders() const;

private:
    std::filesystem::path app_, data_, work_, disk_, temp_;
};

// Exit clean-up: deletes every file of the temporary folder matching "~*.*" (as that pattern
// has always matched: any name starting with "~", with or without a dot; folders are left),
// then removes the folder when it is empty. Returns true when the folder is gone afterwards.
bool cleanTemporaryFolder(const std::filesystem::path& tempDir);

} // namespace lumivo
