#pragma once
// The rules of the "Search Controller" dialog, without Qt. The search runs on a thread of its
// own that only fills the result queue (under its lock) and calls `post`; the dialog's thread
// answers each posted Found by TakeFound and the final Done by Done, so every change of the
// rows happens on the dialog's thread.
#include "base/file_access.h"
#include "comm/finder/device_search.h"
#include "comm/finder/finder_info.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivo {

// The IP text as the sort key: a host-order number, 0 when the text is no address.
std::uint32_t FinderSortKey(const std::string& ip);

// What the screen editor takes from the chosen controller: the address into the route and,
// when the route finds its controller by ID (host flag), the device ID, or the MAC when the
// device has no ID, as the route's ID text.
struct FinderChoice {
    std::uint32_t ip = 0;
    std::string idText; // at most kFinderIdTextMax characters
};
inline constexpr std::size_t kFinderIdTextMax = 30;
FinderChoice ChoiceForRoute(const CFinderInfo& chosen);

class FinderDialogRules {
public:
    enum class Event { Found, Done };
    // Runs one search, calling found per answer; its Status ends up in SearchStatus().
    using Search = std::function<Status(const FinderFound& found, const std::atomic<bool>& cancel)>;
    // Called on the search thread; must only hand the event over to the dialog's thread.
    using Post = std::function<void(Event)>;

    struct Row {
        CFinderInfo info;
        std::uint32_t key = 0;
    };

    FinderDialogRules(Search search, Post post);
    ~FinderDialogRules(); // cancels a running search and waits for its thread
    FinderDialogRules(const FinderDialogRules&) = delete;
    FinderDialogRules& operator=(const FinderDialogRules&) = delete;

    // Refresh (also when the dialog opens): ignored (false) while a search runs; otherwise
    // empties the list and starts the search thread.
    bool Refresh();
    bool Searching() const { return searching_; }
    bool RefreshEnabled() const { return !searching_; }

    // On Found: the oldest queued answer becomes a new last row; the first row is selected.
    // False when the queue was empty.
    bool TakeFound();
    // On Done: the search thread has ended; Refresh is enabled again.
    void Done();
    // The result of the last finished search.
    const Status& SearchStatus() const { return status_; }

    // A header click: rows by sort key, ascending (equal keys keep their order); the selected
    // controller stays selected.
    void SortByKey();
    void Select(int row); // -1 = none
    int Selected() const { return selected_; }
    bool OkEnabled() const { return selected_ >= 0; }
    const std::vector<Row>& Rows() const { return rows_; }
    // The selected row's texts (what OK returns); nullopt when none is selected.
    std::optional<CFinderInfo> Chosen() const;

private:
    void join();
    Search search_;
    Post post_;
    std::vector<Row> rows_;
    int selected_ = -1;
    bool searching_ = false;
    Status status_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    // Shared with the search thread.
    std::mutex queueMutex_;
    std::deque<CFinderInfo> queue_;
    Status threadStatus_;
};

} // namespace lumivo
