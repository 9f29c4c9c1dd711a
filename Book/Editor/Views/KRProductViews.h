// The product views: one book view class per way of showing a page of a
// product (covers, inside covers, single pages and spreads of books and
// calendars, the panels of cards, cut sheets). The editor makes one of each
// and installs the one that fits the current page.
#pragma once

#include "Book/Editor/Views/KRBookView.h"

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
KR_PRODUCT_VIEW(KRBookSpreadView)
KR_PRODUCT_VIEW(KRCalendarCoverView)
KR_PRODUCT_VIEW(KRCalendarSimplexView)
KR_PRODUCT_VIEW(KRCalendarSpreadView)
KR_PRODUCT_VIEW(KRCardSinglePanelView)
KR_PRODUCT_VIEW(KRCardTwoPanelView)
KR_PRODUCT_VIEW(KRCardThreePanelView)
KR_PRODUCT_VIEW(KRCutSheetView)

#undef KR_PRODUCT_VIEW
