#include "Browser/views/KRDetailWindowController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Album/Filter.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/ThumbnailSizer.h"
#include "ui/hud/windows/SVWindow.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

KR_DEFINE_CLASS(KRDetailView, PhotoViewer)
KR_DEFINE_CLASS(KRDetailWindowController, NSWindowController)
KR_DEFINE_CLASS(WindowAnimator, NSObject)

KR_METHODS(KRDetailWindowController) {
    cls.addMethod("updateStatus", &KRDetailWindowController::updateStatus);
    cls.addMethod("selectionChanged", &KRDetailWindowController::selectionChanged);
    cls.addMethod("refreshWindowTitle", &KRDetailWindowController::refreshWindowTitle);
    cls.addMethod("resizeThumbnails:", &KRDetailWindowController::resizeThumbnails);
    cls.addMethod("setMinThumbSize:", &KRDetailWindowController::setMinThumbSize);
    cls.addMethod("setMaxThumbSize:", &KRDetailWindowController::setMaxThumbSize);
    cls.addMethod("_startLiveResize:", &KRDetailWindowController::_startLiveResize);
    cls.addMethod("_endLiveResize:", &KRDetailWindowController::_endLiveResize);
    using Action = void (KRDetailWindowController::*)(const id &);
    cls.addMethod("addToShelf:", static_cast<Action>(&KRDetailWindowController::addToShelf));
    cls.addMethod("removeFromShelf:", static_cast<Action>(&KRDetailWindowController::removeFromShelf));
    cls.addMethod("makePhotoEventKeyPhoto:", &KRDetailWindowController::makePhotoEventKeyPhoto);
}

KR_METHODS(KRDetailView) { cls.addMethod("makePhotoEventKey:", &KRDetailView::makePhotoEventKey); }

namespace {

// The open detail windows (the windows, not their controllers).
std::vector<Ref<NSWindow>> &detailWindowList() {
    static std::vector<Ref<NSWindow>> list;
    return list;
}

KRDetailWindowController *controllerOf(NSWindow *window) {
    return window ? dynamic_cast<KRDetailWindowController *>(window->delegate()) : nullptr;
}

// -1 not read yet, else whether the footer shows the sort order.
int gFooterSortInfo = -1;

NSRect gSavedMainWindowFrame = NSZeroRect;

const char *sortKey(int32_t order, bool descending) {
    struct Row { int32_t order; const char *up, *down; };
    static const Row rows[] = {
        {5, "RollSorted", "DescendingRollSorted"},       {1, "DateSorted", "DescendingDateSorted"},
        {3, "KeywordSorted", "DescendingKeywordSorted"}, {4, "TitleSorted", "DescendingTitleSorted"},
        {6, "RatingSorted", "DescendingRatingSorted"},   {0, "ManuallySorted", "DescendingManuallySorted"},
    };
    for (const Row &row : rows)
        if (row.order == order) return descending ? row.down : row.up;
    return nullptr;
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The smart album of one event's photos, shown by the detail window's grid.
Ref<Album> eventAlbum(ImageDB *db, uint32_t eventKey) {
    KRRoll *roll = db->rollForKey(eventKey);
    auto *library = dynamic_cast<Album *>(db->albumForKey(kLibraryAlbumKey));
    auto album = makeRef<FilterAlbum>();
    album->setPersistent(false);
    album->setKey(kDetailWindowAlbumKey);
    album->setDB(db);
    album->needsToResort(true);
    album->setRepresentedAlbum(Ref<Album>(library));
    album->setUseRepresentedAlbumYearHeaderState(true);
    album->setMatchAllFilters(false);
    album->releaseFilters(true);
    album->setGroup(1024);  // the default group of dynamic albums
    if (roll) album->setName(roll->displayName(true, true));
    album->addFilter(Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(Key(eventKey))));
    album->setSortOrder(1);
    album->setSortDirection(0);
    album->setShowRolls(true);
    album->setShowDates(true);
    album->reobserveAllNotifications();
    album->setPersistent(false);
    album->setVisible(false);
    if (library) album->setBasePhotos(library->photoKeys());
    album->resortIfNeeded();
    return album;
}

void offsetLeft(NSView *view, CGFloat dx) {
    if (!view) return;
    NSRect f = view->frame();
    f.origin.x -= dx;
    view->setFrame(f);
}

}  // namespace

// ---- KRDetailView

void KRDetailView::awakeFromNib() {
    PhotoViewer::awakeFromNib();
    setThumbSizePreferenceKey(NSString::stringWithUTF8String("DetailThumbnailSize"));
}

void KRDetailView::setup() {
    PhotoViewer::setup();
    mIsSeparateWindow = true;
}

NSMenu *KRDetailView::menuForEvent(NSEvent *event) {
    mouseDown(event);
    return nullptr;
}

void KRDetailView::setRollsVisible(bool, bool rebuild) { PhotoViewer::setRollsVisible(false, rebuild); }

void KRDetailView::setCurrentAlbum(Album *album) {
    if (album != mCurrentAlbum.get()) {
        moveAlbumReceiver(mCurrentAlbum.get(), album);
        Ref<Album> previous = std::exchange(mCurrentAlbum, Ref<Album>(album));
        releaseInWriteTransaction(previous);
        setDB(album ? album->imageDB() : nullptr);
    }
    if (mCurrentAlbum) resetAlbum();
}

bool KRDetailView::validateMenuItem(NSMenuItem *item) {
    if (item && item->action() == SEL("makePhotoEventKey:")) return false;
    return PhotoViewer::validateMenuItem(item);
}

void KRDetailView::makePhotoEventKey(const id &) {
    if (!mCurrentSelection || mCurrentSelection->count() != 1) return;
    ImageDB *db = this->db();
    if (!db) return;
    db->beginWriteTransaction();
    const uint32_t index = mCurrentSelection->last();
    ViewStruct *cell = cellAtIndex(index);
    KRRoll *roll = db->rollForKey(_rollKey);
    if (cell && KRPhotoInfo::isValid(cell->photo) && roll) roll->setKeyPhotoKey(cell->photo->key());
    db->endTransaction();
}

uint32_t KRDetailView::viewerIndexForPhoto(KRPhotoInfo *photo) const {
    return KRPhotoInfo::isValid(photo) ? uint32_t(photo->detailViewerIndex()) : kNoCell;
}

void KRDetailView::setViewerIndexForPhoto(uint32_t index, KRPhotoInfo *photo) {
    if (KRPhotoInfo::isValid(photo)) photo->setDetailViewerIndex(int32_t(index));
}

// ---- The detail windows

Ref<KRDetailWindowController> KRDetailWindowController::showDetailWindowForEvent(KRRoll *event) {
    if (NSWindow *window = _findWindowForEvent(event ? event->key() : 0)) {
        Ref<KRDetailWindowController> controller(controllerOf(window));
        controller->refreshWindowForEvent(event);
        window->makeKeyAndOrderFront(nullptr);
        return controller;
    }
    auto controller = makeRef<KRDetailWindowController>();
    controller->initWithEvent(event);
    controller->mSelf = controller;  // released when its window closes
    if (NSWindow *window = controller->window()) window->makeKeyAndOrderFront(nullptr);
    return controller;
}

KRDetailWindowController *KRDetailWindowController::findFirstDetailController() {
    for (const Ref<NSWindow> &window : detailWindowList())
        if (KRDetailWindowController *controller = controllerOf(window.get())) return controller;
    return nullptr;
}

NSWindow *KRDetailWindowController::_findWindowForEvent(uint32_t) {
    for (const Ref<NSWindow> &window : detailWindowList())
        if (controllerOf(window.get())) return window.get();
    return nullptr;
}

void KRDetailWindowController::closeDetailWindowForEvent(KRRoll *event) {
    if (NSWindow *window = _findWindowForEvent(event ? event->key() : 0)) window->performClose(nullptr);
}

void KRDetailWindowController::closeAllDetailWindows() {
    // Each window is asked once: a window whose close leaves it listed (a
    // vetoed close) must not keep the loop going.
    const std::vector<Ref<NSWindow>> windows = detailWindowList();
    for (const Ref<NSWindow> &window : windows) window->performClose(nullptr);
}

void KRDetailWindowController::hideAllDetailWindows() {
    const std::vector<Ref<NSWindow>> windows = detailWindowList();
    for (const Ref<NSWindow> &window : windows) {
        window->deminiaturize(nullptr);
        window->orderOut(nullptr);
    }
}

void KRDetailWindowController::_addWindowToList(NSWindow *window) {
    auto &list = detailWindowList();
    if (window && std::find(list.begin(), list.end(), Ref<NSWindow>(window)) == list.end()) list.emplace_back(window);
}

void KRDetailWindowController::_removeWindowFromList(NSWindow *window) {
    auto &list = detailWindowList();
    list.erase(std::remove(list.begin(), list.end(), Ref<NSWindow>(window)), list.end());
}

NSUInteger KRDetailWindowController::detailWindowCount() { return detailWindowList().size(); }

// ---- Creation and layout

KRDetailWindowController::~KRDetailWindowController() {
    if (viewer) viewer->setDetailWindowController(nullptr);
}

void KRDetailWindowController::initWithEvent(KRRoll *event) {
    setEventKey(event ? event->key() : 0);
    setDbKey(event && event->database() ? event->database()->key() : 0);
}

void KRDetailWindowController::loadWindow() {
    const NSRect content = NSMakeRect(0, 0, 800, 600);
    myWindow = makeRef<SVWindow>(content, 0, NSBackingStoreBuffered, false);
    Ref<NSView> root = makeRef<NSView>(content);
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 32, 800, 543));
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    viewer = makeRef<KRDetailView>(NSMakeRect(0, 0, 800, 543));
    scroll->setDocumentView(viewer);
    root->addSubview(scroll);
    mFooter = makeRef<EtchedText>(NSMakeRect(200, 8, 400, 16));
    mFooter->setAutoresizingMask(NSViewWidthSizable);
    root->addSubview(mFooter);
    minScaleButton = makeRef<NSButton>(NSMakeRect(633, 8, 16, 16));
    mScaleSlider = makeRef<ThumbnailSizer>(NSMakeRect(651, 8, 110, 16));
    maxScaleButton = makeRef<NSButton>(NSMakeRect(763, 8, 16, 16));
    mScaleSlider->setMinValue(0);
    mScaleSlider->setMaxValue(100);
    for (NSView *v : {static_cast<NSView *>(minScaleButton.get()), static_cast<NSView *>(mScaleSlider.get()),
                      static_cast<NSView *>(maxScaleButton.get())}) {
        v->setAutoresizingMask(NSViewMinXMargin);
        root->addSubview(Ref<NSView>(v));
    }
    minScaleButton->setTarget(this);
    minScaleButton->setAction(SEL("setMinThumbSize:"));
    maxScaleButton->setTarget(this);
    maxScaleButton->setAction(SEL("setMaxThumbSize:"));
    mScaleSlider->setTarget(this);
    mScaleSlider->setAction(SEL("resizeThumbnails:"));
    myWindow->setContentView(root);
    myWindow->awakeFromNib();  // the window's own frame view takes the content
    myWindow->setDelegate(this);
    setWindow(myWindow.get());
    viewer->awakeFromNib();
    awakeFromNib();
}

void KRDetailWindowController::awakeFromNib() {
    offsetLeft(maxScaleButton.get(), 13);
    offsetLeft(minScaleButton.get(), 13);
    offsetLeft(mScaleSlider.get(), 13);
    _addWindowToList(myWindow.get());
    _archiveController = ArchiveControllerGetHost();
    viewer->setArchiveController(_archiveController);
    viewer->setThumbnailSizer(mScaleSlider.get());
    viewer->setDetailWindowController(id(this));
    viewer->setRollKey(_eventKey);
    viewer->setup();
    // Hidden photos show here as the library window's option says.
    if (_archiveController) viewer->setHiddenPhotosVisible(_archiveController->showHiddenPhotos(), false);
    // The library window's size: a fraction of the range, like "DetailThumbnailSize".
    const float value = NSUserDefaults::standardUserDefaults()->floatForKey("ThumbnailSize"_ns);
    const double s = double(value * 100.0f) / 100.0;
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithDouble(s), viewer->thumbSizePreferenceKey());
    mScaleSlider->setStartTrackingAction(SEL("_startLiveResize:"), this);
    mScaleSlider->setEndTrackingAction(SEL("_endLiveResize:"), this);
    if (auto *cell = dynamic_cast<ThumbnailSizerCell *>(mScaleSlider->cell())) {
        const float cutover = viewer->sizeCutover();
        if (cutover >= 0) cell->setMaxFreeSlideValue(cutover);
        cell->setSpecialTicks(cutover >= 0);
    }
    mScaleSlider->setDoubleValue(s);
    viewer->setSizeIncrement(float(s));
    Ref<Album> album = _makeFilterAlbum();
    viewer->setCurrentAlbum(album.get());
    myWindow->setTitleBarHeight(25);
    setTitleFromAlbum(album.get());
    myWindow->setRepresentedFilename(nullptr);
    myWindow->setBottomBarHeight(32);
    myWindow->setShowsResizeIndicator(true);
    myWindow->setWindowStyle(1);
    viewer->setFrame(viewer->frame());
    myWindow->makeFirstResponder(viewer.get());
}

void KRDetailWindowController::refreshWindowForEvent(KRRoll *event) {
    initWithEvent(event);
    viewer->setRollKey(_eventKey);
    Ref<Album> album = _makeFilterAlbum();
    viewer->setCurrentAlbum(album.get());
    setTitleFromAlbum(album.get());
    myWindow->makeFirstResponder(viewer.get());
}

void KRDetailWindowController::setWindowTitle(const Ref<NSString> &title) {
    if (!myWindow) return;
    myWindow->setTitle(title);
    // The Window menu's entry follows the window's title (not a file name).
    if (NSApp) NSApp->changeWindowsItem(myWindow.get(), title, false);
}

void KRDetailWindowController::setTitleFromAlbum(Album *album) {
    Ref<NSString> name = album ? album->name() : nullptr;
    setWindowTitle(name && name->length() ? name : localized("AppName"));
}

void KRDetailWindowController::refreshWindowTitle() {
    ImageDB *db = ArchiveControllerApplication::dbWithKey(_dbKey);
    KRRoll *roll = db ? db->rollForKey(_eventKey) : nullptr;
    Ref<NSString> name = roll ? roll->displayName(true, false) : nullptr;
    setWindowTitle(name && name->length() ? name : localized("AppName"));
}

void KRDetailWindowController::windowWillClose(NSNotification *) {
    Ref<KRDetailWindowController> keep(this);
    _removeWindowFromList(myWindow.get());
    // The grid's back pointer is a strong one: drop it so the pair can go.
    if (viewer) {
        viewer->setDetailWindowController(nullptr);
        // Delayed messages of the grid must not outlive the window and reach
        // a library window controller that has gone meanwhile.
        NSObject::cancelPreviousPerformRequestsWithTarget(viewer.get());
        viewer->setArchiveController(nullptr);
    }
    mSelf = nullptr;
}

// ---- Size slider

void KRDetailWindowController::resizeThumbnails(const id &) {
    viewer->setSizeIncrement(mScaleSlider->floatValue());
}

void KRDetailWindowController::setMinThumbSize(const id &) {
    _startLiveResize(id(mScaleSlider.get()));
    mScaleSlider->setDoubleValue(mScaleSlider->minValue());
    resizeThumbnails(id(mScaleSlider.get()));
    _endLiveResize(id(mScaleSlider.get()));
}

void KRDetailWindowController::setMaxThumbSize(const id &) {
    _startLiveResize(id(mScaleSlider.get()));
    mScaleSlider->setDoubleValue(mScaleSlider->maxValue());
    resizeThumbnails(id(mScaleSlider.get()));
    _endLiveResize(id(mScaleSlider.get()));
}

void KRDetailWindowController::_startLiveResize(const id &) {
    if (myWindow) myWindow->startLiveResize();
}

void KRDetailWindowController::_endLiveResize(const id &) {
    if (myWindow) myWindow->endLiveResize();
}

// ---- Status

void KRDetailWindowController::resetFooterSortInfo() { gFooterSortInfo = -1; }

void KRDetailWindowController::updateStatus() {
    Album *album = viewer ? viewer->currentAlbum() : nullptr;
    const int32_t n = album ? album->visibleCount() : 0;
    const uint64_t k = viewer && viewer->currentSelection() ? viewer->currentSelection()->count() : 0;
    bool movies = false;
    if (album) {
        KRPhotoList *photos = album->visiblePhotos();
        movies = photoListHasMovies(photos);
        delete photos;
    }
    Ref<NSString> format = movies ? StringUtil::localizedFormatString("Item"_ns, uint64_t(std::max(n, 0))) : nullptr;
    if (!format || !format->length()) format = StringUtil::localizedFormatString("Photo"_ns, uint64_t(std::max(n, 0)));
    Ref<NSString> selection = StringUtil::localizedCountString("Selection"_ns, k);
    Ref<NSString> total = StringUtil::localizedCountString("Total"_ns, 0);
    if (gFooterSortInfo < 0) {
        gFooterSortInfo = 0;
        Ref<NSString> value = NSUserDefaults::standardUserDefaults()->stringForKey("FooterSortInfo"_ns);
        if (value && value->boolValue()) gFooterSortInfo = 1;
    }
    if (gFooterSortInfo == 1 && album) {
        if (const char *key = sortKey(album->sortOrder(), album->sortDirection() != 0))
            if (Ref<NSString> text = localized(key)) total = total->stringByAppendingString(text);
    }
    if (!ArchiveControllerApplication::finishedLaunching()) {
        if (mFooter) mFooter->setStringValue(""_ns);
        return;
    }
    Ref<NSString> text = NSString::localizedStringWithFormat(format, NSString::localizedStringWithFormat("%ld"_ns, long(n)),
                                                             selection, total);
    if (mFooter && !text->isEqualToString(mFooter->stringValue())) {
        mFooter->setStringValue(text);
        mFooter->display();
    }
    if (_archiveController) _archiveController->updateStatus();
}

// ---- Shelf and key photo

void KRDetailWindowController::addToShelf(const id &) {
    if (viewer) viewer->shelveSelectedPhotos(true);
}

void KRDetailWindowController::removeFromShelf(const id &) {
    if (viewer) viewer->shelveSelectedPhotos(false);
}

void KRDetailWindowController::makePhotoEventKeyPhoto(const id &) {
    if (viewer) viewer->makePhotoEventKey(id(this));
}

bool KRDetailWindowController::shelfContainsPhoto(KRPhotoInfo *photo) {
    Album *album = viewer ? viewer->currentAlbum() : nullptr;
    ImageDB *db = album ? album->imageDB() : nullptr;
    auto *shelf = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!shelf || !KRPhotoInfo::isValid(photo)) return false;
    const std::vector<Key> keys = shelf->photoKeys();
    return std::find(keys.begin(), keys.end(), Key(photo->key())) != keys.end();
}

// ---- The magnifier over the window

void KRDetailWindowController::showMagnifierForPhotoAtIndex(long index, KRPhotoList *list, NSRect start) {
    KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
    NSScrollView *scroll = viewer ? viewer->enclosingScrollView() : nullptr;
    NSWindow *w = viewer ? viewer->window() : nullptr;
    if (index < 0 || !list || index >= long(list->count()) || !magnifier || !scroll || !w) return;
    _magnifyController = magnifier;
    NSRect frame = scroll->superview() ? scroll->superview()->convertRectToView(scroll->frame(), nullptr) : scroll->frame();
    frame.origin = w->convertBaseToScreen(frame.origin);
    magnifier->setDelegate(this);
    magnifier->showPhotoAtIndex(index, list, frame, w, start, nullptr, nullptr);
    magnifier->setShowsDetails(false);
    magnifier->setExceptionList(nullptr);
    magnifier->animateOn();
    updateStatus();
}

NSRect KRDetailWindowController::selectPhoto(KRPhotoInfo *photo) {
    if (!viewer || !photo) return NSZeroRect;
    KRPhotoList one;
    KRPhotoListAddPhoto(&one, photo);
    KRSelectionList selection(&one, 0, one.count());
    viewer->installSelection(&selection);
    return viewer->rectForPhotoInfo(photo);
}

void KRDetailWindowController::magnifierIsClosing() {
    _magnifyController = nullptr;
    if (_archiveController) _archiveController->updateStatus();
    if (NSWindow *w = viewer ? viewer->window() : nullptr) w->makeFirstResponder(viewer.get());
    updateStatus();
}

// ---- Menu actions

bool KRDetailWindowController::isLibraryWindowAction(SEL action) {
    static const SEL actions[] = {SEL("toggleShowCaptions:"), SEL("toggleShowRankings:"), SEL("toggleShowKeywords:"),
                                  SEL("toggleShowFilmRolls:"), SEL("toggleShowHiddenPhotos:"), SEL("sortBy:"),
                                  SEL("sortDirectionAction:"), SEL("sortEvents:"), SEL("trashAction:")};
    return std::find(std::begin(actions), std::end(actions), action) != std::end(actions);
}

bool KRDetailWindowController::validateMenuItem(NSMenuItem *item) {
    if (item && isLibraryWindowAction(item->action()))
        return _archiveController ? _archiveController->validateMenuItem(item) : false;
    return true;
}

NSUndoManager *KRDetailWindowController::windowWillReturnUndoManager(NSWindow *) {
    NSWindow *library = _archiveController ? _archiveController->documentWindow() : nullptr;
    return library ? library->undoManager() : nullptr;
}

// ---- The event's album

Ref<Album> KRDetailWindowController::_makeFilterAlbum() {
    ImageDB *db = ArchiveControllerApplication::dbWithKey(_dbKey);
    if (!db) return nullptr;
    // The old album goes and the new one joins the library's albums and
    // takes its settings: all of it writes, in one write transaction.
    db->beginWriteTransaction();
    if (DBAlbum *old = db->albumForKey(kDetailWindowAlbumKey)) db->removeAlbumFromDB(old);
    Ref<Album> album = eventAlbum(db, _eventKey);
    db->endTransaction();
    return album;
}

bool KRDetailWindowController::photoListHasMovies(const KRPhotoList *photos) {
    if (!photos) return false;
    for (int32_t i = 0; i < int32_t(photos->count()); ++i)
        if (KRPhotoInfo *photo = photos->photoAtIndex(i); KRPhotoInfo::isValid(photo) && photo->isMovie()) return true;
    return false;
}

// ---- WindowAnimator

NSRect WindowAnimator::savedMainWindowFrame() { return gSavedMainWindowFrame; }

void WindowAnimator::setSavedMainWindowFrame(NSRect frame) { gSavedMainWindowFrame = frame; }

void WindowAnimator::animateFrame(NSWindow *window) {
    if (window) window->setFrame(gSavedMainWindowFrame, true, true);
}
