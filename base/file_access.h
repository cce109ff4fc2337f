#pragma once
// Files and folders the program creates are opened to the user's group, so that data written
// by one local user can be changed by another (group rw, folders also group x).
//
// Every file the system writes goes through writeFileAtomically, every file it reads whole
// through readWholeFile: one place for the rules (no partial files, no links followed at a
// guessed name, no reading of directories, devices or FIFOs, a size limit).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivo {

// The result of an operation that can fail: a success flag and, on failure, a sentence the
// command line or the editor can show as it is.
struct Status {
    bool ok = true;
    std::string error;
    int errorNumber = 0; // the errno behind a failed system call, else 0

    explicit operator bool() const { return ok; }
    static Status success() { return {}; }
    static Status failure(std::string why, int errorNumber = 0) {
        return {false, std::move(why), errorNumber};
    }
};

// Mode of the files the program creates (the umask is not applied: the group shares them).
inline constexpr unsigned kSharedFileMode = 0664;

// Size limits of the files read whole.
inline constexpr std::size_t kMiB = std::size_t{1} << 20;
inline constexpr std::size_t kPlaybillFileLimit = 64 * kMiB;
inline constexpr std::size_t kScreenTableFileLimit = 16 * kMiB;
inline constexpr std::size_t kIniFileLimit = 4 * kMiB; // settings, schedules, language files
inline constexpr std::size_t kPictureFileLimit = 256 * kMiB;

// Creates the folder and any missing parents; each folder created is opened to the group.
// Returns true when the folder exists afterwards.
bool makeSharedFolder(const std::filesystem::path& dir);

// Replaces `file` with `bytes`: they go to a new temporary file of a unique name beside it,
// are flushed to the disk, and the temporary is renamed over the target (then the folder is
// flushed too). The file keeps its permissions when it exists, else it gets `mode`. On any
// failure the temporary is removed, the previous file is left whole and the error says why.
// A directory or anything else that is not a regular file is never replaced.
Status writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           unsigned mode = kSharedFileMode);

// The same with the shared mode; kept for the callers that only need the flag.
Status writeSharedFile(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole regular file of at most `limit` bytes. Directories, devices and FIFOs are
// refused without blocking; `out` is empty on failure.
Status readWholeFile(const std::filesystem::path& file, std::size_t limit, std::string& out);
// The same rules, but only the first `maxBytes` bytes are read; a larger file is no error.
Status readFileStart(const std::filesystem::path& file, std::size_t maxBytes, std::string& out);

// "4 MiB", "1.5 GB"-style sizes for messages.
std::string sizeText(std::uint64_t bytes);

// For tests: the nth write to disk from now on (1 = the next one) writes half of its bytes and
// then fails with ENOSPC, as a full disk does. 0 turns it off. Nothing else sets it.
void failNthWriteForTests(int n);

} // namespace lumivo
