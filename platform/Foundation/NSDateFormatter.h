// Dates as text in a locale's conventions (ICU): a date style and a time
// style, or an explicit pattern (ICU pattern letters, "HH:mm"), in a time
// zone (the default one unless set) and a locale (ICU's default unless set).
#pragma once

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSTimeZone.h"

#include <mutex>
#include <string>

enum NSDateFormatterStyle : unsigned {
    NSDateFormatterNoStyle = 0,
    NSDateFormatterShortStyle = 1,
    NSDateFormatterMediumStyle = 2,
    NSDateFormatterLongStyle = 3,
    NSDateFormatterFullStyle = 4,
};

class NSDateFormatter : public NSObject {
    KR_DECLARE_CLASS(NSDateFormatter, NSObject)
public:
    NSDateFormatter() = default;
    ~NSDateFormatter() override;

    NSDateFormatterStyle dateStyle() const { return mDateStyle; }
    void setDateStyle(NSDateFormatterStyle style) { mDateStyle = style; }
    NSDateFormatterStyle timeStyle() const { return mTimeStyle; }
    void setTimeStyle(NSDateFormatterStyle style) { mTimeStyle = style; }
    // A pattern wins over the styles; nil or "" goes back to the styles.
    Ref<NSString> dateFormat() const { return mFormat; }
    void setDateFormat(const Ref<NSString> &format) { mFormat = format; }
    Ref<NSTimeZone> timeZone() const { return mTimeZone ? mTimeZone : NSTimeZone::defaultTimeZone(); }
    void setTimeZone(const Ref<NSTimeZone> &zone) { mTimeZone = zone; }
    void setLocaleIdentifier(const Ref<NSString> &identifier) { mLocale = identifier; }

    // "" for nil or when both styles are none and there is no pattern.
    Ref<NSString> stringFromDate(const Ref<NSDate> &date) const;

private:
    // The ICU formatter last opened and what it was opened for: kept while
    // the settings, the locale and the zone stay the same.
    struct OpenFormat {
        void *format = nullptr;  // a UDateFormat
        unsigned dateStyle = 0, timeStyle = 0;
        std::u16string pattern, zone;
        std::string locale;
    };
    mutable std::mutex mOpenLock;
    mutable OpenFormat mOpen;

    NSDateFormatterStyle mDateStyle = NSDateFormatterNoStyle;
    NSDateFormatterStyle mTimeStyle = NSDateFormatterNoStyle;
    Ref<NSString> mFormat;
    Ref<NSTimeZone> mTimeZone;
    Ref<NSString> mLocale;
};
