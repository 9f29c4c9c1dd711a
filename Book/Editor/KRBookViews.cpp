// The editor's product views: which one shows a page, and installing it in
// the scroll view.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/AppKit/NSScrollView.h"

#include <mutex>

namespace {

// Theme product codes the view choice names.
constexpr int kHardcoverBook = 6;
constexpr int kPhotoGreetingCard = 9;
constexpr int kPostcard = 10;
constexpr int kExtraLargeHardcoverBook = 15;

}  // namespace

int KRBookController::viewStyle() const
{
    KRBook *project = book();
    return project && project->isCutSheetProduct() ? 1 : mViewStylePref;
}

KRBookView *KRBookController::bookViewForPage(KRPage *page)
{
    KRBook *project = page && page->parent() ? page->parent() : book();
    if (!page || !project) return bookView();
    const int code = project->productTypeCode();
    const bool calendar = project->isCalendarProduct();
    const bool cover = page->isCoverPage() || page->isBackCoverPage();
    if (project->isCardProduct()) {
        if (code == kPhotoGreetingCard) return mCardSinglePanelView.get();
        return code == kPostcard ? mCardTwoPanelView.get() : mCardThreePanelView.get();
    }
    if (project->isCutSheetProduct() || project->isSlideshowProduct()) return mCutSheetView.get();
    if (cover && (code == kHardcoverBook || code == kExtraLargeHardcoverBook))
        return page->sizedForCover() ? mPhotowrapBookView.get() : mHardCoverBookView.get();
    if (page->isFlapPage()) return mHardCoverInsideBookView.get();
    if (project->isBookProduct() && (page->isFirstInsidePage() || page->isLastInsidePage()))
        return mSimplexBookView.get();
    if (cover) return calendar ? mCoverCalendarView.get() : mCoverBookView.get();
    if (mViewStylePref == 0 && project->isDoubleSided())
        return calendar ? mSpreadCalendarView.get() : mSpreadBookView.get();
    mViewStylePref = 1;
    return calendar ? mSimplexCalendarView.get() : mSimplexBookView.get();
}

void KRBookController::_installBookView(KRBookView *view)
{
    if (!view) return;
    Ref<KRBookView> old = mInstalledBookView.strong();
    if (mBookScrollView) {
        if (NSView *document = mBookScrollView->documentView()) view->setFrame(document->frame());
        mBookScrollView->setDocumentView(Ref<NSView>(view));
    }
    mInstalledBookView = view;
    if (old && old.get() != view) view->setCenterPercent(old->centerPercent());
    view->pageSelectionDidChange();
    if (old && old.get() != view) old->havePageViewsRemoveEditors();
}

void KRBookController::makeProductViews(bool secondary)
{
    KRBookView *nibView = bookView();
    const NSRect frame = nibView ? nibView->frame() : NSZeroRect;
    const unsigned mask = nibView ? nibView->autoresizingMask() : 0;
    auto make = [&](Ref<KRBookView> view) {
        view->setFrame(frame);
        view->setAutoresizingMask(mask);
        view->setController(this);
        if (secondary) view->setIsSecondaryView(true);
        view->installOverlayView();
        return view;
    };
    mCoverBookView = make(makeRef<KRBookSoftCoverView>());
    mHardCoverBookView = make(makeRef<KRBookHardCoverView>());
    if (!secondary) {
        mPhotowrapBookView = make(makeRef<KRBookPhotowrapCoverView>());
        mHardCoverInsideBookView = make(makeRef<KRBookInsideCoverView>());
    }
    mSimplexBookView = make(makeRef<KRBookSimplexView>());
    mSpreadBookView = make(makeRef<KRBookSpreadView>());
    mCoverCalendarView = make(makeRef<KRCalendarCoverView>());
    mSimplexCalendarView = make(makeRef<KRCalendarSimplexView>());
    mSpreadCalendarView = make(makeRef<KRCalendarSpreadView>());
    mCardSinglePanelView = make(makeRef<KRCardSinglePanelView>());
    mCardTwoPanelView = make(makeRef<KRCardTwoPanelView>());
    mCardThreePanelView = make(makeRef<KRCardThreePanelView>());
    mCutSheetView = make(makeRef<KRCutSheetView>());
}

std::vector<KRBookView *> KRBookController::productViews() const
{
    return {mCoverBookView.get(),       mHardCoverBookView.get(),  mPhotowrapBookView.get(),
            mHardCoverInsideBookView.get(), mSimplexBookView.get(), mSpreadBookView.get(),
            mCoverCalendarView.get(),   mSimplexCalendarView.get(), mSpreadCalendarView.get(),
            mCardSinglePanelView.get(), mCardTwoPanelView.get(),   mCardThreePanelView.get(),
            mCutSheetView.get()};
}

std::recursive_mutex &KRBookController::viewLock()
{
    // Never destroyed: an editor may still take it while the process exits.
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

void KRBookController::rebuildView(const id &)
{
    if (!book()) return;
    std::lock_guard<std::recursive_mutex> hold(viewLock());
    if (KRBookView *view = bookView()) {
        view->pageSelectionDidChange();
        view->setNeedsDisplay(true);
    }
    rebuildShelfView(nullptr);
    _populatePageTypeMenu();
    _populateThemesMenu();
    _populateBackgroundsMenu();
    _populateAlternateElementsMenu(currentBackgroundDesign());
    _updatePageTitleMenuSelection(currentPage());
}

void KRBookController::rebuildShelfView(const id &)
{
    if (mActivePageThumbView) mActivePageThumbView->resetCells();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    toggleCardPlacardVisible();
}

// Books and cut sheets show the horizontal shelf, calendars the side bar,
// cards their own shelf without a page strip; a slideshow keeps what is there.
void KRBookController::placeShelfForProductType(int kind)
{
    struct Placement {
        NSView *parent;
        KRPageThumbView *strip;
        KRUnplacedPhotoView *photos;
        NSTabView *tabs;
        KRPlacardPosition position;
    };
    Placement place{nullptr, nullptr, nullptr, nullptr, KRPlacardSplitTop};
    if (kind == kBookProduct || kind == kCutSheetProduct)
        place = {mShelfParentView, mPageThumbView, mUnplacedPhotosView, mBookShelfTabView, KRPlacardSplitTop};
    else if (kind == kCalendarProduct)
        place = {mSidebarParentView, mVerticalPageThumbView, mVerticalUnplacedPhotosView, mCalendarShelfTabView,
                 KRPlacardSplitLeft};
    else if (kind == kCardProduct)
        place = {mCardShelfParentView, nullptr, mCardUnplacedPhotosView, nullptr, KRPlacardSplitTop};
    else return;
    const bool keep = place.strip && place.strip == mActivePageThumbView && showingPlacardView();
    if (!keep) {
        if (showingPlacardView()) removePlacardViewWithAnimation(false);
        if (place.parent) installPlacardView(place.parent, place.position, false);
    }
    if (mActivePageThumbView && mActivePageThumbView != place.strip) mActivePageThumbView->removeAllCells();
    mActivePageThumbView = place.strip;
    mActiveParentView = place.parent;
    mActiveShelfTabView = place.tabs;
    // A shelf left behind lets go of its album.
    KRUnplacedPhotoView *previous = activePhotoShelf();
    if (previous && previous != place.photos) previous->setBookAlbum(nullptr);
    if (place.photos) mActiveUnplacedPhotosView = place.photos;
}

void KRBookController::setViewStyle(int style)
{
    mViewStylePref = style;
    if (KRBook *project = book()) project->setDefaultViewMode(style);
    if (KRBookView *view = bookView()) view->viewStyleChanged();
}

// The style is the project's from now on.
void KRBookController::installViewForStyle()
{
    if (!book() || !currentPage()) return;
    _installBookView(bookViewForPage(currentPage()));
    book()->setDefaultViewMode(mViewStylePref);
    _updateViewButtons();
    if (KRBookView *view = bookView()) {
        view->setSizeIncrement(0);
        view->viewStyleChanged();
    }
    _redrawShelfView();
}

void KRBookController::selectFullSpreadView(const id &)
{
    if (book() && book()->isDoubleSided()) mViewStylePref = 0;
    installViewForStyle();
}

void KRBookController::selectSinglePageView(const id &)
{
    mViewStylePref = 1;
    installViewForStyle();
}
