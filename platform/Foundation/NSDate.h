// NSDate: a point in time as seconds since 2001-01-01 00:00:00 GMT.
#pragma once

#include "platform/Foundation/NSObject.h"

class NSTimeZone;

inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class NSDate : public NSObject {
    KR_DECLARE_CLASS(NSDate, NSObject)
public:
    NSDate() : mSeconds(currentTime()) {}  // now
    explicit NSDate(NSTimeInterval sinceReferenceDate) : mSeconds(sinceReferenceDate) {}

    static Ref<NSDate> date();  // now
    static Ref<NSDate> dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds);
    static Ref<NSDate> dateWithTimeInterval(NSTimeInterval seconds, const Ref<NSDate> &sinceDate);
    static Ref<NSDate> distantPast();    // about year 1
    static Ref<NSDate> distantFuture();  // about year 4001
    // The system clock (seconds since the reference date).
    static NSTimeInterval currentTime();
    static NSTimeInterval timeIntervalSinceReferenceDateNow() { return currentTime(); }

    NSTimeInterval timeIntervalSinceReferenceDate() const noexcept { return mSeconds; }
    NSTimeInterval timeIntervalSince1970() const noexcept { return mSeconds + NSTimeIntervalSince1970; }
    NSTimeInterval timeIntervalSinceDate(const Ref<NSDate> &other) const;
    NSTimeInterval timeIntervalSinceNow() const;
    Ref<NSDate> dateByAddingTimeInterval(NSTimeInterval seconds) const;
    Ref<NSDate> addTimeInterval(NSTimeInterval seconds) const { return dateByAddingTimeInterval(seconds); }

    NSComparisonResult compare(const Ref<NSDate> &other) const;
    bool isEqualToDate(const Ref<NSDate> &other) const;
    Ref<NSDate> earlierDate(const Ref<NSDate> &other) const;
    Ref<NSDate> laterDate(const Ref<NSDate> &other) const;

    // strftime-like calendar format (see NSCalendarDate.h); nil zone: the
    // default time zone.
    Ref<NSString> descriptionWithCalendarFormat(const Ref<NSString> &format, const Ref<NSTimeZone> &zone,
                                                const id &locale) const;

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    // "2001-01-01 00:00:00 +0000" in the default time zone.
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;
    // Archived as its seconds since the reference date (under "NS.time" in
    // keyed archives).
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

protected:
    NSTimeInterval mSeconds;
};
