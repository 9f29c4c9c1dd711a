#include "platform/AppKit/NSScrollView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>

KR_DEFINE_CLASS(NSScrollView, NSView)
KR_METHODS(NSScrollView) { cls.addMethod("scrollerAction:", &NSScrollView::scrollerAction); }

namespace {
CGFloat borderWidthOf(NSBorderType type) {
    switch (type) {
    case NSLineBorder:
    case NSBezelBorder: return 1;
    case NSGrooveBorder: return 2;
    default: return 0;
    }
}
}  // namespace

NSScrollView::NSScrollView(NSRect frame) : NSView(frame) {
    mClipView = makeRef<NSClipView>();
    addSubview(mClipView);
    tile();
}

NSSize NSScrollView::frameSizeForContentSize(NSSize content, bool hasHorizontal, bool hasVertical,
                                              NSBorderType type) {
    CGFloat b = 2 * borderWidthOf(type), s = NSScroller::scrollerWidth();
    return NSMakeSize(content.width + b + (hasVertical ? s : 0), content.height + b + (hasHorizontal ? s : 0));
}

NSSize NSScrollView::contentSizeForFrameSize(NSSize frame, bool hasHorizontal, bool hasVertical, NSBorderType type) {
    CGFloat b = 2 * borderWidthOf(type), s = NSScroller::scrollerWidth();
    return NSMakeSize(std::max<CGFloat>(0, frame.width - b - (hasVertical ? s : 0)),
                      std::max<CGFloat>(0, frame.height - b - (hasHorizontal ? s : 0)));
}

CGFloat NSScrollView::borderWidth() const { return borderWidthOf(mBorderType); }

void NSScrollView::setContentView(const Ref<NSClipView> &clipView) {
    if (!clipView || clipView == mClipView) return;
    Ref<NSView> document = mClipView->documentView();
    mClipView->removeFromSuperview();
    mClipView = clipView;
    addSubview(clipView, NSWindowBelow, nullptr);
    if (document && !clipView->documentView()) clipView->setDocumentView(document);
    tile();
}

void NSScrollView::setDocumentView(const Ref<NSView> &view) {
    mClipView->setDocumentView(view);
    tile();
}

void NSScrollView::installScroller(Ref<NSScroller> &slot, const Ref<NSScroller> &scroller) {
    if (slot) slot->removeFromSuperview();
    slot = scroller;
    if (scroller) {
        addSubview(scroller);
        scroller->setTarget(this);
        scroller->setAction(SEL("scrollerAction:"));
    }
    tile();
}

void NSScrollView::setVerticalScroller(const Ref<NSScroller> &scroller) { installScroller(mVertical, scroller); }
void NSScrollView::setHorizontalScroller(const Ref<NSScroller> &scroller) { installScroller(mHorizontal, scroller); }

void NSScrollView::setHasVerticalScroller(bool flag) {
    mHasVertical = flag;
    if (flag && !mVertical) setVerticalScroller(makeRef<NSScroller>(NSMakeRect(0, 0, NSScroller::scrollerWidth(), 100)));
    else tile();
}

void NSScrollView::setHasHorizontalScroller(bool flag) {
    mHasHorizontal = flag;
    if (flag && !mHorizontal)
        setHorizontalScroller(makeRef<NSScroller>(NSMakeRect(0, 0, 100, NSScroller::scrollerWidth())));
    else tile();
}

void NSScrollView::setAutohidesScrollers(bool flag) {
    mAutohides = flag;
    tile();
}

void NSScrollView::setBorderType(NSBorderType type) {
    mBorderType = type;
    tile();
    setNeedsDisplay(true);
}

NSView *NSScrollView::tableHeader() const {
    auto *table = kr_cast<NSTableView>(documentView());
    return table ? table->headerView() : nullptr;
}

void NSScrollView::tile() {
    if (mTiling || !mClipView) return;
    mTiling = true;
    NSRect inner = NSInsetRect(bounds(), borderWidth(), borderWidth());
    CGFloat s = NSScroller::scrollerWidth();
    NSView *header = tableHeader();
    CGFloat headerHeight = header ? header->frame().size.height : 0;
    NSSize doc = documentView() ? documentView()->frame().size : NSZeroSize;
    bool showV = mHasVertical && mVertical, showH = mHasHorizontal && mHorizontal;
    if (mAutohides) {
        showV = showV && doc.height > inner.size.height - headerHeight - (showH ? s : 0);
        showH = showH && doc.width > inner.size.width - (showV ? s : 0);
    }
    CGFloat vs = showV ? s : 0, hs = showH ? s : 0;
    CGFloat width = std::max<CGFloat>(0, inner.size.width - vs);
    CGFloat height = std::max<CGFloat>(0, inner.size.height - headerHeight - hs);
    if (header) {
        if (!mHeaderClipView) {
            mHeaderClipView = makeRef<NSClipView>();
            addSubview(mHeaderClipView);
        }
        if (mHeaderClipView->documentView() != header) mHeaderClipView->setDocumentView(header);
        mHeaderClipView->setFrame(NSMakeRect(inner.origin.x, inner.origin.y, width, headerHeight));
    } else if (mHeaderClipView) {
        mHeaderClipView->removeFromSuperview();
        mHeaderClipView = nullptr;
    }
    mClipView->setFrame(NSMakeRect(inner.origin.x, inner.origin.y + headerHeight, width, height));
    if (mVertical) {
        mVertical->setHidden(!showV);
        mVertical->setFrame(NSMakeRect(NSMaxX(inner) - s, inner.origin.y + headerHeight, s, height));
    }
    if (mHorizontal) {
        mHorizontal->setHidden(!showH);
        mHorizontal->setFrame(NSMakeRect(inner.origin.x, NSMaxY(inner) - s, width, s));
    }
    mTiling = false;
    reflectScrolledClipView(mClipView.get());
    setNeedsDisplay(true);
}

void NSScrollView::reflectScrolledClipView(NSClipView *clipView) {
    if (clipView != mClipView.get()) return;
    NSRect doc = clipView->documentRect(), visible = clipView->bounds();
    if (mVertical) {
        CGFloat room = doc.size.height - visible.size.height;
        CGFloat done = clipView->isFlipped() ? NSMinY(visible) - NSMinY(doc) : NSMaxY(doc) - NSMaxY(visible);
        mVertical->setFloatValue(room > 0 ? done / room : 0, doc.size.height > 0 ? visible.size.height / doc.size.height : 1);
    }
    if (mHorizontal) {
        CGFloat room = doc.size.width - visible.size.width;
        mHorizontal->setFloatValue(room > 0 ? (NSMinX(visible) - NSMinX(doc)) / room : 0,
                                   doc.size.width > 0 ? visible.size.width / doc.size.width : 1);
    }
    if (mHeaderClipView) mHeaderClipView->scrollToPoint(NSMakePoint(NSMinX(visible), 0));
}

void NSScrollView::scrollerAction(const id &sender) {
    auto *scroller = kr_cast<NSScroller>(sender.get());
    if (scroller && (scroller == mVertical.get() || scroller == mHorizontal.get())) scrollBy(scroller);
}

void NSScrollView::scrollBy(NSScroller *scroller) {
    Ref<NSClipView> clip = mClipView;
    bool vertical = scroller == mVertical.get();
    NSRect doc = clip->documentRect(), visible = clip->bounds();
    CGFloat docLength = vertical ? doc.size.height : doc.size.width;
    CGFloat visLength = vertical ? visible.size.height : visible.size.width;
    CGFloat line = vertical ? mVerticalLine : mHorizontalLine;
    CGFloat page = std::max<CGFloat>(line, visLength - (vertical ? mVerticalPage : mHorizontalPage));
    // How far the visible part starts from the document's top (or left) end.
    CGFloat done = vertical ? (clip->isFlipped() ? NSMinY(visible) - NSMinY(doc) : NSMaxY(doc) - NSMaxY(visible))
                            : NSMinX(visible) - NSMinX(doc);
    switch (scroller->hitPart()) {
    case NSScrollerKnob: done = scroller->floatValue() * std::max<CGFloat>(0, docLength - visLength); break;
    case NSScrollerDecrementLine: done -= line; break;
    case NSScrollerIncrementLine: done += line; break;
    case NSScrollerDecrementPage: done -= page; break;
    case NSScrollerIncrementPage: done += page; break;
    default: return;
    }
    NSPoint origin = visible.origin;
    if (!vertical) origin.x = NSMinX(doc) + done;
    else if (clip->isFlipped()) origin.y = NSMinY(doc) + done;
    else origin.y = NSMaxY(doc) - visLength - done;
    clip->scrollToPoint(origin);
}

void NSScrollView::scrollWheel(NSEvent *event) {
    bool precise = event->hasPreciseScrollingDeltas();
    CGFloat dx = precise ? event->scrollingDeltaX() : event->deltaX() * mHorizontalLine;
    CGFloat dy = precise ? event->scrollingDeltaY() : event->deltaY() * mVerticalLine;
    Ref<NSClipView> clip = mClipView;
    NSPoint before = clip->bounds().origin, origin = before;
    origin.x -= dx;
    origin.y += clip->isFlipped() ? -dy : dy;  // positive deltas bring the top into view
    clip->scrollToPoint(origin);
    if (NSEqualPoints(before, clip->bounds().origin) && (dx != 0 || dy != 0)) NSView::scrollWheel(event);
}

void NSScrollView::drawRect(NSRect) {
    if (mBorderType == NSNoBorder) return;
    NSRect b = bounds();
    kr::look::grey(mBorderType == NSLineBorder ? 0 : 0.55f)->setFill();
    NSFrameRect(b);
    if (mBorderType == NSGrooveBorder) {
        kr::look::grey(1)->setFill();
        NSFrameRect(NSInsetRect(b, 1, 1));
    }
}
