#include "platform/AppKit/NSAnimation.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSAnimation, NSObject)

namespace {
// The private mode of a blocking run: only the animation's timer fires.
constexpr const char *kAnimationRunLoopMode = "NSAnimationRunLoopMode";
// How long one pass of a blocking run may wait before it looks for a stop.
constexpr NSTimeInterval kStopCheckInterval = 0.05;

NSTimeInterval clockNow() { return KRClock::current().now(); }

}  // namespace

double KRAnimationCurveValue(int curve, double p) {
    auto sin2 = [](double x) { return std::sin(x) * std::sin(x); };
    switch (curve) {
    case NSAnimationEaseInOut: return sin2(p * M_PI / 2);
    case NSAnimationEaseIn: return 2 * sin2(p * M_PI / 4);
    case NSAnimationEaseOut: return 1 - 2 * sin2((1 - p) * M_PI / 4);
    case NSAnimationLinear: return p;
    }
    return p;
}

NSAnimation::NSAnimation(NSTimeInterval duration, NSAnimationCurve curve)
    : mDuration(std::max(duration, 0.0)), mCurve(curve) {}

NSAnimation::~NSAnimation() {
    if (mTimer) mTimer->invalidate();
}

NSAnimationDelegate *NSAnimation::delegateProtocol() const {
    return dynamic_cast<NSAnimationDelegate *>(mDelegate.get());
}

// -- Settings -----------------------------------------------------------------------------------

void NSAnimation::setDuration(NSTimeInterval duration) {
    if (duration < 0) return;
    if (isAnimating() && currentProgress() * mDuration > duration) setCurrentProgress(1);
    mDuration = duration;
}

void NSAnimation::setFrameRate(float rate) {
    if (rate >= 0) mFrameRate = rate;
}

float NSAnimation::currentValue() const {
    float value = 0;
    if (auto *d = delegateProtocol())
        if (d->animationValueForProgress(const_cast<NSAnimation *>(this), currentProgress(), &value)) return value;
    return static_cast<float>(std::clamp(KRAnimationCurveValue(mCurve, currentProgress()), 0.0, 1.0));
}

// -- Marks --------------------------------------------------------------------------------------

Ref<NSArray> NSAnimation::progressMarks() const {
    auto marks = NSMutableArray::array();
    for (float m : mMarks) marks->addObject(NSNumber::numberWithFloat(m));
    return marks;
}

void NSAnimation::setProgressMarks(const Ref<NSArray> &marks) {
    mMarks.clear();
    for (NSUInteger i = 0; marks && i < marks->count(); ++i)
        if (auto n = kr_cast<NSNumber>(marks->objectAtIndex(i))) mMarks.push_back(n->floatValue());
    std::sort(mMarks.begin(), mMarks.end());
    mNextMark = 0;
}

void NSAnimation::addProgressMark(NSAnimationProgress mark) {
    if (mark < 0 || mark > 1) return;
    mMarks.insert(std::upper_bound(mMarks.begin(), mMarks.end(), mark), mark);
}

void NSAnimation::removeProgressMark(NSAnimationProgress mark) {
    mMarks.erase(std::remove(mMarks.begin(), mMarks.end(), mark), mMarks.end());
    mNextMark = std::min(mNextMark, mMarks.size());
}

void NSAnimation::fireMarks(NSAnimationProgress progress) {
    while (mNextMark < mMarks.size() && mMarks[mNextMark] <= progress) {
        float mark = mMarks[mNextMark++];
        auto info = NSDictionary::dictionaryWithObject(NSNumber::numberWithFloat(mark), NSAnimationProgressMark);
        NSNotificationCenter::defaultCenter()->postNotificationName(NSAnimationProgressMarkNotification, self(), info);
        if (auto *d = delegateProtocol()) d->animationDidReachProgressMark(this, mark);
    }
}

// -- Running ------------------------------------------------------------------------------------

void NSAnimation::setCurrentProgress(NSAnimationProgress progress) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    mProgress = progress;
    if (!isAnimating()) return;
    mStartTime = clockNow() - progress * mDuration;
    fireMarks(progress);
}

void NSAnimation::startAnimation() {
    if (isAnimating()) return;
    if (auto *d = delegateProtocol())
        if (!d->animationShouldStart(this)) return;
    mAnimating = true;
    mStopRequested = false;
    if (currentProgress() == 1.0f) setCurrentProgress(0);
    float p = currentProgress();
    mNextMark = static_cast<size_t>(std::lower_bound(mMarks.begin(), mMarks.end(), p) - mMarks.begin());
    mRunning = Ref<NSAnimation>(this);
    switch (mBlockingMode) {
    case NSAnimationBlocking: runBlocking(); break;
    case NSAnimationNonblocking: {
        {
            std::lock_guard<std::mutex> lock(mRunLoopMutex);
            mRunLoop = NSRunLoop::currentRunLoop();
        }
        mTimer = makeTimer();
        Ref<NSArray> modes = runLoopModesForAnimating();
        if (!modes) modes = NSArray::arrayWithObjects(NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode);
        for (NSUInteger i = 0; i < modes->count(); ++i)
            mRunLoop->addTimer(mTimer.get(), kr_cast<NSString>(modes->objectAtIndex(i)).get());
        mStartTime = clockNow() - p * mDuration;
        break;
    }
    case NSAnimationNonblockingThreaded: {
        {
            std::lock_guard<std::mutex> lock(mRunLoopMutex);
            mOnOwnThread = true;
        }
        Ref<NSAnimation> self(this);
        NSThread::detachNewThreadWithBlock([self] { self->runBlocking(); }, "NSAnimation");
        break;
    }
    }
}

Ref<NSTimer> NSAnimation::makeTimer() {
    NSTimeInterval interval = mFrameRate > 0 && mFrameRate <= 60 ? 1.0 / mFrameRate : 1.0 / 60;
    return NSTimer::timerWithTimeInterval(interval, true, [this](NSTimer *) { advanceTime(); });
}

void NSAnimation::runBlocking() {
    Ref<NSAnimation> keep(this);
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    {
        std::lock_guard<std::mutex> lock(mRunLoopMutex);
        mRunLoop = loop;
    }
    mTimer = makeTimer();
    loop->addTimer(mTimer.get(), kAnimationRunLoopMode);
    mStartTime = clockNow() - currentProgress() * mDuration;
    mBlockingRun = true;
    while (isAnimating()) {
        if (mStopRequested) stop(StopReason::Stopped);
        else loop->runMode(kAnimationRunLoopMode, clockNow() + kStopCheckInterval);
    }
    mBlockingRun = false;
    std::lock_guard<std::mutex> lock(mRunLoopMutex);
    mRunLoop = nullptr;
    mOnOwnThread = false;
}

void NSAnimation::advanceTime() {
    if (mStopRequested) return stop(StopReason::Stopped);
    double elapsed = clockNow() - mStartTime;
    float p = mDuration > 0 ? static_cast<float>(elapsed / mDuration) : 1.0f;
    p = std::min(p, 1.0f);
    setCurrentProgress(p);
    if (p == 1.0f) stop(StopReason::Ended);
}

void NSAnimation::stopAnimation() {
    if (!isAnimating()) return;
    std::unique_lock<std::mutex> lock(mRunLoopMutex);
    bool here = mRunLoop ? mRunLoop == NSRunLoop::currentRunLoop() : !mOnOwnThread;
    if (!here) {
        // Running (or about to run) on another thread: that thread stops it
        // and tells the delegate.
        mStopRequested = true;
        if (mRunLoop) mRunLoop->wakeUp();
        return;
    }
    lock.unlock();
    stop(StopReason::Stopped);
}

void NSAnimation::stop(StopReason reason) {
    if (!mAnimating.exchange(false)) return;
    Ref<NSAnimation> release = std::move(mRunning);  // may be the last reference
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
    if (mBlockingRun) NSRunLoop::currentRunLoop()->stop();  // ends the private-mode run at once
    if (auto *d = delegateProtocol()) {
        if (reason == StopReason::Stopped) d->animationDidStop(this);
        else d->animationDidEnd(this);
    }
}
