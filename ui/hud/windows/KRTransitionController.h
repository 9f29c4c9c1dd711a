// KRTransitionController prepares, once, a borderless HUD window over a view
// of the main window with a guard view of its size, for a transition between
// photos; it neither fills nor shows the window. KRTransitionView is the GL
// view of such a transition: it keeps the transition's progress and draws
// an empty frame (transparent black). Main thread only.
#pragma once

#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAnimation.h"
#include "ui/controls/KROpenGLView.h"
#include "ui/hud/windows/HUDWindow.h"

class KRTransitionController;

class KRTransitionView : public KROpenGLView {
    KR_DECLARE_CLASS(KRTransitionView, KROpenGLView)
public:
    KRTransitionView() = default;
    explicit KRTransitionView(NSRect frame) : KROpenGLView(frame) {}
    ~KRTransitionView() override;
    KRTransitionController *controller() const { return _controller.get(); }
    void setController(KRTransitionController *controller) { _controller = controller; }
    // The photo shown (nothing sets it yet).
    KRPhotoInfo *photo() const { return _photo.get(); }
    float percentage() const { return _percentage; }
    void setPercentage(float percentage) { _percentage = percentage; }
    // The transition's alpha and its start and target frames (nothing sets
    // them yet; zero until then).
    float alpha() const { return _alpha; }
    NSRect targetFrame() const { return _targetFrame; }
    NSRect startFrame() const { return _startFrame; }
    Ref<NSColor> backgroundColor() const override;
    // The base's preparation, then a cleared frame, flushed. The transition's
    // values do not change it.
    void drawCurrentFrame() override;

private:
    Ref<KRPhotoInfo> _photo;
    KRWeak<KRTransitionController> _controller;
    float _alpha = 0;
    NSRect _targetFrame = NSZeroRect, _startFrame = NSZeroRect;
    float _percentage = 0;
};

class KRTransitionController : public NSObject {
    KR_DECLARE_CLASS(KRTransitionController, NSObject)
public:
    KRTransitionController() = default;
    // The process's one controller, made on the first call.
    static KRTransitionController *transitionController();
    // The first call makes the window over the view's place on the screen
    // (through the main window), borderless, not opaque, without shadow,
    // kept when closed, one level above the main window; and the guard view
    // of the view's size, sizable in width and height, not put into it.
    // Later calls change nothing.
    void initializeWithView(NSView *view);
    HUDWindow *window() const { return _window.get(); }
    KRGLGuardView *guardView() const { return _guardView.get(); }
    // The transition's view, delegate, animation and progress: nothing makes
    // or sets them yet (nil and 0). The controller owns the view.
    KRTransitionView *transitionView() const { return _transitionView.get(); }
    NSObject *delegate() const { return _delegate.get(); }
    NSAnimation *animation() const { return _animation.get(); }
    float percentage() const { return _percentage; }

private:
    Ref<KRTransitionView> _transitionView;
    Ref<KRGLGuardView> _guardView;
    KRWeak<NSObject> _delegate;
    Ref<NSAnimation> _animation;
    float _percentage = 0;
    Ref<HUDWindow> _window;
};
