/*
 * Tests NotificationQueue: notify adds entries from any thread, and waitAndDrain waits up to the
 * given milliseconds, appends queued entries to the caller's vector and returns 0 when none came.
 */
#include "base/notify.h"

#include <gtest/gtest.h>
#include <thread>

namespace lumivo {
namespace {

TEST(NotificationQueue, DeliversEveryNotificationInOrderAcrossThreads) {
    NotificationQueue queue;
    constexpr int kCount = 2000;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            queue.notify({1, i, kCount, {}});
        queue.notify({2, 0, 0, "done"});
    });
    std::vector<Notification> seen;
    // Drains until the code 2 entry, which is sent last, arrives; the order is then checked by
    // value.
    while (seen.empty() || seen.back().code != 2)
        queue.waitAndDrain(seen, 1000);
    worker.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)].value, i);
    EXPECT_EQ(seen.back().text, "done");
}

TEST(NotificationQueue, WaitReturnsEmptyAfterTimeout) {
    NotificationQueue queue;
    std::vector<Notification> seen;
    EXPECT_EQ(queue.waitAndDrain(seen, 10), 0u);
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace lumivo
