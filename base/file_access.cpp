/*
 * Wraps POSIX calls behind the program's file rules. Reads go through one helper that opens
 * without blocking, refuses anything but a regular file and caps the size. Writes go to a
 * temporary file that is filled, given its mode, flushed and renamed over the target. Fd closes a
 * descriptor when it leaves scope. writeAll carries a test hook: a shared atomic count that forces
 * an ENOSPC failure.
 */
#include "base/file_access.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumivo {

namespace fs = std::filesystem;

namespace {
constexpr mode_t kFolderMode = 0775;

// Zero means off. While it is positive, each writeAll pass decrements it, and the pass that takes
// it from 1 to 0 fails.
std::atomic<int> writesUntilFailure{0};

std::string errnoText(int err) {
    return std::generic_category().message(err);
}

// Writes everything, through short writes and interruptions; false with errno set.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t want = bytes.size();
        bool failAfter = false;
        // The load first keeps fetch_sub off the count when the hook is off. With 10 bytes left,
        // the failing pass writes 5 and then reports ENOSPC, as a filling disk would.
        if (writesUntilFailure.load() > 0 && writesUntilFailure.fetch_sub(1) == 1) {
            want /= 2;
            failAfter = true;
        }
        if (want > 0) {
            const ssize_t n = ::write(fd, bytes.data(), want);
            if (n < 0) {
                // An interrupted write is retried. A short write is not an error: the loop goes on
                // with the bytes left.
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        if (failAfter) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the error close gives.
    bool close() {
        const int fd = fd_;
        // Cleared before ::close so that the destructor never closes the same number again, even
        // when close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

void failNthWriteForTests(int n) {
    writesUntilFailure.store(n);
}

std::string sizeText(std::uint64_t bytes) {
    char buf[32];
    // Exact binary multiples take GiB or MiB, and other sizes take decimal units with one decimal.
    // For example, 3145728 gives "3 MiB", 1500000 gives "1.5 MB" and 999 gives "999 bytes".
    if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
        std::snprintf(buf, sizeof buf, "%llu GiB", static_cast<unsigned long long>(bytes >> 30));
    else if (bytes >= kMiB && bytes % kMiB == 0)
        std::snprintf(buf, sizeof buf, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    else if (bytes >= 1000000000)
        std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1000000)
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    return buf;
}

bool makeSharedFolder(const fs::path& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // Parents are made first, by recursion. The parent_path() != dir test ends it at the root,
    // whose parent is itself.
    if (dir.has_parent_path() && dir.parent_path() != dir && !makeSharedFolder(dir.parent_path()))
        return false;
    // EEXIST is accepted because another process may create the folder between the is_directory
    // check and mkdir.
    if (::mkdir(dir.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    // mkdir honours the umask; the explicit chmod opens the folder to the group regardless.
    ::chmod(dir.c_str(), kFolderMode);
    return fs::is_directory(dir, ec);
}

Status writeFileAtomically(const fs::path& file, std::string_view bytes, unsigned mode) {
    const std::string name = file.string();
    auto fail = [&](const std::string& what, int err) {
        return Status::failure("cannot write " + name + ": " + what + errnoText(err), err);
    };
    if (file.empty() || !file.has_filename()) return fail("", ENOENT);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail("", EISDIR);
        if (!S_ISREG(st.st_mode))
            return Status::failure("cannot write " + name + ": it is not a regular file");
        // An existing file's permission bits, set-id and sticky bits included, replace the
        // requested mode.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail("", errno);
    }
    // A unique name made with O_EXCL: a link planted beside the target is never followed.
    const fs::path dir = file.parent_path();
    std::string tmp = (dir / ("." + file.filename().string() + ".~XXXXXX")).string();
    Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (fd.get() < 0) return fail("cannot create a temporary file: ", errno);
    auto abandon = [&](const std::string& what, int err) {
        ::unlink(tmp.c_str());
        return fail(what, err);
    };
    // Bytes, mode and fsync all reach the temporary before the rename. The target name therefore
    // only ever shows the old content or the complete new one with its final mode.
    if (!writeAll(fd.get(), bytes)) return abandon("", errno);
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return abandon("", errno);
    if (::fsync(fd.get()) != 0) return abandon("", errno);
    // Closing here, not in the destructor, lets a close error abandon the write before the rename.
    if (!fd.close()) return abandon("", errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0) return abandon("", errno);
    // The rename itself reaches the disk with the folder.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::success();
}

Status writeSharedFile(const fs::path& file, std::string_view bytes) {
    return writeFileAtomically(file, bytes, kSharedFileMode);
}

namespace {

// Reads a regular file: whole when `whole` (more than `limit` bytes is an error), else only its
// first `limit` bytes.
Status readRegularFile(const fs::path& file, std::size_t limit, bool whole, std::string& out) {
    out.clear();
    const std::string name = file.string();
    auto fail = [&](const std::string& why, int err = 0) {
        out.clear();
        return Status::failure("cannot read " + name + ": " + why, err);
    };
    if (file.empty()) return fail(errnoText(ENOENT), ENOENT);
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail(errnoText(errno), errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(errnoText(errno), errno);
    if (S_ISDIR(st.st_mode)) return fail(errnoText(EISDIR), EISDIR);
    if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
    const auto tooLarge = [&] { return fail("it is larger than " + sizeText(limit)); };
    if (whole && static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge();
    // One byte past the limit shows a file that grew since fstat.
    const std::size_t most = whole ? limit + 1 : limit;
    // The buffer starts at the size fstat reports and then doubles, from at least 4096, up to
    // most. A 10-byte file reads 10, grows to 4096 and then sees end of file. A file whose size is
    // reported as 0 is still read.
    out.resize(std::min(static_cast<std::size_t>(st.st_size), most));
    std::size_t size = 0;
    for (;;) {
        if (size == out.size()) {
            if (size >= most) break;
            out.resize(std::min(most, std::max<std::size_t>(size * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), out.data() + size, out.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errnoText(errno), errno);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    // Only reachable when whole is set, because most is then limit + 1.
    if (size > limit) return tooLarge();
    out.resize(size);
    return Status::success();
}

} // namespace

Status readWholeFile(const fs::path& file, std::size_t limit, std::string& out) {
    return readRegularFile(file, limit, true, out);
}

Status readFileStart(const fs::path& file, std::size_t maxBytes, std::string& out) {
    return readRegularFile(file, maxBytes, false, out);
}

} // namespace lumivo
