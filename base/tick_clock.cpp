/*
 * Implements the tick clocks over std::chrono::steady_clock. The system clock counts milliseconds
 * since its construction, rounded down to 5 ms periods; all manual clocks share one mutex.
 * processClock returns the installed clock, else a system clock built, and started, on the first
 * call.
 */
#include "base/tick_clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace lumivo {

namespace {
int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::mutex manualMutex;
std::atomic<TickClock*> installed{nullptr};
} // namespace

SystemTickClock::SystemTickClock() : startNs_(monotonicNs()) {}

uint32_t SystemTickClock::now() const {
    const int64_t ms = (monotonicNs() - startNs_) / 1000000;
    // E.g. 1234 ms elapsed gives 1234 - 4 = 1230; the cast then wraps every 2^32 ms.
    return static_cast<uint32_t>(ms - ms % kPeriodMs);
}

void SystemTickClock::sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t ManualTickClock::now() const {
    std::lock_guard lock(manualMutex);
    return now_;
}

void ManualTickClock::advance(uint32_t ms) {
    std::lock_guard lock(manualMutex);
    now_ += ms;
}

void ManualTickClock::set(uint32_t value) {
    std::lock_guard lock(manualMutex);
    now_ = value;
}

TickClock& processClock() {
    static SystemTickClock system;
    TickClock* c = installed.load(std::memory_order_acquire);
    return c ? *c : system;
}

void setProcessClock(TickClock* clock) {
    installed.store(clock, std::memory_order_release);
}

} // namespace lumivo
