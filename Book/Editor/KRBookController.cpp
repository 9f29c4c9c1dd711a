#include "Book/Editor/KRBookController.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Album/Album.h"
#include "Book/Theme/KRTemplate.h"
#include "Book/Project/KRPage.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/AppKit/NSWindow.h"

KR_DEFINE_CLASS(KRBookController, KRViewController)
KR_METHODS(KRBookController)
{
    cls.addMethod("undoBookChange:", &KRBookController::undoBookChange);
    cls.addMethod("undoPageChange:", &KRBookController::undoPageChange);
    cls.addMethod("undoRemovePhotosFromAlbum:", &KRBookController::undoRemovePhotosFromAlbum);
    cls.addMethod("_bookRemoved:", &KRBookController::_bookRemoved);
    cls.addMethod("_textStyleChanged:", &KRBookController::_textStyleChanged);
    cls.addMethod("_bookElementsChanged:", &KRBookController::_bookElementsChanged);
    cls.addMethod("_bookContentsChanged:", &KRBookController::_bookContentsChanged);
    cls.addMethod("_scrapChanged:", &KRBookController::_scrapChanged);
    cls.addMethod("_mapRegionDataLoaded:", &KRBookController::_mapRegionDataLoaded);
    cls.addMethod("autoflowState:", &KRBookController::autoflowState);
    cls.addMethod("handleAutoflowRelayoutPrompt:", &KRBookController::handleAutoflowRelayoutPrompt);
    cls.addMethod("handleAutoflowAtEndPrompt:", &KRBookController::handleAutoflowAtEndPrompt);
    cls.addMethod("handleNoAutoflowPrompt:", &KRBookController::handleNoAutoflowPrompt);
    cls.addMethod("handleCalendarAutoflowAtEndPrompt:", &KRBookController::handleCalendarAutoflowAtEndPrompt);
    cls.addMethod("handleCalendarAutoflowRelayoutPrompt:", &KRBookController::handleCalendarAutoflowRelayoutPrompt);
}

KRBookController::KRBookController() = default;

KRBookController::~KRBookController()
{
    // The map panel asks its editor until it is told otherwise.
    if (mMapHUD) {
        hideMapHUD();
        mMapHUD->setBookController(nullptr);
    }
    removeViewObservers();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mProgressTimer) mProgressTimer->invalidate();
    clearSelection(false);
    leaveSharedImageMgr();
}

KRBook *KRBookController::book() const { return mBook.get(); }

void KRBookController::setBook(KRBook *book)
{
    mBook = book;
    observeBook(book);
}

// "BookWillBeRemoved" is observed for the held project only.
void KRBookController::observeBook(KRBook *book)
{
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    if (mObservedBook) center->removeObserver(this, BookWillBeRemoved, static_cast<const NSObject *>(mObservedBook));
    mObservedBook = book;
    if (book) center->addObserver(this, SEL("_bookRemoved:"), BookWillBeRemoved, book);
}

void KRBookController::_bookRemoved(NSNotification *notification)
{
    // A project that went is not the one held, even when a new one takes its address.
    KRBook *held = mBook.get();
    if (!notification || !held || notification->object().get() != static_cast<NSObject *>(held)) return;
    setBook(nullptr);
    mCurrentPage = nullptr;
    if (mPageThumbView) mPageThumbView->removeAllCells();
    for (KRBookView *view : productViews())
        if (view) view->removeSubviews();
    if (KRBookView *view = bookView()) view->pageSelectionDidChange();
}

void KRBookController::viewWasInstalled()
{
    clearUndoStack();
    rebuildView(nullptr);
    if (mActivePageThumbView && currentPage() && book())
        mActivePageThumbView->ensureCellIsVisible(
            mActivePageThumbView->cellAtIndex(static_cast<long>(book()->indexOfPage(currentPage()))));
    _handleAddedPhotos();
    addViewObservers();
    KRViewController::viewWasInstalled();
}

void KRBookController::_handleAddedPhotos()
{
    Ref<KRBook> project(book());
    BookAlbum *owner = project ? project->album() : nullptr;
    if (!owner || !owner->photosAdded()) return;
    if (project->isCutSheetProduct()) layOutAddedCutSheetPhotos(project.get());
    else if (project->isBookProduct()) {
        project->clearMapMarkers();
        project->recenterMapElements(true);
    }
    owner->setPhotosAdded(false);
}

// Multi-up sheets are laid out anew; other sheets take the new photos on
// copies of the default layout page.
void KRBookController::layOutAddedCutSheetPhotos(KRBook *project)
{
    KRPage *first = project->firstPage();
    KRTemplate *theme = project->bookTemplate();
    if (!first || !theme) return;
    if (first->hasGroupElements()) return _rebuildMultiUpBook(true);
    if (!project->defaultLayoutPage()) project->updateDefaultLayoutPage();
    Ref<KRPage> cycle = KRPage::initWithPage(project->defaultLayoutPage(), project);
    cycle->createHoles();
    theme->setCustomCyclePage(cycle.get());
    _performAutoflow(4);
    theme->setCustomCyclePage(nullptr);
}

void KRBookController::viewWasRemoved()
{
    removeViewObservers();
    clearUndoStack();
    if (mInspector) mInspector->hideInspector();
    restoreSizeControlTooltips();
    // A slideshow that takes the editor's place keeps the strip's cells, once.
    if (mActivePageThumbView && !mDoNotKillThumbsDoingSlideshow) mActivePageThumbView->removeAllCells();
    mDoNotKillThumbsDoingSlideshow = false;
    if (KRBookView *view = bookView()) view->pageSelectionDidChange();
    KRViewController::viewWasRemoved();
}

// Entries of this album's project must not reach the next one.
// Before the window shows another album: the project is saved and nothing
// of this one stays up or loaded.
void KRBookController::currentAlbumWillSwitch(Album *)
{
    if (BookAlbum *current = album()) current->saveBookToDatabase();
    clearUndoStack();
    if (mInspector) mInspector->hideInspector();
    hideMapHUD();
    if (KROnscreenImageMgr *images = imageMgr()) images->clearAllLoadedPhotos();
}

void KRBookController::setCurrentPage(KRPage *page, bool force, bool notify)
{
    if (!force && page == mCurrentPage.get()) return;
    if (page && page->isInsideCoverPage()) return;
    // A text edit on the page being left ends first.
    if (mCurrentPage && mCurrentPage->editingText())
        if (KRBookView *view = bookView(); view && view->window()) view->window()->makeFirstResponder(view);
    Ref<KRPage> previous = mCurrentPage;
    mCurrentPage = Ref<KRPage>(page);
    if (mInspector) resetInspector(false);
    hideMapHUD();
    if (page) installKeepingFirstResponder(bookViewForPage(page));
    selectPageInStrip(page);
    if (KRBook *project = book(); project && page) {
        const NSUInteger index = project->indexOfPage(page);
        if (index != NSNotFound) project->setLastViewedPage(static_cast<int>(index));
    }
    if (notify && bookView()) bookView()->pageSelectionDidChange();
    if (previous && previous.get() != page) letGoOfPage(previous.get());
    _updateViewButtons();
    _populateBackgroundsMenu();
    _populateAlternateElementsMenu(currentBackgroundDesign());
    _updatePageTitleMenuSelection(page);
    BookAdjustmentPanel::shared().closePanel();
    if (BookAlbum *current = album()) current->saveBookToDatabase();
}

// The new view takes over as first responder when the old one was.
void KRBookController::installKeepingFirstResponder(KRBookView *view)
{
    KRBookView *old = bookView();
    NSWindow *window = old ? old->window() : nullptr;
    const bool wasFirst = window && window->firstResponder() == static_cast<NSResponder *>(old);
    _installBookView(view);
    if (wasFirst && view && view->window()) view->window()->makeFirstResponder(view);
}

// A page no longer current keeps no selection, nor its cached objects once off screen.
void KRBookController::letGoOfPage(KRPage *page)
{
    page->clearSelection();
    KRBookView *view = bookView();
    if (!view || !view->pageIsOnscreen(page)) page->unloadCachedObjects();
}

// The page's cell becomes the strip's only selected cell and is scrolled into view.
void KRBookController::selectPageInStrip(KRPage *page)
{
    KRBook *project = book();
    if (!mActivePageThumbView || !page || !project) return;
    KRPageThumbCell *cell = mActivePageThumbView->cellAtIndex(static_cast<long>(project->indexOfPage(page)));
    if (!cell) return;
    mActivePageThumbView->setSelectedCells(NSArray::arrayWithObject(Ref<KRPageThumbCell>(cell)));
    mActivePageThumbView->ensureCellIsVisible(cell);
}

void KRBookController::resetBook(bool showProgress)
{
    BookAdjustmentPanel::shared().closePanel();
    setBook(nullptr);
    mCurrentPage = nullptr;
    if (showProgress) _installProgress();
}

void KRBookController::_installProgress()
{
    NSView *parent = parentView();
    if (!parent) return;
    if (mSavedChildViews.empty()) {
        Ref<NSArray> children = parent->subviews();
        for (NSUInteger i = 0; i < children->count(); ++i)
            mSavedChildViews.push_back(kr_cast<NSView>(children->objectAtIndex(i)));
        for (const Ref<NSView> &child : mSavedChildViews) child->removeFromSuperview();
        auto loading = makeRef<KRBookView>(parent->bounds());
        loading->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        loading->setController(this);
        parent->addSubview(loading);
    }
    parent->display();
    mProgressTimer = nullptr;
}

void KRBookController::_removeProgress()
{
    if (mProgressTimer) mProgressTimer->invalidate();
    mProgressTimer = nullptr;
    NSView *parent = mParentView.get();
    if (!parent || mSavedChildViews.empty()) return;
    Ref<NSArray> children = parent->subviews();
    for (NSUInteger i = 0; i < children->count(); ++i)
        static_cast<NSView *>(children->objectAtIndex(i).get())->removeFromSuperview();
    for (const Ref<NSView> &child : mSavedChildViews) parent->addSubview(child);
    mSavedChildViews.clear();
}
