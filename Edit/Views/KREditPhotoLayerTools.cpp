// The tools that work on the photo layer itself: straighten, white-balance
// picking, red-eye and retouch. The layer keeps their mode flags, builds the
// ring cursors whose size follows the brush and the zoom, offers the cursor
// rectangles of the current tool and draws the tools' overlays (the
// straighten grid, the brushed points and two debug overlays) on its
// annotation layer. Main thread only.
#include "Edit/Views/KREditPhotoLayer.h"

#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// Cursor images stay between 6 and 512 pixels a side whatever the brush.
constexpr float kMaxRetouchDiameter = 255, kMaxRedeyeRadius = 212;

bool prefOn(const char *key) {
    return NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String(key)) != 0;
}

// A radius clamped into [low, high]; NaN is low.
float clampRadius(float r, float low, float high) { return std::isnan(r) ? low : std::clamp(r, low, high); }

// One dashed ring of the retouch cursor: n dashes, each three quarters of its segment.
void strokeDashedRing(CGContextRef c, CGRect oval, int32_t width, int32_t dashes) {
    const CGFloat circumference = (CGFloat(width) / 2) * 2 * std::numbers::pi;
    const CGFloat g = circumference / dashes;
    const CGFloat lengths[2] = {0.75f * g, 0.25f * g};
    CGContextSetLineDash(c, 0.75f * g + 0.125f * g + 0.125f * circumference, lengths, 2);
    CGContextStrokeEllipseInRect(c, oval);
}

int32_t dashCount(int32_t width) { return width <= 19 ? 2 : width <= 39 ? 4 : width <= 59 ? 8 : 12; }

// The straighten grid's three strokes: the frame and centre lines, then the
// quarters, then the eighths between them.
struct GridStroke {
    CGFloat alpha;
    std::vector<CGFloat> eighths;
};
const GridStroke kGridStrokes[] = {{1.0, {4}}, {0.5, {2, 6}}, {0.2, {1, 3, 5, 7}}};

// A stored retouch event's position, kind and radius (its 44-byte record).
struct StoredEvent {
    float x, y, radius;
    int32_t kind;
};

bool readStoredEvent(const id &object, StoredEvent &e) {
    auto data = kr_cast<NSData>(object);
    if (!data || data->length() < 44) return false;
    const uint8_t *b = data->bytes();
    std::memcpy(&e.x, b, 4);
    std::memcpy(&e.y, b + 4, 4);
    std::memcpy(&e.radius, b + 16, 4);
    std::memcpy(&e.kind, b + 36, 4);
    return true;
}

// The fill of a debug retouch event by its kind: red-eye, retouch, whitening.
void setEventFill(CGContextRef c, int32_t kind) {
    if (kind == 1) CGContextSetRGBFillColor(c, 1, 0, 0, 0.25);
    else if (kind == 2) CGContextSetRGBFillColor(c, 0, 0, 1, 0.25);
    else if (kind == 3) CGContextSetRGBFillColor(c, 1, 1, 1, 0.25);
}
}  // namespace

bool KREditPhotoLayer::debugOverlaysOn() { return prefOn("EditShowFacesPref") || prefOn("EditShowBlemishPointsPref"); }

void KREditPhotoLayer::markToolCursor() { mChangeBlemishCursor = true; }

void KREditPhotoLayer::invalidateToolCursorRects() {
    EditMgrHost *mgr = mEdit ? mEdit->editMgr() : nullptr;
    if (auto *view = dynamic_cast<EditGridViewHost *>(mgr ? mgr->mainView() : nullptr)) view->invalidateCursorRects();
}

// -- Modes

void KREditPhotoLayer::setStraightenMode(bool flag) {
    mInStraightenMode = flag;
    mAnnotationLayer->setOpacity(flag || debugOverlaysOn() ? 1.0f : 0.0f);
    mAnnotationLayer->setNeedsDisplay();
}

void KREditPhotoLayer::setWhiteBalanceMode(bool flag, bool display) {
    mInWhiteBalanceMode = flag;
    if (flag) mInRedeyeMode = mInBlemishMode = false;
    invalidateToolCursorRects();
    if (display) setNeedsDisplay();
}

void KREditPhotoLayer::setRedeyeMode(bool flag, bool display) {
    mInRedeyeMode = flag;
    if (flag) {
        mInBlemishMode = mInWhiteBalanceMode = false;
        markToolCursor();
    }
    invalidateToolCursorRects();
    if (display) setNeedsDisplay();
}

void KREditPhotoLayer::setBlemishMode(bool flag, bool display) {
    mInBlemishMode = flag;
    if (flag) {
        mInRedeyeMode = mInWhiteBalanceMode = false;
        markToolCursor();
    }
    invalidateToolCursorRects();
    if (display) setNeedsDisplay();
}

void KREditPhotoLayer::changeBlemishCursor() {
    markToolCursor();
    invalidateToolCursorRects();
}

// -- Cursors

// The brush radius in points on screen: the panel's size at the current zoom.
float KREditPhotoLayer::toolBrushRadius() const {
    if (!mEdit) return 0;
    EditMgrHost *mgr = mEdit->editMgr();
    EditBlemishHUDHost *panel = mgr ? mgr->blemishHUDController() : nullptr;
    return mEdit->scaleForRetouchTools() * mEdit->sliderValueToRetouchRadius(panel ? panel->radius() : 0);
}

void KREditPhotoLayer::buildBlemishCursor(float radius) {
    const int32_t d = std::max(2, int32_t(clampRadius(radius, 0, kMaxRetouchDiameter) + 0.5f));
    const int32_t s = 2 * d + 2;
    mBlemishCursor = nullptr;
    Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(s, s));
    image->lockFocus();
    drawBlemishCursor(2 * d, 2 * d, d, 1, 1);
    image->unlockFocus();
    image->addRepresentation(NSBitmapImageRep::imageRepWithBitmapDataPlanes(s, s, 8, 4, true, NSCalibratedRGBColorSpace));
    mCursorImage[0] = image;
    mBlemishCursor = makeRef<NSCursor>(image, NSMakePoint(d, d));
}

void KREditPhotoLayer::buildRedeyeCursor(float radius) {
    const int32_t r0 = std::max(1, int32_t(clampRadius(radius, 0, kMaxRedeyeRadius)));
    const int32_t d = 2 * r0;
    const int32_t s = std::max(int32_t(d * 1.2 + 4), d + 10);
    const int32_t o = (s - d) / 2;
    mRedeyeCursor = nullptr;
    Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(s, s));
    image->lockFocus();
    drawRedeyeCursor(d, d, r0, o, o);
    image->unlockFocus();
    image->addRepresentation(NSBitmapImageRep::imageRepWithBitmapDataPlanes(d, d, 8, 4, true, NSCalibratedRGBColorSpace));
    mCursorImage[1] = image;
    mRedeyeCursor = makeRef<NSCursor>(image, NSMakePoint(r0 + o - 1, r0 + o - 1));
}

void KREditPhotoLayer::drawBlemishCursor(int32_t width, int32_t height, int32_t, int32_t xOffset, int32_t yOffset) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    const int32_t n = dashCount(width);
    CGContextSetLineWidth(c, 1);
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    strokeDashedRing(c, CGRectMake(xOffset - 0.5, yOffset - 0.5, width, height), width, n);
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
    strokeDashedRing(c, CGRectMake(xOffset + 0.5, yOffset + 0.5, width - 2, height - 2), width - 2, n);
    CGContextSetLineDash(c, 0, nullptr, 0);
}

void KREditPhotoLayer::drawRedeyeCursor(int32_t width, int32_t height, int32_t mid, int32_t x0, int32_t y0) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    const int32_t t = std::max(3, width / 10);
    const CGFloat x = x0 + mid, y = y0 + mid;
    CGContextSetLineWidth(c, 1);
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextStrokeEllipseInRect(c, CGRectMake(x0 + 0.5, y0 + 0.5, width, height));
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
    CGContextStrokeEllipseInRect(c, CGRectMake(x0 + 1.5, y0 + 1.5, width - 2, height - 2));
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(x - 1, y0 - t - 2, 3, t + 2));
    CGContextFillRect(c, CGRectMake(x - 1, y0 + 2 * mid, 3, t + 2));
    CGContextFillRect(c, CGRectMake(x0 - t - 2, y - 1, t + 2, 3));
    CGContextFillRect(c, CGRectMake(x0 + 2 * mid, y - 1, t + 2, 3));
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(x, y0 - t - 1, 1, t));
    CGContextFillRect(c, CGRectMake(x, y0 + 2 * mid + 1, 1, t));
    CGContextFillRect(c, CGRectMake(x0 - t - 1, y, t, 1));
    CGContextFillRect(c, CGRectMake(x0 + 2 * mid + 1, y, t, 1));
}

// The retouch or red-eye cursor, built afresh only when marked or missing.
void KREditPhotoLayer::ensureToolCursor() {
    if (mInBlemishMode) {
        if (mChangeBlemishCursor || !mBlemishCursor) buildBlemishCursor(toolBrushRadius());
    } else if (mInRedeyeMode) {
        if (mChangeBlemishCursor || !mRedeyeCursor) buildRedeyeCursor(toolBrushRadius());
    } else {
        return;
    }
    mChangeBlemishCursor = false;
}

NSCursor *KREditPhotoLayer::cursorForBlemishHUD() {
    if (!mInBlemishMode && !mInRedeyeMode) return NSCursor::arrowCursor();
    EditMgrHost *mgr = mEdit ? mEdit->editMgr() : nullptr;
    auto *grid = dynamic_cast<EditGridViewHost *>(mgr ? mgr->mainView() : nullptr);
    if (NSView *view = grid ? grid->view() : nullptr) {
        view->discardCursorRects();
        view->resetCursorRects();
    }
    ensureToolCursor();
    return mInBlemishMode ? mBlemishCursor.get() : mRedeyeCursor.get();
}

// The cursor over the visible photo in the current mode.
NSCursor *KREditPhotoLayer::toolCursor() {
    if (mInWhiteBalanceMode) return NSCursor::crosshairCursor();
    if (mInBlemishMode) {
        ensureToolCursor();
        return PreferenceKeys::optionKeyDown() ? NSCursor::crosshairCursor() : mBlemishCursor.get();
    }
    if (mInRedeyeMode) {
        ensureToolCursor();
        EditMgrHost *mgr = mEdit ? mEdit->editMgr() : nullptr;
        EditBlemishHUDHost *panel = mgr ? mgr->blemishHUDController() : nullptr;
        return panel && panel->redeyeTool() > 0 ? mRedeyeCursor.get() : NSCursor::crosshairCursor();
    }
    return NSCursor::arrowCursor();
}

void KREditPhotoLayer::resetCursorRectsForView(NSView *view, CALayer *layer) {
    if (!view) return;
    if (mEditCropMode) mCropLayer->resetCursorRectsForView(view, layer);
    else view->addCursorRect(convertRectToLayer(mScrollLayer->frame(), layer), toolCursor());
    addMarginCursorRects(view, layer);
}

// The strips of this layer beside the visible photo, left and right when the
// layer is wider than it, else below and above, take the arrow.
void KREditPhotoLayer::addMarginCursorRects(NSView *view, CALayer *layer) {
    const CGRect f = bounds(), v = mScrollLayer->frame();
    CGRect strips[2];
    if (f.size.width > v.size.width) {
        strips[0] = CGRectMake(f.origin.x, f.origin.y, v.origin.x - f.origin.x, f.size.height);
        strips[1] = CGRectMake(CGRectGetMaxX(v), f.origin.y, CGRectGetMaxX(f) - CGRectGetMaxX(v), f.size.height);
    } else if (f.size.height > v.size.height) {
        strips[0] = CGRectMake(f.origin.x, f.origin.y, f.size.width, v.origin.y - f.origin.y);
        strips[1] = CGRectMake(f.origin.x, CGRectGetMaxY(v), f.size.width, CGRectGetMaxY(f) - CGRectGetMaxY(v));
    } else {
        return;
    }
    for (const CGRect &s : strips)
        if (s.size.width > 0 && s.size.height > 0)
            view->addCursorRect(convertRectToLayer(s, layer), NSCursor::arrowCursor());
}

// -- Brushed points

const std::vector<KREditPhotoLayer::BlemishPoint> &KREditPhotoLayer::blemishPoints() const {
    static const std::vector<BlemishPoint> none;
    return mBlemishPoints ? *mBlemishPoints : none;
}

void KREditPhotoLayer::addBlemishAnnotation(CGFloat x, CGFloat y, CGFloat radius) {
    if (!mInBlemishMode || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
    const bool created = !mBlemishPoints;
    if (created) mBlemishPoints = std::make_unique<std::vector<BlemishPoint>>();
    const CGPoint p = convertPointToLayer(CGPointMake(x, y), mAnnotationLayer.get());
    mBlemishPoints->push_back({float(p.x), float(p.y), float(radius)});
    if (created) mAnnotationLayer->setOpacity(1.0f);
    mAnnotationLayer->setNeedsDisplay();
}

void KREditPhotoLayer::clearBlemishAnnotations() {
    if (mInBlemishMode) {
        mBlemishPoints.reset();
        mAnnotationLayer->setOpacity(mInStraightenMode ? 1.0f : 0.0f);
    }
    if (debugOverlaysOn()) mAnnotationLayer->setOpacity(1.0f);
    mAnnotationLayer->setNeedsDisplay();
}

// -- Overlays

void KREditPhotoLayer::drawLayer(CALayer *layer, CGContextRef context) {
    if (layer != mAnnotationLayer.get() || !context) return;
    const CGRect b = mAnnotationLayer->bounds();
    if (mInStraightenMode) {
        drawStraightenGrid(context, b);
    } else if (mInBlemishMode && mBlemishPoints && !mBlemishPoints->empty()) {
        CGContextSetRGBFillColor(context, 0.55, 0.46, 0.27, 0.5);
        for (const BlemishPoint &p : *mBlemishPoints)
            CGContextFillEllipseInRect(context,
                                       CGRectMake(p.x - p.radius, p.y - p.radius, 2 * p.radius, 2 * p.radius));
    }
    if (!debugOverlayApplies()) return;
    if (prefOn("EditShowFacesPref")) drawDebugFaces(context, b);
    if (prefOn("EditShowBlemishPointsPref")) drawDebugBlemishEvents(context, b);
}

void KREditPhotoLayer::drawStraightenGrid(CGContextRef c, CGRect b) {
    const CGFloat x0 = b.origin.x + 1, y0 = b.origin.y + 1;
    const CGFloat x1 = b.origin.x + b.size.width - 2, y1 = b.origin.y + b.size.height - 2;
    CGContextSetLineWidth(c, 1);
    for (const GridStroke &stroke : kGridStrokes) {
        CGContextSetRGBStrokeColor(c, 1, 1, 0, stroke.alpha);
        CGContextBeginPath(c);
        if (stroke.alpha == 1.0) CGContextAddRect(c, CGRectMake(x0, y0, x1 - x0, y1 - y0));
        for (CGFloat e : stroke.eighths) {
            const CGFloat x = b.origin.x + b.size.width * e / 8, y = b.origin.y + b.size.height * e / 8;
            CGContextMoveToPoint(c, x, y0);
            CGContextAddLineToPoint(c, x, y1);
            CGContextMoveToPoint(c, x0, y);
            CGContextAddLineToPoint(c, x1, y);
        }
        CGContextStrokePath(c);
    }
}

bool KREditPhotoLayer::debugOverlayApplies() const { return mEdit && mEdit->currentInfo() && mZoom == 0; }

// Unit points of the original photo to unit points of the photo as shown.
CGAffineTransform KREditPhotoLayer::originalToShownTransform() const {
    const CGSize s = mEdit->editSizeForFull(true, false, false, false);
    const float aspect = s.height > 0 ? float(s.width / s.height) : 1.0f;
    return mEdit->editList()->transformForOriginalToCurrentWithAspectRatio(aspect, !mEditCropMode, true, true);
}

void KREditPhotoLayer::drawDebugFaces(CGContextRef c, CGRect b) {
    KRPhotoInfo *photo = mEdit->currentInfo();
    auto *db = dynamic_cast<ImageDB *>(photo->database());
    auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
    if (!faces || !faces->detector() || !mEdit->editList()) return;
    const CGAffineTransform t = originalToShownTransform();
    faces->detector()->drawFaceDataForImage(photo->key(), b, c, nullptr, -1, false, &t);
}

void KREditPhotoLayer::drawDebugBlemishEvents(CGContextRef c, CGRect b) {
    if (!mEdit->editList()) return;
    Ref<NSDictionary> dict = mEdit->editList()->dictionaryForKey("blemish"_ns);
    auto events = dict ? kr_cast<NSArray>(dict->objectForKey("blemish"_ns)) : nullptr;
    if (!events) return;
    const CGAffineTransform t = originalToShownTransform();
    const float scale = mEdit->scaleForRetouchTools();
    for (NSUInteger i = 0; i < events->count(); ++i) {
        StoredEvent e{};
        if (!readStoredEvent(events->objectAtIndex(i), e)) continue;
        const CGFloat u = t.a * e.x + t.c * e.y + t.tx, v = t.b * e.x + t.d * e.y + t.ty;
        if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) continue;
        const CGFloat r = std::max(4.0f, scale * e.radius);
        if (!std::isfinite(r)) continue;
        setEventFill(c, e.kind);
        CGContextFillEllipseInRect(
            c, CGRectMake(b.origin.x + u * b.size.width - r, b.origin.y + v * b.size.height - r, 2 * r, 2 * r));
    }
}
