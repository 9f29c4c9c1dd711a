// The project's page list: access, counts, adding, removing and moving
// pages, the scrap page, user-customized pages and the lookups by design,
// page type and photo.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {
inline constexpr NSStringConstant BookPageOrderChanged{"BookPageOrderChanged"};
constexpr const char *kTrailingBlank = "KRSpecialPage-Blank";

bool designIs(const KRPage &page, const char *design) {
    return page.pageDesign() && page.pageDesign()->isEqualToString(NSString::stringWithUTF8String(design));
}

bool sameString(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }
}  // namespace

NSUInteger KRBook::perceivedPageCount() const {
    return static_cast<NSUInteger>(std::count_if(mPages.begin(), mPages.end(), [](const auto &p) {
        return !(p->isCoverPage() || p->isFlapPage() || p->isBackCoverPage() || p->isProductComponentPage() ||
                 p->isInsideCoverPage());
    }));
}

KRBook::Pages KRBook::userPages() const {
    Pages out;
    for (const auto &p : mPages)
        if (!p->isInsideCoverPage() && !p->isProductComponentPage() && !p->isScrapAreaPage()) out.push_back(p);
    return out;
}

KRPage *KRBook::pageAtIndex(NSInteger index) const {
    if (mPages.empty()) return nullptr;
    auto last = static_cast<NSInteger>(mPages.size()) - 1;
    return mPages[static_cast<size_t>(std::clamp<NSInteger>(index, 0, last))].get();
}

NSInteger KRBook::indexOfPage(const KRPage *page) const {
    for (size_t i = 0; i < mPages.size(); ++i)
        if (mPages[i].get() == page) return static_cast<NSInteger>(i);
    return -1;
}

KRPage *KRBook::firstInsidePage() const {
    if (!isBookProduct()) return firstPage();
    return pageAtIndex(isHardcoverBookProduct() ? 2 : 1);
}

KRPage *KRBook::lastInsidePage() const {
    if (!isBookProduct()) return lastPage();
    NSInteger i = static_cast<NSInteger>(mPages.size()) - (isHardcoverBookProduct() ? 3 : 2);
    KRPage *page = pageAtIndex(i);
    return page && designIs(*page, kTrailingBlank) ? pageAtIndex(i - 1) : page;
}

void KRBook::addPage(const Ref<KRPage> &page) { addPage(page, mPages.size()); }

void KRBook::addPage(const Ref<KRPage> &page, NSUInteger index) {
    if (!page) return;
    page->setParent(this);
    page->setIsTransient(false);
    mPages.insert(mPages.begin() + static_cast<long>(std::min(index, mPages.size())), page);
    markAsModified();
}

void KRBook::addPages(const Pages &pages, bool resize) {
    for (const auto &page : pages) {
        if (!page) continue;
        if (resize) page->setPageSize(mBookSize);
        page->setParent(this);
        page->setIsTransient(false);
        mPages.push_back(page);
    }
    markAsModified();
}

KRPage *KRBook::newPageAtIndex(NSInteger index) {
    KRLibraryTransaction transaction(db());
    const auto count = static_cast<NSInteger>(mPages.size());
    index = std::clamp<NSInteger>(index, count > 0 ? 1 : 0, count);
    Ref<KRPage> page = mDefaultLayoutPage ? KRPage::initWithPage(mDefaultLayoutPage.get(), this)
                       : mTemplate        ? mTemplate->nextPrototypePageForBook(this)
                                          : nullptr;
    if (!page) return nullptr;
    addPage(page, static_cast<NSUInteger>(index));
    reflowPage(page.get(), page.get(), true, true);
    markAsModified();
    return page.get();
}

void KRBook::ensureTrailingPages(bool insideOnly) {
    if (!isBookProduct()) return;
    KRLibraryTransaction transaction(db());
    auto blank = std::find_if(mPages.begin(), mPages.end(), [](const auto &p) { return designIs(*p, kTrailingBlank); });
    if (blank != mPages.end()) removePage(*blank);
    KRPage *page = insideOnly ? lastInsidePage() : lastPage();
    if (!page || !mDoubleSided || !page->pageLaysToRight() || !mTemplate) return;
    addPage(mTemplate->blankPlaceholderPage(), static_cast<NSUInteger>(indexOfPage(page) + 1));
}

bool KRBook::hasEndingPages() const {
    if (!mTemplate || !mTemplate->lastPages() || mTemplate->lastPages()->count() == 0) return false;
    return std::any_of(mPages.begin(), mPages.end(), [](const auto &p) { return p->isEndingPage(); });
}

KRPage *KRBook::newPageAfterPage(KRPage *page) {
    const NSInteger at = indexOfPage(page);
    return at < 0 ? newPage() : newPageAtIndex(at + 1);
}

void KRBook::removePage(const Ref<KRPage> &page) {
    if (!page) return;
    Ref<KRPage> keepAlive = page;
    std::erase(mPages, page);
    markAsModified();
}

void KRBook::removePageAtIndex(NSInteger index) {
    if (index < 0 || static_cast<size_t>(index) >= mPages.size()) return;
    removePage(mPages[static_cast<size_t>(index)]);
}

void KRBook::removeAllPages() {
    mPages.clear();
    markAsModified();
}

void KRBook::movePageFromIndex(NSInteger from, NSInteger to) {
    if (from < 0 || static_cast<size_t>(from) >= mPages.size()) return;
    Ref<KRPage> page = mPages[static_cast<size_t>(from)];
    if (designIs(*page, kTrailingBlank)) page->setPageDesign("Page-Blank"_ns, true);
    mPages.erase(mPages.begin() + from);
    NSInteger at = std::clamp<NSInteger>(from < to ? to - 1 : to, 0, static_cast<NSInteger>(mPages.size()));
    mPages.insert(mPages.begin() + at, page);
    markAsModified();
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageOrderChanged,
                                                                id(static_cast<NSObject *>(this)));
}

KRPage *KRBook::scrapAreaPage() {
    if (!mScrapAreaPage) {
        mScrapAreaPage = KRPage::initWithBook(this, {});
        mScrapAreaPage->setPageDesign("KRSpecialPage-UnusedPhotos"_ns);
    }
    return mScrapAreaPage.get();
}

void KRBook::updateDefaultLayoutPage() {
    mDefaultLayoutPage = nullptr;
    KRPage *first = firstPage();
    if (!first) return;
    Ref<KRPage> layout = KRPage::initWithPage(first, this);
    KRPage::Elements holes;
    for (KRPageElement *hole : layout->holeElements()) holes.emplace_back(hole);
    layout->makeHolesForElements(holes, false);
    mDefaultLayoutPage = layout;
}

bool KRBook::hasScraps() const { return mScrapAreaPage && !mScrapAreaPage->elements().empty(); }

bool KRBook::hasUserCustomizedPages() const {
    return std::any_of(mPages.begin(), mPages.end(), [](const auto &p) { return p->isUserCustomizedPage(); });
}

const KRBook::Pages &KRBook::userCustomizedPages() {
    if (mUserCustomizedPages) return *mUserCustomizedPages;
    std::map<std::string, Ref<KRPage>> byDesign;
    for (const auto &p : mPages)
        if (p->isUserCustomizedPage()) byDesign[p->pageDesign()->UTF8String()] = p;
    Pages pages;
    for (const auto &[design, page] : byDesign) pages.push_back(page);
    mUserCustomizedPages = std::move(pages);
    return *mUserCustomizedPages;
}

// ---- Lookups

KRPage *KRBook::listedPageWithDesign(const Ref<NSString> &design) const {
    if (!design) return nullptr;
    for (const auto &p : mPages)
        if (sameString(p->pageDesign(), design)) return p.get();
    return nullptr;
}

Ref<KRPage> KRBook::pageWithPageDesign(const Ref<NSString> &design) {
    if (KRPage *page = listedPageWithDesign(design)) return Ref<KRPage>(page);
    auto parts = design ? design->componentsSeparatedByString("_"_ns) : nullptr;
    if (!parts || parts->count() != 2) return nullptr;
    KRPage *base = listedPageWithDesign(kr_cast<NSString>(parts->objectAtIndex(0)));
    if (!base) return nullptr;
    auto copy = KRPage::initWithPage(base, this);
    copy->setBackgroundPageDesign(kr_cast<NSString>(parts->objectAtIndex(1)), nullptr, false);
    return copy;
}

KRPage *KRBook::pageWithPageDesignSuffix(const Ref<NSString> &suffix, const Ref<NSString> &pageType) const {
    for (const auto &p : mPages)
        if (sameString(p->pageType(), pageType) && p->pageDesign() && suffix && p->pageDesign()->hasSuffix(suffix))
            return p.get();
    return nullptr;
}

namespace {
// Among the pages that qualify, the first whose text wish holds; else the last that qualifies.
template <class Pred>
KRPage *preferringText(const KRBook::Pages &pages, bool wantsText, Pred qualifies) {
    KRPage *last = nullptr;
    for (const auto &p : pages) {
        if (!qualifies(*p)) continue;
        if (p->hasText() == wantsText) return p.get();
        last = p.get();
    }
    return last;
}
}  // namespace

KRPage *KRBook::pageWithPageDesignPrefix(const Ref<NSString> &prefix, bool preferringTextPage) const {
    return preferringText(mPages, preferringTextPage, [&](const KRPage &p) {
        return prefix && p.pageDesign() && p.pageDesign()->hasPrefix(prefix);
    });
}

KRPage *KRBook::pageWithPageType(const Ref<NSString> &type, KRPage *, bool preferringTextPage) const {
    return preferringText(mPages, preferringTextPage, [&](const KRPage &p) { return sameString(p.pageType(), type); });
}

KRPage *KRBook::pageWithHoleCount(int n, KRPage *start, bool preferringTextPage) const {
    if (!start) return nullptr;
    if (start->totalHoleCount() == n && start->hasText() == preferringTextPage) return start;
    bool up = n > start->totalHoleCount();
    std::set<const KRPage *> seen{start};
    KRPage *page = start;
    while (up ? page->totalHoleCount() < n : page->totalHoleCount() > n) {
        KRPage *next = listedPageWithDesign(up ? page->increasedHoleCountPage() : page->decreasedHoleCountPage());
        if (!next || !seen.insert(next).second) break;
        if (up && next->totalHoleCount() > n) break;
        page = next;
    }
    return page;
}

KRBook::Pages KRBook::pagesWithPageType(const Ref<NSString> &type) const {
    Pages out;
    for (const auto &p : mPages)
        if (sameString(p->pageType(), type)) out.push_back(p);
    return out;
}

KRBook::Pages KRBook::pagesWithPhoto(const id &photo) {
    Pages out;
    for (const auto &p : mPages)
        if (p->usesPhoto(photo)) out.push_back(p);
    return out;
}

KRPage *KRBook::pageWithPhoto(const id &photo) const {
    for (const auto &p : mPages)
        if (p->indexOfPhotoElement(photo) != NSNotFound) return p.get();
    return nullptr;
}
