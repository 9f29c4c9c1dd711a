#include "platform/Graphics/NSGraphicsContext.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"

#include <vector>

KR_DEFINE_CLASS(NSGraphicsContext, NSObject)

namespace {

thread_local Ref<NSGraphicsContext> tCurrent;
thread_local std::vector<Ref<NSGraphicsContext>> tSaved;

}  // namespace

int KRCompositeCodeForOperation(NSCompositingOperation op) {
    if (op == NSCompositeHighlight) return kKRCompositeSourceOver;
    if (op == NSCompositePlusLighter) return kKRCompositePlusLighter;
    if (op >= NSCompositeClear && op <= NSCompositePlusDarker) return int(op);
    return kKRCompositeSourceOver;
}

NSGraphicsContext::~NSGraphicsContext() { CGContextRelease(mPort); }

Ref<NSGraphicsContext> NSGraphicsContext::graphicsContextWithGraphicsPort(CGContextRef port, bool flipped) {
    if (!port) return nullptr;
    auto c = makeRef<NSGraphicsContext>();
    c->mPort = CGContextRetain(port);
    c->mFlipped = flipped;
    return c;
}

Ref<NSGraphicsContext> NSGraphicsContext::graphicsContextWithBitmapImageRep(const Ref<NSBitmapImageRep>& rep) {
    if (!rep) return nullptr;
    CGContextRef port = rep->createBitmapContext();
    if (!port) return nullptr;
    auto c = makeRef<NSGraphicsContext>();
    c->mPort = port;
    c->mRep = rep;
    return c;
}

Ref<NSGraphicsContext> NSGraphicsContext::currentContext() { return tCurrent; }
void NSGraphicsContext::setCurrentContext(const Ref<NSGraphicsContext>& context) { tCurrent = context; }
bool NSGraphicsContext::currentContextDrawingToScreen() { return tCurrent && tCurrent->mDrawingToScreen; }

void NSGraphicsContext::saveGraphicsState() {
    tSaved.push_back(tCurrent);
    if (tCurrent) CGContextSaveGState(tCurrent->mPort);
}

void NSGraphicsContext::restoreGraphicsState() {
    if (tSaved.empty()) return;
    Ref<NSGraphicsContext> c = tSaved.back();
    tSaved.pop_back();
    tCurrent = c;
    if (c) CGContextRestoreGState(c->mPort);
}

void NSGraphicsContext::saveContextGraphicsState() { CGContextSaveGState(mPort); }
void NSGraphicsContext::restoreContextGraphicsState() { CGContextRestoreGState(mPort); }

void NSGraphicsContext::setImageInterpolation(NSImageInterpolation i) {
    CGContextSetInterpolationQuality(mPort, CGInterpolationQuality(i));
}

NSImageInterpolation NSGraphicsContext::imageInterpolation() const {
    return NSImageInterpolation(CGContextGetInterpolationQuality(mPort));
}

void NSGraphicsContext::setCompositingOperation(NSCompositingOperation op) {
    mOperation = op;
    CGContextSetCompositeOperation(mPort, KRCompositeCodeForOperation(op));
}

void NSGraphicsContext::setShouldAntialias(bool antialias) {
    mAntialias = antialias;
    CGContextSetShouldAntialias(mPort, antialias);
}

void NSGraphicsContext::flushGraphics() { CGContextFlush(mPort); }

CGContextRef KRCurrentGraphicsPort() { return tCurrent ? tCurrent->graphicsPort() : nullptr; }

void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextSaveGState(c);
    CGContextSetCompositeOperation(c, KRCompositeCodeForOperation(op));
    CGContextFillRect(c, rect);
    CGContextRestoreGState(c);
}

void NSRectFill(NSRect rect) { NSRectFillUsingOperation(rect, NSCompositeCopy); }

void NSRectFillList(const NSRect* rects, long count) {
    for (long i = 0; rects && i < count; ++i) NSRectFill(rects[i]);
}

void NSFrameRectWithWidth(NSRect r, CGFloat w) {
    if (NSIsEmptyRect(r)) return;
    NSRect sides[4] = {NSMakeRect(r.origin.x, r.origin.y, r.size.width, w),
                       NSMakeRect(r.origin.x, NSMaxY(r) - w, r.size.width, w),
                       NSMakeRect(r.origin.x, r.origin.y + w, w, r.size.height - 2 * w),
                       NSMakeRect(NSMaxX(r) - w, r.origin.y + w, w, r.size.height - 2 * w)};
    for (const NSRect& s : sides)
        if (!NSIsEmptyRect(s)) NSRectFill(s);
}

void NSFrameRect(NSRect r) { NSFrameRectWithWidth(r, 1); }

void NSEraseRect(NSRect r) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, r);
    CGContextRestoreGState(c);
}

void NSRectClip(NSRect r) { CGContextClipToRect(KRCurrentGraphicsPort(), r); }

// The helpers of the shared shadow that work on the current context.
void KRApplySharedShadowToCurrentContext() { KRApplySharedShadow(KRCurrentGraphicsPort()); }

void KRRestoreCurrentContextState() {
    if (CGContextRef c = KRCurrentGraphicsPort()) CGContextRestoreGState(c);
}

void KRDrawShadowedRect(NSRect r) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    KRApplySharedShadow(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, r);
    CGContextRestoreGState(c);
}

void KRDrawShadowedWhiteRect(NSRect r) { KRDrawShadowedRect(r); }
