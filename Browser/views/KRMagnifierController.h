// The magnifier: one photo of a browser shown enlarged over the browser
// itself, inside the main window. The photo grows out of its thumbnail (zoom
// on), can be stepped through the list it came from and shrinks back into the
// thumbnail when dismissed (zoom off). One controller serves the whole
// process; it owns a guard view over the main window's content between its
// bottom bar and title bar (so clicks and keys over the browser reach the
// magnifier) and the photo view inside it over the browser's scroll area.
// What a click or key means for the library is its delegate's business.
// Main thread only; the zoom animations block until their last frame.
#pragma once

#include "platform/AppKit/NSAnimation.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KROpenGLView.h"

#include <memory>

class HUDWindow;
class KRPeopleOverlay;
class KRMagnifierPhotoView;
class KROnscreenImageMgr;

// Sends clicks and keys on to the photo view it holds.
class KRMagnifierGuardView : public KRGLGuardView {
    KR_DECLARE_CLASS(KRMagnifierGuardView, KRGLGuardView)
public:
    KRMagnifierGuardView() = default;
    explicit KRMagnifierGuardView(NSRect frame) : KRGLGuardView(frame) {}
    NSView *photoView() const { return _photoView.get(); }
    void setPhotoView(NSView *view) { _photoView = view; }
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;

private:
    KRWeak<NSView> _photoView;
};

class KRMagnifierController : public NSObject, public KRMagnifierHost, public NSAnimationDelegate {
    KR_DECLARE_CLASS(KRMagnifierController, NSObject)
public:
    KRMagnifierController();
    ~KRMagnifierController() override;
    // The process-wide controller, made on the first call.
    static KRMagnifierController *magnifier();

    // -- Opening and closing
    void showPhotoAtIndex(long index, KRPhotoList *list, NSRect frame, NSWindow *parentWindow, NSRect startFrame,
                          NSView *toolbarView, NSView *sourceView) override;
    // Builds or places the views for one photo (the main window is always
    // used; the zoom is started separately).
    void showForPhoto(KRPhotoInfo *photo, NSRect frame, NSWindow *parentWindow, NSRect startFrame,
                      NSView *toolbarView, NSView *sourceView, bool animate, float percentage);
    void animateOn() override;
    void animateToEdit() override;
    void dismiss() override;
    // Closes without a zoom off and without disabling the image manager's receivers.
    void cleanDismiss();
    bool isActive() override;
    void redraw() override;
    void setExceptionList(KRPhotoList *list) override;
    void setShowsDetails(bool flag) override;
    void addToolbarView(NSView *view);
    KROnscreenImageMgr *onscreenImageMgr() const;
    bool isImageMissing() const override;

    // -- Navigation
    KRPhotoList *list() const { return _list.get(); }
    int index() const { return _index; }
    KRPhotoInfo *currentPhoto() override;
    KRPhotoInfo *nextPhotoAndIncrement(bool increment) { return nextPhotoAndIncrement(increment, 1); }
    KRPhotoInfo *previousPhotoAndIncrement(bool increment) { return previousPhotoAndIncrement(increment, 1); }
    KRPhotoInfo *nextPhotoAndIncrement(bool increment, int steps) { return step(increment, steps, +1); }
    KRPhotoInfo *previousPhotoAndIncrement(bool increment, int steps) { return step(increment, steps, -1); }
    // Eligible photos of the list (0 without one).
    int visibleCount() override;
    void showNextPhoto() override;
    void showPreviousPhoto() override;
    void showPhoto(KRPhotoInfo *photo) override;
    // The photo at that fraction of the list (0...1), without animation.
    void showPhotoAtPercentage(float fraction);
    // Shown at all (non-null, visible) and in the browsed album or the exceptions.
    bool isEligible(KRPhotoInfo *photo);

    // -- Actions on the current photo, handed to the delegate
    void addToShelf(const id &sender);
    void removeFromShelf(const id &sender);
    void makePhotoEventKey(const id &sender);
    void editPhoto(const id &sender);
    void showDetails(const id &sender);
    void startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event);
    void passEventToToolbar(NSEvent *event);
    void passEventToSourceList(NSEvent *event) override;
    void deleteCurrentPhoto();
    bool currentPhotoIsOnShelf();
    bool currentPhotoIsHidden();
    void clearShelf(const id &sender) {}

    // -- People mode: the define-people overlay (made by the people views'
    // host) over the photo view (KRMagnifierPeopleMode.cpp).
    void startPeopleMode(const id &sender) override { startPeopleMode(false); }
    void startPeopleMode(bool peopleDoneLeavesMagnify) override;
    void endPeopleMode(const id &sender);
    // The overlay is shown (Done in the overlay hides it, leaving the mode).
    bool inPeopleMode() const;
    void updatePeopleViewPhotoFrame() override;
    NSView *peopleView() const { return _peopleView.get(); }

    // -- The zoom
    void animateImageWithDuration(double seconds);
    void animateImageOff();
    void animationDidReachProgressMark(NSAnimation *animation, NSAnimationProgress progress) override;
    void animationDidEnd(NSAnimation *animation) override;
    float percentage() const { return _percentage; }

    KRMagnifierPhotoView *photoView() const { return _photoView.get(); }
    KRMagnifierGuardView *guardView() const { return _guardView.get(); }
    HUDWindow *editWindow() const { return _window.get(); }

protected:
    // Makes the photo view (a test puts its own in).
    virtual Ref<KRMagnifierPhotoView> makePhotoView(NSRect frame);

private:
    KRPhotoInfo *step(bool increment, int steps, int direction);
    // The start frame from a screen rectangle: into the window, then the photo view.
    NSRect startFrameInPhotoView(NSRect screenRect) const;
    // The photo view shows the photo; its thumbnail in the browser becomes
    // the start frame when the delegate can tell where it is.
    void showPhotoChanged(KRPhotoInfo *photo);
    NSWindow *mainWindow() const;
    void closeViews();
    Ref<NSAnimation> makeZoom(double seconds);

    Ref<KRMagnifierPhotoView> _photoView;
    Ref<KRMagnifierGuardView> _guardView;
    std::unique_ptr<KRPhotoList> _list;
    std::unique_ptr<KRPhotoList> _exceptions;
    int _index = 0;
    Ref<NSAnimation> _animation;
    float _percentage = 0;  // 0 until a zoom has run, then -1 between zooms
    bool _animatingOn = false;
    [[maybe_unused]] bool _animatinToEdit = false;  // never set: the hand-over is the photo view's flag
    Ref<HUDWindow> _window;
    Ref<NSView> _toolbarView;
    KRWeak<NSWindow> _shownIn;  // the main window the views were placed in
    Ref<NSView> _peopleView;       // the define-people overlay while in people mode
    // The people overlay's rectangle of the photo, in the photo view.
    NSRect peoplePhotoRect() const;
    // The overlay side of the people view (null outside people mode).
    KRPeopleOverlay *peopleOverlay() const;
};
