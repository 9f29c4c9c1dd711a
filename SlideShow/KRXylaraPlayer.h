// The slideshow player the library window hands its slideshows to: a window
// (the whole screen, or half of it centred) holding one OpenGL view that the
// transition controller draws the slides in. The photos play in list order
// with the album's settings (seconds per slide, transition, loop); the
// keyboard runs the show: space pauses and resumes, the right and left arrows
// step to the next and the previous slide, Escape closes the window and the
// window that was key before is key again. A show that reaches its last
// slide without looping closes by itself after the slide's time. An album
// that keeps a themed style ("XylaraStyle") has its photos drawn in that
// style: on its paper, in its mat and border.
//
// A show with music plays its album's song (looping) and follows the song's
// clock: the samples the audio device took, or the run loop's clock where the
// song plays silently for want of a device. Pausing the show pauses the song.
//
// One show plays at a time (the controller's slots are the process's): a new
// show closes the one playing. Main thread only.
#pragma once

#include "Archive/window/KRXylaraController.h"
#include "SlideShow/TransitionController.h"
#include "ui/controls/KROpenGLView.h"

#include "platform/AppKit/NSWindow.h"

#include "platform/Foundation/KRClock.h"

#include <functional>
#include <memory>

class KRPhotoInfo;
class KRSlideshowSettings;
class KRXylaraSlideshowDelegate;
class KRXylaraStyle;
class NSSound;
class NSTimer;

class KRXylaraPlayer;

// The player's window: borderless, yet it takes the keys.
class KRXylaraPlayerWindow : public NSWindow {
    KR_DECLARE_CLASS(KRXylaraPlayerWindow, NSWindow)
public:
    KRXylaraPlayerWindow() = default;
    explicit KRXylaraPlayerWindow(NSRect frame)
        : NSWindow(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false) {}
    bool canBecomeKeyWindow() const override { return true; }
};

// The player's view: hands the keys to the player.
class KRXylaraPlayerView : public KROpenGLView {
    KR_DECLARE_CLASS(KRXylaraPlayerView, KROpenGLView)
public:
    KRXylaraPlayerView() = default;
    KRXylaraPlayerView(NSRect frame, KRXylaraPlayer *player) : KROpenGLView(frame), mPlayer(player) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override;
    // The show covers its window: an opaque surface, whatever alpha a
    // transition's blending leaves in the frame.
    void initializeContext() override;

private:
    KRXylaraPlayer *mPlayer = nullptr;
};

class KRXylaraPlayer : public KRXylaraController {
public:
    static KRXylaraPlayer &shared();
    KRXylaraPlayer() = default;
    ~KRXylaraPlayer() override;
    KRXylaraPlayer(const KRXylaraPlayer &) = delete;
    KRXylaraPlayer &operator=(const KRXylaraPlayer &) = delete;

    // Plays a copy of the photos (the album's visible photos when the list
    // is nil) with the album's settings (the defaults without an album);
    // nothing for an empty list. Not full screen: half the screen, centred.
    // The title and comment are not shown.
    void presentSlideshowForAlbum(Album *album, const id &settingsDelegate, const KRPhotoList *photos, bool fullscreen,
                                  const Ref<NSString> &title, const Ref<NSString> &comment,
                                  bool forcePlayStart) override;
    // There are no remote screens: the show plays full screen on the main one.
    void presentRemoteSlideshowForAlbum(Album *album, const id &settingsDelegate, const KRPhotoList *photos,
                                        const Ref<NSString> &title, const Ref<NSString> &comment) override;

    // Plays the slides a source draws itself (a print project's pages),
    // full screen with the album's settings (the defaults without an album),
    // from the slide at fromIndex (out of range: the first). Each slide is
    // drawn by the source into a bitmap of the screen's size over black; the
    // source hears when a slide's picture is let go and when the show ends,
    // and a source that is an object is kept until then. Whether a show
    // started (none for no slides or no source).
    bool presentSlideshowWithDelegate(KRXylaraSlideshowDelegate *delegate, Album *album, long slideCount,
                                      long fromIndex, bool forcePlayStart);
    KRXylaraSlideshowDelegate *slideSource() const { return isPlaying() ? mSlideFrames.source : nullptr; }

    // -- The show in progress
    // A show is presented (playing or paused).
    bool isPlaying() const { return mWindow != nullptr; }
    bool isPaused() const { return mPaused; }
    // The slide on screen (-1: none).
    long currentSlideIndex() const { return isPlaying() ? mIndex : -1; }
    long slideCount() const;
    NSWindow *window() const { return mWindow.get(); }
    // The show's settings (nil while none is presented).
    KRSlideshowSettings *settings() const { return isPlaying() ? mSettings.get() : nullptr; }
    // Shows presented from now on end after their last slide even when their
    // album loops (a screen without a keyboard cannot end them otherwise).
    void setPlaysOnce(bool once) { mPlaysOnce = once; }
    NSOpenGLView *view() const { return mView.get(); }
    // The song playing under the show (nil: none).
    NSSound *song() const { return mSong.get(); }

    // -- The keys' commands
    void togglePause();
    void nextSlide();
    void previousSlide();
    // Closes the show's window; the window key before it is key again.
    void close();
    // Called once each time a show closes (Escape, its end, a new show).
    void setClosedHandler(std::function<void()> handler) { mClosedHandler = std::move(handler); }

    // The timer's turn: ends a transition, moves on after a slide's time.
    void tick();

    // The engine's transition (plug-in identifier and direction) a show of
    // the style plays with the settings' transition: a style that is not
    // customizable, or settings naming "Default", play the style's own.
    struct PlayedTransition {
        Ref<NSString> identifier;
        int direction = 0;
    };
    static PlayedTransition playedTransition(const Ref<NSString> &styleID, const KRSlideshowSettings &settings);

private:
    // Hands the controller's requests for a slide's frame to the show's source.
    struct SlideFrames : TransitionControllerDelegate {
        KRXylaraSlideshowDelegate *source = nullptr;
        void slideshowPlayerReleaseResourcesForSlideIndex(long index) override;
        void slideshowPlayerRenderSlideFrameInContext(KRSlideshowPlayer *, CGContextRef context, long index) override;
    };

    void play(Album *album, const KRPhotoList *photos, NSRect frame);
    void begin(Album *album, NSRect frame, long first);
    void openWindow(NSRect frame);
    void prepareController();
    void startTimer();
    void startSong();
    // The show's clock: the song's played time while a song plays, else the run loop's.
    NSTimeInterval now();
    void showSlide(long index);
    void loadSlide(long index);
    void beginTransitionTo(long index);
    void renderTransition(double now);
    void renderStill();
    // The style's pan and zoom of the slide, set before it loads (none for a
    // still style), and the moves of the slides on screen at the time.
    void setUpMotion(long index);
    // The slide's caption strip, made after it loads: its photo's texts of
    // the album's caption type in the look of the framework's caption, for a
    // show with captions on in a style that shows them; none otherwise.
    void setUpCaption(KRPhotoInfo *photo);
    void serviceMotion(double now);
    // A slide moves over its time on screen: its own and, when transitions
    // play, the transitions into and out of it.
    double motionDuration() const;
    bool loops() const;
    // The slide after the current one: -1 at the end of a show that does not loop.
    long followingIndex() const;

    Ref<NSWindow> mWindow;
    Ref<KRXylaraPlayerView> mView;
    Ref<NSWindow> mPreviousKeyWindow;
    Ref<Album> mAlbum;
    KRPhotoList *mPhotos = nullptr;
    SlideFrames mSlideFrames;       // the source of a show of drawn slides (none: photos)
    Ref<NSObject> mSlideSourceHold;  // that source, when it is an object
    long mSourceSlideCount = 0;
    Ref<KRSlideshowSettings> mSettings;
    Ref<NSTimer> mTimer;
    Ref<NSSound> mSong;
    NSTimeInterval mSongElapsed = 0;  // the song's played seconds, counted across its loops
    NSTimeInterval mSongLast = 0;     // its position at the last reading
    long mIndex = 0;
    long mTransitionTo = -1;  // the slide the transition running moves to (-1: none)
    bool mPaused = false;
    bool mPlaysOnce = false;
    NSTimeInterval mSlideStart = 0;
    NSTimeInterval mTransitionStart = 0;
    NSTimeInterval mPausedAt = 0;
    NSTimeInterval mMotionStart = 0;  // when the slide on screen started to move
    std::shared_ptr<const KRXylaraStyle> mStyle;
    std::function<void()> mClosedHandler;
};
