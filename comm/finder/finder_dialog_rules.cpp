/*
 * Holds the state of a device-finder dialog. Refresh runs the search on a worker thread, which
 * queues each answer under queueMutex_, posts Found, then stores its status and posts Done. The
 * caller moves queued answers into rows with TakeFound and calls Done after the Done event to join
 * the worker and take its status. The worker touches only the queue, threadStatus_ and cancel_;
 * rows_ and selected_ are changed by the other methods.
 */
#include "comm/finder/finder_dialog_rules.h"

#include <algorithm>

namespace lumivo {

std::uint32_t FinderSortKey(const std::string& ip) {
    std::uint32_t key = 0;
    // An address that does not parse gets key 0, so it sorts first.
    return ReadIpv4(ip, key) ? key : 0;
}

FinderChoice ChoiceForRoute(const CFinderInfo& chosen) {
    FinderChoice c;
    c.ip = FinderSortKey(chosen.ip);
    // The device ID is used, or the MAC when the ID is empty, cut to kFinderIdTextMax characters.
    c.idText = (chosen.deviceId.empty() ? chosen.mac : chosen.deviceId).substr(0, kFinderIdTextMax);
    return c;
}

FinderDialogRules::FinderDialogRules(Search search, Post post)
    : search_(std::move(search)), post_(std::move(post)) {}

FinderDialogRules::~FinderDialogRules() {
    // Setting cancel_ makes the worker's callback return false and tells search_ to stop, so the
    // join below does not wait for the full time-out.
    cancel_ = true;
    join();
}

void FinderDialogRules::join() {
    if (thread_.joinable()) thread_.join();
}

bool FinderDialogRules::Refresh() {
    // Refresh refuses while a search is running. A finished worker that Done has not yet joined is
    // joined here before the new thread is assigned.
    if (searching_) return false;
    join();
    rows_.clear();
    selected_ = -1;
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
    }
    searching_ = true;
    cancel_ = false;
    thread_ = std::thread([this] {
        const Status s = search_(
            [this](const CFinderInfo& info) {
                {
                    std::lock_guard lock(queueMutex_);
                    queue_.push_back(info);
                }
                post_(Event::Found);
                // Returns false once cancel_ is set, which ends the search early.
                return !cancel_.load();
            },
            cancel_);
        {
            std::lock_guard lock(queueMutex_);
            threadStatus_ = s;
        }
        post_(Event::Done);
    });
    return true;
}

bool FinderDialogRules::TakeFound() {
    CFinderInfo info;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty()) return false;
        info = std::move(queue_.front());
        queue_.pop_front();
    }
    const std::uint32_t key = FinderSortKey(info.ip);
    rows_.push_back({std::move(info), key});
    // The first row to arrive becomes the selection.
    if (rows_.size() == 1) selected_ = 0;
    return true;
}

void FinderDialogRules::Done() {
    // The searching_ guard makes a second call to Done do nothing.
    if (!searching_) return;
    join();
    searching_ = false;
    std::lock_guard lock(queueMutex_);
    status_ = threadStatus_;
}

void FinderDialogRules::SortByKey() {
    std::optional<Row> chosen;
    // The selected row is copied before sorting, because its index changes.
    if (selected_ >= 0) chosen = rows_[static_cast<std::size_t>(selected_)];
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return a.key < b.key; });
    if (!chosen) return;
    // Rows are distinct answers, so the selected one is found again by its texts.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].info == chosen->info) selected_ = static_cast<int>(i);
}

void FinderDialogRules::Select(int row) {
    // Any index out of range clears the selection.
    selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

std::optional<CFinderInfo> FinderDialogRules::Chosen() const {
    if (selected_ < 0) return std::nullopt;
    return rows_[static_cast<std::size_t>(selected_)].info;
}

} // namespace lumivo
