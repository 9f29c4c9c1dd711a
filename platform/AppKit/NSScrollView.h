// NSScrollView: a clip view onto a document view, with optional scrollers and
// a border. tile() lays out the clip view, the scrollers and, for a table
// document, the table's header (in a clip view of its own that follows the
// horizontal scroll). The scrollers show the clip view's position
// (reflectScrolledClipView) and move it; the wheel scrolls by lines of
// verticalLineScroll / horizontalLineScroll, or by points for precise deltas.
// The scroll view is flipped: y runs down from its top edge.
#pragma once

#include "platform/AppKit/NSBox.h"  // NSBorderType
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScroller.h"



class NSScrollView : public NSView {
    KR_DECLARE_CLASS(NSScrollView, NSView)
public:
    NSScrollView() : NSScrollView(NSZeroRect) {}
    explicit NSScrollView(NSRect frame);

    // The frame size that holds a content (clip view) size, and back.
    static NSSize frameSizeForContentSize(NSSize contentSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                          NSBorderType borderType);
    static NSSize contentSizeForFrameSize(NSSize frameSize, bool hasHorizontalScroller, bool hasVerticalScroller,
                                          NSBorderType borderType);

    NSClipView *contentView() const { return mClipView.get(); }
    void setContentView(const Ref<NSClipView> &clipView);
    NSView *documentView() const { return mClipView->documentView(); }
    void setDocumentView(const Ref<NSView> &view);
    NSRect documentVisibleRect() const { return mClipView->documentVisibleRect(); }
    NSSize contentSize() const { return mClipView->frame().size; }

    bool hasVerticalScroller() const { return mHasVertical; }
    void setHasVerticalScroller(bool flag);
    bool hasHorizontalScroller() const { return mHasHorizontal; }
    void setHasHorizontalScroller(bool flag);
    NSScroller *verticalScroller() const { return mVertical.get(); }
    void setVerticalScroller(const Ref<NSScroller> &scroller);
    NSScroller *horizontalScroller() const { return mHorizontal.get(); }
    void setHorizontalScroller(const Ref<NSScroller> &scroller);
    // Hidden scrollers when the whole document fits.
    bool autohidesScrollers() const { return mAutohides; }
    void setAutohidesScrollers(bool flag);
    NSBorderType borderType() const { return mBorderType; }
    void setBorderType(NSBorderType type);
    bool drawsBackground() const { return mClipView->drawsBackground(); }
    void setDrawsBackground(bool flag) { mClipView->setDrawsBackground(flag); }
    Ref<NSColor> backgroundColor() const { return mClipView->backgroundColor(); }
    void setBackgroundColor(const Ref<NSColor> &color) { mClipView->setBackgroundColor(color); }

    // Scroll amounts: a line (arrows, wheel), and the part of the visible
    // length that a page keeps in view.
    CGFloat lineScroll() const { return mVerticalLine; }
    void setLineScroll(CGFloat amount) { mVerticalLine = mHorizontalLine = amount; }
    CGFloat verticalLineScroll() const { return mVerticalLine; }
    void setVerticalLineScroll(CGFloat amount) { mVerticalLine = amount; }
    CGFloat horizontalLineScroll() const { return mHorizontalLine; }
    void setHorizontalLineScroll(CGFloat amount) { mHorizontalLine = amount; }
    CGFloat pageScroll() const { return mVerticalPage; }
    void setPageScroll(CGFloat amount) { mVerticalPage = mHorizontalPage = amount; }
    CGFloat verticalPageScroll() const { return mVerticalPage; }
    void setVerticalPageScroll(CGFloat amount) { mVerticalPage = amount; }
    CGFloat horizontalPageScroll() const { return mHorizontalPage; }
    void setHorizontalPageScroll(CGFloat amount) { mHorizontalPage = amount; }
    bool scrollsDynamically() const { return true; }

    // Lays out the border, the scrollers, the header and the clip view.
    virtual void tile();
    // Shows the clip view's position in the scrollers (and the header).
    virtual void reflectScrolledClipView(NSClipView *clipView);

    bool isFlipped() const override { return true; }
    void resizeSubviewsWithOldSize(NSSize oldSize) override { tile(); }
    void drawRect(NSRect dirtyRect) override;
    void scrollWheel(NSEvent *event) override;
    // The scrollers' action.
    void scrollerAction(const id &sender);

private:
    void installScroller(Ref<NSScroller> &slot, const Ref<NSScroller> &scroller);
    void scrollBy(NSScroller *scroller);
    NSView *tableHeader() const;
    CGFloat borderWidth() const;

    Ref<NSClipView> mClipView;
    Ref<NSClipView> mHeaderClipView;
    Ref<NSScroller> mVertical;
    Ref<NSScroller> mHorizontal;
    bool mHasVertical = false;
    bool mHasHorizontal = false;
    bool mAutohides = false;
    bool mTiling = false;
    NSBorderType mBorderType = NSNoBorder;
    CGFloat mVerticalLine = 10, mHorizontalLine = 10;
    CGFloat mVerticalPage = 10, mHorizontalPage = 10;
};
