#include "Archive/window/ArchiveController.h"

#include "Album/AlbumPublishing.h"
#include "Album/PublishServiceCollection.h"

#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/Views/BatchChangeSheets.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Utils/StringUtil.h"
#include "model/KRAlbumList.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Graphics/NSImage.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSSlider.h"
#include "ui/controls/ThumbnailSizer.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/PreferenceKeys.h"
#include "images/KRJPEGCodec.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <utility>

KR_DEFINE_CLASS(ArchiveController, NSObject)
KR_METHODS(ArchiveController)
{
    cls.addMethod("resizeThumbnails:", &ArchiveController::resizeThumbnails);
    cls.addMethod("_startLiveResize:", &ArchiveController::_startLiveResize);
    cls.addMethod("_endLiveResize:", &ArchiveController::_endLiveResize);
    cls.addMethod("_currentAlbumWillSwitch:", &ArchiveController::_currentAlbumWillSwitch);
    cls.addMethod("_currentAlbumDidSwitch:", &ArchiveController::_currentAlbumDidSwitch);
    cls.addMethod("_splitViewDragged:", &ArchiveController::_splitViewDragged);
    // Making albums
    cls.addMethod("addAlbum:", &ArchiveController::addAlbum);
    cls.addMethod("selectAll:", &ArchiveController::selectAll);
    cls.addMethod("selectNone:", &ArchiveController::selectNone);
    cls.addMethod("cut:", &ArchiveController::cut);
    cls.addMethod("copy:", &ArchiveController::copy);
    cls.addMethod("paste:", &ArchiveController::paste);
    cls.addMethod("addSmartAlbum:", &ArchiveController::addSmartAlbum);
    cls.addMethod("editSmartAlbum:", &ArchiveController::editSmartAlbum);
    cls.addMethod("showInspector:", &ArchiveController::showInspector);
    // View options
    cls.addMethod("toggleGridLayout:", &ArchiveController::toggleGridLayout);
    cls.addMethod("toggleShowKeywords:", &ArchiveController::toggleShowKeywords);
    cls.addMethod("toggleShowCaptions:", &ArchiveController::toggleShowCaptions);
    cls.addMethod("toggleShowFileNames:", &ArchiveController::toggleShowFileNames);
    cls.addMethod("toggleShowDateRolls:", &ArchiveController::toggleShowDateRolls);
    cls.addMethod("toggleShowFilmRolls:", &ArchiveController::toggleShowFilmRolls);
    cls.addMethod("toggleShowHiddenPhotos:", &ArchiveController::toggleShowHiddenPhotos);
    cls.addMethod("toggleShowRankings:", &ArchiveController::toggleShowRankings);
    cls.addMethod("toggleShowInContext:", &ArchiveController::toggleShowInContext);
    cls.addMethod("sourceListBounceForHiddenVisibility:", &ArchiveController::sourceListBounceForHiddenVisibility);
    cls.addMethod("libraryAsAllPhotos:", &ArchiveController::libraryAsAllPhotos);
    cls.addMethod("showInToolbar:", &ArchiveController::showInToolbar);
    cls.addMethod("splitViewDoubleClicked:", &ArchiveController::splitViewDoubleClicked);
    cls.addMethod("_modifiersChanged:", &ArchiveController::_modifiersChanged);
    cls.addMethod("toggleReviewMode:", &ArchiveController::toggleReviewMode);
    cls.addMethod("editImage:", &ArchiveController::editImage);
    cls.addMethod("notifyNewDevice:", &ArchiveController::notifyNewDevice);
    cls.addMethod("firstImage:", &ArchiveController::firstImage);
    cls.addMethod("lastImage:", &ArchiveController::lastImage);
    cls.addMethod("nextImage:", &ArchiveController::nextImage);
    cls.addMethod("previousImage:", &ArchiveController::previousImage);
}

namespace {

// Sets the flag while it lives; the flag's earlier value comes back after.
struct HeldFlag {
    explicit HeldFlag(bool &flag) : flag(flag), was(std::exchange(flag, true)) {}
    ~HeldFlag() { flag = was; }
    bool &flag;
    const bool was;
};

constexpr CGFloat kBottomBar = 33;  // the window's bottom bar
constexpr float kCollapsed = 1.1920929e-7f;

void showLoadingText(NSTextField *label, const Ref<NSString> &text)
{
    label->setStringValue(text ? text : ""_ns);
    label->setHidden(!text);
}

}  // namespace

ArchiveController::ArchiveController(DBDocument *document) : mDocument(document)
{
    MessageReceiverInit(&mAlbumMessageReceiver, albumMessage, this);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("_currentAlbumWillSwitch:"), "DBCurrentAlbumWillSwitch"_ns, nullptr);
    center->addObserver(this, SEL("_currentAlbumDidSwitch:"), "DBCurrentAlbumDidSwitch"_ns, nullptr);
    loadViewOptions();
    center->addObserver(this, SEL("_modifiersChanged:"), "EAModifiersChanged"_ns, nullptr);
    center->addObserver(this, SEL("beginImport:"), "ICImportStarted"_ns, nullptr);
    center->addObserver(this, SEL("endImport:"), "ICImportDone"_ns, nullptr);
    center->addObserver(this, SEL("endImport:"), "ICImportCanceled"_ns, nullptr);
    center->addObserver(this, SEL("_splitViewDragged:"), "SplitViewDragged"_ns, nullptr);
    observePreferences();
    if (mDocument)
        mAlbumValidator = mDocument->addAlbumChangeValidator([this](DBAlbum *, DBAlbum *to) { return mayShow(to); });
}

// The program's modes may refuse an album of the source list (a shared
// library's album that wants a login first): its row gives way to the shown one.
bool ArchiveController::mayShow(DBAlbum *album)
{
    auto *chosen = dynamic_cast<Album *>(album);
    if (!chosen || ArchiveModes::shared().shouldSelectAlbum(chosen))
        return true;
    if (mAlbumView) {
        AVAlbums shown;
        if (mShownAlbum)
            shown.push_back(mShownAlbum);
        mAlbumView->setSelectedAlbums(shown, false);
    }
    return false;
}

ArchiveController::~ArchiveController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mDocument && mAlbumValidator)
        mDocument->removeAlbumChangeValidator(mAlbumValidator);
    stopListeningToAlbum();
    MessageReceiverDispose(&mAlbumMessageReceiver);
    releaseEventsMode();
}

// ---- Life of the window

// The mode controllers are made (each preparing itself on a thread of its
// own) and the grids take their sizes from the defaults before the view the
// library was left in is shown.
void ArchiveController::activate()
{
    mActive = true;
    sFront = this;
    preheat();
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    if (_photoDisplay)
        _photoDisplay->setSizeIncrement(double(defaults->floatForKey("ThumbnailSize"_ns)) * 100);
    if (_eventViewController)
        _eventViewController->setSizeIncrement(double(defaults->floatForKey("EventThumbnailSize"_ns)) * 100);
    showLastViewer();
    warmJPEGDecoder();
    if (mAlbumView)
        mAlbumView->initialize();
    _loadPreferences(nullptr);
    listenToAlbum(currentAlbum());
    activateEventsMode(true);
}

// The window opens on the kind of view its library was left in: 2 the
// events, 3 the people, 4 the places (which this system has no view for,
// so nothing is installed); any other kind is the photo browser.
void ArchiveController::showLastViewer()
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    switch (db ? db->lastViewerType() : 0) {
    case 2:
        switchToEventView();
        break;
    case 3:
        switchToPeopleView();
        break;
    case 4:
        switchToPlacesView();
        break;
    default:
        setDisplayView(organizeView());
        break;
    }
}

// The first decode of a process loads the decoder's code and tables; a
// tiny picture takes that cost at activation instead of at the first photo.
bool ArchiveController::warmJPEGDecoder()
{
    static std::once_flag once;
    bool warmed = false;
    std::call_once(once, [&warmed] {
        std::vector<uint8_t> grey(8 * 8 * 4, 0x80), encoded;
        KRDecodedJPEG decoded;
        warmed = KREncodeJPEG({grey.data(), 8, 8, 8 * 4}, 75, {}, encoded) &&
                 KRDecodeJPEG(encoded.data(), encoded.size(), 0, decoded);
    });
    return warmed;
}

void ArchiveController::deactivate()
{
    mActive = false;
    if (sFront.get() == this)
        sFront = nullptr;
    activateEventsMode(false);
}

void ArchiveController::prepareForRelease()
{
    closeAlbumSheets();
    closeProductSheet();
    if (sFront.get() == this)
        sFront = nullptr;
    for (NSTableView *table : {static_cast<NSTableView *>(mAlbumView.get()), mPhotoView.get()})
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    mShownAlbum = nullptr;
    mPhotoKeys.clear();
    stopListeningToAlbum();
    // The removed albums the undo steps hold go while their library is open.
    if (NSUndoManager *undoManager = documentUndoManager()) {
        ImageDB *db = mDocument->db();
        if (db)
            db->beginWriteTransaction();
        undoManager->removeAllActionsWithTarget(this);
        if (mAlbumViewController)
            undoManager->removeAllActionsWithTarget(mAlbumViewController.get());
        if (db)
            db->endTransaction();
    }
    if (mAlbumView)
        mAlbumView->prepareForRelease();  // the list stops following the managers
    releaseModes();
    mDocuments.clear();
    if (mKeywordController)
        mKeywordController->close();
    mKeywordController = nullptr;
}

void ArchiveController::determinePublishedSectionName(ImageDB *db)
{
    PublishServiceCollection::determinePublishedSectionNameForDB(db);
}

// ---- The keyword window

KeywordController *ArchiveController::keywordController()
{
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(library());
    if (!mKeywordController && keywords)
        mKeywordController = makeRef<KeywordController>(keywords, this);
    return mKeywordController.get();
}

KRPhotoList *ArchiveController::currentSelectionPhotoList()
{
    KRPhotoList *list = KRPhotoListNew();
    for (KRPhotoInfo *photo : selectedPhotos())
        KRPhotoListAddPhoto(list, photo);
    return list;
}

NSUndoManager *ArchiveController::documentUndoManager()
{
    NSWindow *window = mWindow.get();
    return window ? window->ownUndoManager() : nullptr;
}

Ref<NSDictionary> ArchiveController::stateDictionary()
{
    auto state = NSMutableDictionary::dictionary();
    if (KRViewController *display = currentDisplay())
        state->setObject(id(display), "kDisplayView"_ns);
    if (mShownAlbum)
        state->setObject(id(mShownAlbum), "kAlbum"_ns);
    KRPhotoList *photos = currentSelectionPhotoList();
    state->setObject(SLHolder::holdNoCopy(KRSelectionListNewFromPhotoListDelete(photos)), "kSelection"_ns);
    return state;
}

namespace {

// The same selectables in the same order.
bool sameSelection(const KRSelectionList *a, const KRSelectionList *b)
{
    const int32_t count = a ? a->count() : 0;
    if (count != (b ? b->count() : 0))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (a->selectableAtIndex(i) != b->selectableAtIndex(i))
            return false;
    return true;
}

}  // namespace

// The saved album is chosen again (an album no longer in the source list is
// not); the saved mode comes back unless it is the one shown, and then the
// saved photos are chosen (those the album lacks are not).
void ArchiveController::resetState(const Ref<NSDictionary> &state)
{
    if (!state)
        return;
    auto *album = kr_cast<Album>(state->objectForKey("kAlbum"_ns).get());
    auto *saved = kr_cast<KRViewController>(state->objectForKey("kDisplayView"_ns).get());
    auto *holder = kr_cast<SLHolder>(state->objectForKey("kSelection"_ns).get());
    Ref<NSString> searchString = kr_cast<NSString>(state->objectForKey("kDatastoreSearchString"_ns).get());
    auto *searchField = kr_cast<NSNumber>(state->objectForKey("kDatastoreSearchField"_ns).get());
    const bool searched = searchString != nullptr;
    if (album && album != realCurrentAlbum() && mAlbumView && mAlbumView->rowForItem(id(album)) >= 0)
        selectAlbum(static_cast<DBAlbum *>(album));
    const KRSelectionList *list = holder ? holder->selectionList() : nullptr;
    if (saved == currentDisplay() && !searched) {
        OwnedSelection now(selection());
        if (!sameSelection(now.get(), list))
            setSelection(holderPhotos(list));
    } else {
        restoreMode(saved, album, searchString.get(), searchField ? searchField->intValue() : 0);
        setSelection(holderPhotos(list));
    }
    if (KRViewController *shown = currentDisplay(); shown && shown->parentView())
        shown->parentView()->setNeedsDisplay(true);
}

std::vector<KRPhotoInfo *> ArchiveController::holderPhotos(const KRSelectionList *list)
{
    KRPhotoList *photos = list ? list->newPhotoList(false, 0, false) : nullptr;
    std::vector<KRPhotoInfo *> chosen = photos ? photos->photos() : std::vector<KRPhotoInfo *>{};
    KRPhotoListDelete(photos);
    return chosen;
}

// Edit mode and the print project editor come back as they were; a detail
// album's mode follows the album; the rest show in their album's own mode
// (the photo browser but for the People and Events albums), where a saved
// search is searched again in its field.
void ArchiveController::restoreMode(KRViewController *saved, Album *album, NSString *search, int32_t searchField)
{
    if (saved && saved == _editMgr.get()) {
        switchToEditView();
    } else if (saved && saved == _bookController.get()) {
        switchToBookView();
    } else if (album && album->isDetailAlbum(false)) {
        switchToEventView();
    } else if (album && album->isPeopleDetailAlbum(false)) {
        switchToPeopleView();
    } else {
        constexpr uint32_t kShownFirst[] = {kEventDetailAlbumKey, kPeopleDetailAlbumKey, 999040, 999041};
        if (album && mDocument && std::find(std::begin(kShownFirst), std::end(kShownFirst), album->key()) != std::end(kShownFirst))
            mDocument->setCurrentAlbum(album);
        showCurrentAlbumsMode();
        if (search && mKRSearch)
            mKRSearch->searchForObject(id(search), searchField);
    }
}

// ---- The window as the views of its main area see it

// An album shown in the context of the whole library stands for the library.
Album *ArchiveController::currentAlbum()
{
    Album *album = realCurrentAlbum();
    if (album && album->showInContext())
        if (AlbumMgr *manager = albumMgr(); manager && manager->archiveAlbum())
            return manager->archiveAlbum();
    return album;
}

// The controls follow the shown album (the events mode's Events album); the
// current display's toolbar follows its selection; once the application has
// finished launching the flags of what the selection allows are computed.
void ArchiveController::updateStatus()
{
    if (mStatusHeld) {
        mStatusWanted = true;
        return;
    }
    Album *album = realCurrentAlbum();
    if (inEventView())
        if (AlbumMgr *manager = albumMgr(); manager && manager->eventsAlbum())
            album = manager->eventsAlbum();
    configureControlsToActive(album && album->count() != 0 && album->allowsModification());
    KRViewController *display = currentDisplay();
    Ref<NSString> text = display ? display->updateStatus() : nullptr;
    if (!ArchiveControllerApplication::finishedLaunching())
        return;
    _calculateValidImageOperations();
    if (!text)
        text = ""_ns;
    if (mImageCount && !(mImageCount->stringValue() && mImageCount->stringValue()->isEqualToString(text))) {
        mImageCount->setStringValue(text);
        mImageCount->setNeedsDisplay(true);
    }
}

void ArchiveController::selectionChanged()
{
    updateStatus();
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, nullptr);
}

bool ArchiveController::validateMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    bool albumCommand = false;
    const bool albumCommandEnabled = validateAlbumCommand(item, albumCommand);
    if (albumCommand)
        return albumCommandEnabled;
    bool productCommand = false;
    const bool productCommandEnabled = validateProductCommand(item, productCommand);
    if (productCommand)
        return productCommandEnabled;
    if (item->action() == SEL("selectAll:"))
        return !mPhotoKeys.empty();
    return item->action() != SEL("find:");
}

// The views draw fast while the slider moves, except under the slideshow editor.
void ArchiveController::_startLiveResize(const id &)
{
    NSWindow *window = documentWindow();
    if (window && !(_slideshowController && currentDisplay() == _slideshowController.get()))
        window->startLiveResize();
}

void ArchiveController::_endLiveResize(const id &)
{
    NSWindow *window = documentWindow();
    if (window && !(_slideshowController && currentDisplay() == _slideshowController.get()))
        window->endLiveResize();
}

// Select All and Select None: the current mode's main view (the photo table
// while the program installs no modes) becomes the window's focus; the events
// and people modes take the command themselves, the other modes' main views
// take the action.
void ArchiveController::sendSelectionCommand(SEL action, const id &sender)
{
    KRViewController *display = currentDisplay();
    NSView *target = display ? display->mainView() : mPhotoView.get();
    if (!target)
        return;
    if (NSWindow *window = documentWindow())
        window->makeFirstResponder(target);
    if (display && (display == _eventViewController.get() || display == _peopleViewController.get())) {
        action == SEL("selectAll:") ? display->selectAll() : display->selectNone();
    } else if (target->respondsToSelector(action)) {
        target->performSelector(action, sender);  // the view tells of its new selection itself
        return;
    } else if (target == mPhotoView.get())
        action == SEL("selectAll:") ? mPhotoView->selectAll(sender) : mPhotoView->deselectAll(sender);
    selectionChanged();
}

void ArchiveController::selectAll(const id &sender) { sendSelectionCommand(SEL("selectAll:"), sender); }

void ArchiveController::forwardPasteboardCommand(SEL action, const id &sender)
{
    NSObject *target = photoViewerForDetailWindowIfMain();
    if (!target)
        target = currentDisplay();
    if (target && target->respondsToSelector(action))
        target->performSelector(action, sender);
}

void ArchiveController::selectNone(const id &sender) { sendSelectionCommand(SEL("selectNone:"), sender); }

ImageDB *ArchiveController::library() { return mDocument ? mDocument->db() : nullptr; }

void ArchiveController::loadSplitViewPositions()
{
    NSView *list = mSplitView ? mSplitView->subviewList().front().get() : nullptr;
    if (!list)
        return;
    mSplitViewMinimum = list->frame().size.width;
    mSplitViewCachedSize = NSUserDefaults::standardUserDefaults()->floatForKey("AlbumViewWidth"_ns);
    const CGFloat width = isAlbumViewHidden() ? 0 : mSplitViewCachedSize;
    if (width != -1.0)
        mSplitView->_resizeViewsForOffset(0, width);
    if (mInfoController)
        mInfoController->loadSavedPosition();
}

void ArchiveController::_saveSplitViewPositions()
{
    NSView *list = mSplitView ? mSplitView->subviewList().front().get() : nullptr;
    if (!list)
        return;
    float width = float(list->frame().size.width);
    if (width < kCollapsed)
        width = float(mSplitViewCachedSize);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setFloat(width, "AlbumViewWidth"_ns);
    defaults->synchronize();
}

// The source list's flag and width: hidden, the list's last width is kept
// (under "AlbumViewWidth" too) and comes back when it is shown.
bool ArchiveController::isAlbumViewHidden() { return PreferenceKeys::flagWithKey("AlbumViewHidden"_ns, false); }

void ArchiveController::setAlbumViewHidden(bool hidden)
{
    PreferenceKeys::setFlagWithKey("AlbumViewHidden"_ns, hidden);
    NSView *list = mSplitView ? mSplitView->subviewList().front().get() : nullptr;
    if (!list)
        return;
    const CGFloat length = list->frame().size.width;
    CGFloat target = mSplitViewCachedSize;
    if (hidden) {
        if (length > FLT_EPSILON)
            mSplitViewCachedSize = length;
        NSUserDefaults::standardUserDefaults()->setFloat(float(mSplitViewCachedSize), "AlbumViewWidth"_ns);
        target = 0;
    }
    if (target != length)
        mSplitView->_resizeViewsForOffset(0, target);
}

std::optional<CGFloat> ArchiveController::splitViewConstrainSplitPosition(NSSplitView *splitView, CGFloat proposed,
                                                                          NSInteger dividerIndex)
{
    if (splitView && splitView == mInfoSplitView.get())
        return infoSplitPosition(proposed, dividerIndex);
    if (!splitView || splitView != mSplitView.get())
        return proposed;
    if (isAlbumViewHidden())
        return 0.0;  // a hidden list stays closed until it is shown again
    if (proposed < mSplitViewMinimum * 0.5)
        return 0.0;
    if (proposed < mSplitViewMinimum)
        return mSplitViewMinimum;
    const CGFloat limit = std::floor(splitView->frame().size.width * 0.44);
    return std::min(proposed, limit);
}

// The info divider: the source list at least mInfoSplitViewMinimum high;
// past the info pane's reserve (its least height and the divider) the
// divider stops at the limit, and within the last half of the reserve it
// closes the pane. Without a controller the pane has no least height of
// its own.
CGFloat ArchiveController::infoSplitPosition(CGFloat proposed, NSInteger dividerIndex)
{
    if (dividerIndex != 0)
        return proposed;
    if (proposed < mInfoSplitViewMinimum)
        return mInfoSplitViewMinimum;
    const CGFloat reserve = (mInfoController ? mInfoController->minimumHeight() : 0) + mInfoSplitView->dividerThickness();
    const CGFloat height = mInfoSplitView->frame().size.height, limit = height - reserve;
    if (proposed > limit)
        return proposed > height - reserve * 0.5 ? height : limit;
    return proposed;
}

// ---- The source list

void ArchiveController::setReadyToLoadData(bool ready)
{
    mReadyToLoadData = ready;
    if (ready)
        rebuildAlbumView();
}

void ArchiveController::addDocument(DBDocument *document)
{
    if (!document)
        return;
    for (const Ref<DBDocument> &shown : mDocuments)
        if (shown.get() == document)
            return;
    mDocuments.emplace_back(document);
    if (mAlbumViewController)
        mAlbumViewController->addDocument(document);
}

void ArchiveController::rebuildAlbumView()
{
    if (mAlbumView && mReadyToLoadData)
        mAlbumView->reloadData();
}

// One section per publishing plug-in present now, in the order they were loaded.
std::vector<AVPublishingService> ArchiveController::publishingServices()
{
    std::vector<AVPublishingService> services;
    for (AlbumPublishPlugin *plugin : AlbumPublishing().allPlugins())
        services.push_back({plugin->sectionLabel(), plugin->serviceKey()});
    return services;
}

void ArchiveController::selectAlbum(DBAlbum *album)
{
    auto *chosen = dynamic_cast<Album *>(album);
    if (!chosen || !mAlbumViewController)
        return;
    if (mAlbumView && mAlbumView->rowForItem(id(chosen)) < 0)
        mAlbumView->rebuild();  // an album new to the list
    mAlbumViewController->makeAlbumVisible(chosen);
    mAlbumViewController->selectAlbum(chosen);
    if (chosen != mShownAlbum.get() && mDocument && mDocument->currentAlbum() == chosen)
        showPhotosOf(chosen);  // the list's row was already chosen
}

void ArchiveController::showPhotosOf(Album *album)
{
    {
        const HeldFlag hold(mStatusHeld);
        mShownAlbum = Ref<Album>(album);
        mPhotoKeys.clear();
        if (album)
            album->photoViewerLoadHook();
        if (KRPhotoList *photos = album ? album->visiblePhotos() : nullptr) {
            for (KRPhotoInfo *photo : photos->photos())
                mPhotoKeys.push_back(photo->key());
            KRPhotoListDelete(photos);
        }
        if (mPhotoView) {
            mPhotoView->deselectAll(nullptr);
            mPhotoView->reloadData();
        }
        showDisplayForAlbum(album);
        sizeCurrentDisplay();
        if (_photoDisplay && currentDisplay() == _photoDisplay.get())
            if (PhotoViewer *grid = _photoDisplay->photoViewer())
                grid->rebuildView(static_cast<NSNotification *>(nullptr));
        // The window's buttons follow the album now shown, whether or not
        // its mode told the window of a selection (the print project
        // editor takes none).
        mStatusWanted = true;
    }
    if (!mStatusHeld && std::exchange(mStatusWanted, false))
        updateStatus();
}

// The view now shown takes its own thumbnail size, and the slider shows it.
void ArchiveController::sizeCurrentDisplay()
{
    if (currentDisplay() && currentDisplay()->supportsResizeSlider())
        makeSizeSlider();
    updateSliderForCurrentDisplay();
    resizeThumbnails(id(mThumbnailSizer));
}

// The slider sits at the right of the bottom bar between its small and
// large buttons.
void ArchiveController::makeSizeSlider()
{
    NSWindow *window = documentWindow();
    if (mThumbnailSizer || !window)
        return;
    constexpr CGFloat kSliderWidth = 150, kSliderHeight = 17, kButton = 16, kGap = 2;
    const NSRect bar = window->contentView()->bounds();
    const NSRect slider = NSMakeRect(NSMaxX(bar) - kSliderWidth - kButton - kGap - 16, (kBottomBar - kSliderHeight) / 2,
                                     kSliderWidth, kSliderHeight);
    mThumbnailSizer = makeRef<ThumbnailSizer>(slider);
    mThumbnailSizer->setMinValue(0);
    mThumbnailSizer->setMaxValue(100);
    mThumbnailSizer->setAutoresizingMask(NSViewMinXMargin | NSViewMaxYMargin);
    mThumbnailSizer->setTarget(this);
    mThumbnailSizer->setAction(SEL("resizeThumbnails:"));
    mThumbnailSizer->setStartTrackingAction(SEL("_startLiveResize:"), this);
    mThumbnailSizer->setEndTrackingAction(SEL("_endLiveResize:"), this);
    window->contentView()->addSubview(mThumbnailSizer);
    auto button = [&](CGFloat x, const char *action) {
        auto made = makeRef<NSButton>(NSMakeRect(x, (kBottomBar - kButton) / 2, kButton, kButton));
        made->setBordered(false);
        made->setTarget(this);
        made->setAction(SEL(action));
        made->setAutoresizingMask(NSViewMinXMargin | NSViewMaxYMargin);
        window->contentView()->addSubview(made);
        return made;
    };
    mMinThumbSize = button(NSMinX(slider) - kButton - kGap, "setMinThumbSize:");
    mMaxThumbSize = button(NSMaxX(slider) + kGap, "setMaxThumbSize:");
}

// The slider and its buttons are enabled for a display that takes sizes;
// the print project editor's size is a slider value, every other display's
// a fraction of the slider's range.
void ArchiveController::updateSliderForCurrentDisplay()
{
    KRViewController *display = currentDisplay();
    if (!mThumbnailSizer)
        return;
    const bool sizes = display && display->supportsResizeSlider();
    mThumbnailSizer->setEnabled(sizes);
    mThumbnailSizer->setToolTip(StringUtil::localizedString("SliderTooltip"_ns));
    struct End {
        NSButton *button;
        const char *image, *tip;
    };
    for (const End &end : {End{mMinThumbSize.get(), "smaller", "MinZoomTooltip"},
                           End{mMaxThumbSize.get(), "larger", "MaxZoomTooltip"}}) {
        if (!end.button)
            continue;
        end.button->setEnabled(sizes);
        end.button->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(end.image)));
        end.button->setToolTip(StringUtil::localizedString(NSString::stringWithUTF8String(end.tip)));
    }
    if (Ref<NSImage> larger = NSImage::imageNamed("larger"_ns); larger && mMaxThumbSize) {
        NSRect frame = mMaxThumbSize->frame();
        frame.size.height = larger->size().height;
        mMaxThumbSize->setFrame(frame);
    }
    if (sizes) {
        const double low = mThumbnailSizer->minValue(), high = mThumbnailSizer->maxValue();
        const bool projects = _bookController && display == _bookController.get();
        mThumbnailSizer->setDoubleValue(projects ? display->sizeIncrement() : display->sizeIncrement() * (high - low) + low);
    }
    configureCutover();
}

void ArchiveController::configureCutover()
{
    KRViewController *display = currentDisplay();
    if (!mThumbnailSizer || !display)
        return;
    const double cut = display->sizeCutover();
    if (cut >= 0)
        mThumbnailSizer->setMaxFreeSlideValue(cut);
    mThumbnailSizer->setSpecialTicks(cut >= 0);
}

void ArchiveController::resizeThumbnails(const id &)
{
    KRViewController *display = currentDisplay();
    if (mThumbnailSizer && display && display->supportsResizeSlider())
        display->setSizeIncrement(mThumbnailSizer->doubleValue());
}

// ---- The source list as the shared libraries use it

AlbumMgr *ArchiveController::albumMgr()
{
    return mDocument ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
}

Album *ArchiveController::selectedAlbum()
{
    return mAlbumView ? kr_cast<Album>(mAlbumView->itemAtRow(mAlbumView->selectedRow()).get()) : nullptr;
}

void ArchiveController::removeAlbum(Album *album, bool undo)
{
    if (album && mAlbumViewController)
        mAlbumViewController->removeAlbum(album, undo);
}

void ArchiveController::setOneShotSkipAlbumChange(bool flag)
{
    if (mAlbumViewController)
        mAlbumViewController->setOneShotSkipAlbumChange(flag);
}

void ArchiveController::removeAlbums(const KRAlbumList *albums, bool undo)
{
    AVAlbums list;
    for (AlbumInterface *entry : albums ? albums->albums() : std::vector<AlbumInterface *>{})
        if (auto *album = dynamic_cast<Album *>(entry); album && std::find(list.begin(), list.end(), Ref<Album>(album)) == list.end())
            list.emplace_back(album);
    if (!list.empty() && mAlbumViewController)
        mAlbumViewController->removeAlbums(list, undo);
}

// In a write transaction of the album's library: an album of a folder is
// announced as going, leaves the folder and the library, and the manager
// tells its listeners; the manager takes a top-level album out of its list
// and the library itself.
void ArchiveController::removeAlbumFromManager(Album *album, AlbumMgr *manager)
{
    Ref<Album> keep(album);
    if (!album)
        return;
    auto *db = dynamic_cast<ImageDB *>(album->db());
    if (db)
        db->beginWriteTransaction();
    if (album->parent()) {
        album->willBeRemoved();
        album->setParent(nullptr);
        if (db)
            db->removeAlbumFromDB(album);
        if (manager)
            manager->broadcastListChange(kAlbumListRemoved, album, true);
    } else if (manager) {
        manager->removeAlbum(keep, true, true);
    }
    if (db)
        db->endTransaction();
}

bool ArchiveController::hasModalWindowOrSheet()
{
    NSWindow *window = mWindow.get();
    return window && window->attachedSheet();
}

void ArchiveController::performCommand(SEL action, const id &sender)
{
    if (respondsToSelector(action))
        performSelector(action, sender);
}

// ---- The photos of the shown album

void ArchiveController::setLoadingString(const Ref<NSString> &text)
{
    if (mLoading)
        showLoadingText(mLoading.get(), text);
    if (PhotoViewer *grid = _photoDisplay ? _photoDisplay->photoViewer() : nullptr)
        grid->setLoadingString(text);
}

KRPhotoInfo *ArchiveController::photoAtRow(NSInteger row) const
{
    KRLibraryStore *store = mShownAlbum ? mShownAlbum->db() : nullptr;
    if (!store || row < 0 || size_t(row) >= mPhotoKeys.size())
        return nullptr;
    return store->photoForKey(mPhotoKeys[size_t(row)]);  // null once the photo has left the library
}

NSInteger ArchiveController::numberOfRowsInTableView(NSTableView *) { return NSInteger(mPhotoKeys.size()); }

id ArchiveController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row)
{
    KRPhotoInfo *photo = photoAtRow(row);
    return photo ? id(photo->caption(true)) : id(""_ns);
}

// The photos chosen in the mode shown (or the photo table while none is).
std::vector<KRPhotoInfo *> ArchiveController::selectedPhotos()
{
    if (currentDisplay() || photoViewerForDetailWindowIfMain()) {
        OwnedSelection chosen(selection());
        return holderPhotos(chosen.get());
    }
    if (!mPhotoView)
        return {};
    std::vector<KRPhotoInfo *> photos;
    Ref<NSIndexSet> chosen = mPhotoView->selectedRowIndexes();
    for (NSInteger row = 0; row < NSInteger(mPhotoKeys.size()); ++row)
        if (chosen->containsIndex(NSUInteger(row)))
            if (KRPhotoInfo *photo = photoAtRow(row))
                photos.push_back(photo);
    return photos;
}

// ---- Script commands of the front window

void ArchiveController::setSelection(KRSelectionList *list)
{
    std::vector<KRPhotoInfo *> photos;
    for (int32_t i = 0; list && i < list->count(); ++i)
        if (auto *photo = dynamic_cast<KRPhotoInfo *>(list->selectableAtIndex(i)))
            photos.push_back(photo);
    setSelection(photos);
}

void ArchiveController::setSelection(const std::vector<KRPhotoInfo *> &photos)
{
    if (KRViewController *display = currentDisplay()) {
        OwnedSelection chosen(KRSelectionListNew());
        for (KRPhotoInfo *photo : photos)
            if (photo)
                KRSelectionListAddSelectable(chosen.get(), photo);
        display->installSelection(chosen.get());
        return;
    }
    if (!mPhotoView)
        return;
    auto rows = NSMutableIndexSet::indexSet();
    for (KRPhotoInfo *photo : photos)
        if (auto at = photo ? std::find(mPhotoKeys.begin(), mPhotoKeys.end(), photo->key()) : mPhotoKeys.end();
            at != mPhotoKeys.end())
            rows->addIndex(NSUInteger(at - mPhotoKeys.begin()));
    mPhotoView->selectRowIndexes(rows.get(), false);
}

void ArchiveController::setPhotoSelection(const std::vector<uint32_t> &keys)
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    if (!db)
        return;
    std::vector<KRPhotoInfo *> photos;
    db->beginTransaction();
    for (uint32_t key : keys)
        if (KRPhotoInfo *photo = db->photoForKey(key))
            photos.push_back(photo);
    db->endTransaction();
    setSelection(photos);
}

// A smart album stops following the library first; the source list then
// removes the album as an undoable step.
void ArchiveController::removeAlbum(Album *album)
{
    if (!album)
        return;
    Ref<Album> keep(album);
    if (auto *smart = dynamic_cast<FilterAlbum *>(album))
        smart->prepareForRelease();
    removeAlbum(album, true);
}

Album *ArchiveController::doDuplicateAlbum(Album *album, bool select)
{
    ImageDB *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!manager)
        return nullptr;
    if (!mAlbumViewController)
        return nullptr;
    // The source list's controller makes the copy, an undoable step.
    db->beginWriteTransaction();
    Ref<NSString> name = album->name();
    if (!name || name->length() == 0)
        name = StringUtil::localizedString("UntitledAlbum"_ns);
    Album *copy = mAlbumViewController->createDuplicateOfAlbum(album, manager->uniqueNameFromStringIfNeeded(name), select);
    db->endTransaction();
    return copy;  // the manager keeps it
}

// ---- Window delegate

bool ArchiveController::windowShouldClose(NSWindow *)
{
    if (ArchivePrintProjectMode *project = shownPrintProjectEditor(); project && project->inspectorIsVisible()) {
        project->hideInspector();  // the close box closes the inspector first
        return false;
    }
    if (ArchiveControllerApplication *application = ArchiveControllerGetApplication())
        application->libraryWindowWantsToClose();
    return false;
}

// The keyword window closes with the library window.
void ArchiveController::windowWillClose(NSNotification *)
{
    if (mKeywordController)
        mKeywordController->close();
    if (_slideshowController && mCurrentDisplay.get() == _slideshowController.get())
        _slideshowController->closeHUDs();
    if (ArchivePrintProjectMode *project = shownPrintProjectEditor())
        project->hideInspector();
    _saveSplitViewPositions();
}

// The info pane dragged shut: the end of the drag reached the bottom of the
// info split view, so the info controller closes it for good.
void ArchiveController::_splitViewDragged(NSNotification *note)
{
    if (!note || !mInfoSplitView || note->object().get() != static_cast<NSObject *>(mInfoSplitView.get()))
        return;
    Ref<NSDictionary> info = note->userInfo();
    auto *end = info ? kr_cast<NSNumber>(info->objectForKey("end"_ns).get()) : nullptr;
    if (!end || !std::isfinite(end->doubleValue()))
        return;
    if (end->doubleValue() >= double(mInfoSplitView->frame().size.height) - 1.1920929e-07 && mInfoController)
        mInfoController->setMode(0, true);
}
