#pragma once
// A folder nobody may write to, not even root (tests run as root in CI): mode 0555 plus the
// immutable flag while it is held; both are lifted again on destruction.
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lumivo::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::permissions(dir_, std::filesystem::perms(0555));
        if (::geteuid() == 0)
            immutable_ = setImmutable(true);
        else
            immutable_ = true;
    }
    ~ReadOnlyFolder() {
        if (::geteuid() == 0) setImmutable(false);
        std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // False when the file system cannot make it read-only for this user (the test then skips).
    bool effective() const { return immutable_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::filesystem::path dir_;
    bool immutable_ = false;
};

} // namespace lumivo::test
