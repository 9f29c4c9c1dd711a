#include "platform/AppKit/NSClipView.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>

KR_DEFINE_CLASS(NSClipView, NSView)
KR_METHODS(NSClipView) { cls.addMethod("viewFrameChanged:", &NSClipView::viewFrameChanged); }

NSClipView::~NSClipView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void NSClipView::stopObserving() {
    if (mDocumentView)
        NSNotificationCenter::defaultCenter()->removeObserver(this, NSViewFrameDidChangeNotification,
                                                              mDocumentView.get());
}

void NSClipView::setDocumentView(const Ref<NSView> &view) {
    if (view == mDocumentView) return;
    if (mDocumentView) mDocumentView->removeFromSuperview();  // clears mDocumentView
    mDocumentView = view;
    if (view) {
        addSubview(view);
        view->setPostsFrameChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(this, SEL("viewFrameChanged:"),
                                                           NSViewFrameDidChangeNotification, view.get());
        setBoundsOrigin(view->frame().origin);
    }
    scrollToPoint(bounds().origin);
}

void NSClipView::willRemoveSubview(NSView *subview) {
    if (subview != mDocumentView.get()) return;
    stopObserving();
    mDocumentView = nullptr;
}

bool NSClipView::isFlipped() const { return mDocumentView ? mDocumentView->isFlipped() : false; }

NSRect NSClipView::documentRect() const {
    if (!mDocumentView) return bounds();
    NSRect doc = mDocumentView->frame();
    doc.size.width = std::max(doc.size.width, bounds().size.width);
    doc.size.height = std::max(doc.size.height, bounds().size.height);
    return doc;
}

NSRect NSClipView::documentVisibleRect() const {
    if (!mDocumentView) return NSZeroRect;
    return mDocumentView->convertRect(bounds(), this);
}

NSPoint NSClipView::constrainScrollPoint(NSPoint proposed) const {
    NSRect doc = documentRect();
    NSSize size = bounds().size;
    NSPoint p;
    p.x = std::max(doc.origin.x, std::min(proposed.x, NSMaxX(doc) - size.width));
    p.y = std::max(doc.origin.y, std::min(proposed.y, NSMaxY(doc) - size.height));
    return p;
}

void NSClipView::scrollToPoint(NSPoint newOrigin) {
    NSPoint p = constrainScrollPoint(newOrigin);
    if (!NSEqualPoints(p, bounds().origin)) {
        setBoundsOrigin(p);
        setNeedsDisplay(true);
    }
    reflect();
}

bool NSClipView::autoscroll(NSEvent *event) {
    if (!event) return false;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSRect b = bounds();
    NSPoint origin = b.origin;
    if (p.x < NSMinX(b)) origin.x -= NSMinX(b) - p.x;
    else if (p.x > NSMaxX(b)) origin.x += p.x - NSMaxX(b);
    if (p.y < NSMinY(b)) origin.y -= NSMinY(b) - p.y;
    else if (p.y > NSMaxY(b)) origin.y += p.y - NSMaxY(b);
    NSPoint before = b.origin;
    scrollToPoint(origin);
    return !NSEqualPoints(before, bounds().origin);
}

void NSClipView::reflect() {
    if (auto *scroll = kr_cast<NSScrollView>(superview())) scroll->reflectScrolledClipView(this);
}

void NSClipView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    scrollToPoint(bounds().origin);
}

void NSClipView::viewFrameChanged(NSNotification *) { scrollToPoint(bounds().origin); }

Ref<NSColor> NSClipView::backgroundColor() const {
    return mBackgroundColor ? mBackgroundColor : NSColor::whiteColor();
}

void NSClipView::drawRect(NSRect dirtyRect) {
    if (!mDrawsBackground) return;
    backgroundColor()->setFill();
    NSRectFill(dirtyRect);
}
