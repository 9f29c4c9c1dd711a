#include "platform/AppKit/NSNumberFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

KR_DEFINE_CLASS(NSNumberFormatter, NSFormatter)

namespace {
// More fraction digits than a double holds show nothing new.
constexpr int kMostFractionDigits = 20;
}  // namespace

void NSNumberFormatter::setFormat(const Ref<NSString> &format) {
    mFormat = format ? format : "0"_ns;
    std::string f = mFormat->UTF8String();
    f = f.substr(0, f.find(';'));  // the pattern of positive numbers
    size_t point = f.find('.');
    std::string integer = f.substr(0, point), fraction = point == std::string::npos ? "" : f.substr(point + 1);
    mGroups = integer.find(',') != std::string::npos;
    mMinIntegerDigits = static_cast<int>(std::count(integer.begin(), integer.end(), '0'));
    mMinFractionDigits = static_cast<int>(std::count(fraction.begin(), fraction.end(), '0'));
    mMaxFractionDigits = mMinFractionDigits + static_cast<int>(std::count(fraction.begin(), fraction.end(), '#'));
}

Ref<NSString> NSNumberFormatter::stringForObjectValue(const id &value) const {
    auto number = kr_cast<NSNumber>(value);
    if (!number) return nullptr;
    double v = number->doubleValue();
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN"_ns : v > 0 ? "+Infinity"_ns : "-Infinity"_ns;
    int fractionDigits = std::min(mMaxFractionDigits, kMostFractionDigits);
    int length = std::snprintf(nullptr, 0, "%.*f", fractionDigits, std::fabs(v));
    std::string digits(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(digits.data(), digits.size(), "%.*f", fractionDigits, std::fabs(v));
    digits.resize(static_cast<size_t>(std::max(length, 0)));
    size_t point = digits.find('.');
    std::string integer = digits.substr(0, point), fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    while (static_cast<int>(fraction.size()) > std::min(mMinFractionDigits, kMostFractionDigits) && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (integer == "0" && mMinIntegerDigits == 0 && !fraction.empty()) integer.clear();
    while (static_cast<int>(integer.size()) < mMinIntegerDigits) integer.insert(0, "0");
    if (mGroups)
        for (size_t at = integer.size(); at > 3; at -= 3) integer.insert(at - 3, ",");
    bool zero = integer.find_first_not_of("0,") == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (v < 0 && !zero ? "-" : "") + integer + (fraction.empty() ? "" : "." + fraction);
    return NSString::stringWithUTF8String(text);
}

bool NSNumberFormatter::getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const {
    auto fail = [&](const char *why) {
        if (error) *error = NSString::stringWithUTF8String(why);
        return false;
    };
    std::string s;
    for (char c : std::string(string ? string->UTF8String() : ""))
        if (c != ',' && c != ' ') s += c;
    if (s.empty()) {
        if (value) *value = nullptr;
        return true;
    }
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    size_t digits = 0, point = 0;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9') ++digits;
        else if (s[j] == '.' && ++point == 1) continue;
        else return fail("Invalid number");
    }
    if (digits == 0) return fail("Invalid number");
    if (point && !mAllowsFloats) return fail("Floating point values are not allowed");
    double v = std::strtod(s.c_str(), nullptr);
    if (mMinimum && v < mMinimum->doubleValue()) return fail("Value too small");
    if (mMaximum && v > mMaximum->doubleValue()) return fail("Value too large");
    if (value) {
        bool whole = !point && std::fabs(v) < 9.0e18;
        *value = whole ? NSNumber::numberWithLongLong(std::strtoll(s.c_str(), nullptr, 10)) : NSNumber::numberWithDouble(v);
    }
    return true;
}

bool NSNumberFormatter::isPartialStringValid(const Ref<NSString> &partial, Ref<NSString> *newString,
                                             Ref<NSString> *error) const {
    if (newString) *newString = nullptr;
    if (error) *error = nullptr;
    const std::u16string &text = partial ? partial->utf16() : std::u16string();
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool ok = (c >= u'0' && c <= u'9') || c == u',' || (c == u'.' && mAllowsFloats) || (c == u'-' && i == 0);
        if (!ok) {
            if (error) *error = "Invalid character"_ns;
            return false;
        }
    }
    return true;
}
