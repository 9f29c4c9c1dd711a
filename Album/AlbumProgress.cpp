// Album: the progress shown in the album's source-list row and its
// time-remaining estimate.
#include "Album/Album.h"
#include "Album/AlbumAppHost.h"

#include "Utils/StringUtil.h"
#include "model/AlbumInterface.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <limits>

namespace {

// The smallest step of a float near 1: values closer than this count as equal.
constexpr double kEpsilon = 1.1920928955078125e-7;
// The samples the window rate is taken over, and the count after which an estimate is made.
constexpr size_t kHeldSamples = 40;
constexpr size_t kSamplesBeforeEstimate = 10;

// How far a new estimate must move from the shown one before the text is renewed.
struct RenewBand {
    double above;      // estimates above this many seconds
    double threshold;  // seconds
};
constexpr RenewBand kRenewBands[] = {
    {600, 40},
    {90, 20},
    {30, 10},
    {-std::numeric_limits<double>::infinity(), 3},
};

double renewThreshold(double estimate) {
    for (const RenewBand &band : kRenewBands)
        if (estimate > band.above) return band.threshold;
    return kRenewBands[std::size(kRenewBands) - 1].threshold;
}

// The seconds left at the rate of `done` progress in `elapsed` seconds; 0 without a usable rate.
double remainingAtRate(double progress, double done, double elapsed) {
    if (!(elapsed > 0)) return 0;
    double rate = done / elapsed;
    return rate > kEpsilon ? (1 - progress) / rate : 0;
}

// Samples are timed by the clock of the run loops: it runs steadily when the system time is changed.
Ref<NSDate> sampleTime() { return makeRef<NSDate>(KRClock::current().now()); }

Ref<NSNumber> numberIn(const Ref<DVMessage> &message, const Ref<NSString> &key) {
    return kr_cast<NSNumber>(message->valueForKey(key));
}

// Shows the value on the indicator; answers whether it changed.
bool showProgressValue(NSProgressIndicator &indicator, double value) {
    if (value < -kEpsilon) {
        if (indicator.isIndeterminate()) return false;
        indicator.setIndeterminate(true);
        indicator.startAnimation(nullptr);
        return true;
    }
    if (indicator.isIndeterminate()) {
        indicator.setIndeterminate(false);
        indicator.setMinValue(0.0);
        indicator.setMaxValue(1.0);
        indicator.setDoubleValue(value);
        return true;
    }
    if (std::fabs(indicator.doubleValue() - value) <= kEpsilon) return false;
    indicator.setDoubleValue(value);
    return true;
}

}  // namespace

void Album::setupDefaultNotifications() {
    auto center = NSNotificationCenter::defaultCenter();
    Ref<DVThread> main = DVThread::mainThread();
    if (mEventHiddenObserver) {
        center->removeObserver(mEventHiddenObserver.get());
        main->removeSubscriber(this);
    }
    mEventHiddenObserver = center->addObserverForName("ShowHiddenForEventChangedNotification"_ns, nullptr,
                                                      [this](NSNotification *n) { eventHiddenOverrideChanged(n); });
    main->addObjectSubscriber(this, [this](const Ref<DVMessage> &m) { _updateProgressMsg(m); },
                              kAlbumProgressUpdateTask);
    main->addObjectSubscriber(this, [this](const Ref<DVMessage> &m) { albumProgressCanceled(m); },
                              kAlbumProgressCanceledTask);
}

void Album::eventHiddenOverrideChanged(NSNotification *) { _clearSortedCache(); }

Class Album::progressIndicatorClass() const { return AlbumApp().albumProgressIndicatorClass(); }

void Album::setProgressIndicator(const Ref<NSProgressIndicator> &indicator) {
    if (mProgressIndicator) AlbumApp().setProgressCancelMessage(mProgressIndicator.get(), nullptr);
    Ref<NSProgressIndicator> old = mProgressIndicator;
    mProgressIndicator = indicator;
    if (indicator && mProgressIsCancelable) {
        // The stop button only hides the indicator: its message says "not wanted".
        Ref<DVMessage> cancel = DVMessage::messageWithTarget(id(this), kAlbumProgressUpdateTask);
        cancel->setValue(NSNumber::numberWithBool(false), kAlbumProgressWantedKey);
        AlbumApp().setProgressCancelMessage(indicator.get(), cancel);
    }
    old = nullptr;
    setProgressValue(progressValue());
}

bool Album::setProgressValue(double value) {
    mProgressValue = static_cast<float>(value);
    bool changed = mProgressIndicator && showProgressValue(*mProgressIndicator, value);
    if (mProgressStatistics && value > -kEpsilon) markProgressStatistics(value);
    return changed;
}

void Album::_updateProgressMsg(const Ref<DVMessage> &message) {
    bool changed = false, wantedChanged = false;
    if (Ref<NSNumber> value = numberIn(message, kAlbumProgressValueKey)) changed = setProgressValue(value->doubleValue());
    if (Ref<NSNumber> wanted = numberIn(message, kAlbumProgressWantedKey); wanted && wanted->boolValue() != mWantsProgress) {
        mWantsProgress = wanted->boolValue();
        changed = wantedChanged = true;
    }
    if (Ref<NSNumber> cancelable = numberIn(message, kAlbumProgressCancelableKey)) {
        bool on = cancelable->boolValue();
        if (mProgressIndicator) {
            Ref<DVMessage> cancel = on ? DVMessage::messageWithTarget(id(this), kAlbumProgressCanceledTask) : nullptr;
            AlbumApp().setProgressCancelMessage(mProgressIndicator.get(), cancel);
        }
        if (on != mProgressIsCancelable) {
            mProgressIsCancelable = on;
            changed = true;
        }
    }
    if (changed) broadcastProgressSummary(message, wantedChanged);
}

void Album::broadcastProgressSummary(const Ref<DVMessage> &update, bool wantedChanged) {
    auto summary = NSMutableDictionary::dictionary();
    summary->setObject(id(this), kAlbumTargetKey);
    summary->setObject(NSNumber::numberWithDouble(mProgressValue), kAlbumProgressValueKey);
    summary->setObject(NSNumber::numberWithBool(mProgressIsCancelable), kAlbumProgressCancelableKey);
    if (id canceled = update->valueForKey(kAlbumProgressCanceledKey)) summary->setObject(canceled, kAlbumProgressCanceledKey);
    if (wantedChanged) summary->setObject(NSNumber::numberWithBool(mWantsProgress), kAlbumProgressWantedKey);
    DVMessage::sendMessageWithCategory(messageCategory(), kAlbumProgressUpdateTask, summary);
}

void Album::albumProgressCanceled(const Ref<DVMessage> &) {
    Ref<DVMessage> hide = DVMessage::messageWithTarget(id(this), kAlbumProgressUpdateTask);
    hide->setValue(NSNumber::numberWithBool(false), kAlbumProgressWantedKey);
    hide->setValue(NSNumber::numberWithBool(true), kAlbumProgressCanceledKey);
    DVThread::generalThread()->perform([hide] { DVThread::sendLocalMessage(hide, DVThread::mainThread()); });
}

// ---- Time remaining ------------------------------------------------------------------------------

void Album::startProgressStatistics() {
    mUpgradeStartTime = sampleTime();
    mLastUpdateTime = mUpgradeStartTime;
    mLastTimeRemaining = 0;
    mLastNUpgradedPercent.clear();
    mLastNUpgradedTime.clear();
    mProgressStatistics = true;
}

void Album::stopProgressStatistics() {
    mProgressStatistics = false;
    mUpgradeStartTime = nullptr;
    mLastUpdateTime = nullptr;
    mLastNUpgradedPercent.clear();
    mLastNUpgradedTime.clear();
    mTimeRemainingText = nullptr;
}

void Album::markProgressStatistics(double progress) {
    if (!mProgressStatistics) return;
    if (mLastNUpgradedPercent.size() >= kHeldSamples) {
        mLastNUpgradedPercent.pop_front();
        mLastNUpgradedTime.pop_front();
    }
    Ref<NSDate> now = sampleTime();
    mLastNUpgradedPercent.push_back(static_cast<float>(progress));
    mLastNUpgradedTime.push_back(now);
    if (mLastNUpgradedPercent.size() <= kSamplesBeforeEstimate) return;
    mLastUpdateTime = now;
    double overall = remainingAtRate(progress, progress, now->timeIntervalSinceDate(mUpgradeStartTime));
    double window = remainingAtRate(progress, progress - mLastNUpgradedPercent.front(),
                                    now->timeIntervalSinceDate(mLastNUpgradedTime.front()));
    double sum = 0;
    int count = 0;
    for (double e : {overall, window})
        if (e > kEpsilon) sum += e, ++count;
    if (count == 0) return;
    double estimate = sum / count;
    if (std::fabs(mLastTimeRemaining - estimate) <= renewThreshold(estimate)) return;
    mTimeRemainingText = StringUtil::timeRemainingString(estimate);
    mLastTimeRemaining = estimate;
}
