#include "People/overlay/KRFaceLayers.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/DrawingHelpers.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRFaceLayer, CALayer)
KR_DEFINE_CLASS(KRFaceBoxLayer, KRFaceLayer)

namespace {

constexpr NSTimeInterval kTrackingWait = 0.2;
constexpr CGFloat kGrowLeft = 16, kGrowBottom = 6, kGrowRight = 6, kGrowTop = 16;

bool finiteRect(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// A frame art image: caps of 12 on the left and at the top.
Ref<KRStretchableImage> frameArt(const char *name)
{
    return makeRef<KRStretchableImage>(NSString::stringWithUTF8String(name), 12, 12);
}

}  // namespace

// -- The face layer ----------------------------------------------------------------------------------

KRFaceLayer::~KRFaceLayer() { _face = nullptr; }

void KRFaceLayer::copyStateTo(CALayer *copy) const
{
    CALayer::copyStateTo(copy);
    if (auto *faceCopy = dynamic_cast<KRFaceLayer *>(copy))
        faceCopy->_face = nullptr;
}

CGPoint KRFaceLayer::pointInLayerFromWindow(NSPoint pointInWindow, NSView *baseView) const
{
    const NSPoint inView = baseView ? baseView->convertPoint(pointInWindow, nullptr) : pointInWindow;
    CALayer *base = baseView ? baseView->layer() : nullptr;
    return convertPoint(CGPointMake(inView.x, inView.y), base);
}

CGPoint KRFaceLayer::pointInLayer(NSEvent *event, NSView *baseView) const
{
    return pointInLayerFromWindow(event ? event->locationInWindow() : NSZeroPoint, baseView);
}

void KRFaceLayer::trackMouse(NSEvent *mouseDown, NSView *baseView,
                             const std::function<void(NSPoint, NSEvent *)> &update)
{
    NSWindow *window = baseView ? baseView->window() : nullptr;
    if (!window || !mouseDown)
        return;
    Ref<NSEvent> event(mouseDown);
    const NSEventMask mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask | NSFlagsChangedMask;
    bool first = true;
    while (true) {
        if (!first) {
            event = window->nextEventMatchingMask(mask, kTrackingWait, NSEventTrackingRunLoopMode, true);
        }
        first = false;
        if (!event) {
            // No event within the wait: the button may have gone up unseen.
            if (!(NSEvent::pressedMouseButtons() & 1) &&
                !window->nextEventMatchingMask(NSLeftMouseUpMask, 0.0, NSEventTrackingRunLoopMode, false))
                break;
            update(window->mouseLocationOutsideOfEventStream(), nullptr);
            continue;
        }
        const NSEventType type = event->type();
        if (type == NSLeftMouseDown || type == NSLeftMouseDragged) {
            update(event->locationInWindow(), event.get());
            continue;
        }
        if (type == NSLeftMouseUp)
            break;
        update(window->mouseLocationOutsideOfEventStream(), event.get());
    }
}

// -- Geometry ----------------------------------------------------------------------------------------

CGRect KRFaceRectInPhoto(CGRect unitRect, CGRect photoRect)
{
    if (!finiteRect(unitRect) || unitRect.size.width <= 0 || unitRect.size.height <= 0)
        unitRect = CGRectMake(0, 0, 1, 1);
    if (!finiteRect(photoRect))
        photoRect = CGRectZero;
    return KRFloorRect(KRMapUnitRectToRect(unitRect, photoRect));
}

CGRect KRFaceBoxFrameForFaceRect(CGRect faceRect)
{
    return KRInsetRectByEdges(faceRect, -kGrowLeft, -kGrowBottom, -kGrowRight, -kGrowTop);
}

CGRect KRFaceRectForFaceBoxFrame(CGRect boxFrame)
{
    return KRInsetRectByEdges(boxFrame, kGrowLeft, kGrowBottom, kGrowRight, kGrowTop);
}

// -- The face box ------------------------------------------------------------------------------------

KRFaceBoxLayer::~KRFaceBoxLayer() = default;

void KRFaceBoxLayer::setBounds(CGRect bounds)
{
    KRFaceLayer::setBounds(bounds);
    const CGRect b = this->bounds();
    const CGRect a = CGRectMake(b.origin.x + 10, b.origin.y, b.size.width - 10, b.size.height - 10);
    _featureRects[kArt] = a;
    _featureRects[kBottomLeft] = CGRectMake(a.origin.x + 2, a.origin.y + 2, 7, 7);
    _featureRects[kBottomRight] = CGRectMake(CGRectGetMaxX(a) - 9, a.origin.y + 2, 7, 7);
    _featureRects[kTopLeft] = CGRectMake(a.origin.x + 2, CGRectGetMaxY(a) - 9, 7, 7);
    _featureRects[kTopRight] = CGRectMake(CGRectGetMaxX(a) - 9, CGRectGetMaxY(a) - 9, 7, 7);
    _featureRects[kCloseBox] = CGRectMake(b.origin.x, CGRectGetMaxY(b) - 30, 30, 30);
}

void KRFaceBoxLayer::drawInContext(CGContextRef context)
{
    GraphicsContextGuard guard(context);
    CGContextClearRect(context, bounds());
    Ref<KRStretchableImage> &art = _resizeMode ? _frameImage : _noGrowFrameImage;
    if (!art)
        art = frameArt(_resizeMode ? "face-define-frame" : "face-frame");
    art->drawInRect(_featureRects[kArt]);
    if (_hovered && !_resizeMode) {
        Ref<NSImage> close = NSImage::imageNamed(_highlightCloseBox ? "face-delete-P"_ns : "face-delete"_ns);
        if (close)
            close->drawInRect(_featureRects[kCloseBox], NSZeroRect, NSCompositeSourceOver, 1.0);
    }
}

void KRFaceBoxLayer::adjustFlagLocation()
{
    KRFaceFlagLayer *flag = _flagLayer;
    if (!flag)
        return;
    const CGRect f = flag->frame();
    const CGFloat fw = f.size.width, fh = f.size.height;
    const CGRect frame = this->frame();
    const CGRect a = CGRectMake(frame.origin.x + 10, frame.origin.y, frame.size.width - 10, frame.size.height - 10);
    const CGRect p = _photoFrame;
    CGFloat y = a.origin.y - fh + 7;
    CGFloat x = std::floor(CGRectGetMidX(a) - fw / 2);
    float arrow = 0.5f;
    if (x < CGRectGetMinX(p)) {
        x = CGRectGetMinX(p);
        arrow = fw > 0 ? float((CGRectGetMidX(a) - x) / fw) : 0.5f;
    } else if (x + fw > CGRectGetMaxX(p)) {
        x = CGRectGetMaxX(p) - fw;
        arrow = fw > 0 ? float((CGRectGetMidX(a) - x) / fw) : 0.5f;
    }
    if (y < CGRectGetMinY(p))
        y = CGRectGetMinY(p);
    flag->setFrame(CGRectMake(x, y, fw, fh));
    if (flag->arrowLocation() != arrow) {
        flag->setArrowLocation(arrow);
        flag->setNeedsDisplay();
    }
}

int KRFaceBoxLayer::trackMouseEvent(NSEvent *event, NSView *baseView, CGRect photoRect)
{
    if (_resizeMode)
        return trackSelectedMouseEvent(event, baseView, photoRect) ? 1 : 0;
    return trackUnselectedMouseEvent(event, baseView, photoRect);
}

int KRFaceBoxLayer::trackUnselectedMouseEvent(NSEvent *event, NSView *baseView, CGRect)
{
    const CGPoint q = pointInLayer(event, baseView);
    if (CGRectContainsPoint(_featureRects[kCloseBox], q)) {
        trackMouse(event, baseView, [&](NSPoint inWindow, NSEvent *) {
            const bool inside = CGRectContainsPoint(_featureRects[kCloseBox], pointInLayerFromWindow(inWindow, baseView));
            if (inside != _highlightCloseBox) {
                _highlightCloseBox = inside;
                setNeedsDisplay();
            }
        });
        if (!_highlightCloseBox)
            return 0;
        _highlightCloseBox = false;
        setNeedsDisplay();
        return 4;
    }
    if (CGRectContainsPoint(_featureRects[kArt], q))
        return (event->modifierFlags() & NSAlternateKeyMask) ? 3 : 2;
    return 0;
}

CGRect KRFaceBoxLayer::trackedFrame(CGRect f0, int part, CGPoint d, bool option, CGRect l)
{
    CGRect r = f0;
    if (part == 0) {
        r.origin.x += d.x;
        r.origin.y += d.y;
        if (r.origin.x < CGRectGetMinX(l))
            r.origin.x = CGRectGetMinX(l);
        else if (CGRectGetMaxX(r) > CGRectGetMaxX(l))
            r.origin.x = CGRectGetMaxX(l) - r.size.width;
        if (r.origin.y < CGRectGetMinY(l))
            r.origin.y = CGRectGetMinY(l);
        else if (CGRectGetMaxY(r) > CGRectGetMaxY(l))
            r.origin.y = CGRectGetMaxY(l) - r.size.height;
        return KRFloorRect(r);
    }
    const bool right = part == 2 || part == 4, top = part == 3 || part == 4;
    const CGPoint c = CGPointMake(right ? CGRectGetMaxX(f0) : CGRectGetMinX(f0), top ? CGRectGetMaxY(f0) : CGRectGetMinY(f0));
    const CGPoint a = option ? CGPointMake(right ? CGRectGetMinX(f0) : CGRectGetMaxX(f0),
                                           top ? CGRectGetMinY(f0) : CGRectGetMaxY(f0))
                             : CGPointMake(CGRectGetMidX(f0), CGRectGetMidY(f0));
    CGPoint g = CGPointMake(std::clamp(c.x + d.x, CGRectGetMinX(l), CGRectGetMaxX(l)),
                            std::clamp(c.y + d.y, CGRectGetMinY(l), CGRectGetMaxY(l)));
    const CGFloat m = option ? 40 : 20;
    auto keepApart = [m](CGFloat &v, CGFloat anchor) {
        const CGFloat gap = v - anchor;
        if (gap > 0 && gap < m)
            v = anchor + m;
        else if (gap < 0 && gap > -m)
            v = anchor - m;
    };
    keepApart(g.x, a.x);
    keepApart(g.y, a.y);
    if (option) {
        r = CGRectMake(std::min(a.x, g.x), std::min(a.y, g.y), std::fabs(g.x - a.x), std::fabs(g.y - a.y));
    } else {
        const CGFloat hw = std::fabs(a.x - g.x), hh = std::fabs(a.y - g.y);
        r = CGRectMake(a.x - hw, a.y - hh, 2 * hw, 2 * hh);
    }
    if (CGRectGetMaxX(r) > CGRectGetMaxX(l))
        r.origin.x = CGRectGetMaxX(l) - r.size.width;
    if (r.origin.x < CGRectGetMinX(l))
        r.origin.x = CGRectGetMinX(l);
    if (CGRectGetMaxX(r) > CGRectGetMaxX(l))
        r.size.width = l.size.width;
    if (CGRectGetMaxY(r) > CGRectGetMaxY(l))
        r.origin.y = CGRectGetMaxY(l) - r.size.height;
    if (r.origin.y < CGRectGetMinY(l))
        r.origin.y = CGRectGetMinY(l);
    if (CGRectGetMaxY(r) > CGRectGetMaxY(l))
        r.size.height = l.size.height;
    return KRFloorRect(r);
}

bool KRFaceBoxLayer::trackSelectedMouseEvent(NSEvent *event, NSView *baseView, CGRect photoRect)
{
    const CGRect limit = KRFaceBoxFrameForFaceRect(photoRect);
    const NSPoint p0 = baseView->convertPoint(event->locationInWindow(), nullptr);
    const CGPoint q0 = pointInLayer(event, baseView);
    const CGRect f0 = frame();
    if (!CGRectContainsPoint(bounds(), q0))
        return false;
    int part = 0;
    for (int i = kBottomLeft; i <= kTopRight && part == 0; ++i)
        if (CGRectContainsPoint(_featureRects[size_t(i)], q0))
            part = i;
    bool option = false;
    trackMouse(event, baseView, [&](NSPoint inWindow, NSEvent *e) {
        if (e && e->type() == NSLeftMouseDown)
            return;
        if (e && (e->type() == NSFlagsChanged || e->type() == NSLeftMouseDragged))
            option = e->modifierFlags() & NSAlternateKeyMask;
        const NSPoint p = baseView->convertPoint(inWindow, nullptr);
        const CGRect r = trackedFrame(f0, part, CGPointMake(p.x - p0.x, p.y - p0.y), option, limit);
        if (part != 0)
            setNeedsDisplay();
        KRStillTransaction still;
        setFrame(r);
        adjustFlagLocation();
    });
    // Without a photo to measure against no face rectangle is written.
    if (KRPersonToolTipContent *record = face(); record && photoRect.size.width > 0 && photoRect.size.height > 0) {
        const CGRect fr = KRFaceRectForFaceBoxFrame(frame());
        const CGRect unit = CGRectMake((fr.origin.x - photoRect.origin.x) / photoRect.size.width,
                                       (fr.origin.y - photoRect.origin.y) / photoRect.size.height,
                                       fr.size.width / photoRect.size.width, fr.size.height / photoRect.size.height);
        if (finiteRect(unit) && !CGRectEqualToRect(unit, record->faceRect())) {
            record->setFaceRect(unit);
            return true;
        }
    }
    return false;
}
