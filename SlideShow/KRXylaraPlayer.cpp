#include "SlideShow/KRXylaraPlayer.h"

#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/KRXylaraAssetDelegate.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "SlideShow/KRXylaraStyle.h"

#include "Album/Album.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSSound.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

KR_DEFINE_CLASS(KRXylaraPlayerView, KROpenGLView)
KR_DEFINE_CLASS(KRXylaraPlayerWindow, NSWindow)

namespace {

// Frames a second of transitions; stills are drawn once.
constexpr NSTimeInterval kTickInterval = 1.0 / 30.0;

TransitionController &controller() { return TransitionController::sharedInstance(); }

NSRect screenFrame()
{
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->frame() : NSMakeRect(0, 0, 1024, 768);
}

NSRect halfScreenFrame()
{
    const NSRect screen = screenFrame();
    const CGFloat w = std::floor(screen.size.width / 2), h = std::floor(screen.size.height / 2);
    return NSMakeRect(screen.origin.x + std::floor((screen.size.width - w) / 2),
                      screen.origin.y + std::floor((screen.size.height - h) / 2), w, h);
}

}  // namespace

void KRXylaraPlayerView::initializeContext()
{
    KROpenGLView::initializeContext();
    const GLint opaque = 1;
    if (NSOpenGLContext *context = openGLContext()) context->setValues(&opaque, NSOpenGLCPSurfaceOpacity);
}

void KRXylaraPlayerView::keyDown(NSEvent *event)
{
    if (!mPlayer) return KROpenGLView::keyDown(event);
    switch (event->keyCode()) {
    case KRKeyCodeSpace: return mPlayer->togglePause();
    case KRKeyCodeRightArrow: return mPlayer->nextSlide();
    case KRKeyCodeLeftArrow: return mPlayer->previousSlide();
    case KRKeyCodeEscape: return mPlayer->close();
    default: break;
    }
    Ref<NSString> text = event->charactersIgnoringModifiers();
    if (text && text->isEqualToString(" "_ns))
        return mPlayer->togglePause();
    KROpenGLView::keyDown(event);
}

KRXylaraPlayer &KRXylaraPlayer::shared()
{
    static KRXylaraPlayer player;
    return player;
}

KRXylaraPlayer::~KRXylaraPlayer()
{
    if (mTimer) mTimer->invalidate();
    KRPhotoListDelete(mPhotos);
}

long KRXylaraPlayer::slideCount() const
{
    if (mSlideFrames.source) return mSourceSlideCount;
    return mPhotos ? KRPhotoListCount(mPhotos) : 0;
}

void KRXylaraPlayer::presentSlideshowForAlbum(Album *album, const id &, const KRPhotoList *photos, bool fullscreen,
                                              const Ref<NSString> &, const Ref<NSString> &, bool)
{
    play(album, photos, fullscreen ? screenFrame() : halfScreenFrame());
}

void KRXylaraPlayer::presentRemoteSlideshowForAlbum(Album *album, const id &, const KRPhotoList *photos,
                                                    const Ref<NSString> &, const Ref<NSString> &)
{
    play(album, photos, screenFrame());
}

bool KRXylaraPlayer::presentSlideshowWithDelegate(KRXylaraSlideshowDelegate *delegate, Album *album, long slideCount,
                                                  long fromIndex, bool)
{
    close();
    if (!delegate || slideCount <= 0) return false;
    mSlideFrames.source = delegate;
    mSlideSourceHold = dynamic_cast<NSObject *>(delegate);
    mSourceSlideCount = slideCount;
    begin(album, screenFrame(), fromIndex >= 0 && fromIndex < slideCount ? fromIndex : 0);
    return true;
}

void KRXylaraPlayer::SlideFrames::slideshowPlayerReleaseResourcesForSlideIndex(long index)
{
    if (source) source->slideshowPlayerReleaseResourcesForSlideIndex(index);
}

void KRXylaraPlayer::SlideFrames::slideshowPlayerRenderSlideFrameInContext(KRSlideshowPlayer *, CGContextRef context,
                                                                           long index)
{
    if (source && index >= 0 && index <= INT32_MAX) source->renderSlideInContext(context, static_cast<int>(index));
}

void KRXylaraPlayer::play(Album *album, const KRPhotoList *photos, NSRect frame)
{
    close();
    KRPhotoList *copy = photos ? KRPhotoListNewCopy(photos) : album ? album->visiblePhotos() : nullptr;
    if (KRPhotoListCount(copy) == 0) {
        KRPhotoListDelete(copy);
        return;
    }
    mPhotos = copy;
    begin(album, frame, 0);
}

void KRXylaraPlayer::begin(Album *album, NSRect frame, long first)
{
    mAlbum = album;
    mSettings = album ? KRSlideshowSettings::settingsWithAlbum(*album) : KRSlideshowSettings::defaultSettings();
    mPaused = false;
    mTransitionTo = -1;
    openWindow(frame);
    prepareController();
    // Nothing of the last show stays in the slots (nor is reported to this one's source).
    controller().releaseSlots();
    startSong();
    showSlide(first);
    startTimer();
}

void KRXylaraPlayer::startSong()
{
    mSong = nullptr;
    mSongElapsed = mSongLast = 0;
    Ref<NSString> path = mSettings->playMusic() ? mSettings->songPath() : nullptr;
    if (!path || path->length() == 0) return;
    mSong = NSSound::soundWithContentsOfFile(path, true);
    // A song of unknown length has no clock to follow.
    if (!mSong || mSong->duration() <= 0) {
        mSong = nullptr;
        return;
    }
    mSong->setLoops(true);
    if (!mSong->play()) mSong = nullptr;
}

NSTimeInterval KRXylaraPlayer::now()
{
    if (!mSong) return KRClock::current().now();
    const NSTimeInterval t = mSong->currentTime();
    // A position well behind the last one: the song started again.
    if (t < mSongLast - mSong->duration() / 2) mSongElapsed += mSong->duration() - mSongLast + t;
    else if (t > mSongLast) mSongElapsed += t - mSongLast;
    mSongLast = t;
    return mSongElapsed;
}

void KRXylaraPlayer::openWindow(NSRect frame)
{
    NSApplication *app = NSApplication::sharedApplication();
    mPreviousKeyWindow = app ? app->keyWindow() : nullptr;
    mWindow = makeRef<KRXylaraPlayerWindow>(frame);
    mWindow->setReleasedWhenClosed(false);
    mView = makeRef<KRXylaraPlayerView>(NSMakeRect(0, 0, frame.size.width, frame.size.height), this);
    mWindow->setContentView(mView);
    mWindow->makeKeyAndOrderFront(nullptr);
    mWindow->makeFirstResponder(mView.get());
}

namespace {

// The engine's direction of a framework preset, by the preset's ending
// ("BottomToLeft" and "LargeToLeft" go to the left as "ToLeft" does).
constexpr struct {
    const char *ending;
    int direction;
} kPresetDirections[] = {{"ToLeft", 0}, {"ToRight", 1}, {"ToTop", 2}, {"ToBottom", 3}};

int DirectionOfPreset(const std::string &preset) {
    for (const auto &entry : kPresetDirections)
        if (preset.size() >= std::strlen(entry.ending) &&
            preset.compare(preset.size() - std::strlen(entry.ending), std::string::npos, entry.ending) == 0)
            return entry.direction;
    return 0;
}

}  // namespace

KRXylaraPlayer::PlayedTransition KRXylaraPlayer::playedTransition(const Ref<NSString> &styleID,
                                                                  const KRSlideshowSettings &settings)
{
    Ref<NSString> identifier = settings.transitionIdentifier();
    const bool customizable = !styleID || KRXylaraSlideshow::isCustomizableStyle(styleID);
    if (customizable && !(identifier && identifier->isEqualToString("Default"_ns)))
        return {identifier, settings.transitionDirection()};
    const Ref<NSString> own = XMStyleManager::sharedManager().transitionIDForStyleID(styleID ? styleID : "Classic"_ns);
    const std::string text = own->UTF8String();
    const size_t slash = text.find('/');
    return {KRXylaraSlideshow::oldTransitionIDFromXylaraTransitionID(own),
            slash == std::string::npos ? 0 : DirectionOfPreset(text.substr(slash + 1))};
}

void KRXylaraPlayer::prepareController()
{
    TransitionController &c = controller();
    if (NSOpenGLContext *context = mView->openGLContext()) context->makeCurrentContext();
    c.setupSessionWithRect(mView->frame(), false, nullptr, nullptr);
    c.updateSessionRenderer();
    c.prepareForRendering(false, mView.get());
    c.setIsRendering(true);
    c.setZoom(1, 0, 0);
    c.setAnimatePanAndZoom(false, 1, 0, 0);
    c.setDrawFaceRect(false, NSZeroRect);
    c.setFillScreen(mSettings->fillScreen());
    // An album that keeps a themed style shows its photos framed in it;
    // slides a source draws are shown as drawn.
    auto style = mAlbum && !mSlideFrames.source ? kr_cast<NSString>(mAlbum->attribute("XylaraStyle"_ns)) : nullptr;
    mStyle = KRXylaraStyle::styleForID(style);
    c.setSlideStyle(mStyle);
    const PlayedTransition played = playedTransition(style, *mSettings);
    c.setTransitionPluginOfIdentifier(played.identifier, mSettings->transitionName(), mSettings->transitionSpeed(),
                                      played.direction, false);
}

void KRXylaraPlayer::startTimer()
{
    mTimer = NSTimer::timerWithTimeInterval(kTickInterval, true, [this](NSTimer *) { tick(); });
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    for (const KRRunLoopMode &mode : {KRRunLoopMode(NSModalPanelRunLoopMode), KRRunLoopMode(NSEventTrackingRunLoopMode),
                                      KRRunLoopMode(NSDefaultRunLoopMode)})
        loop->addTimer(mTimer.get(), mode);
}

void KRXylaraPlayer::setUpMotion(long index)
{
    TransitionController &c = controller();
    KRXylaraSlideMove move;
    if (!mStyle || !mStyle->moveForSlide(index, mSettings->panAndZoomMaxZoom(), &move)) {
        c.setZoom(1, 0, 0);
        c.setAnimatePanAndZoom(false, 1, 0, 0);
        return;
    }
    c.setZoom(move.zoom, move.panX, move.panY);
    c.setAnimatePanAndZoom(true, move.endZoom, move.endPanX, move.endPanY);
}

double KRXylaraPlayer::motionDuration() const
{
    const double transition = controller().renderer() && mSettings->transitionSpeed() > 0 ? mSettings->transitionSpeed() : 0;
    return mSettings->secondsPerSlide() + 2 * transition;
}

void KRXylaraPlayer::serviceMotion(double now)
{
    if (!mStyle || mStyle->moves().empty()) return;
    TransitionController &c = controller();
    c.serviceFrontAnimation(now - mMotionStart, motionDuration());
    if (mTransitionTo >= 0) c.serviceBackAnimation(now - mTransitionStart, motionDuration());
}

void KRXylaraPlayer::loadSlide(long index)
{
    setUpMotion(index);
    if (mSlideFrames.source) {
        controller().clearCaptionB();
        return controller().renderPullTexture(nullptr, &mSlideFrames, index, false);
    }
    KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(mPhotos, static_cast<int32_t>(index));
    if (KRPhotoInfo::isValid(photo))
        if (KRFileImage *image = photo->fileImage(kKRImageCurrent)) image->fetchRemoteData();
    controller().loadPhoto(photo, mAlbum.get(), false, false);
    setUpCaption(photo);
}

namespace {

// The caption type of the album's show, the user's default without one.
int CaptionTypeOf(Album *album) {
    auto stored = album ? kr_cast<NSNumber>(album->attribute("XylaraCaptionType"_ns)) : nullptr;
    return stored ? stored->intValue()
                  : static_cast<int>(NSUserDefaults::standardUserDefaults()->integerForKey("XylaraCaptionType"_ns));
}

// The texts, each in the look of its text of the framework's caption effect,
// one line each; nil when all are empty.
Ref<NSAttributedString> CaptionOf(const Ref<NSArray> &texts) {
    Ref<NSMutableAttributedString> caption = makeRef<NSMutableAttributedString>();
    bool any = false;
    for (NSUInteger i = 0; i < texts->count(); ++i) {
        auto text = kr_cast<NSString>(texts->objectAtIndex(i));
        any = any || (text && text->length() > 0);
        auto line = kr_cast<NSMutableAttributedString>(
            XMEffectManager::sharedManager().defaultStringForTextInEffectID("LowerCaption"_ns, "Default"_ns, i)->mutableCopy());
        line->replaceCharactersInRange(NSMakeRange(0, line->length()),
                                       i + 1 < texts->count() ? (text ? text : ""_ns)->stringByAppendingString("\n"_ns)
                                                              : (text ? text : ""_ns));
        caption->appendAttributedString(line);
    }
    return any ? caption : nullptr;
}

}  // namespace

void KRXylaraPlayer::setUpCaption(KRPhotoInfo *photo)
{
    TransitionController &c = controller();
    c.clearCaptionB();
    auto styleID = mAlbum ? kr_cast<NSString>(mAlbum->attribute("XylaraStyle"_ns)) : nullptr;
    if (!mSettings->useTitles() || (styleID && !KRXylaraSlideshow::isCustomizableStyle(styleID))) return;
    std::shared_ptr<const KRXylaraStyle> style = mStyle ? mStyle : KRXylaraStyle::styleForID("Classic"_ns);
    const double height = style ? style->captionHeight() : 0;
    Ref<NSAttributedString> caption =
        height > 0 && KRPhotoInfo::isValid(photo) ? CaptionOf(KRXylaraSlideshow::captionTextsForPhoto(photo, CaptionTypeOf(mAlbum.get())))
                                                 : nullptr;
    if (!caption) return;
    if (SessionContext *session = c.session()) session->makeCurrentContext();
    // Position 1 is the strip along the foot of the screen (offset H - s
    // from the top).
    c.createTextureWithCaption(caption, 1, static_cast<float>(height));
}

// A cut: the slide drawn at once, its time starting now.
void KRXylaraPlayer::showSlide(long index)
{
    if (mTransitionTo >= 0) controller().finishedRenderingTransition();
    mTransitionTo = -1;
    loadSlide(index);
    controller().swapImages();
    mIndex = index;
    mSlideStart = mPausedAt = mMotionStart = now();
    renderStill();
}

void KRXylaraPlayer::beginTransitionTo(long index)
{
    TransitionController &c = controller();
    if (!c.renderer() || mSettings->transitionSpeed() <= 0)
        return showSlide(index);
    loadSlide(index);
    c.prepareToRenderTransitionFrame();
    mTransitionTo = index;
    mTransitionStart = now();
}

void KRXylaraPlayer::renderTransition(double now)
{
    TransitionController &c = controller();
    const float frame = static_cast<float>((now - mTransitionStart) * 100.0 / mSettings->transitionSpeed());
    if (frame >= 100.0f) {
        c.finishedRenderingTransition();
        c.swapImages();
        mIndex = mTransitionTo;
        mTransitionTo = -1;
        mSlideStart = now;
        mMotionStart = mTransitionStart;
        serviceMotion(now);
        return renderStill();
    }
    serviceMotion(now);
    if (SessionContext *session = c.session()) session->makeCurrentContext();
    c.renderTransitionFrame(frame, 100.0f, false);
    c.finishRenderTransitionFrame(true);
}

void KRXylaraPlayer::renderStill()
{
    TransitionController &c = controller();
    if (SessionContext *session = c.session()) session->makeCurrentContext();
    c.prepareToRenderImage();
    c.renderImage();
    c.finishRenderImage(true);
}

bool KRXylaraPlayer::loops() const { return mSettings->loop() && !mPlaysOnce; }

long KRXylaraPlayer::followingIndex() const
{
    if (mIndex + 1 < slideCount()) return mIndex + 1;
    return loops() ? 0 : -1;
}

void KRXylaraPlayer::tick()
{
    if (!isPlaying() || mPaused) return;
    const NSTimeInterval at = now();
    if (mTransitionTo >= 0)
        return renderTransition(at);
    if (at - mSlideStart < mSettings->secondsPerSlide()) {
        // A moving slide is drawn again at each turn; a still one stays.
        if (mStyle && !mStyle->moves().empty()) {
            serviceMotion(at);
            renderStill();
        }
        return;
    }
    const long next = followingIndex();
    if (next < 0) return close();
    beginTransitionTo(next);
}

void KRXylaraPlayer::togglePause()
{
    if (!isPlaying()) return;
    const NSTimeInterval at = now();
    if (!mPaused) {
        mPausedAt = at;
        if (mSong) mSong->pause();
    } else {
        // The time paused does not count towards the slide or the transition.
        mSlideStart += at - mPausedAt;
        mTransitionStart += at - mPausedAt;
        mMotionStart += at - mPausedAt;
        if (mSong) mSong->resume();
    }
    mPaused = !mPaused;
}

void KRXylaraPlayer::nextSlide()
{
    if (!isPlaying()) return;
    const long from = mTransitionTo >= 0 ? mTransitionTo : mIndex;
    const long next = from + 1 < slideCount() ? from + 1 : (loops() ? 0 : -1);
    if (next < 0) return close();
    showSlide(next);
}

void KRXylaraPlayer::previousSlide()
{
    if (!isPlaying()) return;
    const long previous = mIndex > 0 ? mIndex - 1 : (loops() ? slideCount() - 1 : 0);
    showSlide(previous);
}

void KRXylaraPlayer::close()
{
    if (!mWindow) return;
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
    if (mSong) mSong->stop();
    mSong = nullptr;
    if (mTransitionTo >= 0) controller().finishedRenderingTransition();
    mTransitionTo = -1;
    controller().setIsRendering(false);
    controller().finishedRendering();
    controller().prepareForRendering(false, nullptr);
    controller().setSlideStyle(nullptr);
    mStyle = nullptr;
    Ref<NSWindow> window = mWindow;
    mWindow = nullptr;
    window->close();
    mView = nullptr;
    KRPhotoListDelete(mPhotos);
    mPhotos = nullptr;
    mAlbum = nullptr;
    mPaused = false;
    // The source hears of the end last, once the player holds nothing of it.
    KRXylaraSlideshowDelegate *source = mSlideFrames.source;
    Ref<NSObject> sourceHold = std::move(mSlideSourceHold);
    mSlideFrames.source = nullptr;
    mSourceSlideCount = 0;
    if (source) source->slideshowEnded();
    if (Ref<NSWindow> previous = mPreviousKeyWindow; previous && previous->isVisible())
        previous->makeKeyAndOrderFront(nullptr);
    mPreviousKeyWindow = nullptr;
    if (mClosedHandler) mClosedHandler();
}
