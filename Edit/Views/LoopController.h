// The loupe: a borderless, mostly clear panel with two rings. Through the
// small ring the user sees the photo under it; the large disc shows the
// region of the full-size edited photo around that point at one image pixel
// per point. Dragging the loupe moves it; the photo point under the small
// ring's centre is the one the disc centres on.
#pragma once

#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/EditOwnedPanel.h"

#include "platform/AppKit/NSView.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

class Edit;
class LoopController;

class LoopView : public NSView {
    KR_DECLARE_CLASS(LoopView, NSView)
public:
    LoopView() : LoopView(NSZeroRect) {}
    explicit LoopView(NSRect frame) : NSView(frame) {}

    void setController(LoopController *controller) { mController = controller; }
    // The centre of the disc's region as fractions of the full image.
    void updatePosition(NSPoint fraction) { mFractionalLoc = fraction; }
    NSPoint fractionalLocation() const { return mFractionalLoc; }
    Ref<CIImage> filteredImage() const;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void drag(NSEvent *event);
    bool acceptsFirstResponder() const override { return false; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    CGFloat srcRectDimension() const { return mSrcRectDimension; }
    CGFloat destRectDimension() const { return mDestRectDimension; }
    CGFloat viewRectDimension() const { return mViewRectDimension; }
    static Ref<NSColor> backgroundColor();
    // Turns an image of width × height into positive coordinates (both
    // exchanged for a quarter turn).
    static Ref<NSAffineTransform> transformForImageRotation(CGFloat degrees, CGFloat &width, CGFloat &height);
    NSRect currentRect() const { return mCurrentRect; }
    void setMustClear(bool flag) { mMustClear = flag; }

private:
    LoopController *mController = nullptr;
    Ref<CIContext> mCoreContext;
    CGContextRef mContextPort = nullptr;  // the port mCoreContext draws into
    NSRect mCurrentRect = NSZeroRect;
    NSPoint mFractionalLoc = NSZeroPoint;
    float mSrcRectDimension = 128;
    float mDestRectDimension = 256;
    float mViewRectDimension = 324.7645f;
    bool mMustClear = false;
};

// Owned by the edit mode controller (not reference counted).
class LoopController : public EditOwnedPanel, public EditLoupeHost {
public:
    LoopController();  // init: one below the main-menu level
    ~LoopController() override;

    void initialize() override;
    void setEdit(Edit *edit) override;
    Edit *edit() const { return mEdit; }
    HUDView *mainView() const { return mMainView.get(); }
    LoopView *loopView() const { return mLoopView.get(); }
    NSPoint position() const { return mLoupePosition; }
    // A screen point for the small ring's centre: the panel moves there and
    // the disc centres on the photo point under it.
    void updatePosition(NSPoint screenPoint) override;
    void refresh() override;
    void setFrame(NSRect frame);
    void closePanel() override;
    void closeHUD(const id &sender) override;
    void layoutMainView() {}
    void mouseExited(NSEvent *) {}

private:
    // The point of the edited photo under the screen point, as fractions of
    // its width and height (nil without a laid-out photo).
    bool photoFraction(NSPoint screenPoint, NSPoint &fraction) const;

    Ref<HUDView> mMainView;  // the loupe view is the window's content view
    Ref<LoopView> mLoopView;
    Edit *mEdit = nullptr;
    NSPoint mLoupePosition = NSZeroPoint;
};
