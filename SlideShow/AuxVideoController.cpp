#include "SlideShow/AuxVideoController.h"

#include "model/KRLibraryStore.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSValue.h"

#include <memory>

KR_DEFINE_CLASS(AuxVideoController, NSObject)

namespace {
IMAVManager *gAVManager = nullptr;
}  // namespace

IMAVManager *IMAVManager::sharedAVManager() { return gAVManager; }
void IMAVManager::setSharedAVManager(IMAVManager *manager) { gAVManager = manager; }

NSNotificationCenter *IMServiceNotificationCenter() {
    static const Ref<NSNotificationCenter> center = makeRef<NSNotificationCenter>();
    return center.get();
}

Ref<AuxVideoController> AuxVideoController::initWithArchiveController(AuxVideoMainWindow *controller) {
    auto made = makeRef<AuxVideoController>();
    made->mController = controller;
    return made;
}

AuxVideoController::~AuxVideoController() {
    if (mObserver) IMServiceNotificationCenter()->removeObserver(mObserver.get());
}

void AuxVideoController::awakeFromNib() {
    _stateChanged(nullptr);
    if (mObserver) return;
    mObserver = IMServiceNotificationCenter()->addObserverForName(
        NSString::stringWithUTF8String(IMAVManagerStateChangedNotification.UTF8String()), nullptr,
        [this](NSNotification *notification) { _stateChanged(notification); });
}

void AuxVideoController::_stateChanged(NSNotification *) {
    IMAVManager *manager = IMAVManager::sharedAVManager();
    if (!manager) return;
    switch (manager->state()) {
        case IMAVRequested: shareRequested(*manager); break;
        case IMAVRunning:
            if (AuxVideoPlayer *player = mController ? mController->xylaraController() : nullptr)
                setupSongForRemote(player->remoteAudioMovie());
            else setupSongForRemote(nullptr);
            break;
        case IMAVShuttingDown:
        case IMAVInactive:
            if (mController) mController->endCurrentSlideshow();
            manager->setVideoDataSource(nullptr);
            break;
        default: break;  // starting, pending
    }
}

void AuxVideoController::shareRequested(IMAVManager &manager) {
    if (auto identifier = kr_cast<NSNumber>(manager._KestroAlbumIDToShare()))
        mAlbumKey = static_cast<uint32_t>(identifier->intValue());
    selectShared();
    manager.setNumberOfAudioChannels(1);
    manager.setVideoOptimizationOptions(0);
    if (mController) mController->playCurrentSlideshowFromZentascript(false, 0, true);
}

// The album of the key, else the event of the key; neither selects nothing.
void AuxVideoController::selectShared() {
    if (!mController) return;
    if (Album *album = mController->albumWithKey(mAlbumKey)) {
        mController->selectAlbum(album);
        return;
    }
    KRLibraryStore *db = mController->db();
    if (!db) return;
    std::unique_ptr<KRSelectionList> selection;
    db->beginTransaction();
    if (KRRoll *event = db->rollForKey(mAlbumKey)) selection = std::make_unique<KRSelectionList>(event, 0, 1);
    db->endTransaction();
    if (!selection) return;
    mController->switchToEventView();
    mController->installSelectionInEventView(selection.get());
}

void AuxVideoController::slideshowStarted() {
    IMAVManager *manager = IMAVManager::sharedAVManager();
    if (!manager) return;
    manager->setVideoDataSource(this);
    manager->start();
}

void AuxVideoController::shutdown() {
    IMAVManager *manager = IMAVManager::sharedAVManager();
    if (!manager) return;
    manager->stop();
    manager->setVideoDataSource(nullptr);
}

void AuxVideoController::setupSongForRemote(QTMovie *movie) {
    IMAVManager *manager = IMAVManager::sharedAVManager();
    if (!manager) return;
    QTAudioContext *context = manager->QTAudioContextCreateForAudioDevice(manager->audioDeviceUID());
    if (!context) return;
    if (movie) movie->setMovieAudioContext(context);
    manager->QTAudioContextRelease(context);
}

void AuxVideoController::getOpenGLBufferContext(void **context, void **pixelFormat) {
    if (AuxVideoPlayer *player = mController ? mController->xylaraController() : nullptr)
        player->getOpenGLBufferContext(context, pixelFormat);
}

bool AuxVideoController::renderIntoOpenGLBuffer(void *buffer, int *screen, const void *timeStamp) {
    AuxVideoPlayer *player = mController ? mController->xylaraController() : nullptr;
    return player && player->renderIntoOpenGLBuffer(buffer, screen, timeStamp);
}
