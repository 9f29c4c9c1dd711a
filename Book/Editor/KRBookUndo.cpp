// Undo of the editor: an entry is a snapshot of the whole project or of one
// page, taken before a command changes it. Performing an entry records the
// state it replaces (the inverse entry) and restores the snapshot.
//
// Besides the snapshot an entry names the project it was taken on and the
// generation of that project's pages: after the pages were made anew, page
// numbers no longer name the same pages, and such an entry is dropped rather
// than written over whatever page now has its number.
#include "Book/Editor/KRBookController.h"

#include "Album/Album.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> gUndoRegistration{true};

constexpr NSStringConstant kBookKey{"Book"};
constexpr NSStringConstant kSnapshotKey{"Snapshot"};
constexpr NSStringConstant kPageIndexKey{"Page Index"};
constexpr NSStringConstant kIsAdjustmentKey{"IsAdjustment"};
constexpr NSStringConstant kGenerationKey{"Generation"};
constexpr NSStringConstant kThemeKey{"Theme"};
constexpr NSStringConstant kBookPageOrderChanged{"BookPageOrderChanged"};
constexpr NSStringConstant kPhotoListKey{"Photo List"};
constexpr NSStringConstant kIsUndoKey{"Is Undo"};
constexpr NSStringConstant kThumbsShowingKey{"Thumbs Showing"};

NSInteger integerFor(NSDictionary *entry, const NSStringConstant &key, NSInteger fallback)
{
    Ref<NSNumber> n = kr_cast<NSNumber>(entry->objectForKey(key.str()));
    return n ? n->integerValue() : fallback;
}

Ref<NSString> keyString(const NSStringConstant &key) { return key.str(); }

void post(const NSStringConstant &name, NSObject *object)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(keyString(name), id(object));
}

}  // namespace

bool KRBookController::undoRegistrationEnabled() { return gUndoRegistration.load(); }

void KRBookController::setUndoRegistrationEnabled(bool flag) { gUndoRegistration.store(flag); }

NSUndoManager *KRBookController::bookUndoManager() const
{
    KRBookView *view = bookView();
    NSWindow *window = view ? view->window() : nullptr;
    return window ? window->undoManager() : nullptr;
}

void KRBookController::clearUndoStack()
{
    if (NSUndoManager *undo = bookUndoManager()) undo->removeAllActions();
}

void KRBookController::bookPagesWereRebuilt()
{
    ++mPageGeneration;
    clearUndoStack();
}

void KRBookController::tearDownEditing()
{
    if (KRBookView *view = bookView()) {
        view->havePageViewsRemoveEditors();
        view->removeHUD();
    }
}

Ref<NSDictionary> KRBookController::bookEntry()
{
    KRBook *project = book();
    auto snapshot = NSMutableDictionary::dictionary();
    project->encodeWithDictionary(snapshot, false);
    auto entry = NSMutableDictionary::dictionaryWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        id(project), keyString(kBookKey), id(snapshot), keyString(kSnapshotKey),
        id(NSNumber::numberWithInt(static_cast<int>(project->indexOfPage(currentPage())))), keyString(kPageIndexKey),
        id(NSNumber::numberWithUnsignedLongLong(mPageGeneration)), keyString(kGenerationKey),
        id(NSNumber::numberWithBool(project->thumbViewShowing())), keyString(kThumbsShowingKey)));
    if (KRTemplate *theme = project->bookTemplate()) entry->setObject(id(static_cast<NSObject *>(theme)), keyString(kThemeKey));
    return entry;
}

Ref<NSDictionary> KRBookController::pageEntry(KRPage *page, const id &pageIndex, bool isImageAdjustment)
{
    auto snapshot = NSMutableDictionary::dictionary();
    page->encodeWithDictionary(snapshot, false);
    return NSDictionary::dictionaryWithObjectsAndKeys(
        pageIndex, keyString(kPageIndexKey), id(snapshot), keyString(kSnapshotKey),
        id(NSNumber::numberWithBool(isImageAdjustment)), keyString(kIsAdjustmentKey), id(book()), keyString(kBookKey),
        id(NSNumber::numberWithUnsignedLongLong(mPageGeneration)), keyString(kGenerationKey));
}

// A name of one character or none leaves the undo manager's. While an
// entry is performed the inverse takes the performed step's name.
void KRBookController::registerEntry(NSUndoManager *undo, const Ref<NSDictionary> &entry, SEL selector,
                                     const Ref<NSString> &name)
{
    undo->registerUndoWithTarget(id(this), selector, id(entry));
    if (!undo->isUndoing() && !undo->isRedoing() && name && name->length() > 1) undo->setActionName(name);
}

void KRBookController::registerUndoForBookWithActionName(const Ref<NSString> &name)
{
    NSUndoManager *undo = bookUndoManager();
    if (!undoRegistrationEnabled() || !undo || !book()) return;
    registerEntry(undo, bookEntry(), SEL("undoBookChange:"), name);
}

void KRBookController::registerUndoForPage(KRPage *page, const Ref<NSString> &name, bool isImageAdjustment)
{
    NSUndoManager *undo = bookUndoManager();
    KRBook *project = book();
    if (!undoRegistrationEnabled() || !undo || !project || !page) return;
    if (page->enclosingPage()) page = page->enclosingPage();
    NSInteger index = project->indexOfPage(page);
    // A page that is neither one of the project's nor its scrap page has no place to come back to.
    if (index < 0 && page != project->scrapAreaPage()) return;
    registerEntry(undo, pageEntry(page, id(NSNumber::numberWithInt(static_cast<int>(index))), isImageAdjustment),
                  SEL("undoPageChange:"), name);
}

bool KRBookController::entryIsCurrent(NSDictionary *entry) const
{
    if (!entry || !book()) return false;
    if (entry->objectForKey(keyString(kBookKey)).get() != static_cast<NSObject *>(book())) return false;
    Ref<NSNumber> generation = kr_cast<NSNumber>(entry->objectForKey(keyString(kGenerationKey)));
    return generation && generation->unsignedLongLongValue() == mPageGeneration &&
           kr_cast<NSDictionary>(entry->objectForKey(keyString(kSnapshotKey)));
}

KRPage *KRBookController::pageOfEntry(NSDictionary *entry) const
{
    NSInteger index = integerFor(entry, kPageIndexKey, -1);
    return index == -1 ? book()->scrapAreaPage() : book()->pageAtIndex(index);
}

void KRBookController::undoBookChange(const id &object)
{
    Ref<NSDictionary> entry = kr_cast<NSDictionary>(object);
    NSUndoManager *undo = bookUndoManager();
    if (!undo || !entryIsCurrent(entry.get())) return;
    Ref<KRBook> project(book());
    project->setNotificationActive(false);
    tearDownEditing();
    if (KRPage *current = currentPage()) current->clearSelection();
    clearSelection(true);
    registerEntry(undo, bookEntry(), SEL("undoBookChange:"), nullptr);
    restoreProject(project.get(), entry.get());
    rebuildShelfView(nullptr);
    showPagesAndShelfOfEntry(project.get(), entry.get());
    project->setNotificationActive(true);
    if (BookAlbum *album = project->album()) album->clearPlacedPhotoCache();
    post(BookPageContentsChanged, currentPage());
    post(kBookPageOrderChanged, project.get());
}

// The project takes the snapshot on the editor's library; the shelf gets the album again.
void KRBookController::restoreProject(KRBook *project, NSDictionary *entry)
{
    if (BookAlbum *shown = album()) project->setDB(shown->db());
    // A theme change is undone onto the theme the snapshot was taken on.
    Ref<KRTemplate> theme = kr_cast<KRTemplate>(entry->objectForKey(keyString(kThemeKey)));
    if (theme && theme.get() != project->bookTemplate()) project->takeValuesFromDictionary(nullptr, theme.get());
    project->restoreValuesFromDictionary(kr_cast<NSDictionary>(entry->objectForKey(keyString(kSnapshotKey))));
    project->ensureTrailingPages(true);
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->setBookAlbum(album() ? album() : project->album());
    toggleCardPlacardVisible();
}

// The recorded page becomes current, the view is made again and the shelf
// that showed when the entry was recorded shows again.
void KRBookController::showPagesAndShelfOfEntry(KRBook *project, NSDictionary *entry)
{
    setCurrentPage(project->pageAtIndex(integerFor(entry, kPageIndexKey, -1)), false, true);
    rebuildView(nullptr);
    Ref<NSNumber> thumbs = kr_cast<NSNumber>(entry->objectForKey(keyString(kThumbsShowingKey)));
    if (!thumbs) return;
    if (thumbs->boolValue() && !project->thumbViewShowing()) _showPageThumbView(true);
    else if (!thumbs->boolValue() && project->thumbViewShowing()) _showUnplacedPhotosView(true);
}

void KRBookController::undoPageChange(const id &object)
{
    Ref<NSDictionary> entry = kr_cast<NSDictionary>(object);
    NSUndoManager *undo = bookUndoManager();
    if (!undo || !entryIsCurrent(entry.get())) return;
    Ref<KRBook> project(book());
    Ref<KRPage> page(pageOfEntry(entry.get()));
    if (!page) return;
    project->setNotificationActive(false);
    tearDownEditing();
    const bool isAdjustment = integerFor(entry.get(), kIsAdjustmentKey, 0) != 0;
    // An adjustment's photo is chosen again where it sits, once the page is back.
    const SelectedPhotoPlace place = isAdjustment ? selectedPhotoPlace() : SelectedPhotoPlace{};
    if (KRPage *current = currentPage()) current->clearSelection();
    clearSelection(true);
    registerEntry(undo, pageEntry(page.get(), entry->objectForKey(keyString(kPageIndexKey)), isAdjustment),
                  SEL("undoPageChange:"), nullptr);
    page->restoreValuesFromDictionary(kr_cast<NSDictionary>(entry->objectForKey(keyString(kSnapshotKey))));
    if (page.get() == project->scrapAreaPage()) {
        if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
        toggleCardPlacardVisible();
    } else {
        showRestoredPage(project.get(), page.get());
    }
    project->setNotificationActive(true);
    reselectPhoto(place);
    if (BookAlbum *album = project->album()) album->clearPlacedPhotoCache();
    post(BookPageContentsChanged, currentPage());
    rebuildView(nullptr);
}

// A restored page of the project shows; a card whose first photo now suits
// another of its themes takes that theme.
void KRBookController::showRestoredPage(KRBook *project, KRPage *page)
{
    setCurrentPage(page, false, true);
    KRBookView *view = bookView();
    if (view) view->updateDisplayForPage(page);
    if (mActivePageThumbView) mActivePageThumbView->resetCells();
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->selectionChanged();
    if (!project->isCardProduct()) return;
    std::unique_ptr<KRPhotoList> placed(project->allPlacedPhotos());
    if (!placed || placed->count() == 0) return;
    KRTemplate *before = project->bookTemplate();
    reconsiderCardTheme(project, placed->at(0));
    if (view && project->bookTemplate() != before) view->setNeedsDisplay(true);
}

// The entry holds its own copy of the list, so the caller may free or change its list.
void KRBookController::registerUndoForRemovePhotosFromAlbum(const KRPhotoList *photos)
{
    NSUndoManager *undo = bookUndoManager();
    if (!undoRegistrationEnabled() || !undo || !book() || !photos) return;
    registerEntry(undo, removedPhotosEntry(PLHolder::hold(photos), true), SEL("undoRemovePhotosFromAlbum:"),
                  KRBookLocalized("BKDeletePhoto"));
}

Ref<NSDictionary> KRBookController::removedPhotosEntry(const Ref<PLHolder> &photos, bool isUndo)
{
    auto entry = NSMutableDictionary::dictionaryWithDictionary(bookEntry());
    entry->setObject(id(photos), keyString(kPhotoListKey));
    entry->setObject(id(NSNumber::numberWithBool(isUndo)), keyString(kIsUndoKey));
    return entry;
}

void KRBookController::undoRemovePhotosFromAlbum(const id &object)
{
    Ref<NSDictionary> entry = kr_cast<NSDictionary>(object);
    NSUndoManager *undo = bookUndoManager();
    Ref<PLHolder> photos = entry ? kr_cast<PLHolder>(entry->objectForKey(keyString(kPhotoListKey))) : nullptr;
    if (!undo || !photos || !entryIsCurrent(entry.get())) return;
    Ref<KRBook> project(book());
    project->setNotificationActive(false);
    tearDownEditing();
    if (KRPage *current = currentPage()) current->clearSelection();
    clearSelection(true);
    const bool isUndo = integerFor(entry.get(), kIsUndoKey, 0) != 0;
    registerEntry(undo, removedPhotosEntry(photos, !isUndo), SEL("undoRemovePhotosFromAlbum:"), nullptr);
    if (BookAlbum *album = project->album()) {
        std::vector<Key> keys;
        const KRPhotoList *list = photos->photoList();
        for (int32_t i = 0; i < KRPhotoListCount(list); ++i)
            if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i)) keys.push_back(photo->key());
        KRLibraryTransaction transaction(album->db(), true);
        if (isUndo) album->addWithArray(keys);
        else album->removeWithArray(keys);
    }
    restoreProject(project.get(), entry.get());
    showPagesAndShelfOfEntry(project.get(), entry.get());
    project->setNotificationActive(true);
    if (BookAlbum *album = project->album()) album->clearPlacedPhotoCache();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    post(kBookPageOrderChanged, project.get());
}
