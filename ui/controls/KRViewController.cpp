#include "ui/controls/KRViewController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSFont.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cmath>
#include <memory>

KR_DEFINE_CLASS(KRViewController, NSObject)
KR_METHODS(KRViewController)
{
    cls.addMethod("splitViewDoubleClicked:", &KRViewController::splitViewDoubleClicked);
    cls.addMethod("startPeopleMode:", &KRViewController::startPeopleMode);
}

namespace {

constexpr double kPlacardTimerInterval = 0.0125;

double now() { return NSDate::timeIntervalSinceReferenceDateNow(); }

Ref<NSString> localizedText(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

}  // namespace

KRViewController::~KRViewController()
{
    stopPlacardAnimation();
    freeToolbar();
}

// ---- Preparation

void KRViewController::preheat()
{
    std::lock_guard<std::recursive_mutex> hold(mPreparationLock);
    if (!_preheatDone.exchange(true))
        _preheat();
}

void KRViewController::loadNib()
{
    std::lock_guard<std::recursive_mutex> hold(mPreparationLock);
    preheat();
    if (!_loadNibDone.exchange(true))
        _loadNib();
}

void KRViewController::setup()
{
    std::lock_guard<std::recursive_mutex> hold(mPreparationLock);
    loadNib();
    if (!_setupDone.exchange(true))
        _setup();
}

void KRViewController::ensureNib()
{
    if (!_loadNibDone)
        loadNib();
}

NSView *KRViewController::mainView()
{
    ensureNib();
    return mMainView.get();
}

NSView *KRViewController::parentView()
{
    ensureNib();
    return mParentView.get();
}

NSView *KRViewController::placardParentView()
{
    ensureNib();
    return mPlacardParentView.get();
}

NSView *KRViewController::placardView()
{
    ensureNib();
    return mPlacardView;
}

void KRViewController::awakeFromNib() { initToolbar(); }

void KRViewController::initToolbar()
{
    if (mToolbarView)
        mToolbarView->releaseAllItems();
    freeToolbar();
}

// ---- Hooks

void KRViewController::viewWasInstalled()
{
    mMainViewInstalled = true;
    if (NSWindow *window = mArchiveController ? mArchiveController->documentWindow() : nullptr)
        window->endEditingFor(nullptr);  // the edited field takes its text as typed
}

void KRViewController::logMissingOverride(const char *format) const
{
    KRLoggerLog("KRViewController"_ns, "Bad KRViewController subclass"_ns, 3, "KRViewController", __LINE__,
                NSString::stringWithUTF8String(format), className());
}

KRSelectionList *KRViewController::retrieveSelection()
{
    logMissingOverride("%@ must override -(ISelectionList*)retrieveSelection");
    return new KRSelectionList();
}

void KRViewController::installSelection(KRSelectionList *)
{
    logMissingOverride("%@ must override -installSelection:");
}

void KRViewController::currentAlbumWillSwitch(Album *)
{
    logMissingOverride("%@ must override -currentAlbumWillSwitch:");
}

// The library's own, whatever the window's Undo acts on at the moment (in
// edit mode that may be the shown edit's).
NSUndoManager *KRViewController::undoManager() const
{
    NSWindow *window = mArchiveController ? mArchiveController->documentWindow() : nullptr;
    return window ? window->ownUndoManager() : nullptr;
}

Ref<NSString> KRViewController::updateStatus()
{
    logMissingOverride("%@ must override -updateStatus");
    return nullptr;
}

bool KRViewController::validateMenuItem(NSMenuItem *)
{
    logMissingOverride("%@ must override -validateMenuItem:");
    return false;
}

bool KRViewController::hasSelection()
{
    logMissingOverride("%@ must override -(BOOL)hasSelection");
    return false;
}

void KRViewController::setCurrentPhoto(KRPhotoInfo *, Album *)
{
    logMissingOverride("%@ must override -setCurrentPhoto:album:");
}

NSRect KRViewController::selectPhoto(KRPhotoInfo *photo)
{
    KRPhotoList one;
    KRPhotoListAddPhoto(&one, photo);
    KRSelectionList selection(&one, 0, one.count());
    installSelection(&selection);
    return NSZeroRect;
}

// ---- The selection

KRPhotoInfo *KRViewController::currentPhoto()
{
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    KRSelectable *first = selection && selection->count() > 0 ? selection->selectableAtIndex(0) : nullptr;
    return first && first->selectableKind() == kKRSelectablePhoto ? dynamic_cast<KRPhotoInfo *>(first) : nullptr;
}

void KRViewController::selectAll()
{
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<Album *>(shown->currentAlbum()) : nullptr;
    ImageDB *db = album ? album->imageDB() : nullptr;
    if (!db)
        return;
    std::unique_ptr<KRPhotoList> photos(album->isInGroup(kTrashGroup) ? db->photosForKeys(album->sortedPhotoKeys())
                                                                      : album->visiblePhotos());
    KRSelectionList selection(photos.get(), 0, photos->count());
    installSelection(&selection);
}

void KRViewController::selectNone()
{
    KRSelectionList none;
    installSelection(&none);
}

// ---- What the window does for the magnifier

void KRViewController::editPhoto(KRPhotoInfo *)
{
    if (mArchiveController)
        mArchiveController->editImageUsingPreference(id(this));
}

void KRViewController::deleteCurrentPhoto(KRPhotoInfo *)
{
    if (mArchiveController)
        mArchiveController->deleteSelectedImages(id(this));
}

void KRViewController::passEventToToolbar(NSEvent *event, KRPhotoInfo *)
{
    NSView *strip = mToolbarView.get();
    NSView *above = strip ? strip->superview() : nullptr;
    if (!event || !above)
        return;
    NSView *hit = strip->hitTest(above->convertPoint(event->locationInWindow(), nullptr));
    if (hit && mToolbarView->itemWithViewIsEnabled(hit)) {
        hit->mouseDown(event);
        updateStatus();
    }
    if (mMagnifyController)
        mMagnifyController->redraw();
}

void KRViewController::passEventToSourceList(NSEvent *event, KRPhotoInfo *)
{
    if (NSView *list = mArchiveController ? mArchiveController->albumView() : nullptr)
        list->mouseDown(event);
}

// ---- The shelf

// The flagged album of the photo's library.
static Album *shelfOf(KRPhotoInfo *photo)
{
    auto *db = photo ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
    DBDocument *owner = db ? db->document() : nullptr;
    auto *manager = owner ? dynamic_cast<AlbumMgr *>(owner->albumMgr()) : nullptr;
    return manager ? manager->shelfAlbum() : nullptr;
}

void KRViewController::changeShelf(KRPhotoInfo *photo, bool add)
{
    Album *shelf = shelfOf(photo);
    KRLibraryStore *store = shelf ? photo->database() : nullptr;
    if (!store)
        return;
    store->beginWriteTransaction();
    if (add && !shelf->hasPhoto(photo->key()))
        shelf->addPhotoKeys({photo->key()});
    else if (!add)
        shelf->removePhotoKeys({photo->key()});
    store->endTransaction();
}

void KRViewController::addToShelf(KRPhotoInfo *photo) { changeShelf(photo, true); }

void KRViewController::removeFromShelf(KRPhotoInfo *photo) { changeShelf(photo, false); }

bool KRViewController::shelfContainsPhoto(KRPhotoInfo *photo)
{
    Album *shelf = shelfOf(photo);
    return shelf && shelf->hasPhoto(photo->key());
}

// ---- The magnifier

AlbumInterface *KRViewController::browsedAlbum()
{
    DBDocument *shown = document();
    return shown ? shown->currentAlbum() : nullptr;
}

void KRViewController::viewWasRemoved()
{
    mMainViewInstalled = false;
    if (mMagnifyController)
        mMagnifyController->dismiss();
}

void KRViewController::setMagnifyController(KRMagnifierHost *magnifier)
{
    // A controller that gives its magnifier up (to the edit mode) takes the
    // magnifier's items out of its own toolbar.
    if (!magnifier && mMagnifyController)
        uninstallMagnifyToolbarItems();
    mMagnifyController = magnifier;
    if (magnifier) {
        magnifier->setDelegate(this);
        magnifier->animateToEdit();
    }
}

void KRViewController::dismissMagnifier()
{
    if (mMagnifyController)
        mMagnifyController->dismiss();
}

static NSScrollView *scrollViewAround(NSView *view)
{
    for (NSView *up = view ? view->superview() : nullptr; up; up = up->superview())
        if (auto *scroll = kr_cast<NSScrollView>(static_cast<NSObject *>(up)))
            return scroll;
    return nullptr;
}

void KRViewController::showMagnifierForPhotoAtIndex(long index, KRPhotoList *list, NSRect startFrame)
{
    KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
    NSScrollView *scroll = scrollViewAround(mMainView.get());
    NSWindow *window = mMainView ? mMainView->window() : nullptr;
    if (index == -1 || !magnifier || !scroll || !window)
        return;
    mMagnifyController = magnifier;
    const bool wasActive = magnifier->isActive();
    NSRect frame = scroll->superview()->convertRectToView(scroll->frame(), nullptr);
    frame.origin = window->convertBaseToScreen(frame.origin);
    magnifier->setDelegate(this);
    magnifier->showPhotoAtIndex(index, list, frame, window, startFrame, mToolbarView.get(),
                                mArchiveController ? mArchiveController->albumView() : nullptr);
    magnifier->setShowsDetails(false);
    magnifier->setExceptionList(nullptr);
    if (!wasActive) {
        installMagnifyToolbarItems();
        magnifier->animateOn();
    }
    updateStatus();
}

void KRViewController::magnifierIsClosing()
{
    uninstallMagnifyToolbarItems();
    mMagnifyController = nullptr;
    if (NSWindow *window = mMainView ? mMainView->window() : nullptr)
        window->makeFirstResponder(mMainView.get());
    updateStatus();
}

void KRViewController::startPeopleMode(const id &)
{
    if (mMagnifyController)
        mMagnifyController->startPeopleMode(nullptr);
}

// Not for a published or subscribed album, nor one of another library.
void KRViewController::installMagnifyToolbarItems()
{
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<Album *>(shown->currentAlbum()) : nullptr;
    Album *represented = album ? album->representedAlbum() : nullptr;
    if (!represented || !mToolbarView || represented->className()->isEqualToString("PublishServiceCollection"_ns) ||
        represented->isPublished() || represented->isInGroup(kSubscriptionGroup) ||
        album->db() != static_cast<KRLibraryStore *>(shown->db()))
        return;
    if (!mPeopleInMagnify)
        mPeopleInMagnify = KRToolbarItem::buttonItemWithImageNamed(
            "toolbar-faces"_ns, nullptr, localizedText("PeopleInMagnifyButtonLabel"), 0,
            NSFont::systemFontOfSize(NSFont::smallSystemFontSize()), this, SEL("startPeopleMode:"),
            localizedText("PeopleInMagnifyButtonTooltip"));
    auto *faces = dynamic_cast<ImageDBFaceDetector *>(shown->db()->faceDetector());
    const bool ready = faces && faces->detector() && !faces->detector()->haveDetectOnUpgrade();
    mPeopleInMagnify->setEnabled(ready);
    mPeopleInMagnify->setTooltip(
        localizedText(ready ? "PeopleInMagnifyButtonTooltip" : "PeopleInMagnifyButtonDuringUpgradeTooltip"));
    if (!mToolbarView->hasItem(mPeopleInMagnify.get()) && !shown->isMounted()) {
        mToolbarView->addItem(mPeopleInMagnify, 0);
        mToolbarView->layoutViews();
    }
}

void KRViewController::uninstallMagnifyToolbarItems()
{
    if (mToolbarView && mPeopleInMagnify && mToolbarView->hasItem(mPeopleInMagnify.get())) {
        mToolbarView->removeItem(mPeopleInMagnify.get());
        mToolbarView->layoutViews();
    }
}

// ---- Placards

namespace {

constexpr float kTolerance = 1.1920929e-7f;
constexpr CGFloat kSplitDividerThickness = 10;

CGFloat alongAxis(const NSRect &r, bool horizontal) { return horizontal ? r.size.height : r.size.width; }

}  // namespace

double KRViewController::_placardAnimationResizeTimeFrom(float from, float to)
{
    return std::sqrt(double(std::fabs(to - from) * 0.00066666666f)) + 0.05;
}

bool KRViewController::isSplit() const
{
    return mPlacardPosition == KRPlacardSplitTop || mPlacardPosition == KRPlacardSplitBottom ||
           mPlacardPosition == KRPlacardSplitLeft || mPlacardPosition == KRPlacardSplitRight;
}

float KRViewController::_placardTargetSize()
{
    const bool h = horizontal();
    const float minimum = mPlacardMinSize;
    float maximum = mPlacardMaxSize;
    if (maximum < kTolerance)
        maximum = float(alongAxis(mPlacardParentView->frame(), h));
    float preference = placardSizePreference();
    if (preference < kTolerance)
        preference = float(alongAxis(mPlacardView->frame(), h));
    float candidate = std::max(preference, minimum);
    if (placardSizePinnedPreference())
        candidate = maximum - preference > preference - minimum ? maximum : minimum;
    return std::min(maximum, candidate);
}

Ref<OurSplitView> KRViewController::_makeSplitViewForParent(NSView *parent)
{
    auto split = makeRef<OurSplitView>(parent->frame());
    split->setVertical(!horizontal());
    split->setAutoresizingMask(parent->autoresizingMask());
    split->setDividerThickness(kSplitDividerThickness);
    split->setDelegate(this);
    return split;
}

// The split view takes the parent's place with the placard and the parent
// in it (the placard first at the top and at the left).
void KRViewController::addSplitView()
{
    Ref<NSView> parent = mPlacardParentView;
    mPlacardSplitView = _makeSplitViewForParent(parent.get());
    parent->removeFromSuperview();
    const bool placardFirst = mPlacardPosition == KRPlacardSplitTop || mPlacardPosition == KRPlacardSplitLeft;
    Ref<NSView> placard(mPlacardView);
    mPlacardSplitView->addSubview(placardFirst ? placard : parent);
    mPlacardSplitView->addSubview(placardFirst ? parent : placard);
}

// What the split view's first pane measures once the placard is in (or out).
static CGFloat firstPaneTarget(KRPlacardPosition position, const NSRect &placard, const NSRect &parent)
{
    switch (position) {
    case KRPlacardSplitTop: return placard.size.height;
    case KRPlacardSplitBottom: return parent.size.height;
    case KRPlacardSplitLeft: return placard.size.width;
    default: return parent.size.width;
    }
}

void KRViewController::installPlacardView(NSView *placard, KRPlacardPosition position, bool animate)
{
    removePlacardView();
    if (!placard || !mPlacardParentView || !mPlacardParentView->superview())
        return;
    mPlacardView = placard;
    mInstallingPlacard = true;
    mPlacardPosition = position;
    mPlacardAutoresizingMask = placard->autoresizingMask();

    const bool h = horizontal();
    const float size = _placardTargetSize();
    NSRect p = placard->frame();
    if (std::fabs(std::fabs(float(alongAxis(p, h))) - std::fabs(size)) > kTolerance) {
        (h ? p.size.height : p.size.width) = size;
        placard->setFrame(p);
    }
    const CGFloat extent = alongAxis(placard->frame(), h);
    stopPlacardAnimation();
    mParentSuperview = mPlacardParentView->superview();

    const NSRect q = mPlacardParentView->frame();
    mParentStartRect = q;
    switch (position) {
    case KRPlacardAtBottom:
    case KRPlacardSplitBottom:
        mPlacardStartRect = {{q.origin.x, q.origin.y}, {q.size.width, 0}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y}, {q.size.width, extent}};
        mParentTargetRect = {{q.origin.x, q.origin.y + extent}, {q.size.width, q.size.height - extent}};
        break;
    case KRPlacardAtTop:
    case KRPlacardSplitTop:
        mPlacardStartRect = {{q.origin.x, q.origin.y + q.size.height}, {q.size.width, 0}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y + q.size.height - extent}, {q.size.width, extent}};
        mParentTargetRect = {{q.origin.x, q.origin.y}, {q.size.width, q.size.height - extent}};
        break;
    case KRPlacardAtLeft:
    case KRPlacardSplitLeft:
        mPlacardStartRect = {{q.origin.x, q.origin.y}, {0, q.size.height}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y}, {extent, q.size.height}};
        mParentTargetRect = {{q.origin.x + extent, q.origin.y}, {q.size.width - extent, q.size.height}};
        break;
    case KRPlacardAtRight:
    case KRPlacardSplitRight:
        mPlacardStartRect = {{q.origin.x + q.size.width, q.origin.y}, {0, q.size.height}};
        mPlacardTargetRect = {{q.origin.x + q.size.width - extent, q.origin.y}, {extent, q.size.height}};
        mParentTargetRect = {{q.origin.x, q.origin.y}, {q.size.width - extent, q.size.height}};
        break;
    }
    if (NSEqualRects(mPlacardStartRect, mPlacardTargetRect) && NSEqualRects(mParentStartRect, mParentTargetRect))
        return;
    mPlacardAnimationStartDate = NSDate::date();
    mPlacardAnimationTotalTime = _placardAnimationResizeTimeFrom(float(alongAxis(mPlacardStartRect, h)), float(extent));
    if (animate) {
        placard->setAutoresizingMask(0);
        placard->setFrame(mPlacardStartRect);
        if (isSplit()) {
            addSplitView();
            mParentSuperview->addSubview(mPlacardSplitView);
        } else {
            mParentSuperview->addSubview(Ref<NSView>(placard));
        }
        runPlacardAnimation();
        placard->setAutoresizingMask(mPlacardAutoresizingMask);
    } else if (isSplit()) {
        addSplitView();
        mPlacardSplitView->setFirstSubviewLength(firstPaneTarget(position, mPlacardTargetRect, mParentTargetRect));
        mParentSuperview->addSubview(mPlacardSplitView);
    } else {
        placard->setFrame(mPlacardTargetRect);
        mPlacardParentView->setFrame(mParentTargetRect);
        mParentSuperview->addSubview(Ref<NSView>(placard));
    }
    mParentSuperview->setNeedsDisplay(true);
}

void KRViewController::removePlacardView()
{
    if (!mPlacardView)
        return;
    mInstallingPlacard = false;
    removePlacard(true);
}

void KRViewController::removePlacardViewWithAnimation(bool animate)
{
    if (mPlacardView)
        removePlacard(animate);
}

void KRViewController::removePlacard(bool animate)
{
    Ref<NSView> placard(mPlacardView);
    placard->setAutoresizingMask(0);
    stopPlacardAnimation();
    OurSplitView *split = mPlacardSplitView.get();
    const NSRect p = placard->frame(), q = mPlacardParentView->frame();
    const NSRect sv = split ? split->frame() : NSZeroRect;
    const CGFloat t = split ? split->dividerThickness() : 0;
    const CGFloat ph = p.size.height + t, pw = p.size.width + t;
    switch (mPlacardPosition) {
    case KRPlacardAtBottom:
        mPlacardTargetRect = {p.origin, {p.size.width, 0}};
        mParentTargetRect = {{q.origin.x, q.origin.y - ph}, {q.size.width, q.size.height + ph}};
        break;
    case KRPlacardAtTop:
        mPlacardTargetRect = {{p.origin.x, q.origin.y + q.size.height}, {p.size.width, 0}};
        mParentTargetRect = {q.origin, {q.size.width, q.size.height + ph}};
        break;
    case KRPlacardSplitTop:
        mPlacardTargetRect = {{p.origin.x, 0}, {p.size.width, 0}};
        mParentTargetRect = {{q.origin.x, sv.origin.y}, {q.size.width, q.size.height + ph}};
        break;
    case KRPlacardSplitBottom:
        mPlacardTargetRect = {{p.origin.x, p.origin.y + p.size.height}, {p.size.width, 0}};
        mParentTargetRect = {{q.origin.x, sv.origin.y}, {q.size.width, q.size.height + ph}};
        break;
    case KRPlacardAtLeft:
        mPlacardTargetRect = {p.origin, {0, p.size.height}};
        mParentTargetRect = {{q.origin.x - pw, q.origin.y}, {q.size.width + pw, q.size.height}};
        break;
    case KRPlacardSplitLeft:
        mPlacardTargetRect = {p.origin, {0, p.size.height}};
        mParentTargetRect = {{q.origin.x - pw, sv.origin.y}, {q.size.width + pw, sv.size.height}};
        break;
    case KRPlacardAtRight:
        mPlacardTargetRect = {{p.origin.x + p.size.width, p.origin.y}, {0, p.size.height}};
        mParentTargetRect = {q.origin, {q.size.width + pw, q.size.height}};
        break;
    case KRPlacardSplitRight:
        mPlacardTargetRect = {{p.origin.x + p.size.width, p.origin.y}, {0, p.size.height}};
        mParentTargetRect = {{q.origin.x, sv.origin.y}, {q.size.width + pw, sv.size.height}};
        break;
    }
    mPlacardStartRect = p;
    mParentStartRect = q;
    if (NSEqualRects(mPlacardStartRect, mPlacardTargetRect) && NSEqualRects(mParentStartRect, mParentTargetRect)) {
        placard->setAutoresizingMask(mPlacardAutoresizingMask);
        mPlacardView = nullptr;  // nothing of it was ever shown
        return;
    }
    mPlacardAnimationStartDate = NSDate::date();
    mPlacardAnimationTotalTime = _placardAnimationResizeTimeFrom(float(alongAxis(p, horizontal())), 0);
    if (animate) {
        placard->setFrame(p);
        runPlacardAnimation();
    } else if (split && (mPlacardPosition == KRPlacardSplitTop || mPlacardPosition == KRPlacardSplitBottom)) {
        split->setFirstSubviewLength(firstPaneTarget(mPlacardPosition, mPlacardTargetRect, mParentTargetRect));
    } else {
        placard->setFrame(mPlacardTargetRect);
        mPlacardParentView->setFrame(mParentTargetRect);
    }
    placard->removeFromSuperview();
    placard->setFrame(p);
    placard->setAutoresizingMask(mPlacardAutoresizingMask);
    if (split) {
        // The parent takes the split view's place and frame again.
        Ref<OurSplitView> keep(split);
        mPlacardParentView->removeFromSuperview();
        split->removeFromSuperview();
        mPlacardParentView->setFrame(sv);
        if (mParentSuperview)
            mParentSuperview->addSubview(mPlacardParentView);
        mPlacardSplitView = nullptr;
    }
    mPlacardView = nullptr;
}

// The animation runs inside this call: the run loop turns (other events and
// timers go on) until the whole time has passed, then the end state is set.
void KRViewController::runPlacardAnimation()
{
    mPlacardAnimationTimer =
        NSTimer::scheduledTimerWithTimeInterval(kPlacardTimerInterval, true, [this](NSTimer *) { placardAnimationTick(); });
    NSRunLoop::currentRunLoop()->runUntilDate(mPlacardAnimationStartDate->timeIntervalSinceReferenceDate() + mPlacardAnimationTotalTime);
    placardAnimationTick();
    stopPlacardAnimation();
}

void KRViewController::placardAnimationTick()
{
    const double elapsed = now() - mPlacardAnimationStartDate->timeIntervalSinceReferenceDate();
    const bool h = horizontal();
    OurSplitView *split = mPlacardSplitView.get();
    if (elapsed >= mPlacardAnimationTotalTime) {
        stopPlacardAnimation();
        if (split) {
            split->setFirstSubviewLength(firstPaneTarget(mPlacardPosition, mPlacardTargetRect, mParentTargetRect));
        } else {
            mPlacardView->setFrame(mPlacardTargetRect);
            mPlacardParentView->setFrame(mParentTargetRect);
        }
    } else if (mPlacardAnimationTotalTime > 0) {
        const double t = elapsed / mPlacardAnimationTotalTime;
        const double eased = (std::sin(M_PI / 2 * (2 * t - 1)) + 1) * 0.5;
        const NSRect &ps = mPlacardStartRect, &qs = mParentStartRect;
        const CGFloat d = std::floor((alongAxis(mPlacardTargetRect, h) - alongAxis(ps, h)) * eased);
        if (split) {
            const bool placardFirst = mPlacardPosition == KRPlacardSplitTop || mPlacardPosition == KRPlacardSplitLeft;
            const CGFloat length = placardFirst ? alongAxis(ps, h) + d : alongAxis(qs, h) - d;
            if (length < kSplitDividerThickness)
                split->setDividerThickness(length);
            else if (std::fabs(split->nominalDividerThickness() - kSplitDividerThickness) > kTolerance)
                split->setDividerThickness(kSplitDividerThickness);
            split->setFirstSubviewLength(length);
        } else {
            NSRect p = mPlacardView->frame(), q = mPlacardParentView->frame();
            switch (mPlacardPosition) {
            case KRPlacardAtBottom:
                p.size.height = ps.size.height + d;
                q.origin.y = qs.origin.y + d, q.size.height = qs.size.height - d;
                break;
            case KRPlacardAtTop:
                p.origin.y = ps.origin.y - d, p.size.height = ps.size.height + d;
                q.size.height = qs.size.height - d;
                break;
            case KRPlacardAtLeft:
                p.size.width = ps.size.width + d;
                q.origin.x = qs.origin.x + d, q.size.width = qs.size.width - d;
                break;
            default:
                p.origin.x = ps.origin.x - d, p.size.width = ps.size.width + d;
                q.size.width = qs.size.width - d;
                break;
            }
            mPlacardView->setFrame(p);
            mPlacardParentView->setFrame(q);
        }
    }
    if (mParentSuperview)
        mParentSuperview->setNeedsDisplay(true);
}

void KRViewController::stopPlacardAnimation()
{
    if (mPlacardAnimationTimer)
        mPlacardAnimationTimer->invalidate();
    mPlacardAnimationTimer = nullptr;
}

// ---- The placard split view's delegate

std::optional<CGFloat> KRViewController::splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                                         NSInteger dividerIndex)
{
    if (dividerIndex != 0 || mPlacardMinSize <= kTolerance)
        return proposedMin;
    const NSSize size = splitView->frame().size;
    switch (mPlacardPosition) {
    case KRPlacardAtTop:
    case KRPlacardSplitTop:
    case KRPlacardAtLeft:
    case KRPlacardSplitLeft: return mPlacardMinSize;
    case KRPlacardAtBottom:
    case KRPlacardSplitBottom:
        return mPlacardMaxSize > kTolerance ? size.height - mPlacardMaxSize : proposedMin;
    default: return mPlacardMaxSize > kTolerance ? size.width - mPlacardMaxSize : proposedMin;
    }
}

std::optional<CGFloat> KRViewController::splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                                         NSInteger dividerIndex)
{
    if (dividerIndex != 0 || mPlacardMaxSize <= kTolerance)
        return proposedMax;
    const NSSize size = splitView->frame().size;
    switch (mPlacardPosition) {
    case KRPlacardAtTop:
    case KRPlacardSplitTop:
    case KRPlacardAtLeft:
    case KRPlacardSplitLeft: return mPlacardMaxSize;
    case KRPlacardAtBottom:
    case KRPlacardSplitBottom:
        return mPlacardMinSize > kTolerance ? size.height - mPlacardMinSize : proposedMax;
    default: return mPlacardMinSize > kTolerance ? size.width - mPlacardMinSize : proposedMax;
    }
}

bool KRViewController::splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize)
{
    if (splitView->inLiveResize() && splitView == mPlacardSplitView.get())
        _splitViewResizeSubviewsStretchingLast(splitView, oldSize);
    else
        splitView->adjustSubviews();
    return true;
}

void KRViewController::_splitViewResizeSubviewsStretchingLast(NSSplitView *splitView, NSSize oldSize)
{
    const bool sideBySide = splitView->isVertical();
    const NSSize now = splitView->frame().size;
    const CGFloat change = sideBySide ? now.width - oldSize.width : now.height - oldSize.height;
    const auto &views = splitView->subviewList();
    for (size_t i = 0; i < views.size(); ++i) {
        NSSize s = views[i]->frame().size;
        (sideBySide ? s.height : s.width) = sideBySide ? now.height : now.width;
        if (i + 1 == views.size())
            (sideBySide ? s.width : s.height) += change;
        views[i]->setFrameSize(s);
    }
}

void KRViewController::_splitViewResizeSubviewsStretchingFirst(NSSplitView *splitView, NSSize oldSize)
{
    const bool sideBySide = splitView->isVertical();
    const NSSize now = splitView->frame().size;
    const CGFloat change = sideBySide ? now.width - oldSize.width : now.height - oldSize.height;
    const auto &views = splitView->subviewList();
    for (size_t i = 0; i < views.size(); ++i) {
        NSRect r = views[i]->frame();
        (sideBySide ? r.size.height : r.size.width) = sideBySide ? now.height : now.width;
        if (i == 0)
            (sideBySide ? r.size.width : r.size.height) += change;
        else
            (sideBySide ? r.origin.x : r.origin.y) += change;
        views[i]->setFrame(r);
    }
}

void KRViewController::splitViewDidResizeSubviews(NSNotification *notification)
{
    if (mPlacardIsPinning || !mPlacardView || !notification || notification->object().get() != mPlacardSplitView.get())
        return;
    setPlacardSizePinnedPreference(false);
    setPlacardSizePreference(float(alongAxis(mPlacardView->frame(), !mPlacardSplitView->isVertical())));
}

// For a placard in the second pane the first one takes what is left, so
// that the placard gets its size there too.
bool KRViewController::splitViewDoubleClicked(NSSplitView *splitView)
{
    auto *split = kr_cast<OurSplitView>(static_cast<NSObject *>(splitView));
    if (!split || !mPlacardView)
        return false;
    mPlacardIsPinning = true;
    setPlacardSizePinnedPreference(!placardSizePinnedPreference());
    const CGFloat target = _placardTargetSize();
    const bool placardFirst = mPlacardPosition == KRPlacardSplitTop || mPlacardPosition == KRPlacardSplitLeft;
    const CGFloat total = alongAxis(split->frame(), !split->isVertical());
    split->setFirstSubviewLength(placardFirst ? target : total - target - split->nominalDividerThickness());
    mPlacardIsPinning = false;
    return true;
}
