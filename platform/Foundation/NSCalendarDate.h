// NSCalendarDate: a date with a time zone and a calendar format, giving its
// Gregorian calendar fields (through ICU) in that zone.
//
// Calendar formats use these directives: %% %a %A %b %B %c %d %e %F (milli-
// seconds) %H %I %j %m %M %p %S %w %x %X %y %Y %Z (zone abbreviation) %z
// (+hhmm). The default format is "%Y-%m-%d %H:%M:%S %z". Names are English.
#pragma once

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSTimeZone.h"

class NSCalendarDate : public NSDate {
    KR_DECLARE_CLASS(NSCalendarDate, NSDate)
public:
    NSCalendarDate();  // now, default zone
    NSCalendarDate(NSTimeInterval sinceReferenceDate, Ref<NSTimeZone> zone);

    static Ref<NSCalendarDate> calendarDate();  // now
    // nil zone: the default zone. Out-of-range fields roll over.
    static Ref<NSCalendarDate> dateWithYear(NSInteger year, unsigned month, unsigned day, unsigned hour,
                                            unsigned minute, unsigned second, const Ref<NSTimeZone> &zone);
    // Parses text written in the calendar format; nil when it does not fit.
    // A zone in the text (%Z or %z) wins; otherwise the default zone.
    static Ref<NSCalendarDate> dateWithString(const Ref<NSString> &text, const Ref<NSString> &calendarFormat);
    static Ref<NSCalendarDate> dateWithString(const Ref<NSString> &text, const Ref<NSString> &calendarFormat,
                                              const id &locale);
    // From any date, in a zone (nil: default) with a format (nil: default).
    static Ref<NSCalendarDate> dateWithDate(const Ref<NSDate> &date, const Ref<NSString> &format,
                                            const Ref<NSTimeZone> &zone);

    NSInteger yearOfCommonEra() const;
    NSInteger monthOfYear() const;     // 1..12
    NSInteger dayOfMonth() const;      // 1..31
    NSInteger dayOfWeek() const;       // 0 = Sunday
    NSInteger dayOfYear() const;       // 1..366
    NSInteger dayOfCommonEra() const;  // 1 = 0001-01-01
    NSInteger hourOfDay() const;
    NSInteger minuteOfHour() const;
    NSInteger secondOfMinute() const;

    // Calendar arithmetic in this date's zone (months clamp to the month's
    // last day, as on the platform's calendar).
    Ref<NSCalendarDate> dateByAddingYears(NSInteger years, NSInteger months, NSInteger days, NSInteger hours,
                                          NSInteger minutes, NSInteger seconds) const;

    const Ref<NSTimeZone> &timeZone() const noexcept { return mZone; }
    void setTimeZone(const Ref<NSTimeZone> &zone);  // nil: default zone
    Ref<NSString> calendarFormat() const { return mFormat; }
    void setCalendarFormat(const Ref<NSString> &format);  // nil: default format

    // The date in its format and zone.
    Ref<NSString> description() const override;
    Ref<NSString> descriptionWithCalendarFormat(const Ref<NSString> &format) const;
    using NSDate::descriptionWithCalendarFormat;  // (format, zone, locale)
    id copyWithZone(void *zone) const override;

private:
    Ref<NSTimeZone> mZone;
    Ref<NSString> mFormat;
};

namespace kr {
// Calendar fields of a moment in a zone (nil: default zone).
struct CalendarFields {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 0, dayOfYear = 1;
    int gmtOffset = 0;  // seconds
};
CalendarFields calendarFields(NSTimeInterval sinceReferenceDate, const Ref<NSTimeZone> &zone);
// The moment of those fields in a zone (fields may overflow and roll over).
NSTimeInterval timeIntervalFromFields(const CalendarFields &fields, const Ref<NSTimeZone> &zone);
Ref<NSString> formatCalendarDate(NSTimeInterval sinceReferenceDate, const Ref<NSString> &format,
                                 const Ref<NSTimeZone> &zone);
}  // namespace kr
