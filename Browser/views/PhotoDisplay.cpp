#include "Browser/views/PhotoDisplay.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/FilterSearchLists.h"
#include "Browser/KREventView.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/DBDocument.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoPrefetch.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/layers/CellSwapAnimator.h"

#include <memory>
#include <set>

KR_DEFINE_CLASS(PhotoDisplay, KRViewController)
KR_METHODS(PhotoDisplay)
{
    cls.addMethod("_modifiersChanged:", &PhotoDisplay::_modifiersChanged);
    cls.addMethod("_loadPreferences:", &PhotoDisplay::_loadPreferences);
    cls.addMethod("_burnArmed:", &PhotoDisplay::_burnArmed);
    cls.addMethod("_burnDisarmed:", &PhotoDisplay::_burnDisarmed);
    cls.addMethod("burnAction:", &PhotoDisplay::burnAction);
    cls.addMethod("showEventAction:", &PhotoDisplay::showEventAction);
    cls.addMethod("startPeopleMode:", &PhotoDisplay::startPeopleMode);
    cls.addMethod("fixPersonAction:", &PhotoDisplay::fixPersonAction);
    cls.addMethod("switchToPeopleDetailThumbs:", &PhotoDisplay::switchToPeopleDetailThumbs);
    cls.addMethod("switchToPeopleDetailFaces:", &PhotoDisplay::switchToPeopleDetailFaces);
    cls.addMethod("switchToTileView:", &PhotoDisplay::switchToTileView);
    cls.addMethod("switchToMapView:", &PhotoDisplay::switchToMapView);
    cls.addMethod("doBackButton:", &PhotoDisplay::doBackButton);
    cls.addMethod("cut:", &PhotoDisplay::cut);
    cls.addMethod("copy:", &PhotoDisplay::copy);
    cls.addMethod("paste:", &PhotoDisplay::paste);
}

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

void setItemImage(KRToolbarItem *item, const char *name)
{
    if (NSButton *button = item ? item->button() : nullptr)
        button->setImage(art(name));
}

constexpr CGFloat kKeepsakeCombinedWidth = 886;  // up to this width one keepsake item stands for three

// The events the photos belong to (a photo of no event adds none). An
// event's photos mostly stand together: a run of one event is counted once.
uint64_t eventsOf(const std::vector<KRPhotoInfo *> &photos)
{
    std::set<uint32_t> keys;
    uint32_t previous = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        KRPrefetchPhotosAhead(photos, i);
        const uint32_t key = photos[i] ? photos[i]->eventKey() : 0;
        if (key != 0 && key != previous)
            keys.insert(key);
        previous = key ? key : previous;
    }
    return keys.size();
}

uint64_t eventsOf(const KRPhotoList *photos)
{
    return photos ? eventsOf(photos->photos()) : 0;
}

constexpr const char *kRotateCW = "tools_rotate-CW", *kRotateCCW = "tools_rotate-CCW";

}  // namespace

Ref<NSString> KRStatusPhotoCount(bool movies, uint64_t n)
{
    return NSString::localizedStringWithFormat(StringUtil::localizedFormatString(movies ? "Item"_ns : "Photo"_ns, n),
                                               thousandSeparatorFormattedNumber(n), ""_ns, ""_ns);
}

// The events of visible photos as the status line last counted them: they
// stand while the same photos are visible and the library's token stands
// (it moves with every write of a photo's event and visibility).
struct PhotoDisplay::VisibleEvents {
    const ImageDB *library = nullptr;
    std::vector<Key> keys;
    FilterSearchToken token;
    uint64_t count = 0;
};

PhotoDisplay::PhotoDisplay() = default;

PhotoDisplay::~PhotoDisplay()
{
    // The grid may outlive the mode (its own timers hold it): it forgets the window.
    if (PhotoViewer *grid = photoViewer()) {
        grid->setArchiveController(nullptr);
        KRDisconnectGridContextMenus(grid);
    }
    if (mObserving)
        NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mToolbarView)
        mToolbarView->releaseAllItems();
}

// ---- Life cycle and layout

void PhotoDisplay::_loadNib()
{
    KRBuildPhotoOrganizeLayout(this);
    if (PhotoViewer *grid = photoViewer()) {
        grid->setArchiveController(host());
        grid->setLoadingString(text("LoadingLibrary"));
    }
}

void PhotoDisplay::_setup()
{
    if (PhotoViewer *grid = photoViewer()) {
        grid->setup();
        grid->hijackVerticalScroller();
    }
}

void PhotoDisplay::awakeFromNib()
{
    KRViewController::awakeFromNib();
    if (mCameraPlacard)
        mCameraPlacard->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.8125, 1.0));
    if (!mBurnPlacard)
        mBurnPlacard = makeRef<BurnInfo>();
    connectBurnPlacard();
    observe();
    _loadPreferences(nullptr);
}

void PhotoDisplay::observe()
{
    if (mObserving)
        return;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("_modifiersChanged:"), "EAModifiersChanged"_ns, nullptr);
    center->addObserver(this, SEL("_loadPreferences:"), "UserDefaultsChanged"_ns, nullptr);
    center->addObserver(this, SEL("_burnArmed:"), "BurnArmedNotification"_ns, nullptr);
    center->addObserver(this, SEL("_burnDisarmed:"), "BurnDisarmedNotification"_ns, nullptr);
    mObserving = true;
}

// The placard and the window's info controller know each other.
void PhotoDisplay::connectBurnPlacard()
{
    ArchiveControllerHost *window = host();
    id info = window ? window->infoController() : nullptr;
    if (info && info->respondsToSelector(SEL("setBurnInfo:")))
        info->performSelector(SEL("setBurnInfo:"), id(mBurnPlacard));
    if (!mBurnPlacard)
        return;
    mBurnPlacard->setInfoController(info.get());
    mBurnPlacard->setWindow(window);
}

void PhotoDisplay::burnAction(const id &) { BurnInfo::postArmed(id(this)); }

void PhotoDisplay::_burnArmed(NSNotification *)
{
    ArchiveControllerHost *window = host();
    if (!window || window->currentDisplay() != this || !mBurnPlacard)
        return;
    connectBurnPlacard();
    mBurnPlacard->updateData(true);
    installPlacardView(mBurnPlacard.get(), KRPlacardAtBottom, true);
    mShowingBurnPlacard = true;
}

void PhotoDisplay::_burnDisarmed(NSNotification *)
{
    if (!mShowingBurnPlacard)
        return;
    mShowingBurnPlacard = false;
    removePlacardView();
}

void PhotoDisplay::freeToolbar()
{
    for (Ref<NSButtonCell> *cell : {&mModeAllButtonCell, &mModeEventButtonCell, &mModeDetailButtonCell})
        *cell = nullptr;
    for (Ref<KRToolbarItem> *item :
         {&mViewToolbarItem, &mPeopleAddItem, &mFixPersonItem, &mShowFacesItem, &mShowEventItem, &mPeopleItem,
          &mPeopleSeparatorItem, &mEditItem, &mShowHideItem, &mFlagItem, &mReviewItem, &mSplitItem,
          &mSplitDividerItem, &mRotateSpaceItem, &mRotateItem, &mCutSheetItem, &mOrderPrintsItem, &mDesktopItem,
          &mEmailItem, &mDiscoraItem, &mSabrixItem, &mSabrixBlogItem, &mBurnItem, &mSearchItem, &mNetSlidesItem,
          &mPublishSettingsItem, &mPublishAnnounceItem, &mWebItem, &mNetAlbumsItem, &mFBAlbumsItem,
          &mFlickrAlbumsItem, &mSmugMugAlbumsItem, &mKeepsakeSpaceItem, &mKeepsakeItem, &mBookItem,
          &mCalendarItem, &mCardItem, &mPlayToolbarItem, &mCheckBoxesItem, &mLocationItem, &mPrintsItem,
          &mFacesSeparatorItem, &mPlacesSeparatorItem, &mViewModeToolbarItem})
        *item = nullptr;
}

PhotoViewer *PhotoDisplay::photoViewer() const { return kr_cast<PhotoViewer>(static_cast<NSObject *>(mMainView.get())); }

ArchiveControllerHost *PhotoDisplay::host() const { return dynamic_cast<ArchiveControllerHost *>(mArchiveController); }

void PhotoDisplay::cut(const id &sender)
{
    if (PhotoViewer *grid = photoViewer())
        grid->cut(sender);
}

void PhotoDisplay::copy(const id &sender)
{
    if (PhotoViewer *grid = photoViewer())
        grid->copy(sender);
}

void PhotoDisplay::paste(const id &sender)
{
    if (PhotoViewer *grid = photoViewer())
        grid->paste(sender);
}

bool PhotoDisplay::validateFlip()
{
    PhotoViewer *grid = photoViewer();
    return grid && grid->validateFlip();
}

bool PhotoDisplay::flipIsActive()
{
    PhotoViewer *grid = photoViewer();
    return grid && grid->flipIsActive();
}

void PhotoDisplay::toggleFlip()
{
    if (PhotoViewer *grid = photoViewer())
        grid->toggleFlip();
}

void PhotoDisplay::showMagnifierForPhotoInfo(KRPhotoInfo *photo)
{
    if (PhotoViewer *grid = photoViewer())
        grid->_showMagnifierForPhotoInfo(photo);
}

void PhotoDisplay::makePhotoEventKeyPhoto(const id &)
{
    if (PhotoViewer *grid = photoViewer())
        grid->makePhotoEventKey(self());
}

void PhotoDisplay::doBackButton(const id &)
{
    ArchiveControllerHost *window = host();
    if (ImportPhotoViewer *browser = window ? window->photoViewer() : nullptr)
        browser->_backToEventView();
}

void PhotoDisplay::viewWillBeInstalled()
{
    if (PhotoViewer *grid = photoViewer())
        grid->viewWillBeInstalled();
    KRViewController::viewWillBeInstalled();
}

void PhotoDisplay::viewWasInstalled()
{
    if (PhotoViewer *grid = photoViewer()) {
        grid->setArchiveController(host());
        grid->viewWasInstalled();
    }
    KRViewController::viewWasInstalled();
}

void PhotoDisplay::viewWillBeRemoved()
{
    if (PhotoViewer *grid = photoViewer())
        grid->viewWillBeRemoved();
    KRViewController::viewWillBeRemoved();
}

void PhotoDisplay::viewWasRemoved()
{
    if (PhotoViewer *grid = photoViewer())
        grid->viewWasRemoved();
    KRViewController::viewWasRemoved();
}

// ---- Handed to the grid

bool PhotoDisplay::hasSelection()
{
    PhotoViewer *grid = photoViewer();
    return grid && grid->hasSelection();
}

KRSelectionList *PhotoDisplay::retrieveSelection()
{
    PhotoViewer *grid = photoViewer();
    return grid ? grid->retrieveSelection() : new KRSelectionList();
}

void PhotoDisplay::installSelection(KRSelectionList *selection)
{
    if (PhotoViewer *grid = photoViewer())
        grid->installSelection(selection);
}

void PhotoDisplay::currentAlbumWillSwitch(Album *album)
{
    if (PhotoViewer *grid = photoViewer())
        grid->currentAlbumWillSwitch(album);
}

double PhotoDisplay::sizeCutover()
{
    PhotoViewer *grid = photoViewer();
    return grid ? grid->sizeCutover() : -1.0;
}

double PhotoDisplay::sizeIncrement()
{
    PhotoViewer *grid = photoViewer();
    return grid ? grid->sizeIncrement() : 1.0;
}

Ref<Album> PhotoDisplay::albumForSelection()
{
    PhotoViewer *grid = photoViewer();
    return grid ? grid->albumForSelection() : nullptr;
}

void PhotoDisplay::setSizeIncrement(double percent)
{
    if (PhotoViewer *grid = photoViewer())
        grid->setSizeIncrement(float(percent));
}

// ---- Actions and queries

bool PhotoDisplay::validateMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    const SEL action = item->action();
    if (action == SEL("personAddAction:") || action == SEL("startPeopleMode:") || action == SEL("showEventAction:"))
        return true;
    ArchiveControllerHost *window = host();
    return window && window->validateMenuItem(item);
}

void PhotoDisplay::showEventAction(const id &)
{
    ArchiveControllerHost *window = host();
    auto *events = window ? kr_cast<KREventView>(static_cast<NSObject *>(window->eventView())) : nullptr;
    Album *album = window ? window->currentAlbum() : nullptr;
    if (!events || !album)
        return;
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    std::unique_ptr<KRPhotoList> photos(
        selection ? selection->newFilteredPhotoList(0, true, true, true, true) : nullptr);
    std::set<uint32_t> eventKeys;
    for (KRPhotoInfo *photo : photos ? photos->photos() : std::vector<KRPhotoInfo *>{})
        if (photo && photo->eventKey() != 0)
            eventKeys.insert(photo->eventKey());
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    for (uint32_t key : eventKeys)
        keys->add(Key(key));
    keys->setDB(album->imageDB());
    // The detail view's album comes from the events view, not from the source list's row.
    window->setOneShotSkipAlbumChange(true);
    events->updateDetailViewWithEvents(keys.get());
    if (KRViewController *shown = window->currentDisplay())
        shown->installSelection(selection.get());
}

void PhotoDisplay::startPeopleMode(const id &sender)
{
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    std::unique_ptr<KRPhotoList> photos(
        selection ? selection->newFilteredPhotoList(0, true, true, true, false) : nullptr);
    if (!photos || photos->count() == 0)
        return;
    showMagnifierForPhotoInfo(photos->photoAtIndex(0));
    if (mMagnifyController)
        mMagnifyController->startPeopleMode(sender);
}

void PhotoDisplay::fixPersonAction(const id &sender)
{
    if (PreferenceKeys::optionKeyDown() && NSUserDefaults::standardUserDefaults()->boolForKey("Helpers"_ns)) {
        startPeopleMode(sender);
        return;
    }
    if (PhotoViewer *grid = photoViewer())
        grid->togglePeopleReviewMode();
}

void PhotoDisplay::switchToPeopleDetailThumbs(const id &) { switchPeopleDetailTiles(false); }

void PhotoDisplay::switchToPeopleDetailFaces(const id &) { switchPeopleDetailTiles(true); }

void PhotoDisplay::switchPeopleDetailTiles(bool faces)
{
    PhotoViewer *grid = photoViewer();
    if (!grid || grid->personShowFaceActive() == faces)
        return;
    grid->abortAnimationEngine();
    mCellSwapAnimator = makeRef<CellSwapAnimator>(grid, grid);
    CellSwapAnimator *animator = mCellSwapAnimator.get();
    grid->setAnimationEngine(animator);
    animator->captureStartingState();
    Album *album = grid->currentAlbum();
    Ref<KeyMgr> persons = album ? album->extractFaceKeysFromAlbum() : nullptr;
    if (persons && persons->count() == 1)
        NSUserDefaults::standardUserDefaults()->setBool(faces, "PeopleDetailShowsFaceTiles"_ns);
    uint32_t anchor = 0;
    float fraction = 0;
    grid->findAnchorImage(&anchor, &fraction);
    grid->setPersonShowFaceActive(faces);
    grid->setNeedsDisplay(true);
    grid->setCapturingAnimationDrawDivert(true);
    NSDisableScreenUpdates();
    grid->rebuildView();
    grid->playCellSwap(animator, anchor, fraction);
    updateStatus();
}

NSRect PhotoDisplay::keywordActionIndicatorLocation()
{
    NSScrollView *scroll = mScrollView.get();
    if (mMagnifyController && scroll && scroll->superview()) {
        NSRect r = scroll->superview()->convertRectToView(scroll->frame(), nullptr);
        if (NSWindow *window = scroll->window())
            r.origin = window->convertBaseToScreen(r.origin);
        return r;
    }
    return NSZeroRect;
}

// ---- The magnifier

NSRect PhotoDisplay::selectPhoto(KRPhotoInfo *photo)
{
    KRViewController::selectPhoto(photo);
    PhotoViewer *grid = photoViewer();
    return grid && photo ? grid->rectForPhotoInfo(photo) : NSZeroRect;
}

void PhotoDisplay::passEventToToolbar(NSEvent *event, KRPhotoInfo *)
{
    NSView *strip = mToolbarView.get();
    NSView *above = strip ? strip->superview() : nullptr;
    if (!event || !above)
        return;
    NSView *hit = strip->hitTest(above->convertPoint(event->locationInWindow(), nullptr));
    if (!hit || !mToolbarView->itemWithViewIsEnabled(hit))
        return;
    hit->mouseDown(event);
    updateStatus();
    NSView *flag = mFlagItem ? mFlagItem->view() : nullptr;
    const bool onFlag = flag && (hit == flag || hit->isDescendantOf(flag));
    if (onFlag && mMagnifyController)
        mMagnifyController->redraw();
}

// ---- Modifier keys and preferences

void PhotoDisplay::showRotateDirection(bool clockwise)
{
    setItemImage(mRotateItem.get(), clockwise ? kRotateCW : kRotateCCW);
    if (mRotateItem)
        mRotateItem->setTooltip(text(clockwise ? "RotateCWButtonTooltip" : "RotateCCWButtonTooltip"));
}

void PhotoDisplay::_modifiersChanged(NSNotification *notification)
{
    auto *event = notification ? kr_cast<NSEvent>(notification->object().get()) : nullptr;
    const bool option = event && (event->modifierFlags() & NSAlternateKeyMask);
    auto defaults = NSUserDefaults::standardUserDefaults();
    const bool clockwise = defaults->boolForKey("RotateClockwise"_ns);
    const bool helpers = defaults->boolForKey("Helpers"_ns);
    if (option != mOptionKeyWasDown) {
        showRotateDirection(option ? !clockwise : clockwise);
        if (helpers && mFixPersonItem) {
            setItemImage(mFixPersonItem.get(), option ? "toolbar-faces" : "tools_people-review");
            mFixPersonItem->setLabel(text(option ? "PeopleInMagnifyButtonLabel" : "FixPersonLabel"));
        }
    }
    const bool changed = option != mOptionKeyWasDown;
    mOptionKeyWasDown = option;
    if (changed)
        updateStatus();
}

void PhotoDisplay::_loadPreferences(NSNotification *)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    showRotateDirection(defaults->boolForKey("RotateClockwise"_ns));
    Ref<NSString> mail = defaults->stringForKey("MailApp"_ns);
    if (!mail || !mEmailItem || !mEmailItem->button())
        return;
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource(mail, "tif"_ns, "Scripts"_ns);
    if (Ref<NSImage> icon = path ? NSImage::imageWithContentsOfFile(path) : nullptr)
        mEmailItem->button()->setImage(icon);
}

// ---- The toolbar

bool PhotoDisplay::validates(SEL action, SEL *chosen) const
{
    ArchiveControllerHost *window = host();
    if (!window)
        return false;
    auto scratch = makeRef<NSMenuItem>(""_ns, action, ""_ns);
    const bool valid = window->validateMenuItem(scratch.get());
    if (chosen)
        *chosen = scratch->action();
    return valid;
}

bool PhotoDisplay::validatesItem(KRToolbarItem *item) const { return item && validates(item->action()); }

bool PhotoDisplay::place(KRToolbarItem *item, bool wanted, long index)
{
    if (!item || !mToolbarView || mToolbarView->hasItem(item) == wanted)
        return false;
    if (!wanted) {
        mToolbarView->removeItem(item);
    } else {
        const long count = long(mToolbarView->items().size());
        const long at = index < 0 || index > count ? count : index;
        mToolbarView->addItem(Ref<KRToolbarItem>(item), NSUInteger(at));
    }
    mToolbarView->layoutViews();
    return true;
}

void PhotoDisplay::updateViewSegments(Album *represented)
{
    NSView *control = mViewToolbarItem ? mViewToolbarItem->segmentedControl() : nullptr;
    if (auto *segments = kr_cast<NSSegmentedControl>(static_cast<NSObject *>(control)))
        segments->setEnabled(represented && represented->isInGroup(kArchiveAlbumGroup), 0);
}

void PhotoDisplay::updatePeopleButton(Album *album, Album *represented, bool active, bool sameDB, long selCount)
{
    const bool foreign = !represented || represented->className()->isEqualToString("PublishServiceCollection"_ns) ||
                         represented->isPublishedToService("KRHPublishServiceFacebook"_ns) ||
                         represented->isPublished() || represented->isInGroup(kSubscriptionGroup) || !sameDB;
    if (foreign) {
        place(mPeopleItem.get(), false);
        place(mPeopleSeparatorItem.get(), false);
        return;
    }
    if (active || album->isPeopleDetailAlbum(false)) {
        place(mPeopleItem.get(), false);
        return;
    }
    place(mPeopleItem.get(), true, 0);
    auto *db = dynamic_cast<ImageDB *>(album->db());
    auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
    const bool upgrading = !faces || !faces->detector() || faces->detector()->haveDetectOnUpgrade();
    if (mPeopleItem) {
        mPeopleItem->setEnabled(selCount > 0 && !upgrading);
        mPeopleItem->setTooltip(
            text(upgrading ? "PeopleInMagnifyButtonDuringUpgradeTooltip" : "PeopleInMagnifyButtonTooltip"));
    }
    place(mPeopleSeparatorItem.get(), true);
}

// The grid cannot tell yet whether its selection splits or merges an
// event: the item shows the split form, disabled.
void PhotoDisplay::updateSplitItem(Album *album, bool active, bool sameDB)
{
    const bool wanted = !active && (album->isDetailAlbum(false) || album->key() == kLastImportAlbumKey);
    if (!wanted || !mSplitItem) {
        place(mSplitItem.get(), false);
        return;
    }
    PhotoViewer *grid = photoViewer();
    int32_t kind = 0, direction = 0;
    const bool split = grid && grid->canSplitBasedOnSelection(&kind);
    const bool merge = !split && grid && grid->canMergeBasedOnSelection(&direction);
    const char *word = merge ? "TBMerge" : "TBSplit";
    mSplitItem->setLabel(text(word));
    mSplitItem->setTooltip(text(word));
    const bool down = merge && (direction == 2 || (direction == 3 && mOptionKeyWasDown));
    setItemImage(mSplitItem.get(), merge ? (down ? "event-mergeDown" : "event-mergeUp") : "tools_event-split-smart");
    mSplitItem->setAction(SEL(merge ? "mergeBasedOnSelectionAction:" : "splitBasedOnSelectionAction:"));
    if (NSButton *b = mSplitItem->button()) b->setTag(merge && down ? 1 : 0);
    mSplitItem->setEnabled((split || merge) && sameDB);
    place(mSplitItem.get(), true, 0);
}

void PhotoDisplay::updatePeopleDetailItems(Album *album, bool active, bool sameDB)
{
    const bool people = !active && album->isPeopleDetailAlbum(false);
    Ref<KeyMgr> persons = people ? album->extractFaceKeysFromAlbum() : nullptr;
    const bool onePerson = persons && persons->count() == 1;
    if (!people) {
        place(mShowFacesItem.get(), false);
        place(mFacesSeparatorItem.get(), false);
    } else {
        const bool enabled = sameDB && onePerson;
        const bool faces = false;  // the grid shows photo tiles until it has face tiles
        const char *suffix[2][2] = {{"-N", "-NH"}, {"-D", "-DH"}};
        const char *pressed[2][2] = {{"-P", "-PH"}, {"-D", "-DH"}};
        const int e = enabled ? 0 : 1;
        const std::string thumbs = "tools-btn_peopleDetailThumbs", facesName = "tools-btn_peopleDetailFaces";
        if (mPeopleThumbsButtonCell) {
            mPeopleThumbsButtonCell->setImage(art((thumbs + suffix[e][faces ? 0 : 1]).c_str()));
            mPeopleThumbsButtonCell->setAlternateImage(art((thumbs + pressed[e][faces ? 0 : 1]).c_str()));
        }
        if (mPeopleFacesButtonCell) {
            mPeopleFacesButtonCell->setImage(art((facesName + suffix[e][faces ? 1 : 0]).c_str()));
            mPeopleFacesButtonCell->setAlternateImage(art((facesName + pressed[e][faces ? 1 : 0]).c_str()));
        }
        if (mShowFacesItem)
            mShowFacesItem->setEnabled(enabled);
        place(mShowFacesItem.get(), true, 0);
        place(mFacesSeparatorItem.get(), true, 1);
    }
    // The show-event item waits for the events browser: present, disabled.
    if (album->isPeopleDetailAlbum(false)) {
        if (mShowEventItem)
            mShowEventItem->setEnabled(false);
        place(mShowEventItem.get(), true, 2);
    } else {
        place(mShowEventItem.get(), false);
    }
    if (people) {
        if (mFixPersonItem)
            mFixPersonItem->setEnabled(sameDB && onePerson);
        place(mFixPersonItem.get(), true, 1);
    } else {
        place(mFixPersonItem.get(), false);
    }
}

void PhotoDisplay::updatePlacesItems(Album *album, bool active)
{
    const bool wanted = !active && (album->isPlacesDetailAlbum(false) || album->isPlacesAlbum(false));
    place(mViewModeToolbarItem.get(), wanted, 0);
    place(mPlacesSeparatorItem.get(), wanted, 1);
}

void PhotoDisplay::updateFlagItem(long selCount)
{
    if (!mFlagItem)
        return;
    bool usable = false;
    if (validates(SEL("addSelectedPhotosToShelf:"))) {
        std::unique_ptr<KRSelectionList> selection(retrieveSelection());
        std::unique_ptr<KRPhotoList> photos(
            selection ? selection->newFilteredPhotoList(0, true, true, true, false) : nullptr);
        DBDocument *shown = document();
        ImageDB *db = shown ? shown->db() : nullptr;
        auto *manager = shown ? dynamic_cast<AlbumMgr *>(shown->albumMgr()) : nullptr;
        Album *shelf = manager ? manager->albumWithKey(kShelfAlbumKey) : nullptr;
        ArchiveControllerHost *window = host();
        Album *current = window ? window->currentAlbum() : nullptr;
        usable = photos && photos->count() > 0 && db && shelf && !(current && current->isInGroup(kTrashGroup));
        if (usable) {
            std::vector<Key> keys;
            for (KRPhotoInfo *photo : photos->photos())
                keys.push_back(photo->key());
            const bool all = shelf->hasAllPhotos(keys);
            mFlagItem->setAction(SEL(all ? "removeSelectedPhotosFromShelf:" : "addSelectedPhotosToShelf:"));
            mFlagItem->setTitle(text(all ? "TBUnflag" : "TBFlag"));
            mFlagItem->setTooltip(text(all ? "TBUnflagTip" : "TBFlagTip"));
        }
    } else if (validates(SEL("removeSelectedPhotosFromShelf:"))) {
        mFlagItem->setLabel(text("TBUnflag"));
        mFlagItem->setTooltip(text("TBUnflagTip"));
        mFlagItem->setAction(SEL("removeSelectedPhotosFromShelf:"));
        usable = true;
    }
    mFlagItem->setEnabled(usable && selCount > 0);
}

void PhotoDisplay::updateShowHideItem(long selCount)
{
    if (!mShowHideItem)
        return;
    SEL chosen = mShowHideItem->action();
    const bool enabled = validates(mShowHideItem->action(), &chosen);
    mShowHideItem->setEnabled(enabled);
    mShowHideItem->setAction(chosen);
    const bool hide = selCount == 0 || chosen == SEL("hideUserHiddenPhotos:");
    if (selCount > 0 && !enabled)
        return;  // label and image stay
    mShowHideItem->setLabel(text(hide ? "HidePhotoToolbarItem" : "ShowPhotoToolbarItem"));
    setItemImage(mShowHideItem.get(), hide ? "tools_showhide_hide" : "tools_showhide_show");
}

void PhotoDisplay::updateKeepsakes(bool active)
{
    const NSUInteger at = mToolbarView && mShowHideItem ? mToolbarView->indexOfItem(mShowHideItem.get()) : NSNotFound;
    const long i = at == NSNotFound ? -1 : long(at);
    const auto after = [i](long offset) { return i < 0 ? -1 : i + offset; };
    const bool wide = mToolbarView && mToolbarView->frame().size.width > kKeepsakeCombinedWidth;
    if (wide) {
        place(mKeepsakeItem.get(), false);
        if (active) {
            if (mToolbarView->hasItem(mBookItem.get()))
                for (KRToolbarItem *item : {mKeepsakeSpaceItem.get(), mPlayToolbarItem.get(), mBookItem.get(),
                                            mCalendarItem.get(), mCardItem.get()})
                    place(item, false);
            return;
        }
        if (!mToolbarView->hasItem(mBookItem.get())) {
            place(mKeepsakeSpaceItem.get(), true, after(1));
            place(mPlayToolbarItem.get(), true, after(2));
            place(mBookItem.get(), true, after(3));
            place(mCalendarItem.get(), true, after(4));
            place(mCardItem.get(), true, after(5));
        }
        if (mBookItem)
            mBookItem->setEnabled(validates(SEL("makeNewBook:")));
        if (mCalendarItem)
            mCalendarItem->setEnabled(validates(SEL("makeNewCalendar:")));
        if (mCardItem)
            mCardItem->setEnabled(validates(SEL("makeNewCard:")));
    } else {
        for (KRToolbarItem *item : {mBookItem.get(), mCalendarItem.get(), mCardItem.get()})
            place(item, false);
        if (active) {
            if (mToolbarView && mToolbarView->hasItem(mKeepsakeItem.get()))
                for (KRToolbarItem *item : {mKeepsakeSpaceItem.get(), mPlayToolbarItem.get(), mKeepsakeItem.get()})
                    place(item, false);
            return;
        }
        if (mToolbarView && !mToolbarView->hasItem(mKeepsakeItem.get())) {
            place(mKeepsakeSpaceItem.get(), true, after(1));
            place(mPlayToolbarItem.get(), true, after(2));
            place(mKeepsakeItem.get(), true, after(3));
        }
        if (mKeepsakeItem)
            mKeepsakeItem->setEnabled(validates(SEL("makeNewBook:")));
    }
    if (mPlayToolbarItem)
        mPlayToolbarItem->setEnabled(validates(SEL("playXylaraAction:")));
}

// The web services' items wait for the publishing plug-ins: disabled.
void PhotoDisplay::updateSharingItems(Album *represented, bool active)
{
    if (mEmailItem) {
        mEmailItem->setEnabled(validatesItem(mEmailItem.get()));
        if (represented && represented->isPublished())
            mEmailItem->hide();
        else
            mEmailItem->show();
    }
    for (KRToolbarItem *item : {mWebItem.get(), mNetAlbumsItem.get(), mFBAlbumsItem.get(), mFlickrAlbumsItem.get(),
                                mSmugMugAlbumsItem.get()})
        if (item)
            item->setEnabled(false);
    const struct {
        KRToolbarItem *item;
        const char *action;  // null: the item's own
    } further[] = {{mDiscoraItem.get(), nullptr},           {mSabrixItem.get(), "sendToSabrix:"},
                   {mSabrixBlogItem.get(), nullptr},        {mBurnItem.get(), nullptr},
                   {mOrderPrintsItem.get(), "orderPrints:"}, {mPublishSettingsItem.get(), "publishSettings:"},
                   {mPublishAnnounceItem.get(), "publishAnnounce:"}, {mNetSlidesItem.get(), "publishNetSlides:"},
                   {mKeepsakeItem.get(), "makeNewBook:"}};
    for (const auto &entry : further)
        if (entry.item)
            entry.item->setEnabled(
                !active && (entry.action ? validates(SEL(entry.action)) : validatesItem(entry.item)));
    if (mCutSheetItem)
        mCutSheetItem->setEnabled(validates(SEL("makeNewPrintProject:")));
    if (mDesktopItem)
        mDesktopItem->setEnabled(validatesItem(mDesktopItem.get()));
    if (mSearchItem) {
        Album *album = host() ? host()->currentAlbum() : nullptr;
        mSearchItem->setEnabled(!active && album && album->isInGroup(kSearchableGroups));
    }
    if (mSabrixItem)
        mSabrixItem->setEnabled(!active);
}

Ref<NSString> PhotoDisplay::updateStatus()
{
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    if (application && application->isQuitting())
        return ""_ns;
    ArchiveControllerHost *window = host();
    Album *album = window ? window->currentAlbum() : nullptr;
    if (!album)
        return ""_ns;
    Album *represented = album->representedAlbum();
    const bool inEvent = window->inEventView();
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    std::unique_ptr<KRPhotoList> selected(
        selection ? selection->newFilteredPhotoList(0, true, true, true, false) : nullptr);
    const long selCount = selected ? selected->count() : 0;
    const bool active = mMagnifyController && mMagnifyController->isActive();
    DBDocument *shown = document();
    const bool sameDB = shown && album->db() == static_cast<KRLibraryStore *>(shown->db());

    updateViewSegments(represented);
    updatePeopleButton(album, represented, active, sameDB, selCount);
    updateSplitItem(album, active, sameDB);
    updatePeopleDetailItems(album, active, sameDB);
    updatePlacesItems(album, active);
    if (mEditItem)
        mEditItem->setEnabled(validatesItem(mEditItem.get()));
    if (mRotateItem)
        mRotateItem->setEnabled(!inEvent && validatesItem(mRotateItem.get()));
    updateFlagItem(selCount);
    updateShowHideItem(selCount);
    if (mLocationItem)
        mLocationItem->setEnabled(validates(SEL("showLocationInspector:")));
    if (mOrderPrintsMenuItem)
        mOrderPrintsMenuItem->setEnabled(validates(mOrderPrintsMenuItem->action()));
    updateKeepsakes(active);
    updateSharingItems(represented, active);
    if (mShowingBurnPlacard && mBurnPlacard)
        mBurnPlacard->updateData(true);
    if (mMagnifyController)
        mMagnifyController->redraw();
    return statusLine(album, selCount);
}

// The events of the album's visible photos, counted again only when its
// visible photos or the library's rows changed since the last count.
uint64_t PhotoDisplay::eventsOfVisiblePhotos(Album *album)
{
    ImageDB *library = album->imageDB();
    if (!library)
        return 0;
    const std::optional<FilterSearchToken> token = FilterSearchLists::tokenOf(library);
    std::vector<Key> keys = album->visiblePhotoKeys();
    if (token && mVisibleEvents && mVisibleEvents->library == library && mVisibleEvents->token == *token &&
        mVisibleEvents->keys == keys)
        return mVisibleEvents->count;
    std::vector<KRPhotoInfo *> photos;
    photos.reserve(keys.size());
    for (Key key : keys)
        photos.push_back(library->photoForKey(key));
    const uint64_t count = eventsOf(photos);
    mVisibleEvents = token ? std::make_unique<VisibleEvents>(VisibleEvents{library, std::move(keys), *token, count})
                           : nullptr;
    return count;
}

// "N photos" (or items, with a visible movie), "of M events" while the
// album is grouped by events; a selection counts itself and its events.
Ref<NSString> PhotoDisplay::statusLine(Album *album, long selCount)
{
    ArchiveControllerHost *window = host();
    const bool selectionLine = selCount != 0;
    const uint64_t n = selectionLine ? uint64_t(selCount) : uint64_t(std::max(0, album->visibleCount()));
    Ref<NSString> photos = KRStatusPhotoCount(album->visibleMovieCount() != 0, n);
    uint64_t events = 0;
    bool eventsOfSelection = false;
    if (window && window->showFilmRolls() && album->sortHonorRolls()) {
        events = eventsOfVisiblePhotos(album);
        std::unique_ptr<KRSelectionList> selection(selectionLine ? retrieveSelection() : nullptr);
        std::unique_ptr<KRPhotoList> chosen(
            selection ? selection->newFilteredPhotoList(0, true, true, true, false) : nullptr);
        if (const uint64_t chosenEvents = eventsOf(chosen.get())) {
            events = chosenEvents;
            eventsOfSelection = true;
        }
    }
    if (events == 0)
        return selectionLine ? NSString::stringWithFormat(text("X-sel"), photos) : photos;
    Ref<NSString> eventCount = StringUtil::localizedCountString("Event"_ns, events);
    return NSString::stringWithFormat(text(selectionLine || eventsOfSelection ? "X-sel-in-Y" : "X-in-Y"), photos,
                                      eventCount);
}
