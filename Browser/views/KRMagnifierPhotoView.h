// The view of the magnifier that draws the magnified photo and takes the
// user's input while the magnifier is open. A frame is either a zoom frame
// (the photo's flattened thumbnail on a rectangle moving from the start frame
// to the target rectangle, over a black backdrop whose opacity follows the
// progress) or a still frame (the screen-size image of the view's own image
// manager fitted into the view over opaque black, with the missing, flag,
// hidden and face overlays). The current photo is loaded at exactly the size
// it is shown at; the neighbours are preloaded at theirs.
#pragma once

#include "images/KROnscreenImageMgr.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/KROpenGLView.h"

class KRMagnifierController;
class NSMenuItem;

class KRMagnifierPhotoView : public KROpenGLView, public KRImageMgrDelegate {
    KR_DECLARE_CLASS(KRMagnifierPhotoView, KROpenGLView)
public:
    KRMagnifierPhotoView() : KRMagnifierPhotoView(NSZeroRect) {}
    explicit KRMagnifierPhotoView(NSRect frame);
    ~KRMagnifierPhotoView() override;

    void setPhoto(KRPhotoInfo *photo, bool scrolling, float newPercentage);
    KRPhotoInfo *photo() const { return _photo; }
    void setController(KRMagnifierController *controller) { _controller = controller; }
    KRMagnifierController *controller() const { return _controller; }
    void setShowsDetails(bool flag) { _showDetails = flag; }
    void setStartFrame(NSRect frame);
    NSRect startFrame() const { return _startFrame; }
    void setPercentage(float percentage) { _percentage = percentage; }
    float currentPercentage() const { return _percentage; }
    void setAnimatingZoom(bool flag);
    void setAnimatingToEdit(bool flag);
    void setAnimatingScroll(bool flag);
    void setAnimatingOff(bool flag) { _isAnimatingOff = flag; }
    bool isAnimatingZoom() const { return _isAnimatingZoom; }
    bool isAnimatingToEdit() const { return _isAnimatingToEdit; }
    bool isAnimatingOff() const { return _isAnimatingOff; }
    bool waitingForEdit() const { return _waitingForEdit; }
    void setToolbarView(NSView *view) { _toolbarView = view; }
    NSView *toolbarView() const { return _toolbarView.get(); }
    void setSourceView(NSView *view) { _sourceView = view; }
    NSView *sourceView() const { return _sourceView.get(); }
    KROnscreenImageMgr *onscreenImageMgr() const { return _imageMgr.get(); }
    bool isImageMissing() const { return _isMissing; }

    // The size every request for the photo uses: the full-size image's
    // oriented aspect ratio fitted into the frame, floored.
    NSSize targetSizeForPhoto(KRPhotoInfo *photo) const;
    // Where the photo ends up in the view.
    NSRect targetRect(bool oriented) const;
    void drawCurrentFrame() override;
    // Rotation about the image's centre; a quarter turn swaps the rect's
    // width and height in place.
    static Ref<NSAffineTransform> transformForImageRotation(float degrees, CGRect *rect);
    // The named application image as a filter-layer image; nil without one.
    static Ref<CIImage> ciImageForImageNamed(const Ref<NSString> &name);
    void reset();
    void preloadNextAndPrevious();
    AlbumInterface *currentAlbum() override;
    Ref<NSColor> backgroundColor() const override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }

    // -- Input
    void mouseDown(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void mouseDragged(NSEvent *) override {}
    void mouseMoved(NSEvent *) override {}
    void keyDown(NSEvent *event) override;
    bool performKeyEquivalent(NSEvent *event) override;
    // Touchpad: a swipe of horizontal delta exactly +1 shows the previous
    // photo, exactly -1 the next; a rotation turns the photo by quarter
    // turns; a pinch does nothing.
    void swipeWithEvent(NSEvent *event) override;
    void rotateWithEvent(NSEvent *event) override;
    void endGestureWithEvent(NSEvent *event) override;
    void magnifyWithEvent(NSEvent *) override {}
    void swipeDeltaX(CGFloat deltaX);
    // One step of a rotation gesture (degrees, counter-clockwise positive)
    // and its end.
    void rotateBy(float degrees);
    void endRotation();
    int rotateInterlock() const { return mRotateInterlock; }
    float accumulatedRotation() const { return mAccumRotate; }
    void setFrame(NSRect frame) override;
    void viewDidEndLiveResize() override;

    // -- Menu actions
    void addSelectedPhotosToShelf(const id &sender);
    void addSelectedPhotoToShelf(const id &sender) { addSelectedPhotosToShelf(sender); }
    void removeSelectedPhotosFromShelf(const id &sender);
    void removeSelectedPhotoFromShelf(const id &sender) { removeSelectedPhotosFromShelf(sender); }
    void clearShelf(const id &sender);
    void makePhotoEventKey(const id &sender);
    bool validateMenuItem(NSMenuItem *item);

    // -- The image manager's delegate
    void loadedImage(KRFileImage *image, KRPhotoInfo *forInfo) override;
    void loadedFullResImage(KRFileImage *, KRPhotoInfo *) override {}
    bool stillNeed(KRPhotoInfo *photo, NSSize atSize) override;
    void infoReverted(KRPhotoInfo *photo) override;
    void infoDeleted(KRPhotoInfo *photo) override;
    void imageRotated(KRFileImage *image, KRPhotoInfo *forInfo) override;

    // What the last frame drew, for those who check it.
    struct FrameRecord {
        bool zoom = false;        // a zoom frame (else a still frame or nothing)
        float backdropAlpha = -1; // -1: no backdrop
        NSRect photoRect = NSZeroRect;  // where the image went (zero: none)
        bool fromThumbnail = false;
        bool flag = false, hidden = false, faces = false;
    };
    const FrameRecord &lastFrame() const { return mLastFrame; }

    // The position of the photo in the controller's list, as the scrubber
    // of the on-image buttons would show it (no frame draws them): where the
    // knob stands, where a scroll started and where it is heading.
    float knobPercentage() const { return _knobPercentage; }
    float startPercentage() const { return _startPercentage; }
    float targetPercentage() const { return _targetPercentage; }

protected:
    // Asks the main window's controller to turn the photo (+90 or -90).
    virtual void rotateImage(float degrees);

private:
    void flattenThumbnail(CIContext *context);
    void drawZoomFrame(NSRect frame, NSRect visible);
    void drawStillFrame(NSRect frame, NSRect visible);
    void drawBackdrop(NSRect visible, float alpha);
    // Renders the image (from `from`, through the transform) into `into` in
    // view coordinates.
    void drawImage(const Ref<CIImage> &image, const Ref<NSAffineTransform> &transform, NSRect into, CGRect from);
    void drawFaces(NSRect destination);
    void requestCurrent(int32_t priority);
    void requestPhoto(KRPhotoInfo *photo, int32_t priority);

    KRPhotoInfo *_photo = nullptr;
    [[maybe_unused]] KRPhotoInfo *_nextPhoto = nullptr;
    Ref<KROnscreenImageMgr> _imageMgr;
    KRMagnifierController *_controller = nullptr;
    float _alpha = 0.5f;
    NSRect _startFrame = NSZeroRect;
    KRWeak<NSView> _toolbarView, _sourceView;
    bool _isAnimatingZoom = false, _isAnimatingScroll = false, _isAnimatingToEdit = false;
    bool _waitingForEdit = false, _isAnimatingOff = false;
    float _percentage = -1;
    float mAccumRotate = 0;
    int mRotateInterlock = 0;
    bool _drawMenu = false, _inDragMode = false;
    bool _isMissing = false;
    bool _showDetails = false;
    // The on-image buttons and scrubber: kept, never drawn.
    Ref<CIImage> _hudBackground, _hudDetails, _hudEdit, _hudNext, _hudPrev, _hudReview, _hudScrubber, _blankImage;
    [[maybe_unused]] NSRect _bgRect = NSZeroRect, _detailRect = NSZeroRect, _editRect = NSZeroRect,
                            _nextRect = NSZeroRect, _prevRect = NSZeroRect, _reviewRect = NSZeroRect,
                            _scrubberRect = NSZeroRect, _trackRect = NSZeroRect;
    float _knobPercentage = 0, _startPercentage = 0, _targetPercentage = 0;
    [[maybe_unused]] float _fadeInPercentage = 0;
    [[maybe_unused]] NSPoint _mouseLoc = NSZeroPoint;
    Ref<NSTimer> _mouseTimer;
    Ref<CIImage> _currentThumb;
    Ref<CIImage> _missingImage, _flagImage, _hiddenImage;
    Ref<CIImage> _faceImage;
    FrameRecord mLastFrame;
};
