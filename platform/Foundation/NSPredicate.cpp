#include "platform/Foundation/NSPredicate.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

KR_DEFINE_CLASS(NSPredicate, NSObject)
KR_DEFINE_CLASS(NSComparisonPredicate, NSPredicate)

bool NSPredicate::evaluateWithObject(const id &) const { return true; }

namespace {

// The code points of a text as compared: lower-cased and without combining
// marks (after canonical decomposition) as the options say.
std::vector<UChar32> comparable(const Ref<NSString> &text, NSUInteger options)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text->UTF8String());
    if (options & NSCaseInsensitivePredicateOption)
        u.foldCase();
    if (options & NSDiacriticInsensitivePredicateOption) {
        UErrorCode err = U_ZERO_ERROR;
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(err);
        if (U_SUCCESS(err))
            u = nfd->normalize(u, err);
    }
    std::vector<UChar32> out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        if ((options & NSDiacriticInsensitivePredicateOption) && u_charType(c) == U_NON_SPACING_MARK)
            continue;
        out.push_back(c);
    }
    return out;
}

// LIKE: * stands for any run of characters, ? for one; the rest literally.
bool like(const std::vector<UChar32> &text, const std::vector<UChar32> &pattern)
{
    size_t t = 0, p = 0, starP = SIZE_MAX, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

Ref<NSComparisonPredicate> NSComparisonPredicate::predicateWithLeftKey(const Ref<NSString> &key,
                                                                       const Ref<NSString> &constant,
                                                                       NSPredicateOperatorType type, NSUInteger options)
{
    auto p = makeRef<NSComparisonPredicate>();
    p->mKey = key;
    p->mConstant = constant;
    p->mType = type;
    p->mOptions = options;
    return p;
}

bool NSComparisonPredicate::matches(const Ref<NSString> &value) const
{
    if (!value || !mConstant)
        return false;
    std::vector<UChar32> text = comparable(value, mOptions), constant = comparable(mConstant, mOptions);
    return mType == NSLikePredicateOperatorType ? like(text, constant) : text == constant;
}

bool NSComparisonPredicate::evaluateWithObject(const id &object) const
{
    auto *source = dynamic_cast<const KRKeyValueSource *>(object.get());
    if (!source || !mKey)
        return false;
    return matches(kr_cast<NSString>(source->valueForKey(mKey)));
}
