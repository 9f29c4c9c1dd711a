// The host of transition and effect plug-ins: owns the OpenGL session the
// slides are drawn in and two slide slots, A (on screen) and B (next). A
// player chooses a transition, has slot B prepared, draws still frames and
// transition frames between A and B, runs pan and zoom on either slot and
// swaps B into A. One controller per process.
#pragma once

#include "SlideShow/SessionContext.h"
#include "SlideShow/TXPlugin.h"
#include "SlideShow/TexturedRectangle.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class Album;
class KRXylaraStyle;
class KRPhotoInfo;
class KRPhotoList;
class NSAttributedString;

// Pan and zoom of one slot.
struct SlideTransformations {
    float mZoom = 1.0f;
    float mEndZoom = 1.0f;
    float mPanX = 0.0f, mPanY = 0.0f;
    float mEndPanX = 0.0f, mEndPanY = 0.0f;
    float mNormalWidth = 0.0f, mNormalHeight = 0.0f;
    float mTextureZoom = 1.0f;
    bool mAnimate = false;
};

// The scale and offset of an animated slide `elapsed` seconds into
// `duration` on a W × H frame, for a texture of the given unscaled size. A
// duration not above 0 gives the end; a zoom not above 0 (or NaN) counts as 1.
struct SlidePlacement {
    float scale;
    NSPoint offset;
};
SlidePlacement KRAnimatedSlidePlacement(const SlideTransformations &t, double elapsed, double duration,
                                        NSSize textureSize, NSSize frame);

class NSOpenGLView;
class NSTimer;

// The player that drives the controller through a show. The controller only
// keeps it and hands it back to the slide-render delegate.
class KRSlideshowPlayer;
// The view a player shows its slides in.
using KRSlideshowPlayerView = NSOpenGLView;

// The slide-render delegate of a player (not owned by the controller).
class TransitionControllerDelegate {
public:
    virtual ~TransitionControllerDelegate() = default;
    // Slot A's texture of this slide was let go.
    virtual void slideshowPlayerReleaseResourcesForSlideIndex(long) {}
    // Draw the slide (index -1: the reverse side) or its thumbnail into a
    // frame-sized bitmap already filled with opaque black.
    virtual void slideshowPlayerRenderSlideFrameInContext(KRSlideshowPlayer *player, CGContextRef context,
                                                          long slideIndex) {}
    virtual void transitionControllerRenderSlideThumbInContext(class TransitionController *controller,
                                                               CGContextRef context, long slideIndex) {}
};

// A slot's counted hold on its photo.
class KRSlidePhoto {
public:
    KRSlidePhoto() = default;
    KRSlidePhoto(const KRSlidePhoto &other) { reset(other.mPhoto); }
    ~KRSlidePhoto() { reset(nullptr); }
    KRSlidePhoto &operator=(const KRSlidePhoto &other) {
        reset(other.mPhoto);
        return *this;
    }
    KRSlidePhoto &operator=(KRPhotoInfo *photo) {
        reset(photo);
        return *this;
    }
    operator KRPhotoInfo *() const { return mPhoto; }

private:
    void reset(KRPhotoInfo *photo);
    KRPhotoInfo *mPhoto = nullptr;
};

class TransitionController : public NSObject, public TXKRPluginControllerProtocol {
    KR_DECLARE_CLASS(TransitionController, NSObject)
public:
    static TransitionController &sharedInstance();
    static Ref<NSString> protocolVersion() { return "1.0"_ns; }
    // A second controller while the shared one exists is an internal inconsistency.
    TransitionController();
    ~TransitionController() override;
    // The largest texture side allowed for a requested one (1024 for a side
    // not above 0).
    static float checkTextureSize(float requested);

    // -- What plug-ins ask of their host
    Ref<NSDictionary> resources(const Ref<NSArray> &keys) const override;
    TXPluginProtocol *currentPluginClass() const override { return mCurrentPluginClass; }
    void setCurrentPluginClass(TXPluginProtocol *cls) override;
    float sineMap(float x) const override;
    bool glRendererAccelerationAvailable() const override;
    unsigned int glRendererTotalVRAM() const override;
    unsigned int glRendererTextureMemory() const override;
    void updateSessionRenderer() override;
    bool isRendering() const override { return mIsRendering; }
    bool isRenderingFirstFrame() const override { return mIsRendering && mFrameCount == 0; }
    void cancelRender(const id &) override {}

    // -- Settings
    void setSpeed(float seconds) { mSpeed = seconds; }
    void setDirection(int direction) { mDirection = direction; }
    int direction() const { return mDirection; }
    float fontSize() const { return mFontSize; }
    void setFontSize(float size) { mFontSize = size; }
    void setFillScreen(bool flag) { mFillScreen = flag; }
    // The themed style the photo slides loaded from now on are drawn in
    // (paper, mat and border around the photo); null: the bare photo.
    void setSlideStyle(std::shared_ptr<const KRXylaraStyle> style);
    void setForcedOpacity(float opacity) { mForcedOpacity = opacity; }
    void setIsRendering(bool flag) { mIsRendering = flag; }
    void setZoom(float zoom, float panX, float panY);
    void setAnimatePanAndZoom(bool animate, float endZoom, float endPanX, float endPanY);
    void setDrawFaceRect(bool draw, NSRect rect);

    // -- Plug-ins
    // "Random" picks a transition anew each time; "None", nil and unknown
    // identifiers give no transition (NO).
    bool setTransitionPluginOfIdentifier(const Ref<NSString> &identifier, const Ref<NSString> &localName, float speed,
                             int direction, bool animationSupport);
    bool setEffectPluginOfName(const Ref<NSString> &identifier);
    void applyEffect(uint8_t *pixels, int width, int height, int rowBytes);
    void finishedRenderingTransition();
    void _initRenderer();
    TXKRPlugin *renderer() const { return mRenderer; }

    // -- Session
    // The session on the rect's size (the pixel format is not used); with a
    // delegate, the delegate draws the reverse side. Always YES.
    bool setupSessionWithRect(NSRect rect, bool flipped, CGLPixelFormatObj pixelFormat,
                              TransitionControllerDelegate *delegate);
    void prepareForRendering(bool thumbnailMode, KRSlideshowPlayerView *view);
    // Waits for a slide being prepared without blocking the main thread, then
    // lets every slide texture go.
    void finishedRendering();
    SessionContext *session() const { return mSession.get(); }

    // -- Transition frames
    bool readyToRenderTransition();
    void prepareToRenderTransitionFrame();
    void renderTransitionFrame(float frame, float frameCount, bool defaultProjection);
    void finishRenderTransitionFrame(bool flush);
    int frameCount() const { return mFrameCount; }

    // -- Still frames
    void prepareToRenderImage();
    void renderImage();
    void finishRenderImage(bool flush);
    void renderBackImage();
    void drawTitle();
    void drawCaptionAWithOpacity(float opacity);
    void drawCaptionBWithOpacity(float opacity);
    void clearCaptionB() { mCaptionImageB = nullptr; }
    void clearTitle() { mTitleImage = nullptr; }

    // -- Slots
    void swapImages();
    KRPhotoInfo *photoA() const { return mPhotoA; }
    KRPhotoInfo *photoB() const { return mPhotoB; }
    bool animatingFrontImage() const { return mImageA && mTransformA.mAnimate; }
    bool animatingBackImage() const { return mImageB && mTransformB.mAnimate; }
    bool transitionSupportsSlideAnimation() const { return mRendererSupportsSlideAnimation; }
    void serviceFrontAnimation(double elapsed, double duration);
    void serviceBackAnimation(double elapsed, double duration);
    void captureFrontSnapshotImage();
    void captureBackSnapshotImage();

    // Slot contents, set by slide preparation.
    void setImageA(const Ref<TexturedRectangle> &image) { mImageA = image; }
    void setImageB(const Ref<TexturedRectangle> &image) { mImageB = image; }
    TexturedRectangle *imageA() const { return mImageA.get(); }
    TexturedRectangle *imageB() const { return mImageB.get(); }
    TexturedRectangle *backSnapshot() const { return mImageBBack.get(); }
    void setCaptionImageB(const Ref<TexturedRectangle> &image, NSPoint offset) {
        mCaptionImageB = image;
        mCaptionOffsetB = offset;
    }
    void setTitleImage(const Ref<TexturedRectangle> &image) { mTitleImage = image; }
    void setReverseSideTexture(const Ref<TexturedRectangle> &image) { mReverseSideTexture = image; }
    void setSlotB(KRPhotoInfo *photo, long index) {
        mPhotoB = photo;
        mIndexB = index;
    }
    long indexA() const { return mIndexA; }
    const SlideTransformations &transformA() const { return mTransformA; }
    const SlideTransformations &transformB() const { return mTransformB; }
    SlideTransformations &loadingTransformB() { return mTransformB; }
    void setSlideRenderDelegate(TransitionControllerDelegate *delegate) { mSlidehsowPlayerDelegate = delegate; }
    // Lets go of every slot's picture and photo (no one is told).
    void releaseSlots();
    NSLock *slidePrepThreadLock() const { return mSlidePrepThreadLock.get(); }

    // -- Photo slides. Slot B's photo is prepared (on a thread of its own when
    // threaded: the photo and album are held until it ends, and the
    // controller waits for it before a new load and at its end).
    void loadPhoto(KRPhotoInfo *photo, Album *album, bool threaded, bool tiled);
    void _loadImage();
    // Slot A's texture made again from slot A's photo (always tiled).
    void reloadImageA(Album *album);
    // The photo fitted, zoomed and panned into the frame with the loading
    // slot's settings, its face outline drawn, through the current effect;
    // nil without a photo, an image of the needed kind or its pixels.
    Ref<TexturedRectangle> _loadTexture(KRPhotoInfo *photo, Album *album, bool tiled);
    // Waits for a threaded slot B preparation still running.
    void waitForSlidePreparation();

    // -- Text slides: white label text on black.
    void createTextureWithTitle(const Ref<NSString> &title);
    Ref<TexturedRectangle> createTextureWithString(const Ref<NSString> &string);
    // Caption B: a strip at a position (1 along the foot of the screen, 2
    // along its top, 3 left, 4 right, else the whole frame) taking the
    // fraction of the frame.
    void createTextureWithCaption(const Ref<NSAttributedString> &caption, int position, float fraction);
    // The text laid out in rect (measured from the bitmap's bottom-left
    // corner) of a size × black bitmap.
    Ref<TexturedRectangle> createTextureWithAttributedString(const Ref<NSAttributedString> &text, NSSize size,
                                                             NSRect rect);
    TexturedRectangle *titleImage() const { return mTitleImage.get(); }
    TexturedRectangle *captionImageB() const { return mCaptionImageB.get(); }
    NSPoint captionOffsetB() const { return mCaptionOffsetB; }

    // -- Delegate-drawn slides: into slot B, or the reverse side for index -1.
    // Always drawn on the calling thread (threaded is not used).
    void renderPullTexture(KRSlideshowPlayer *player, TransitionControllerDelegate *delegate, long slideIndex,
                           bool threaded);
    // The stored delegate draws the stored slide into slot B (or the reverse side).
    void _renderPullTexture();
    void _renderThumbnailTextureWithDelegate(TransitionControllerDelegate *delegate, int slideIndex);

    // -- Sample previews: a transition between two delegate-drawn slides in a
    // view, 100 frames over the transition's duration on a 0.01 s timer;
    // without a transition slide A shows to frame 50, then slide B.
    void playSamplePreviewWithDelegate(TransitionControllerDelegate *delegate, const Ref<NSString> &identifier,
                                       float speed, int direction, NSOpenGLView *view);
    // The same between the first two photos of a list (nothing for fewer).
    void playSamplePreview(KRPhotoList *photos, const Ref<NSString> &identifier, float speed, int direction,
                           Album *album, NSOpenGLView *view);
    // One still slide (slide 0); nothing while a preview plays. The album is not used.
    void updateSamplePreviewWithDelegate(TransitionControllerDelegate *delegate, Album *album, NSOpenGLView *view);
    // One still slide of a list's first photo (nothing for an empty list).
    void updateSamplePreview(KRPhotoList *photos, Album *album, NSOpenGLView *view);
    void finishSamplePreview();
    void _playPreviewTask(NSTimer *timer);
    double previewStartTime() const { return mPreviewStartTime; }
    bool previewIsPlaying() const { return mPreviewTaskTimer != nullptr; }

private:
    struct PhotoLoad;
    template <typename LoadSlide>
    void startPreview(const Ref<NSString> &identifier, float speed, int direction, NSOpenGLView *view,
                      LoadSlide loadSlide);
    template <typename LoadSlide>
    void showStillPreview(NSOpenGLView *view, LoadSlide loadSlide);
    void prepareSlot(SlideTransformations &transform, bool drawFace, NSRect faceRect);
    Ref<TexturedRectangle> textureFromBitmap(const uint8_t *bitmap, NSSize size, int stride, GLint internalFormat,
                                             bool tiled, NSPoint offset = NSZeroPoint, float scale = 1.0f);
    Ref<TexturedRectangle> textureFromDelegate(TransitionControllerDelegate *delegate, long slideIndex, bool thumbnail);
    void resetForPreview(NSOpenGLView *view, bool playing);
    void drawStill(TexturedRectangle *image);
    TXKRPlugin *cachedPlugin(const Ref<NSString> &identifier);
    void serviceAnimation(TexturedRectangle *image, const SlideTransformations &t, double elapsed, double duration);
    void drawTexture(TexturedRectangle *image, float opacity, NSPoint offset);
    void beginSlideFrame();

    float mSpeed = 0.0f;
    int mDirection = 0;
    float mForcedOpacity = 1.0f;
    int mFrameCount = 0;
    bool mFillScreen = false;
    std::shared_ptr<const KRXylaraStyle> mSlideStyle;  // read under mSlidePrepThreadLock
    float mFontSize = 8.0f;
    Ref<NSLock> mSlidePrepThreadLock;
    Ref<TXKRPlugin> mEffect;
    TXPluginProtocol *mCurrentPluginClass = nullptr;
    TXKRPlugin *mRenderer = nullptr;
    Ref<TXKRPlugin> mOwnRenderer;  // made by _initRenderer, outside the cache
    bool mRendererSupportsSlideAnimation = false;
    Ref<KRSlideshowPlayerView> mGlView;  // a view of the controller's own: none is ever made
    NSRect mGlFrameRect = NSZeroRect;
    Ref<SessionContext> mSession;
    KRSlideshowPlayerView *mSlideshowView = nullptr;
    Ref<NSMutableDictionary> mRenderPlugins;
    Ref<NSMutableDictionary> mRenderPluginInfos;
    SlideTransformations mTransformA, mTransformB;
    bool mDrawFaceRectA = false, mDrawFaceRectB = false;
    NSRect mFaceRectA = NSZeroRect, mFaceRectB = NSZeroRect;
    Ref<TexturedRectangle> mImageA, mImageB, mImageBBack, mTitleImage, mCaptionImageA, mCaptionImageB,
        mReverseSideTexture;
    NSPoint mCaptionOffsetA = NSZeroPoint, mCaptionOffsetB = NSZeroPoint;
    KRSlidePhoto mPhotoA, mPhotoB;
    long mIndexA = 0, mIndexB = 0;
    NSRect mRenderRect = NSZeroRect;
    bool mThumbnailPreview = false;
    bool mIsRendering = false;
    TransitionControllerDelegate *mSlidehsowPlayerDelegate = nullptr;
    KRSlideshowPlayer *mPlayer = nullptr;
    long mSlideIndex = 0;
    double mPreviewStartTime = 0;
    Ref<NSTimer> mPreviewTaskTimer;
    // Slot B's photo preparation.
    Ref<Album> mLoadingAlbum;
    bool mPhotoBTiled = false;
    SlideTransformations *mLoadingTransform = &mTransformB;
    bool mLoadingDrawFaceRect = false;
    NSRect mLoadingFaceRect = NSZeroRect;
    std::thread mLoadThread;
    std::atomic<bool> mLoadRunning{false};
};
