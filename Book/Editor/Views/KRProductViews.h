// The product views: one book view class per way of showing a page of a
// product (covers, inside covers, single pages and spreads of books and
// calendars, the panels of cards, cut sheets). The editor makes one of each
// and installs the one that fits the current page.
#pragma once

#include "Book/Editor/Views/KRBookView.h"
#include "platform/Foundation/NSString.h"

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

KR_PRODUCT_VIEW(KRBookSoftCoverView)
KR_PRODUCT_VIEW(KRBookHardCoverView)
KR_PRODUCT_VIEW(KRBookPhotowrapCoverView)
KR_PRODUCT_VIEW(KRBookInsideCoverView)
KR_PRODUCT_VIEW(KRBookSimplexView)
KR_PRODUCT_VIEW(KRCalendarCoverView)
KR_PRODUCT_VIEW(KRCalendarSimplexView)
KR_PRODUCT_VIEW(KRCardSinglePanelView)
KR_PRODUCT_VIEW(KRCutSheetView)

#undef KR_PRODUCT_VIEW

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

// The upper and the lower page of an open calendar.
class KRCalendarSpreadView : public KRBookView {
    KR_DECLARE_CLASS(KRCalendarSpreadView, KRBookView)
public:
    KRCalendarSpreadView() = default;
    explicit KRCalendarSpreadView(NSRect frame) : KRBookView(frame) {}
    // Two new page views (upper, lower), then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
};

// The two panels of a postcard: an even page and the odd one after it.
class KRCardTwoPanelView : public KRBookView {
    KR_DECLARE_CLASS(KRCardTwoPanelView, KRBookView)
public:
    KRCardTwoPanelView() = default;
    explicit KRCardTwoPanelView(NSRect frame) : KRBookView(frame) {}
    // Two new page views, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
};

// A folded card: always its first two pages, the current one edited.
class KRCardThreePanelView : public KRBookView {
    KR_DECLARE_CLASS(KRCardThreePanelView, KRBookView)
public:
    KRCardThreePanelView() = default;
    explicit KRCardThreePanelView(NSRect frame) : KRBookView(frame) {}
    // Two new page views, then the layout.
    void _initializePageViews();
    void pageSelectionDidChange() override;
    void updatePageViewsForCurrentPage(bool layOut) override;
};
