#include "platform/Foundation/NSDate.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <chrono>
#include <cmath>
#include <functional>

KR_DEFINE_CLASS(NSDate, NSObject)
KR_CODING_CLASS(NSDate, 0)

KR_METHODS(NSDate) {
    cls.addMethod("compare:", &NSDate::compare);
    cls.addMethod("isEqualToDate:", &NSDate::isEqualToDate);
    cls.addMethod("description", &NSDate::description);
}

NSTimeInterval NSDate::currentTime() {
    using namespace std::chrono;
    auto since1970 = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return since1970 - NSTimeIntervalSince1970;
}

Ref<NSDate> NSDate::date() { return makeRef<NSDate>(currentTime()); }

Ref<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) { return makeRef<NSDate>(currentTime() + seconds); }

Ref<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) { return makeRef<NSDate>(seconds); }

Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
    return makeRef<NSDate>(seconds - NSTimeIntervalSince1970);
}

Ref<NSDate> NSDate::dateWithTimeInterval(NSTimeInterval seconds, const Ref<NSDate> &sinceDate) {
    if (!sinceDate) kr::raiseInvalidArgument("dateWithTimeInterval:sinceDate: nil date");
    return makeRef<NSDate>(sinceDate->mSeconds + seconds);
}

Ref<NSDate> NSDate::distantPast() { return makeRef<NSDate>(-63114076800.0); }

Ref<NSDate> NSDate::distantFuture() { return makeRef<NSDate>(63113904000.0); }

NSTimeInterval NSDate::timeIntervalSinceDate(const Ref<NSDate> &other) const {
    if (!other) kr::raiseInvalidArgument("timeIntervalSinceDate: nil date");
    return mSeconds - other->mSeconds;
}

NSTimeInterval NSDate::timeIntervalSinceNow() const { return mSeconds - currentTime(); }

Ref<NSDate> NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const { return makeRef<NSDate>(mSeconds + seconds); }

NSComparisonResult NSDate::compare(const Ref<NSDate> &other) const {
    if (!other) kr::raiseInvalidArgument("-[NSDate compare:]: nil argument");
    if (mSeconds < other->mSeconds) return NSOrderedAscending;
    if (mSeconds > other->mSeconds) return NSOrderedDescending;
    return NSOrderedSame;
}

bool NSDate::isEqualToDate(const Ref<NSDate> &other) const { return other && other->mSeconds == mSeconds; }

Ref<NSDate> NSDate::earlierDate(const Ref<NSDate> &other) const {
    if (!other || mSeconds <= other->mSeconds) return Ref<NSDate>(const_cast<NSDate *>(this));
    return other;
}

Ref<NSDate> NSDate::laterDate(const Ref<NSDate> &other) const {
    if (!other || mSeconds >= other->mSeconds) return Ref<NSDate>(const_cast<NSDate *>(this));
    return other;
}

Ref<NSString> NSDate::descriptionWithCalendarFormat(const Ref<NSString> &format, const Ref<NSTimeZone> &zone,
                                                    const id &) const {
    return kr::formatCalendarDate(mSeconds, format, zone);
}

bool NSDate::isEqual(const id &other) const {
    auto d = kr_cast<NSDate>(other);
    return d && d->mSeconds == mSeconds;
}

NSUInteger NSDate::hash() const { return std::hash<double>()(mSeconds); }

Ref<NSString> NSDate::description() const { return kr::formatCalendarDate(mSeconds, nullptr, nullptr); }

id NSDate::copyWithZone(void *) const { return self(); }

void NSDate::encodeWithCoder(NSCoder &coder) const {
    if (coder.allowsKeyedCoding()) coder.encodeDoubleForKey(mSeconds, "NS.time");
    else coder.encodeDouble(mSeconds);
}

void NSDate::initWithCoder(NSCoder &coder) {
    mSeconds = coder.allowsKeyedCoding() ? coder.decodeDoubleForKey("NS.time") : coder.decodeDouble();
}
