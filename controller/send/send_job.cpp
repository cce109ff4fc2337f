/*
 * Sends one screen's made files to its controller through the disk manager, and runs a queue of
 * screens through that send with one report line per entry. RunSendQueue makes each screen's files
 * at most once through the job's make callback, collects them from the disk folder and hands them
 * to SendScreenFiles. That function attaches the route, opens a batch and reads the version. It
 * then syncs through the FTP file store, or clears the controller and uploads file by file, and
 * restarts the player. Notices and byte progress go to the options' sink, and EndBatch follows
 * every BeginBatch that succeeded.
 */
#include "controller/send/send_job.h"

#include "base/texts.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/link_param.h"
#include "comm/channel/uni_comm.h"
#include "controller/files/program_list.h"
#include "controller/store/store_sync.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace lumivo::send {

namespace fs = std::filesystem;

namespace {

// Each byte goes through unsigned char before tolower, so bytes above 127 are not passed as
// negative values; "Show.LPP" gives ".lpp".
std::string lowerExtension(const fs::path& file) {
    std::string e = file.extension().string();
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// A null sink drops the notification, so every caller may pass an absent sink.
void post(NotificationSink* sink, int code, std::int64_t value, std::int64_t total,
          std::string text = {}) {
    if (sink) sink->notify({code, value, total, std::move(text)});
}

// Forwards the disk manager's byte counts of one file as counts of the whole set.
class SetProgress final : public NotificationSink {
public:
    // before is the byte count of the set's earlier files: with before 3000, a report of 500 and
    // total 10000, the sink sees 3500 of 10000.
    SetProgress(NotificationSink* out, std::int64_t before, std::int64_t total)
        : out_(out), before_(before), total_(total) {}
    void notify(const Notification& n) override {
        post(out_, kSendProgress, before_ + n.value, total_, n.text);
    }

private:
    NotificationSink* out_;
    std::int64_t before_;
    std::int64_t total_;
};

std::string cantSend(const std::string& what) {
    return LocalText(text::kCantSendFile) + "\n " + what;
}

// The file store sync of the network route, under the controllers' names.
store::SyncReport syncStore(const tagLinkParam& param, const std::vector<fs::path>& files,
                            const ScreenSendOptions& options) {
    // Each local path is paired with its controller name; the timeout is only overridden when
    // positive, otherwise the target keeps its own.
    std::vector<store::SyncFile> set;
    for (const fs::path& f : files)
        set.push_back({f, ControllerName(f)});
    store::SyncTarget target;
    target.ip = param.ip;
    target.port = options.ftpPort;
    target.user = param.ftpUser;
    target.password = param.ftpPassword;
    if (options.replyTimeoutMs > 0) target.timeoutMs = options.replyTimeoutMs;
    store::SyncOptions o;
    o.sink = options.sink;
    o.progressCode = kSendProgress;
    return store::SyncFileStore(target, set, o);
}

} // namespace

std::string ControllerName(const fs::path& file) {
    const std::string e = lowerExtension(file);
    if (e == ".lpp" || e == ".lpt" || e == ".rsf") return "playbill" + e;
    return file.filename().string();
}

// 1000 bytes count as (1000+511)/512*512 = 1024, 512 stays 512 and an empty file adds 0; a file
// whose size cannot be read is skipped.
std::uint64_t RoundedTotal(const std::vector<fs::path>& files) {
    std::uint64_t total = 0;
    for (const fs::path& f : files) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(f, ec);
        if (!ec) total += (static_cast<std::uint64_t>(size) + 511) / 512 * 512;
    }
    return total;
}

std::string ConnectFailureText(const tagLinkParam& param, const tagCommInfo& comm) {
    switch (param.routeKind) {
    case kRouteSerial:
        // The port index is shown one-based: index 0 reads "1".
        return LocalText(text::kFailOpenPortSend, {std::to_string(param.portIndex + 1)});
    case kRouteDtuGprs:
        return LocalText(text::kGprsFailure, {LocalText(text::kDtuOffline), param.idText});
    case kRouteNetwork:
        return LocalText(text::kFailedToConnect,
                         {DottedQuad(comm.IPADDR), std::to_string(comm.IPPORT)});
    default:
        return LocalText(text::kFailConnectScreen) + "   " + RouteText(comm);
    }
}

ScreenSendResult SendScreenFiles(CDiskMng& disk, const tagScreenInfo& screen,
                                 const tagCommInfo& comm, const std::vector<fs::path>& files,
                                 const ScreenSendOptions& options) {
    ScreenSendResult r;
    tagLinkParam param = MakeLinkParam(screen, comm);
    if (options.prepareRoute) options.prepareRoute(param);
    const bool attached = disk.Attach(param, static_cast<std::uint8_t>(screen.TYPE));
    // The reply timeout reaches only a CA32DiskMng that has a channel; other managers keep their
    // own.
    if (attached && options.replyTimeoutMs > 0) {
        if (auto* mng = dynamic_cast<CA32DiskMng*>(&disk); mng && mng->Channel())
            mng->Channel()->SetReplyTimeoutMs(options.replyTimeoutMs);
    }
    const std::uint64_t total = RoundedTotal(files);
    // The manager's own error wins over its channel's; an empty string means neither has words.
    auto channelWords = [&disk] {
        auto* mng = dynamic_cast<CA32DiskMng*>(&disk);
        if (!mng) return std::string();
        if (!mng->LastError().empty()) return mng->LastError();
        return mng->Channel() ? mng->Channel()->LastError() : std::string();
    };

    // A set whose rounded total is 0 is reported as a connection failure; short-circuiting means
    // BeginBatch is not called then, and only an attached route gets channel detail.
    if (!attached || total == 0 || !disk.BeginBatch(screen.NUMBER)) {
        r.text = ConnectFailureText(param, comm);
        if (attached) r.detail = channelWords();
    } else {
        // Any nonzero result from ReadVersion counts as a failed exchange, and no file is touched.
        if (disk.ReadVersion() != 0) {
            r.text = LocalText(text::kFailedToCommunicate);
            r.detail = channelWords();
        } else {
            bool ok = true;
            bool viaStore = false;
            std::uint64_t free = 0;
            bool freeRead = false;
            // The store route needs the total plus a 102400-byte margin: a 1048576-byte set needs
            // at least 1150976 bytes free.
            if (!options.formatFirst && param.routeKind == kRouteNetwork &&
                !param.ftpUser.empty()) {
                free = disk.GetFreeSpace64();
                freeRead = true;
                if (free >= total + 102400) {
                    const store::SyncReport sync = syncStore(param, files, options);
                    // Every file synced means done; some but not all is a failure with no packet
                    // fallback; none handled falls through to the packet upload.
                    if (sync.Complete(files.size())) {
                        viaStore = true;
                    } else if (sync.handled > 0) {
                        ok = false;
                        r.text = cantSend(sync.failing);
                        r.detail = sync.error;
                    }
                }
            }
            // overFtp is also set when the store route failed partway, since some files went that
            // way.
            r.overFtp = viaStore || !ok;
            // Formatting failure ends the send; the result of DeleteAll is not checked.
            if (ok && !viaStore) {
                if (options.formatFirst) {
                    if (!disk.FormatDisk()) {
                        ok = false;
                        r.text = LocalText(text::kFailedToCommunicate);
                        r.detail = channelWords();
                    }
                } else {
                    disk.DeleteAll();
                }
            }
            // Sets up to 1 MiB skip this check; otherwise the value read before the delete step is
            // reused when the store route read one, and the margin is 10240 bytes.
            if (ok && !viaStore && total > 1048576) {
                if (!freeRead) free = disk.GetFreeSpace64();
                if (free < total + 10240) {
                    ok = false;
                    r.text = cantSend(LocalText(text::kFlashTooSmall));
                }
            }
            // bytes sums the plain sizes, unlike the 512-rounded total, because the disk manager's
            // progress counts file bytes.
            std::int64_t done = 0;
            std::int64_t bytes = 0;
            for (const fs::path& f : files) {
                std::error_code ec;
                bytes += static_cast<std::int64_t>(fs::file_size(f, ec));
            }
            // The loop stops at the first failing file; done advances by each file's size so the
            // next SetProgress starts where this one ended.
            for (std::size_t i = 0; ok && !viaStore && i < files.size(); ++i) {
                const std::string remote = ControllerName(files[i]);
                std::error_code ec;
                const auto size = static_cast<std::int64_t>(fs::file_size(files[i], ec));
                SetProgress forward(options.sink, done, bytes);
                ProgressTarget progress;
                progress.sink = &forward;
                progress.total = ec ? 0 : size;
                if (ec || !disk.SendFile(files[i], remote, &progress)) {
                    ok = false;
                    r.text = cantSend(remote);
                    r.detail = ec ? ec.message() : channelWords();
                }
                done += ec ? 0 : size;
            }
            // A failed restart keeps ok true and only replaces the text.
            if (ok) {
                r.ok = true;
                r.text = LocalText(text::kTransmissionCompleted);
                post(options.sink, kSendProgress, 100, 100);
                if (!disk.Restart()) r.text = LocalText(text::kFailedToRestart);
            }
        }
        disk.EndBatch();
    }
    r.line = ScreenLabel(screen) + ": " + r.text;
    return r;
}

// Counts the entries stored as 1; Failed is the rest.
int SendReport::Successful() const {
    return static_cast<int>(std::count(results.begin(), results.end(), std::uint8_t{1}));
}

std::string SendReport::Text() const {
    std::string s =
        LocalText(text::kSendReport, {std::to_string(results.size()), std::to_string(Successful()),
                                      std::to_string(Failed())});
    for (const std::string& line : lines)
        s += "\n" + line;
    return s;
}

SendReport RunSendQueue(CDiskMng& disk, const CScreenData& table, const std::vector<int>& queue,
                        int sourceIndex, const SendQueueJob& job) {
    SendReport report;
    // One made flag per table row, so a screen queued twice or used as source is made only once; a
    // negative count gives an empty table.
    std::vector<std::uint8_t> made(static_cast<std::size_t>(std::max(table.Count(), 0)), 0);
    std::vector<std::string> makeErrors(made.size());
    // Only -1 is reported as a problem; -2 counts as made, but its error text is still kept for
    // the detail.
    auto makeOnce = [&](int index) {
        if (!job.make || made[static_cast<std::size_t>(index)]) return std::string();
        made[static_cast<std::size_t>(index)] = 1;
        std::string error;
        const int result = job.make(index, error);
        makeErrors[static_cast<std::size_t>(index)] = error;
        if (result == -1) return LocalText(text::kCantMakeTarget);
        return std::string();
    };
    std::string sourceProblem;
    // A source screen is made once, before the loop, and its problem is reused for every entry.
    if (sourceIndex >= 0) sourceProblem = makeOnce(sourceIndex);

    for (std::size_t pos = 0; pos < queue.size(); ++pos) {
        const int index = queue[pos];
        const tagScreenInfo& screen = table.Screen(index);
        ScreenSendResult r;
        // With a source, every entry's files come from the source screen's NUMBER, while the send
        // goes to the entry's own comm.
        const int from = sourceIndex >= 0 ? sourceIndex : index;
        const std::string makeProblem = sourceIndex >= 0 ? sourceProblem : makeOnce(index);
        // value 1 marks the start of queue position pos, carried in the total field.
        post(job.options.sink, kSendNotice, 1, static_cast<std::int64_t>(pos));
        const auto files = ctl::CollectScreenFiles(job.diskFolder, table.Screen(from).NUMBER);
        // A geometry mismatch with the source fails the entry before anything is sent.
        if (sourceIndex >= 0 && !SameGeometry(screen, table.Screen(sourceIndex))) {
            r.text = LocalText(text::kNotSameKind);
        } else if (files.empty()) {
            // An empty set fails without touching the controller, but still gets its line.
            r.text = makeProblem.empty() ? LocalText(text::kCantMakeTarget) : makeProblem;
            r.detail = makeErrors[static_cast<std::size_t>(from)];
        } else {
            r = SendScreenFiles(disk, screen, table.Comm(index), files, job.options);
        }
        // Only SendScreenFiles fills line itself; the other branches get it here.
        if (r.line.empty()) r.line = ScreenLabel(screen) + ": " + r.text;
        report.screens.push_back(index);
        report.results.push_back(r.ok ? 1 : 0);
        report.lines.push_back(r.line);
        report.details.push_back(r.detail);
        // value 3 marks the end of position pos, with the report line as text.
        post(job.options.sink, kSendNotice, 3, static_cast<std::int64_t>(pos), r.line);
    }
    return report;
}

} // namespace lumivo::send
