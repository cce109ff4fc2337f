#pragma once
// The send job: each screen of a queue gets a file set (its own, or one source screen's), sent
// through the disk manager in a fixed order of steps, then its player is restarted. A failure ends
// only that screen's send; the report has one line per screen.
#include "base/notify.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumivo {

class CDiskMng;
class CScreenData;
struct tagScreenInfo;
struct tagCommInfo;
struct tagLinkParam;

namespace send {

// Notification codes (the old message numbers). kSendNotice: value 1 = the send of queue entry
// `total` starts, value 3 = it ended (text = its report line). kSendProgress comes from the disk
// manager (value bytes done of total) and at the end of a screen as 100 of 100.
inline constexpr int kSendNotice = 1046;
inline constexpr int kSendProgress = 1046 + 0x100;

// The controller's name of a made file: "playbill.lpp/.lpt/.rsf" for those extensions (in any
// letter case), the file's own name otherwise.
std::string ControllerName(const std::filesystem::path& file);

// The sum of the files' sizes, each rounded up to a multiple of 512 bytes (missing files count 0).
std::uint64_t RoundedTotal(const std::vector<std::filesystem::path>& files);

// What the report says when the controller cannot be reached, by route kind.
std::string ConnectFailureText(const tagLinkParam& param, const tagCommInfo& comm);

struct ScreenSendResult {
    bool ok = false;
    std::string text;     // the result text ("Transmission completed." ...)
    std::string line;     // ScreenLabel + ": " + text
    std::string detail;   // the channel's own words on a failure, for logs; may be empty
    bool overFtp = false; // the files went through the controller's file store (FTP)
};

struct ScreenSendOptions {
    NotificationSink* sink = nullptr;
    int replyTimeoutMs = 0;   // 0 = the route's own
    bool formatFirst = false; // format the controller's storage instead of deleting its files
    // Called before Attach: the route's outside setup (serial device names,
    // relay client). May be empty.
    std::function<void(const tagLinkParam&)> prepareRoute;
    // Network controllers with an FTP user (family 7): the port of their FTP server.
    std::uint16_t ftpPort = 21;
};

// One screen's transfer: attach, version, delete, free space, every file, restart. Succeeds only
// when every file reached the controller (each upload checks its MD5 against the file block).
// A network controller with an FTP user is first synchronised through its file store (each
// uploaded file's size checked on the controller before it takes the file's name); when that
// reaches no file the packet upload runs instead.
ScreenSendResult SendScreenFiles(CDiskMng& disk, const tagScreenInfo& screen,
                                 const tagCommInfo& comm,
                                 const std::vector<std::filesystem::path>& files,
                                 const ScreenSendOptions& options);

struct SendReport {
    std::vector<int> screens;          // queue entries: screen indexes
    std::vector<std::uint8_t> results; // 1 sent, 0 failed, per entry
    std::vector<std::string> lines;    // one per entry
    std::vector<std::string> details;  // the channel's words on a failure, per entry
    int Successful() const;
    int Failed() const { return static_cast<int>(results.size()) - Successful(); }
    // "%d screens sent to, %d successful, %d failed" and the lines, one per row.
    std::string Text() const;
};

// The queue of one send: entries in order, each made (when `make` is set) and sent. A source
// screen >= 0 makes and sends that screen's files to every entry ("one to many"); its screens
// must match the source in TYPE, WIDTH, HEIGHT and COLOR, else the entry fails without a send.
struct SendQueueJob {
    // Makes screen `index`'s files; returns 0, -1 (not made) or -2 (made with gaps).
    std::function<int(int index, std::string& error)> make;
    std::filesystem::path diskFolder;
    ScreenSendOptions options;
};

SendReport RunSendQueue(CDiskMng& disk, const CScreenData& table, const std::vector<int>& queue,
                        int sourceIndex, const SendQueueJob& job);

} // namespace send
} // namespace lumivo
