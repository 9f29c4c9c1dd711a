// NSTimeZone: time zones through ICU. The default zone starts as the system
// zone (the TZ environment variable, else the machine's setting) and can be
// set by the program and by tests. Zones never change once made: the named
// and fixed-offset zones asked for are made once and shared.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <memory>
#include <string_view>

class NSDate;

class NSTimeZone : public NSObject {
    KR_DECLARE_CLASS(NSTimeZone, NSObject)
public:
    NSTimeZone();  // GMT
    ~NSTimeZone() override;

    static Ref<NSTimeZone> systemTimeZone();
    static void resetSystemTimeZone();
    static Ref<NSTimeZone> defaultTimeZone();
    static void setDefaultTimeZone(const Ref<NSTimeZone> &zone);  // nil: back to the system zone
    static Ref<NSTimeZone> localTimeZone() { return defaultTimeZone(); }
    // nil for an unknown name ("Europe/Paris", "GMT", "UTC").
    static Ref<NSTimeZone> timeZoneWithName(const Ref<NSString> &name);
    static Ref<NSTimeZone> timeZoneWithAbbreviation(const Ref<NSString> &abbreviation);
    static Ref<NSTimeZone> timeZoneWithAbbreviation(std::u16string_view abbreviation);
    static Ref<NSTimeZone> timeZoneForSecondsFromGMT(NSInteger seconds);

    Ref<NSString> name() const;
    Ref<NSString> abbreviation() const;  // now
    Ref<NSString> abbreviationForDate(const Ref<NSDate> &date) const;
    NSInteger secondsFromGMT() const;  // now
    NSInteger secondsFromGMTForDate(const Ref<NSDate> &date) const;
    NSInteger secondsFromGMTForTimeInterval(NSTimeInterval sinceReferenceDate) const;
    bool isDaylightSavingTime() const;
    bool isDaylightSavingTimeForDate(const Ref<NSDate> &date) const;
    NSTimeInterval daylightSavingTimeOffsetForDate(const Ref<NSDate> &date) const;

    bool isEqualToTimeZone(const Ref<NSTimeZone> &other) const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;  // "Europe/Paris (CET) offset 3600"
    id copyWithZone(void *zone) const override;

    // The ICU zone (icu::TimeZone), for code that calls ICU directly.
    const void *icuTimeZone() const noexcept { return mZone; }

private:
    explicit NSTimeZone(void *icuZone) : mZone(icuZone) {}  // takes the icu::TimeZone * over

    void *mZone = nullptr;  // icu::TimeZone *, owned
    // Set for a zone of one offset all year (no daylight saving): its offset in seconds.
    bool mFixed = false;
    NSInteger mFixedSeconds = 0;
};
