/*
 * A mutex-guarded deque that worker threads append to with notify and a reader empties with drain
 * or waitAndDrain, a condition variable waking a waiting reader.
 */
#include "base/notify.h"

#include <chrono>

namespace lumivo {

void NotificationQueue::notify(const Notification& n) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(n);
    }
    // Signalled after the lock is released, so the woken reader need not then wait on it.
    cv_.notify_one();
}

size_t NotificationQueue::drain(std::vector<Notification>& out) {
    std::lock_guard lock(mutex_);
    const size_t count = queue_.size();
    for (auto& n : queue_)
        out.push_back(std::move(n));
    queue_.clear();
    return count;
}

size_t NotificationQueue::waitAndDrain(std::vector<Notification>& out, int ms) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !queue_.empty(); });
    const size_t count = queue_.size();
    for (auto& n : queue_)
        out.push_back(std::move(n));
    queue_.clear();
    return count;
}

} // namespace lumivo
