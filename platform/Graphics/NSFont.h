// Fonts and paragraph styles of the view level. Font names are the
// program's (mapped onto installed faces by the text layer, KRText.h).
#pragma once

#include <algorithm>
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/KRText.h"

class NSFont : public NSObject {
    KR_DECLARE_CLASS(NSFont, NSObject)
public:
    NSFont() = default;
    // nil for an empty name or a size that is not positive.
    static Ref<NSFont> fontWithName(const Ref<NSString>& name, CGFloat size);
    // Size 0 asks for the standard size (13 for the system fonts, 10 for labels).
    static Ref<NSFont> systemFontOfSize(CGFloat size);
    static Ref<NSFont> boldSystemFontOfSize(CGFloat size);
    static Ref<NSFont> labelFontOfSize(CGFloat size);
    // The font of window titles (the system font; size 0: 13).
    static Ref<NSFont> titleBarFontOfSize(CGFloat size) { return systemFontOfSize(size); }
    static Ref<NSFont> userFontOfSize(CGFloat size);
    static CGFloat systemFontSize() { return 13; }
    static CGFloat smallSystemFontSize() { return 11; }
    static CGFloat labelFontSize() { return 10; }

    Ref<NSString> fontName() const { return mName; }
    Ref<NSString> familyName() const;
    CGFloat pointSize() const { return mSize; }
    CGFloat ascender() const;
    CGFloat descender() const;  // negative
    CGFloat leading() const;
    CGFloat capHeight() const;
    CGFloat xHeight() const;
    CGFloat defaultLineHeightForFont() const;

    bool isEqual(const id& other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void* zone) const override { return self(); }

private:
    const KRFontMetrics& metrics() const;
    Ref<NSString> mName;
    CGFloat mSize = 12;
    mutable bool mHaveMetrics = false;
    mutable KRFontMetrics mMetrics;
};

enum NSTextAlignment {
    NSLeftTextAlignment = 0,
    NSRightTextAlignment = 1,
    NSCenterTextAlignment = 2,
    NSJustifiedTextAlignment = 3,
    NSNaturalTextAlignment = 4,
};

enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

class NSParagraphStyle : public NSObject {
    KR_DECLARE_CLASS(NSParagraphStyle, NSObject)
public:
    NSParagraphStyle() = default;
    static Ref<NSParagraphStyle> defaultParagraphStyle();
    NSTextAlignment alignment() const { return mAlignment; }
    NSLineBreakMode lineBreakMode() const { return mLineBreakMode; }
    CGFloat lineSpacing() const { return mLineSpacing; }
    CGFloat paragraphSpacing() const { return mParagraphSpacing; }
    CGFloat firstLineHeadIndent() const { return mFirstLineHeadIndent; }
    CGFloat headIndent() const { return mHeadIndent; }
    // Bounds of each line's height (0: none).
    CGFloat minimumLineHeight() const { return mMinimumLineHeight; }
    CGFloat maximumLineHeight() const { return mMaximumLineHeight; }
    KRParagraphStyle textStyle() const;
    id copyWithZone(void* zone) const override;
    id mutableCopyWithZone(void* zone) const override;
    bool isEqual(const id& other) const override;

protected:
    NSTextAlignment mAlignment = NSNaturalTextAlignment;
    NSLineBreakMode mLineBreakMode = NSLineBreakByWordWrapping;
    CGFloat mLineSpacing = 0, mParagraphSpacing = 0, mFirstLineHeadIndent = 0, mHeadIndent = 0;
    CGFloat mMinimumLineHeight = 0, mMaximumLineHeight = 0;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
    KR_DECLARE_CLASS(NSMutableParagraphStyle, NSParagraphStyle)
public:
    NSMutableParagraphStyle() = default;
    static Ref<NSMutableParagraphStyle> paragraphStyle() { return makeRef<NSMutableParagraphStyle>(); }
    void setAlignment(NSTextAlignment a) { mAlignment = a; }
    void setLineBreakMode(NSLineBreakMode m) { mLineBreakMode = m; }
    void setLineSpacing(CGFloat v) { mLineSpacing = v; }
    void setParagraphSpacing(CGFloat v) { mParagraphSpacing = v; }
    void setFirstLineHeadIndent(CGFloat v) { mFirstLineHeadIndent = v; }
    void setHeadIndent(CGFloat v) { mHeadIndent = v; }
    void setMinimumLineHeight(CGFloat v) { mMinimumLineHeight = std::max<CGFloat>(0, v); }
    void setMaximumLineHeight(CGFloat v) { mMaximumLineHeight = std::max<CGFloat>(0, v); }
    void setParagraphStyle(const Ref<NSParagraphStyle>& other);
};
