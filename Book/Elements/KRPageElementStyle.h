// How a vector path is painted on a page (fills, texture, gradient, inner
// glow, three strokes, shadow) and the look of the labels that go with it.
#pragma once

#include "Book/Elements/KRPageElementPage.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

class KRPageElement;
class KRTextElementStyle;

// One pass of the inner glow: a stroke of this width at glow alpha × factor,
// or (width 0) one fill of the shape at glow alpha × factor.
struct KRGlowPass {
    CGFloat lineWidth;
    CGFloat alphaFactor;
};

class KRPageElementStyle : public NSObject {
    KR_DECLARE_CLASS(KRPageElementStyle, NSObject)
public:
    KRPageElementStyle() = default;
    static Ref<KRPageElementStyle> styleWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const;
    Ref<NSString> description() const override;

    // The passes of the inner glow for a shape whose bounds are `width` wide at scale s.
    std::vector<KRGlowPass> innerGlowPasses(CGFloat width, CGFloat scale) const;
    void drawFoundationForPath(CGPathRef path, CGContextRef context, const KRPageElement *element, CGFloat scale,
                               NSPoint tileOrigin, bool closedPath, bool lowRes) const;
    void drawPath(CGPathRef path, NSRect gradientRect, CGContextRef context, const KRPageElement *element,
                  bool includeFoundation, CGFloat scale, NSPoint tileOrigin, bool closedPath, bool lowRes) const;

    // The theme's text style named by the style, resolved once.
    id textStyleForPageRef(KRPageElementPage *page);
    // Keeps the text style and takes its name.
    void setTextStyle(KRTextElementStyle *style);

    Ref<NSColor> fillColor() const { return mFillColor; }
    void setFillColor(const Ref<NSColor> &c) { mFillColor = c; }
    Ref<NSString> fillTexture() const { return mFillTexture; }
    void setFillTexture(const Ref<NSString> &t) { mFillTexture = t; }
    NSSize fillTextureSize() const { return mFillTextureTileSize; }
    void setFillTextureSize(NSSize s) { mFillTextureTileSize = s; }
    CGFloat fillTextureAlpha() const { return mFillTextureAlpha; }
    void setFillTextureAlpha(CGFloat a) { mFillTextureAlpha = a; }
    Ref<NSString> fillTextureBlendMode() const { return mFillTextureBlendMode; }
    void setFillTextureBlendMode(const Ref<NSString> &m) { mFillTextureBlendMode = m; }
    Ref<NSColor> startingGradientColor() const { return mStartingGradientColor; }
    void setStartingGradientColor(const Ref<NSColor> &c) { mStartingGradientColor = c; }
    Ref<NSColor> endingGradientColor() const { return mEndingGradientColor; }
    void setEndingGradientColor(const Ref<NSColor> &c) { mEndingGradientColor = c; }
    Ref<NSColor> strokeColor() const { return mStrokeColor; }
    void setStrokeColor(const Ref<NSColor> &c) { mStrokeColor = c; }
    CGFloat strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth(CGFloat w) { mStrokeWidth = w; }
    CGFloat strokeScale() const { return mStrokeScale; }
    void setStrokeScale(CGFloat s) { mStrokeScale = s; }
    Ref<NSColor> outerStrokeColor() const { return mOuterStrokeColor; }
    void setOuterStrokeColor(const Ref<NSColor> &c) { mOuterStrokeColor = c; }
    CGFloat outerStrokeWidth() const { return mOuterStrokeWidth; }
    void setOuterStrokeWidth(CGFloat w) { mOuterStrokeWidth = w; }
    Ref<NSColor> innerStrokeColor() const { return mInnerStrokeColor; }
    void setInnerStrokeColor(const Ref<NSColor> &c) { mInnerStrokeColor = c; }
    CGFloat innerStrokeWidth() const { return mInnerStrokeWidth; }
    void setInnerStrokeWidth(CGFloat w) { mInnerStrokeWidth = w; }
    Ref<NSColor> dropShadowColor() const { return mDropShadowColor; }
    void setDropShadowColor(const Ref<NSColor> &c) { mDropShadowColor = c; }
    CGFloat dropShadowBlur() const { return mDropShadowBlur; }
    void setDropShadowBlur(CGFloat b) { mDropShadowBlur = b; }
    NSSize dropShadowOffset() const { return mDropShadowOffset; }
    void setDropShadowOffset(NSSize o) { mDropShadowOffset = o; }
    Ref<NSColor> innerGlowColor() const { return mInnerGlowColor; }
    void setInnerGlowColor(const Ref<NSColor> &c) { mInnerGlowColor = c; }
    CGFloat innerGlowBlur() const { return mInnerGlowBlur; }
    void setInnerGlowBlur(CGFloat b) { mInnerGlowBlur = b; }
    int innerGlowSteps() const { return mInnerGlowSteps; }
    void setInnerGlowSteps(int n) { mInnerGlowSteps = n < 1 ? kDefaultGlowSteps : n; }
    Ref<NSString> textStyleName() const { return mTextStyleName; }
    Ref<NSColor> textColor() const { return mTextColor; }
    void setTextColor(const Ref<NSColor> &c) { mTextColor = c; }
    Ref<NSColor> textStrokeColor() const { return mTextStrokeColor; }
    void setTextStrokeColor(const Ref<NSColor> &c) { mTextStrokeColor = c; }
    CGFloat textStrokeWidth() const { return mTextStrokeWidth; }
    void setTextStrokeWidth(CGFloat w) { mTextStrokeWidth = w; }
    Ref<NSColor> textBackgroundColor() const { return mTextBackgroundColor; }
    void setTextBackgroundColor(const Ref<NSColor> &c) { mTextBackgroundColor = c; }
    Ref<NSColor> textBackgroundStrokeColor() const { return mTextBackgroundStrokeColor; }
    void setTextBackgroundStrokeColor(const Ref<NSColor> &c) { mTextBackgroundStrokeColor = c; }
    CGFloat textBackgroundStrokeWidth() const { return mTextBackgroundStrokeWidth; }
    void setTextBackgroundStrokeWidth(CGFloat w) { mTextBackgroundStrokeWidth = w; }
    CGFloat textBackgroundPadding() const { return mTextBackgroundPadding; }
    void setTextBackgroundPadding(CGFloat p) { mTextBackgroundPadding = p; }
    Ref<NSString> arrowhead() const { return mArrowheadName; }
    void setArrowhead(const Ref<NSString> &name) { mArrowheadName = name; }
    NSSize arrowheadSize() const { return mArrowheadSize; }
    void setArrowheadSize(NSSize s) { mArrowheadSize = s; }
    CGFloat arrowheadAnchor() const { return mArrowheadAnchor; }
    void setArrowheadAnchor(CGFloat a) { mArrowheadAnchor = a; }
    CGFloat radius() const { return mRadius; }
    void setRadius(CGFloat r) { mRadius = r; }

private:
    friend struct KRPageElementStyleCoding;
    static constexpr int kDefaultGlowSteps = 7;
    void fillTextureInPath(CGPathRef path, CGContextRef c, const KRPageElement *element, CGFloat s,
                           NSPoint tileOrigin) const;
    void drawGradientInPath(CGPathRef path, CGContextRef c) const;
    void drawInnerGlowInPath(CGPathRef path, CGContextRef c, CGFloat s) const;

    Ref<NSColor> mFillColor;
    Ref<NSString> mFillTexture;
    NSSize mFillTextureTileSize{0, 0};
    CGFloat mFillTextureAlpha = 1;
    Ref<NSString> mFillTextureBlendMode;
    Ref<NSColor> mStartingGradientColor, mEndingGradientColor;
    Ref<NSColor> mStrokeColor;
    CGFloat mStrokeWidth = 1;
    CGFloat mStrokeScale = 1;
    Ref<NSColor> mOuterStrokeColor;
    CGFloat mOuterStrokeWidth = 1;
    Ref<NSColor> mInnerStrokeColor;
    CGFloat mInnerStrokeWidth = 1;
    Ref<NSColor> mDropShadowColor;
    CGFloat mDropShadowBlur = 0;
    NSSize mDropShadowOffset{0, 0};
    Ref<NSColor> mInnerGlowColor;
    CGFloat mInnerGlowBlur = 0;
    int mInnerGlowSteps = kDefaultGlowSteps;
    id mTextStyle;
    Ref<NSString> mTextStyleName;
    Ref<NSColor> mTextColor, mTextStrokeColor;
    CGFloat mTextStrokeWidth = 0;
    Ref<NSColor> mTextBackgroundColor, mTextBackgroundStrokeColor;
    CGFloat mTextBackgroundStrokeWidth = 0, mTextBackgroundPadding = 0;
    Ref<NSString> mArrowheadName;
    NSSize mArrowheadSize{0, 0};
    CGFloat mArrowheadAnchor = 0;
    CGFloat mRadius = 0;
};
