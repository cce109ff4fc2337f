#pragma once
// Notifications from long work (making data, sending, uploading) to whoever shows them: the
// CLI's progress bar, the desktop editor's dialogs. Workers call notify() on their own thread;
// a sink decides how the news crosses to its reader (NotificationQueue queues it).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumivo {

struct Notification {
    int code = 0;      // what happened; each producer numbers its own (the old message ids)
    int64_t value = 0; // progress so far, an index, a result
    int64_t total = 0; // what value counts up to, 0 when unknown
    std::string text;  // a caption or message, already in the user's language
};

class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void notify(const Notification& n) = 0;
};

// Collects notifications from any thread; the reader drains them in the order they came.
class NotificationQueue final : public NotificationSink {
public:
    void notify(const Notification& n) override;
    // Moves every queued notification into `out` (appending); returns how many.
    size_t drain(std::vector<Notification>& out);
    // Waits up to `ms` for at least one notification, then drains like drain().
    size_t waitAndDrain(std::vector<Notification>& out, int ms);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Notification> queue_;
};

// Forwards to a callable; for readers that are happy on the worker's thread.
template <class F> class NotificationCallback final : public NotificationSink {
public:
    explicit NotificationCallback(F f) : f_(std::move(f)) {}
    void notify(const Notification& n) override { f_(n); }

private:
    F f_;
};

} // namespace lumivo
