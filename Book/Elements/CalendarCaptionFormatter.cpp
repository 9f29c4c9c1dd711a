#include "Book/Elements/CalendarCaptionFormatter.h"

#include "Utils/StringUtil.h"

KR_DEFINE_CLASS(CalendarCaptionFormatter, NSFormatter)

namespace {

// The "Book" string of each caption location 1 to 4.
constexpr const char *kPhraseKeys[] = {"CalendarCaptionAbove", "CalendarCaptionBelow", "CalendarCaptionLeft",
                                       "CalendarCaptionRight"};

Ref<NSString> textOf(const id &value) {
    if (!value) return ""_ns;
    if (auto s = kr_cast<NSString>(value)) return s;
    return value->description();
}

}  // namespace

Ref<NSString> CalendarCaptionFormatter::stringForObjectValue(const id &value) const {
    Ref<NSString> format = "%@"_ns;
    if (_captionLocation >= 1 && _captionLocation <= 4)
        format = StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(kPhraseKeys[_captionLocation - 1]),
                                             " "_ns);
    return NSString::stringWithFormat(format, textOf(value));
}

Ref<NSAttributedString> CalendarCaptionFormatter::attributedStringForObjectValue(
    const id &value, const Ref<NSDictionary> &attributes) const {
    return NSAttributedString::attributedStringWithString(stringForObjectValue(value), attributes);
}

Ref<NSString> CalendarCaptionFormatter::editingStringForObjectValue(const id &value) const { return textOf(value); }

bool CalendarCaptionFormatter::getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *) const {
    if (value) *value = string ? kr_cast<NSString>(string->copy()) : nullptr;
    return true;
}
