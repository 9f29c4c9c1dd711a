// PrintView: the paged view a print-format plug-in draws photos on. The
// print view is printed; the sample mirrors it on screen at reduced size,
// drawing in the print view's paper points, so a plug-in lays a page out
// once for both. The sample carries the badges (required size unavailable,
// incompatible size, low resolution); printing never does.
// ShadowView: the box behind the sample, a white sheet with a drop shadow.
#pragma once

#include "Print/PrintFormatterProtocols.h"

#include "platform/AppKit/NSView.h"

class PrintView : public NSView {
    KR_DECLARE_CLASS(PrintView, NSView)
public:
    PrintView() = default;
    explicit PrintView(NSRect frame) : NSView(frame) {}  // one page, not printing

    unsigned numberOfPages() const { return mNumPages; }
    void setNumberOfPages(unsigned n) { mNumPages = n; }
    unsigned currentPageNumber() const { return mCurrentPageNumber; }
    void setCurrentPageNumber(unsigned n) { mCurrentPageNumber = n; }
    NSSize marginSize() const { return mMarginSize; }
    void setMarginSize(NSSize size) { mMarginSize = size; }
    PrintFormatterPluginProtocol *plugin() const { return mPlugin; }
    void setPlugin(PrintFormatterPluginProtocol *plugin) { mPlugin = plugin; }
    NSSize imageableSize() const { return mImageableSize; }
    // Stores the size; the printing view takes the shared print info's paper
    // as its frame; with a plug-in, margins and pages are computed again.
    void setImageableSize(NSSize size);
    void setIsPrinting(bool flag) { mIsPrinting = flag; }
    // Set, or the current context does not draw to the screen.
    bool isPrinting() const;
    void setPrintView(PrintView *printView) { mPrintView = printView; }
    NSRect printRect() const { return mPrintRect; }
    NSRect displayRect() const { return mDisplayRect; }

    // The view's unit square scaled by the size: its bounds divided by it,
    // so that it draws larger (a factor above 1) in the same frame. A size
    // that is not positive and finite changes nothing.
    void scaleUnitSquareToSize(NSSize newUnitSize);

    void calcNumberOfPages();
    void calcMarginSize();
    void drawRect(NSRect rect) override;
    bool isOpaque() const override { return true; }
    // Pages 1 to numberOfPages.
    bool knowsPageRange(NSRange *range) override;
    // Makes page − 1 current; the frame, or the zero rect past the last page.
    NSRect rectForPage(NSInteger page) override;

private:
    void calcSampleMargins(float margin);
    // The badges the sample shows over the page.
    void _badgeRequiredSize();
    void _badgeIncompatibleSize();
    void _badgeLowResolution();
    void badgeWithText(const Ref<NSString> &key);

    unsigned mNumPages = 1;
    unsigned mCurrentPageNumber = 0;
    PrintFormatterPluginProtocol *mPlugin = nullptr;  // owned by its plug-in record
    NSSize mImageableSize = NSZeroSize;
    NSSize mMarginSize = NSZeroSize;
    bool mIsPrinting = false;
    NSRect mPrintRect = NSZeroRect;
    NSRect mDisplayRect = NSZeroRect;
    PrintView *mPrintView = nullptr;  // on the sample: the view it mirrors
};

class ShadowView : public NSView {
    KR_DECLARE_CLASS(ShadowView, NSView)
public:
    ShadowView() = default;
    explicit ShadowView(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect rect) override;
    bool isOpaque() const override { return true; }
};
