// The texts the search field shows for its keyword and date objects, and the
// short date formats they are written in.
#include "ui/search/PopupSearchField.h"

#include "Album/KeywordMgr.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <vector>

namespace {
// The position of the first of the characters, or NSNotFound.
NSUInteger positionOf(const Ref<NSString> &text, const char *letters) {
    for (NSUInteger i = 0; i < text->length(); ++i)
        for (const char *c = letters; *c; ++c)
            if (text->characterAtIndex(i) == unichar(*c)) return i;
    return NSNotFound;
}

Ref<NSString> dayText(NSUInteger index, const Ref<NSString> &format) {
    const PhotoDate day = double(index) - double(kSearchDayIndexOffset);
    Ref<NSCalendarDate> date = PhotoDateToCalendarDate(day, PhotoDateCachedTimeZone());
    if (!date) return ""_ns;
    date->setCalendarFormat(format);
    return date->description();
}
}  // namespace

Ref<NSString> KRSearchKeywordText(NSDictionary *keywords, int kind, const Ref<NSString> &favourite) {
    auto text = NSMutableString::string();
    if (!keywords) return text;
    Ref<NSString> joiner =
        StringUtil::localizedString(kind == PopupSearchKindKeywordAny ? "Search_keyword_or"_ns : "Search_keyword_and"_ns);
    Ref<NSArray> keys = keywords->allKeys()->sortedArrayUsingSelector(SEL("caseInsensitiveCompare:"));
    bool first = true;
    for (const id &key : *keys) {
        auto *name = kr_cast<NSString>(key.get());
        if (!name) continue;
        if (!first) text->appendString(joiner);
        first = false;
        Ref<NSString> word = favourite && name->isEqualToString(favourite) ? KeywordMgr::checkmarkString()
                                                                           : Ref<NSString>(name);
        auto *value = kr_cast<NSNumber>(keywords->objectForKey(key).get());
        if (value && !value->boolValue())
            word = NSString::stringWithFormat(StringUtil::localizedString("Search_keyword_not"_ns), word);
        text->appendString(word);
    }
    return text;
}

Ref<NSString> KRSearchDateText(NSIndexSet *days, const Ref<NSString> &format) {
    auto text = NSMutableString::string();
    if (!days) return text;
    std::vector<NSUInteger> v;
    for (NSUInteger index : *days) v.push_back(index);
    for (size_t i = 0; i < v.size();) {
        size_t last = i;
        while (last + 1 < v.size() && v[last + 1] == v[last] + 1) ++last;
        if (text->length()) text->appendString(StringUtil::localizedString("Search_date_separator"_ns));
        // Ranges need three days; the second of two starts the next run.
        if (last - i >= 2) {
            text->appendString(NSString::localizedStringWithFormat(StringUtil::localizedString("Search_date_range"_ns),
                                                                   dayText(v[i], format), dayText(v[last], format)));
            i = last + 1;
        } else {
            text->appendString(dayText(v[i], format));
            ++i;
        }
    }
    return text;
}

Ref<NSString> KRShortDayMonthFormat(const Ref<NSString> &f) {
    if (!f) return f;
    const NSUInteger y = positionOf(f, "yY"), m = positionOf(f, "mM");
    NSUInteger d = positionOf(f, "d");
    if (d == NSNotFound) d = positionOf(f, "e");
    if (y == NSNotFound || m == NSNotFound || d == NSNotFound) return f;
    if (y < m && d > y) {
        Ref<NSString> rest = f->substringFromIndex(y + 1);
        while (rest->length() && rest->characterAtIndex(0) != u'%') rest = rest->substringFromIndex(1);
        return rest;
    }
    if (y > m && d < y) return f->substringToIndex(std::max(d, m) + 1);
    return f;
}

Ref<NSString> KRUserShortDateFormat() {
    Ref<NSString> f = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("NSShortDateFormatString"_ns));
    return f ? f : "%m/%d/%y"_ns;
}

Ref<NSString> PopupSearchField::_shortDayMonthFormat() {
    static const Ref<NSString> format = KRShortDayMonthFormat(KRUserShortDateFormat());
    return format;
}
