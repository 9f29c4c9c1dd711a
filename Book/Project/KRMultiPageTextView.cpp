#include "Book/Project/KRMultiPageTextView.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

KR_DEFINE_CLASS(KRMultiPageTextView, NSView)

bool KRMultiPageTextView::knowsPageRange(NSRange *range) {
    KRBook *book = mPage ? mPage->parent() : nullptr;
    if (range) *range = NSRange{1, book ? book->pageCount() : 0};
    return true;
}

NSRect KRMultiPageTextView::rectForPage(NSInteger page) {
    if (KRBook *book = mPage ? mPage->parent() : nullptr) mPage = book->pageAtIndex(page - 1);
    NSRect f = frame();
    return {{0, 0}, f.size};
}

Ref<NSData> KRMultiPageTextView::pdfDataForPage(NSInteger page) { return dataWithPDFInsideRect(rectForPage(page)); }
