#include "Book/Elements/KRPageElementStyle.h"

#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElementStyle.h"

#include "platform/Foundation/NSArray.h"

#include <cmath>

KR_DEFINE_CLASS(KRPageElementStyle, NSObject)

using namespace kr::elements;

struct KRPageElementStyleCoding {
    using S = KRPageElementStyle;
    enum Kind { Color, Text, Float, Int };
    enum When { Set, NotOne, NotZero, Positive };
    struct Key {
        const char *key;
        Kind kind;
        When when;
        Ref<NSColor> S::*color;
        Ref<NSString> S::*text;
        CGFloat S::*number;
    };
    static Key color(const char *k, Ref<NSColor> S::*f) { return {k, Color, Set, f, nullptr, nullptr}; }
    static Key text(const char *k, Ref<NSString> S::*f) { return {k, Text, Set, nullptr, f, nullptr}; }
    static Key number(const char *k, CGFloat S::*f, When w) { return {k, Float, w, nullptr, nullptr, f}; }

    // The keys after the fill texture and gradient block, in order; the
    // shadow offset, glow and arrowhead size have rules of their own.
    static const std::vector<Key> &strokeKeys() {
        static const std::vector<Key> keys = {
            color("StrokeColor", &S::mStrokeColor),
            number("StrokeWidth", &S::mStrokeWidth, NotOne),
            color("OuterStrokeColor", &S::mOuterStrokeColor),
            number("OuterStrokeWidth", &S::mOuterStrokeWidth, NotOne),
            color("InnerStrokeColor", &S::mInnerStrokeColor),
            number("InnerStrokeWidth", &S::mInnerStrokeWidth, NotOne),
            color("DropShadowColor", &S::mDropShadowColor),
            number("DropShadowBlur", &S::mDropShadowBlur, NotZero),
        };
        return keys;
    }
    static const std::vector<Key> &labelKeys() {
        static const std::vector<Key> keys = {
            color("TextColor", &S::mTextColor),
            color("TextStrokeColor", &S::mTextStrokeColor),
            number("TextStrokeWidth", &S::mTextStrokeWidth, NotZero),
            color("TextBackgroundColor", &S::mTextBackgroundColor),
            color("TextBackgroundStrokeColor", &S::mTextBackgroundStrokeColor),
            number("TextBackgroundStrokeWidth", &S::mTextBackgroundStrokeWidth, NotZero),
            number("TextBackgroundPadding", &S::mTextBackgroundPadding, NotZero),
            text("ArrowheadImage", &S::mArrowheadName),
        };
        return keys;
    }
    static const std::vector<Key> &tailKeys() {
        static const std::vector<Key> keys = {number("ArrowheadAnchor", &S::mArrowheadAnchor, Positive),
                                              number("Radius", &S::mRadius, Positive)};
        return keys;
    }

    static void read(S &s, const Ref<NSDictionary> &d, const std::vector<Key> &keys) {
        for (const auto &k : keys) {
            if (k.kind == Color) {
                if (auto c = colorValue(d, k.key)) s.*k.color = c;
            } else if (k.kind == Text) {
                if (auto t = stringValue(d, k.key)) s.*k.text = t;
            } else if (auto v = floatValue(d, k.key)) {
                s.*k.number = *v;
            }
        }
    }
    static bool due(When when, CGFloat v) {
        switch (when) {
        case NotOne: return v != 1;
        case NotZero: return v != 0;
        case Positive: return v > 0;
        default: return true;
        }
    }
    static void write(const S &s, const Ref<NSMutableDictionary> &d, const std::vector<Key> &keys) {
        for (const auto &k : keys) {
            if (k.kind == Color) {
                if (s.*k.color) setColor(d, k.key, s.*k.color);
            } else if (k.kind == Text) {
                if (s.*k.text) setString(d, k.key, s.*k.text);
            } else if (due(k.when, s.*k.number)) {
                setFloat(d, k.key, s.*k.number);
            }
        }
    }
    static std::optional<NSSize> bothNumbers(const Ref<NSDictionary> &d, const char *w, const char *h) {
        auto width = floatValue(d, w), height = floatValue(d, h);
        if (!width || !height) return std::nullopt;
        return NSSize{*width, *height};
    }
    static void writeSize(const Ref<NSMutableDictionary> &d, const char *w, const char *h, NSSize s) {
        if (s.width == 0 && s.height == 0) return;
        setFloat(d, w, s.width);
        setFloat(d, h, s.height);
    }
    // "w,h" with exactly two parts; anything else leaves the offset as it is.
    static std::optional<NSSize> offset(const Ref<NSDictionary> &d) {
        auto text = stringValue(d, "DropShadowOffset");
        if (!text) return std::nullopt;
        auto parts = text->componentsSeparatedByString(","_ns);
        if (parts->count() != 2) return std::nullopt;
        double w = kr_cast<NSString>(parts->objectAtIndex(0))->doubleValue();
        double h = kr_cast<NSString>(parts->objectAtIndex(1))->doubleValue();
        if (!std::isfinite(float(w)) || !std::isfinite(float(h))) return std::nullopt;
        return NSSize{CGFloat(w), CGFloat(h)};
    }
};

Ref<KRPageElementStyle> KRPageElementStyle::styleWithDictionary(const Ref<NSDictionary> &dict,
                                                                KRPageElementPage *page) {
    auto style = makeRef<KRPageElementStyle>();
    style->initWithDictionary(dict, page);
    return style;
}

void KRPageElementStyle::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    takeValuesFromDictionary(dict ? dict : NSDictionary::dictionary(), page);
}

void KRPageElementStyle::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *) {
    using C = KRPageElementStyleCoding;
    if (auto c = colorValue(d, "FillColor")) mFillColor = c;
    if (auto t = stringValue(d, "FillTexture")) mFillTexture = t;
    if (auto s = C::bothNumbers(d, "FillTextureTileWidth", "FillTextureTileHeight")) mFillTextureTileSize = *s;
    mFillTextureAlpha = floatValue(d, "FillTextureAlpha").value_or(1);
    if (auto t = stringValue(d, "FillTextureBlendMode")) mFillTextureBlendMode = t;
    if (auto c = colorValue(d, "StartingGradientColor")) mStartingGradientColor = c;
    if (auto c = colorValue(d, "EndingGradientColor")) mEndingGradientColor = c;
    C::read(*this, d, C::strokeKeys());
    if (auto o = C::offset(d)) mDropShadowOffset = *o;
    if (auto c = colorValue(d, "InnerGlowColor")) mInnerGlowColor = c;
    if (auto b = floatValue(d, "InnerGlowBlur")) mInnerGlowBlur = *b;
    if (auto n = intValue(d, "InnerGlowSteps")) setInnerGlowSteps(*n);
    auto name = stringValue(d, "TextStyle");
    if (name && name->length() > 0) {
        mTextStyleName = name;
        mTextStyle = nullptr;
    }
    C::read(*this, d, C::labelKeys());
    if (auto s = C::bothNumbers(d, "ArrowheadWidth", "ArrowheadHeight")) mArrowheadSize = *s;
    C::read(*this, d, C::tailKeys());
}

void KRPageElementStyle::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    using C = KRPageElementStyleCoding;
    if (mFillColor) setColor(d, "FillColor", mFillColor);
    if (mFillTexture) setString(d, "FillTexture", mFillTexture);
    C::writeSize(d, "FillTextureTileWidth", "FillTextureTileHeight", mFillTextureTileSize);
    if (mFillTextureAlpha != 1) setFloat(d, "FillTextureAlpha", mFillTextureAlpha);
    if (mFillTextureBlendMode) setString(d, "FillTextureBlendMode", mFillTextureBlendMode);
    if (mStartingGradientColor) setColor(d, "StartingGradientColor", mStartingGradientColor);
    if (mEndingGradientColor) setColor(d, "EndingGradientColor", mEndingGradientColor);
    C::write(*this, d, C::strokeKeys());
    if (mDropShadowOffset.width != 0 || mDropShadowOffset.height != 0)
        setPair(d, "DropShadowOffset", {mDropShadowOffset.width, mDropShadowOffset.height});
    if (mInnerGlowColor) setColor(d, "InnerGlowColor", mInnerGlowColor);
    if (mInnerGlowBlur != 0) {
        setFloat(d, "InnerGlowBlur", mInnerGlowBlur);
        setInt(d, "InnerGlowSteps", mInnerGlowSteps);
    }
    if (mTextStyleName) setString(d, "TextStyle", mTextStyleName);
    C::write(*this, d, C::labelKeys());
    C::writeSize(d, "ArrowheadWidth", "ArrowheadHeight", mArrowheadSize);
    C::write(*this, d, C::tailKeys());
}

Ref<NSString> KRPageElementStyle::description() const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    return d->description();
}

id KRPageElementStyle::textStyleForPageRef(KRPageElementPage *page) {
    if (!mTextStyle && mTextStyleName && page) mTextStyle = page->textStyleWithName(mTextStyleName);
    return mTextStyle;
}

void KRPageElementStyle::setTextStyle(KRTextElementStyle *style) {
    mTextStyle = id(style);
    mTextStyleName = style ? style->name() : nullptr;
}

// ---- Painting ----------------------------------------------------------------------------

namespace {

void setFill(CGContextRef c, const Ref<NSColor> &color, CGFloat alphaFactor = 1) {
    CGContextSetRGBFillColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(),
                             color->alphaComponent() * alphaFactor);
}

void setStroke(CGContextRef c, const Ref<NSColor> &color, CGFloat alphaFactor = 1) {
    CGContextSetRGBStrokeColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(),
                               color->alphaComponent() * alphaFactor);
}

void fillPath(CGContextRef c, CGPathRef path) {
    CGContextAddPath(c, path);
    CGContextFillPath(c);
}

void strokePath(CGContextRef c, CGPathRef path, CGFloat width) {
    CGContextSetLineWidth(c, width);
    CGContextAddPath(c, path);
    CGContextStrokePath(c);
}

void clipTo(CGContextRef c, CGPathRef path) {
    CGContextAddPath(c, path);
    CGContextClip(c);
}

}  // namespace

void KRPageElementStyle::drawFoundationForPath(CGPathRef path, CGContextRef c, const KRPageElement *,
                                               CGFloat s, NSPoint, bool closedPath, bool lowRes) const {
    if (lowRes) return;
    CGPathRef copy = CGPathCreateCopy(path);
    if (closedPath && mDropShadowColor) {
        CGColorRef shadow = CGColorCreateGenericRGB(mDropShadowColor->redComponent(), mDropShadowColor->greenComponent(),
                                                    mDropShadowColor->blueComponent(), mDropShadowColor->alphaComponent());
        CGContextSetShadowWithColor(c, CGSizeMake(0, 0), s * mDropShadowBlur, shadow);
        setFill(c, mDropShadowColor);
        fillPath(c, copy);
        CGContextSetShadowWithColor(c, CGSizeMake(0, 0), 0, nullptr);
        CGColorRelease(shadow);
    }
    if (mOuterStrokeColor) {
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        setStroke(c, mOuterStrokeColor);
        strokePath(c, copy, 2 * mOuterStrokeWidth * s);
    }
    CGPathRelease(copy);
}

void KRPageElementStyle::drawPath(CGPathRef path, NSRect, CGContextRef c, const KRPageElement *element,
                                  bool includeFoundation, CGFloat s, NSPoint tileOrigin, bool closedPath,
                                  bool lowRes) const {
    if (includeFoundation) drawFoundationForPath(path, c, element, s, tileOrigin, closedPath, lowRes);
    if (closedPath && mFillColor) {
        setFill(c, mFillColor);
        fillPath(c, path);
    }
    if (closedPath && mFillTexture && !lowRes) fillTextureInPath(path, c, element, s, tileOrigin);
    if (closedPath && mStartingGradientColor && mEndingGradientColor) drawGradientInPath(path, c);
    if (closedPath && mInnerGlowColor && !lowRes) drawInnerGlowInPath(path, c, s);
    if (mInnerStrokeColor) {
        CGContextSaveGState(c);
        clipTo(c, path);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        setStroke(c, mInnerStrokeColor);
        strokePath(c, path, 2 * s * mInnerStrokeWidth);
        CGContextRestoreGState(c);
    }
    if (mStrokeColor) {
        setStroke(c, mStrokeColor);
        strokePath(c, path, mStrokeWidth * mStrokeScale * s);
    }
}

void KRPageElementStyle::fillTextureInPath(CGPathRef path, CGContextRef c, const KRPageElement *element, CGFloat s,
                                           NSPoint tileOrigin) const {
    KRPageElementPage *page = element ? element->parent() : nullptr;
    if (!page) return;
    NSSize tile = mFillTextureTileSize.width != 0 && mFillTextureTileSize.height != 0 ? mFillTextureTileSize
                                                                                      : NSSize{100, 100};
    NSRect d = element->drawingRect(s);
    CGLayerRef layer = page->layerForBackgroundTexture(mFillTexture, d.size, s, tile, c);
    if (!layer) return;
    CGContextSaveGState(c);
    CGContextSetAlpha(c, mFillTextureAlpha);
    clipTo(c, path);
    CGContextDrawLayerInRect(c, CGRectMake(tileOrigin.x, tileOrigin.y, d.size.width, d.size.height), layer);
    CGContextRestoreGState(c);
}

void KRPageElementStyle::drawGradientInPath(CGPathRef path, CGContextRef c) const {
    CGRect b = CGPathGetBoundingBox(path);
    const CGFloat components[8] = {
        mStartingGradientColor->redComponent(), mStartingGradientColor->greenComponent(),
        mStartingGradientColor->blueComponent(), mStartingGradientColor->alphaComponent(),
        mEndingGradientColor->redComponent(),   mEndingGradientColor->greenComponent(),
        mEndingGradientColor->blueComponent(),  mEndingGradientColor->alphaComponent()};
    const CGFloat locations[2] = {0, 1};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGGradientRef ramp = CGGradientCreateWithColorComponents(space, components, locations, 2);
    CGContextSaveGState(c);
    clipTo(c, path);
    CGContextSetCompositeOperation(c, 13);  // Multiply
    CGContextDrawLinearGradient(c, ramp, CGPointMake(b.origin.x, b.origin.y + b.size.height),
                                CGPointMake(b.origin.x, b.origin.y),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
    CGGradientRelease(ramp);
    CGColorSpaceRelease(space);
}

std::vector<KRGlowPass> KRPageElementStyle::innerGlowPasses(CGFloat width, CGFloat s) const {
    const int n = mInnerGlowSteps < 1 ? kDefaultGlowSteps : mInnerGlowSteps;
    const CGFloat b = s * mInnerGlowBlur, step = b / n;
    if (!(1.5f * b < width)) return {{0, CGFloat(n / 2)}};
    std::vector<KRGlowPass> passes;
    for (int i = n; i >= 1; --i) passes.push_back({2 * step * i, 1.0f / i});
    return passes;
}

void KRPageElementStyle::drawInnerGlowInPath(CGPathRef path, CGContextRef c, CGFloat s) const {
    CGRect bounds = CGPathGetBoundingBox(path);
    CGContextSaveGState(c);
    clipTo(c, path);
    CGContextSetLineJoin(c, kCGLineJoinRound);
    for (const KRGlowPass &pass : innerGlowPasses(bounds.size.width, s)) {
        if (pass.lineWidth == 0) {
            setFill(c, mInnerGlowColor, pass.alphaFactor);
            fillPath(c, path);
        } else {
            setStroke(c, mInnerGlowColor, pass.alphaFactor);
            strokePath(c, path, pass.lineWidth);
        }
    }
    CGContextRestoreGState(c);
}
