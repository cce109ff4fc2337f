/*
 * Start-up checks on the data files, using only the filesystem: whether a screen table that has
 * bytes yielded no screens, keeping a numbered copy of such a file beside it, and whether a folder
 * accepts a new file. The functions share no state and may be called in any order.
 */
#include "app/startup_checks.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace lumivo {

namespace fs = std::filesystem;

std::optional<fs::path> KeepDamagedCopy(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    for (int n = 0; n < 100; ++n) {
        fs::path copy = file;
        copy += n == 0 ? std::string(".damaged") : ".damaged" + std::to_string(n);
        if (fs::exists(copy, ec)) continue;
        if (fs::copy_file(file, copy, fs::copy_options::none, ec)) return copy;
        return std::nullopt;
    }
    return std::nullopt;
}

bool ScreenTableDamaged(const fs::path& file, int screensRead) {
    std::error_code ec;
    if (screensRead > 0 || !fs::is_regular_file(file, ec)) return false;
    const auto size = fs::file_size(file, ec);
    return !ec && size > 0;
}

bool FolderWritable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const fs::path probe = folder / (".lumivo-write-probe-" + std::to_string(::getpid()));
    // O_EXCL: the probe never opens, let alone truncates, a file that is already there.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "x", 1) == 1;
    ::close(fd);
    fs::remove(probe, ec);
    return ok;
}

} // namespace lumivo
