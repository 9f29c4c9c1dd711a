// How the base element draws its frame: fills, bevel-gap ring, gradient,
// inner shadow, border and bevels, the reflection, the selection frame and
// the element outline.
#include "Book/Elements/KRPageElement.h"

#include "Book/Elements/KRElementPainting.h"

#include "platform/Graphics/KRPixelBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kPi = 3.14159265358979323846f;
constexpr CGFloat kReflectionShare = 0.45f;
constexpr CGFloat kSelectionBlue[4] = {0.24f, 0.47f, 0.84f, 1};

void setFill(CGContextRef c, const Ref<NSColor> &color) {
    CGContextSetRGBFillColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(),
                             color->alphaComponent());
}

// Sets a composite operation unless it is -1 ("no change"); answers the one to restore.
int setOperation(CGContextRef c, int operation) {
    int previous = CGContextGetCompositeOperation(c);
    if (operation != -1) CGContextSetCompositeOperation(c, operation);
    return previous;
}

void addShape(CGContextRef c, NSRect r, bool oval) {
    if (oval)
        CGContextAddEllipseInRect(c, r);
    else
        CGContextAddRect(c, r);
}

int orSourceOver(int mode) { return mode == -1 ? 2 : mode; }

Ref<NSColor> orDefault(const Ref<NSColor> &c, CGFloat r, CGFloat g, CGFloat b) {
    return c ? c : NSColor::colorWithDeviceRed(r, g, b, 1);
}

void fillQuad(CGContextRef c, const NSPoint (&q)[4], const Ref<NSColor> &color, int mode) {
    setOperation(c, mode);
    setFill(c, color);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, q[0].x, q[0].y);
    for (int i = 1; i < 4; ++i) CGContextAddLineToPoint(c, q[i].x, q[i].y);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

// The ring of an oval bevel: shaded from the top colour down to the bottom one
// when both are the element's own (mirrored for reflected gradients), else the top colour.
void drawOvalBevel(CGContextRef c, NSRect q, CGFloat t, const KRBevelSides &sides, bool shaded, bool mirrored) {
    const NSRect outer = NSInsetRect(q, -t, -t);
    CGContextSaveGState(c);
    CGContextAddEllipseInRect(c, outer);
    CGContextAddEllipseInRect(c, q);
    if (!shaded) {
        setFill(c, sides.top);
        CGContextEOFillPath(c);
        CGContextRestoreGState(c);
        return;
    }
    CGContextEOClip(c);
    CGFloat stops[12];
    for (int i = 0; i < 2; ++i) {
        const Ref<NSColor> &col = i == 0 ? sides.top : sides.bottom;
        const CGFloat v[4] = {col->redComponent(), col->greenComponent(), col->blueComponent(), col->alphaComponent()};
        for (int k = 0; k < 4; ++k) stops[4 * i + k] = v[k];
    }
    for (int k = 0; k < 4; ++k) stops[8 + k] = stops[k];
    const CGFloat locations[3] = {0, mirrored ? 0.5f : 1, 1};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGGradientRef ramp = CGGradientCreateWithColorComponents(space, stops, locations, mirrored ? 3 : 2);
    CGContextDrawLinearGradient(c, ramp, CGPointMake(outer.origin.x, outer.origin.y + outer.size.height),
                                CGPointMake(outer.origin.x, outer.origin.y),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGGradientRelease(ramp);
    CGColorSpaceRelease(space);
    CGContextRestoreGState(c);
}

// The bevel around q: quadrilaterals for rectangles, a ring for ovals.
void drawBevel(CGContextRef c, NSRect q, CGFloat t, KRBevelSides sides, bool oval, bool mirrored) {
    const bool shaded = sides.top && sides.bottom;
    sides = KRBevelSidesWithDefaults(sides);
    if (oval) return drawOvalBevel(c, q, t, sides, shaded, mirrored);
    int previous = CGContextGetCompositeOperation(c);
    sides.leftMode = orSourceOver(sides.leftMode);
    sides.rightMode = orSourceOver(sides.rightMode);
    sides.topMode = orSourceOver(sides.topMode);
    sides.bottomMode = orSourceOver(sides.bottomMode);
    KRFillBevelQuads(c, q, t, sides);
    CGContextSetCompositeOperation(c, previous);
}

// One corner arc of an outline: convex around the inset centre, else scooped around the corner point.
struct CornerArc {
    NSPoint corner;
    CGFloat radius, convex;
    int dx, dy;                     // direction from the corner into the element
    CGFloat convexStart, convexEnd; // counter-clockwise
    CGFloat scoopStart, scoopEnd;   // clockwise
};

void addCorner(CGMutablePathRef path, const CornerArc &a) {
    if (a.convex != 0)
        CGPathAddArc(path, nullptr, a.corner.x + a.dx * a.convex, a.corner.y + a.dy * a.convex, a.convex,
                     a.convexStart, a.convexEnd, false);
    else
        CGPathAddArc(path, nullptr, a.corner.x, a.corner.y, std::fabs(a.radius), a.scoopStart, a.scoopEnd, true);
}

std::array<CornerArc, 4> cornerArcs(const KRPageElementCorners &k) {
    return {{{k.lowerLeft, k.lowerLeftRadius, k.lowerLeftConvexRadius, 1, 1, kPi, 1.5f * kPi, kPi / 2, 0},
             {k.lowerRight, k.lowerRightRadius, k.lowerRightConvexRadius, -1, 1, 1.5f * kPi, 0, kPi, kPi / 2},
             {k.upperRight, k.upperRightRadius, k.upperRightConvexRadius, -1, -1, 0, kPi / 2, 1.5f * kPi, kPi},
             {k.upperLeft, k.upperLeftRadius, k.upperLeftConvexRadius, 1, -1, kPi / 2, kPi, 0, 1.5f * kPi}}};
}

void strokeSegment(CGContextRef c, CGFloat width, NSPoint from, NSPoint to) {
    CGContextSetLineWidth(c, width);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, from.x, from.y);
    CGContextAddLineToPoint(c, to.x, to.y);
    CGContextStrokePath(c);
}

void strokeArcs(CGContextRef c, CGFloat width, const CornerArc &first, const CornerArc &second) {
    CGMutablePathRef path = CGPathCreateMutable();
    addCorner(path, first);
    addCorner(path, second);
    CGContextSetLineWidth(c, width);
    CGContextAddPath(c, path);
    CGContextStrokePath(c);
    CGPathRelease(path);
}


// One tile of a texture pattern: the image drawn into (0, 0, tile size).
struct TextureTile {
    CGImageRef image;
    NSSize tile;
};

void drawTile(void *info, CGContextRef c) {
    auto *tile = static_cast<TextureTile *>(info);
    CGContextDrawImage(c, CGRectMake(0, 0, tile->tile.width, tile->tile.height), tile->image);
}

void releaseTile(void *info) {
    auto *tile = static_cast<TextureTile *>(info);
    CGImageRelease(tile->image);
    delete tile;
}

// Sets a coloured pattern of the image (owned by the pattern from here on) as the fill.
void setTextureFill(CGContextRef c, CGImageRef image, NSSize tile, CGAffineTransform matrix) {
    static const CGPatternCallbacks callbacks = {0, drawTile, releaseTile};
    CGPatternRef pattern = CGPatternCreate(new TextureTile{image, tile}, CGRectMake(0, 0, tile.width, tile.height),
                                           matrix, tile.width, tile.height, kCGPatternTilingNoDistortion, true,
                                           &callbacks);
    CGColorSpaceRef space = CGColorSpaceCreatePattern(nullptr);
    CGContextSetFillColorSpace(c, space);
    const CGFloat alpha = 1;
    CGContextSetFillPattern(c, pattern, &alpha);
    CGColorSpaceRelease(space);
    CGPatternRelease(pattern);
}

}  // namespace

KRBevelSides KRBevelSidesWithDefaults(KRBevelSides in) {
    in.left = orDefault(in.left, 0.886f, 0.862f, 0.839f);
    in.right = in.right ? in.right : in.left;
    in.top = orDefault(in.top, 0.898f, 0.89f, 0.894f);
    in.bottom = orDefault(in.bottom, 0.945f, 0.917f, 0.902f);
    return in;
}

void KRFillBevelQuads(CGContextRef c, NSRect q, CGFloat t, const KRBevelSides &sides) {
    const CGFloat px = q.origin.x, py = q.origin.y, w = q.size.width, h = q.size.height;
    const NSPoint left[4] = {{px - t, py - t}, {px - t, py + h + t}, {px, py + h}, {px, py}};
    const NSPoint right[4] = {{px + w, py}, {px + w, py + h}, {px + w + t, py + h + t}, {px + w + t, py - t}};
    const NSPoint top[4] = {{px, py + h}, {px - t, py + h + t}, {px + w + t, py + h + t}, {px + w, py + h}};
    const NSPoint bottom[4] = {{px - t, py - t}, {px, py}, {px + w, py}, {px + w + t, py - t}};
    fillQuad(c, left, sides.left, sides.leftMode);
    fillQuad(c, right, sides.right, sides.rightMode);
    fillQuad(c, top, sides.top, sides.topMode);
    fillQuad(c, bottom, sides.bottom, sides.bottomMode);
}

// ---- Derived answers ---------------------------------------------------------------------

CGFloat KRPageElement::frameAspectRatio() const {
    NSRect r = drawingRect(1);
    return r.size.width / r.size.height;
}

bool KRPageElement::dropShadowIsWarped() const {
    for (NSPoint p : {mShadowLowerLeftOffset, mShadowLowerRightOffset, mShadowUpperLeftOffset, mShadowUpperRightOffset})
        if (p.x != 0 || p.y != 0) return true;
    return mShadowLowerLeftRadius != 0 || mShadowLowerRightRadius != 0 || mShadowUpperLeftRadius != 0 ||
           mShadowUpperRightRadius != 0;
}

bool KRPageElement::shouldClipRadiusAroundElement() const { return !(mParent && mParent->isCutSheetProduct()); }

std::array<CGFloat, 4> KRPageElement::borderWidthsForDrawingSize(NSSize drawn, CGFloat s) const {
    const CGFloat larger = std::max(drawn.width, drawn.height);
    auto edge = [&](CGFloat factor, CGFloat width) { return factor > 0 ? factor / 100 * larger : s * width; };
    return {edge(mLeftBorderFactor, mLeftBorderWidth), edge(mRightBorderFactor, mRightBorderWidth),
            edge(mTopBorderFactor, mTopBorderWidth), edge(mBottomBorderFactor, mBottomBorderWidth)};
}

// ---- Shadows -----------------------------------------------------------------------------

void KRPageElement::enableShadowInContext(CGContextRef c, CGFloat s, CGFloat displacement) {
    if (mAlpha < 0.01f) return;
    if (!mShadowColorRef)
        mShadowColorRef = mShadowColor ? CGColorCreateGenericRGB(mShadowColor->redComponent(),
                                                                 mShadowColor->greenComponent(),
                                                                 mShadowColor->blueComponent(),
                                                                 mShadowColor->alphaComponent())
                                       : CGColorCreateGenericRGB(0, 0, 0, 0.25f);
    CGSize offset = displacement == 0 ? CGSizeMake(s * mShadowOffset.x, s * mShadowOffset.y)
                                      : CGSizeMake(displacement, 0);
    CGContextSetShadowWithColor(c, offset, s * mShadowBlur, mShadowColorRef);
}

void KRPageElement::disableShadowInContext(CGContextRef c) const {
    CGContextSetShadowWithColor(c, CGSizeMake(0, 0), 0, nullptr);
}

// ---- Outline -----------------------------------------------------------------------------

CGMutablePathRef KRPageElement::clippingPath(CGFloat s, NSRect b) const {
    CGMutablePathRef path = CGPathCreateMutable();
    KRPageElementCorners k = elementCornersAtScale(s, b);
    if (isOval()) {
        CGPathAddEllipseInRect(path, nullptr,
                               NSInsetRect(b, k.lowerLeft.x - b.origin.x, k.lowerLeft.y - b.origin.y));
    } else if (isEquilateralPolygon()) {
        const int n = equilateralSides();
        const double rho = std::min(b.size.width, b.size.height) / 2, step = 2 * M_PI / n;
        const double first = n % 2 ? (M_PI / 2 - step) : 0;
        for (int i = 0; i < std::abs(n); ++i) {
            const double a = first + i * step;
            const CGFloat x = CGFloat(rho * std::cos(a)), y = CGFloat(rho * std::sin(a));
            if (i == 0)
                CGPathMoveToPoint(path, nullptr, x, y);
            else
                CGPathAddLineToPoint(path, nullptr, x, y);
        }
        CGPathCloseSubpath(path);
    } else if (!k.isShaped) {
        CGPathAddRect(path, nullptr, b);
    } else {
        for (const CornerArc &arc : cornerArcs(k)) addCorner(path, arc);
        CGPathCloseSubpath(path);
    }
    return path;
}

// ---- Entries -----------------------------------------------------------------------------

void KRPageElement::fillPageContext(CGContextRef c, const id &, NSPoint p, CGFloat alpha, CGFloat s, bool,
                                    int resolution) {
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, p.x, p.y);
    drawOwnPathInContext(c, alpha, s);
    CGContextRestoreGState(c);
    const CGFloat savedAlpha = mAlpha;
    mAlpha *= alpha;
    NSRect drawn = drawingRect(s);
    CGContextRef bitmap = mReflect && !hasEmptyHole()
                              ? KRCreateCheckedBitmapContext(drawn.size.width, drawn.size.height)
                              : nullptr;
    if (bitmap) {
        // The element upside down under itself, fading from half its strength to nothing over r.
        const CGFloat r = kReflectionShare * drawn.size.height;
        fillElementContext(bitmap, alpha, s, resolution);
        const size_t width = CGBitmapContextGetWidth(bitmap), height = CGBitmapContextGetHeight(bitmap);
        auto *pixels = static_cast<uint8_t *>(CGBitmapContextGetData(bitmap));
        const size_t row = CGBitmapContextGetBytesPerRow(bitmap);
        // Drawn upside down, the bottom row (last in memory) lands next to the element.
        for (size_t y = 0; y < height; ++y) {
            const CGFloat below = CGFloat(height - 1 - y) + 0.5f;
            const CGFloat mask = below < r ? 0.5f * (1 - below / r) : 0;
            for (size_t i = 0; i < width * 4; ++i) pixels[y * row + i] = uint8_t(pixels[y * row + i] * mask + 0.5f);
        }
        CGImageRef image = CGBitmapContextCreateImage(bitmap);
        CGContextSaveGState(c);
        CGContextSetCompositeOperation(c, CGContextGetCompositeOperation(c) == 5 ? 5 : 2);
        CGContextSetAlpha(c, mAlpha);
        CGContextTranslateCTM(c, p.x, p.y);
        CGContextScaleCTM(c, 1, -1);
        CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
        CGContextRestoreGState(c);
        CGImageRelease(image);
        CGContextRelease(bitmap);
    }
    drawStrokeAndFillInContext(c, p, s, alpha, resolution);
    mAlpha = savedAlpha;
}

void KRPageElement::fillElementContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    drawOwnPathInContext(c, alpha, s);
    drawStrokeAndFillInContext(c, {0, 0}, s, alpha, resolution);
}

void KRPageElement::drawStrokeAndFillInContext(CGContextRef c, NSPoint p, CGFloat s, CGFloat alpha, int resolution) {
    drawFillInContext(c, p, s, alpha, resolution);
    drawStrokeInContext(c, p, s, alpha);
}

void KRPageElement::drawFillInContext(CGContextRef c, NSPoint p, CGFloat s, CGFloat, int resolution) {
    const NSRect r{p, drawingRect(s).size};
    const bool oval = isOval();
    CGContextSaveGState(c);
    if (shouldClipRadiusAroundElement() &&
        (mULCornerRadius != 0 || mURCornerRadius != 0 || mLLCornerRadius != 0 || mLRCornerRadius != 0)) {
        CGMutablePathRef clip = clippingPath(s, r);
        CGContextAddPath(c, clip);
        CGContextClip(c);
        CGPathRelease(clip);
    }
    if (mFillColor) {
        CGContextSaveGState(c);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        setFill(c, mFillColor);
        addShape(c, r, oval);
        CGContextFillPath(c);
        CGContextRestoreGState(c);
    }
    if (mFillTexture && mParent) {
        CGContextSaveGState(c);
        int previous = setOperation(c, fillTextureBlendMode());
        if (resolution != 0 && (mParent->isCutSheetProduct() || mParent->usesPreciseTiling()))
            _patternWithLayersFillInContext(c, p, s, r);
        else
            _cgPatternFillInContext(c, p, s, r);
        CGContextSetCompositeOperation(c, previous);
        CGContextRestoreGState(c);
    }
    if (mFillTextureColor) {
        int previous = setOperation(c, fillTextureColorBlendMode());
        setFill(c, mFillTextureColor);
        addShape(c, r, oval);
        CGContextFillPath(c);
        CGContextSetCompositeOperation(c, previous);
    }
    const NSRect inner = NSInsetRect(r, -s * mBevelThickness, -s * mBevelThickness);
    const NSRect outer = NSInsetRect(inner, -s * mOuterBevelGap, -s * mOuterBevelGap);
    auto ring = [&] {
        addShape(c, outer, oval);
        addShape(c, inner, oval);
    };
    if (mBevelGapFillColor) {
        setFill(c, mBevelGapFillColor);
        ring();
        CGContextEOFillPath(c);
    }
    CGImageRef gapImage = mBevelGapFillTexture && mParent
                              ? mParent->copyImageResource(mBevelGapFillTexture, mBevelGapFillTextureTileSize, false)
                              : nullptr;
    if (gapImage) {
        const NSSize tile = mBevelGapFillTextureTileSize.width != 0 && mBevelGapFillTextureTileSize.height != 0
                                ? NSSize{mBevelGapFillTextureTileSize.width * s, mBevelGapFillTextureTileSize.height * s}
                                : NSSize{100 * s, 100 * s};
        CGContextSaveGState(c);
        CGContextSetPatternPhase(c, CGSizeMake(0, 0));
        setTextureFill(c, gapImage, tile, CGAffineTransformIdentity);
        CGContextSetAlpha(c, bevelGapFillTextureAlpha());
        setOperation(c, bevelGapFillTextureBlendMode());
        ring();
        CGContextEOFillPath(c);
        CGContextRestoreGState(c);
    }
    for (const auto &[color, mode] : {std::pair{mBevelGapFillTextureColor, bevelGapFillTextureColorBlendMode()}}) {
        if (!color) continue;
        int previous = setOperation(c, mode);
        setFill(c, color);
        addShape(c, outer, oval);
        addShape(c, inner, oval);
        CGContextEOFillPath(c);
        CGContextSetCompositeOperation(c, previous);
    }
    CGContextRestoreGState(c);
}

NSSize KRPageElement::textureTileSize(CGFloat s, bool scaled) const {
    NSSize tile = mFillTextureTileSize;
    if (tile.width == 0 || tile.height == 0)
        tile = scaled ? NSSize{100 * s, 100 * s} : NSSize{100, 100};
    else if (scaled)
        tile = {std::floor(s * tile.width), std::floor(s * tile.height)};
    if (rotateToFit()) std::swap(tile.width, tile.height);
    return tile;
}

void KRPageElement::_cgPatternFillInContext(CGContextRef c, NSPoint, CGFloat s, NSRect d) {
    const NSSize tile = textureTileSize(s, true);
    if (!(tile.width >= 1) || !(tile.height >= 1)) return;
    CGImageRef image = mParent->copyImageResource(mFillTexture, mFixLowResFillTexture ? tile : mFillTextureTileSize, false);
    if (!image) return;
    const CGPoint phase = CGPointApplyAffineTransform(
        CGPointMake(d.origin.x + s * mFillTexturePhaseOffset.x, d.origin.y + s * mFillTexturePhaseOffset.y),
        CGContextGetCTM(c));
    CGContextSetPatternPhase(c, CGSizeMake(phase.x, phase.y));
    CGAffineTransform matrix = rotateToFit() ? CGAffineTransformMakeRotation(kPi / 2) : CGAffineTransformIdentity;
    setTextureFill(c, image, tile, matrix);
    CGContextSetAlpha(c, fillTextureAlpha());
    addShape(c, d, isOval());
    CGContextFillPath(c);
}

void KRPageElement::_patternWithLayersFillInContext(CGContextRef c, NSPoint, CGFloat s, NSRect d) {
    CGLayerRef layer = mParent->layerForBackgroundTexture(mFillTexture, d.size, s, textureTileSize(s, false), c);
    if (!layer) return;
    if (isOval()) {
        CGContextAddEllipseInRect(c, d);
        CGContextClip(c);
    }
    CGContextSetAlpha(c, fillTextureAlpha());
    CGContextDrawLayerInRect(c, d, layer);
}

void KRPageElement::drawStrokeInContext(CGContextRef c, NSPoint p, CGFloat s, CGFloat) {
    const NSSize drawn = drawingRect(s).size;
    const auto [L, R, T, B] = borderWidthsForDrawingSize(drawn, s);
    const NSRect S = mBorderGap == 0
                         ? NSRect{{p.x + L / 2, p.y + B / 2}, {drawn.width - L / 2 - R / 2, drawn.height - B / 2 - T / 2}}
                         : NSRect{p, drawn};
    const NSRect Q{p, S.size};
    const bool oval = isOval();
    auto clipToOutline = [&](NSRect bounds) {
        CGMutablePathRef outline = clippingPath(s, bounds);
        CGContextAddPath(c, outline);
        CGContextClip(c);
        CGPathRelease(outline);
    };

    if (mGradientType >= 1 && mGradientType <= 3) {
        auto component = [](const Ref<NSColor> &col, int i) -> CGFloat {
            if (!col) return 0;
            const CGFloat v[4] = {col->redComponent(), col->greenComponent(), col->blueComponent(),
                                  col->alphaComponent()};
            return v[i];
        };
        CGFloat stops[12];
        for (int i = 0; i < 4; ++i) {
            stops[i] = stops[8 + i] = component(mGradientStartColor, i);
            stops[4 + i] = component(mGradientEndColor, i);
        }
        const bool mirrored = mGradientType == 2;
        const CGFloat locations[3] = {0, mirrored ? 0.5f : 1, 1};
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGGradientRef ramp = CGGradientCreateWithColorComponents(space, stops, locations, mirrored ? 3 : 2);
        NSPoint start{p.x + s * mGradientStartPoint.x, p.y + s * mGradientStartPoint.y};
        NSPoint end{p.x + s * mGradientEndPoint.x, p.y + s * mGradientEndPoint.y};
        const unsigned extend = kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation;
        CGContextSaveGState(c);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        clipToOutline(S);
        if (mGradientType == 3) {
            CGContextDrawRadialGradient(c, ramp, start, s * mGradientStartRadius, end, s * mGradientEndRadius, extend);
        } else {
            if (rotateToFit()) {
                const CGFloat a = frameAspectRatio();
                start = {drawn.width - start.y * a, start.x / a};
                end = {drawn.width - end.y * a, end.x / a};
            }
            CGContextDrawLinearGradient(c, ramp, start, end, extend);
        }
        CGContextRestoreGState(c);
        CGGradientRelease(ramp);
        CGColorSpaceRelease(space);
    }

    if (hasInnerShadow()) {
        auto pass = [&](NSRect q) {
            CGContextSaveGState(c);
            const NSRect choked = NSInsetRect(q, s * mShadowChoke.width, s * mShadowChoke.height);
            enableShadowInContext(c, s, 0);
            setFill(c, mShadowColor ? mShadowColor : NSColor::colorWithDeviceRed(0, 0, 0, 0.25f));
            CGContextSetCompositeOperation(c, 16);  // Darken
            addShape(c, NSInsetRect(q, -0.001f, -0.001f), oval);
            CGContextClip(c);
            CGContextAddRect(c, NSInsetRect(q, -50 * s, -50 * s));
            addShape(c, choked, oval);
            CGContextEOFillPath(c);
            disableShadowInContext(c);
            CGContextRestoreGState(c);
        };
        pass(Q);
        const CGFloat d = s * mOuterBevelGap + s * mBevelThickness;
        if (mOuterBevelGap > 0) pass(NSInsetRect(Q, -d, -d));
    }

    if (mBorderColor) {
        CGContextSaveGState(c);
        const int mode = borderBlendMode();
        setOperation(c, mode);
        const NSRect O = NSInsetRect(S, -s * mBorderGap, -s * mBorderGap);
        CGContextSetAlpha(c, mBorderColor->alphaComponent());
        CGContextSetRGBStrokeColor(c, mBorderColor->redComponent(), mBorderColor->greenComponent(),
                                   mBorderColor->blueComponent(), 1);
        // Every stroke lies within its width of the border's rectangle.
        const CGFloat reach = std::max({L, R, T, B}) + 1;
        CGContextBeginTransparencyLayerWithRect(c, NSInsetRect(NSUnionRect(S, O), -reach, -reach), nullptr);
        const KRPageElementCorners k = elementCornersAtScale(s, mBorderGap != 0 ? O : S);
        if (oval) {
            CGContextSetLineWidth(c, T);
            CGContextAddEllipseInRect(c, O);
            CGContextStrokePath(c);
        } else if (!k.isShaped) {
            const bool opaque = mBorderColor->alphaComponent() == 1 && (mode == -1 || mode == 1);
            const CGFloat aT = opaque ? T / 2 : 0, aB = opaque ? B / 2 : 0;
            if (T > 0)
                strokeSegment(c, T, {k.upperLeft.x - L / 2, k.upperLeft.y}, {k.upperRight.x + R / 2, k.upperRight.y});
            if (B > 0)
                strokeSegment(c, B, {k.lowerLeft.x - L / 2, k.lowerLeft.y}, {k.lowerRight.x + R / 2, k.lowerRight.y});
            if (L > 0)
                strokeSegment(c, L, {k.lowerLeft.x, k.lowerLeft.y + B / 2 - aB},
                              {k.upperLeft.x, k.upperLeft.y - T / 2 + aT});
            if (R > 0)
                strokeSegment(c, R, {k.lowerRight.x, k.lowerRight.y + B / 2 - aB},
                              {k.upperRight.x, k.upperRight.y - T / 2 + aT});
        } else {
            const auto arcs = cornerArcs(k);  // lower left, lower right, upper right, upper left
            if (T > 0) strokeArcs(c, T, arcs[2], arcs[3]);
            if (B > 0) strokeArcs(c, B, arcs[0], arcs[1]);
            if (L > 0)
                strokeSegment(c, L, {k.lowerLeft.x, k.lowerLeft.y + std::fabs(k.lowerLeftRadius) - B / 2},
                              {k.upperLeft.x, k.upperLeft.y - std::fabs(k.upperLeftRadius) + T / 2});
            if (R > 0)
                strokeSegment(c, R, {k.lowerRight.x, k.lowerRight.y + std::fabs(k.lowerRightRadius) - B / 2},
                              {k.upperRight.x, k.upperRight.y - std::fabs(k.upperRightRadius) + T / 2});
        }
        CGContextEndTransparencyLayer(c);
        CGContextRestoreGState(c);
    }

    if (mBevelThickness > 0) {
        disableShadowInContext(c);
        drawBevel(c, Q, s * mBevelThickness,
                  KRBevelSides{mLeftBevelColor, mRightBevelColor, mTopBevelColor, mBottomBevelColor,
                                mLeftBevelBlendMode, mRightBevelBlendMode, mTopBevelBlendMode, mBottomBevelBlendMode},
                  oval, mGradientType == 2);
    }
    if (mOuterBevelThickness > 0) {
        const CGFloat d = s * mBevelThickness + s * mOuterBevelGap;
        drawBevel(c, NSInsetRect(Q, -d, -d), s * mOuterBevelThickness,
                  KRBevelSides{mOuterLeftBevelColor, mOuterRightBevelColor, mOuterTopBevelColor,
                                mOuterBottomBevelColor, mOuterLeftBevelBlendMode, mOuterRightBevelBlendMode,
                                mOuterTopBevelBlendMode, mOuterBottomBevelBlendMode},
                  oval, mGradientType == 2);
    }
    if (isDropTargetHole()) {
        CGContextSaveGState(c);
        CGContextSetRGBStrokeColor(c, 1, 0.8f, 0, 1);
        CGContextSetLineWidth(c, 2);
        CGMutablePathRef outline = clippingPath(s, S);
        CGContextAddPath(c, outline);
        CGContextStrokePath(c);
        CGPathRelease(outline);
        CGContextRestoreGState(c);
    }
}

bool KRPageElement::isDropTargetHole() const {
    for (KRPageElementPage *page : {mParent, mSourceElement ? mSourceElement->parent() : nullptr})
        if (page && page->dropTargetHoleElement() == this) return true;
    return false;
}

// ---- Warped drop shadow ------------------------------------------------------------------

CGMutablePathRef KRPageElement::warpedShadowPath(NSPoint p, CGFloat s) const {
    const NSSize d = drawingRect(s).size;
    const CGFloat W = d.width, H = d.height, px = p.x, py = p.y;
    auto scaled = [s](NSPoint q) { return NSPoint{s * q.x, s * q.y}; };
    const NSPoint LL = scaled(mShadowLowerLeftOffset), LR = scaled(mShadowLowerRightOffset),
                  UL = scaled(mShadowUpperLeftOffset), UR = scaled(mShadowUpperRightOffset);
    const NSPoint left = scaled(mShadowLeftBend), right = scaled(mShadowRightBend), top = scaled(mShadowTopBend),
                  bottom = scaled(mShadowBottomBend);
    const CGFloat rLL = s * mShadowLowerLeftRadius, rLR = s * mShadowLowerRightRadius,
                  rUL = s * mShadowUpperLeftRadius, rUR = s * mShadowUpperRightRadius;
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathMoveToPoint(path, nullptr, px + LL.x, py + LL.y + rLL);
    CGPathAddQuadCurveToPoint(path, nullptr, px + left.x, py + H / 2 + left.y, px + UL.x, py + H + UL.y - rUL);
    CGPathAddArc(path, nullptr, px + UL.x + rUL, py + H + UL.y - rUL, rUL, kPi, kPi / 2, true);
    CGPathAddQuadCurveToPoint(path, nullptr, px + W / 2 + top.x, py + H + top.y, px + W + UR.x - rUR, py + H + UR.y);
    CGPathAddArc(path, nullptr, px + W + UR.x - rUR, py + H + UR.y - rUR, rUR, kPi / 2, 0, true);
    CGPathAddQuadCurveToPoint(path, nullptr, px + W + right.x, py + H / 2 + right.y, px + W + LR.x, py + LR.y + rLR);
    CGPathAddArc(path, nullptr, px + W + LR.x - rLR, py + LR.y + rLR, rLR, 0, 1.5f * kPi, true);
    CGPathAddQuadCurveToPoint(path, nullptr, px + W / 2 + bottom.x, py + bottom.y, px + LL.x + rLL, py + LL.y);
    CGPathAddArc(path, nullptr, px + LL.x + rLL, py + LL.y + rLL, rLL, 1.5f * kPi, kPi, true);
    return path;
}

void KRPageElement::drawShadowInContext(CGContextRef c, NSPoint p, CGFloat s) {
    if (mAlpha < 0.01f) return;
    CGContextSetCompositeOperation(c, 13);  // Multiply
    CGMutablePathRef path = warpedShadowPath(p, s);
    CGContextSetRGBFillColor(c, 0, 0, 0, 0.75f);
    CGContextAddPath(c, path);
    CGContextFillPath(c);
    CGPathRelease(path);
    if (mBlendMode != -1) CGContextSetCompositeOperation(c, mBlendMode);
}

// ---- Selection ---------------------------------------------------------------------------

void KRPageElement::drawSelectionInContext(CGContextRef c, NSPoint p, CGFloat s) const {
    const NSSize drawn = drawingRect(s).size;
    const NSRect F{{p.x - 6, p.y - 6}, {drawn.width + 12, drawn.height + 12}};
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], 1);
    CGContextSetRGBFillColor(c, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], 0.5f);
    CGContextSetLineWidth(c, 3);
    CGMutablePathRef frame = CGPathCreateMutable();
    if (isOval()) {
        CGPathAddEllipseInRect(frame, nullptr, NSInsetRect(F, -10, -10));
    } else {
        const CGFloat r = 10, x0 = F.origin.x, y0 = F.origin.y, x1 = x0 + F.size.width, y1 = y0 + F.size.height;
        CGPathAddArc(frame, nullptr, x0 + r, y0 + r, r, kPi, 1.5f * kPi, false);
        CGPathAddArc(frame, nullptr, x1 - r, y0 + r, r, 1.5f * kPi, 0, false);
        CGPathAddArc(frame, nullptr, x1 - r, y1 - r, r, 0, kPi / 2, false);
        CGPathAddArc(frame, nullptr, x0 + r, y1 - r, r, kPi / 2, kPi, false);
        CGPathCloseSubpath(frame);
    }
    CGContextAddPath(c, frame);
    CGContextFillPath(c);
    CGContextAddPath(c, frame);
    CGContextStrokePath(c);
    CGPathRelease(frame);
    const bool resize = resizeModeIsEnabled();
    if (resize || rotateModeIsEnabled()) {
        CGContextSetLineWidth(c, 1);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        for (int place = 0; place < 9; ++place) {
            const int fx = place % 3, fy = place / 3;  // 0, 1, 2 along each side
            if (fx == 1 && fy == 1) continue;          // the centre is no knob
            const bool corner = fx != 1 && fy != 1;
            if (!corner && !resize) continue;
            const NSPoint at{F.origin.x + F.size.width * fx / 2, F.origin.y + F.size.height * fy / 2};
            const CGRect square = CGRectMake(at.x - 4, at.y - 4, 8, 8);
            CGContextAddRect(c, square);
            CGContextFillPath(c);
            CGContextAddRect(c, square);
            CGContextStrokePath(c);
        }
    }
    CGContextRestoreGState(c);
}
