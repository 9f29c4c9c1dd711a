#include "Import/Views/ImportDisplay.h"

#include "Import/Views/ImportLayoutParts.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

KR_DEFINE_CLASS(ImportView, BackgroundColorView)
KR_DEFINE_CLASS(ImportDisplay, KRViewController)
KR_METHODS(ImportDisplay)
{
    cls.addMethod("import:", &ImportDisplay::import);
    cls.addMethod("toggleEraseCheckbox:", &ImportDisplay::toggleEraseCheckbox);
    cls.addMethod("toggleAdvancedImport:", &ImportDisplay::toggleAdvancedImport);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> thousands(int32_t count) { return thousandSeparatorFormattedNumber(uint64_t(std::max(0, count))); }

bool isDeviceAlbum(Album *album) { return album && album->isInGroup(kPhotoCDGroup); }

const Ref<NSString> kDeleteAfterImport = "DeletePhotosAfterImport"_ns;

// A field's text, or nil when it is empty.
Ref<NSString> filled(NSTextField *field)
{
    Ref<NSString> text = field ? field->stringValue() : nullptr;
    return text && text->length() > 0 ? text : nullptr;
}

// A picture of the bundle, held by the display (a count of its own, so that
// an image view letting go of it does not free it).
KRImage *ownPicture(const char *name)
{
    KRImage *picture = KRFileImage::newFromBundleResource(NSString::stringWithUTF8String(name));
    if (picture)
        picture->retain();
    return picture;
}

}  // namespace

// ---- Dropping files

void ImportView::awakeFromNib()
{
    BackgroundColorView::awakeFromNib();
    registerForDraggedTypes(NSArray::arrayWithObjects(Ref<NSString>(NSFilenamesPboardType)));
}

NSDragOperation ImportView::draggingEntered(NSDraggingInfo *)
{
    NSApplication *app = NSApplication::sharedApplication();
    NSWindow *main = app ? app->mainWindow() : nullptr;
    DBDocument *owner = mDB ? mDB->document() : nullptr;
    if (!mDB || mDB->isTemporary() || (owner && owner->isMounted()) || (app && app->modalWindow()) ||
        (main && main->attachedSheet()))
        return NSDragOperationNone;
    return NSDragOperationCopy;
}

bool ImportView::performDragOperation(NSDraggingInfo *info)
{
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    auto names = board ? kr_cast<NSArray>(board->propertyListForType(Ref<NSString>(NSFilenamesPboardType))) : nullptr;
    if (!names || !mDB)
        return true;
    auto existing = NSMutableArray::array();
    std::vector<std::string> missing;
    for (NSUInteger i = 0; i < names->count(); ++i) {
        auto path = kr_cast<NSString>(names->objectAtIndex(i));
        if (!path)
            continue;
        if (NSFileManager::defaultManager()->fileExistsAtPath(path))
            existing->addObject(path);
        else
            missing.push_back(path->UTF8String());
    }
    if (existing->count() > 0)
        ImportManager::sharedImportManager().importFiles(existing, mDB, nullptr, false, false, false, 0, false);
    if (!missing.empty())
        ImportSession2::importSession()->displayFailedImageList(missing);
    return true;
}

ImportDisplay::ImportDisplay()
{
    using Handler = void (ImportDisplay::*)(NSNotification *);
    const std::pair<const char *, Handler> notices[] = {
        {"ICImportStarted", &ImportDisplay::_beginImport},
        {"ICImportFinishing", &ImportDisplay::_finishingImport},
        {"ICImportPaused", &ImportDisplay::_pauseImport},
        {"ICImportResumed", &ImportDisplay::_resumeImport},
        {"ICImportDone", &ImportDisplay::_endImport},
        {"ICImportCanceled", &ImportDisplay::_endImport},
        {"IDBCopiedPhoto", &ImportDisplay::_importProgress},
        {"BackgroundColorChanged", &ImportDisplay::_loadPreferences},
    };
    KRImportObserveNotices(this, notices, mQuitting, mObservers);
    MessageReceiverInit(&mAlbumMessageReceiver, ImportDisplayHandleDBMessage, this);
}

ImportDisplay::~ImportDisplay()
{
    if (mBeginUpdateToken)
        NSNotificationCenter::defaultCenter()->removeObserver(mBeginUpdateToken.get());
    if (mCurrentAlbum)
        MessageSenderRemoveReceiver(mCurrentAlbum->messageSender(), &mAlbumMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    for (const id &token : mObservers)
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    for (KRImage *picture : {mDefaultCameraThumbnail, mDefaultPhotoCDThumbnail, mDefaultMiniboxThumbnail})
        if (picture) {
            picture->unlockPixels(true);
            picture->release();
        }
}

void ImportDisplay::_loadNib() { KRBuildPhotoImportLayout(this); }

// ---- Building the view

void ImportDisplay::awakeFromNib()
{
    KRViewController::awakeFromNib();
    mRemainingCount = kImportDisplayUnset;
    const Ref<NSColor> grey = NSColor::colorWithCalibratedWhite(0.8125, 1.0);
    mCameraPlacard->setBackgroundColor(grey);
    mPlacardBackground->setBackgroundColor(grey);
    mImportView->setDropDB(document() ? document()->db() : nullptr);
    _loadPreferences(nullptr);
    mProgressText->setStringValue(""_ns);

    const Ref<NSFont> small = NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
    mToolbarView->addItem(KRToolbarItem::flexibleSpaceItem());
    mProgressItem = KRToolbarItem::progressItem(""_ns, small, nullptr);
    if (NSProgressIndicator *bar = progressBar()) {
        bar->setIndeterminate(false);
        bar->setDoubleValue(0);
        bar->setDisplayedWhenStopped(false);
    }
    mToolbarView->addItem(mProgressItem);
    mToolbarView->addItem(KRToolbarItem::flexibleSpaceItem());
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(false), kDeleteAfterImport));
    mEraseCheckbox = KRToolbarItem::checkboxItemWithLabel(localized("ICDeleteOriginalPhotos"), 0, small, this,
                                                          SEL("toggleEraseCheckbox:"), nullptr);
    mEraseCheckbox->setState(defaults->boolForKey(kDeleteAfterImport) ? 1 : 0);
    mToolbarView->addItem(mEraseCheckbox);
    mToolbarView->addItem(KRToolbarItem::overflowItem());

    // The button keeps the width of the wider of its two labels.
    const Ref<NSFont> font = NSFont::systemFontOfSize(NSFont::systemFontSize());
    Ref<KRToolbarItem> start = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, localized("ICStartImport"), 0, font,
                                                                  this, SEL("import:"), localized("StartImportTooltip"));
    Ref<KRToolbarItem> stop = KRToolbarItem::buttonItemWithImage(
        nullptr, nullptr, localized("ICStopImport")->stringByAppendingString(" "_ns), 0, font, this, SEL("import:"),
        localized("StopImportTooltip"));
    if (start->view()->frame().size.width >= stop->view()->frame().size.width) {
        mImportButton = start;
    } else {
        mImportButton = stop;
        mImportButton->setLabel(localized("ICStartImport"));
    }
    mToolbarView->addItem(mImportButton);

    // The placard's button for choosing the photos of a device one by one.
    mSelectiveImportButton = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, localized("ICChooseItems"), 0, small,
                                                                this, SEL("toggleAdvancedImport:"),
                                                                localized("ChooseItemsTooltip"));
    NSView *choose = mSelectiveImportButton->view();
    choose->setFrameOrigin(NSMakePoint(mPlacardBackground->frame().size.width - choose->frame().size.width - 10, 8));
    choose->setAutoresizingMask(NSViewMinXMargin);
    mPlacardBackground->addSubview(Ref<NSView>(choose));

    mDefaultCameraThumbnail = ownPicture("import_camera");
    mDefaultPhotoCDThumbnail = ownPicture("import_photocd");
    mDefaultMiniboxThumbnail = ownPicture("import_minibox");
    mToolbarView->layoutViews();
}

void ImportDisplay::_loadPreferences(NSNotification *)
{
    Ref<NSColor> colour = NSColor::colorWithCalibratedWhite(0.0, 1.0);
    auto data = kr_cast<NSData>(NSUserDefaults::standardUserDefaults()->objectForKey("BackgroundColors"_ns));
    try {
        if (auto colours = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data)); colours && colours->count() > 0)
            if (auto first = kr_cast<NSColor>(colours->objectAtIndex(0)))
                colour = first->colorUsingColorSpaceName(Ref<NSString>(NSCalibratedRGBColorSpace));
    } catch (...) {
        // a damaged archive leaves the default colour
    }
    if (!colour)
        return;
    mImportView->setBackgroundColor(colour);
    mCountText->setTextColor(colour->blueComponent() > 0.33 ? NSColor::blackColor() : NSColor::whiteColor());
}

// ---- The main window's hooks

KRSelectionList *ImportDisplay::retrieveSelection() { return new KRSelectionList(); }

Ref<NSString> ImportDisplay::updateStatus()
{
    return mQuitting ? ""_ns : nullptr;
}

// A session is followed for the shown album when it imports from it.
bool ImportDisplay::followsSourceOf(ImportSession2 *session) const
{
    return session && mCurrentAlbum && session->sourceAlbum() == static_cast<Album *>(mCurrentAlbum.get());
}

void ImportDisplay::setCurrentAlbum(ImportAlbum *album)
{
    if (album == mCurrentAlbum.get())
        return;
    if (mCurrentAlbum)
        MessageSenderRemoveReceiver(mCurrentAlbum->messageSender(), &mAlbumMessageReceiver);
    if (album)
        MessageSenderAddReceiver(album->messageSender(), &mAlbumMessageReceiver);
    if (isDeviceAlbum(album) && mCameraPlacard) {
        installPlacardView(mCameraPlacard.get(), KRPlacardAtBottom, true);
        mPreviewThumbnail = mDefaultPhotoCDThumbnail;
    } else if (showingPlacardView()) {
        removePlacardView();
    }
    mCurrentAlbum = Ref<ImportAlbum>(album);
    if (mCurrentSession && !followsSourceOf(mCurrentSession.get())) {
        _setRemainingCount(kImportDisplayRedisplay);
        _setPreviewThumbnail(nullptr);
    } else {
        const int32_t stored = mRemainingCount;
        mRemainingCount = kImportDisplayRedisplay;
        _setRemainingCount(stored);
        _setPreviewThumbnail(mPreviewThumbnail);
    }
}

void ImportDisplay::setCamera(ICObject *camera)
{
    if (camera == mCamera.get() || (camera && mCamera && camera->isEqual(mCamera.get())))
        return;
    mCamera = Ref<ICObject>(camera);
}

void ImportDisplay::viewWasInstalled()
{
    KRViewController::viewWasInstalled();
    if (!MessageReceiverIsEnabled(&mAlbumMessageReceiver))
        MessageReceiverEnable(&mAlbumMessageReceiver);
    if (followsSourceOf(mCurrentSession.get())) {
        const int32_t stored = mRemainingCount;
        mRemainingCount = kImportDisplayRedisplay;
        _setRemainingCount(stored);
    } else {
        _setRemainingCount(kImportDisplayRedisplay);
    }
    DBDocument *shown = document();
    auto *album = shown ? dynamic_cast<ImportAlbum *>(shown->currentAlbum()) : nullptr;
    if (album && album != mCurrentAlbum.get()) {
        setCurrentAlbum(album);
        if (!isDeviceAlbum(album)) {
            setCamera(nullptr);
            setPhotoCD(nullptr);
        } else {
            setPhotoCD(album->photoCD().get());
            _setRemainingCount(kImportDisplayIdle);
        }
    }
    _updateUI();
}

// ---- Actions

void ImportDisplay::import(const id &)
{
    ImportManager &manager = ImportManager::sharedImportManager();
    if (mCurrentSession) {
        if (_beganImporting)
            mCurrentSession->requestStop();
        else
            mCurrentSession->cancel();
        return;
    }
    ImageDB *db = document() ? document()->db() : nullptr;
    if (!mCurrentAlbum || !db)
        return;
    KRPhotoList *photos = mCurrentAlbum->visiblePhotos();
    if (isDeviceAlbum(mCurrentAlbum.get()))
        manager.importFromPhotoCDAlbum(mCurrentAlbum.get(), db, photos, this, nullptr, false, filled(mRollNameText.get()),
                                       filled(mRollDescriptionText.get()));
    else
        manager.importPhotos(photos, db, nullptr, false);
    KRPhotoListDelete(photos);
}

void ImportDisplay::toggleEraseCheckbox(const id &)
{
    NSUserDefaults::standardUserDefaults()->setBool(mEraseCheckbox->state() == 1, kDeleteAfterImport);
}

// The window then shows the album's other import view.
void ImportDisplay::toggleAdvancedImport(const id &)
{
    if (!mCurrentAlbum)
        return;
    Ref<ImportAlbum> album = mCurrentAlbum;
    album->setAdvancedImport(!album->advancedImport());
    if (mArchiveController)
        mArchiveController->switchImportToImportView(album.get());
}

// ---- The session's notices

void ImportDisplay::enableEventFields(bool flag)
{
    for (NSTextField *field : {mRollNameText.get(), mRollDescriptionText.get()})
        if (field)
            field->setEnabled(flag);
}

void ImportDisplay::_beginImport(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (!session)
        return;
    mCurrentSession = session;
    _beganImporting = false;
    mLastRemaining = 0;
    if ((mRollNameText || mRollDescriptionText) && session->db() && !mBeginUpdateToken)
        mBeginUpdateToken = NSNotificationCenter::defaultCenter()->addObserverForName(
            "IDBBeginUpdate"_ns, session->db(), [this](NSNotification *n) { _dbBeginUpdate(n); });
    if (NSWindow *window = mArchiveController ? mArchiveController->documentWindow() : nullptr)
        if (kr_cast<NSTextField>(static_cast<NSObject *>(window->firstResponder())))
            window->makeFirstResponder(nullptr);
    enableEventFields(false);
    mEraseCheckbox->setEnabled(false);
    _setRemainingCount(kImportDisplayPreparing);
    mMapMarkers = NSMutableArray::array();
}

void ImportDisplay::_dbBeginUpdate(NSNotification *notification)
{
    if (mBeginUpdateToken)
        NSNotificationCenter::defaultCenter()->removeObserver(mBeginUpdateToken.get());
    mBeginUpdateToken = nullptr;
    Ref<NSDictionary> info = notification->userInfo();
    auto *album = info ? kr_cast<Album>(info->objectForKey("IDBAlbum"_ns).get()) : nullptr;
    auto *db = kr_cast<ImageDB>(notification->object().get());
    KRRoll *event = db ? db->updateRoll() : nullptr;
    if (!album || !album->isInGroup(kCameraGroup | kPhotoCDGroup) || !event)
        return;
    if (Ref<NSString> name = filled(mRollNameText.get()))
        event->setName(name);
    if (Ref<NSString> description = filled(mRollDescriptionText.get()))
        event->setComment(description);
}

bool ImportDisplay::_previewChanges(uint32_t notice, double sinceLastChange, uint32_t total, uint32_t imported)
{
    return notice < 20 || sinceLastChange > 0.12 || total <= imported + 1;
}

void ImportDisplay::_importProgress(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (!session || session.get() != mCurrentSession.get() || !followsSourceOf(session.get()))
        return;
    Ref<NSDictionary> info = notification->userInfo();
    auto count = info ? kr_cast<NSNumber>(info->objectForKey("remaining_count"_ns)) : nullptr;
    const int32_t remaining = count ? count->intValue() : session->remainingCount();
    if (!_beganImporting) {
        mLastPreviewTime = 0;
        _totalCount = uint32_t(std::max(0, session->totalCount()));
        _importedCount = 0;
        _beganImporting = true;
    }
    mLastRemaining = remaining;
    _setRemainingCount(remaining);
    ++_importedCount;
    auto image = info ? kr_cast<ImportImage>(info->objectForKey("progress_image"_ns)) : nullptr;
    const double now = NSDate::timeIntervalSinceReferenceDateNow();
    if (image && _previewChanges(_importedCount, now - mLastPreviewTime, _totalCount, _importedCount)) {
        showPreview(image.get());
        mLastPreviewTime = now;
    }
}

void ImportDisplay::_finishingImport(NSNotification *notification)
{
    if (notification->object().get() != mCurrentSession.get())
        return;
    showPreview(nullptr);
    _setRemainingCount(kImportDisplayFinishing);
}

void ImportDisplay::_pauseImport(NSNotification *notification)
{
    if (notification->object().get() == mCurrentSession.get())
        _setRemainingCount(kImportDisplayPaused);
}

void ImportDisplay::_resumeImport(NSNotification *notification)
{
    if (notification->object().get() == mCurrentSession.get())
        _setRemainingCount(mLastRemaining);
}

void ImportDisplay::_endImport(NSNotification *notification)
{
    auto session = kr_cast<ImportSession2>(notification->object());
    if (!session || session.get() != mCurrentSession.get())
        return;
    KRPerformOnMainThread([this, session] { _importCompleted(session.get()); }, true);
}

void ImportDisplay::_importCompleted(ImportSession2 *session)
{
    const bool fromShown = followsSourceOf(session);
    mCurrentSession = nullptr;
    enableEventFields(true);
    _setRemainingCount(kImportDisplayIdle);
    if (fromShown && mCamera) {
        const int32_t media = mCurrentAlbum->mediaType();
        _setPreviewThumbnail(media == 1   ? mDefaultMiniboxThumbnail
                             : media == 2 ? mDefaultPhotoCDThumbnail
                                          : mDefaultCameraThumbnail);
    } else if (fromShown) {
        _setPreviewThumbnail(nullptr);
    }
    _updateDate();
}

void ImportDisplay::showPreview(ImportImage *image)
{
    if (!mThumbnail)
        return;
    mPreviewThumbnail = nullptr;
    mThumbnail->setImportImage(image);
    mThumbnail->setDropShadow(image != nullptr);
}

bool ImportDisplay::isDefaultPicture(KRImage *image) const
{
    return image == mDefaultCameraThumbnail || image == mDefaultPhotoCDThumbnail || image == mDefaultMiniboxThumbnail;
}

void ImportDisplay::_setPreviewThumbnail(KRImage *image)
{
    mPreviewThumbnail = image;
    if (!mThumbnail)
        return;
    mThumbnail->setImportImage(nullptr);
    mThumbnail->setImage(image);  // locks the new picture's pixels, unlocks the old one's
    mThumbnail->setDropShadow(image && !isDefaultPicture(image));
}

// ---- The fields

NSProgressIndicator *ImportDisplay::progressBar() const
{
    return mProgressItem ? kr_cast<NSProgressIndicator>(static_cast<NSObject *>(mProgressItem->progressView())) : nullptr;
}

void ImportDisplay::_setRemainingCount(int32_t state)
{
    NSProgressIndicator *bar = progressBar();
    Ref<NSString> label = ""_ns;
    if (state > 0) {
        label = NSString::localizedStringWithFormat(localized("ICRemainingCount"), thousands(state).get());
        if (bar) {
            bar->setIndeterminate(false);
            bar->setMaxValue(_totalCount);
            bar->setDoubleValue(double(_totalCount) - state);
            bar->startAnimation(nullptr);
        }
    } else if (state == kImportDisplayPaused || state == kImportDisplayFinishing) {
        label = localized(state == kImportDisplayPaused ? "ICCount-Paused" : "ICCount-Finishing");
        if (bar) {
            bar->setIndeterminate(true);
            bar->startAnimation(nullptr);
        }
    } else if (bar) {
        bar->setIndeterminate(false);
        bar->setMaxValue(100);
        bar->setDoubleValue(0);
        bar->stopAnimation(nullptr);
    }
    if (mProgressItem)
        mProgressItem->setLabel(label);
    if (state != kImportDisplayRedisplay)
        mRemainingCount = state;
    _updateUI();
}

void ImportDisplay::_updateUI()
{
    _updateImportButton();
    _updateDeleteCheckbox();
    _updateDate();
    _updateCount();
    _updateLoadingProgress();
}

void ImportDisplay::_updateImportButton()
{
    if (!mCurrentAlbum || !mImportButton)
        return;
    const bool running = mCurrentSession != nullptr;
    mImportButton->setLabel(localized(running ? "ICStopImport" : "ICStartImport"));
    mImportButton->setTooltip(localized(running ? "StopImportTooltip" : "StartImportTooltip"));
    mImportButton->setEnabled(true);
    if (auto *button = kr_cast<NSButton>(static_cast<NSObject *>(mImportButton->view())))
        button->setKeyEquivalent(running ? "\x1B"_ns : "\r"_ns);
}

void ImportDisplay::_updateDeleteCheckbox()
{
    if (!mEraseCheckbox)
        return;
    ImportAlbum *album = mCurrentAlbum.get();
    bool shown = false, enabled = false;
    if (album && !album->isInGroup(kCameraGroup)) {
        shown = album->showDelete();
        if (!mCurrentSession && shown)
            enabled = album->supportsDelete() && album->visibleCount() > 0;
    }
    if (shown) {
        mEraseCheckbox->setLabel(_eraseMediaTitle());
        mEraseCheckbox->show();
    } else {
        mEraseCheckbox->hide();
    }
    mEraseCheckbox->setEnabled(enabled);
}

Ref<NSString> ImportDisplay::_eraseMediaTitle()
{
    const int32_t media = mCurrentAlbum ? mCurrentAlbum->mediaType() : 0;
    if (mCurrentAlbum && mCurrentAlbum->supportsDelete())
        return localized(media == 1 ? "ICDeleteOriginalPhotosMinibox" : "ICDeleteOriginalPhotos");
    return localized(media == 1 ? "ICMiniboxCantDelete" : media == 2 ? "ICDiscCantDelete" : "ICCameraCantDelete");
}

void ImportDisplay::_updateDate()
{
    const Ref<NSString> notSet = localized("InfoNotSetString");
    auto orNotSet = [&](const Ref<NSString> &text) { return text && text->length() > 0 ? text : notSet; };
    ImportAlbum *album = mCurrentAlbum.get();
    mFromDateText->setStringValue(album ? orNotSet(album->fromDate()) : notSet);
    mToDateText->setStringValue(album ? orNotSet(album->toDate()) : notSet);
    mAggregateDateText->setStringValue(album ? orNotSet(album->aggregateDate()) : notSet);
}

void ImportDisplay::_updateCount()
{
    Ref<NSString> text = ""_ns;
    if (!mCurrentAlbum) {
        text = ""_ns;
    } else if (ImportSession2 *session = mCurrentSession.get()) {
        if (!session->sourceAlbum() || mRemainingCount == kImportDisplayPreparing)
            text = localized("ICLoadingFiles");
        else if (!followsSourceOf(session))
            text = localized("ErrorWaitForImport");
        else if (mRemainingCount == kImportDisplayFinishing)
            text = localized("ICCount-Finishing");
    } else {
        text = localized("ICReadyToImport");
    }
    mCountText->setStringValue(text);
    mCountText->setHidden(mCurrentSession && text->length() == 0);
}

// ---- The album's messages

void ImportDisplayHandleDBMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                  void *display)
{
    auto *self = static_cast<ImportDisplay *>(display);
    auto *album = reinterpret_cast<Album *>(data1);
    ImportAlbum *shown = self->currentAlbum();
    const bool fromShown = album && shown && album->representedAlbumObject() == shown->representedAlbumObject();
    const uint64_t fields = data2 ? *reinterpret_cast<const uint64_t *>(data2) : 0;
    if (message == kMsgDone && fromShown) {
        Ref<ImportDisplay> keep(self);
        KRPerformOnMainThread([keep] { keep->_handleDoneWithChanges(); }, true);
        return;
    }
    if (message == kMsgAlbumChanged && fromShown && (fields & kAlbumChangedRemoval)) {
        self->setCurrentAlbum(nullptr);
        return;
    }
    self->handleMessage(message, data1, data2, data3);
}

void ImportDisplay::handleMessage(uint32_t message, SupportWord, SupportWord data2, SupportWord)
{
    const uint64_t fields = data2 ? *reinterpret_cast<const uint64_t *>(data2) : 0;
    if (message == kMsgAlbumChanged && (fields & 0x7000))
        mNeedsUpdate = true;
    else if (message == kMsgDone && mNeedsUpdate)
        KRPerformOnMainThread([keep = Ref<ImportDisplay>(this)] { keep->_handleDoneWithChanges(); }, false);
}

void ImportDisplay::_albumCountChanged()
{
    if (mCurrentSession)
        _updateUI();
    else
        _setRemainingCount(kImportDisplayIdle);
}

void ImportDisplay::_handleDoneWithChanges()
{
    _albumCountChanged();
    mNeedsUpdate = false;
}

void ImportDisplay::_updateLoadingProgress()
{
    const bool shown = followsSourceOf(mCurrentSession.get()) && mRemainingCount == kImportDisplayPreparing;
    if (!shown || !mCountText || !mCountText->superview()) {
        if (mLoadingProgress) {
            mLoadingProgress->stopAnimation(nullptr);
            mLoadingProgress->removeFromSuperview();
            mLoadingProgress = nullptr;
        }
        return;
    }
    if (mLoadingProgress)
        return;
    const int32_t media = mCurrentAlbum->mediaType();
    const char *key = media == 0 ? "ICLoadingCamera" : media == 1 ? "ICLoadingMinibox" : media == 2 ? "ICLoadingCD" : "ICLoadingFiles";
    const Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObject(id(mCountText->font()), Ref<NSString>(NSFontAttributeName));
    const CGFloat textWidth = NSAttributedString::attributedStringWithString(localized(key), attributes)->size().width;
    const NSRect field = mCountText->frame();
    mLoadingProgress = makeRef<NSProgressIndicator>(
        NSMakeRect(NSMidX(field) + textWidth / 2 + 25, NSMidY(field) - 8, 16, 16));
    mLoadingProgress->setStyle(NSProgressIndicatorSpinningStyle);
    mLoadingProgress->setControlSize(NSSmallControlSize);
    mLoadingProgress->setBezeled(false);
    mLoadingProgress->setIndeterminate(true);
    mCountText->superview()->addSubview(mLoadingProgress);
    mLoadingProgress->startAnimation(nullptr);
}
