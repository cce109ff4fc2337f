#pragma once
// Running a device operation on one screen or several: each screen gets a channel of its own
// route, opened for the operation and closed after it, and one result row. A failure on one
// screen never stops the others.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivo {

class CUniComm;
class CA32DiskMng;
class CScreenData;
struct tagScreenInfo;
struct tagCommInfo;
struct tagLinkParam;

namespace devops {

// The result of one screen.
struct ScreenRow {
    int index = -1;    // in the screen table
    int id = 0;        // the screen's NUMBER
    std::string label; // ScreenLabel
    bool ok = false;
    std::string text;   // what the row shows: "Successful", a reading, the failure
    std::string detail; // the channel's own words on a failure; may be empty
};

struct RunReport {
    std::vector<ScreenRow> rows;
    int Successful() const;
    int Failed() const { return static_cast<int>(rows.size()) - Successful(); }
    bool AllOk() const { return !rows.empty() && Failed() == 0; }
};

// "%d Successful, %d Failed."
std::string SummaryText(const RunReport& report);

struct RouteOptions {
    int replyTimeoutMs = 0; // 0 = the route's own
    // The route's outside setup (serial device names, relay client), before the channel is
    // made. May be empty.
    std::function<void(const tagLinkParam&)> prepareRoute;
};

// A channel of one screen's route, open while this object lives.
class ScreenLink {
public:
    ScreenLink(const tagScreenInfo& screen, const tagCommInfo& comm, const RouteOptions& options);
    ~ScreenLink();
    ScreenLink(const ScreenLink&) = delete;
    ScreenLink& operator=(const ScreenLink&) = delete;

    bool IsOpen() const { return open_; }
    // Why it did not open: the channel's error text ("Failed to open COM%d", "Failed to
    // connect %s : %d", "DTU offline", "Failed").
    const std::string& Error() const { return error_; }
    const std::string& Detail() const { return detail_; }
    CUniComm& Channel() { return *channel_; }

private:
    std::unique_ptr<CUniComm> channel_;
    bool open_ = false;
    std::string error_, detail_;
};

// One screen's work on its open channel: sets row.ok and row.text (and row.detail).
using ChannelStep = std::function<void(CUniComm& channel, const tagScreenInfo& screen,
                                       const tagCommInfo& comm, ScreenRow& row)>;
// Checked before the channel opens: false = the screen fails without one (row.text set).
using ScreenCheck = std::function<bool(const tagScreenInfo& screen, ScreenRow& row)>;

// Runs `step` for every screen of `indexes` (table indexes), in order. A screen whose link
// does not open gets the link's error text.
RunReport RunOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                       const RouteOptions& options, const ScreenCheck& check,
                       const ChannelStep& step);

// The same with the disk manager of the screen's route (restart, format, listing), its channel
// open in one batch for the step.
using DiskStep =
    std::function<void(CA32DiskMng& disk, const tagScreenInfo& screen, ScreenRow& row)>;
RunReport RunOnScreenDisks(const CScreenData& table, const std::vector<int>& indexes,
                           const RouteOptions& options, const DiskStep& step);
// Restart: the disk manager's restart (RestartApp, or RestartController on old family 6).
RunReport RestartScreens(const CScreenData& table, const std::vector<int>& indexes,
                         const RouteOptions& options);

// Fills a failed command's row: "Failed" and the channel's words.
void CommandFailed(const CUniComm& channel, ScreenRow& row);
void CommandSucceeded(ScreenRow& row);

// The families the clock, temperature and instant-message operations serve.
bool IsClockFamily(int type);
// A check that fails every screen whose TYPE is not 6 or 7 ("Failed").
ScreenCheck ClockFamilyOnly();

} // namespace devops
} // namespace lumivo
