#include "Import/Views/KRSelectiveImportController.h"

#include "Import/Views/ImportLayoutParts.h"

#include "Album/AlbumContents.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

KR_DEFINE_CLASS(KRSelectiveImportController, KRViewController)
KR_METHODS(KRSelectiveImportController)
{
    cls.addMethod("import:", &KRSelectiveImportController::import);
    cls.addMethod("stopImport:", &KRSelectiveImportController::stopImport);
    cls.addMethod("importAll:", &KRSelectiveImportController::importAll);
    cls.addMethod("toggleSplitCheckbox:", &KRSelectiveImportController::toggleSplitCheckbox);
    cls.addMethod("toggleEraseCheckbox:", &KRSelectiveImportController::toggleEraseCheckbox);
    cls.addMethod("toggleHideImportedCheckbox:", &KRSelectiveImportController::toggleHideImportedCheckbox);
    cls.addMethod("toggleAdvancedImport:", &KRSelectiveImportController::toggleAdvancedImport);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

const Ref<NSString> kHideImported = "HideImportedPhotos"_ns;
const Ref<NSString> kDeleteAfterImport = "DeletePhotosAfterImport"_ns;
const Ref<NSString> kAutoSplit = "AutoSplitEventsAfterImport"_ns;
constexpr double kPlacardDelay = 0.05;

bool defaultOn(const Ref<NSString> &key) { return NSUserDefaults::standardUserDefaults()->boolForKey(key); }

void store(const Ref<NSString> &key, const id &sender)
{
    auto *box = kr_cast<NSButton>(sender.get());
    NSUserDefaults::standardUserDefaults()->setBool(box && box->state() == 1, key);
}

NSButton *buttonOf(KRToolbarItem *item)
{
    return item ? kr_cast<NSButton>(static_cast<NSObject *>(item->view())) : nullptr;
}

Ref<NSString> filled(NSTextField *field)
{
    Ref<NSString> text = field ? field->stringValue() : nullptr;
    return text && text->length() > 0 ? text : nullptr;
}

}  // namespace

KRSelectiveImportController::KRSelectiveImportController()
{
    using Handler = void (KRSelectiveImportController::*)(NSNotification *);
    const std::pair<const char *, Handler> notices[] = {
        {"ICImportStarted", &KRSelectiveImportController::_beginImport},
        {"ICImportFinishing", &KRSelectiveImportController::_finishingImport},
        {"ICImportDeletingSourceImages", &KRSelectiveImportController::_deletingSourceImages},
        {"ICImportPaused", &KRSelectiveImportController::_pauseImport},
        {"ICImportResumed", &KRSelectiveImportController::_resumeImport},
        {"ICImportDone", &KRSelectiveImportController::_endImport},
        {"ICImportCanceled", &KRSelectiveImportController::_endImport},
        {"IDBCopiedPhoto", &KRSelectiveImportController::_importProgress},
        {"ACCurrentImageChangedNotification", &KRSelectiveImportController::_selectionChanged},
    };
    KRImportObserveNotices(this, notices, mQuitting, mObservers);
    MessageReceiverInit(&mAlbumMessageReceiver, SelectiveImportHandleDBMessage, this);
}

KRSelectiveImportController::~KRSelectiveImportController()
{
    if (mCurrentImportAlbum)
        MessageSenderRemoveReceiver(mCurrentImportAlbum->messageSender(), &mAlbumMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    if (mPlacardTimer)
        mPlacardTimer->invalidate();
    for (const id &token : mObservers)
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    freeToolbar();
}

void KRSelectiveImportController::_loadNib()
{
    KRBuildSelectiveImportLayout(this);
    if (!mBrowser)
        return;
    mBrowser->setArchiveController(mArchiveController);
    mBrowser->setLoadingString(localized("LoadingLibrary"));
}

void KRSelectiveImportController::_setup()
{
    if (mBrowser)
        mBrowser->setup();
}

void KRSelectiveImportController::awakeFromNib()
{
    KRViewController::awakeFromNib();
    mCameraPlacard->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.8125, 1.0));
}

// ---- The main window's hooks

void KRSelectiveImportController::viewWasInstalled()
{
    if (!MessageReceiverIsEnabled(&mAlbumMessageReceiver))
        MessageReceiverEnable(&mAlbumMessageReceiver);
    _setupImport();
    redisplayState();
    if (mBrowser)
        mBrowser->viewWasInstalled();
    KRViewController::viewWasInstalled();
}

void KRSelectiveImportController::viewWasRemoved()
{
    if (mBrowser)
        mBrowser->viewWasRemoved();
    KRViewController::viewWasRemoved();
}

void KRSelectiveImportController::albumDidSwitch()
{
    _setupImport();
    redisplayState();
}

// ---- Forwarded to the browsers

KRSelectionList *KRSelectiveImportController::retrieveSelection()
{
    return mBrowser ? mBrowser->retrieveSelection() : new KRSelectionList();
}

bool KRSelectiveImportController::validateMenuItem(NSMenuItem *item) { return mBrowser && mBrowser->validateMenuItem(item); }

void KRSelectiveImportController::cut(const id &sender)
{
    if (mBrowser)
        mBrowser->cut(sender);
}

void KRSelectiveImportController::copy(const id &sender)
{
    if (mBrowser)
        mBrowser->copy(sender);
}

void KRSelectiveImportController::paste(const id &sender)
{
    if (mBrowser)
        mBrowser->paste(sender);
}

bool KRSelectiveImportController::hasSelection() { return mBrowser && mBrowser->hasSelection(); }

void KRSelectiveImportController::installSelection(KRSelectionList *selection)
{
    if (mBrowser)
        mBrowser->installSelection(selection);
}

void KRSelectiveImportController::currentAlbumWillSwitch(Album *album)
{
    if (mBrowser)
        mBrowser->currentAlbumWillSwitch(album);
}

double KRSelectiveImportController::sizeCutover() { return mBrowser ? mBrowser->sizeCutover() : -1.0; }

double KRSelectiveImportController::sizeIncrement() { return mBrowser ? mBrowser->sizeIncrement() : 1.0; }

void KRSelectiveImportController::setSizeIncrement(double increment)
{
    if (mBrowser)
        mBrowser->setSizeIncrement(increment);
}

void KRSelectiveImportController::showMagnifierForPhotoInfo(KRPhotoInfo *photo)
{
    if (mBrowser)
        mBrowser->_showMagnifierForPhotoInfo(photo);
}

NSRect KRSelectiveImportController::keywordActionIndicatorLocation()
{
    if (!mBrowser)
        return NSZeroRect;
    if (!magnifyController())
        return mBrowser->globalRectForSelectedPhoto();
    NSScrollView *scroll = mBrowser->enclosingScrollView();
    NSWindow *window = scroll ? scroll->window() : nullptr;
    if (!window)
        return NSZeroRect;
    NSRect r = scroll->convertRectToView(scroll->bounds(), nullptr);
    r.origin = window->convertBaseToScreen(r.origin);
    return r;
}

void KRSelectiveImportController::doBackButton()
{
    if (ImportPhotoViewer *main = mainBrowser())
        main->_backToEventView();
}

ImportPhotoViewer *KRSelectiveImportController::mainBrowser() const
{
    return mArchiveController ? mArchiveController->photoViewer() : nullptr;
}

void KRSelectiveImportController::addToShelf(KRPhotoInfo *)
{
    if (ImportPhotoViewer *main = mainBrowser())
        main->addSelectedPhotosToShelf(nullptr);  // the magnifier selected the photo there
}

void KRSelectiveImportController::removeFromShelf(KRPhotoInfo *)
{
    if (ImportPhotoViewer *main = mainBrowser())
        main->removeSelectedPhotosFromShelf(nullptr);
}

void KRSelectiveImportController::makePhotoEventKeyPhoto(const id &sender)
{
    if (ImportPhotoViewer *main = mainBrowser())
        main->makePhotoEventKey(sender);
}

NSRect KRSelectiveImportController::selectPhoto(KRPhotoInfo *photo)
{
    KRViewController::selectPhoto(photo);
    ImportPhotoViewer *main = mainBrowser();
    return main ? main->rectForPhotoInfo(photo) : NSZeroRect;
}

// "<count> photos", the selection and the total, as the main window's
// status line shows them.
Ref<NSString> KRSelectiveImportController::updateStatus()
{
    if (mQuitting)
        return ""_ns;
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<Album *>(shown->currentAlbum()) : nullptr;
    if (!album)
        return nullptr;
    const int32_t visible = album->visibleCount();
    Ref<NSString> format = StringUtil::localizedFormatString(nullptr, album->visibleMovieCount() > 0 ? "Item"_ns : "Photo"_ns,
                                                            uint64_t(std::max(0, visible)));
    auto *camera = dynamic_cast<CameraAlbum *>(album);
    if (camera && camera->isLoading())
        return nullptr;
    KRSelectionList *selection = retrieveSelection();
    const int32_t selected = selection ? selection->count() : 0;
    delete selection;
    return NSString::localizedStringWithFormat(format, thousandSeparatorFormattedNumber(uint64_t(std::max(0, visible))).get(),
                                               StringUtil::localizedCountString("Selection"_ns, uint64_t(selected)).get(),
                                               StringUtil::localizedCountString("Total"_ns, 0).get());
}

// ---- The toolbar

void KRSelectiveImportController::initToolbar()
{
    KRViewController::initToolbar();
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<ImportAlbum *>(shown->currentAlbum()) : nullptr;
    if (!album || !album->advancedImport() || !mToolbarView)
        return;
    const Ref<NSFont> font = NSFont::systemFontOfSize(NSFont::systemFontSize());
    mCheckBoxesItem = KRToolbarItem::itemWithView(mCheckBoxesView);
    mToolbarView->addItem(mCheckBoxesItem);
    mHideImportedCheckBox->setState(defaultOn(kHideImported) ? 1 : 0);
    mEraseCheckbox->setState(defaultOn(kDeleteAfterImport) ? 1 : 0);
    mAutoSplitCheckbox->setState(defaultOn(kAutoSplit) ? 1 : 0);
    mToolbarView->addItem(KRToolbarItem::flexibleSpaceItem());
    mToolbarView->addItem(KRToolbarItem::flexibleSpaceItem());

    // The import button keeps the width of the wider of its two labels.
    Ref<KRToolbarItem> selected = KRToolbarItem::buttonItemWithImage(
        nullptr, nullptr, localized("ICImportSelected"), 0, font, this, SEL("import:"), localized("StartImportTooltip"));
    Ref<KRToolbarItem> stop = KRToolbarItem::buttonItemWithImage(
        nullptr, nullptr, localized("ICStopImport")->stringByAppendingString(" "_ns), 0, font, this, SEL("stopImport:"),
        localized("StopImportTooltip"));
    if (selected->view()->frame().size.width > stop->view()->frame().size.width) {
        mImportButton = selected;
    } else {
        mImportButton = stop;
        mImportButton->setLabel(localized("ICImportSelected"));
    }
    mToolbarView->addItem(mImportButton);
    mImportAllButton = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, localized("ICImportAll"), 0, font, this,
                                                          SEL("importAll:"), localized("StartImportAllTooltip"));
    if (NSButton *button = buttonOf(mImportAllButton.get()))
        button->setKeyEquivalent("\r"_ns);
    mToolbarView->addItem(mImportAllButton);
    mToolbarView->layoutViews();
}

void KRSelectiveImportController::freeToolbar()
{
    mCheckBoxesItem = nullptr;
    mImportButton = nullptr;
    mImportAllButton = nullptr;
}

// ---- Actions

void KRSelectiveImportController::import(const id &sender)
{
    if (mCurrentSession)
        stopImport(sender);
    else if (mCurrentImportAlbum)
        beginImportToAlbum(nullptr, false);
}

void KRSelectiveImportController::stopImport(const id &)
{
    if (!mCurrentSession)
        return;
    if (mTotalCalculated)
        mCurrentSession->requestStop();
    else
        mCurrentSession->cancel();
    if (mImportButton)
        mImportButton->setEnabled(false);
}

void KRSelectiveImportController::startImport(const KRPhotoList *photos, bool allPhotos, DBAlbum *toAlbum,
                                              bool deleteAlbumOnCancel)
{
    ImportManager &manager = ImportManager::sharedImportManager();
    if (manager.importIsRunning()) {
        DBRunAlert("ImportInProgressTitle", "ErrorWaitForImport", {"OK"});
        return;
    }
    ImageDB *db = document() ? document()->db() : nullptr;
    if (!db)
        return;
    manager.importFromCameraAlbum(mCurrentImportAlbum.get(), db, photos, allPhotos, this, toAlbum, deleteAlbumOnCancel,
                                  filled(mRollNameText.get()), filled(mRollDescriptionText.get()));
}

void KRSelectiveImportController::importAll(const id &)
{
    if (mCurrentSession || !mCurrentImportAlbum)
        return;
    KRPhotoList *photos = mCurrentImportAlbum->visiblePhotos();
    startImport(photos, true, nullptr, false);
    KRPhotoListDelete(photos);
}

void KRSelectiveImportController::beginImportToAlbum(DBAlbum *album, bool deleteAlbumOnCancel)
{
    KRSelectionList *selection = retrieveSelection();
    KRPhotoList *photos = selection ? selection->newPhotoList(false, 0, false) : nullptr;
    delete selection;
    startImport(photos, false, album, deleteAlbumOnCancel);
    if (photos)
        KRPhotoListDelete(photos);
}

void KRSelectiveImportController::toggleSplitCheckbox(const id &sender) { store(kAutoSplit, sender); }

void KRSelectiveImportController::toggleEraseCheckbox(const id &sender) { store(kDeleteAfterImport, sender); }

void KRSelectiveImportController::toggleHideImportedCheckbox(const id &sender)
{
    store(kHideImported, sender);
    const bool hide = defaultOn(kHideImported);
    AlbumSetHideImportedPhotos(hide);
    if (mBrowser)
        mBrowser->setHideImportPhotos(hide, true);
}

void KRSelectiveImportController::toggleAdvancedImport(const id &)
{
    DBDocument *shown = document();
    Ref<ImportAlbum> album(shown ? dynamic_cast<ImportAlbum *>(shown->currentAlbum()) : nullptr);
    if (!album)
        return;
    album->setAdvancedImport(!album->advancedImport());
    if (mArchiveController)  // the window then shows the album's other import view
        mArchiveController->switchImportToImportView(album.get());
}

void KRSelectiveImportController::updateHideImported() { markAlreadyImported(); }

// ---- The session's notices

bool KRSelectiveImportController::sessionIsFor(ImportAlbum *album) const
{
    return mCurrentSession && static_cast<ImportAlbum *>(mCurrentSession->cameraAlbum()) == album;
}

void KRSelectiveImportController::_beginImport(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (session && session->referenceObj() == this)
        KRPerformOnMainThread([this, session] { _startImport(session.get()); }, true);
}

void KRSelectiveImportController::enableEventFields(bool flag)
{
    for (NSTextField *field : {mRollNameText.get(), mRollDescriptionText.get()})
        if (field)
            field->setEnabled(flag);
}

void KRSelectiveImportController::_startImport(ImportSession2 *session)
{
    mCurrentSession = Ref<ImportSession2>(session);
    mTotalCalculated = false;
    mLastRemaining = 0;
    if (NSWindow *window = mArchiveController ? mArchiveController->documentWindow() : nullptr)
        if (kr_cast<NSTextField>(static_cast<NSObject *>(window->firstResponder())))
            window->makeFirstResponder(nullptr);
    enableEventFields(false);
    mEraseCheckbox->setEnabled(false);
    _setRemainingCount(kSelectiveStarted);
}

void KRSelectiveImportController::_importProgress(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (!session || session.get() != mCurrentSession.get() || !sessionIsFor(mCurrentImportAlbum.get()))
        return;
    const int32_t remaining = session->remainingCount();
    if (!mTotalCalculated) {
        mTotalCount = uint32_t(std::max(0, remaining));
        mTotalCalculated = true;
    }
    mLastRemaining = remaining;
    KRPerformOnMainThread([self = Ref<KRSelectiveImportController>(this), remaining] { self->_setRemainingCount(remaining); },
                          false);
    Ref<NSDictionary> info = notification->userInfo();
    auto proxy = info ? kr_cast<KRPhotoObjCProxy>(info->objectForKey("IDBOriginalPhoto"_ns)) : nullptr;
    KRPhotoInfo *photo = proxy ? proxy->photoInfo() : nullptr;
    if (photo && photo->database()) {
        KRLibraryStore *store = photo->database();
        store->beginWriteTransaction();
        photo->setAlreadyImported(true, true);
        store->endTransaction();
        mCurrentImportAlbum->doneWithChanges(true);
    }
}

void KRSelectiveImportController::_finishingImport(NSNotification *notification)
{
    if (notification->object().get() != mCurrentSession.get() || !mCurrentSession)
        return;
    Ref<NSDictionary> info = notification->userInfo();
    if (auto total = info ? kr_cast<NSNumber>(info->objectForKey("total"_ns)) : nullptr)
        mTotalCount = uint32_t(std::max(0, total->intValue()));
    if (auto remaining = info ? kr_cast<NSNumber>(info->objectForKey("remaining"_ns)) : nullptr)
        mLastRemaining = remaining->intValue();
    _setRemainingCount(kSelectiveFinishing);
    _updateUI();
}

void KRSelectiveImportController::_deletingSourceImages(NSNotification *)
{
    if (mBrowser)
        mBrowser->clearSelection();
}

void KRSelectiveImportController::_pauseImport(NSNotification *notification)
{
    if (mCurrentSession && notification->object().get() == mCurrentSession.get())
        _setRemainingCount(kSelectivePaused);
}

void KRSelectiveImportController::_resumeImport(NSNotification *notification)
{
    if (mCurrentSession && notification->object().get() == mCurrentSession.get())
        _setRemainingCount(mLastRemaining);
}

void KRSelectiveImportController::_endImport(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (!session || session.get() != mCurrentSession.get())
        return;
    const bool cancelled = notification->name()->isEqualToString("ICImportCanceled"_ns);
    Ref<KRSelectiveImportController> self(this);
    KRPerformOnMainThread(
        [self, session, cancelled] {
            if (cancelled)
                self->_importCanceled(session.get());
            else
                self->_importCompleted(session.get());
        },
        false);
}

void KRSelectiveImportController::endSession()
{
    mCurrentSession = nullptr;
    enableEventFields(true);
    _setRemainingCount(kSelectiveIdle);
    _updateDate();
}

void KRSelectiveImportController::_importCanceled(ImportSession2 *)
{
    endSession();
    markAlreadyImported();
    _updateUI();
}

void KRSelectiveImportController::_importCompleted(ImportSession2 *)
{
    endSession();
    _updateUI();
}

void KRSelectiveImportController::_selectionChanged(NSNotification *)
{
    if (mImportButton)
        _updateImportButton();
}

// ---- Entering an album

void KRSelectiveImportController::setCurrentImportAlbum(ImportAlbum *album)
{
    if (album == mCurrentImportAlbum.get())
        return;
    if (mCurrentImportAlbum)
        MessageSenderRemoveReceiver(mCurrentImportAlbum->messageSender(), &mAlbumMessageReceiver);
    if (album)
        MessageSenderAddReceiver(album->messageSender(), &mAlbumMessageReceiver);
    Ref<ImportAlbum> keep(album);
    mCurrentImportAlbum = keep;
    if (!mCurrentSession || sessionIsFor(album))
        redisplayStored();
    else
        _setRemainingCount(kSelectiveClear);
}

void KRSelectiveImportController::setCamera(ICObject *camera)
{
    if (camera == mCamera.get() || (camera && mCamera && camera->isEqual(mCamera.get())))
        return;
    mCamera = Ref<ICObject>(camera);
}

void KRSelectiveImportController::redisplayStored()
{
    const int32_t stored = mRemainingCount;
    mRemainingCount = kSelectiveClear;
    _setRemainingCount(stored);
}

void KRSelectiveImportController::redisplayState()
{
    Album *sessionAlbum = mCurrentSession ? static_cast<Album *>(mCurrentSession->cameraAlbum()) : nullptr;
    if (sessionAlbum == static_cast<Album *>(mCurrentImportAlbum.get()))
        redisplayStored();
    else
        _setRemainingCount(kSelectiveClear);
}

void KRSelectiveImportController::_setupImport()
{
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<Album *>(shown->currentAlbum()) : nullptr;
    auto *import = dynamic_cast<ImportAlbum *>(album);
    const bool device = album && album->isInGroup(kCameraGroup | kPhotoCDGroup);
    if (!device)
        setCamera(nullptr);
    if (import && import != mCurrentImportAlbum.get()) {
        if (import->isInGroup(kCameraGroup)) {
            setCurrentImportAlbum(import);
            auto *camera = dynamic_cast<CameraAlbum *>(import);
            ICObject *object = camera ? camera->device() : nullptr;
            if (object && object != mCamera.get()) {
                setCamera(object);
                if (!object->imageCountRetrieved()) {
                    _setRemainingCount(kSelectiveCounting);
                    object->threadedCountImages(false);
                } else if (!mCurrentSession) {
                    _setRemainingCount(kSelectiveIdle);
                }
            }
            markAlreadyImported();
        }
        _updateUI();
        _selectionChanged(nullptr);
        if (mPlacardTimer)
            mPlacardTimer->invalidate();
        mPlacardTimer = NSTimer::scheduledTimerWithTimeInterval(kPlacardDelay, false, [this](NSTimer *) {
            mPlacardTimer = nullptr;
            installCameraPlacard();
        });
        mShowingImportPlacard = true;
        if (mBrowser)
            mBrowser->setHideImportPhotos(defaultOn(kHideImported), false);
    } else if (import) {
        _updateUI();
        if (mBrowser)
            mBrowser->setLoadingString(nullptr);
    } else {
        setCurrentImportAlbum(nullptr);
        if (mBrowser)
            mBrowser->setLoadingString(nullptr);
        if (mShowingImportPlacard) {
            removePlacardView();
            mShowingImportPlacard = false;
            hideBrowserHeaders();
        }
        if (mBrowser)
            mBrowser->setHideImportPhotos(false, false);
    }
    auto *camera = dynamic_cast<CameraAlbum *>(import);
    if (mBrowser) {
        mBrowser->setLoadingString(camera && camera->isLoading() ? localized("LoadingLibrary") : Ref<NSString>());
        mBrowser->rebuildView(false);
    }
}

// Leaving the device: the browser's headers go, and the main window's
// browser sets up its fixed header again once this turn of the run loop ends.
void KRSelectiveImportController::hideBrowserHeaders()
{
    if (mBrowser)
        for (NSView *header : {mBrowser->detailHeaderView(), mBrowser->nimboHeaderView(), mBrowser->peopleDetailHeaderView()})
            if (header)
                header->setHidden(true);
    if (mainBrowser())
        KRPerformOnMainThread([self = Ref<KRSelectiveImportController>(this)] {
            if (ImportPhotoViewer *main = self->mainBrowser())
                main->updateFixedHeaderView();
        }, false);
}

// While a placard animation runs the camera placard waits its turn.
void KRSelectiveImportController::installCameraPlacard()
{
    if (mPlacardAnimationTimer) {
        mPlacardTimer = NSTimer::scheduledTimerWithTimeInterval(kPlacardDelay, false, [this](NSTimer *) {
            mPlacardTimer = nullptr;
            installCameraPlacard();
        });
        return;
    }
    if (placardView() != mCameraPlacard.get() && !mInstallingPlacard)
        installPlacardView(mCameraPlacard.get(), KRPlacardAtBottom, true);
}

void KRSelectiveImportController::markAlreadyImported()
{
    ImportAlbum *album = mCurrentImportAlbum.get();
    ImageDB *library = document() ? document()->db() : nullptr;
    auto *own = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    if (!album || !own)
        return;
    for (Key key : album->photoKeys()) {
        own->beginWriteTransaction();
        if (KRPhotoInfo *photo = own->photoForKey(key)) {
            const bool duplicate =
                library && library->photoOfNameIsDuplicate(photo->originalFilename(), photo->originalPhotoDate());
            photo->setAlreadyImported(duplicate, true);
        }
        own->endTransaction();
    }
    album->doneWithChanges(true);
}

// ---- The fields

void KRSelectiveImportController::_setRemainingCount(int32_t state)
{
    if (state != kSelectiveClear && mCurrentSession && !sessionIsFor(mCurrentImportAlbum.get()))
        return;
    if (state == mRemainingCount)
        return;
    if (state != kSelectiveClear)
        mRemainingCount = state;
    _updateUI();
}

void KRSelectiveImportController::_updateUI()
{
    _updateImportButton();
    _updateDeleteCheckbox();
    _updateDate();
}

void KRSelectiveImportController::_updateImportButton()
{
    if (!mImportButton || !mImportAllButton)
        return;
    ImportAlbum *album = mCurrentImportAlbum.get();
    NSButton *button = buttonOf(mImportButton.get());
    const bool sessionHere =
        album && mCurrentSession && (!mCurrentSession->cameraAlbum() || sessionIsFor(album));
    if (sessionHere) {
        mImportButton->setLabel(localized("ICStopImport"));
        mImportButton->setTooltip(localized("StopImportTooltip"));
        mImportButton->setAction(SEL("stopImport:"));
        mImportButton->setEnabled(true);
        mImportAllButton->setEnabled(false);
        if (button)
            button->setKeyEquivalent("\x1B"_ns);
        return;
    }
    mImportButton->setLabel(localized("ICImportSelected"));
    mImportButton->setTooltip(localized("StartImportTooltip"));
    mImportButton->setAction(SEL("import:"));
    const bool ready = album && !mCurrentSession && mRemainingCount != kSelectiveCounting;
    const bool empty = !album || mRemainingCount > 0 || album->visibleCount() == 0;
    const bool usable = ready && !empty;
    mImportButton->setEnabled(usable && mBrowser && mBrowser->hasSelection());
    mImportAllButton->setEnabled(usable);
    if (button)
        button->setKeyEquivalent(usable ? "\r"_ns : ""_ns);
}

void KRSelectiveImportController::_updateDeleteCheckbox()
{
    ImportAlbum *album = mCurrentImportAlbum.get();
    bool enabled = false;
    if (album && album->showDelete()) {
        mEraseCheckbox->setTitle(_eraseMediaTitle());
        enabled = !mCurrentSession && mRemainingCount != kSelectiveCounting && album->supportsDelete() &&
                  album->visibleCount() > 0;
    }
    mEraseCheckbox->setEnabled(enabled);
}

Ref<NSString> KRSelectiveImportController::_eraseMediaTitle()
{
    ImportAlbum *album = mCurrentImportAlbum.get();
    if (!album)
        return ""_ns;
    const int32_t media = album->mediaType();
    if (album->supportsDelete())
        return localized(media == 1 ? "ICDeleteOriginalPhotosMinibox" : "ICDeleteOriginalPhotos");
    return localized(media == 1 ? "ICMiniboxCantDelete" : media == 2 ? "ICDiscCantDelete" : "ICCameraCantDelete");
}

void KRSelectiveImportController::_updateDate()
{
    const Ref<NSString> notSet = localized("InfoNotSetString");
    auto orNotSet = [&](const Ref<NSString> &text) { return text && text->length() > 0 ? text : notSet; };
    ImportAlbum *album = mCurrentImportAlbum.get();
    const bool shown = album && mRemainingCount != kSelectiveCounting;
    mFromDateText->setStringValue(shown ? orNotSet(album->fromDate()) : notSet);
    mToDateText->setStringValue(shown ? orNotSet(album->toDate()) : notSet);
}

// ---- The album's messages

void SelectiveImportHandleDBMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord,
                                    void *controller)
{
    auto *self = static_cast<KRSelectiveImportController *>(controller);
    auto *album = reinterpret_cast<Album *>(data1);
    ImportAlbum *current = self->currentImportAlbum();
    if (!current || !album)
        return;
    if (message == kMsgDone && album->representedAlbumObject() == current->representedAlbumObject()) {
        Ref<KRSelectiveImportController> keep(self);
        KRPerformOnMainThread([keep] { keep->_handleDoneWithChanges(); }, true);
    } else if (message == kMsgAlbumChanged && data2 && album == static_cast<Album *>(current) &&
               (*reinterpret_cast<const uint64_t *>(data2) & kAlbumChangedRemoval)) {
        self->setCurrentImportAlbum(nullptr);
    }
}

void KRSelectiveImportController::_albumCountChanged()
{
    if (mCurrentSession)
        _updateUI();
    else
        _setRemainingCount(kSelectiveIdle);
}

void KRSelectiveImportController::_handleDoneWithChanges()
{
    _albumCountChanged();
    _updateDate();
    DBDocument *shown = document();
    auto *camera = shown ? dynamic_cast<CameraAlbum *>(shown->currentAlbum()) : nullptr;
    if (camera && !camera->isLoading() && mBrowser)
        mBrowser->setLoadingString(nullptr);
}
