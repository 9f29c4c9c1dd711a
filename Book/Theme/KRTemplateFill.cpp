// A theme filling a project: pages from its sequence until the photos are
// placed or the product's page limit is reached, the minimum page count,
// and a book's jacket and cover pages.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "Utils/StringUtil.h"

#include <algorithm>

namespace {
bool named(const Ref<NSString> &text, const char *name) {
    return text && text->isEqualToString(NSString::stringWithUTF8String(name));
}
NSInteger countOf(const Ref<NSArray> &list) { return list ? static_cast<NSInteger>(list->count()) : 0; }
NSInteger pageCountOf(const KRBook *book) { return static_cast<NSInteger>(book->pageCount()); }

// A page the fill may not put photos after: an inside cover, a product component or an ending page.
bool closesTheInside(const KRPage *page) {
    return page->isInsideCoverPage() || page->isProductComponentPage() || page->isEndingPage();
}

// A jacket page the theme's sequence already gave a new book: the first
// page of the design among its pages [from, to) moves to `from` (toFront) or
// to the end. False when there is none, so that a copy is added instead.
bool moveGivenPage(KRBook *book, const Ref<NSString> &design, NSInteger from, NSInteger to, bool toFront) {
    if (!design) return false;
    for (NSInteger i = std::max<NSInteger>(from, 0); i < std::min(to, pageCountOf(book)); ++i) {
        Ref<KRPage> page(book->pageAtIndex(i));
        if (!page->pageDesign() || !page->pageDesign()->isEqualToString(design)) continue;
        book->removePageAtIndex(i);
        book->addPage(page, static_cast<NSUInteger>(toFront ? from : pageCountOf(book)));
        return true;
    }
    return false;
}

// At least two photos found no page: the user is told the limit (a
// calendar's in years of months); cards and cut sheets say nothing.
void warnOfPhotosLeftOver(int productCode, int32_t last, int32_t placed, NSInteger limit) {
    if (last <= placed + 1) return;
    if (productCode == 1 || productCode == 4 || productCode == 5 || productCode == 9 || productCode == 10) return;
    const bool calendar = productCode == 3 || productCode == 12;
    const int shown = static_cast<int>(calendar ? limit / 2 : limit);
    auto text = [shown](const char *key) {
        return NSString::stringWithFormat(StringUtil::localizedString(NSString::stringWithUTF8String(key)), shown);
    };
    NSRunAlertPanel(text(calendar ? "CALTooManyPagesWarningTitle" : "BKTooManyPagesWarningTitle"),
                    text(calendar ? "CALTooManyPagesWarning" : "BKTooManyPagesWarning"),
                    StringUtil::localizedString("OK"_ns), nullptr, nullptr);
}
}  // namespace

bool KRTemplate::isHardcoverTheme() { return productTypeCode() == 6 || productTypeCode() == 15; }

Ref<KRPage> KRTemplate::prototypeCopy(KRBook *book, const Ref<NSString> &design) const {
    Ref<KRPage> page = design && mPrototypeBook ? mPrototypeBook->pageWithPageDesign(design) : nullptr;
    if (!page) return nullptr;
    Ref<KRPage> copy = KRPage::initWithPage(page.get(), book);
    copy->clearHoleElementCache();
    return copy;
}

int KRTemplate::defaultMinimumPageCount(KRBook *book, NSInteger endings) {
    const int code = productTypeCode();
    if (code == 3 || code == 12) return 25;
    switch (code) {
    case 9: return 0;
    case 10: return 2;
    case 1: return 1;
    case 2: case 4: case 5: return 2;
    default: return static_cast<int>((book->isDoubleSided() ? 20 : 10) - endings);
    }
}

void KRTemplate::_ensureMinimumPagesForBook(KRBook *book) {
    if (!book) return;
    while (pageCountOf(book) < countOf(mFirstPages)) {
        Ref<KRPage> page = nextPrototypePageForBook(book);
        page->clearHoleElementCache();
        book->addPage(page);
    }
    const NSInteger endings = book->hasEndingPages() ? 0 : countOf(mLastPages);
    const NSInteger minimum = mMinimumPageCount > 0 ? mMinimumPageCount : defaultMinimumPageCount(book, endings);
    while (pageCountOf(book) < minimum) {
        Ref<KRPage> page = nextPrototypePageForBook(book);
        page->clearHoleElementCache();
        book->addPage(page);
    }
    for (NSInteger i = 0; i < endings; ++i)
        if (Ref<KRPage> page = prototypeCopy(book, kr_cast<NSString>(mLastPages->objectAtIndex(static_cast<NSUInteger>(i))))) {
            page->setIsEndingPage(true);
            book->addPage(page);
        }
}

void KRTemplate::_removeFrontAndBackPagesForBook(KRBook *book) {
    if (!book || book->pageCount() == 0 || !book->isBookProduct()) return;
    if (isHardcoverTheme()) {
        book->removePageAtIndex(1);
        book->removePageAtIndex(0);
        book->removePageAtIndex(pageCountOf(book) - 2);
    } else {
        book->removePageAtIndex(0);
    }
    book->removePageAtIndex(pageCountOf(book) - 1);
}

void KRTemplate::_ensureFrontAndBackPagesForBook(KRBook *book) {
    if (!book || book->pageCount() == 0 || !book->isBookProduct() || !dustJacketFront()) return;
    auto emptyPage = [&](const char *design) {
        Ref<KRPage> page = KRPage::initWithBook(book, {});
        if (design) page->setPageDesign(NSString::stringWithUTF8String(design), false);
        return page;
    };
    // The pages the sequence gave are looked for past the jacket pages already in place.
    const bool hardcover = isHardcoverTheme();
    if (!moveGivenPage(book, dustJacketFront(), 0, pageCountOf(book), true))
        if (Ref<KRPage> front = prototypeCopy(book, dustJacketFront())) book->addPage(front, 0);
    if (hardcover && !moveGivenPage(book, dustJacketFrontFlap(), 1, pageCountOf(book), true)) {
        if (Ref<KRPage> flap = prototypeCopy(book, dustJacketFrontFlap()))
            book->addPage(flap, 1);
        else
            book->addPage(emptyPage("KRSpecialPage-FrontFlap"));
    }
    if (hardcover && !moveGivenPage(book, dustJacketBackFlap(), 2, pageCountOf(book), false)) {
        Ref<KRPage> back = prototypeCopy(book, dustJacketBackFlap());
        if (back) back->setPageDesign("KRSpecialPage-BackFlap"_ns, false);
        book->addPage(back ? back : emptyPage("KRSpecialPage-BackFlap"));
    }
    if (moveGivenPage(book, dustJacketBack(), hardcover ? 2 : 1, pageCountOf(book) - (hardcover ? 1 : 0), false)) return;
    Ref<KRPage> back = prototypeCopy(book, dustJacketBack());
    book->addPage(back ? back : emptyPage(nullptr));
}

void KRTemplate::rotateForFirstPhoto(KRBook *book, KRPage *page) {
    if (!book->isCutSheetProduct() || isContactSheet()) return;
    const auto holes = page->orderedHoleElements();
    if (holes.empty() || !holes.front()->photoInfo()) return;
    const bool portrait = page->photoIsPortrait(holes.front()->photoInfo());
    Ref<NSString> declared = holes.front()->orientation();
    if ((portrait && named(declared, "Landscape")) || (!portrait && named(declared, "Portrait"))) page->rotatePage();
}

void KRTemplate::fillBook(KRBook *book, const KRPhotoList *photos, bool onePerPage, bool removeExisting,
                          bool manipulateCover) {
    if (!book) return;
    if (removeExisting) {
        book->removeAllPages();
    } else {
        while (book->pageCount() > 0) {
            KRPage *inside = book->lastInsidePage();
            if (!inside || !(inside->isInsideCoverPage() || inside->elements().empty())) break;
            book->removePageAtIndex(pageCountOf(book) - 1);
        }
    }
    KRLibraryTransaction transaction(book->db());
    if (mThemeFlexerEnabled) {
        _runThemeFlexerForBook(book);
        return;
    }
    const int32_t n = photos ? photos->count() : 0;
    if (book->pageCount() == 0 && n == 0) {
        _removeFrontAndBackPagesForBook(book);
        _ensureMinimumPagesForBook(book);
        book->ensureTrailingPages(manipulateCover);
        _ensureFrontAndBackPagesForBook(book);
        return;
    }
    // Signed: a theme with more last designs than its limit adds no pages.
    NSInteger limit = static_cast<NSInteger>(maximumPageCount());
    if (!book->isDoubleSided()) limit /= 2;
    if (pageCountOf(book) < limit) addPagesForPhotos(book, photos, onePerPage, manipulateCover, limit);
    _ensureMinimumPagesForBook(book);
    book->ensureTrailingPages(manipulateCover);
}

Ref<KRPage> KRTemplate::fillInsertionPoint(KRBook *book) {
    NSInteger at = book->indexOfPage(book->lastInsidePage());
    if (at < 0) return nullptr;
    const NSInteger start = at;
    while (at > 0 && closesTheInside(book->pageAtIndex(at))) --at;
    if (at == pageCountOf(book) - 1) return nullptr;
    if (at == start) return Ref<KRPage>(book->pageAtIndex(at + 1));
    return Ref<KRPage>(book->pageAtIndex(at));
}

void KRTemplate::addPagesForPhotos(KRBook *book, const KRPhotoList *photos, bool onePerPage, bool manipulateCover,
                                   NSInteger limit) {
    const int32_t n = photos ? photos->count() : 0;
    const int32_t last = n - 1;
    int32_t placed = -1;
    const Ref<KRPage> insertion = fillInsertionPoint(book);
    // A full pass of the sequence that places nothing (designs without holes) ends the fill.
    const NSInteger patience = countOf(mFirstPages) + std::max<NSInteger>(countOf(mCyclePages), 1);
    NSInteger emptyPages = 0;
    while (placed < last) {
        Ref<KRPage> proto = nextPrototypePageForBook(book);
        const int32_t h = std::max(proto->totalHoleCount(), 0);
        const int32_t first = placed + 1;
        const int32_t count = onePerPage ? 1 : (n > placed + h ? h : n - first);
        KRPhotoList sub(photos, first, count);
        Ref<KRPage> page = proto;
        if (sub.count() > 0) {
            page = selectFromAlternatesForPage(proto.get(), &sub, book, true);
            const int32_t k = onePerPage ? h : sub.count();
            for (int32_t j = 0; j < k; ++j) {
                KRPageElement *hole = page->nextHole();
                if (!hole) break;
                hole->fillHole(KRPhotoInfoObject(sub.at(onePerPage ? 0 : j)));
            }
            rotateForFirstPhoto(book, page.get());
        }
        if (insertion && manipulateCover && book->indexOfPage(insertion.get()) >= 0)
            book->addPage(page, static_cast<NSUInteger>(book->indexOfPage(insertion.get())));
        else if (book->isBookProduct() && manipulateCover && book->lastInsidePage())
            book->addPage(page, static_cast<NSUInteger>(book->indexOfPage(book->lastInsidePage()) + 1));
        else
            book->addPage(page);
        page->invalidateThumbnail();
        page->clearHoleElementCache();
        page->recenterMapElements(true);
        placed = onePerPage ? first : placed + h;
        emptyPages = h > 0 ? 0 : emptyPages + 1;
        if (pageCountOf(book) > limit - countOf(mLastPages) || emptyPages >= patience) break;
    }
    warnOfPhotosLeftOver(productTypeCode(), last, placed, limit);
}

int32_t KRTemplate::fillBook(KRBook *book, KRPage *start, const KRPhotoList *photos, bool manipulateCover) {
    if (!book || !start || book->indexOfPage(start) < 0) return -1;
    KRLibraryTransaction transaction(book->db());
    mLastPrototypePage = -1;
    for (NSInteger k = 0; k < countOf(mCyclePages); ++k)
        if (start->pageDesign() && start->pageDesign()->isEqualToString(kr_cast<NSString>(mCyclePages->objectAtIndex(static_cast<NSUInteger>(k)))))
            mLastPrototypePage = static_cast<int>(k);
    const int code = productTypeCode();
    const bool bookTheme = code == 6 || code == 7 || code == 8 || code == 11 || code == 15;
    NSInteger end = pageCountOf(book);
    if (manipulateCover) end -= isHardcoverTheme() ? 2 : bookTheme ? 1 : 0;
    const int32_t n = photos ? photos->count() : 0;
    int32_t result = -1, lastPlaced = -1;
    for (NSInteger i = book->indexOfPage(start); i < end; ++i) {
        Ref<KRPage> page(book->pageAtIndex(i));
        const int32_t base = page->isFirstInsidePage() ? -1 : lastPlaced;
        const int32_t e = page->emptyHoleCount();
        lastPlaced = base + e;
        const int32_t from = base + 1;
        const int32_t count = std::max(0, n > lastPlaced ? e : n - from);
        for (int32_t j = from; j < from + count && j < n; ++j) {
            KRPageElement *hole = page->nextHole();
            if (!hole) break;
            hole->fillHole(KRPhotoInfoObject(photos->at(j)));
            if (result < 0) result = static_cast<int32_t>(i);
        }
        rotateForFirstPhoto(book, page.get());
        book->reflowPage(page.get(), true, false);
        page->invalidateThumbnail();
        page->clearHoleElementCache();
        if (n <= lastPlaced) break;
    }
    if (code != 3 && code != 12) {
        if (n > lastPlaced + 1) {
            if (result < 0) result = static_cast<int32_t>(book->pageCount());
            KRPhotoList rest(photos, lastPlaced + 1, n - (lastPlaced + 1));
            fillBook(book, &rest, false, false, manipulateCover);
        }
        book->ensureTrailingPages(manipulateCover);
    }
    if (bookTheme && manipulateCover && n >= 3) {
        int32_t upTo = n;
        auto fillFromEnd = [&](KRPage *page) {
            const int32_t k = page ? std::min(page->totalHoleCount(), upTo) : 0;
            if (k <= 0) return;
            for (int32_t j = upTo - k; j < upTo; ++j)
                if (KRPageElement *hole = page->nextHole()) hole->fillHole(KRPhotoInfoObject(photos->at(j)));
            upTo -= k;
        };
        fillFromEnd(book->lastPage());
        if (isHardcoverTheme() && book->pageCount() >= 2) fillFromEnd(book->pageAtIndex(pageCountOf(book) - 2));
    }
    return result;
}
