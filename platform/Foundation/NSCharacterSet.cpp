#include "platform/Foundation/NSCharacterSet.h"

#include "platform/Foundation/NSString.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

KR_DEFINE_CLASS(NSCharacterSet, NSObject)
KR_DEFINE_CLASS(NSMutableCharacterSet, NSCharacterSet)

namespace {
icu::UnicodeSet *setOf(void *p) { return static_cast<icu::UnicodeSet *>(p); }
const icu::UnicodeSet *setOf(const void *p) { return static_cast<const icu::UnicodeSet *>(p); }

Ref<NSCharacterSet> frozenSet(const icu::UnicodeSet &set) {
    auto cs = makeRef<NSCharacterSet>();
    icu::UnicodeSet *mine = setOf(const_cast<void *>(cs->icuSet()));
    mine->addAll(set);  // copies the members whether or not set is frozen
    mine->freeze();
    return cs;
}

Ref<NSCharacterSet> fromPattern(const char *pattern) {
    UErrorCode err = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), err);
    if (U_FAILURE(err)) set.clear();
    return frozenSet(set);
}

void addString(icu::UnicodeSet &set, const Ref<NSString> &chars) {
    if (!chars) return;
    const std::u16string &s = chars->utf16();
    for (std::size_t i = 0; i < s.size();) {
        UChar32 cp;
        U16_NEXT(reinterpret_cast<const UChar *>(s.data()), i, s.size(), cp);
        set.add(cp);
    }
}

void removeString(icu::UnicodeSet &set, const Ref<NSString> &chars) {
    if (!chars) return;
    const std::u16string &s = chars->utf16();
    for (std::size_t i = 0; i < s.size();) {
        UChar32 cp;
        U16_NEXT(reinterpret_cast<const UChar *>(s.data()), i, s.size(), cp);
        set.remove(cp);
    }
}

// The predefined sets are made once and shared (they are immutable).
#define KR_SHARED_SET(name, pattern)                              \
    Ref<NSCharacterSet> NSCharacterSet::name() {                  \
        static NSCharacterSet *const set = fromPattern(pattern).detach(); \
        return Ref<NSCharacterSet>(set);                          \
    }
}  // namespace

NSCharacterSet::NSCharacterSet() : mSet(new icu::UnicodeSet()) {}

NSCharacterSet::~NSCharacterSet() { delete setOf(mSet); }

KR_SHARED_SET(whitespaceCharacterSet, "[\\u0009\\u0020[:Zs:]]")
KR_SHARED_SET(whitespaceAndNewlineCharacterSet, "[\\u0009-\\u000D\\u0020\\u0085[:Zs:][:Zl:][:Zp:]]")
KR_SHARED_SET(newlineCharacterSet, "[\\u000A-\\u000D\\u0085\\u2028\\u2029]")
KR_SHARED_SET(decimalDigitCharacterSet, "[:Nd:]")
KR_SHARED_SET(letterCharacterSet, "[[:L:][:M:]]")
KR_SHARED_SET(lowercaseLetterCharacterSet, "[:Ll:]")
KR_SHARED_SET(uppercaseLetterCharacterSet, "[[:Lu:][:Lt:]]")
KR_SHARED_SET(alphanumericCharacterSet, "[[:L:][:M:][:N:]]")
KR_SHARED_SET(punctuationCharacterSet, "[:P:]")
KR_SHARED_SET(symbolCharacterSet, "[:S:]")
KR_SHARED_SET(controlCharacterSet, "[[:Cc:][:Cf:]]")
KR_SHARED_SET(illegalCharacterSet, "[[:Cn:][:Cs:]]")

Ref<NSCharacterSet> NSCharacterSet::characterSetWithCharactersInString(const Ref<NSString> &chars) {
    icu::UnicodeSet set;
    addString(set, chars);
    return frozenSet(set);
}

Ref<NSCharacterSet> NSCharacterSet::characterSetWithRange(NSRange range) {
    icu::UnicodeSet set;
    if (range.length > 0 && range.location <= 0x10FFFF) {
        NSUInteger last = std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF);
        set.add(static_cast<UChar32>(range.location), static_cast<UChar32>(last));
    }
    return frozenSet(set);
}

bool NSCharacterSet::characterIsMember(unichar c) const { return setOf(mSet)->contains(c); }

bool NSCharacterSet::longCharacterIsMember(char32_t c) const {
    return c <= 0x10FFFF && setOf(mSet)->contains(static_cast<UChar32>(c));
}

bool NSCharacterSet::isSupersetOfSet(const Ref<NSCharacterSet> &other) const {
    return other && setOf(mSet)->containsAll(*setOf(other->mSet));
}

Ref<NSCharacterSet> NSCharacterSet::invertedSet() const {
    icu::UnicodeSet set;
    set.addAll(*setOf(mSet));
    set.complement();
    return frozenSet(set);
}

bool NSCharacterSet::isEqual(const id &other) const {
    auto o = kr_cast<NSCharacterSet>(other);
    return o && *setOf(o->mSet) == *setOf(mSet);
}

NSUInteger NSCharacterSet::hash() const { return static_cast<NSUInteger>(setOf(mSet)->hashCode()); }

id NSCharacterSet::copyWithZone(void *) const { return frozenSet(*setOf(mSet)); }

id NSCharacterSet::mutableCopyWithZone(void *) const {
    auto m = makeRef<NSMutableCharacterSet>();
    setOf(m->mSet)->addAll(*setOf(mSet));
    return m;
}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::characterSetWithCharactersInString(const Ref<NSString> &chars) {
    auto m = makeRef<NSMutableCharacterSet>();
    m->addCharactersInString(chars);
    return m;
}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::characterSetWithSet(const Ref<NSCharacterSet> &set) {
    auto m = makeRef<NSMutableCharacterSet>();
    if (set) m->formUnionWithCharacterSet(set);
    return m;
}

void NSMutableCharacterSet::addCharactersInString(const Ref<NSString> &chars) { addString(*setOf(mSet), chars); }

void NSMutableCharacterSet::removeCharactersInString(const Ref<NSString> &chars) { removeString(*setOf(mSet), chars); }

void NSMutableCharacterSet::addCharactersInRange(NSRange range) {
    if (range.length == 0 || range.location > 0x10FFFF) return;
    NSUInteger last = std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF);
    setOf(mSet)->add(static_cast<UChar32>(range.location), static_cast<UChar32>(last));
}

void NSMutableCharacterSet::removeCharactersInRange(NSRange range) {
    if (range.length == 0 || range.location > 0x10FFFF) return;
    NSUInteger last = std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF);
    setOf(mSet)->remove(static_cast<UChar32>(range.location), static_cast<UChar32>(last));
}

void NSMutableCharacterSet::formUnionWithCharacterSet(const Ref<NSCharacterSet> &other) {
    if (other) setOf(mSet)->addAll(*setOf(other->icuSet()));
}

void NSMutableCharacterSet::formIntersectionWithCharacterSet(const Ref<NSCharacterSet> &other) {
    if (other) setOf(mSet)->retainAll(*setOf(other->icuSet()));
    else setOf(mSet)->clear();
}

void NSMutableCharacterSet::invert() { setOf(mSet)->complement(); }

id NSMutableCharacterSet::copyWithZone(void *) const { return frozenSet(*setOf(mSet)); }
