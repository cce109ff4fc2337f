/*
 * Runs one operation on each selected screen and collects one RunReport row per index, in order.
 * RunOnScreens checks the index, runs the optional check, opens a ScreenLink and hands its channel
 * to the step. RunOnScreenDisks does the same through CA32DiskMng, with a batch around the step. A
 * ScreenLink opens in its constructor and closes in its destructor, so each screen's channel is
 * closed before the next screen is handled.
 */
#include "controller/devops/device_run.h"

#include "base/texts.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/link_param.h"
#include "comm/channel/uni_comm.h"
#include "screens/screen_data.h"

namespace lumivo::devops {

// Rows left with ok false, including invalid indexes, count as failed through Failed().
int RunReport::Successful() const {
    int n = 0;
    for (const ScreenRow& r : rows)
        n += r.ok ? 1 : 0;
    return n;
}

std::string SummaryText(const RunReport& report) {
    return LocalText(text::kDeviceSummary,
                     {std::to_string(report.Successful()), std::to_string(report.Failed())});
}

ScreenLink::ScreenLink(const tagScreenInfo& screen, const tagCommInfo& comm,
                       const RouteOptions& options) {
    tagLinkParam param = MakeLinkParam(screen, comm);
    // The route is prepared before CreateChannel, so the channel is built with that setup in
    // place.
    if (options.prepareRoute) options.prepareRoute(param);
    channel_ = CreateChannel(param);
    if (!channel_) {
        error_ = LocalText(text::kFailed);
        return;
    }
    // The timeout is applied before Open(), so it covers opening too.
    if (options.replyTimeoutMs > 0) channel_->SetReplyTimeoutMs(options.replyTimeoutMs);
    open_ = channel_->Open();
    if (!open_) {
        error_ = channel_->GetErrorText();
        // The fallback applies when the channel gives no text of its own.
        if (error_.empty()) error_ = LocalText(text::kFailed);
        detail_ = channel_->LastError();
    }
}

ScreenLink::~ScreenLink() {
    // Close() is called only when Open() succeeded.
    if (channel_ && open_) channel_->Close();
}

void CommandFailed(const CUniComm& channel, ScreenRow& row) {
    row.ok = false;
    row.text = LocalText(text::kFailed);
    row.detail = channel.LastError();
}

void CommandSucceeded(ScreenRow& row) {
    row.ok = true;
    row.text = LocalText(text::kSuccessful);
    row.detail.clear();
}

RunReport RunOnScreens(const CScreenData& table, const std::vector<int>& indexes,
                       const RouteOptions& options, const ScreenCheck& check,
                       const ChannelStep& step) {
    RunReport report;
    for (int index : indexes) {
        ScreenRow row;
        row.index = index;
        // An out-of-range index gives a failed row with no id or label, and the loop goes on.
        if (index < 0 || index >= table.Count()) {
            row.text = LocalText(text::kFailed);
            report.rows.push_back(std::move(row));
            continue;
        }
        const tagScreenInfo& screen = table.Screen(index);
        const tagCommInfo& comm = table.Comm(index);
        row.id = screen.NUMBER;
        row.label = ScreenLabel(screen);
        // An empty check lets every screen through.
        if (!check || check(screen, row)) {
            // The link lives only in this block, so its channel closes before the next index.
            ScreenLink link(screen, comm, options);
            if (!link.IsOpen()) {
                row.ok = false;
                row.text = link.Error();
                row.detail = link.Detail();
            } else {
                step(link.Channel(), screen, comm, row);
            }
        }
        report.rows.push_back(std::move(row));
    }
    return report;
}

RunReport RunOnScreenDisks(const CScreenData& table, const std::vector<int>& indexes,
                           const RouteOptions& options, const DiskStep& step) {
    RunReport report;
    for (int index : indexes) {
        ScreenRow row;
        row.index = index;
        // The row starts as failed and stays so, without detail, when Attach fails. The step or
        // the batch error overwrites it.
        row.text = LocalText(text::kFailed);
        if (index >= 0 && index < table.Count()) {
            const tagScreenInfo& screen = table.Screen(index);
            row.id = screen.NUMBER;
            row.label = ScreenLabel(screen);
            tagLinkParam param = MakeLinkParam(screen, table.Comm(index));
            if (options.prepareRoute) options.prepareRoute(param);
            CA32DiskMng disk;
            if (disk.Attach(param, static_cast<std::uint8_t>(screen.TYPE))) {
                if (options.replyTimeoutMs > 0)
                    disk.Channel()->SetReplyTimeoutMs(options.replyTimeoutMs);
                if (disk.BeginBatch(screen.NUMBER)) {
                    step(disk, screen, row);
                    // The batch is ended whatever the step reported.
                    disk.EndBatch();
                } else {
                    row.text = disk.GetErrorText();
                    row.detail = disk.Channel()->LastError();
                }
            }
        }
        report.rows.push_back(std::move(row));
    }
    return report;
}

RunReport RestartScreens(const CScreenData& table, const std::vector<int>& indexes,
                         const RouteOptions& options) {
    return RunOnScreenDisks(table, indexes, options,
                            [](CA32DiskMng& disk, const tagScreenInfo&, ScreenRow& row) {
                                // Returning the void call is valid in a lambda returning void, and
                                // it skips the failure lines.
                                if (disk.Restart()) return CommandSucceeded(row);
                                row.ok = false;
                                row.text = LocalText(text::kFailedToRestart);
                                row.detail = disk.Channel()->LastError();
                            });
}

bool IsClockFamily(int type) {
    return type == 6 || type == 7;
}

ScreenCheck ClockFamilyOnly() {
    return [](const tagScreenInfo& screen, ScreenRow& row) {
        if (IsClockFamily(screen.TYPE)) return true;
        row.ok = false;
        row.text = LocalText(text::kFailed);
        return false;
    };
}

} // namespace lumivo::devops
