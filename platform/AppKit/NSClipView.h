// NSClipView: the view of a scroll view that shows a part of its document
// view. Scrolling moves the clip view's bounds origin over the document; the
// clip view takes the document's flippedness so that its bounds origin is a
// point of the document. It keeps the scroll position within the document
// when either changes size and tells its scroll view (reflectScrolledClipView)
// whenever the position or the document's size changes.
//
// With copiesOnScroll (the default) a scroll moves the pixels already drawn
// in the window's backing store and redraws only the strips it uncovers; a
// view of the window that overlaps the clip view from above must turn it off.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSColor.h"

class NSEvent;

class NSClipView : public NSView {
    KR_DECLARE_CLASS(NSClipView, NSView)
public:
    NSClipView() = default;
    explicit NSClipView(NSRect frame) : NSView(frame) {}
    ~NSClipView() override;

    NSView *documentView() const { return mDocumentView.get(); }
    void setDocumentView(const Ref<NSView> &view);
    // The document's frame, at least as large as the clip view (own coordinates).
    NSRect documentRect() const;
    // The visible part of the document (the document's coordinates).
    NSRect documentVisibleRect() const;
    // The nearest origin that keeps the bounds within the document rect.
    virtual NSPoint constrainScrollPoint(NSPoint proposedOrigin) const;
    // Moves the bounds origin and redraws: the origin is constrained, the
    // document view may adjust the rect it would show (adjustScroll), and
    // its answer is constrained again.
    virtual void scrollToPoint(NSPoint newOrigin);
    // Scrolls towards the event's location when it lies outside the bounds
    // (by the distance it lies outside); YES when the view moved.
    bool autoscroll(NSEvent *event);

    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool flag) { mDrawsBackground = flag; setNeedsDisplay(true); }
    Ref<NSColor> backgroundColor() const;
    void setBackgroundColor(const Ref<NSColor> &color) { mBackgroundColor = color; setNeedsDisplay(true); }
    bool copiesOnScroll() const { return mCopiesOnScroll; }
    void setCopiesOnScroll(bool flag) { mCopiesOnScroll = flag; }

    bool isFlipped() const override;
    bool isOpaque() const override { return mDrawsBackground; }
    void setFrame(NSRect frame) override;
    void drawRect(NSRect dirtyRect) override;
    void willRemoveSubview(NSView *subview) override;
    // The document posted a frame change.
    void viewFrameChanged(NSNotification *notification);

private:
    NSPoint adjustedScrollPoint(NSPoint proposed);
    void reflect();
    bool copyVisibleContents(NSSize shift, NSRect pendingBefore);
    void stopObserving();
    Ref<NSView> mDocumentView;
    bool mDrawsBackground = true;
    bool mCopiesOnScroll = true;
    Ref<NSColor> mBackgroundColor;
};
