#include "Browser/events/KREventViewController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"
#include "Browser/PeopleViewHost.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <memory>
#include <set>

KR_DEFINE_CLASS(KREventViewController, KRViewController)
KR_METHODS(KREventViewController)
{
    cls.addMethod("_modifiersChanged:", &KREventViewController::_modifiersChanged);
    cls.addMethod("_loadPreferences:", &KREventViewController::_loadPreferences);
    cls.addMethod("_burnArmed:", &KREventViewController::_burnArmed);
    cls.addMethod("_burnDisarmed:", &KREventViewController::_burnDisarmed);
    cls.addMethod("paste:", &KREventViewController::paste);
    cls.addMethod("personAddAction:", &KREventViewController::personAddAction);
}

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

void setItemImage(KRToolbarItem *item, const char *name)
{
    if (NSButton *button = item ? item->button() : nullptr)
        button->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(name)));
}

constexpr CGFloat kKeepsakeCombinedWidth = 886;  // up to this width one keepsake item stands for three

// The magnifier's tools and where they go while it is up.
constexpr long kRotateToolIndex = 3, kFlagToolIndex = 4, kShowHideToolIndex = 5;

uint64_t distinctEvents(const KRPhotoList *photos)
{
    std::set<uint32_t> keys;
    for (KRPhotoInfo *photo : photos ? photos->photos() : std::vector<KRPhotoInfo *>{})
        if (photo && photo->eventKey() != 0)
            keys.insert(photo->eventKey());
    return keys.size();
}

void doNothing(uint32_t, SupportWord, SupportWord, SupportWord, void *) {}

}  // namespace

KREventViewController::KREventViewController() { MessageReceiverInit(&mAlbumMessageReceiver, doNothing, this); }

KREventViewController::~KREventViewController()
{
    if (mObserving)
        NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mToolbarView)
        mToolbarView->releaseAllItems();
    MessageReceiverDispose(&mAlbumMessageReceiver);
}

// ---- Life cycle

void KREventViewController::_loadNib() { KRBuildEventViewLayout(this); }

void KREventViewController::awakeFromNib()
{
    KRViewController::awakeFromNib();
    observe();
    // Nothing attaches the receiver to a sender; it waits disabled for the
    // first installation.
    if (MessageReceiverIsEnabled(&mAlbumMessageReceiver))
        MessageReceiverDisable(&mAlbumMessageReceiver);
    _loadPreferences(nullptr);
}

void KREventViewController::observe()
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

void KREventViewController::freeToolbar()
{
    for (Ref<KRToolbarItem> *item :
         {&mEditItem, &mLocationItem, &mReviewItem, &mSplitItem, &mMergeItem, &mRotateItem, &mPrintItem,
          &mDesktopItem, &mEmailItem, &mDiscoraItem, &mWebItem, &mSabrixItem, &mSabrixBlogItem, &mSearchItem,
          &mNetSlidesItem, &mNetAlbumsItem, &mFBAlbumsItem, &mFlickrAlbumsItem, &mSmugMugAlbumsItem, &mBookItem,
          &mCalendarItem, &mCardItem, &mKeepsakeItem, &mCutSheetItem, &mOrderPrintsItem, &mSlideshowItem,
          &mPlayToolbarItem, &mCheckBoxesItem, &mPrintsItem})
        *item = nullptr;
    mOrderPrintsMenuItem = nullptr;
    mKeepsakeMenu = nullptr;
    mPrintsMenu = nullptr;
    KRViewController::freeToolbar();
}

// The grid, its layout loaded when it is not yet.
KREventView *KREventViewController::eventView() const
{
    return kr_cast<KREventView>(static_cast<NSObject *>(const_cast<KREventViewController *>(this)->mainView()));
}

ArchiveControllerHost *KREventViewController::host() const
{
    return dynamic_cast<ArchiveControllerHost *>(mArchiveController);
}

void KREventViewController::viewWasInstalled()
{
    if (!MessageReceiverIsEnabled(&mAlbumMessageReceiver))
        MessageReceiverEnable(&mAlbumMessageReceiver);
    if (KREventView *grid = eventView())
        grid->viewWasInstalled();
    KRViewController::viewWasInstalled();
}

void KREventViewController::viewWillBeRemoved()
{
    if (KREventView *grid = eventView())
        grid->viewWillBeRemoved();
}

void KREventViewController::viewWasRemoved()
{
    if (KREventView *grid = eventView())
        grid->viewWasRemoved();
    KRViewController::viewWasRemoved();
}

// ---- Handed to the grid

void KREventViewController::selectAll()
{
    if (KREventView *grid = eventView())
        grid->selectAll();
}

void KREventViewController::selectNone()
{
    if (KREventView *grid = eventView())
        grid->selectNone();
}

bool KREventViewController::hasSelection()
{
    KREventView *grid = eventView();
    return grid && grid->hasSelection();
}

KRSelectionList *KREventViewController::retrieveSelection()
{
    KREventView *grid = eventView();
    return grid ? grid->retrieveSelection() : new KRSelectionList();
}

void KREventViewController::installSelection(KRSelectionList *selection)
{
    if (KREventView *grid = eventView())
        grid->installSelection(selection);
}

void KREventViewController::paste(const id &sender)
{
    if (KREventView *grid = eventView())
        grid->paste(sender);
}

void KREventViewController::personAddAction(const id &)
{
    ArchiveControllerHost *window = host();
    KREventView *grid = eventView();
    KRViewController *people = window ? window->peopleViewController() : nullptr;
    auto *mode = dynamic_cast<KRPeopleModeHost *>(people);
    if (!grid || !mode)
        return;
    people->loadNib();
    Ref<DBKeyMgr> keys = grid->selectedEventKeys(nullptr);
    if (KRPeopleNamingHost *naming = mode->peopleNamingHost())
        naming->populateWithEvents(keys->keysAsIndexSet(), keys->db(), NSNumber::numberWithInt(1));
    mode->setCurrentMain(1);
    window->switchToPeopleView();
    window->updateStatus();
}

void KREventViewController::currentAlbumWillSwitch(Album *album)
{
    if (KREventView *grid = eventView())
        grid->currentAlbumWillSwitch(album);
}

double KREventViewController::sizeIncrement()
{
    KREventView *grid = eventView();
    return grid ? grid->sizeIncrement() : 1.0;
}

void KREventViewController::setSizeIncrement(double percent)
{
    // A grid not made yet takes the stored size when it is made.
    const float stored = NSUserDefaults::standardUserDefaults()->floatForKey("EventThumbnailSize"_ns);
    if (!loadNibDone() && float(percent / 100) == stored)
        return;
    if (KREventView *grid = eventView())
        grid->setSizeIncrement(float(percent));
}

bool KREventViewController::validateFlip()
{
    KREventView *grid = eventView();
    return grid && grid->validateFlip();
}

bool KREventViewController::flipIsActive()
{
    KREventView *grid = eventView();
    return grid && grid->flipIsActive();
}

void KREventViewController::toggleFlip()
{
    if (KREventView *grid = eventView())
        grid->toggleFlip();
}

Ref<Album> KREventViewController::albumForSelection()
{
    KREventView *grid = eventView();
    return grid ? grid->albumForSelection() : nullptr;
}

void KREventViewController::showMagnifierForPhotoInfo(KRPhotoInfo *photo)
{
    if (KREventView *grid = eventView())
        grid->showMagnifierForPhotoInfo(photo);
}

void KREventViewController::makePhotoEventKeyPhoto(const id &)
{
    if (KREventView *grid = eventView())
        grid->makePhotoEventKey(self());
}

void KREventViewController::createOrSelectRoll()
{
    auto *window = dynamic_cast<NSObject *>(host());
    if (window && window->respondsToSelector(SEL("createEmptyRoll:")))
        window->performSelector(SEL("createEmptyRoll:"), id(this));
}

bool KREventViewController::validateMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    if (item->action() == SEL("personAddAction:"))
        return true;
    KREventView *grid = eventView();
    return grid && grid->validateMenuItem(item);
}

// ---- The magnifier

NSRect KREventViewController::selectPhoto(KRPhotoInfo *photo)
{
    KRViewController::selectPhoto(photo);
    return NSZeroRect;
}

void KREventViewController::passEventToToolbar(NSEvent *event, KRPhotoInfo *)
{
    NSView *strip = mToolbarView.get();
    NSView *above = strip ? strip->superview() : nullptr;
    if (!event || !above)
        return;
    NSView *hit = strip->hitTest(above->convertPoint(event->locationInWindow(), nullptr));
    if (!hit || !mToolbarView->itemWithViewIsEnabled(hit))
        return;
    hit->mouseDown(event);
    for (KRToolbarItem *tool : {mFlagItem.get(), mShowHideItem.get()}) {
        NSView *view = tool ? tool->view() : nullptr;
        if (view && (hit == view || hit->isDescendantOf(view)) && mMagnifyController)
            mMagnifyController->redraw();
    }
}

// ---- Notifications

void KREventViewController::showRotateDirection(bool clockwise)
{
    setItemImage(mRotateItem.get(), clockwise ? "tools_rotate-CW" : "tools_rotate-CCW");
    if (mRotateItem)
        mRotateItem->setTooltip(text(clockwise ? "RotateCWButtonTooltip" : "RotateCCWButtonTooltip"));
}

void KREventViewController::_loadPreferences(NSNotification *)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    showRotateDirection(defaults->boolForKey("RotateClockwise"_ns));
    Ref<NSString> mail = defaults->stringForKey("MailApp"_ns);
    // A plain file name only: a path would reach outside the scripts folder.
    if (!mail || mail->length() == 0 || mail->rangeOfString("/"_ns).location != NSNotFound ||
        mail->hasPrefix("."_ns) || !mEmailItem || !mEmailItem->button())
        return;
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource(mail, "tif"_ns, "Scripts"_ns);
    if (Ref<NSImage> icon = path ? NSImage::imageWithContentsOfFile(path) : nullptr)
        mEmailItem->button()->setImage(icon);
}

void KREventViewController::_modifiersChanged(NSNotification *)
{
    const bool option = PreferenceKeys::optionKeyDown();
    const bool clockwise = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns);
    if (option && !mOptionKeyWasDown)
        showRotateDirection(!clockwise);
    else if (!option && mOptionKeyWasDown)
        showRotateDirection(clockwise);
    mOptionKeyWasDown = option;
}

void KREventViewController::_burnArmed(NSNotification *)
{
    ArchiveControllerHost *window = host();
    NSView *placard = burnInfo();
    if (!window || window->currentDisplay() != this || !placard)
        return;
    installPlacardView(placard, KRPlacardAtBottom, true);
    mShowingBurnPlacard = true;
}

void KREventViewController::_burnDisarmed(NSNotification *)
{
    if (!mShowingBurnPlacard)
        return;
    mShowingBurnPlacard = false;
    removePlacardView();
}

// ---- The toolbar

bool KREventViewController::windowValidates(SEL action, SEL *chosen) const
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

bool KREventViewController::gridValidates(SEL action) const
{
    KREventView *grid = eventView();
    auto scratch = makeRef<NSMenuItem>(""_ns, action, ""_ns);
    return grid && grid->validateMenuItem(scratch.get());
}

bool KREventViewController::itemValidates(KRToolbarItem *item) const { return item && windowValidates(item->action()); }

long KREventViewController::indexOf(KRToolbarItem *item) const
{
    const NSUInteger at = mToolbarView && item ? mToolbarView->indexOfItem(item) : NSNotFound;
    return at == NSNotFound ? -1 : long(at);
}

bool KREventViewController::place(KRToolbarItem *item, bool wanted, long index)
{
    if (!item || !mToolbarView || mToolbarView->hasItem(item) == wanted)
        return false;
    if (!wanted) {
        mToolbarView->removeItem(item);
        return true;
    }
    const long count = long(mToolbarView->items().size());
    const long at = index < 0 || index > count ? count : index;
    mToolbarView->addItem(Ref<KRToolbarItem>(item), NSUInteger(at));
    return true;
}

void KREventViewController::layOut()
{
    if (mToolbarView)
        mToolbarView->layoutViews();
}

void KREventViewController::addMagnifyTools()
{
    place(mRotateItem.get(), true, kRotateToolIndex);
    place(mFlagItem.get(), true, kFlagToolIndex);
    place(mShowHideItem.get(), true, kShowHideToolIndex);
    layOut();
}

void KREventViewController::removeMagnifyTools()
{
    for (KRToolbarItem *tool : {mRotateItem.get(), mShowHideItem.get(), mFlagItem.get()})
        place(tool, false, -1);
    layOut();
}

void KREventViewController::updateMergeAndMagnifierTools(bool active)
{
    const bool rotateShown = mToolbarView && mRotateItem && mToolbarView->hasItem(mRotateItem.get());
    if (!active) {
        if (rotateShown)
            removeMagnifyTools();
        if (place(mMergeItem.get(), true, 0))
            layOut();
        if (mMergeItem) {
            mMergeItem->setLabel(text("TBMerge"));
            mMergeItem->setTooltip(text("TBMerge"));
            setItemImage(mMergeItem.get(), "event-mergeUp");
            const bool merge = gridValidates(SEL("mergeEventsAction:"));
            mMergeItem->setEnabled(merge);
            if (merge)
                mMergeItem->setAction(SEL("mergeEventsAction:"));
        }
        return;
    }
    // The merge item leaves first, so that the tools stand at 3, 4 and 5.
    if (place(mMergeItem.get(), false, -1))
        layOut();
    if (!rotateShown)
        addMagnifyTools();
}

void KREventViewController::updateEnabling(bool active)
{
    const auto enable = [](KRToolbarItem *item, bool flag) {
        if (item)
            item->setEnabled(flag);
    };
    if (mOrderPrintsMenuItem)
        mOrderPrintsMenuItem->setEnabled(windowValidates(mOrderPrintsMenuItem->action()));
    enable(mSplitItem.get(), !active && gridValidates(SEL("autoSplitSelectedEvents:")));
    enable(mEditItem.get(), gridValidates(SEL("allowEditOrReview:")));
    enable(mLocationItem.get(), windowValidates(SEL("showLocationInspector:")));
    enable(mRotateItem.get(), active && windowValidates(SEL("rotateImage:")));
    enable(mEmailItem.get(), itemValidates(mEmailItem.get()));
    // The web-album items answer no plug-in here: their own texts stand.
    for (KRToolbarItem *item : {mNetAlbumsItem.get(), mFBAlbumsItem.get(), mFlickrAlbumsItem.get(),
                                mSmugMugAlbumsItem.get(), mDiscoraItem.get(), mSabrixBlogItem.get(), mBurnItem.get(),
                                mSlideshowItem.get()})
        enable(item, !active && itemValidates(item));
    enable(mWebItem.get(), !active && windowValidates(SEL("publishNetAlbums:")));
    enable(mSabrixItem.get(), !active && windowValidates(SEL("sendToSabrix:")));
    ArchiveControllerHost *window = host();
    Album *album = window ? window->currentAlbum() : nullptr;
    enable(mSearchItem.get(), !active && album && album->isInGroup(kSearchableGroups));
    enable(mCutSheetItem.get(), windowValidates(SEL("makeNewPrintProject:")));
    enable(mOrderPrintsItem.get(), !active && windowValidates(SEL("orderPrints:")));
    enable(mNetSlidesItem.get(), !active && windowValidates(SEL("publishNetSlides:")));
}

void KREventViewController::updateKeepsakes(bool active)
{
    if (!mToolbarView)
        return;
    const long edit = indexOf(mEditItem.get());
    const auto after = [edit](long offset) { return edit < 0 ? -1 : edit + offset; };
    const auto shown = [this](const Ref<KRToolbarItem> &item) { return item && mToolbarView->hasItem(item.get()); };
    const auto missing = [this](const Ref<KRToolbarItem> &item) { return item && !mToolbarView->hasItem(item.get()); };
    if (mToolbarView->frame().size.width > kKeepsakeCombinedWidth) {
        place(mKeepsakeItem.get(), false, -1);
        if (active) {
            if (shown(mBookItem)) {
                for (KRToolbarItem *item : {mPlayToolbarItem.get(), mBookItem.get(), mCalendarItem.get(), mCardItem.get()})
                    place(item, false, -1);
                layOut();
            }
            return;
        }
        if (missing(mBookItem)) {
            place(mPlayToolbarItem.get(), true, after(2));
            place(mBookItem.get(), true, after(3));
            place(mCalendarItem.get(), true, after(4));
            place(mCardItem.get(), true, after(5));
            layOut();
            mBookItem->setEnabled(windowValidates(SEL("makeNewBook:")));
            if (mCalendarItem)
                mCalendarItem->setEnabled(windowValidates(SEL("makeNewCalendar:")));
            if (mCardItem)
                mCardItem->setEnabled(windowValidates(SEL("makeNewCard:")));
            if (mPlayToolbarItem)
                mPlayToolbarItem->setEnabled(windowValidates(SEL("playXylaraAction:")));
        }
        return;
    }
    if (shown(mBookItem)) {
        for (KRToolbarItem *item : {mBookItem.get(), mCalendarItem.get(), mCardItem.get()})
            place(item, false, -1);
        layOut();
    }
    if (active) {
        if (shown(mKeepsakeItem)) {
            place(mPlayToolbarItem.get(), false, -1);
            place(mKeepsakeItem.get(), false, -1);
        }
        return;
    }
    if (missing(mKeepsakeItem)) {
        place(mPlayToolbarItem.get(), true, after(2));
        place(mKeepsakeItem.get(), true, after(3));
        layOut();
        mKeepsakeItem->setEnabled(windowValidates(SEL("makeNewBook:")));
        if (mPlayToolbarItem)
            mPlayToolbarItem->setEnabled(windowValidates(SEL("playXylaraAction:")));
    }
}

void KREventViewController::updateFlagItem(long n, bool active)
{
    if (!mFlagItem)
        return;
    bool usable = false;
    if (windowValidates(SEL("addSelectedPhotosToShelf:"))) {
        KREventView *grid = eventView();
        std::unique_ptr<KRPhotoList> photos(grid ? grid->selectedPhotos() : nullptr);
        DBDocument *shown = document();
        auto *manager = shown ? dynamic_cast<AlbumMgr *>(shown->albumMgr()) : nullptr;
        Album *shelf = manager ? manager->albumWithKey(kShelfAlbumKey) : nullptr;
        ArchiveControllerHost *window = host();
        Album *current = window ? window->currentAlbum() : nullptr;
        if (photos && photos->count() > 0 && shelf && !(current && current->isInGroup(kTrashGroup)) &&
            !(current && current->key() == kShelfAlbumKey)) {
            std::vector<Key> keys;
            for (KRPhotoInfo *photo : photos->photos())
                keys.push_back(photo->key());
            const bool all = shelf->hasAllPhotos(keys);
            mFlagItem->setAction(SEL(all ? "removeSelectedPhotosFromShelf:" : "addSelectedPhotosToShelf:"));
            mFlagItem->setTitle(text(all ? "TBUnflag" : "TBFlag"));
            mFlagItem->setTooltip(text(all ? "TBUnflagTip" : "TBFlagTip"));
            usable = true;
        }
    } else if (windowValidates(SEL("removeSelectedPhotosFromShelf:"))) {
        mFlagItem->setLabel(text("TBUnflag"));
        mFlagItem->setTooltip(text("TBUnflagTip"));
        mFlagItem->setAction(SEL("removeSelectedPhotosFromShelf:"));
        usable = true;
    }
    mFlagItem->setEnabled(usable && n > 0 && active);
}

void KREventViewController::updateShowHideItem(long n, bool active)
{
    if (!mShowHideItem)
        return;
    SEL chosen = mShowHideItem->action();
    windowValidates(mShowHideItem->action(), &chosen);
    mShowHideItem->setAction(chosen);
    mShowHideItem->setEnabled(active);
    const bool show = n == 1 && chosen != SEL("hideUserHiddenPhotos:");
    mShowHideItem->setLabel(text(show ? "ShowPhotoToolbarItem" : "HidePhotoToolbarItem"));
    setItemImage(mShowHideItem.get(), show ? "tools_showhide_show" : "tools_showhide_hide");
}

Ref<NSString> KREventViewController::updateStatus()
{
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    if (application && application->isQuitting())
        return ""_ns;
    // The window's selection: the photos of the selected events as the grid
    // lists them (movies and hidden photos kept, no fall-back to the album).
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    std::unique_ptr<KRPhotoList> selected(
        selection ? selection->newFilteredPhotoList(0, true, true, true, false) : nullptr);
    selection.reset();
    const long n = selected ? long(selected->count()) : 0;
    const bool active = mMagnifyController && mMagnifyController->isActive();

    updateMergeAndMagnifierTools(active);
    updateEnabling(active);
    updateKeepsakes(active);
    if (mDesktopItem)
        mDesktopItem->setEnabled(!active && itemValidates(mDesktopItem.get()));
    updateFlagItem(n, active);
    updateShowHideItem(n, active);
    if (mMagnifyController)
        mMagnifyController->redraw();
    return statusLine(selected.get(), n, active);
}

// "N photos" (items with a visible movie) of the selection, else of the
// library's events album, with the number of their events.
Ref<NSString> KREventViewController::statusLine(const KRPhotoList *selected, long n, bool active)
{
    DBDocument *shown = document();
    auto *manager = shown ? dynamic_cast<AlbumMgr *>(shown->albumMgr()) : nullptr;
    Album *events = manager ? manager->eventsAlbum() : nullptr;
    const uint64_t total = events ? uint64_t(std::max(0, events->visibleCount())) : 0;
    const uint64_t count = n > 0 ? uint64_t(n) : total;
    const bool movies = events && events->visibleMovieCount() != 0;
    Ref<NSString> photos = KRStatusPhotoCount(movies, count);
    if (active)
        return n > 0 ? NSString::stringWithFormat(text("X-sel"), photos) : photos;
    uint64_t eventCount = distinctEvents(selected);
    if (eventCount == 0 && events) {
        std::unique_ptr<KRPhotoList> visible(events->visiblePhotos());
        eventCount = distinctEvents(visible.get());
    }
    Ref<NSString> eventText = StringUtil::localizedCountString("Event"_ns, eventCount);
    if (count == 0 && eventCount == 0)
        return eventText;
    return NSString::stringWithFormat(text(n > 0 ? "X-sel-with-Y" : "X-with-Y"), eventText, photos);
}
