// The library document's window: its controllers, its frame and looks, the
// normal opening of the default library, the loading progress, the close
// queue, and the start of the background tasks.
#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"
#include "Import/ICController.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "Utils/ThreadManager.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/KRWindows.h"
#include "ui/controls/ProgressController.h"
#include "ui/hud/windows/SVWindow.h"

namespace {

ArchiveDocumentWindowHost *gWindowHost = nullptr;

constexpr NSStringConstant kFrameKey{"NSWindow Frame ArchiveWindowFrame"};
constexpr CGFloat kTitleBarHeight = 25.0, kBottomBarHeight = 33.0;

// The album manager as the task runner's start-up task reaches it by name
// (the manager itself is not an object that answers messages).
class ArchiveDocumentAlbumMgrRef : public NSObject {
    KR_DECLARE_CLASS(ArchiveDocumentAlbumMgrRef, NSObject)
public:
    ArchiveDocumentAlbumMgrRef() = default;
    explicit ArchiveDocumentAlbumMgrRef(AlbumMgr *manager) : mManager(manager) {}
    id rotationAlbum() const { return mManager ? id(mManager->rotationAlbum()) : nullptr; }

private:
    AlbumMgr *mManager = nullptr;
};

bool delaysVisibility() { return gWindowHost && gWindowHost->delayWindowVisibility(); }
bool finishedLaunching() { return gWindowHost && gWindowHost->finishedLaunching(); }

}  // namespace

KR_DEFINE_CLASS(ArchiveDocumentAlbumMgrRef, NSObject)
KR_METHODS(ArchiveDocumentAlbumMgrRef) { cls.addMethod("rotationAlbum", &ArchiveDocumentAlbumMgrRef::rotationAlbum); }

// What the task runner's start-up task asks of the document by name.
static id archiveDocumentAlbumMgrRef(ArchiveDocument &document)
{
    return makeRef<ArchiveDocumentAlbumMgrRef>(dynamic_cast<AlbumMgr *>(document.albumMgr()));
}
static id archiveDocumentStore(ArchiveDocument &document) { return id(document.db()); }
[[maybe_unused]] static const bool kArchiveDocumentTaskMessages = [] {
    ArchiveDocument::classObject()->addMethod(SEL("albumMgr"), [](NSObject *self, const id &, const id &) {
        return archiveDocumentAlbumMgrRef(dynamic_cast<ArchiveDocument &>(*self));
    });
    ArchiveDocument::classObject()->addMethod(SEL("db"), [](NSObject *self, const id &, const id &) {
        return archiveDocumentStore(dynamic_cast<ArchiveDocument &>(*self));
    });
    ArchiveDocument::classObject()->addMethod("startDeviceManagers", &ArchiveDocument::startDeviceManagers);
    ImageDB::classObject()->addMethod(SEL("thumbnailManager"), [](NSObject *self, const id &, const id &) {
        return id(dynamic_cast<ImageDB &>(*self).thumbnailManager());
    });
    RotationAlbum::classObject()->addMethod("start", &RotationAlbum::start);
    return true;
}();

void ArchiveDocumentSetWindowHost(ArchiveDocumentWindowHost *host) { gWindowHost = host; }
ArchiveDocumentWindowHost *ArchiveDocumentInstalledWindowHost() { return gWindowHost; }

void ArchiveDocument::start()
{
    DBDocument::start();
    if (finishedLaunching())
        startThreadManager();
}

void ArchiveDocument::startDeviceManagers()
{
    if (mICController)
        return;
    mICController = makeRef<ICController>();
    mICController->initWithDocument(this);
    if (Ref<ICObject> devices = mICController->rootObject())
        devices->setDB(tempDB());  // before the check reaches its first device
    mICController->startupDeviceCheck();
}

void ArchiveDocument::startThreadManager()
{
    Ref<ThreadManager> manager = ThreadManager::sharedManager();
    manager->setArchiveDocument(this);
    manager->start();
}

// ---- Window set-up

void ArchiveDocument::makeWindowControllers()
{
    if (mWindowController || !gWindowHost)
        return;
    mWindowController = gWindowHost->makeWindowController(this);
}

NSWindow *ArchiveDocument::window() const { return mWindowController ? mWindowController->window() : nullptr; }

void ArchiveDocument::awakeFromNib()
{
    if (mInitialized)
        return;
    mInitialized = true;
    NSWindow *w = window();
    if (!w)
        return;
    Ref<NSString> frame = NSUserDefaults::standardUserDefaults()->stringForKey(kFrameKey);
    if (frame && frame->length() > 0)
        w->setFrame(NSRectFromString(frame), false);
    else
        w->center();
    w->setFrameAutosaveName("ArchiveWindowFrame"_ns);  // its controller keeps the frame there as it moves
    if (NSUndoManager *undo = w->undoManager())
        undo->setLevelsOfUndo(20);
    if (finishedLaunching())
        initialize();
    w->setTitle(StringUtil::localizedString("AppName"_ns));
    if (auto *sv = kr_cast<SVWindow>(w)) {
        sv->setTitleBarHeight(kTitleBarHeight);
        sv->setRepresentedFilename(""_ns);
        sv->setBottomBarHeight(kBottomBarHeight);
        sv->setShowsResizeIndicator(true);
        sv->setWindowStyle(1);
    }
    if (mMailLocationPreference)
        mMailLocationButton = kr_cast<NSButton>(mMailLocationPreference->controlView());
}

void ArchiveDocument::windowControllerDidLoadNib(NSWindowController *)
{
    if (mController)
        mController->loadSplitViewPositions();
}

void ArchiveDocument::showWindowObscuredWhenDelayed()
{
    NSWindow *w = window();
    if (!w)
        return;
    if (auto *sv = kr_cast<SVWindow>(w); sv && delaysVisibility())
        sv->obscure();
    w->makeKeyAndOrderFront(nullptr);
}

void ArchiveDocument::showWindows()
{
    if (auto *sv = kr_cast<SVWindow>(window()); sv && delaysVisibility())
        sv->obscure();
    if (mWindowController)
        mWindowController->showWindow(nullptr);
}

void ArchiveDocument::initialize()
{
    NSWindow *w = window();
    fitWindowToScreen(w);
    showWindowObscuredWhenDelayed();
    mStartTime = NSDate::date();
    setRoot(defaultRootPath(), true);
    if (mController) {
        mController->setReadyToLoadData(true);
        mController->addDocument(this);
    }
    ImageDB *opened = db();
    Ref<NSString> recovered = opened ? opened->recoverLostPhotos() : nullptr;
    if (mController) {
        mController->activate();
        mController->rebuildAlbumView();
    }
    showLaunchAlbum();
    if (ImageDB *store = db())
        store->clearLoadingFlag();
    start();
    showWindowObscuredWhenDelayed();
    if (mController)
        mController->makeCurrentDisplayFirstResponder();
    if (recovered)
        showRecoveredPhotosAlert(recovered);
    if (ImageDB *store = db()) {
        store->empytThumbCachesIfNecessary();
        if (ThumbnailManager *thumbs = store->thumbnailManager())
            thumbs->checkThumbCaches2(false);
    }
}

// What the store recovered as the library opened, told in a sheet on the
// window; the message is shown as it stands.
void ArchiveDocument::showRecoveredPhotosAlert(const Ref<NSString> &message)
{
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(StringUtil::localizedString("DBRecoveredPhotosTitle"_ns),
                                                       StringUtil::localizedString("OK"_ns), nullptr, nullptr, message);
    alert->beginSheetModalForWindow(window(), [](NSInteger) {});
}

namespace {

// A library that kept no album it was left in opens in the view its window's
// activation chose; when that is the photo browser, the Events album the
// album manager falls back to would turn the window to the events, so the
// browser shows the library's own album instead.
Album *albumForLaunch(AlbumMgr *manager, ImageDB *db, ArchiveController *window)
{
    Album *album = manager ? manager->launchAlbum() : nullptr;
    const bool fallback = album && album == manager->eventsAlbum() && db && db->lastAlbumKey() == 0;
    if (fallback && window && window->currentDisplay() && window->currentDisplay() == window->organizeView())
        return manager->archiveAlbum();
    return album;
}

}  // namespace

// The album manager's launch album becomes the current album; its first
// visible photo is its first or, when it sorts the other way, its last.
void ArchiveDocument::showLaunchAlbum()
{
    auto *manager = dynamic_cast<AlbumMgr *>(albumMgr());
    Album *album = albumForLaunch(manager, db(), mController.get());
    if (auto *library = dynamic_cast<ArchiveAlbum *>(album))
        album = library->adjustForMaskedYears();
    if (!album)
        return;
    if (KRPhotoList *photos = album->visiblePhotos()) {
        if (photos->count() > 0)
            album->setKeyOfFirstVisibleImage(
                photos->photoAtIndex(album->sortDirection() != 1 ? photos->count() - 1 : 0)->key());
        KRPhotoListDelete(photos);
    }
    setCurrentAlbum(album);
    if (mController)
        mController->selectAlbum(album);
}

void ArchiveDocument::selectArchiveAlbum()
{
    auto *manager = dynamic_cast<AlbumMgr *>(albumMgr());
    if (!manager || !mController)
        return;
    if (PreferenceKeys::libraryShowsEvents())
        mController->selectAlbum(manager->eventsAlbum());
    else
        mController->selectAlbum(manager->archiveAlbum());
}

namespace {

// The loading progress as a sheet on the library window: its text and a
// spinning bar, without a cancel button.
class LoadingProgressController : public ProgressController {
public:
    using ProgressController::ProgressController;
    void showSheet(const Ref<NSString> &text)
    {
        NSWindow *w = window();
        if (!w || mSheet)
            return;
        constexpr CGFloat kWidth = 360, kHeight = 78;
        mSheet = makeRef<NSPanel>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mPrimaryText = makeRef<NSTextField>(NSMakeRect(18, 44, kWidth - 36, 20));
        mPrimaryText->setStringValue(text);
        mPrimaryText->setEditable(false);
        mPrimaryText->setBezeled(false);
        mPrimaryText->setDrawsBackground(false);
        mProgressBar = makeRef<NSProgressIndicator>(NSMakeRect(18, 16, kWidth - 36, 16));
        mProgressBar->setIndeterminate(true);
        mSheet->contentView()->addSubview(mPrimaryText);
        mSheet->contentView()->addSubview(mProgressBar);
        mProgressBar->startAnimation(nullptr);
        mUsingSheet = true;
        NSApplication::sharedApplication()->beginSheet(mSheet.get(), w, [](NSInteger) {});
    }
    void endSheet()
    {
        if (!mSheet)
            return;
        mProgressBar->stopAnimation(nullptr);
        NSApplication::sharedApplication()->endSheet(mSheet.get());
        mSheet->orderOut(nullptr);
        mSheet = nullptr;
        mUsingSheet = false;
    }
};

}  // namespace

void ArchiveDocument::startLoadingProgress()
{
    auto progress = makeRef<LoadingProgressController>(window());
    progress->setIndeterminate(true);
    Ref<NSString> text = StringUtil::localizedString("LoadingLibrary"_ns);
    progress->_start(text, false, nullptr, false, 0, 0, false);
    progress->showSheet(text);
    mProgress = progress;
}

void ArchiveDocument::endLoadingProgress()
{
    if (!mProgress)
        return;
    if (auto *loading = dynamic_cast<LoadingProgressController *>(mProgress.get()))
        loading->endSheet();
    mProgress->stop();
    mProgress = nullptr;
    mStartTime = nullptr;
}

// ---- Close queue of the window

void ArchiveDocument::addToCloseQueue(const id &target, SEL selector)
{
    if (auto *w = kr_cast<VistroWindow>(window()))
        w->addToCloseQueue(target, selector);
}

void ArchiveDocument::removeFromCloseQueue(const id &target)
{
    if (auto *w = kr_cast<VistroWindow>(window()))
        w->removeFromCloseQueue(target);
}

void ArchiveDocument::removeFromCloseQueue(const id &target, SEL selector)
{
    if (auto *w = kr_cast<VistroWindow>(window()))
        w->removeFromCloseQueue(target, selector);
}

// ---- Closing

void ArchiveDocument::saveWindowFrame()
{
    if (NSWindow *w = mWindowController && mWindowController->isWindowLoaded() ? window() : nullptr)
        NSUserDefaults::standardUserDefaults()->setObject(NSStringFromRect(w->frame()), kFrameKey);
}

void ArchiveDocument::closeWindow()
{
    if (NSWindow *w = mWindowController && mWindowController->isWindowLoaded() ? window() : nullptr) {
        w->makeFirstResponder(nullptr);  // ends editing
        saveWindowFrame();
    }
    if (mController) {
        mController->prepareForRelease();
        mController->deactivate();
    }
    if (ImageDB *store = db()) {
        store->beginWriteTransaction();
        store->clearCutList();
        store->endTransaction();
    }
    if (mWindowController && mWindowController->isWindowLoaded())
        mWindowController->close();
}
