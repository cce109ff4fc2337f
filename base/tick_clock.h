#pragma once
// The process-wide millisecond counter. Everything timed (the preview player, channels,
// commands) reads time through TickClock so that tests and headless runs can step it by hand.
#include <cstdint>

namespace lumivo {

class TickClock {
public:
    virtual ~TickClock() = default;
    // Milliseconds since the clock started; wraps at 2^32.
    virtual uint32_t now() const = 0;
    // Waits about `ms` milliseconds of this clock's time. A manual clock advances itself instead.
    virtual void sleep(uint32_t ms) = 0;
};

// Counts over the monotonic clock in steps of the timer period (5 ms), as the periodic timer did.
class SystemTickClock final : public TickClock {
public:
    static constexpr uint32_t kPeriodMs = 5;
    SystemTickClock();
    uint32_t now() const override;
    void sleep(uint32_t ms) override;

private:
    int64_t startNs_;
};

// Time moves only when advanced, or by sleep(); the same steps give the same frames every run.
class ManualTickClock final : public TickClock {
public:
    explicit ManualTickClock(uint32_t start = 0) : now_(start) {}
    uint32_t now() const override;
    void sleep(uint32_t ms) override { advance(ms); }
    void advance(uint32_t ms);
    void set(uint32_t value);

private:
    uint32_t now_;
};

// The clock of the process: the system clock unless a test or a headless run installed another.
TickClock& processClock();
// Installs `clock` (not owned; nullptr restores the system clock). Call before threads start.
void setProcessClock(TickClock* clock);

// A deadline is the counter plus `ms`; 0 means "no deadline", so a sum of exactly 0 becomes 1.
inline uint32_t makeDeadline(uint32_t now, uint32_t ms) {
    uint32_t d = now + ms;
    return d == 0 ? 1u : d;
}
// True when the deadline is set and (deadline - now) as a signed 32-bit value is 0 or less.
inline bool deadlinePassed(uint32_t deadline, uint32_t now) {
    return deadline != 0 && static_cast<int32_t>(deadline - now) <= 0;
}

} // namespace lumivo
