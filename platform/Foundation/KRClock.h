// The clock of the run loops, timers and timed lock waits.
//
// All times are seconds since the reference date 2001-01-01 00:00:00 GMT, the
// same scale as NSDate. The default clock follows the wall clock at start-up and
// then advances monotonically (a change of the system time moves no timer).
// Tests install a KRFakeClock: whenever a run loop or a timed wait would block
// until a deadline, the fake clock jumps to that deadline instead of sleeping,
// so timers and delayed performs fire in order at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

using NSTimeInterval = double;

// Seconds between 1970-01-01 and 2001-01-01 (both GMT).
inline constexpr NSTimeInterval KRTimeIntervalSince1970OfReferenceDate = 978307200.0;
// "No deadline".
inline constexpr NSTimeInterval KRTimeIntervalForever = std::numeric_limits<double>::infinity();
// Deadlines from this date on (about the year 2318; the platform's "distant
// future" lies far beyond) count as no deadline: a fake clock never jumps there.
inline constexpr NSTimeInterval KRTimeIntervalFarFuture = 1.0e10;

inline NSTimeInterval KRClockNormalizeDeadline(NSTimeInterval deadline)
{
    return deadline >= KRTimeIntervalFarFuture ? KRTimeIntervalForever : deadline;
}

class KRClock {
public:
    virtual ~KRClock();

    // Current time in seconds since the reference date.
    virtual NSTimeInterval now() const = 0;

    // A waiter has nothing to do until `deadline` (KRTimeIntervalForever: none).
    // Answers how many real seconds it should block at most: negative = without
    // limit (until woken).
    virtual double realWaitFor(NSTimeInterval deadline) = 0;

    // The real wait granted by realWaitFor() for `deadline` ended without any
    // wake-up. The real clock does nothing; the fake clock moves to the deadline.
    virtual void waitTimedOut(NSTimeInterval deadline);

    // The clock in use (the real one unless a test installed another).
    static KRClock& current();
    // Installs `clock` (nullptr: the real clock again). The caller keeps it alive
    // while it is installed. Install clocks while no other thread waits on one.
    static void install(KRClock* clock);
    static KRClock& real();
};

// The real clock: wall-clock time of the first use plus steady (monotonic) elapsed time.
class KRRealClock final : public KRClock {
public:
    KRRealClock();
    NSTimeInterval now() const override;
    double realWaitFor(NSTimeInterval deadline) override;

private:
    NSTimeInterval mStartDate;
    std::chrono::steady_clock::time_point mStart;
};

// A clock for tests: stands still until advanced, and jumps to the deadline of
// any wait that has one. A wait without a deadline still blocks for real.
class KRFakeClock final : public KRClock {
public:
    // Starts at `start`, by default at the real clock's present, so that dates
    // made from the wall clock and the fake time stay close together.
    explicit KRFakeClock(NSTimeInterval start = KRClock::real().now());
    NSTimeInterval now() const override;
    double realWaitFor(NSTimeInterval deadline) override;
    void waitTimedOut(NSTimeInterval deadline) override;

    // Moves the time forward by `seconds` (never backwards).
    void advance(NSTimeInterval seconds);
    void setNow(NSTimeInterval t);

private:
    mutable std::mutex mMutex;
    NSTimeInterval mNow;
};

// Installs a fake clock for the lifetime of the object (tests).
class KRScopedFakeClock {
public:
    explicit KRScopedFakeClock(NSTimeInterval start = KRClock::real().now()) : mClock(start) { KRClock::install(&mClock); }
    ~KRScopedFakeClock() { KRClock::install(nullptr); }
    KRScopedFakeClock(const KRScopedFakeClock&) = delete;
    KRScopedFakeClock& operator=(const KRScopedFakeClock&) = delete;
    KRFakeClock& clock() { return mClock; }
    NSTimeInterval now() const { return mClock.now(); }

private:
    KRFakeClock mClock;
};

// Blocks on `cv` (whose mutex `lock` holds) until `ready()` answers true or the
// current clock reaches `deadline`. Answers the last value of ready().
template <class Pred>
bool KRClockWaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, NSTimeInterval deadline,
                      Pred ready)
{
    deadline = KRClockNormalizeDeadline(deadline);
    for (;;) {
        if (ready())
            return true;
        KRClock& clock = KRClock::current();
        if (clock.now() >= deadline)
            return false;
        double real = clock.realWaitFor(deadline);
        if (real < 0) {
            cv.wait(lock);
        } else if (cv.wait_for(lock, std::chrono::duration<double>(real)) == std::cv_status::timeout) {
            if (ready())
                return true;
            clock.waitTimedOut(deadline);
        }
    }
}
