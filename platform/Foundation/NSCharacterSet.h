// NSCharacterSet / NSMutableCharacterSet: sets of Unicode code points
// (ICU UnicodeSet).
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"

class NSMutableCharacterSet;

class NSCharacterSet : public NSObject {
    KR_DECLARE_CLASS(NSCharacterSet, NSObject)
public:
    NSCharacterSet();  // empty
    ~NSCharacterSet() override;

    static Ref<NSCharacterSet> whitespaceCharacterSet();            // space, tab and Zs
    static Ref<NSCharacterSet> whitespaceAndNewlineCharacterSet();  // plus newlines
    static Ref<NSCharacterSet> newlineCharacterSet();               // U+000A..U+000D, U+0085, U+2028, U+2029
    static Ref<NSCharacterSet> decimalDigitCharacterSet();
    static Ref<NSCharacterSet> letterCharacterSet();
    static Ref<NSCharacterSet> lowercaseLetterCharacterSet();
    static Ref<NSCharacterSet> uppercaseLetterCharacterSet();
    static Ref<NSCharacterSet> alphanumericCharacterSet();
    static Ref<NSCharacterSet> punctuationCharacterSet();
    static Ref<NSCharacterSet> symbolCharacterSet();
    static Ref<NSCharacterSet> controlCharacterSet();
    static Ref<NSCharacterSet> illegalCharacterSet();
    static Ref<NSCharacterSet> characterSetWithCharactersInString(const Ref<NSString> &chars);
    static Ref<NSCharacterSet> characterSetWithRange(NSRange range);  // code points

    bool characterIsMember(unichar c) const;
    bool longCharacterIsMember(char32_t c) const;
    bool isSupersetOfSet(const Ref<NSCharacterSet> &other) const;
    Ref<NSCharacterSet> invertedSet() const;

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;

    // The ICU set (icu::UnicodeSet), for code that calls ICU directly.
    const void *icuSet() const noexcept { return mSet; }

protected:
    void *mSet;  // icu::UnicodeSet *, owned, frozen for immutable sets
};

class NSMutableCharacterSet : public NSCharacterSet {
    KR_DECLARE_CLASS(NSMutableCharacterSet, NSCharacterSet)
public:
    NSMutableCharacterSet() = default;

    static Ref<NSMutableCharacterSet> characterSetWithCharactersInString(const Ref<NSString> &chars);
    static Ref<NSMutableCharacterSet> characterSetWithSet(const Ref<NSCharacterSet> &set);

    void addCharactersInString(const Ref<NSString> &chars);
    void removeCharactersInString(const Ref<NSString> &chars);
    void addCharactersInRange(NSRange range);
    void removeCharactersInRange(NSRange range);
    void formUnionWithCharacterSet(const Ref<NSCharacterSet> &other);
    void formIntersectionWithCharacterSet(const Ref<NSCharacterSet> &other);
    void invert();

    id copyWithZone(void *zone) const override;
};
