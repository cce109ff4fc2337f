#pragma once
// A mutex that clang's thread-safety analysis (-Wthread-safety) follows: a member marked
// GUARDED_BY(m) may only be touched while m is held, a function marked REQUIRES(m) only be
// called with m held. Other compilers see a plain std::mutex.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define CELLGATE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CELLGATE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) CELLGATE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY CELLGATE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) CELLGATE_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) CELLGATE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) CELLGATE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) CELLGATE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CELLGATE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace lumivo::cellgate {

class CAPABILITY("mutex") Mutex {
public:
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) ACQUIRE(m) : mutex_(m) { m.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets go of the mutex while waiting on cv until a notification or the deadline; holds it
    // again on return, as std::condition_variable does.
    std::cv_status waitUntil(std::condition_variable& cv,
                             std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> held(mutex_.mutex_, std::adopt_lock);
        std::cv_status status = cv.wait_until(held, deadline);
        held.release();
        return status;
    }

private:
    Mutex& mutex_;
};

} // namespace lumivo::cellgate
