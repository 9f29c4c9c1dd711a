// KRBookOverlayView: a clear view over a book view that draws the alignment
// guides of an element being moved: thin blue lines across the whole overlay
// where the element's edges meet the edges of others on the current page.
// It never takes a click; clicks reach the page views below.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "platform/AppKit/NSView.h"

#include <vector>

class KRBookOverlayView : public NSView {
    KR_DECLARE_CLASS(KRBookOverlayView, NSView)
public:
    KRBookOverlayView() = default;
    explicit KRBookOverlayView(NSRect frame) : NSView(frame) {}

    // Shows new hints (page units of the current page; 0 is no guide):
    // the old guides and the new ones draw again.
    void drawAlignmentHints(KRPageElementEdges hints);
    // Shows none; the old guides draw again.
    void clearAlignmentHints();
    KRPageElementEdges currentAlignmentHints() const { return mCurrentAlignmentHints; }

    NSView *hitTest(NSPoint) override { return nullptr; }
    bool isOpaque() const override { return false; }
    void parentViewWillResize() {}
    void parentViewDidResize() {}
    // Fills every guide in opaque blue, whatever the dirty rectangle.
    void drawRect(NSRect dirtyRect) override;

private:
    // The guides of the non-zero hints, in this view's coordinates: upright
    // lines over the full height for left and right, lines over the full
    // width for top and bottom, placed on the book view's current page view.
    std::vector<NSRect> guides(KRPageElementEdges hints) const;

    KRPageElementEdges mCurrentAlignmentHints;
};
