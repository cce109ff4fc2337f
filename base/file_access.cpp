#include "base/file_access.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumivo {

namespace fs = std::filesystem;

namespace {
constexpr mode_t kFolderMode = 0775;
constexpr mode_t kFileMode = 0664;

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
} // namespace

bool makeSharedFolder(const fs::path& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir && !makeSharedFolder(dir.parent_path()))
        return false;
    if (::mkdir(dir.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    // mkdir honours the umask; the explicit chmod opens the folder to the group regardless.
    ::chmod(dir.c_str(), kFolderMode);
    return fs::is_directory(dir, ec);
}

bool writeSharedFile(const fs::path& file, std::string_view bytes) {
    fs::path tmp = file;
    tmp += ".~tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ok = ::fchmod(fd, kFileMode) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool readWholeFile(const fs::path& file, std::string& out) {
    out.clear();
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace lumivo
