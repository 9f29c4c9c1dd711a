// Drawing a layer tree in software, as presented at one moment.
#include "platform/CoreAnimation/CALayer.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

namespace {
CGContextRef makeBitmap(CGRect bounds) {
    size_t w = static_cast<size_t>(std::ceil(std::clamp<CGFloat>(bounds.size.width, 1, 16384)));
    size_t h = static_cast<size_t>(std::ceil(std::clamp<CGFloat>(bounds.size.height, 1, 16384)));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    if (c) CGContextTranslateCTM(c, -bounds.origin.x, -bounds.origin.y);
    return c;
}

void addBoundsPath(CGContextRef c, CGRect r, CGFloat radius) {
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (radius <= 0) return CGContextAddRect(c, r);
    CGPathRef path = KRCreateRoundedRectPath(r, radius);
    CGContextAddPath(c, path);
    CGPathRelease(path);
}

// Where the contents image goes in the bounds for a gravity.
CGRect contentsRect(CGRect bounds, CGImageRef image, const Ref<NSString> &gravity) {
    CGFloat iw = static_cast<CGFloat>(CGImageGetWidth(image)), ih = static_cast<CGFloat>(CGImageGetHeight(image));
    std::string g = gravity ? gravity->UTF8String() : "resize";
    if (g == "resize" || iw <= 0 || ih <= 0) return bounds;
    CGFloat s = 1;
    if (g == "resizeAspect") s = std::min(bounds.size.width / iw, bounds.size.height / ih);
    CGSize size = {iw * s, ih * s};
    return CGRectMake(CGRectGetMidX(bounds) - size.width / 2, CGRectGetMidY(bounds) - size.height / 2, size.width,
                      size.height);
}
}  // namespace

void CALayer::setNeedsDisplay() {
    mNeedsDisplay = true;
    setNeedsRedraw();
}

void CALayer::displayIfNeeded() {
    if (mNeedsDisplay) display();
}

void CALayer::display() {
    mNeedsDisplay = false;
    if (auto *d = dynamic_cast<CALayerDelegate *>(mDelegate.get()))
        if (d->displayLayer(this)) return;
    CGRect b = mModel.bounds;
    if (b.size.width <= 0 || b.size.height <= 0) {
        mContents = nullptr;
        return;
    }
    CGContextRef c = makeBitmap(b);
    if (!c) return;
    drawInContext(c);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    mContents = NSImage::imageWithCGImage(image, b.size);
    CGImageRelease(image);
}

void CALayer::drawInContext(CGContextRef context) {
    if (auto *d = dynamic_cast<CALayerDelegate *>(mDelegate.get())) d->drawLayer(this, context);
}

void CALayer::renderInContext(CGContextRef context) {
    if (!context || mHidden) return;
    NSTimeInterval now = KRClock::current().now();
    renderBody(context, presentationState(now), now);
}

// As a sublayer: from the superlayer's coordinates into the layer's bounds.
void CALayer::renderTree(CGContextRef c, NSTimeInterval now) {
    if (mHidden) return;
    State s = presentationState(now);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, s.position.x, s.position.y);
    if (!CATransform3DIsIdentity(s.transform)) CGContextConcatCTM(c, CATransform3DGetAffineTransform(s.transform));
    CGContextTranslateCTM(c, -s.anchorPoint.x * s.bounds.size.width - s.bounds.origin.x,
                          -s.anchorPoint.y * s.bounds.size.height - s.bounds.origin.y);
    renderBody(c, s, now);
    CGContextRestoreGState(c);
}

// The shadow is cast by the whole group; the context takes its offset and
// blur in the default space, so the layer's are carried there.
void CALayer::setShadowOfGroup(CGContextRef c) const {
    CGAffineTransform ctm = CGContextGetCTM(c);
    CGSize offset = CGSizeApplyAffineTransform(mShadowOffset, ctm);
    CGFloat scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    CGColorRef color = CGColorCreateCopyWithAlpha(shadowColor(), CGColorGetAlpha(shadowColor()) * mShadowOpacity);
    CGContextSetShadowWithColor(c, offset, mShadowRadius * scale, color);
    CGColorRelease(color);
}

// The layer with its opacity and shadow applied to the whole group.
void CALayer::renderBody(CGContextRef c, const State &s, NSTimeInterval now) {
    mRendered = true;
    if (!(s.opacity > 0)) return;
    Ref<CALayer> keep(this);
    bool shadow = mShadowOpacity > 0;
    bool group = s.opacity < 1 || shadow;
    CGContextSaveGState(c);
    if (group) {
        CGContextSetAlpha(c, s.opacity);
        if (shadow) setShadowOfGroup(c);
        CGContextBeginTransparencyLayer(c, nullptr);
    }
    if (!renderTransition(c, s, now)) renderContent(c, s, now);
    if (group) CGContextEndTransparencyLayer(c);
    CGContextRestoreGState(c);
}

void CALayer::renderContent(CGContextRef c, const State &s, NSTimeInterval now) {
    mRendered = true;
    displayIfNeeded();
    CGRect b = s.bounds;
    CGContextSaveGState(c);
    if (mMasksToBounds) {
        addBoundsPath(c, b, mCornerRadius);
        CGContextClip(c);
    }
    if (mBackgroundColor) {
        CGContextSetFillColorWithColor(c, mBackgroundColor);
        addBoundsPath(c, b, mCornerRadius);
        CGContextFillPath(c);
    }
    if (CGImageRef image = contentsImage()) CGContextDrawImage(c, contentsRect(b, image, mContentsGravity), image);
    for (CALayer *sub : KRSublayersInDrawingOrder(this)) sub->renderTree(c, now);
    if (mBorderWidth > 0 && mBorderColor) {
        CGContextSetStrokeColorWithColor(c, mBorderColor);
        CGContextSetLineWidth(c, mBorderWidth);
        addBoundsPath(c, CGRectInset(b, mBorderWidth / 2, mBorderWidth / 2), mCornerRadius);
        CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
}

CGImageRef CALayer::copySnapshot(NSTimeInterval now) {
    State s = presentationState(now);
    CGContextRef c = makeBitmap(s.bounds);
    if (!c) return nullptr;
    renderContent(c, s, now);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

// The newest running transition: the old picture leaves, the present one
// comes (faded or pushed in from the subtype's side).
bool CALayer::renderTransition(CGContextRef c, const State &s, NSTimeInterval now) {
    auto it = std::find_if(mAnimations.rbegin(), mAnimations.rend(), [&](const Running &r) {
        return kr_cast<CATransition>(r.animation) && now < r.begin + r.duration;
    });
    if (it == mAnimations.rend()) return false;
    auto transition = kr_cast<CATransition>(it->animation);
    double p = now < it->begin ? 0 : transition->progressAt(now, it->begin, it->duration);
    CGRect b = s.bounds;
    CGImageRef old = it->snapshot ? CGImageRetain(it->snapshot) : nullptr;
    CGContextSaveGState(c);
    if (transition->type()->isEqualToString(kCATransitionPush)) {
        std::string side = transition->subtype() ? transition->subtype()->UTF8String() : "fromLeft";
        CGFloat dx = side == "fromRight" ? 1 : side == "fromLeft" ? -1 : 0;
        CGFloat dy = side == "fromTop" ? 1 : side == "fromBottom" ? -1 : 0;
        CGFloat w = b.size.width, h = b.size.height;
        CGContextClipToRect(c, b);
        if (old) CGContextDrawImage(c, CGRectOffset(b, static_cast<CGFloat>(-dx * p * w), static_cast<CGFloat>(-dy * p * h)), old);
        CGContextTranslateCTM(c, static_cast<CGFloat>(dx * (1 - p) * w), static_cast<CGFloat>(dy * (1 - p) * h));
        renderContent(c, s, now);
    } else {
        if (old) {
            CGContextSaveGState(c);
            CGContextSetAlpha(c, static_cast<CGFloat>(1 - p));
            CGContextDrawImage(c, b, old);
            CGContextRestoreGState(c);
        }
        CGContextSetAlpha(c, static_cast<CGFloat>(p));
        CGContextBeginTransparencyLayer(c, nullptr);
        renderContent(c, s, now);
        CGContextEndTransparencyLayer(c);
    }
    CGContextRestoreGState(c);
    CGImageRelease(old);
    return true;
}
