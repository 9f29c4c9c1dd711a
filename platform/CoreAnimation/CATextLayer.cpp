#include "platform/CoreAnimation/CATextLayer.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <map>
#include <string>

KR_DEFINE_CLASS(CATextLayer, CALayer)
KR_DEFINE_CLASS(CAScrollLayer, CALayer)

namespace {
NSTextAlignment alignmentFor(const Ref<NSString> &mode) {
    static const std::map<std::string, NSTextAlignment> kModes = {
        {"left", NSLeftTextAlignment},       {"right", NSRightTextAlignment},
        {"center", NSCenterTextAlignment},   {"justified", NSJustifiedTextAlignment},
        {"natural", NSNaturalTextAlignment},
    };
    auto it = mode ? kModes.find(mode->UTF8String()) : kModes.end();
    return it == kModes.end() ? NSNaturalTextAlignment : it->second;
}

NSLineBreakMode lineBreakFor(bool wrapped, const Ref<NSString> &truncation) {
    if (wrapped) return NSLineBreakByWordWrapping;
    static const std::map<std::string, NSLineBreakMode> kModes = {
        {"start", NSLineBreakByTruncatingHead},
        {"middle", NSLineBreakByTruncatingMiddle},
        {"end", NSLineBreakByTruncatingTail},
    };
    auto it = truncation ? kModes.find(truncation->UTF8String()) : kModes.end();
    return it == kModes.end() ? NSLineBreakByClipping : it->second;
}
}  // namespace

CATextLayer::CATextLayer() {
    setNeedsDisplayOnBoundsChange(true);
    CGColorRef white = CGColorCreateGenericRGB(1, 1, 1, 1);
    KRSetRetainedColor(mForegroundColor, white);
    CGColorRelease(white);
}

CATextLayer::~CATextLayer() { KRSetRetainedColor(mForegroundColor, nullptr); }

void CATextLayer::setString(const id &string) {
    mString = string;
    setNeedsDisplay();
}

void CATextLayer::setFont(const id &font) {
    mFont = font;
    setNeedsDisplay();
}

void CATextLayer::setFontSize(CGFloat size) {
    mFontSize = size;
    setNeedsDisplay();
}

void CATextLayer::setForegroundColor(CGColorRef color) {
    KRSetRetainedColor(mForegroundColor, color);
    setNeedsDisplay();
}

void CATextLayer::setAlignmentMode(const Ref<NSString> &mode) {
    mAlignmentMode = mode ? mode : Ref<NSString>(kCAAlignmentNatural);
    setNeedsDisplay();
}

void CATextLayer::setWrapped(bool flag) {
    mWrapped = flag;
    setNeedsDisplay();
}

void CATextLayer::setTruncationMode(const Ref<NSString> &mode) {
    mTruncationMode = mode ? mode : Ref<NSString>(kCATruncationNone);
    setNeedsDisplay();
}

Ref<NSAttributedString> CATextLayer::attributedString() const {
    if (auto attributed = kr_cast<NSAttributedString>(mString)) return attributed;
    auto plain = kr_cast<NSString>(mString);
    if (!plain) return nullptr;
    Ref<NSFont> font = kr_cast<NSFont>(mFont);
    if (font) font = NSFont::fontWithName(font->fontName(), mFontSize);
    else font = NSFont::fontWithName(kr_cast<NSString>(mFont) ? kr_cast<NSString>(mFont) : NSSTR("Helvetica"), mFontSize);
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(alignmentFor(mAlignmentMode));
    style->setLineBreakMode(lineBreakFor(mWrapped, mTruncationMode));
    auto attributes = NSMutableDictionary::dictionary();
    if (font) attributes->setObject(font, NSFontAttributeName);
    if (mForegroundColor) attributes->setObject(NSColor::colorWithCGColor(mForegroundColor), NSForegroundColorAttributeName);
    attributes->setObject(style, NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(plain, attributes);
}

void CATextLayer::drawInContext(CGContextRef context) {
    CALayer::drawInContext(context);
    Ref<NSAttributedString> text = attributedString();
    if (!text || text->length() == 0) return;
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(context, false));
    text->drawInRect(bounds());
    NSGraphicsContext::restoreGraphicsState();
}

void CATextLayer::copyStateTo(CALayer *copy) const {
    CALayer::copyStateTo(copy);
    auto *text = static_cast<CATextLayer *>(copy);
    text->mString = mString;
    text->mFont = mFont;
    text->mFontSize = mFontSize;
    KRSetRetainedColor(text->mForegroundColor, mForegroundColor);
    text->mAlignmentMode = mAlignmentMode;
    text->mWrapped = mWrapped;
    text->mTruncationMode = mTruncationMode;
}

// -- Scroll layers ------------------------------------------------------------------------------

CAScrollLayer::CAScrollLayer() { setMasksToBounds(true); }

void CAScrollLayer::scrollToPoint(CGPoint point) {
    std::string mode = mScrollMode->UTF8String();
    CGRect b = bounds();
    if (mode == "horizontally" || mode == "both") b.origin.x = point.x;
    if (mode == "vertically" || mode == "both") b.origin.y = point.y;
    setBounds(b);
}

void CAScrollLayer::scrollToRect(CGRect rect) {
    CGRect b = bounds();
    auto axis = [](CGFloat origin, CGFloat size, CGFloat min, CGFloat length) {
        if (length > size || min < origin) return min;
        if (min + length > origin + size) return min + length - size;
        return origin;
    };
    scrollToPoint(CGPointMake(axis(b.origin.x, b.size.width, rect.origin.x, rect.size.width),
                              axis(b.origin.y, b.size.height, rect.origin.y, rect.size.height)));
}
