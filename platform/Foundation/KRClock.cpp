#include "platform/Foundation/KRClock.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<KRClock*> gInstalled{nullptr};
}

KRClock::~KRClock() = default;

void KRClock::waitTimedOut(NSTimeInterval) {}

KRClock& KRClock::real()
{
    static KRRealClock clock;
    return clock;
}

KRClock& KRClock::current()
{
    KRClock* c = gInstalled.load(std::memory_order_acquire);
    return c ? *c : real();
}

void KRClock::install(KRClock* clock)
{
    real(); // fix the real clock's origin before anything uses the installed one
    gInstalled.store(clock, std::memory_order_release);
}

KRRealClock::KRRealClock() : mStart(std::chrono::steady_clock::now())
{
    auto wall = std::chrono::system_clock::now().time_since_epoch();
    mStartDate = std::chrono::duration<double>(wall).count() - KRTimeIntervalSince1970OfReferenceDate;
}

NSTimeInterval KRRealClock::now() const
{
    return mStartDate + std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
}

double KRRealClock::realWaitFor(NSTimeInterval deadline)
{
    if (!std::isfinite(deadline))
        return -1.0;
    double left = deadline - now();
    // Very long waits are cut into day-long slices (the caller loops).
    return left < 0 ? 0.0 : (left > 86400.0 ? 86400.0 : left);
}

KRFakeClock::KRFakeClock(NSTimeInterval start) : mNow(start) {}

NSTimeInterval KRFakeClock::now() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mNow;
}

double KRFakeClock::realWaitFor(NSTimeInterval deadline)
{
    return std::isfinite(deadline) ? 0.0 : -1.0;
}

void KRFakeClock::waitTimedOut(NSTimeInterval deadline)
{
    if (std::isfinite(deadline))
        setNow(deadline);
}

void KRFakeClock::advance(NSTimeInterval seconds)
{
    if (seconds > 0) {
        std::lock_guard<std::mutex> g(mMutex);
        mNow += seconds;
    }
}

void KRFakeClock::setNow(NSTimeInterval t)
{
    std::lock_guard<std::mutex> g(mMutex);
    if (t > mNow)
        mNow = t;
}
