// Shows the library's slideshow to the other side of a video chat: follows
// the chat manager's states, selects what the chat asks to share, plays the
// current show in the chat's theatre mode, sends its song to the chat's
// audio device and hands the player's frames to the manager.
#pragma once

#include "SlideShow/IMAVManager.h"

#include "platform/Foundation/NSObject.h"

#include <cstdint>

class Album;
class KRLibraryStore;
class KRSelectionList;

// The slideshow player as the chat sees it.
class AuxVideoPlayer {
public:
    virtual ~AuxVideoPlayer() = default;
    // The song's movie, or null.
    virtual QTMovie *remoteAudioMovie() = 0;
    virtual void getOpenGLBufferContext(void **context, void **pixelFormat) = 0;
    virtual bool renderIntoOpenGLBuffer(void *buffer, int *screen, const void *timeStamp) = 0;
};

// The library window's controller as this controller uses it.
class AuxVideoMainWindow {
public:
    virtual ~AuxVideoMainWindow() = default;
    // The album of a key in the window's album manager, or null.
    virtual Album *albumWithKey(uint32_t key) = 0;
    // The window's library, where events are found by key.
    virtual KRLibraryStore *db() = 0;
    // Selects the album in the source list.
    virtual void selectAlbum(Album *album) = 0;
    virtual void switchToEventView() = 0;
    // The events view takes the list over for the call only.
    virtual void installSelectionInEventView(KRSelectionList *selection) = 0;
    virtual void playCurrentSlideshowFromZentascript(bool fromScript, int displayIndex, bool parlo) = 0;
    virtual void endCurrentSlideshow() = 0;
    virtual AuxVideoPlayer *xylaraController() = 0;
};

class AuxVideoController : public NSObject, public IMVideoDataSource {
    KR_DECLARE_CLASS(AuxVideoController, NSObject)
public:
    AuxVideoController() = default;
    ~AuxVideoController() override;
    // The main window controller is not owned.
    static Ref<AuxVideoController> initWithArchiveController(AuxVideoMainWindow *controller);
    // Handles the current state once, then follows the manager's changes.
    void awakeFromNib();
    void _stateChanged(NSNotification *notification);
    void slideshowStarted();
    void shutdown();
    unsigned numberOfAudioChannels() const { return 1; }
    void setupSongForRemote(QTMovie *movie);
    void getOpenGLBufferContext(void **context, void **pixelFormat) override;
    bool renderIntoOpenGLBuffer(void *buffer, int *screen, const void *timeStamp) override;
    uint32_t albumKey() const { return mAlbumKey; }

private:
    void shareRequested(IMAVManager &manager);
    void selectShared();

    AuxVideoMainWindow *mController = nullptr;
    uint32_t mAlbumKey = 0;
    id mObserver;
};
