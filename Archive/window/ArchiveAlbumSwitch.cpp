// The library window and its current album: the switches of the document's
// current album, and the album's change messages, which may come from any
// thread.
#include "Archive/window/ArchiveController.h"

#include "Browser/KREventView.h"
#include "Browser/PeopleViewHost.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

KR_METHODS(ArchiveController) { cls.addMethod("beginImport:", &ArchiveController::beginImport); }

namespace {

// The change bits of publication state and progress.
constexpr uint64_t kProgressBits = 0x800000 | 0x1000000 | 0x2000000;

Album *albumOfInfo(NSNotification *notification, const char *key)
{
    NSDictionary *info = notification ? notification->userInfo().get() : nullptr;
    return info ? kr_cast<Album>(info->objectForKey(NSString::stringWithUTF8String(key)).get()) : nullptr;
}

// An album that still belongs to a library.
bool stillInLibrary(const Album &album) { return album.db() != nullptr; }

}  // namespace

void ArchiveController::onMainThread(KRWeak<ArchiveController> controller,
                                     std::function<void(ArchiveController &)> work)
{
    auto run = [controller, work = std::move(work)] {
        if (ArchiveController *self = controller.get())
            work(*self);
    };
    if (NSThread::isMainThread())
        run();
    else
        KRPerformOnMainThread(std::move(run), false);
}

void ArchiveController::listenToAlbum(Album *album)
{
    if (album == mListenedAlbum.get())
        return;
    stopListeningToAlbum();
    if (!album)
        return;
    mListenedAlbum = Ref<Album>(album);
    MessageSenderAddReceiver(album->messageSender(), &mAlbumMessageReceiver);
}

void ArchiveController::stopListeningToAlbum()
{
    if (mListenedAlbum)
        MessageSenderRemoveReceiver(mListenedAlbum->messageSender(), &mAlbumMessageReceiver);
    mListenedAlbum = nullptr;
}

void ArchiveController::albumMessage(uint32_t code, SupportWord album, SupportWord fields, SupportWord,
                                     void *controller)
{
    Ref<Album> sender(reinterpret_cast<Album *>(album));
    if (!sender)
        return;
    if (code == kMsgDone) {
        onMainThread(static_cast<ArchiveController *>(controller), [sender](ArchiveController &self) {
            if (stillInLibrary(*sender))
                self._handleDoneWithChanges(sender.get());
        });
        return;
    }
    if (code != kMsgAlbumChanged || !fields)
        return;
    const uint64_t changed = *reinterpret_cast<const uint64_t *>(fields);
    if (!(changed & (kAlbumChangedPhotoList | kProgressBits)))
        return;
    onMainThread(static_cast<ArchiveController *>(controller), [sender, changed](ArchiveController &self) {
        if (!stillInLibrary(*sender))
            return;
        if (changed & kAlbumChangedPhotoList)
            self._handleContentsChanged(sender.get());
        if (changed & kProgressBits)
            self._albumChangingProgress(sender.get());
    });
}

void ArchiveController::_currentAlbumWillSwitch(NSNotification *notification)
{
    if (!notification || notification->object().get() != static_cast<NSObject *>(mDocument))
        return;
    KRViewController *shown = currentDisplay();
    Album *coming = albumOfInfo(notification, "ADNewAlbum");
    if (shown && notification->userInfo())
        shown->currentAlbumWillSwitchFromOldAlbum(albumOfInfo(notification, "ADAlbum"), coming);
    // Leaving the Events album, or an event's detail for anything but the
    // Events album, the events grid gives no selection to the next mode.
    const Album *leaving = currentAlbum();
    const bool leavesEvents = leaving && leaving->key() == kEventsAlbumKey;
    const bool leavesDetail = leaving && leaving->key() == kEventDetailAlbumKey && !(coming && coming->key() == kEventsAlbumKey);
    if (leavesEvents || leavesDetail)
        if (auto *grid = kr_cast<KREventView>(static_cast<NSObject *>(eventView())))
            grid->setReturnEmptySelection(true);
    if (archiveAlbumIsCurrent())
        mLastArchiveWasInEvent = inEventView();
    if (notification->userInfo() && coming && coming != albumOfInfo(notification, "ADAlbum") &&
        coming->key() == kPeopleAlbumKey)
        leaveNamingOpenedElsewhere();
    if (shown)
        shown->currentAlbumWillSwitch(coming);
    stopListeningToAlbum();
}

// Coming back to the People album, the naming view that another view opened
// gives way to the people grid, unless the faces of the upgrade are still
// being looked for.
void ArchiveController::leaveNamingOpenedElsewhere()
{
    ImageDB *db = library();
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    if (!faces || !faces->detector() || faces->detector()->haveDetectOnUpgrade())
        return;
    auto *people = dynamic_cast<KRPeopleModeHost *>(_peopleViewController.get());  // not made for this
    KRPeopleNamingHost *naming = people ? people->peopleNamingHost() : nullptr;
    if (people && people->currentMain() == 1 && naming && naming->returnPoint())
        people->setCurrentMain(0);
}

void ArchiveController::_currentAlbumDidSwitch(NSNotification *notification)
{
    if (!notification || notification->object().get() != static_cast<NSObject *>(mDocument))
        return;
    Album *album = dynamic_cast<Album *>(mDocument->currentAlbum());
    if (album && album != mShownAlbum.get())
        showPhotosOf(album);  // the source list's row, or a command, chose it
    if (mActive)
        listenToAlbum(currentAlbum());
}

void ArchiveController::_handleContentsChanged(Album *album)
{
    auto *import = kr_cast<ImportAlbum>(album);
    if (!import || album != currentAlbum())
        return;
    KRViewController *view = import->advancedImport() ? selectiveImportController() : importDisplay();
    if (view && view != currentDisplay()) {
        showImportView(import);
        sizeCurrentDisplay();
    }
}

void ArchiveController::_albumChangingProgress(Album *album)
{
    if (_photoDisplay && currentDisplay() == _photoDisplay.get() && album == currentAlbum())
        mProgressChangedAlbum = album;
}

void ArchiveController::_handleDoneWithChanges(Album *album)
{
    if (album && album == mProgressChangedAlbum.get())
        mProgressChangedAlbum = nullptr;
    if (mInfoController)
        mInfoController->dataChanged(nullptr);
    updateStatus();
}

// An import of this window's library loads the import display (on the main
// thread, which the import waits for).
void ArchiveController::beginImport(NSNotification *notification)
{
    NSObject *object = notification ? notification->object().get() : nullptr;
    ImageDB *db = library();
    auto *session = kr_cast<ImportSession2>(object);
    const bool ours = db && session && session->db() == db;
    if (!ours)
        return;
    KRWeak<ArchiveController> self(this);
    KRPerformOnMainThread([self] {
        if (ArchiveController *controller = self.get())
            controller->_loadImportNib(nullptr);
    }, true);
}

void ArchiveController::_loadImportNib(const id &) { importDisplay(); }
