#pragma once
// The file store sync of a family 7 controller on the network: its data folder is made to hold
// exactly the given files, each with a log entry (size, MD5, time) in ".filelog"; a file whose
// entry still matches is left alone. A new file goes up as "~~name", its size is checked on the
// controller, and only then is it renamed over the old one, so the player never sees half a file.
#include "base/notify.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::store {

inline constexpr const char* kDataDir = "/home/root/vdisk/dat";
inline constexpr const char* kLogDir = "/home/root/vdisk/dat/.filelog";
inline constexpr std::size_t kListingCap = 2621440; // 2.5 MB
inline constexpr std::size_t kLogCap = 200;

struct SyncFile {
    std::filesystem::path local;
    std::string remote; // its name on the controller
};

struct SyncTarget {
    std::uint32_t ip = 0; // host order
    std::uint16_t port = 21;
    std::string user;
    std::string password;
    int timeoutMs = 30000;
};

struct SyncOptions {
    NotificationSink* sink = nullptr;
    int progressCode = 1046 + 0x100; // the send job's progress code: value bytes of total
};

struct SyncReport {
    // Files handled, or -1 when none was (the connection failed: nothing was touched).
    int handled = -1;
    bool connected = false;
    std::vector<std::string> uploaded;  // remote names
    std::vector<std::string> unchanged; // remote names, left alone
    std::vector<std::string> removed;   // stale data files taken away (with their logs)
    std::string failing;                // the remote name of the file that ended the sync
    std::string error;                  // why, in the FTP client's words
    std::vector<std::string> notes;     // what went wrong without failing a file
    bool Complete(std::size_t fileCount) const {
        return handled >= 0 && static_cast<std::size_t>(handled) == fileCount;
    }
};

SyncReport SyncFileStore(const SyncTarget& target, const std::vector<SyncFile>& files,
                         const SyncOptions& options = {});

// The port of the controllers' FTP servers: "FTP Port" of section "CUSTOM" in the settings file
// of `dataFolder` (21 when missing or not a port).
std::uint16_t FtpPortFromSettings(const std::filesystem::path& dataFolder);

} // namespace lumivo::store
