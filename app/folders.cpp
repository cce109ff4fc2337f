/*
 * Turns the options and the environment into the program's folders, and removes temporary files at
 * exit. Folders::compute resolves the application folder first, because the program-data rule
 * takes the data folder's name from the application folder's last component. The work, disk and
 * temporary folders then follow from the data folder. A missing base folder or a failed creation
 * falls back to the application folder.
 */
#include "app/folders.h"

#include "base/file_access.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace lumivo {

namespace fs = std::filesystem;

namespace {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else $HOME / fallback.
fs::path baseFolder(const std::string& xdg, const std::string& home, const char* fallback) {
    // A relative XDG value is ignored, and $HOME is used instead.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return xdg;
    if (!home.empty()) return fs::path(home) / fallback;
    return {};
}

// "/a/b/" and "/a/b" name the same folder; the last component must not come out empty.
fs::path normalFolder(fs::path p) {
    p = p.lexically_normal();
    // lexically_normal keeps a trailing slash as an empty last component, so "/a/b/" stays "/a/b/"
    // and is cut to "/a/b"; the root "/" is left as it is.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

} // namespace

FolderEnv FolderEnv::fromProcess() {
    return FolderEnv{envValue("XDG_DATA_HOME"), envValue("XDG_CONFIG_HOME"), envValue("HOME")};
}

fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path();
    fs::path cwd = fs::current_path(ec);
    // When neither the executable link nor the current folder can be read, "." is used.
    return ec ? fs::path(".") : cwd;
}

fs::path applicationFolder(const fs::path& appOverride) {
    return normalFolder(appOverride.empty() ? executableFolder() : appOverride);
}

fs::path programDataFolder(const fs::path& appDir, const FolderEnv& env) {
    fs::path app = normalFolder(appDir);
    fs::path base = baseFolder(env.xdgDataHome, env.home, ".local/share");
    fs::path last = app.filename();
    // An application folder of "/" has no last component, so it serves as its own data folder.
    if (base.empty() || last.empty() || last == "." || last == "..") return app;
    fs::path company = base / kCompanyWord;
    if (!makeSharedFolder(company)) return app;
    fs::path candidate = company / last;
    if (!makeSharedFolder(candidate)) return app;
    return candidate;
}

fs::path profileStorePath(const FolderEnv& env, std::string_view appTitle) {
    fs::path base = baseFolder(env.xdgConfigHome, env.home, ".config");
    if (base.empty()) return {};
    return base / kCompanyWord / appTitle / "profile.ini";
}

Folders Folders::compute(const FolderOptions& options) {
    Folders f;
    f.app_ = applicationFolder(options.appDir);
    if (!options.dataDir.empty()) {
        f.data_ = normalFolder(options.dataDir);
        makeSharedFolder(f.data_);
    } else {
        f.data_ = programDataFolder(f.app_, options.env);
    }
    f.work_ = f.dataPaths().workFolder();
    f.disk_ = f.work_ / "a32sd";
    f.temp_ = f.work_ / "tmpfile";
    return f;
}

bool Folders::createWorkFolders() const {
    bool ok = makeSharedFolder(work_);
    // makeSharedFolder is called before && ok, so every folder is attempted even after a failure.
    ok = makeSharedFolder(disk_) && ok;
    ok = makeSharedFolder(temp_) && ok;
    return ok;
}

bool cleanTemporaryFolder(const fs::path& tempDir) {
    std::error_code ec;
    if (!fs::exists(tempDir, ec)) return true;
    // Names are collected first and removed after the loop, so removing does not disturb the
    // directory iteration.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '~') continue;
        std::error_code typeEc;
        // A real folder is kept; a symlink, even one to a folder, is removed as a link.
        if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) continue;
        doomed.push_back(it->path());
    }
    for (const fs::path& p : doomed) {
        std::error_code rmEc;
        fs::remove(p, rmEc);
    }
    std::error_code rmEc;
    fs::remove(tempDir, rmEc); // only an empty folder goes
    // An error from exists also reads as gone.
    return !fs::exists(tempDir, ec);
}

} // namespace lumivo
