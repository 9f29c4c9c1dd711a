// KRHProgressIndicator: the progress indicator in an album's row of the
// source list. It plays named art frames instead of the platform's spinner
// (determinate and indeterminate lists, each with a variant for a selected
// row) at 12 frames a second; while it holds a cancel message, the mouse over
// it freezes the animation and shows a stop button whose click sends a copy
// of the message to the main thread. Without frames of the current mode it
// draws nothing when determinate and the platform spinner when indeterminate.
//
// KRHProcessIndicator: the transfer (13 frames, chosen by the value) and
// sync (6 cycling frames) art.
#pragma once

#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/NSImage.h"

class KRHProgressIndicator : public NSProgressIndicator {
    KR_DECLARE_CLASS(KRHProgressIndicator, NSProgressIndicator)
public:
    KRHProgressIndicator() : KRHProgressIndicator(NSZeroRect) {}
    explicit KRHProgressIndicator(NSRect frame);
    ~KRHProgressIndicator() override;

    // -- Frames --
    // The frame names of each list (nil: none; subclasses answer theirs).
    virtual Ref<NSArray> iconsForAnimationFilenames() const { return nullptr; }
    virtual Ref<NSArray> indeterminateIconsForAnimationFilenames() const { return nullptr; }
    virtual Ref<NSArray> alternateIconsForAnimationFilenames() const { return nullptr; }
    virtual Ref<NSArray> alternateIndeterminateIconsForAnimationFilenames() const { return nullptr; }
    void setIconsForAnimationFilenames(const Ref<NSArray> &names) { setIcons(_icons, names); }
    void setIndeterminateIconsForAnimationFilenames(const Ref<NSArray> &names) { setIcons(_indeterminateIcons, names); }
    void setAlternateIconsForAnimationFilenames(const Ref<NSArray> &names) { setIcons(_alternateIcons, names); }
    void setAlternateIndeterminateIconsForAnimationFilenames(const Ref<NSArray> &names) {
        setIcons(_alternateIndeterminateIcons, names);
    }
    // Empties the array, then adds the image of each name that has one.
    static void setIcons(const Ref<NSMutableArray> &array, const Ref<NSArray> &names);
    // The normal frames of the current mode.
    NSUInteger nbIconsForAnimation() const;
    Ref<NSImage> iconForAnimationAtIndex(NSInteger index) const;
    Ref<NSImage> alternateIconForAnimationAtIndex(NSInteger index) const;
    // The selected-row frame when highlighted and present, else the normal one.
    Ref<NSImage> imageToDrawAtIndex(NSInteger index) const;

    // -- State --
    void setIsHighlighted(bool flag) { _useAlternateIcons = flag; }
    bool usesAlternateIcons() const { return _useAlternateIcons; }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool flag) { _highlighted = flag; }
    DVMessage *cancelMessage() const { return _cancelMessage.get(); }
    void setCancelMessage(const Ref<DVMessage> &message);
    bool isFrameAnimationRunning() const { return _animationTimer.get() != nullptr; }
    bool isMouseInside() const { return _mouseInside; }
    bool isTrackingClick() const { return _mouseIsDown; }

    // -- Geometry and drawing --
    NSRect _getGaugeFrame() const { return bounds(); }
    // Frame 0's size centred (truncated) on the gauge; the gauge without it.
    NSRect getSpinnerFrame() const;
    // Cycles the frames of the current mode.
    virtual void draw();
    void drawRect(NSRect dirtyRect) override;
    void _immediatelyDraw();

    // -- Animation --
    void setIndeterminate(bool flag) override;
    void startAnimation(const id &sender) override;
    void stopAnimation(const id &sender) override;
    // The frame timer's tick: one step on, redraw.
    void animationProgressed();

    // -- Mouse --
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    void _cancelMouseDown(NSEvent *event);
    void _resetTrackingRect();
    void resetCursorRects() override;
    void setFrame(NSRect frame) override;
    void viewWillMoveToWindow(NSWindow *window) override;
    void viewDidMoveToWindow() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;

protected:
    // The state a new indicator starts in, then loadAnimationIcons.
    void commonInit();
    // Each list the class names gets its frames (a subclass's constructor
    // calls it again once its own lists answer).
    void loadAnimationIcons();
    // The frame image centred in the spinner frame, composited source-over
    // (lifted by its height when `flipped`).
    void compositeCentered(const Ref<NSImage> &image, bool flipped);
    const Ref<NSMutableArray> &modeIcons() const { return isIndeterminate() ? _indeterminateIcons : _icons; }
    const Ref<NSMutableArray> &modeAlternateIcons() const {
        return isIndeterminate() ? _alternateIndeterminateIcons : _alternateIcons;
    }
    bool passesToPlatformSpinner() const { return isIndeterminate() && nbIconsForAnimation() == 0; }

private:
    void removeTracking();
    bool windowIsKey() const;

    Ref<NSMutableArray> _icons;
    Ref<NSMutableArray> _indeterminateIcons;
    Ref<NSMutableArray> _alternateIcons;
    Ref<NSMutableArray> _alternateIndeterminateIcons;
    bool _animationStarted = false;
    Ref<NSTimer> _animationTimer;
    Ref<DVMessage> _cancelMessage;
    bool _useAlternateIcons = false;
    bool _flipped = false;
    bool _highlighted = false;
    NSTrackingRectTag _trackingRectTag = 0;
    bool _mouseInside = false;
    bool _mouseIsDown = false;
    bool _wasAnimating = false;
};

class KRHProcessIndicator : public KRHProgressIndicator {
    KR_DECLARE_CLASS(KRHProcessIndicator, KRHProgressIndicator)
public:
    KRHProcessIndicator() : KRHProcessIndicator(NSZeroRect) {}
    explicit KRHProcessIndicator(NSRect frame);

    Ref<NSArray> iconsForAnimationFilenames() const override;
    Ref<NSArray> indeterminateIconsForAnimationFilenames() const override;
    Ref<NSArray> alternateIconsForAnimationFilenames() const override;
    Ref<NSArray> alternateIndeterminateIconsForAnimationFilenames() const override;
    // The transfer frame for the value (the last one only at the maximum);
    // the sync frames cycle while indeterminate.
    void draw() override;
    // The transfer frame index the value gives among n frames.
    NSInteger transferFrameIndex(NSUInteger n) const;
};

// The animation step every progress indicator has.
int currentAnimationStep(const NSProgressIndicator *indicator);
void setCurrentAnimationStep(NSProgressIndicator *indicator, int step);
