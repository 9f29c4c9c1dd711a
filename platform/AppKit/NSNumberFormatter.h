// NSNumberFormatter: numbers as text by a pattern such as "##0", "#,##0" or
// "0.00": the count of '0' before the point is the least number of integer
// digits, a ',' groups thousands, the '0' and '#' after the point the least
// and most fraction digits (rounded half away from zero). Reading takes an
// optional sign, digits with or without the thousands separator, and a
// fraction where floats are allowed, and checks minimum and maximum. While
// typing, only digits, the separators and a leading minus are accepted.
// The separators are "," and "."; localizesFormat is kept but the kit's
// numbers are the same in every locale.
#pragma once

#include "platform/AppKit/NSFormatter.h"
#include "platform/Foundation/NSValue.h"

class NSNumberFormatter : public NSFormatter {
    KR_DECLARE_CLASS(NSNumberFormatter, NSFormatter)
public:
    NSNumberFormatter() { setFormat("#,##0.###"_ns); }

    Ref<NSString> format() const { return mFormat; }
    void setFormat(const Ref<NSString> &format);
    bool localizesFormat() const { return mLocalizes; }
    void setLocalizesFormat(bool flag) { mLocalizes = flag; }
    bool allowsFloats() const { return mAllowsFloats; }
    void setAllowsFloats(bool flag) { mAllowsFloats = flag; }
    Ref<NSNumber> minimum() const { return mMinimum; }
    void setMinimum(const Ref<NSNumber> &value) { mMinimum = value; }
    Ref<NSNumber> maximum() const { return mMaximum; }
    void setMaximum(const Ref<NSNumber> &value) { mMaximum = value; }
    Ref<NSString> thousandSeparator() const { return ","_ns; }
    Ref<NSString> decimalSeparator() const { return "."_ns; }

    Ref<NSString> stringForObjectValue(const id &value) const override;
    bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const override;
    bool isPartialStringValid(const Ref<NSString> &partial, Ref<NSString> *newString,
                              Ref<NSString> *error) const override;
    using NSFormatter::isPartialStringValid;

private:
    Ref<NSString> mFormat;
    bool mLocalizes = false;
    bool mAllowsFloats = true;
    bool mGroups = false;
    int mMinIntegerDigits = 1;
    int mMinFractionDigits = 0;
    int mMaxFractionDigits = 0;
    Ref<NSNumber> mMinimum, mMaximum;
};
