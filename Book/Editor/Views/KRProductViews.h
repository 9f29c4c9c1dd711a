// The product views: one book view class per way of showing a page of a
// product (covers, inside covers, single pages and spreads of books and
// calendars, the panels of cards, cut sheets). The editor makes one of each
// and installs the one that fits the current page.
#pragma once

#include "Book/Editor/Views/KRBookView.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

class NSColor;
class NSImage;
class NSNotification;

// Posted with the project when it becomes single- or double-sided.
inline constexpr NSStringConstant BookDuplexModeChanged{"BookDuplexModeChanged"};

#define KR_PRODUCT_VIEW(C)                              \
    class C : public KRBookView {                       \
        KR_DECLARE_CLASS(C, KRBookView)                 \
    public:                                             \
        C() = default;                                  \
        explicit C(NSRect frame) : KRBookView(frame) {} \
    };


#undef KR_PRODUCT_VIEW

// The front or back cover of a book: one page fitted with 60 points around it
// over a back of the background colour cast with the pages' shadow (widened
// towards the spine for a wire binding); the back cover is drawn mirrored.
// The hard cover draws a dust jacket's spine and flap edges over its page
// and, without a dust jacket, clips the page to its 495 x 459 board.
class KRBookHardCoverView : public KRBookView {
    KR_DECLARE_CLASS(KRBookHardCoverView, KRBookView)
public:
    KRBookHardCoverView() = default;
    explicit KRBookHardCoverView(NSRect frame) : KRBookView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
    void drawOverlayForPageView(KRPageView *pageView) override;
    CGRect clipRect() override;

protected:
    // The ratio and the page width in page units the page is fitted with.
    virtual void fitRatio(double &ratio, double &unitsWidth);
    Ref<NSImage> mSpineEdgeArt, mFlapEdgeArt;
};

// A hard cover sized for its cover sheet: the sheet of the extra-large book
// (code 15) keeps its own ratio; nothing is clipped.
class KRBookPhotowrapCoverView : public KRBookHardCoverView {
    KR_DECLARE_CLASS(KRBookPhotowrapCoverView, KRBookHardCoverView)
public:
    KRBookPhotowrapCoverView() = default;
    explicit KRBookPhotowrapCoverView(NSRect frame) : KRBookHardCoverView(frame) {}
    CGRect clipRect() override { return CGRectNull; }

protected:
    void fitRatio(double &ratio, double &unitsWidth) override;
};

// A soft or wire-bound cover: a spine edge, or the wire binding straddling it.
class KRBookSoftCoverView : public KRBookView {
    KR_DECLARE_CLASS(KRBookSoftCoverView, KRBookView)
public:
    KRBookSoftCoverView() = default;
    explicit KRBookSoftCoverView(NSRect frame) : KRBookView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
    void drawOverlayForPageView(KRPageView *pageView) override;

private:
    Ref<NSImage> mSpineEdgeArt;
};

// A photo greeting card's one page: a white sheet fitted with 60 points around.
class KRCardSinglePanelView : public KRBookView {
    KR_DECLARE_CLASS(KRCardSinglePanelView, KRBookView)
public:
    KRCardSinglePanelView() = default;
    explicit KRCardSinglePanelView(NSRect frame) : KRBookView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
};

// A cut sheet (or a slideshow's page) alone, sized by the current page's own
// size and cast with the pages' shadow.
class KRCutSheetView : public KRBookView {
    KR_DECLARE_CLASS(KRCutSheetView, KRBookView)
public:
    KRCutSheetView() = default;
    explicit KRCutSheetView(NSRect frame) : KRBookView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    // Ends the page's text editing before the page view moves.
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
};

// The fade of a blank facing page into the editor background: a function of
// one input over [0, 1] giving, in the colour space, the grey at alpha 1 - t
// (opaque at the start of a shading, clear at its end). Its info is the
// number of outputs and the grey; the colour outputs are held to their range [grey, grey],
// as the outputs of a function are held to its range.
CGFunctionRef CreateEdgeFadeFunction(CGColorSpaceRef colorSpace, CGFloat grey);
void EvaluateEdgeFadeFunction(void *info, const CGFloat *in, CGFloat *out);
// The device RGB space and the fade function in the background's grey (its
// red), each made when missing (no function without a background); and both let go.
void KRMakeEdgeFade(CGColorSpaceRef &space, CGFunctionRef &function, NSColor *background);
void KRReleaseEdgeFade(CGColorSpaceRef &space, CGFunctionRef &function);
// The paper of open pages: the rect filled white and outlined grey 0.2 at
// alpha 0.1, under the book views' shadow.
void KRDrawOpenPagesPaper(CGContextRef context, NSRect pages);
// The gutter tile at the view's scale, straddling the spine edge of the page
// view's page (its left edge for a page that lays to the right, else its right).
void KRDrawGutterAtSpineEdge(NSImage *tile, CGFloat scale, KRPageView *pageView);

// One inside page of an open book beside a blank facing page that fades into
// the background; the boards' outline and the gutter lie around both.
class KRBookSimplexView : public KRBookView {
    KR_DECLARE_CLASS(KRBookSimplexView, KRBookView)
public:
    KRBookSimplexView() = default;
    explicit KRBookSimplexView(NSRect frame) : KRBookView(frame) {}
    ~KRBookSimplexView() override;
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    // The fade is made anew in the new background grey.
    void loadPreferences() override;
    void drawRect(NSRect dirtyRect) override;
    // The gutter tile straddles the page's spine edge.
    void drawOverlayForPageView(KRPageView *pageView) override;
    // The fade over the blank page: on the right of a page that lays to the
    // left, else on its left; clear next to the spine, opaque 60% of a page
    // width further out, and beyond, to the frame's edge.
    void _createEdgeShadingForFrame(NSRect frame, bool leftLaying);
    NSRect artRect() const { return mArtRect; }
    NSRect blankPageRect() const { return mBlankPageRect; }
    CGShadingRef edgeShading() const { return mEdgeShading; }

protected:
    // The fade's function and colour space, made when missing.
    void makeFadeFunction();
    void releaseFade();
    // The white pages and the gutter at its own size over the spine.
    void drawPagesAndGutter(CGContextRef context);
    void drawFade(CGContextRef context);
    // Fits the page with the margin of 90 points (6 for a secondary view): the spread and the scale.
    NSRect fitPage(KRBook *project);
    // The boards and the blank page around the page P, on the side given.
    void layOutBoards(NSRect page, bool leftLaying);

    NSRect mArtRect{{0, 0}, {0, 0}};
    NSRect mBlankPageRect{{0, 0}, {0, 0}};
    CGShadingRef mEdgeShading = nullptr;
    CGFunctionRef mShadingFunction = nullptr;
    CGColorSpaceRef mShadingColorSpace = nullptr;
    bool mLoadingPreferences = false;
};

// One page of a calendar with a blank facing page above or below it that
// fades into the background; the binding lies between them and the page has
// its punched hole near the edge away from the binding.
class KRCalendarSimplexView : public KRBookView {
    KR_DECLARE_CLASS(KRCalendarSimplexView, KRBookView)
public:
    KRCalendarSimplexView() = default;
    explicit KRCalendarSimplexView(NSRect frame) : KRBookView(frame) {}
    ~KRCalendarSimplexView() override;
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void loadPreferences() override;
    void drawRect(NSRect dirtyRect) override;
    // The binding on the page's edge next to the blank page, and the punched hole.
    void drawOverlayForPageView(KRPageView *pageView) override;
    // The fade over the blank page below an upper page (from the view's
    // bottom edge, opaque, to 10 points short of the page), else above it
    // (from the top edge).
    void _createEdgeShadingForFrame(NSRect frame, bool upperPage);
    NSRect blankPageRect() const { return mBlankPageRect; }
    CGShadingRef edgeShading() const { return mEdgeShading; }
    bool pageLaysBelow() const { return mPageLaysBelow; }

private:
    NSRect mBlankPageRect{{0, 0}, {0, 0}};
    CGShadingRef mEdgeShading = nullptr;
    CGFunctionRef mShadingFunction = nullptr;
    CGColorSpaceRef mShadingColorSpace = nullptr;
    bool mPageLaysBelow = false;
    bool mLoadingPreferences = false;
};

// A flap page of a hard-cover book: the inside of the cover board with the
// cover photo wrapped around its top and bottom edges, the flap as a narrow
// page against the board's outer edge, and the facing blank page fading out.
class KRBookInsideCoverView : public KRBookSimplexView {
    KR_DECLARE_CLASS(KRBookInsideCoverView, KRBookSimplexView)
public:
    KRBookInsideCoverView() = default;
    explicit KRBookInsideCoverView(NSRect frame) : KRBookSimplexView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
    void drawOverlayForPageView(KRPageView *pageView) override;
    NSRect flapRect() const { return mFlapRect; }
    NSRect photoWrapTopRect() const { return mPhotoWrapTopRect; }
    NSRect photoWrapBottomRect() const { return mPhotoWrapBottomRect; }

private:
    // The cover photo's strip along the board's edge, turned over it, darkened.
    void drawWrapStrip(CGContextRef context, KRPage *cover, NSRect strip, bool top, CGFloat k);
    NSRect mFlapRect{{0, 0}, {0, 0}};
    NSRect mPhotoWrapTopRect{{0, 0}, {0, 0}};
    NSRect mPhotoWrapBottomRect{{0, 0}, {0, 0}};
};

// Two facing inside pages of an open book; a single-sided project shows its
// page alone at the right-hand position. A flap beside the page is 342 page
// units wide, against the outer edge of its half.
class KRBookSpreadView : public KRBookView {
    KR_DECLARE_CLASS(KRBookSpreadView, KRBookView)
public:
    KRBookSpreadView() = default;
    explicit KRBookSpreadView(NSRect frame) : KRBookView(frame) {}
    ~KRBookSpreadView() override;
    // Two new page views, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    // Also follows the project's changes between single- and double-sided.
    void setController(KRBookController *controller) override;
    void _duplexModeChanged(NSNotification *notification);
    // The spread on a white sheet; the gutter tile at each page's spine edge.
    void drawRect(NSRect dirtyRect) override;
    void drawOverlayForPageView(KRPageView *pageView) override;

private:
    bool showsFlap() const;
    bool mObservesDuplexMode = false;
};

// Every page of the project side by side in one row, 25 points before the
// first page and between pages, each page fitted to the visible area.
class KRBookScrollingView : public KRBookView {
    KR_DECLARE_CLASS(KRBookScrollingView, KRBookView)
public:
    KRBookScrollingView() = default;
    explicit KRBookScrollingView(NSRect frame) : KRBookView(frame) {}
    // One page view per page of the project, in page order, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    // Every page has its view already: only lays out, with the flag.
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    NSRect firstPageBounds() const { return mFirstPageBounds; }

private:
    bool showsEveryPage() const;
    NSRect mFirstPageBounds{{0, 0}, {0, 0}};
};

// The upper and the lower page of an open calendar, over a picture of the
// open calendar; during a live resize the picture keeps the size it had
// when the resize began.
class KRCalendarSpreadView : public KRBookView {
    KR_DECLARE_CLASS(KRCalendarSpreadView, KRBookView)
public:
    KRCalendarSpreadView() = default;
    explicit KRCalendarSpreadView(NSRect frame) : KRBookView(frame) {}
    // Two new page views (upper, lower), then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
    // The binding and the punched hole, as on a single calendar page.
    void drawOverlayForPageView(KRPageView *pageView) override;
    NSRect artRect() const { return mArtRect; }
    NSSize resizingCachedSize() const { return mResizingCachedSize; }

private:
    NSRect mArtRect{{0, 0}, {0, 0}};
    NSSize mResizingCachedSize{0, 0};
};

// A calendar's cover over the block of its closed pages, the binding across
// its top and the punched hole near its bottom.
class KRCalendarCoverView : public KRBookView {
    KR_DECLARE_CLASS(KRCalendarCoverView, KRBookView)
public:
    KRCalendarCoverView() = default;
    explicit KRCalendarCoverView(NSRect frame) : KRBookView(frame) {}
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void drawRect(NSRect dirtyRect) override;
    void drawOverlayForPageView(KRPageView *pageView) override;
    NSRect artRect() const { return mArtRect; }

private:
    NSRect mArtRect{{0, 0}, {0, 0}};
    Ref<NSImage> mBottomShadingTile;
};

// The two panels of a postcard: an even page and the odd one after it. The
// front (first page) and the back (last page) share the width by their own
// widths, 20 points apart, each centred in the spread's height and drawn at
// its own scale.
class KRCardTwoPanelView : public KRBookView {
    KR_DECLARE_CLASS(KRCardTwoPanelView, KRBookView)
public:
    KRCardTwoPanelView() = default;
    explicit KRCardTwoPanelView(NSRect frame) : KRBookView(frame) {}
    // Two new page views, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    void resizePageViews(bool animate) override;
    void _duplexModeChanged(NSNotification *notification) { pageSelectionDidChange(); }
    void drawRect(NSRect dirtyRect) override;
};

// A folded card: always its first two pages, the current one edited. The
// first panel shows the front half of the outside, the second the whole
// inside with the fold drawn over it.
class KRCardThreePanelView : public KRBookView {
    KR_DECLARE_CLASS(KRCardThreePanelView, KRBookView)
public:
    KRCardThreePanelView() = default;
    explicit KRCardThreePanelView(NSRect frame) : KRBookView(frame) {}
    // Two new page views, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
    // A page wider than tall is folded across its width, any other across its height.
    void resizePageViews(bool animate) override;
    // A tall card: the lower half of the outside beside the inside.
    void _resizePageViewsForHorizontalCard(bool animate);
    // A wide card: the right half of the outside beside the inside.
    void _resizePageViewsForVerticalCard(bool animate);
    void _duplexModeChanged(NSNotification *notification) { pageSelectionDidChange(); }
    void drawRect(NSRect dirtyRect) override;
    // The fold over the inside: down its middle for a wide card, across it for a tall one.
    void drawOverlayForPageView(KRPageView *pageView) override;
    NSRect panelOneBounds() const { return mPanelOneBounds; }
    NSRect panelTwoBounds() const { return mPanelTwoBounds; }

private:
    // The panels of the fitted sizes side by side, 40 points apart, centred; panel one as the alignment gives.
    void placePanels(NSRect one, NSRect two, bool centreFirst);
    NSRect mPanelOneBounds{{0, 0}, {0, 0}};
    NSRect mPanelTwoBounds{{0, 0}, {0, 0}};
    Ref<NSImage> mSpineShadingTileVertical;
};
