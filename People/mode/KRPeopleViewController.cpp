#include "People/mode/KRPeopleViewController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "People/grid/KRPeopleView.h"
#include "People/mode/KRFaceUpgradeView.h"
#include "People/mode/KRPeopleNaming.h"
#include "People/grid/KRPeopleNamingView.h"
#include "DB/OldArchiveRecords.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

KR_DEFINE_CLASS(KRPeopleViewController, KRViewController)

KR_METHODS(KRPeopleViewController) {
    cls.addMethod("personAddAction:", &KRPeopleViewController::personAddAction);
    cls.addMethod("paste:", &KRPeopleViewController::paste);
    cls.addMethod("createSmartAlbumForSelection:", &KRPeopleViewController::createSmartAlbumForSelection);
}

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }


// The face keys of the persons in a selection, in its order.
std::vector<Key> personKeysOf(const KRSelectionList *selection) {
    std::vector<Key> keys;
    for (int32_t i = 0; selection && i < selection->count(); ++i)
        if (KRSelectable *item = selection->selectableAtIndex(i); item && item->selectableKind() == kKRSelectablePerson)
            keys.push_back(item->key());
    return keys;
}

void setItemImage(KRToolbarItem *item, const Ref<NSImage> &image) {
    if (NSButton *button = item ? item->button() : nullptr)
        if (image) button->setImage(image);
}

}  // namespace

Ref<NSString> KRPeopleMailAppIconName(const Ref<NSString> &mailApp) {
    if (!mailApp || mailApp->length() == 0) return nullptr;
    if (mailApp->rangeOfString("/"_ns).location != NSNotFound) return nullptr;
    if (mailApp->isEqualToString("."_ns) || mailApp->isEqualToString(".."_ns)) return nullptr;
    return mailApp;
}

KRPeopleViewController::KRPeopleViewController() = default;

KRPeopleViewController::~KRPeopleViewController() {
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const id &token : mObservers) center->removeObserver(token.get());
    if (_upgradeMainView) _upgradeMainView->setController(nullptr);
}

void KRPeopleViewController::_loadNib() {
    KRBuildPeopleViewLayout(this);
    KRBuildPeopleViewNamingLayout(this);
}

void KRPeopleViewController::awakeFromNib() {
    KRViewController::awakeFromNib();
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    KRWeak<KRPeopleViewController> weak(this);
    mObservers.push_back(center->addObserverForName("EAModifiersChanged"_ns, nullptr, [weak](NSNotification *n) {
        if (KRPeopleViewController *c = weak.get()) c->_modifiersChanged(n);
    }));
    mObservers.push_back(center->addObserverForName("UserDefaultsChanged"_ns, nullptr, [weak](NSNotification *n) {
        if (KRPeopleViewController *c = weak.get()) c->_loadPreferences(n);
    }));
    _currentMain = 0;
    if (_upgradeMainView) _upgradeMainView->setController(this);
    _loadPreferences(nullptr);
}

void KRPeopleViewController::freeToolbar() {
    for (Ref<KRToolbarItem> *item : {&mEditItem, &mSmartAlbumItem, &mShowHideItem, &mFlagItem, &mRotateItem,
                                     &mDesktopItem, &mEmailItem, &mSearchItem, &mKeepsakeItem, &mBookItem,
                                     &mCalendarItem, &mCardItem, &mSlideshowItem, &mPlayToolbarItem, &mPeopleAddItem,
                                     &mSabrixItem, &mSabrixBlogItem})
        *item = nullptr;
    mKeepsakeMenu = nullptr;
    KRViewController::freeToolbar();
}

ArchiveControllerHost *KRPeopleViewController::host() const {
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(mArchiveController)) return window;
    return ArchiveControllerGetHost();
}

KRPeopleModeView *KRPeopleViewController::modeView() const {
    switch (_currentMain) {
    case 0: return _peopleMainView.get();
    case 1: return _namingMainView.get();
    case 2: return _upgradeMainView.get();
    default: return nullptr;
    }
}

// ---- Modes

KRPeopleView *KRPeopleViewController::peopleMainView() {
    loadNib();
    return _peopleMainView.get();
}

void KRPeopleViewController::setCurrentMain(int mode) {
    if (mode == _currentMain) return;
    loadNib();
    KRPeopleModeView *oldView = modeView();
    NSView *hostView = mParentView ? mParentView->superview() : nullptr;
    _currentMain = mode;
    NSView *root = nullptr;
    NSView *main = nullptr;
    switch (mode) {
    case 0: root = _peopleRootView.get(), main = _peopleMainView.get(); break;
    case 1: root = _namingRootView.get(), main = _namingMainView.get(); break;
    case 2: root = _upgradeRootView.get(), main = _upgradeMainView.get(); break;
    default: break;
    }
    KRPeopleModeView *newView = modeView();
    if (mMainViewInstalled) {
        if (oldView) oldView->viewWillBeRemoved();
        if (newView) newView->viewWillBeInstalled();
    }
    if (root && hostView) {
        if (mParentView) mParentView->removeFromSuperview();
        root->setFrame(hostView->bounds());
        hostView->addSubview(Ref<NSView>(root));
        root->setNeedsDisplay(true);
    }
    mMainView = main;
    mParentView = root;
    if (mMainViewInstalled) {
        if (oldView) oldView->viewWasRemoved();
        if (newView) newView->viewWasInstalled();
    }
}

KRPeopleNamingHost *KRPeopleViewController::peopleNamingHost() const { return _peopleNamingController.get(); }

// The naming view over every unnamed person of the grid's library.
void KRPeopleViewController::personAddAction(const id &) {
    loadNib();
    if (!_namingRootView || !_peopleNamingController) return;
    Ref<DBKeyMgr> keys = _peopleMainView ? _peopleMainView->selectedEventKeys(nullptr) : nullptr;
    ImageDB *db = keys ? keys->db() : nullptr;
    _peopleNamingController->populateWithEvents(nullptr, db, nullptr);
    setCurrentMain(1);
    if (ArchiveControllerHost *window = host()) window->updateStatus();
}

// ---- View protocol

void KRPeopleViewController::viewWillBeInstalled() {
    loadNib();
    DBDocument *doc = document();
    ImageDB *db = doc ? doc->db() : nullptr;
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    const bool upgrading = faces && faces->detector() && faces->detector()->haveDetectOnUpgrade();
    if (_upgradeMainView) _upgradeMainView->setDB(db);
    if (upgrading && _currentMain != 2) setCurrentMain(2);
    if (!upgrading && _currentMain == 2) setCurrentMain(0);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->integerForKey("PeopleShowNewFaceLayer"_ns) == 1) defaults->setInteger(2, "PeopleShowNewFaceLayer"_ns);
    if (KRPeopleModeView *view = modeView()) view->viewWillBeInstalled();
    KRViewController::viewWillBeInstalled();
}

void KRPeopleViewController::viewWillBeRemoved() {
    if (KRPeopleModeView *view = modeView()) view->viewWillBeRemoved();
    KRViewController::viewWillBeRemoved();
}

void KRPeopleViewController::viewWasInstalled() {
    if (KRPeopleModeView *view = modeView()) view->viewWasInstalled();
    KRViewController::viewWasInstalled();
}

void KRPeopleViewController::viewWasRemoved() {
    if (KRPeopleModeView *view = modeView()) view->viewWasRemoved();
    KRViewController::viewWasRemoved();
}

bool KRPeopleViewController::validateFlip() { return modeView() && modeView()->validateFlip(); }
bool KRPeopleViewController::flipIsActive() { return modeView() && modeView()->flipIsActive(); }
void KRPeopleViewController::toggleFlip() {
    if (KRPeopleModeView *view = modeView()) view->toggleFlip();
}
bool KRPeopleViewController::hasSelection() { return modeView() && modeView()->hasSelection(); }
KRSelectionList *KRPeopleViewController::retrieveSelection() {
    return modeView() ? modeView()->retrieveSelection() : new KRSelectionList;
}
void KRPeopleViewController::installSelection(KRSelectionList *selection) {
    if (KRPeopleModeView *view = modeView()) view->installSelection(selection);
}
void KRPeopleViewController::selectAll() {
    if (KRPeopleModeView *view = modeView()) view->selectAll();
}
void KRPeopleViewController::selectNone() {
    if (KRPeopleModeView *view = modeView()) view->selectNone();
}
void KRPeopleViewController::paste(const id &sender) {
    if (KRPeopleModeView *view = modeView()) view->paste(sender);
}
void KRPeopleViewController::currentAlbumWillSwitch(Album *album) {
    if (KRPeopleModeView *view = modeView()) view->currentAlbumWillSwitch(album);
}
double KRPeopleViewController::sizeIncrement() { return modeView() ? modeView()->sizeIncrement() : 1.0; }
void KRPeopleViewController::setSizeIncrement(double percent) {
    if (KRPeopleModeView *view = modeView()) view->setSizeIncrement(float(percent));
}
void KRPeopleViewController::showMagnifierForPhotoInfo(KRPhotoInfo *photo) {
    if (KRPeopleModeView *view = modeView()) view->showMagnifierForPhotoInfo(photo);
}
void KRPeopleViewController::makePhotoEventKeyPhoto(const id &) {
    if (KRPeopleModeView *view = modeView()) view->makePhotoEventKey(id(this));
}

bool KRPeopleViewController::validateMenuItem(NSMenuItem *item) {
    if (item && item->action() == SEL("personAddAction:")) return true;
    return modeView() && modeView()->validateMenuItem(item);
}

// ---- Toolbar

bool KRPeopleViewController::validates(SEL action) const {
    ArchiveControllerHost *window = host();
    if (!window) return false;
    auto probe = makeRef<NSMenuItem>(""_ns, action, ""_ns);
    return window->validateMenuItem(probe.get());
}

bool KRPeopleViewController::place(KRToolbarItem *item, bool wanted, long index) {
    if (!item || !mToolbarView || mToolbarView->hasItem(item) == wanted) return false;
    if (!wanted) {
        mToolbarView->removeItem(item);
    } else {
        const long count = long(mToolbarView->items().size());
        mToolbarView->addItem(Ref<KRToolbarItem>(item), NSUInteger(index < 0 || index > count ? count : index));
    }
    return true;
}

void KRPeopleViewController::addMagnifyTools() {
    place(mRotateItem.get(), true, 3);
    place(mShowHideItem.get(), true, 4);
    place(mFlagItem.get(), true, 5);
    if (mToolbarView) mToolbarView->layoutViews();
}

void KRPeopleViewController::removeMagnifyTools() {
    for (KRToolbarItem *item : {mRotateItem.get(), mShowHideItem.get(), mFlagItem.get()}) place(item, false);
    if (mToolbarView) mToolbarView->layoutViews();
}

// One keepsake menu for book, calendar and card up to the combined width,
// the three items beyond it; none of them while the magnifier is up.
void KRPeopleViewController::updatePrintProducts(bool active) {
    if (!mToolbarView) return;
    const NSUInteger at = mSmartAlbumItem ? mToolbarView->indexOfItem(mSmartAlbumItem.get()) : NSNotFound;
    const long i = at == NSNotFound ? -1 : long(at);
    auto after = [i](long offset) { return i < 0 ? -1 : i + offset; };
    const bool wide = mToolbarView->frame().size.width > kKRPeopleKeepsakeCombinedWidth;
    if (!wide) {
        for (KRToolbarItem *item : {mBookItem.get(), mCalendarItem.get(), mCardItem.get()}) place(item, false);
        if (active) {
            for (KRToolbarItem *item : {mPlayToolbarItem.get(), mKeepsakeItem.get()}) place(item, false);
        } else {
            place(mPlayToolbarItem.get(), true, after(2));
            place(mKeepsakeItem.get(), true, after(3));
            if (mKeepsakeItem) mKeepsakeItem->setEnabled(validates(SEL("makeNewBook:")));
            if (mPlayToolbarItem) mPlayToolbarItem->setEnabled(validates(SEL("playXylaraAction:")));
        }
    } else {
        place(mKeepsakeItem.get(), false);
        if (active) {
            for (KRToolbarItem *item : {mPlayToolbarItem.get(), mBookItem.get(), mCalendarItem.get(), mCardItem.get()})
                place(item, false);
        } else {
            place(mPlayToolbarItem.get(), true, after(2));
            place(mBookItem.get(), true, after(3));
            place(mCalendarItem.get(), true, after(4));
            place(mCardItem.get(), true, after(5));
            if (mBookItem) mBookItem->setEnabled(validates(SEL("makeNewBook:")));
            if (mCalendarItem) mCalendarItem->setEnabled(validates(SEL("makeNewCalendar:")));
            if (mCardItem) mCardItem->setEnabled(validates(SEL("makeNewCard:")));
            if (mPlayToolbarItem) mPlayToolbarItem->setEnabled(validates(SEL("playXylaraAction:")));
        }
    }
    mToolbarView->layoutViews();
}

Ref<NSString> KRPeopleViewController::updateStatus() {
    ArchiveControllerApplication *app = ArchiveControllerGetApplication();
    if (app && app->isQuitting()) return ""_ns;
    ArchiveControllerHost *window = host();
    std::unique_ptr<KRSelectionList> selection(window ? retrieveSelection() : nullptr);
    std::unique_ptr<KRPhotoList> photos(selection ? selection->newFilteredPhotoList(0, true, true, true, false)
                                                  : nullptr);
    const long selected = photos ? photos->count() : 0;
    const bool active = mMagnifyController && mMagnifyController->isActive();
    const bool hasRotate = mRotateItem && mToolbarView && mToolbarView->hasItem(mRotateItem.get());
    if (active && !hasRotate) addMagnifyTools();
    if (!active && hasRotate) removeMagnifyTools();
    Album *current = window ? window->currentAlbum() : nullptr;
    if (mEditItem) {
        auto probe = makeRef<NSMenuItem>(""_ns, SEL("allowEditOrReview:"), ""_ns);
        mEditItem->setEnabled(modeView() && modeView()->validateMenuItem(probe.get()));
    }
    if (mRotateItem) mRotateItem->setEnabled(active && validates(SEL("rotateImage:")));
    if (mSmartAlbumItem) mSmartAlbumItem->setEnabled(!personKeysOf(selection.get()).empty());
    if (mEmailItem) mEmailItem->setEnabled(validates(mEmailItem->action()));
    const bool hasPeople = _currentMain == 0 && _peopleMainView && _peopleMainView->cellCount() >= 1;
    for (KRToolbarItem *item : {mSlideshowItem.get(), mDesktopItem.get(), mSabrixBlogItem.get()})
        if (item) item->setEnabled(validates(item->action()) && hasPeople && !active);
    if (mSabrixItem) mSabrixItem->setEnabled(validates(SEL("sendToSabrix:")) && hasPeople && !active);
    if (mSearchItem)
        mSearchItem->setEnabled(!active && hasPeople && current && current->isInGroup(kSearchableGroups));
    updatePrintProducts(active);
    updateFlagItem(current);
    updateShowHideItem(selected, active);
    if (mMagnifyController) mMagnifyController->redraw();
    return statusLine(selected, active);
}

// The flag item flags or unflags what the magnifier shows, as the flagged
// album holds it.
void KRPeopleViewController::updateFlagItem(Album *current) {
    if (!mFlagItem) return;
    auto show = [this](const char *action, const char *label) {
        mFlagItem->setAction(SEL(action));
        mFlagItem->setLabel(text(label));
        mFlagItem->setTooltip(text((std::string(label) + "Tip").c_str()));
    };
    if (validates(SEL("addSelectedPhotosToShelf:"))) {
        auto *grid = dynamic_cast<KRPeopleView *>(modeView());
        std::unique_ptr<KRPhotoList> photos(grid ? grid->selectedPhotos() : nullptr);
        ArchiveControllerHost *window = host();
        DBDocument *doc = window ? window->document() : nullptr;
        ImageDB *db = doc ? doc->db() : nullptr;
        auto *flagged = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
        if (!photos || photos->count() == 0 || !flagged || current == flagged ||
            (current && current->isInGroup(kTrashGroup)))
            return;
        std::vector<Key> keys;
        for (int32_t i = 0; i < photos->count(); ++i)
            if (KRPhotoInfo *photo = photos->photoAtIndex(i)) keys.push_back(photo->key());
        if (flagged->hasAllPhotos(keys))
            show("removeSelectedPhotosFromShelf:", "TBUnflag");
        else
            show("addSelectedPhotosToShelf:", "TBFlag");
    } else if (validates(SEL("removeSelectedPhotosFromShelf:"))) {
        show("removeSelectedPhotosFromShelf:", "TBUnflag");
    }
}

// The show/hide item is for the magnifier; one photo selected names what it
// does to that photo.
void KRPeopleViewController::updateShowHideItem(long selectedPhotoCount, bool magnifierActive) {
    if (!mShowHideItem) return;
    mShowHideItem->setEnabled(magnifierActive);
    const bool hide = selectedPhotoCount != 1 || mShowHideItem->action() == SEL("hideUserHiddenPhotos:");
    mShowHideItem->setLabel(text(hide ? "HidePhotoToolbarItem" : "ShowPhotoToolbarItem"));
    setItemImage(mShowHideItem.get(), NSImage::imageNamed(hide ? "tools_showhide_hide"_ns : "tools_showhide_show"_ns));
}

Ref<NSString> KRPeopleViewController::statusLine(long selectedPhotoCount, bool magnifierActive) {
    if (_currentMain == 2) return ""_ns;
    if (_currentMain == 1)
        return StringUtil::localizedCountString(
            "UnnamedFaceGroup"_ns,
            uint64_t(std::max(0, _peopleNamingController ? _peopleNamingController->shownUnnamedFaceCount() : 0)));
    DBDocument *doc = document();
    auto *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    FilterAlbum *people = mgr ? mgr->peopleAlbum() : nullptr;
    long photoCount = people ? people->visibleCount() : 0;
    bool selectionMark = false;
    if (selectedPhotoCount != 0) {
        photoCount = selectedPhotoCount;
        selectionMark = true;
    }
    const bool movies = people && people->visibleMovieCount() != 0;
    const Ref<NSString> photoText = KRStatusPhotoCount(movies, uint64_t(std::max(0L, photoCount)));
    int peopleCount = 0, selectedPeople = -1;
    if (!magnifierActive && _peopleMainView) _peopleMainView->getPeopleCount(&peopleCount, &selectedPeople);
    if (mToolbarView) mToolbarView->layoutViews();
    if (selectedPeople == -1)
        return selectionMark ? NSString::stringWithFormat(text("X-sel"), photoText) : photoText;
    if (selectedPeople != 0) {
        peopleCount = selectedPeople;
        selectionMark = true;
    }
    const Ref<NSString> peopleText = StringUtil::localizedCountString("Person"_ns, uint64_t(std::max(0, peopleCount)));
    if (photoCount == 0 && peopleCount == 0)
        return selectionMark ? NSString::stringWithFormat(text("X-sel"), peopleText) : peopleText;
    return NSString::stringWithFormat(text(selectionMark ? "X-sel-with-Y" : "X-with-Y"), peopleText, photoText);
}

// ---- A smart album of the selected people

void KRPeopleViewController::createSmartAlbumForSelection(const id &) {
    ArchiveControllerHost *window = host();
    DBDocument *doc = window ? window->document() : nullptr;
    ImageDB *db = doc ? doc->db() : nullptr;
    auto *albums = window ? kr_cast<AlbumViewController>(window->albumViewController().get()) : nullptr;
    if (!db || !albums) return;
    db->beginWriteTransaction();
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    const std::vector<Key> people = personKeysOf(selection.get());
    Ref<NSString> name = ArchiveController::peopleString(selection.get());
    auto *album = dynamic_cast<FilterAlbum *>(
        albums->createNewAlbumInDB(db, name, -1, true, false, FilterAlbum::classObject()));
    if (album) {
        AlbumViewController::setUpNewSmartAlbum(
            album, NSUserDefaults::standardUserDefaults()->boolForKey("FaceSmartAlbumsCreateAnd2"_ns));
        AlbumViewController::addPersonConditions(album, people);
        album->reobserveAllNotifications();
        album->scheduleRefiltering(nullptr);
    }
    db->endTransaction();
}

// ---- Preferences and modifier keys

void KRPeopleViewController::showRotateDirection(bool clockwise) {
    setItemImage(mRotateItem.get(), NSImage::imageNamed(clockwise ? "tools_rotate-CW"_ns : "tools_rotate-CCW"_ns));
    if (mRotateItem) mRotateItem->setTooltip(text(clockwise ? "RotateCWButtonTooltip" : "RotateCCWButtonTooltip"));
}

void KRPeopleViewController::_loadPreferences(NSNotification *) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    showRotateDirection(defaults->boolForKey("RotateClockwise"_ns));
    Ref<NSString> mail = KRPeopleMailAppIconName(defaults->stringForKey("MailApp"_ns));
    if (!mail || !mEmailItem) return;
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource(mail, "tif"_ns, "Scripts"_ns);
    if (Ref<NSImage> icon = path ? NSImage::imageWithContentsOfFile(path) : nullptr) setItemImage(mEmailItem.get(), icon);
}

void KRPeopleViewController::_modifiersChanged(NSNotification *) {
    const bool option = PreferenceKeys::optionKeyDown();
    if (option == mOptionKeyWasDown) return;
    const bool clockwise = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns);
    showRotateDirection(option ? !clockwise : clockwise);
    mOptionKeyWasDown = option;
}
