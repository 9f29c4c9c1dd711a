#include "platform/AppKit/NSStringDrawing.h"

#include "platform/Graphics/NSAttributedString.h"

NSSize KRStringSizeWithSize(const Ref<NSString> &string, NSSize size, const Ref<NSDictionary> &attributes) {
    if (!string || string->length() == 0) return NSZeroSize;
    return NSAttributedString::attributedStringWithString(string, attributes)
        ->boundingRectWithSize(size, NSStringDrawingUsesLineFragmentOrigin)
        .size;
}
