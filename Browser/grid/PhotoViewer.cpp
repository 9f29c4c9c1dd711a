// PhotoViewer: creation, installation, destruction, the rebuild entry points
// and the lookups from model objects to cells.
#include "Browser/grid/PhotoViewer.h"

#include "Browser/grid/AlbumScrollPosition.h"

#include <cmath>
#include <iterator>
#include <mutex>

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "images/HiResManager.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/flip/KRVezuzUzuz.h"
#include "ui/hud/widgets/StickyHeader.h"

#include "Utils/KRInvoker.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSAttributedString.h"

KR_DEFINE_CLASS(PhotoViewer, NSView)

KR_METHODS(PhotoViewer) {
    cls.addMethod("resizeView:", &PhotoViewer::resizeView);
    cls.addMethod("loadPreferences:", &PhotoViewer::loadPreferences);
    cls.addMethod("defaultsChanged:", &PhotoViewer::defaultsChanged);
    cls.addMethod("resetAlbum", &PhotoViewer::resetAlbum);
    cls.addMethod("currentAlbumWillSwitch:",
                  static_cast<void (PhotoViewer::*)(NSNotification *)>(&PhotoViewer::currentAlbumWillSwitch));
    cls.addMethod("maxThumbSizeBumped:", &PhotoViewer::maxThumbSizeBumped);
    cls.addMethod("missingThumbnailWarning", &PhotoViewer::missingThumbnailWarning);
    cls.addMethod("imageRequestDone:", &PhotoViewer::imageRequestDone);
    cls.addMethod("precacheDone:", &PhotoViewer::precacheDone);
    cls.addMethod("_dpapItemDataUpdateDidEnd:", &PhotoViewer::_dpapItemDataUpdateDidEnd);
    cls.addMethod("networkImageLoadedNotification:", &PhotoViewer::networkImageLoadedNotification);
    cls.addMethod("decoupledScroll:", &PhotoViewer::decoupledScroll);
    cls.addMethod("decoupledScrollAnnounce:", &PhotoViewer::decoupledScrollAnnounce);
    cls.addMethod("scrollAnimateHandler:", &PhotoViewer::scrollAnimateHandler);
    cls.addMethod("scrollingStopped:", &PhotoViewer::scrollingStopped);
}

namespace {
const Ref<NSString> &str(const char *text) {
    // Interned texts of the names the view observes.
    static std::map<std::string, Ref<NSString>> *names = new std::map<std::string, Ref<NSString>>();
    auto it = names->find(text);
    if (it == names->end()) it = names->emplace(text, NSString::stringWithUTF8String(text)).first;
    return it->second;
}

NSNotificationCenter *center() { return NSNotificationCenter::defaultCenter().get(); }

// Membership in a class of a higher layer, told by the class's name.
bool isKindOfClassNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

void registerImportObservers(PhotoViewer *view) {
    if (view->mRegisteredForNotifications) return;
    center()->addObserver(view, SEL("resetAlbum"), str("IDBEndImport"), nullptr);
    center()->addObserver(view, SEL("_dpapItemDataUpdateDidEnd:"), str("DPAPItemDataUpdateDidEndNotification"),
                          nullptr);
    view->mRegisteredForNotifications = true;
}
}  // namespace

PhotoViewer::PhotoViewer(NSRect frame) : NSView(frame) {
    static std::once_flag classSetUp;
    std::call_once(classSetUp, &PhotoViewer::initialize);
    pthread_mutex_init(&msRebuildLock, nullptr);
    initMessageReceivers();
    initVariables();
}

void PhotoViewer::initVariables() {
    registerDropTypes();
    msWereGonnaQuit = false;
    mHaveWrittenMissingThumbnailWarning = false;
    mHaveDoneMissingThumbnailWarning = false;
    mNeedMissingThumbnailWarning = -1;
    mgRollDateOnRight = true;
    mStackFramingCache.clear();
    mStackFramingCacheLock = makeRef<NSRecursiveLock>();
    setThumbSizePreferenceKey(str("ThumbnailSize"));
    createRenderCache();
    _lastToolTipConfigureRect = NSZeroRect;
    _stickyHeaders = makeRef<StickyHeaderCollection>();
    setCellCount(0);
    mThumbWidth = mThumbHeight = mThumbHSpace = mThumbVSpace = 0;
}

void PhotoViewer::setup() {
    if (NSWindow *w = window())
        center()->addObserver(this, SEL("ourWindowResigningKey:"), str("NSWindowDidResignKeyNotification"), w);
    center()->addObserver(this, SEL("resizeView:"), str("NSViewFrameDidChangeNotification"), this);
    for (const char *name : {"FALiveFilterPrefChanged", "UserDefaultsChanged", "BackgroundColorChanged"})
        center()->addObserver(this, SEL("loadPreferences:"), str(name), nullptr);
    center()->addObserver(this, SEL("defaultsChanged:"), str("NSUserDefaultsDidChangeNotification"), nullptr);
    center()->addObserver(this, SEL("defaultsChanged:"), str("NSApplicationWillBecomeActiveNotification"), nullptr);
    registerImportObservers(this);
    loadPreferences(nullptr);
    if (NSScrollView *scroll = enclosingScrollView()) scroll->setVerticalPageScroll(0);
    if (NSWindow *w = window()) w->setAcceptsMouseMovedEvents(true);
    mIsSeparateWindow = false;
}

void PhotoViewer::viewWasInstalled() {
    ++mDefeatKeepSelectionVisible;
    _viewInstalled = true;
    _handleDoneWithChanges(nullptr);
    --mDefeatKeepSelectionVisible;
    if (_needsRebuilding) rebuildView(static_cast<NSNotification *>(nullptr));
    setNeedsDisplay(true);
    mLastScrollPosition = -100;
    mForceHighResDraw = true;
    registerImportObservers(this);
    if (!MessageReceiverIsEnabled(&mAlbumMessageReceiver)) MessageReceiverEnable(&mAlbumMessageReceiver);
    if (mReloadOfPrefsNeeded) {
        loadPreferences(nullptr);
        mReloadOfPrefsNeeded = false;
    }
    // Large thumbnails want the full-size loader's sized images.
    HiResManager::defaultManager()->setInSizedMode(true);
    // A multi-selection album keeps the focus where the selection was made.
    Album *shown = mArchiveController ? mArchiveController->currentAlbum() : nullptr;
    if (NSWindow *w = window(); w && !(shown && shown->multiSelectAlbum())) w->makeFirstResponder(this);
}

void PhotoViewer::viewWillBeRemoved() { abortAnimationEngine(); }

void PhotoViewer::viewWasRemoved() {
    _viewInstalled = false;
    if (_flipInfoIsActive)
        if (KRVezuzUzuz *panel = kr_cast<KRVezuzUzuz>(_vezuzUzuzInfo.get())) panel->close(nullptr);
    if (mRegisteredForNotifications) {
        center()->removeObserver(this, str("DPAPItemDataUpdateDidEndNotification"), nullptr);
        center()->removeObserver(this, str("IDBEndImport"), nullptr);
        mRegisteredForNotifications = false;
    }
    HiResManager::defaultManager()->setInSizedMode(false);
}

void PhotoViewer::prepareToTerminateApp(const id &) {
    for (Ref<NSTimer> *timer : {&mHiResScrollTimer, &mHiResEventScrollTimer, &mDisplayResultsTimer}) {
        if (*timer) (*timer)->invalidate();
        *timer = nullptr;
    }
    Album *album = mCurrentAlbum.get();
    if (album && album->key() != kEventsAlbumKey) KRSaveAlbumScrollPosition(album, float(visibleRect().origin.y));
    msWereGonnaQuit = true;
}

PhotoViewer::~PhotoViewer() {
    deleteRenderCache();
    freeShadowCaches();
    dropBackgroundList();
    {
        std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
        mStackFramingCache.clear();
    }
    mStackFramingCacheLock = nullptr;
    _stickyHeaders = nullptr;
    for (Ref<NSTimer> *timer : {&mHiResScrollTimer, &mHiResEventScrollTimer, &mDisplayResultsTimer, &mAnimationTimer})
        if (*timer) (*timer)->invalidate();
    center()->removeObserver(this);
    MessageReceiverDispose(&mDBMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    releaseCells();
    pthread_mutex_destroy(&msRebuildLock);
    mCurrentAlbum = nullptr;
    delete mCurrentSelection;
    delete mTemporaryRollSelection;
    mCurrentSelection = mTemporaryRollSelection = nullptr;
    mgCurrentDB = nullptr;
    mRowBreaks.clear();
    mZoneTracking.clear();
    _detailHeaderView = _peopleDetailHeaderView = _nimboHeaderView = _instructionDetailHeaderView = nullptr;
}

void PhotoViewer::releaseCells() {
    for (ViewStruct &cell : msPhotos) {
        if (cell.image) CGImageRelease(cell.image);
        cell.image = nullptr;
        if (cell.photo) cell.photo->release();
        cell.photo = nullptr;
    }
    setCellCount(0);
}

// ---- Accessors

void PhotoViewer::setArchiveController(ImportArchiveController *controller) {
    mArchiveController = dynamic_cast<ArchiveControllerHost *>(controller);
}

void PhotoViewer::setDetailHeaderView(const Ref<NSView> &view) { _detailHeaderView = view; }
void PhotoViewer::setNimboHeaderView(const Ref<NSView> &view) { _nimboHeaderView = view; }

Ref<Album> PhotoViewer::albumForSelection() {
    return _facesLikeThisActive ? makeFilterAlbumForFacesLikeThis() : mCurrentAlbum;
}

NSSlider *PhotoViewer::thumbnailSizer() const {
    if (_thumbnailSizer) return _thumbnailSizer;
    return mArchiveController ? mArchiveController->thumbnailSizer() : nullptr;
}

void PhotoViewer::setNeedsRebuild(bool flag) {
    mNeedsRebuild = flag;
    if (!flag)
        mSupressSelectionScroll = false;
    else if (mgCurrentDB && mgCurrentDB->isTransactionPublish())
        mSupressSelectionScroll = true;
}

// ---- Rebuild entry points

void PhotoViewer::rebuildView(NSNotification *notification) {
    if (!_viewInstalled) {
        _needsRebuilding = true;
        return;
    }
    _needsRebuilding = false;
    if (_eaAnimating) return;
    NSWindow *w = window();
    if (w) w->disableFlushWindow();

    Album *switched = nullptr;
    if (notification && notification->userInfo())
        switched = dynamic_cast<Album *>(notification->userInfo()->objectForKey(str("ADAlbum")).get());
    Album *n = switched ? switched->representedAlbum() : nullptr;
    Album *c = mCurrentAlbum ? mCurrentAlbum->representedAlbum() : nullptr;
    bool pending;
    {
        RebuildLock hold(this);
        pending = mNeedsRebuild || mLoadingString;
    }
    bool force = pending || !n || n == c;

    Album *a = mCurrentAlbum.get();
    if (!mIgnoreApplicationCurrentAlbum) a = mArchiveController ? mArchiveController->currentAlbum() : nullptr;

    Key firstKey = kNoCell;
    if (a != mCurrentAlbum.get() || mResetSelection) {
        mResetSelection = false;
        firstKey = a ? a->keyOfFirstVisibleImage() : kNoCell;
        mForceHighResDraw = true;
        mSelectionAnchor = kNoCell;
    }
    bool albumSwitched = false;
    if (a != mCurrentAlbum.get()) {
        _removeAlbumProgress();
        moveAlbumReceiver(mCurrentAlbum.get(), a);
        albumSwitched = true;
    }
    if (a && (a != mCurrentAlbum.get() || force)) {
        ImageDB *library = a->imageDB();
        if (library != mgCurrentDB.get()) setDB(library);
        if (a != mCurrentAlbum.get()) {
            mResetAllowedToTopScroll = true;
            if (Album *old = mCurrentAlbum.get()) {
                if (KRAlbumKeepsScrollPosition(old)) {
                    old->retain();  // released by storeLastFloat
                    KRInvoker::performOnMainThreadWithInvocationTarget(self())
                        ->call(&PhotoViewer::storeLastFloat, float(visibleRect().origin.y), old);
                }
            }
        }
        const bool albumChanged = a != mCurrentAlbum.get();
        if (albumChanged && mCurrentAlbum) {
            uncacheStackedPhotosForAlbum(mCurrentAlbum.get());
            uncacheSelectedPhotos();
        }
        mCurrentAlbum = a;
        if (animationEngine()) abortAnimationEngine();
        refreshPeopleDetailSetup();
        loadPreferences(nullptr);
        setRollsVisible(a->sortHonorRolls() != 0, false);
        if (NSThread::isMainThread())
            updateFixedHeaderView();
        else
            updateFixedHeaderViewLater();
        applyNimboAlbumTitleState(a);
        if (albumChanged) uncacheStackedPhotosForAlbum(a);
        a->albumWillBeSelected();
        if (mArchiveController && isKindOfClassNamed(a, "EventAlbum")) mArchiveController->setShowFilmRolls(true, false);
        resetAlbum();
        updateAlbumProgress();
        mResetAllowedToTopScroll = false;
        if (firstKey != kNoCell) {
            Key key = a->keyOfFirstVisibleImage();
            if (key != kNoCell) {
                uint32_t index = indexWithImageRecKey(key);
                if (ViewStruct *cell = cellAtIndex(index)) scrollPoint(NSMakePoint(0, cell->imageRect.origin.y));
            }
        }
        if (albumSwitched) {
            float f = a->lastScrollFloat();
            if (f >= 0) scrollPoint(NSMakePoint(0, f));
        }
        setNeedsDisplay(true);
    } else if (a && mIsFiltered && a->representedAlbum() == a) {
        rebuildView();
        setNeedsDisplay(true);
        mIsFiltered = false;
    }
    if (w) w->enableFlushWindow();
    if (_haveDeferredScrollPoint) {
        _haveDeferredScrollPoint = false;
        scrollPoint(_deferredScrollPoint);
    }
}

void PhotoViewer::_handleDoneWithChanges(const id &sender) {
    if (!_viewInstalled && !isDetailView()) return;
    bool reset = false;
    if (mNeedsRebuild) {
        bool keepScroll = sender.get() == this || mSupressSelectionScroll;
        if (keepScroll) ++mDefeatKeepSelectionVisible;
        resetAlbum();
        if (keepScroll) --mDefeatKeepSelectionVisible;
        setNeedsRebuild(false);
        reset = true;
    }
    if (reset || mNeedsRepaint) {
        mNeedsRepaint = false;
        setNeedsDisplay(true);
    }
    mNeedsHeaderRefresh = false;
}

void PhotoViewer::setDB(ImageDB *library) {
    RebuildLock hold(this);
    if (library != mgCurrentDB.get()) {
        if (mgCurrentDB) MessageSenderRemoveReceiver(mgCurrentDB->messageSender(), &mDBMessageReceiver);
        if (library) MessageSenderAddReceiver(library->messageSender(), &mDBMessageReceiver);
        for (ViewStruct &cell : msPhotos) cell.state &= uint16_t(~kViewStateSelected);
        if (mCurrentSelection) mCurrentSelection->removeAll();
        emptyRenderCache();
        mgCurrentDB = library;
    }
    mgFavoriteKeywordKey = 0;
    if (mgCurrentDB)
        if (auto *keywords = dynamic_cast<KeywordMgr *>(mgCurrentDB->keywordMgr()))
            if (Ref<Keyword> favorite = keywords->favoriteKeyword()) mgFavoriteKeywordKey = favorite->key();
}

void PhotoViewer::moveAlbumReceiver(Album *from, Album *to) {
    if (from && from->messageSender()) MessageSenderRemoveReceiver(from->messageSender(), &mAlbumMessageReceiver);
    if (to && to->messageSender()) MessageSenderAddReceiver(to->messageSender(), &mAlbumMessageReceiver);
    // The shelf's changes show in every album (its flag badges): heard once.
    ImageDB *library = to ? to->imageDB() : nullptr;
    DBDocument *owner = library ? library->document() : nullptr;
    auto *albums = owner ? dynamic_cast<AlbumMgr *>(owner->albumMgr()) : nullptr;
    Album *shelf = albums ? albums->shelfAlbum() : nullptr;
    if (shelf && shelf->messageSender() && !MessageSenderHasReceiver(shelf->messageSender(), &mAlbumMessageReceiver))
        MessageSenderAddReceiver(shelf->messageSender(), &mAlbumMessageReceiver);
}

void PhotoViewer::handlePhotoInfoRemoved(KRPhotoInfo *photo) {
    uint32_t i = viewerIndexForPhoto(photo);
    ViewStruct *cell = cellAtIndex(i);
    if (!cell || !cell->photo || !mCurrentAlbum || !mCurrentAlbum->hasPhoto(photo->key())) return;
    if (cell->photo->key() != photo->key()) return;
    cell->state &= uint16_t(~kViewStateSelected);
    if (mCurrentSelection) {
        mCurrentSelection->resetIterator();
        mCurrentSelection->remove(i);
    }
}

// ---- Lookups

uint32_t PhotoViewer::viewerIndexForPhoto(KRPhotoInfo *photo) const {
    return KRPhotoInfo::isValid(photo) ? uint32_t(photo->viewerIndex()) : kNoCell;
}

void PhotoViewer::setViewerIndexForPhoto(uint32_t index, KRPhotoInfo *photo) {
    if (KRPhotoInfo::isValid(photo)) photo->setViewerIndex(int32_t(index));
}

uint32_t PhotoViewer::viewerIndexForRoll(KRRoll *roll) const { return roll ? roll->viewerIndex() : kNoCell; }

void PhotoViewer::setViewerIndexForRoll(uint32_t index, KRRoll *roll) {
    if (roll) roll->setViewerIndex(index);
}

uint32_t PhotoViewer::indexOfPhoto(KRPhotoInfo *photo) const {
    uint32_t i = viewerIndexForPhoto(photo);
    return i < msCellCount && msPhotos[i].photo == photo ? i : kNoCell;
}

uint32_t PhotoViewer::indexOfRoll(KRRoll *roll) const {
    if (!roll) return kNoCell;
    uint32_t i = viewerIndexForRoll(roll);
    return i < msCellCount && msPhotos[i].key == roll->key() ? i : kNoCell;
}

uint32_t PhotoViewer::indexWithImageRecKey(uint32_t photoKey) const {
    if (!mgCurrentDB) return kNoCell;
    KRPhotoInfo *photo = mgCurrentDB->photoForKey(photoKey);
    uint32_t i = viewerIndexForPhoto(photo);
    if (i >= msCellCount || !msPhotos[i].photo) return kNoCell;
    return msPhotos[i].photo->key() == photoKey ? i : kNoCell;
}

NSRect PhotoViewer::rectForPhotoInfo(KRPhotoInfo *photo) {
    uint32_t i = indexOfPhoto(photo);
    if (i == kNoCell) return NSZeroRect;
    NSRect r = convertRectToView(msPhotos[i].imageRect, nullptr);
    if (NSWindow *w = window()) r.origin = w->convertBaseToScreen(r.origin);
    return r;
}

void PhotoViewer::flagsForPhotoAtIndex(uint32_t index, bool *isPhoto, bool *isRoll, bool *isHeader, bool *isOpen,
                                       bool *isVisible) {
    if (index >= msCellCount) return;  // callers check; an outside index answers nothing
    const ViewStruct &cell = msPhotos[index];
    if (isPhoto) *isPhoto = cell.kind & kViewStructPhoto;
    if (isRoll) *isRoll = cell.kind & kViewStructRoll;
    bool header = cell.kind & (kViewStructDateHeaderMask | kViewStructPlaces | kViewStructFacesLikeThis);
    if (isHeader) *isHeader = header;
    if (!isOpen && !isVisible) return;
    bool rolls = false, trash = false, library = false;
    showRolls(&rolls, &trash, &library);
    bool hiddenShown = userHiddenVisible();
    bool importedShown = mgViewState & kPVShowImported;
    if (header) {
        if (isOpen) *isOpen = cell.state & kViewStateOpen;
        if (isVisible) *isVisible = true;
        return;
    }
    if (isOpen) {
        bool open = true;
        if (mCurrentAlbum) {
            if (cell.kind & kViewStructRoll)
                open = mCurrentAlbum->isRollOpenForKey(cell.key);
            else if (cell.kind & kViewStructPhoto)
                open = mCurrentAlbum->isRollOpenForPhoto(cell.photo);
        }
        *isOpen = open;
    }
    if (!isVisible) return;
    KRPhotoInfo *p = cell.photo;
    bool visible = true;
    if (p) {
        if (!p->isVisible() && !trash) visible = false;
        if (library && !p->showInLibrary()) visible = false;
        if (!hiddenShown && p->isUserHidden()) {
            KRRoll *roll = p->roll();
            if (!(roll && roll->showHiddenPhotos())) visible = false;
        }
    }
    if (visible) {
        if (!(cell.kind & kViewStructRoll) || rolls)
            visible = !(KRPhotoInfo::isValid(p) && p->alreadyImported() && !importedShown);
        else
            visible = false;
    }
    *isVisible = visible;
}

// ---- Scrolling helpers

NSScrollView *PhotoViewer::enclosingScrollView() const {
    for (NSView *v = superview(); v; v = v->superview())
        if (auto *scroll = dynamic_cast<NSScrollView *>(v)) return scroll;
    return nullptr;
}

// ---- Shared helpers

void PhotoViewerUnionItemFrame(const ViewStruct *cell, NSRect *rect) {
    if (!cell || !rect) return;
    *rect = NSUnionRect(*rect, NSInsetRect(cell->frameRect, -2, -2));
}

// The frame rect holds the image rect, and the ring lies 5 points out from
// the floored image rect with its outer stroke half a point further.
NSRect PhotoViewerRingReach(NSRect outline) { return NSInsetRect(outline, -4, -4); }

void PhotoViewerInvalidateRects(const PVRectList &rects, NSView *view) {
    if (!view) return;
    for (const NSRect &r : rects) view->setNeedsDisplayInRect(PhotoViewerRingReach(r));
}

void PhotoViewerDisplayRects(const PVRectList &rects, NSView *view) {
    if (!view) return;
    for (const NSRect &r : rects) view->displayRect(PhotoViewerRingReach(r));
}

namespace {

// The rows of a band whose bottom lies below its top, found by search: the row whose top
// is the last at or above the band's top (the first row when the band starts
// above them all, the one before the last when below them all) and its
// number, and the first break at or below the band's bottom (the next but
// the first when that is the first, the last when none is).
void rowsOfBand(const PVRowBreaks &breaks, float y, float bottom, PVRowBreaks::const_iterator &row,
                PVRowBreaks::const_iterator &after) {
    const auto top = breaks.upper_bound(y);
    const bool last = top == breaks.end();
    auto at = last ? std::prev(breaks.end()) : top;
    if (at != breaks.begin()) --at;
    row = at;
    after = breaks.lower_bound(bottom);
    if (after == breaks.end()) after = std::prev(breaks.end());
    else if (after == breaks.begin() && std::next(after) != breaks.end()) after = std::next(after);
}

// The number of the row is counted only when asked for (a walk over the rows above).
int32_t rowRangeInRect(const PVRowBreaks *breaks, NSRect rect, float *topY, uint32_t *firstIndex, float *nextY,
                       uint32_t *nextIndex, PhotoViewer *view, bool count) {
    auto report = [&](float ty, uint32_t fi, float ny, uint32_t ni) {
        if (topY) *topY = ty;
        if (firstIndex) *firstIndex = fi;
        if (nextY) *nextY = ny;
        if (nextIndex) *nextIndex = ni;
    };
    if (!breaks || (view && view->cellCount() == 0)) {
        report(0, kNoCell, 0, kNoCell);
        return 0;
    }
    if (breaks->empty()) {
        report(-1000, 0, 0, 0);
        return 0;
    }
    const float bottom = rect.origin.y + rect.size.height;
    if (bottom > rect.origin.y && std::isfinite(bottom)) {
        PVRowBreaks::const_iterator row, after;
        rowsOfBand(*breaks, rect.origin.y, bottom, row, after);
        report(row->first, row->second, after->first, after->second);
        return count ? int32_t(std::distance(breaks->begin(), row)) : 0;
    }
    bool found = false;
    float fy = 0;
    uint32_t fi = 0;
    int32_t number = 0, firstNumber = 0;
    auto prev = breaks->begin();
    auto after = std::prev(breaks->end());
    for (auto it = breaks->begin(); it != breaks->end(); ++it, ++number) {
        if (!found && it->first > rect.origin.y) {
            found = true;
            fy = prev->first, fi = prev->second, firstNumber = number == 0 ? 0 : number - 1;
        }
        if (it->first >= rect.origin.y + rect.size.height) {
            after = it;
            if (it == breaks->begin() && std::next(it) != breaks->end()) after = std::next(it);
            break;
        }
        if (std::next(it) == breaks->end() && !found) {
            found = true;
            fy = prev->first, fi = prev->second, firstNumber = number == 0 ? 0 : number - 1;
        }
        prev = it;
    }
    report(fy, fi, after->first, after->second);
    return firstNumber;
}

}  // namespace

int32_t PhotoViewerRowRangeInRect(const PVRowBreaks *breaks, NSRect rect, float *topY, uint32_t *firstIndex,
                                  float *nextY, uint32_t *nextIndex, PhotoViewer *view) {
    return rowRangeInRect(breaks, rect, topY, firstIndex, nextY, nextIndex, view, true);
}

void PhotoViewerCellRangeInRect(const PVRowBreaks *breaks, NSRect rect, uint32_t *first, uint32_t *last,
                                PhotoViewer *view, bool widen) {
    if (widen) rect = NSInsetRect(rect, 0, -50);
    uint32_t a = kNoCell, b = kNoCell;
    rowRangeInRect(breaks, rect, nullptr, &a, nullptr, &b, view, false);
    if (first) *first = a;
    if (last) *last = b;
}
