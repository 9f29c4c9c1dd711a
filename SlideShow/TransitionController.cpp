#include "SlideShow/TransitionController.h"

#include "Album/Album.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/SessionContext.h"
#include "SlideShow/TXTransitionCurve.h"
#include "SlideShow/TexturedRectangle.h"
#include "SlideShow/TransitionManager.h"
#include "SlideShow/TransitionTextureSize.h"

#include "Utils/ThreadsafeMutableArray.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

KR_DEFINE_CLASS(TransitionController, NSObject)

namespace {

TransitionController *gShared = nullptr;

// The mode finishedRendering runs the run loop in while it waits: no timer or
// source of the show's (the preview's ticks above all) fires inside it.
const KRRunLoopMode kFinishWaitMode("KRTransitionControllerFinishWaitMode");

// Holds the slide-preparation lock for a scope.
class SlidePreparation {
public:
    explicit SlidePreparation(NSLock *lock) : mLock(lock) { mLock->lock(); }
    ~SlidePreparation() { mLock->unlock(); }
    SlidePreparation(const SlidePreparation &) = delete;
    SlidePreparation &operator=(const SlidePreparation &) = delete;

private:
    NSLock *mLock;
};

float UsableZoom(double zoom) { return zoom > 0 && std::isfinite(zoom) ? static_cast<float>(zoom) : 1.0f; }

Ref<NSString> Format(const char *format, const void *a, const void *b, const void *c) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return NSString::stringWithUTF8String(text);
}

}  // namespace

SlidePlacement KRAnimatedSlidePlacement(const SlideTransformations &t, double elapsed, double duration,
                                        NSSize textureSize, NSSize frame) {
    const double p = duration > 0 ? elapsed / duration : 1.0;
    const double zoom = t.mZoom + (static_cast<double>(t.mEndZoom) - t.mZoom) * p;
    const float scale = static_cast<float>(UsableZoom(zoom) / static_cast<double>(UsableZoom(t.mTextureZoom)));
    const double w = textureSize.width * scale, h = textureSize.height * scale;
    const double panX = t.mPanX + (static_cast<double>(t.mEndPanX) - t.mPanX) * p;
    const double panY = t.mPanY + (static_cast<double>(t.mEndPanY) - t.mPanY) * p;
    const double x = (frame.width - w) / 2 + panX * frame.width;
    const double y = (frame.height - h) / 2 - panY * frame.height;
    return {scale, NSMakePoint(static_cast<float>(x), static_cast<float>(y))};
}

TransitionController &TransitionController::sharedInstance() {
    if (!gShared) gShared = new TransitionController();
    return *gShared;
}

TransitionController::TransitionController()
    : mSlidePrepThreadLock(makeRef<NSLock>()),
      mRenderPlugins(NSMutableDictionary::dictionary()),
      mRenderPluginInfos(NSMutableDictionary::dictionary()) {
    if (gShared)
        NSException::raise(NSInternalInconsistencyException, "Tried to create a 2nd instance of TransitionController.");
}

TransitionController::~TransitionController() {
    waitForSlidePreparation();
    if (gShared == this) gShared = nullptr;
}

float TransitionController::checkTextureSize(float requested) {
    if (!(requested > 0)) return 1024.0f;
    static const float limit = KRTransitionTextureSideLimit(SessionContext::VRAM(), SessionContext::cpuSpeed(),
                                                            SessionContext::usingRage128());
    return std::min(limit, requested);
}

// -- What plug-ins ask -------------------------------------------------------------------------

Ref<NSDictionary> TransitionController::resources(const Ref<NSArray> &keys) const {
    Ref<NSMutableDictionary> answer = NSMutableDictionary::dictionary();
    for (NSUInteger i = 0; keys && i < keys->count(); ++i) {
        auto key = kr_cast<NSString>(keys->objectAtIndex(i));
        if (key && key->isEqualToString("SessionContext"_ns)) {
            if (mSession) answer->setObject(mSession, key);
        } else if (key && key->isEqualToString("Drawables"_ns)) {
            TexturedRectangle *second = mImageBBack ? mImageBBack.get() : mImageB.get();
            if (mImageA && second) {
                Ref<ThreadsafeMutableArray> drawables = ThreadsafeMutableArray::array();
                drawables->addObject(mImageA);
                drawables->addObject(id(second));
                if (mReverseSideTexture) drawables->addObject(mReverseSideTexture);
                answer->setObject(drawables, key);
            } else {
                NSLogString(Format("Unable to provide textures %p %p %p", mImageA.get(), mImageB.get(), mImageBBack.get()));
            }
        } else if (key && key->isEqualToString("Direction"_ns)) {
            answer->setObject(NSNumber::numberWithInt(mDirection), key);
        } else if (key && key->isEqualToString("Duration"_ns)) {
            answer->setObject(NSNumber::numberWithFloat(mSpeed), key);
        } else {
            NSLog("An unknown resource, %@, has been requested by the plugin."_ns, key);
        }
    }
    return answer;
}

void TransitionController::setCurrentPluginClass(TXPluginProtocol *cls) {
    if (cls == mCurrentPluginClass) return;
    mCurrentPluginClass = cls;
    mRenderer = nullptr;
    mOwnRenderer = nullptr;
}

void TransitionController::_initRenderer() {
    if (!mCurrentPluginClass || mRenderer) return;
    mOwnRenderer = mCurrentPluginClass->initWithController(this);
    mRenderer = mOwnRenderer.get();
}

float TransitionController::sineMap(float x) const { return TXTransitionCurve::sineMap(x); }
bool TransitionController::glRendererAccelerationAvailable() const { return GLRendererIsAccelerated() != 0; }
unsigned int TransitionController::glRendererTotalVRAM() const {
    return static_cast<unsigned int>(std::min<uint64_t>(GLRendererVideoMemory(), std::numeric_limits<unsigned int>::max()));
}
unsigned int TransitionController::glRendererTextureMemory() const {
    return static_cast<unsigned int>(
        std::clamp<int64_t>(GLRendererTextureMemory(), 0, std::numeric_limits<unsigned int>::max()));
}
void TransitionController::updateSessionRenderer() {
    if (mSession) mSession->updateRenderer();
}

// -- Settings ----------------------------------------------------------------------------------

void TransitionController::setZoom(float zoom, float panX, float panY) {
    mTransformB.mZoom = zoom;
    mTransformB.mPanX = panX;
    mTransformB.mPanY = panY;
}

void TransitionController::setAnimatePanAndZoom(bool animate, float endZoom, float endPanX, float endPanY) {
    SlideTransformations &t = mTransformB;
    t.mEndZoom = endZoom;
    t.mEndPanX = endPanX;
    t.mEndPanY = endPanY;
    t.mAnimate = animate && (t.mEndZoom != t.mZoom || t.mEndPanX != t.mPanX || t.mEndPanY != t.mPanY);
}

void TransitionController::setDrawFaceRect(bool draw, NSRect rect) {
    mDrawFaceRectB = draw;
    mFaceRectB = rect;
}

// -- Plug-ins ----------------------------------------------------------------------------------

TXKRPlugin *TransitionController::cachedPlugin(const Ref<NSString> &identifier) {
    if (!identifier) return nullptr;
    if (auto cached = kr_cast<TXKRPlugin>(mRenderPlugins->objectForKey(identifier))) return cached.get();
    TXPluginProtocol *cls = TransitionManager::sharedInstance().pluginWithIdentifier(identifier);
    Ref<TXKRPlugin> plugin = cls ? cls->initWithController(this) : nullptr;
    if (!plugin) return nullptr;
    Ref<NSDictionary> info = cls->pluginInfo();
    mRenderPlugins->setObject(plugin, identifier);
    if (info) mRenderPluginInfos->setObject(info, identifier);
    return plugin.get();
}

bool TransitionController::setTransitionPluginOfIdentifier(const Ref<NSString> &identifier, const Ref<NSString> &,
                                                           float speed, int direction, bool animationSupport) {
    Ref<NSString> chosen = identifier;
    if (TransitionManager::pluginIDIsRandom(chosen))
        chosen = TransitionManager::sharedInstance().randomIdentifierOfType(TXPluginTypeTransition);
    TXKRPlugin *plugin = cachedPlugin(chosen);
    auto info = plugin ? kr_cast<NSDictionary>(mRenderPluginInfos->objectForKey(chosen)) : nullptr;
    auto declared = info ? kr_cast<NSNumber>(info->objectForKey("SlideAnimation"_ns)) : nullptr;
    bool slideAnimation = declared && declared->boolValue();
    if (animationSupport && plugin && SessionContext::usingRage128() && !slideAnimation) {
        plugin = cachedPlugin(KRSlideshowSettings::defaultTransitionIdentifier());
        direction = 0;
        slideAnimation = plugin != nullptr;
    }
    mRendererSupportsSlideAnimation = slideAnimation;
    mSpeed = speed;
    mDirection = direction;
    mRenderer = plugin;
    mFrameCount = 0;
    return plugin != nullptr;
}

bool TransitionController::setEffectPluginOfName(const Ref<NSString> &identifier) {
    mEffect = nullptr;
    TXPluginProtocol *cls = identifier ? TransitionManager::sharedInstance().pluginWithIdentifier(identifier) : nullptr;
    if (cls) mEffect = cls->initWithController(this);
    return mEffect != nullptr;
}

void TransitionController::applyEffect(uint8_t *pixels, int width, int height, int rowBytes) {
    if (mEffect) mEffect->processImage(pixels, width, height, rowBytes);
}

void TransitionController::finishedRenderingTransition() {
    if (mRenderer) mRenderer->cleanupAfterRender();
    mRenderer = nullptr;
}

// -- Session -----------------------------------------------------------------------------------

bool TransitionController::setupSessionWithRect(NSRect rect, bool flipped, CGLPixelFormatObj,
                                                TransitionControllerDelegate *delegate) {
    mSession = nullptr;
    mGlFrameRect = rect;
    mSession = SessionContext::sessionWithSlideRect(NSMakeRect(0, 0, rect.size.width, rect.size.height), rect.size, 32,
                                                    nullptr);
    if (mSession) {
        mSession->makeCurrentContext();
        mSession->setFlipped(flipped);
        mSession->applyDefaultProjection();
    }
    if (delegate) {
        mTransformB = SlideTransformations();
        renderPullTexture(nullptr, delegate, -1, false);
    }
    return true;
}

void TransitionController::prepareForRendering(bool thumbnailMode, KRSlideshowPlayerView *view) {
    mThumbnailPreview = thumbnailMode;
    mSlideshowView = view;
    mForcedOpacity = 1.0f;
}

void TransitionController::releaseSlots() {
    mImageA = mImageB = mCaptionImageA = mCaptionImageB = mImageBBack = mReverseSideTexture = nullptr;
    mPhotoA = mPhotoB = nullptr;
    mLoadingAlbum = nullptr;
}

void TransitionController::finishedRendering() {
    while (mLoadRunning || !mSlidePrepThreadLock->tryLock()) {
        Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
        if (!loop->runMode(kFinishWaitMode, KRClock::current().now() + 0.001))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waitForSlidePreparation();  // ended already
    releaseSlots();
    mSlidePrepThreadLock->unlock();
    clearTitle();
}

// -- Transition frames -------------------------------------------------------------------------

bool TransitionController::readyToRenderTransition() {
    if (!mSlidePrepThreadLock->tryLock()) return false;
    mSlidePrepThreadLock->unlock();
    return true;
}

void TransitionController::prepareToRenderTransitionFrame() {
    mSlidePrepThreadLock->lock();
    mSlidePrepThreadLock->unlock();
}

void TransitionController::beginSlideFrame() {
    mRenderRect = mSession->slideRect();
    mSession->enableClipping(mRenderRect);
}

void TransitionController::renderTransitionFrame(float frame, float frameCount, bool defaultProjection) {
    if (!mRenderer || !mSession) return;
    {
    KROpenGLLockScope hold;  // free again whatever the plug-in throws
    mSession->makeCurrentContext();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    beginSlideFrame();
    if (defaultProjection) mSession->applyDefaultProjection();
    if (mImageA && mImageB) {
        try {
            mRenderer->renderFrame(frame, frameCount);
            if (mRendererSupportsSlideAnimation) {
                const float p = frame / frameCount;
                drawCaptionAWithOpacity(1 - p);
                drawCaptionBWithOpacity(p);
            }
        } catch (const NSExceptionError &) {
            NSLog("Caught exception from a transition plugin %@"_ns, mRenderer->description());
        }
    }
    }
    mSession->makeCurrentContext();
    mSession->applyDefaultProjection();
    mSession->disableClipping();
}

void TransitionController::finishRenderTransitionFrame(bool flush) {
    if (flush && mSession) mSession->flushFrame();
    ++mFrameCount;
}

// -- Still frames ------------------------------------------------------------------------------

void TransitionController::drawTexture(TexturedRectangle *image, float opacity, NSPoint offset) {
    if (image) image->drawAtOpacity(opacity, 1.0f, offset, true);
}

void TransitionController::prepareToRenderImage() {
    if (mSession) mSession->makeCurrentContext();
}

void TransitionController::renderImage() {
    SessionContext::lockOpenGL();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (mSession) beginSlideFrame();
    drawTexture(mImageA.get(), mForcedOpacity, NSZeroPoint);
    drawCaptionAWithOpacity(1.0f);
}

void TransitionController::finishRenderImage(bool flush) {
    if (mSession) {
        if (flush) mSession->flushFrame();
        mSession->disableClipping();
    }
    SessionContext::unlockOpenGL();
}

void TransitionController::renderBackImage() {
    KROpenGLLockScope hold;
    glClear(GL_COLOR_BUFFER_BIT);
    if (mSession) beginSlideFrame();
    drawTexture(mImageB.get(), 1.0f, NSZeroPoint);
    if (mSession) mSession->disableClipping();
    drawCaptionBWithOpacity(1.0f);
}

void TransitionController::drawTitle() { drawTexture(mTitleImage.get(), mForcedOpacity * 0.7f, NSMakePoint(10, 10)); }
void TransitionController::drawCaptionAWithOpacity(float o) { drawTexture(mCaptionImageA.get(), o, mCaptionOffsetA); }
void TransitionController::drawCaptionBWithOpacity(float o) { drawTexture(mCaptionImageB.get(), o, mCaptionOffsetB); }

// -- Slots -------------------------------------------------------------------------------------

void TransitionController::swapImages() {
    mSlidePrepThreadLock->lock();
    if (mImageA) {
        mImageA = nullptr;
        if (mSlidehsowPlayerDelegate) mSlidehsowPlayerDelegate->slideshowPlayerReleaseResourcesForSlideIndex(mIndexA);
    }
    mImageA = mImageB;
    mCaptionOffsetA = mCaptionOffsetB;
    mIndexA = mIndexB;
    mCaptionImageA = mCaptionImageB;
    mTransformA = mTransformB;
    mDrawFaceRectA = mDrawFaceRectB;
    mDrawFaceRectB = false;
    mFaceRectA = mFaceRectB;
    mPhotoA = mPhotoB;
    mImageB = mCaptionImageB = nullptr;
    mPhotoB = nullptr;
    mImageBBack = nullptr;
    mSlidePrepThreadLock->unlock();
}

void TransitionController::serviceAnimation(TexturedRectangle *image, const SlideTransformations &t, double elapsed,
                                            double duration) {
    if (!image || !t.mAnimate) return;
    const SlidePlacement placed = KRAnimatedSlidePlacement(t, elapsed, duration, image->rectSize(), mGlFrameRect.size);
    image->setScale(placed.scale);
    image->setOffset(placed.offset);
}

void TransitionController::serviceFrontAnimation(double elapsed, double duration) {
    serviceAnimation(mImageA.get(), mTransformA, elapsed, duration);
}

void TransitionController::serviceBackAnimation(double elapsed, double duration) {
    serviceAnimation(mImageB.get(), mTransformB, elapsed, duration);
}

void TransitionController::captureBackSnapshotImage() {
    mImageBBack = nullptr;
    if (!mSession) return;
    mImageBBack = TexturedRectangle::rectangleFromColorBuffer(
        GL_BACK, NSMakeRect(0, 0, mGlFrameRect.size.width, mGlFrameRect.size.height), mSession.get());
}

void TransitionController::captureFrontSnapshotImage() {
    if (!mImageA || !mSession) return;
    mImageA = TexturedRectangle::rectangleFromColorBuffer(
        GL_BACK, NSMakeRect(0, 0, mGlFrameRect.size.width, mGlFrameRect.size.height), mSession.get());
}

// -- Delegate-drawn slides ---------------------------------------------------------------------

Ref<TexturedRectangle> TransitionController::textureFromDelegate(TransitionControllerDelegate *delegate, long slideIndex,
                                                                 bool thumbnail) {
    const size_t width = static_cast<size_t>(mGlFrameRect.size.width), height = static_cast<size_t>(mGlFrameRect.size.height);
    if (!delegate || !mSession || width == 0 || height == 0) return nullptr;
    const size_t stride = (width * 4 + 15) & ~size_t{15};
    std::vector<uint8_t> bitmap(stride * height);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(bitmap.data(), width, height, 8, stride, rgb,
                                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(rgb);
    if (!context) return nullptr;
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)));
    if (thumbnail) delegate->transitionControllerRenderSlideThumbInContext(this, context, slideIndex);
    else delegate->slideshowPlayerRenderSlideFrameInContext(mPlayer, context, slideIndex);
    CGContextRelease(context);
    return TexturedRectangle::rectangleWithBuffer(bitmap.data(), mGlFrameRect.size, NSZeroPoint, 1.0f,
                                                  static_cast<int>(stride), 32, GL_TEXTURE_RECTANGLE, GL_RGB8, GL_BGRA,
                                                  KRTextureTypeForARGBBytes(), false, true, false, KRAlphaOpaque,
                                                  mSession.get());
}

void TransitionController::renderPullTexture(KRSlideshowPlayer *player, TransitionControllerDelegate *delegate,
                                             long slideIndex, bool) {
    mSlidehsowPlayerDelegate = delegate;
    mSlideIndex = slideIndex;
    mIndexB = slideIndex;
    mPlayer = player;
    mLoadingTransform = &mTransformB;
    _renderPullTexture();
}

void TransitionController::_renderPullTexture() {
    SlidePreparation hold(mSlidePrepThreadLock.get());
    if (mSession) {
        KROpenGLLockScope gl;
        mSession->makeCurrentContext();
    }
    if (!mSlidehsowPlayerDelegate) return;
    Ref<TexturedRectangle> texture = textureFromDelegate(mSlidehsowPlayerDelegate, mSlideIndex, false);
    mLoadingTransform = &mTransformB;
    if (mSlideIndex < 0) mReverseSideTexture = texture;
    else mImageB = texture;
}

void TransitionController::_renderThumbnailTextureWithDelegate(TransitionControllerDelegate *delegate, int slideIndex) {
    SlidePreparation hold(mSlidePrepThreadLock.get());
    mImageB = textureFromDelegate(delegate, slideIndex, true);
}

// -- Sample previews ---------------------------------------------------------------------------

void TransitionController::resetForPreview(NSOpenGLView *view, bool playing) {
    finishSamplePreview();
    if (playing) mIsRendering = true;
    mTransformA = mTransformB = SlideTransformations();
    mPhotoA = mPhotoB = nullptr;
    mImageA = mImageB = mCaptionImageA = mCaptionImageB = nullptr;
    if (NSOpenGLContext *context = view->openGLContext()) {
        context->makeCurrentContext();
        context->update();
    }
    setupSessionWithRect(view->frame(), false, nullptr, nullptr);
    updateSessionRenderer();
    mFontSize = 8.0f;
    prepareForRendering(true, view);
}

template <typename LoadSlide>
void TransitionController::startPreview(const Ref<NSString> &identifier, float speed, int direction,
                                        NSOpenGLView *view, LoadSlide loadSlide) {
    resetForPreview(view, true);
    setTransitionPluginOfIdentifier(identifier, nullptr, speed, direction, false);
    mFrameCount = 0;
    loadSlide(0);
    swapImages();
    loadSlide(1);
    prepareToRenderTransitionFrame();
    mPreviewStartTime = 0;
    mPreviewTaskTimer = NSTimer::timerWithTimeInterval(0.01, true, [this](NSTimer *timer) { _playPreviewTask(timer); });
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    for (const KRRunLoopMode &mode : {KRRunLoopMode(NSModalPanelRunLoopMode), KRRunLoopMode(NSEventTrackingRunLoopMode),
                                      KRRunLoopMode(NSDefaultRunLoopMode)})
        loop->addTimer(mPreviewTaskTimer.get(), mode);
}

template <typename LoadSlide>
void TransitionController::showStillPreview(NSOpenGLView *view, LoadSlide loadSlide) {
    resetForPreview(view, false);
    loadSlide(0);
    swapImages();
    drawStill(mImageA.get());
    finishedRendering();
}

namespace {

// A list's photo, its full-size image asked to fetch its data first.
KRPhotoInfo *FetchedPhoto(KRPhotoList *photos, int32_t index) {
    KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, index);
    if (KRPhotoInfo::isValid(photo))
        if (KRFileImage *image = photo->fileImage(kKRImageCurrent)) image->fetchRemoteData();
    return photo;
}

}  // namespace

void TransitionController::playSamplePreviewWithDelegate(TransitionControllerDelegate *delegate,
                                                         const Ref<NSString> &identifier, float speed, int direction,
                                                         NSOpenGLView *view) {
    if (!delegate || !view) return;
    startPreview(identifier, speed, direction, view,
                 [&](long index) { renderPullTexture(nullptr, delegate, index, false); });
}

void TransitionController::playSamplePreview(KRPhotoList *photos, const Ref<NSString> &identifier, float speed,
                                             int direction, Album *album, NSOpenGLView *view) {
    if (KRPhotoListCount(photos) < 2 || !view) return;
    KRPhotoInfo *slides[2] = {FetchedPhoto(photos, 0), FetchedPhoto(photos, 1)};
    startPreview(identifier, speed, direction, view,
                 [&](long index) { loadPhoto(slides[index], album, false, false); });
}

void TransitionController::updateSamplePreviewWithDelegate(TransitionControllerDelegate *delegate, Album *,
                                                           NSOpenGLView *view) {
    if (!delegate || !view || mIsRendering) return;
    showStillPreview(view, [&](long index) { renderPullTexture(nullptr, delegate, index, false); });
}

void TransitionController::updateSamplePreview(KRPhotoList *photos, Album *album, NSOpenGLView *view) {
    if (KRPhotoListCount(photos) < 1 || !view || mIsRendering) return;
    KRPhotoInfo *photo = FetchedPhoto(photos, 0);
    showStillPreview(view, [&](long) { loadPhoto(photo, album, false, false); });
}

void TransitionController::drawStill(TexturedRectangle *image) {
    if (!mSession) return;
    KROpenGLLockScope hold;
    glClear(GL_COLOR_BUFFER_BIT);
    beginSlideFrame();
    drawTexture(image, mForcedOpacity, NSZeroPoint);
    mSession->flushFrame();
    mSession->disableClipping();
}

void TransitionController::_playPreviewTask(NSTimer *) {
    const double now = KRClock::current().now();  // the clock of the run loop's timers
    if (mPreviewStartTime == 0) mPreviewStartTime = now;
    // A duration not above 0 ends the preview at its first tick.
    const float frame = mSpeed > 0 ? static_cast<float>((now - mPreviewStartTime) * 100.0 / mSpeed) : 100.0f;
    if (mRenderer && mSession) {
        mSession->makeCurrentContext();
        prepareToRenderTransitionFrame();
        renderTransitionFrame(frame, 100.0f, false);
        finishRenderTransitionFrame(true);
    } else {
        drawStill(frame <= 50 ? mImageA.get() : mImageB.get());
    }
    if (frame >= 100) finishSamplePreview();
}

void TransitionController::finishSamplePreview() {
    if (mPreviewTaskTimer) {
        Ref<NSTimer> timer = mPreviewTaskTimer;
        mPreviewTaskTimer = nullptr;
        timer->invalidate();
        finishedRenderingTransition();
    }
    mIsRendering = false;
    finishedRendering();
}
