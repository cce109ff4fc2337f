/*
 * Computes and exchanges the facts the file store compares for one file: byte count, MD5 digest
 * and UTC modification time as 14 digits. LocalFileInfo reads a local file through OpenSSL's
 * digest API, FormatLogEntry writes the controller's log line from those facts, and ParseLogEntry
 * reads such a line back into the same FileInfo, so the two can be compared with ==.
 */
#include "controller/store/file_info.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumivo::store {

namespace {

// Closes the descriptor on every return path of LocalFileInfo.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// A year past 9999 is cut to four digits by the modulo; time 0 gives "19700101000000", and a time
// gmtime_r cannot convert gives fourteen zeros.
std::string TimeDigits(std::int64_t secondsSinceEpoch) {
    const auto t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "00000000000000";
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) % 10000,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return b;
}

bool LocalFileInfo(const std::filesystem::path& file, FileInfo& out, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    FdCloser closer{fd};
    struct stat sb {};
    // fstat on the open descriptor checks the same file that is then read, not whatever the path
    // names later.
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        error = file.string() + ": not a regular file";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        error = "MD5 is not available";
        return false;
    }
    std::vector<unsigned char> buffer(1 << 16);
    std::uint64_t size = 0;
    // The size is the count of bytes read, not st_size, so it matches what went into the digest;
    // EINTR retries the read.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = file.string() + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
        size += static_cast<std::uint64_t>(n);
    }
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.md5.data(), &len) != 1 || len != 16) {
        error = "MD5 failed";
        return false;
    }
    // size and time are set only after a complete digest.
    out.size = size;
    out.time = TimeDigits(static_cast<std::int64_t>(sb.st_mtime));
    return true;
}

std::string HexDigest(const std::array<std::uint8_t, 16>& md5) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // High nibble first: byte 0xA5 gives "a5".
    for (std::uint8_t b : md5) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string FormatLogEntry(const FileInfo& info) {
    return std::to_string(info.size) + "," + HexDigest(info.md5) + "," + info.time + "\n";
}

bool ParseLogEntry(std::string_view bytes, FileInfo& out) {
    std::size_t i = 0;
    std::uint64_t size = 0;
    const std::size_t sizeStart = i;
    while (i < bytes.size() && isDigit(bytes[i])) {
        const auto digit = static_cast<std::uint64_t>(bytes[i] - '0');
        // Refuses a size that would pass UINT64_MAX before multiplying: with size
        // 1844674407370955161 and digit 6, (UINT64_MAX-6)/10 is smaller, so it fails.
        if (size > (UINT64_MAX - digit) / 10) return false;
        size = size * 10 + digit;
        ++i;
    }
    if (i == sizeStart || i >= bytes.size() || bytes[i] != ',') return false;
    ++i;
    FileInfo r;
    r.size = size;
    // The subtraction cannot wrap, since i is at most the length after the comma.
    if (bytes.size() - i < 32) return false;
    for (std::size_t k = 0; k < 16; ++k) {
        const int hi = hexValue(bytes[i + 2 * k]);
        const int lo = hexValue(bytes[i + 2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        r.md5[k] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    i += 32;
    if (i >= bytes.size() || bytes[i] != ',') return false;
    ++i;
    // Exactly 15 bytes must remain: 14 digits and the line feed, so trailing text or a second
    // entry fails.
    if (bytes.size() - i != 15) return false;
    for (std::size_t k = 0; k < 14; ++k)
        if (!isDigit(bytes[i + k])) return false;
    if (bytes[i + 14] != '\n') return false;
    r.time.assign(bytes.substr(i, 14));
    // out is replaced only when the whole entry parsed.
    out = r;
    return true;
}

} // namespace lumivo::store
