#include "ui/hud/animation/SVAnimation.h"

#include "platform/AppKit/NSAnimation.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(SVAnimation, NSObject)
KR_CODING_CLASS(SVAnimation, 1)
KR_DEFINE_CLASS(SVTargetAnimationInfo, NSObject)
KR_CODING_CLASS(SVTargetAnimationInfo, 0)

namespace {
// How long one pass of a blocking run waits before it looks for a stop sent
// from another thread.
constexpr double kStopCheckInterval = 0.05;

double clockNow() { return KRClock::current().now(); }

float clampedProgress(float p) { return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f); }

// The progress value of a mark or chain entry (NaN sorts first and fires at once).
float markValue(const id &mark) {
    float v = 0;
    if (auto n = kr_cast<NSNumber>(mark)) v = n->floatValue();
    else if (auto t = kr_cast<SVTargetAnimationInfo>(mark)) v = t->floatValue();
    return std::isnan(v) ? -INFINITY : v;
}

double curveValue(int curve, double p) {
    if (curve > SVAnimationLinear) NSLog("invalid SVAnimationCurve value:%d", curve);
    return KRAnimationCurveValue(curve, p);
}
}  // namespace

// -- Chain entries ------------------------------------------------------------------------------

SVTargetAnimationInfo::SVTargetAnimationInfo(SVAnimation *animation, float progress, bool start)
    : mAnimation(animation), mProgress(progress), mStart(start) {}

void SVTargetAnimationInfo::startOrStopTargetAnimation() {
    Ref<SVAnimation> target = mAnimation.strong();
    if (!target) return;
    if (mStart) target->startAnimation();
    else target->stopAnimation();
}

void SVTargetAnimationInfo::encodeWithCoder(NSCoder &coder) const {
    if (coder.allowsKeyedCoding()) {
        if (mProgress != 0) coder.encodeFloatForKey(mProgress, "SVAnimationProgress");
        if (mStart) coder.encodeIntForKey(1, "SVAnimationStart");
        if (mAnimation) coder.encodeConditionalObjectForKey(id(mAnimation.get()), "SVAnimation");
        return;
    }
    float progress = mProgress;
    char start = mStart ? 1 : 0, pad = 0;
    coder.encodeValuesOfObjCTypes("fcccc", &progress, &start, &pad, &pad, &pad);
    coder.encodeConditionalObject(id(mAnimation.get()));
}

void SVTargetAnimationInfo::initWithCoder(NSCoder &coder) {
    if (coder.allowsKeyedCoding()) {
        mProgress = coder.decodeFloatForKey("SVAnimationProgress");
        mStart = coder.decodeIntForKey("SVAnimationStart") != 0;
        mAnimation = kr_cast<SVAnimation>(coder.decodeObjectForKey("SVAnimation")).get();
        return;
    }
    char start = 0, pad[3] = {0, 0, 0};
    coder.decodeValuesOfObjCTypes("fcccc", &mProgress, &start, &pad[0], &pad[1], &pad[2]);
    mStart = start != 0;
    mAnimation = kr_cast<SVAnimation>(coder.decodeObject()).get();
}

Ref<NSString> SVTargetAnimationInfo::description() const {
    Ref<SVAnimation> a = mAnimation.strong();
    return NSString::stringWithFormat("%@ 0x%x animation=%@, progress=%f, start=%@", className(),
                                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), id(a),
                                      double(mProgress), NSString::stringWithUTF8String(mStart ? "YES" : "NO"));
}

// -- Set-up -------------------------------------------------------------------------------------

SVAnimation::SVAnimation(double duration, SVAnimationCurve curve) : mCurve(static_cast<uint8_t>(curve)) {
    if (std::isfinite(duration) && duration >= 0) mDuration = duration;
}

SVAnimation::~SVAnimation() {
    _stopAnimation(Released);
    clearStartAnimation();
    clearStopAnimation();
    _clearAllTargetAnimations();
    if (mTimer) mTimer->invalidate();
}

void SVAnimation::setDuration(double duration) {
    if (!std::isfinite(duration) || duration < 0) return;
    if (isAnimating() && currentProgress() * mDuration > duration) setCurrentProgress(1.0f);
    mDuration = duration;
}

void SVAnimation::setFrameRate(float rate) {
    if (std::isfinite(rate) && rate >= 0) mFrameRate = rate;
}

double SVAnimation::timerInterval() const { return mFrameRate > 0 && mFrameRate <= 60 ? 1.0 / mFrameRate : 1.0 / 60; }

void SVAnimation::setDelegate(NSObject *delegate) {
    mDelegate = delegate;
    auto *d = dynamic_cast<SVAnimationDelegate *>(delegate);
    mDelegateFlags = d ? d->respondsTo() : 0;
}

SVAnimationDelegate *SVAnimation::delegateFor(unsigned message) const {
    if (!(mDelegateFlags & message)) return nullptr;
    return dynamic_cast<SVAnimationDelegate *>(mDelegate.get());
}

float SVAnimation::currentValue() const {
    float p = currentProgress();
    if (auto *d = delegateFor(SVAnimationDelegate::ValueForProgress)) {
        float v = d->animationValueForProgress(const_cast<SVAnimation *>(this), p);
        if (std::isfinite(v)) return v;  // unclamped; a non-finite answer falls back to the curve
    }
    return static_cast<float>(std::clamp(curveValue(mCurve, p), 0.0, 1.0));
}

// -- Marks --------------------------------------------------------------------------------------

void SVAnimation::sortMarks() {
    if (mProgressMarks)
        mProgressMarks->sortUsingComparator([](const id &a, const id &b) -> NSComparisonResult {
            float x = markValue(a), y = markValue(b);
            return x < y ? NSOrderedAscending : x > y ? NSOrderedDescending : NSOrderedSame;
        });
}

Ref<NSArray> SVAnimation::progressMarks() const {
    auto marks = NSMutableArray::array();
    for (NSUInteger i = 0; mProgressMarks && i < mProgressMarks->count(); ++i)
        if (auto n = kr_cast<NSNumber>(mProgressMarks->objectAtIndex(i))) marks->addObject(n->copy());
    return marks;
}

void SVAnimation::setProgressMarks(const Ref<NSArray> &marks) {
    if (!mProgressMarks) mProgressMarks = NSMutableArray::array();
    for (NSUInteger i = mProgressMarks->count(); i-- > 0;)
        if (kr_cast<NSNumber>(mProgressMarks->objectAtIndex(i))) mProgressMarks->removeObjectAtIndex(i);
    for (NSUInteger i = 0; marks && i < marks->count(); ++i)
        if (auto n = kr_cast<NSNumber>(marks->objectAtIndex(i))) mProgressMarks->addObject(n);
    sortMarks();
    mNextProgressMark = 0;
}

void SVAnimation::addProgressMark(float mark) {
    if (!(mark >= 0 && mark <= 1)) return;
    if (!mProgressMarks) mProgressMarks = NSMutableArray::array();
    mProgressMarks->addObject(NSNumber::numberWithDouble(mark));
    sortMarks();
}

void SVAnimation::removeProgressMark(float mark) {
    for (NSUInteger i = mProgressMarks ? mProgressMarks->count() : 0; i-- > 0;) {
        auto n = kr_cast<NSNumber>(mProgressMarks->objectAtIndex(i));
        if (n && n->floatValue() == mark) mProgressMarks->removeObjectAtIndex(i);
    }
}

void SVAnimation::fireMarks(float progress) {
    // The array may change under each message: its bounds are read again every turn.
    while (mProgressMarks && mNextProgressMark < mProgressMarks->count()) {
        id mark = mProgressMarks->objectAtIndex(mNextProgressMark);
        float value = markValue(mark);
        if (value > progress) break;
        ++mNextProgressMark;
        if (auto chain = kr_cast<SVTargetAnimationInfo>(mark)) {
            chain->startOrStopTargetAnimation();
            continue;
        }
        auto info = NSDictionary::dictionaryWithObject(mark, SVAnimationProgressMark);
        NSNotificationCenter::defaultCenter()->postNotificationName(SVAnimationProgressMarkNotification, self(), info);
        if (auto *d = delegateFor(SVAnimationDelegate::DidReachProgressMark)) d->animationDidReachProgressMark(this, value);
    }
}

// -- Chains -------------------------------------------------------------------------------------

void SVAnimation::startWhenAnimation(SVAnimation *animation, float progress) {
    if (!(progress >= 0 && progress <= 1)) return;
    clearStartAnimation();
    mStartAnimation = animation;
    if (animation) animation->_addTargetAnimation(this, true, progress);
}

void SVAnimation::stopWhenAnimation(SVAnimation *animation, float progress) {
    if (!(progress >= 0 && progress <= 1)) return;
    clearStopAnimation();
    mStopAnimation = animation;
    if (animation) animation->_addTargetAnimation(this, false, progress);
}

void SVAnimation::clearStartAnimation() {
    if (SVAnimation *a = mStartAnimation.get()) a->_removeTargetAnimation(this, true);
    mStartAnimation = nullptr;
}

void SVAnimation::clearStopAnimation() {
    if (SVAnimation *a = mStopAnimation.get()) a->_removeTargetAnimation(this, false);
    mStopAnimation = nullptr;
}

void SVAnimation::_addTargetAnimation(SVAnimation *animation, bool start, float progress) {
    if (!(progress >= 0 && progress <= 1)) return;
    if (!mProgressMarks) mProgressMarks = NSMutableArray::array();
    mProgressMarks->addObject(makeRef<SVTargetAnimationInfo>(animation, progress, start));
    sortMarks();
    if (currentProgress() > progress) ++mNextProgressMark;
}

void SVAnimation::_removeTargetAnimation(SVAnimation *animation, bool start) {
    for (NSUInteger i = 0; mProgressMarks && i < mProgressMarks->count(); ++i) {
        auto chain = kr_cast<SVTargetAnimationInfo>(mProgressMarks->objectAtIndex(i));
        // Entries whose animation is gone go too.
        if (!chain || (chain->animation() && (chain->animation() != animation || chain->start() != start))) continue;
        if (currentProgress() >= chain->floatValue() && mNextProgressMark > 0) --mNextProgressMark;
        mProgressMarks->removeObjectAtIndex(i);
        return;
    }
}

float SVAnimation::_progressForAnimation(SVAnimation *animation, bool start) const {
    for (NSUInteger i = 0; animation && mProgressMarks && i < mProgressMarks->count(); ++i) {
        auto chain = kr_cast<SVTargetAnimationInfo>(mProgressMarks->objectAtIndex(i));
        if (chain && chain->animation() == animation && chain->start() == start) return chain->floatValue();
    }
    return -1.0f;
}

void SVAnimation::_clearAllTargetAnimations() {
    for (NSUInteger i = mProgressMarks ? mProgressMarks->count() : 0; i-- > 0;) {
        if (i >= mProgressMarks->count()) continue;
        auto chain = kr_cast<SVTargetAnimationInfo>(mProgressMarks->objectAtIndex(i));
        SVAnimation *target = chain ? chain->animation() : nullptr;
        if (!chain) continue;
        if (target && chain->start()) target->clearStartAnimation();
        else if (target) target->clearStopAnimation();
        else mProgressMarks->removeObjectAtIndex(i);  // its animation is gone already
    }
}

// -- Running ------------------------------------------------------------------------------------

void SVAnimation::setCurrentProgress(float progress) {
    progress = clampedProgress(progress);
    mProgress = progress;
    if (!isAnimating()) return;
    mStartTime = clockNow() - progress * mDuration;
    fireMarks(progress);
}

void SVAnimation::startAnimation() {
    if (isAnimating()) return;
    Ref<SVAnimation> keep(this);
    if (auto *d = delegateFor(SVAnimationDelegate::ShouldStart))
        if (!d->animationShouldStart(this)) return;
    mAnimating = true;
    mStopRequested = false;
    ++mRunNumber;  // a blocking run of an earlier start ends here
    if (currentProgress() == 1.0f) setCurrentProgress(0);
    float p = currentProgress();
    mNextProgressMark = 0;
    while (mProgressMarks && mNextProgressMark < mProgressMarks->count() &&
           markValue(mProgressMarks->objectAtIndex(mNextProgressMark)) < p)
        ++mNextProgressMark;
    mRunning = keep;
    _startAnimation();
    switch (blockingModeForRun()) {
    case SVAnimationBlocking: runBlocking(); break;
    case SVAnimationNonblocking: startRunningNonBlocking(); break;
    case SVAnimationNonblockingThreaded: runInNewThread(); break;
    default: break;  // stays marked as running until stopped
    }
}

Ref<NSTimer> SVAnimation::createTimer() {
    if (mTimer) mTimer->invalidate();
    mTimer = NSTimer::timerWithTimeInterval(timerInterval(), true, [this](NSTimer *) { advanceTime(); });
    return mTimer;
}

void SVAnimation::runBlocking() {
    Ref<SVAnimation> keep(this);
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    {
        std::lock_guard<std::mutex> lock(mLoopMutex);
        mLoop = loop;
        mThreadPending = false;
    }
    loop->addTimer(createTimer().get(), SVAnimationRunLoopMode);
    mBlocking = true;
    mStartTime = clockNow() - currentProgress() * mDuration;
    unsigned run = mRunNumber;
    // A run ends when this animation stops, never on another's stop; a run
    // started again from a delegate message ends the one it replaced.
    while (isAnimating() && mRunNumber == run) {
        if (stopRequestedElsewhere()) break;
        loop->runMode(SVAnimationRunLoopMode, clockNow() + kStopCheckInterval);
    }
    if (mRunNumber != run) return;
    mBlocking = false;
    std::lock_guard<std::mutex> lock(mLoopMutex);
    mLoop = nullptr;
}

void SVAnimation::startRunningNonBlocking() {
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    {
        std::lock_guard<std::mutex> lock(mLoopMutex);
        mLoop = loop;
    }
    Ref<NSTimer> timer = createTimer();
    Ref<NSArray> modes = runLoopModesForAnimating();
    KRRunLoopModes list = modes ? KRRunLoopModesFromArray(modes.get())
                                : KRRunLoopModes{NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode};
    for (const KRRunLoopMode &mode : list) loop->addTimer(timer.get(), mode);
    mBlocking = false;
    mStartTime = clockNow() - currentProgress() * mDuration;
}

void SVAnimation::runInNewThread() {
    {
        std::lock_guard<std::mutex> lock(mLoopMutex);
        mThreadPending = true;
    }
    Ref<SVAnimation> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->runBlocking(); }, "SVAnimation");
}

// A stop sent from another thread is carried out here, on the running thread.
bool SVAnimation::stopRequestedElsewhere() {
    if (!mStopRequested.exchange(false)) return false;
    _stopAnimation(Stopped);
    return true;
}

void SVAnimation::advanceTime() {
    Ref<SVAnimation> keep(this);
    if (stopRequestedElsewhere()) return;
    double duration = mDuration;
    float p = duration > 0 ? static_cast<float>(static_cast<float>(clockNow() - mStartTime) / duration) : 1.0f;
    if (!(p <= 1.0f)) p = 1.0f;  // past the end, or no time to run
    setCurrentProgress(p);
    if (p == 1.0f) _stopAnimation(Ended);
}

void SVAnimation::_stopAnimation(StopReason reason) {
    if (!isAnimating()) return;
    {
        std::lock_guard<std::mutex> lock(mLoopMutex);
        bool elsewhere = mLoop ? mLoop != NSRunLoop::currentRunLoop() : mThreadPending;
        if (elsewhere && reason != Released) {
            mStopRequested = true;
            if (mLoop) mLoop->wakeUp();
            return;
        }
    }
    if (!mAnimating.exchange(false)) return;
    Ref<SVAnimation> keep(this);
    bool endsRun = mBlocking;
    mRunning = nullptr;  // the caller's hold (keep) lets go when this call returns
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
    animationWillFinish(reason);
    if (reason == Stopped) {
        if (auto *d = delegateFor(SVAnimationDelegate::DidStop)) d->animationDidStop(this);
    } else if (reason == Ended) {
        if (auto *d = delegateFor(SVAnimationDelegate::DidEnd)) d->animationDidEnd(this);
    }
    // End the pass of this animation's run at once (the pass this call runs in).
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    Ref<NSString> mode = loop->currentMode();
    if (endsRun && mode && mode->isEqualToString(SVAnimationRunLoopMode)) loop->stop();
}

// -- Copying and archiving ----------------------------------------------------------------------

id SVAnimation::copyWithZone(void *) const {
    auto copy = makeRef<SVAnimation>(mDuration, animationCurve());
    copy->mFrameRate = mFrameRate;
    copy->mBlockingMode = mBlockingMode;
    copy->setDelegate(mDelegate.get());
    copy->setProgressMarks(progressMarks());
    SVAnimation *self = const_cast<SVAnimation *>(this);
    if (SVAnimation *a = mStartAnimation.get()) {
        float p = a->_progressForAnimation(self, true);
        if (p >= 0) copy->startWhenAnimation(a, p);
    }
    if (SVAnimation *a = mStopAnimation.get()) {
        float p = a->_progressForAnimation(self, false);
        if (p >= 0) copy->stopWhenAnimation(a, p);
    }
    return copy;
}

namespace {
// The sequential form's settings word: the curve in bits 24-31, the blocking
// mode in bits 22-23.
int32_t settingsWord(uint8_t curve, uint8_t mode) { return int32_t((uint32_t(curve) << 24) | (uint32_t(mode & 3) << 22)); }
}  // namespace

void SVAnimation::encodeWithCoder(NSCoder &coder) const {
    double duration = mDuration;
    float progress = mProgress;
    if (coder.allowsKeyedCoding()) {
        if (duration != 0) coder.encodeDoubleForKey(duration, "SVAnimationDuration");
        if (progress != 0) coder.encodeDoubleForKey(progress, "SVAnimationCurrentProgress");
        if (mFrameRate != 0) coder.encodeFloatForKey(mFrameRate, "SVAnimationFramesPerSecond");
        if (mProgressMarks && mProgressMarks->count()) coder.encodeObjectForKey(id(mProgressMarks), "SVAnimationProgressMarks");
        if (mCurve) coder.encodeIntForKey(mCurve, "SVAnimationAnimationCurve");
        if (mBlockingMode) coder.encodeIntForKey(mBlockingMode, "SVAnimationAnimationBlockingMode");
        if (mDelegate) coder.encodeConditionalObjectForKey(id(mDelegate.get()), "NSDelegate");
        return;
    }
    // The progress and the frame rate side by side, as one 8-byte value.
    float pair[2] = {progress, mFrameRate};
    double packed;
    std::memcpy(&packed, pair, sizeof packed);
    float rate = mFrameRate;
    id marks = mProgressMarks;
    int32_t settings = settingsWord(mCurve, mBlockingMode);
    uint32_t r[4] = {mReserved[0], mReserved[1], mReserved[2], mReserved[3]};
    coder.encodeValuesOfObjCTypes("ddf@iIIII", &duration, &packed, &rate, &marks, &settings, &r[0], &r[1], &r[2], &r[3]);
    coder.encodeConditionalObject(id(mDelegate.get()));
}

void SVAnimation::initWithCoder(NSCoder &coder) {
    double duration = 0;
    id marks, delegate;
    if (coder.allowsKeyedCoding()) {
        duration = coder.decodeDoubleForKey("SVAnimationDuration");
        mProgress = clampedProgress(static_cast<float>(coder.decodeDoubleForKey("SVAnimationCurrentProgress")));
        setFrameRate(coder.decodeFloatForKey("SVAnimationFramesPerSecond"));
        marks = coder.decodeObjectForKey("SVAnimationProgressMarks");
        mCurve = static_cast<uint8_t>(coder.decodeIntForKey("SVAnimationAnimationCurve"));
        mBlockingMode = static_cast<uint8_t>(coder.decodeIntForKey("SVAnimationAnimationBlockingMode") & 3);
        delegate = coder.decodeObjectForKey("NSDelegate");
    } else {
        double packed = 0;
        float rate = 0;
        int32_t settings = 0;
        uint32_t r[4] = {0, 0, 0, 0};
        coder.decodeValuesOfObjCTypes("ddf@iIIII", &duration, &packed, &rate, &marks, &settings, &r[0], &r[1], &r[2], &r[3]);
        float pair[2];
        std::memcpy(pair, &packed, sizeof pair);
        mProgress = clampedProgress(pair[0]);
        setFrameRate(rate);
        mCurve = static_cast<uint8_t>(uint32_t(settings) >> 24);
        mBlockingMode = static_cast<uint8_t>((uint32_t(settings) >> 22) & 3);
        std::copy(r, r + 4, mReserved);
        delegate = coder.decodeObject();
    }
    mDuration = std::isfinite(duration) && duration >= 0 ? duration : 0.0;
    mProgressMarks = NSMutableArray::array();
    if (auto list = kr_cast<NSArray>(marks))
        for (NSUInteger i = 0; i < list->count(); ++i) {
            id mark = list->objectAtIndex(i);
            if (kr_cast<NSNumber>(mark) || kr_cast<SVTargetAnimationInfo>(mark)) mProgressMarks->addObject(mark);
        }
    sortMarks();
    setDelegate(delegate.get());
}
