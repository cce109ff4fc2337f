/*
 * Tests the 32-bit tick helpers. A deadline of 0 means no deadline, comparisons treat the counter
 * as wrapping, and the process clock can be swapped for a manual one.
 */
#include "base/tick_clock.h"

#include <gtest/gtest.h>

using namespace lumivo;

TEST(TickClock, DeadlinesCompareAcrossTheWrap) {
    struct Case {
        uint32_t deadline, now;
        bool passed;
    } cases[] = {
        {0, 0, false},     // no deadline
        {0, 12345, false}, // no deadline, ever
        {100, 99, false},        {100, 100, true}, {100, 101, true},
        {5, 0xFFFFFFF0u, false}, // deadline after the wrap, counter before it
        {0xFFFFFFF0u, 5, true},  // counter already wrapped past it
    };
    for (auto& c : cases)
        EXPECT_EQ(deadlinePassed(c.deadline, c.now), c.passed) << c.deadline << " " << c.now;
}

TEST(TickClock, MakeDeadlineNeverYieldsTheNoDeadlineValue) {
    // 0xFFFFFFFF + 1 wraps to 0, which would mean no deadline, so 1 is returned instead.
    EXPECT_EQ(makeDeadline(0xFFFFFFFFu, 1), 1u);
    EXPECT_EQ(makeDeadline(10, 20), 30u);
}

TEST(TickClock, ManualClockMovesOnlyWhenStepped) {
    ManualTickClock clock(0xFFFFFFFEu);
    setProcessClock(&clock);
    EXPECT_EQ(processClock().now(), 0xFFFFFFFEu);
    // Sleeping on the manual clock advances it: 0xFFFFFFFE + 5 wraps to 3.
    processClock().sleep(5);
    EXPECT_EQ(clock.now(), 3u);
    // Passing nullptr puts back the default clock.
    setProcessClock(nullptr);
    EXPECT_NE(&processClock(), &clock);
}
