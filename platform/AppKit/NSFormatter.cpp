#include "platform/AppKit/NSFormatter.h"

KR_DEFINE_CLASS(NSFormatter, NSObject)

Ref<NSString> NSFormatter::stringForObjectValue(const id &value) const {
    if (auto s = kr_cast<NSString>(value)) return s;
    return value ? value->description() : nullptr;
}

bool NSFormatter::getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *) const {
    if (value) *value = string ? string->copy() : nullptr;
    return true;
}

bool NSFormatter::isPartialStringValid(const Ref<NSString> &, Ref<NSString> *newString, Ref<NSString> *error) const {
    if (newString) *newString = nullptr;
    if (error) *error = nullptr;
    return true;
}

bool NSFormatter::isPartialStringValid(Ref<NSString> *partial, NSRange *proposedSelection, const Ref<NSString> &,
                                       NSRange, Ref<NSString> *error) const {
    Ref<NSString> replacement;
    if (!partial) return true;
    bool valid = isPartialStringValid(*partial, &replacement, error);
    if (!valid && replacement) {
        *partial = replacement;
        if (proposedSelection) *proposedSelection = NSMakeRange(replacement->length(), 0);
    }
    return valid;
}
