/*
 * Brings the controller's data folder in line with a set of local files over one FTP session.
 * SyncFileStore connects and reads the data and log listings once, then walks the set in order: a
 * file whose held size and log entry match is counted unchanged, any other goes up under a "~~"
 * name, has its size checked, is renamed into place and gets a fresh log entry. The first failing
 * file ends the walk; stale data files are still removed afterwards when the data listing was
 * read.
 */
#include "controller/store/store_sync.h"

#include "base/data_paths.h"
#include "base/ini_store.h"
#include "controller/store/file_info.h"
#include "controller/store/ftp_session.h"
#include "controller/store/listing.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace lumivo::store {

namespace {

std::string dotted(std::uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
           std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

// ASCII only; other bytes pass through unchanged.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return s;
}

// Linear search; the first entry with both the name and the kind wins.
const RemoteEntry* find(const std::vector<RemoteEntry>& entries, const std::string& name,
                        EntryKind kind) {
    for (const RemoteEntry& e : entries)
        if (e.kind == kind && e.name == name) return &e;
    return nullptr;
}

// Progress of the whole set in bytes.
class Progress {
public:
    Progress(const SyncOptions& o, std::uint64_t total) : o_(o), total_(total) {}
    // The total was summed before any upload, so `done` is clamped to keep value at most total.
    void post(std::uint64_t done) const {
        if (o_.sink)
            o_.sink->notify({o_.progressCode,
                             static_cast<std::int64_t>(std::min(done, total_)),
                             static_cast<std::int64_t>(total_),
                             {}});
    }

private:
    const SyncOptions& o_;
    std::uint64_t total_;
};

// The size the controller holds: SIZE, or the listing's for a server without SIZE.
Status heldSize(FtpSession& ftp, const std::string& path, const std::string& name,
                std::uint64_t& size) {
    // On a failed fallback the SIZE failure is what the caller sees.
    const Status s = ftp.Size(path, size);
    if (s) return s;
    std::string bytes;
    // The fallback always lists kDataDir, so it only works for names in the data folder.
    if (!ftp.List(kDataDir, kListingCap, bytes)) return s;
    const std::vector<RemoteEntry> entries = ParseListing(bytes, false);
    const RemoteEntry* e = find(entries, name, EntryKind::File);
    if (!e) return s;
    size = e->size;
    return Status::success();
}

} // namespace

SyncReport SyncFileStore(const SyncTarget& target, const std::vector<SyncFile>& files,
                         const SyncOptions& options) {
    SyncReport r;
    FtpSession ftp(
        {dotted(target.ip), target.port, target.user, target.password, target.timeoutMs});
    // A failed login leaves connected false and handled -1.
    if (const Status s = ftp.Connect(); !s) {
        r.error = s.error;
        return r;
    }
    r.connected = true;
    const std::string dataDir = kDataDir;
    const std::string logDir = kLogDir;

    // A listing that fails or is too long reads as empty: every file then goes up again and
    // nothing is taken away, which is slow but never wrong.
    std::string bytes;
    std::vector<RemoteEntry> data, logs;
    // haveData also gates the stale-file removal below, so a failed listing never leads to
    // deletions.
    const bool haveData = static_cast<bool>(ftp.List(dataDir, kListingCap, bytes));
    if (haveData)
        data = ParseListing(bytes, true);
    else
        r.notes.push_back("no listing of " + dataDir);
    if (ftp.List(logDir, kListingCap, bytes)) logs = ParseListing(bytes, false);
    // The log folder lies inside the data folder, so it also counts as present when the data
    // listing shows it as a directory.
    bool logDirKnown = !logs.empty() || find(data, ".filelog", EntryKind::Directory);

    // Files whose size cannot be read add nothing to the total.
    std::uint64_t total = 0;
    for (const SyncFile& f : files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f.local, ec);
        if (!ec) total += size;
    }
    const Progress progress(options, total);
    std::uint64_t done = 0;
    int handled = 0;

    for (const SyncFile& f : files) {
        FileInfo info;
        std::string why;
        // Any failing file ends the loop; files after it are neither uploaded nor removed, since
        // the stale pass keeps every name in the set.
        if (!LocalFileInfo(f.local, info, why)) {
            r.failing = f.remote;
            r.error = why;
            break;
        }
        const RemoteEntry* log = find(logs, f.remote, EntryKind::File);
        if (log) {
            std::string entry;
            FileInfo logged;
            const RemoteEntry* held = find(data, f.remote, EntryKind::File);
            // The listed size is checked first, so a changed file needs no log download.
            if (held && held->size == info.size &&
                ftp.Download(logDir + "/" + f.remote, kLogCap, entry) &&
                ParseLogEntry(lower(entry), logged) && logged == info) {
                ++handled;
                r.unchanged.push_back(f.remote);
                done += info.size;
                progress.post(done);
                continue;
            }
            // An entry that outlived its file would vouch for whatever lands there next.
            if (const Status s = ftp.Remove(logDir + "/" + f.remote); !s) {
                r.failing = f.remote;
                r.error = s.error;
                break;
            }
        }
        // Uploading to "~~name" and renaming only after the size check keeps a partial upload from
        // replacing the held file.
        const std::string part = dataDir + "/~~" + f.remote;
        const std::string whole = dataDir + "/" + f.remote;
        const std::uint64_t before = done;
        Status s =
            ftp.Upload(f.local, part, [&](std::uint64_t sent) { progress.post(before + sent); });
        std::uint64_t held = 0;
        if (s) s = heldSize(ftp, part, "~~" + f.remote, held);
        if (s && held != info.size)
            s = Status::failure("the controller holds " + std::to_string(held) + " of " +
                                std::to_string(info.size) + " bytes of " + f.remote);
        if (s) s = ftp.Rename(part, whole);
        if (!s) {
            (void)ftp.Remove(part);
            r.failing = f.remote;
            r.error = s.error;
            break;
        }
        ++handled;
        r.uploaded.push_back(f.remote);
        done += info.size;
        progress.post(done);
        // Tried at most once per run, result ignored; a failure shows up as a note from the log
        // upload below.
        if (!logDirKnown) {
            (void)ftp.MakeDirectory(logDir);
            logDirKnown = true;
        }
        // Without its entry the file only goes up again next time.
        if (const Status w = ftp.UploadBytes(FormatLogEntry(info), logDir + "/" + f.remote); !w)
            r.notes.push_back(w.error);
    }

    // Stale data files: plain files the set no longer names. Directories, links and the
    // controller's "key" stay.
    if (haveData) {
        // Every name of the set is kept, including ones the loop never reached.
        std::set<std::string> names;
        for (const SyncFile& f : files)
            names.insert(f.remote);
        // A part file of this run's uploads became its file already.
        for (const std::string& name : r.uploaded)
            names.insert("~~" + name);
        for (const RemoteEntry& e : data) {
            // "key" is compared in lower case, so any spelling of it stays.
            if (e.kind != EntryKind::File || names.count(e.name) || lower(e.name) == "key")
                continue;
            if (const Status s = ftp.Remove(dataDir + "/" + e.name); !s) {
                r.notes.push_back(s.error);
                continue;
            }
            r.removed.push_back(e.name);
            // Its log entry goes too, so it cannot vouch for a later file of that name.
            if (find(logs, e.name, EntryKind::File)) (void)ftp.Remove(logDir + "/" + e.name);
        }
    }
    // Zero handled files, whether from an empty set or an early failure, is reported as -1.
    r.handled = handled > 0 ? handled : -1;
    return r;
}

std::uint16_t FtpPortFromSettings(const std::filesystem::path& dataFolder) {
    const IniStore settings(DataPaths{dataFolder}.settingsFile());
    const int port = settings.GetInt("CUSTOM", "FTP Port", 21);
    // Values outside 1 to 65535 fall back to 21.
    return port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : 21;
}

} // namespace lumivo::store
