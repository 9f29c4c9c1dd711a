// The layers the define-people overlay draws over a photo for each face: the
// box around the face (with its close box and corner handles, which the user
// drags to move and resize it) and the name flag under it, and the small
// flag that points at the source list's Faces entry after a new person was
// named. Each layer holds the face record it stands for. Coordinates are the
// layers' own, y growing upwards. Main thread only; tracking a click runs a
// nested event loop.
#pragma once

#include "FaceDetection/FaceRecords.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/Graphics/NSImage.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <array>
#include <functional>

class KRFaceFlagLayer;
class NSEvent;
class NSView;

// Layer changes in a transaction of their own: by default at once, without
// implicit actions.
struct KRStillTransaction {
    explicit KRStillTransaction(double duration = 0, bool disable = true)
    {
        CATransaction::begin();
        CATransaction::setAnimationDuration(duration);
        CATransaction::setDisableActions(disable);
    }
    ~KRStillTransaction() { CATransaction::commit(); }
    KRStillTransaction(const KRStillTransaction &) = delete;
    KRStillTransaction &operator=(const KRStillTransaction &) = delete;
};

class KRFaceLayer : public CALayer {
    KR_DECLARE_CLASS(KRFaceLayer, CALayer)
public:
    KRFaceLayer() = default;
    ~KRFaceLayer() override;
    KRPersonToolTipContent *face() const { return _face.get(); }
    void setFace(const Ref<KRPersonToolTipContent> &face) { _face = face; }

    // Copies made for drawing do not share the face record.
    void copyStateTo(CALayer *copy) const override;

    // The tracking loop every control of the face layers uses: events of the
    // window (button up, drags, modifier changes), 0.2 s a wait, starting
    // with the mouse-down itself. `update` gets each pointer position in the
    // window and the event it came from (null after a wait without one);
    // the loop ends at the release or when the button is no longer down.
    static void trackMouse(NSEvent *mouseDown, NSView *baseView,
                           const std::function<void(NSPoint pointInWindow, NSEvent *event)> &update);
    // The event's location in this layer (through the base view and its layer).
    CGPoint pointInLayer(NSEvent *event, NSView *baseView) const;
    CGPoint pointInLayerFromWindow(NSPoint pointInWindow, NSView *baseView) const;

private:
    Ref<KRPersonToolTipContent> _face;
};

// The face rectangle of a photo rectangle grown into the box frame (16 on
// the left and top, 6 on the right and bottom) and back. A face rectangle
// that is empty or not finite, or an empty photo, gives the whole photo.
CGRect KRFaceRectInPhoto(CGRect unitRect, CGRect photoRect);
CGRect KRFaceBoxFrameForFaceRect(CGRect faceRect);
CGRect KRFaceRectForFaceBoxFrame(CGRect boxFrame);

class KRFaceBoxLayer : public KRFaceLayer {
    KR_DECLARE_CLASS(KRFaceBoxLayer, KRFaceLayer)
public:
    enum Feature { kArt = 0, kBottomLeft, kBottomRight, kTopLeft, kTopRight, kCloseBox, kFeatureCount };
    KRFaceBoxLayer() = default;
    ~KRFaceBoxLayer() override;

    // Frame and bounds changes recompute the feature rectangles.
    void setBounds(CGRect bounds) override;
    CGRect featureRect(int index) const { return _featureRects[size_t(index)]; }
    void drawInContext(CGContextRef context) override;
    // Places the flag under the box, inside the photo frame.
    void adjustFlagLocation();

    // In resize mode 1 when the face rectangle changed, else 0; otherwise
    // 0 nothing, 2 click on the art, 3 Option-click, 4 close box.
    int trackMouseEvent(NSEvent *event, NSView *baseView, CGRect photoRect);
    int trackUnselectedMouseEvent(NSEvent *event, NSView *baseView, CGRect photoRect);
    bool trackSelectedMouseEvent(NSEvent *event, NSView *baseView, CGRect photoRect);

    bool selected() const { return _selected; }
    void setSelected(bool flag) { _selected = flag; }
    bool hovered() const { return _hovered; }
    void setHovered(bool flag) { _hovered = flag; }
    bool resizeMode() const { return _resizeMode; }
    void setResizeMode(bool flag) { _resizeMode = flag; }
    bool highlightCloseBox() const { return _highlightCloseBox; }
    void setHighlightCloseBox(bool flag) { _highlightCloseBox = flag; }
    CGRect photoFrame() const { return _photoFrame; }
    void setPhotoFrame(CGRect frame) { _photoFrame = frame; }
    KRFaceFlagLayer *flagLayer() const { return _flagLayer; }
    void setFlagLayer(KRFaceFlagLayer *flag) { _flagLayer = flag; }

    // The new rectangle of a move or resize from the frame at the mouse-down
    // (F0), the grabbed part (0 the whole box, 1-4 a corner), the pointer's
    // travel, the Option state and the limit; floored.
    static CGRect trackedFrame(CGRect startFrame, int part, CGPoint delta, bool option, CGRect limit);

private:
    std::array<CGRect, kFeatureCount> _featureRects{};
    KRFaceFlagLayer *_flagLayer = nullptr;
    Ref<KRStretchableImage> _frameImage, _noGrowFrameImage;
    CGRect _photoFrame{};
    bool _selected = false, _hovered = false, _resizeMode = false, _highlightCloseBox = false;
};

class KRFaceFlagLayer : public KRFaceLayer {
    KR_DECLARE_CLASS(KRFaceFlagLayer, KRFaceLayer)
public:
    enum Feature { kName = 0, kNameButton, kConfirm, kReject, kFeatureCount };
    KRFaceFlagLayer();
    ~KRFaceFlagLayer() override;
    static void loadArt();

    void setBounds(CGRect bounds) override;
    CGRect featureRect(int index) const { return _featureRects[size_t(index)]; }
    // Fits the flag and its text to the mode and the name.
    void tile();
    void drawInContext(CGContextRef context) override;
    // 0 nothing, 1 name, 2 name button of a named face, 4 confirm, 5 reject.
    int trackMouseEvent(NSEvent *event, NSView *baseView);
    int trackNameMouseEvent(NSEvent *event, NSView *baseView, bool named);
    int trackSuggestMouseEvent(NSEvent *event, NSView *baseView);

    CATextLayer *textLayer() const { return _textLayer.get(); }
    KRFaceBoxLayer *boxLayer() const { return _boxLayer; }
    void setBoxLayer(KRFaceBoxLayer *box) { _boxLayer = box; }
    bool altButtonActive() const { return _altButtonActive; }
    void setAltButtonActive(bool flag) { _altButtonActive = flag; }
    bool hilightButton() const { return _hilightButton; }
    void setHilightButton(bool flag) { _hilightButton = flag; }
    bool hilightAltButton() const { return _hilightAltButton; }
    void setHilightAltButton(bool flag) { _hilightAltButton = flag; }
    bool initialPlacementMode() const { return _initialPlacementMode; }
    void setInitialPlacementMode(bool flag) { _initialPlacementMode = flag; }
    bool suggestMode() const { return _suggestMode; }
    void setSuggestMode(bool flag) { _suggestMode = flag; }
    int suggestedFaceKey() const { return _suggestedFaceKey; }
    void setSuggestedFaceKey(int key) { _suggestedFaceKey = key; }
    NSString *suggestedFaceName() const { return _suggestedFaceName.get(); }
    void setSuggestedFaceName(const Ref<NSString> &name) { _suggestedFaceName = name; }
    NSImage *serviceImage() const { return _serviceImage.get(); }
    void setServiceImage(const Ref<NSImage> &image) { _serviceImage = image; }
    float arrowLocation() const { return _arrowLocation; }
    void setArrowLocation(float location) { _arrowLocation = location; }

private:
    // Follows the pointer over one feature with a highlight; true when
    // released inside.
    bool trackButton(NSEvent *event, NSView *baseView, int feature, void (KRFaceFlagLayer::*set)(bool));

    std::array<CGRect, kFeatureCount> _featureRects{};
    Ref<CATextLayer> _textLayer;
    KRFaceBoxLayer *_boxLayer = nullptr;
    bool _altButtonActive = false, _hilightButton = false, _hilightAltButton = false;
    bool _initialPlacementMode = false, _suggestMode = false;
    int _suggestedFaceKey = 0;
    Ref<NSString> _suggestedFaceName;
    Ref<NSImage> _serviceImage;
    float _arrowLocation = 0.5f;
};

class KRNewPersonLayer : public KRFaceLayer {
    KR_DECLARE_CLASS(KRNewPersonLayer, KRFaceLayer)
public:
    KRNewPersonLayer() = default;
    ~KRNewPersonLayer() override;
    void tile();
    void drawInContext(CGContextRef context) override;
    CATextLayer *textLayer() const { return _textLayer.get(); }

private:
    Ref<KRStretchableImage> _flagImage;
    Ref<CATextLayer> _textLayer;
};
