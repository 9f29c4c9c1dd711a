#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

Ref<NSString> NSStringFromPoint(NSPoint p) { return NSString::stringWithUTF8String(KRStringFromPoint(p)); }
Ref<NSString> NSStringFromSize(NSSize s) { return NSString::stringWithUTF8String(KRStringFromSize(s)); }
Ref<NSString> NSStringFromRect(NSRect r) { return NSString::stringWithUTF8String(KRStringFromRect(r)); }

NSPoint NSPointFromString(const Ref<NSString>& text) {
    return text ? KRPointFromString(text->UTF8String()) : NSZeroPoint;
}

NSSize NSSizeFromString(const Ref<NSString>& text) {
    return text ? KRSizeFromString(text->UTF8String()) : NSZeroSize;
}

NSRect NSRectFromString(const Ref<NSString>& text) {
    return text ? KRRectFromString(text->UTF8String()) : NSZeroRect;
}
