// KRViewFlip: an information panel shown as if the clicked grid item were a
// card turned over. The item's picture (the front window) turns edge-on
// while it moves toward the panel's place, then the panel (a disappearing
// window) turns in from edge-on; a shading window darkens the host's area of
// the main window behind them. Closing runs the flip backwards.
//
// The panel owns its three windows (made at the first opening, kept), runs
// the flip on a 0.01 s timer of the main run loop, keeps its arrows in step
// with the host's list state, gives its fields one field editor, keeps an
// undo stack of whole-panel snapshots and handles the panel's keys.
// Subclasses supply the content through the hooks.
//
// Without a main window there is nothing to flip over: the panel stays
// closed. A main window that is no SVWindow has no title bar of its own to
// leave uncovered.
//
// FlipRolloverView lights up while the mouse is over it or the control it
// frames is edited; ClickToSuperview passes its clicks to its superview.
#pragma once

#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSTimer.h"

class KRPhotoInfo;

// List state: where the item stands in its host's list.
enum KRFlipListState {
    KRFlipNextOnly = 0,
    KRFlipPreviousOnly = 1,
    KRFlipNeither = 2,
    KRFlipBoth = 3,
};

class KRViewFlip : public NSResponder, public NSWindowDelegate, public NSTextFieldDelegate, public NSTextViewDelegate {
    KR_DECLARE_CLASS(KRViewFlip, NSResponder)
public:
    KRViewFlip() = default;
    ~KRViewFlip() override;

    // -- Hooks for the content --
    virtual void populateUI() {}
    virtual void updateUI() {}
    virtual Ref<NSDictionary> currentUndoDictionary() { return nullptr; }
    virtual void takeUndoValuesFromDictionary(NSDictionary *dictionary) {}
    virtual void commitChanges() { clearUndos(); }
    virtual void animationAboutToStart() {}
    virtual void animationCompleted() { _animating = false; }
    virtual void animationOutCompleted() { _animating = false; }

    // -- Opening, moving and closing --
    // The item's rect, the panel's rect and the host view's rect, all in
    // screen coordinates; prepares the windows without showing them.
    void setupForStartingAtGlobalRect(NSRect start, NSRect end, NSRect parentView);
    void show();
    void placeWindows();
    void close(const id &sender);
    virtual void closeWithSave(bool save);
    void hide();
    virtual void next(const id &sender);
    virtual void previous(const id &sender);
    void updateButtonsForState();
    void updateAnimateRect(NSRect rect);
    bool isAnimating() const { return _animating; }
    static float stepAmount() { return 0.03f; }

    // -- The flip --
    void runTimer();
    void stopTimer();
    NSTimer *timer() const { return m_timer.get(); }
    // One tick of the flip timer.
    void timerTick();
    virtual void setTransform();
    static NSRect midFrameFromRect(NSRect from, NSRect to);

    // -- Undo of whole-panel snapshots --
    void pushUndoDictionary();
    void performUndo(const Ref<NSDictionary> &dictionary);
    void clearUndos();

    void mainWindowResized();
    void locationSheetEnded();

    // -- For the panel's window and fields --
    // The one field editor of the panel, for every object.
    NSResponder *windowWillReturnFieldEditor(NSWindow *window, const id &object) override;
    void keyDown(NSEvent *event) override;
    // A text view of the panel starts editing: a snapshot first.
    bool textShouldBeginEditing(NSTextView *textView) override;
    virtual bool controlTextShouldBeginEditing(NSControl *control, const id &fieldEditor);
    // The completion key throws the control's edit away and offers nothing.
    Ref<NSArray> controlTextViewCompletions(NSControl *control, const id &textView, const Ref<NSArray> &words,
                                            NSRange charRange, NSInteger *index);
    // A field of the panel starts editing: a snapshot first.
    void controlTextDidBeginEditing(NSNotification *notification) override;

    // -- State --
    float percent() const { return m_percent; }
    float step() const { return m_step; }
    int direction() const { return _direction; }
    int listState() const { return _mListState; }
    void setListState(int state) { _mListState = state; }
    NSButton *prevButton() const { return _prevButton.get(); }
    void setPrevButton(const Ref<NSButton> &button) { _prevButton = button; }
    NSButton *nextButton() const { return _nextButton.get(); }
    void setNextButton(const Ref<NSButton> &button) { _nextButton = button; }
    DisappearingWindow *window() const { return m_window.get(); }
    NSWindow *frontWindow() const { return m_front_window.get(); }
    NSWindow *backgroundWindow() const { return m_bg_window.get(); }
    TransparentView *shadingView() const { return _shadingView.get(); }
    float lastShadingColorDrawn() const { return _lastShadingColorDrawn; }

protected:
    // The rect of the shading window: the main window less its title bar.
    static NSRect shadingWindowFrame(NSWindow *mainWindow);
    // The item's picture filling the front window, and the panel's
    // background art (scaled to fit) holding the content; made at the first
    // opening.
    void makeImageViews(const Ref<NSImage> &image, NSRect start, const char *backgroundArt, NSView *content,
                        Ref<NSImageView> &front, Ref<NSImageView> &background);
    // The Done button's title: "DoneButtonLabel", bold 11, centred.
    static void setDoneButtonTitle(NSButton *button);
    // The content's Done button (closing the panel) and arrows along its
    // bottom edge; answers the Done button.
    Ref<NSButton> addPanelButtons(NSView *content);
    void setAnimating(bool flag) { _animating = flag; }
    // Tab in the panel's multi-line text view moves to the next key view
    // (consumed); any other command is the text view's own.
    bool moveOnFromTextView(NSTextView *textView, NSTextView *own, SEL command);
    // Return or Enter in the panel's name field ends its editing, Tab moves
    // on (both consumed when they could); answers NO for anything else.
    bool finishNameField(NSControl *control, NSControl *name, SEL command);

private:
    void makeWindows(NSRect start, NSRect end, NSWindow *mainWindow);
    void placeShadingView(NSRect parentView);
    void observeMainWindow(NSWindow *mainWindow);
    void stopObserving();
    void endClosing();
    void setShadingAlpha(float alpha);

    float m_step = 0;
    float m_percent = 0;
    Ref<DisappearingWindow> m_window;
    Ref<NSWindow> m_front_window;
    Ref<NSWindow> m_bg_window;
    Ref<NSTimer> m_timer;
    Ref<NSResponder> mFieldEditor;
    bool _animating = false;
    Ref<TransparentView> _shadingView;
    float _lastShadingColorDrawn = 0;
    int _direction = 3;
    int _mListState = KRFlipNeither;
    Ref<NSButton> _prevButton, _nextButton;
    Ref<NSImage> mPreviousButton, mPreviousButtonDisabled, mNextButton, mNextButtonDisabled;
    KRWeak<NSWindow> mMainWindow;  // the window the panel's windows are children of
    id mResizeObserver, mSheetObserver;
};

// ---- Shared by the panels' skimming views

// A view that shows one of several pictures chosen by the mouse's place
// across it (the photo panel's strip, the people and event panels' tiles).
// Its tracking rect is its frame, inset by the view's tracking inset, moved 2
// points right, on the superview.
class KRFlipSkimView : public NSView {
    KR_DECLARE_CLASS(KRFlipSkimView, NSView)
public:
    KRFlipSkimView() : KRFlipSkimView(NSZeroRect) {}
    explicit KRFlipSkimView(NSRect frame) : NSView(frame) {}
    ~KRFlipSkimView() override { dropImage(); }

    // Shows the picture under the mouse; nothing here.
    virtual void updateSkim() {}
    // Moves the tracking rect; a mouse found inside starts skimming.
    void resetTrackingRect();
    NSTrackingRectTag trackingTag() const { return mTrackingTag; }

    void setFrame(NSRect frame) override;
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return mInside; }

protected:
    void dropImage();
    // The mouse came in: the window key and in front, the view its first
    // responder, then the skim.
    void startSkimming();
    // The mouse went out: the window's first responder cleared.
    void stopSkimming();

    CGImageRef mCurrentImage = nullptr;  // the rendered picture, null when it must be rendered again
    NSTrackingRectTag mTrackingTag = -1;
    bool mInside = false;
    CGFloat mTrackingInset = 0;
};

// The index of n items under the mouse: the view's width split in n equal
// parts, the right edge in the last; 0 without a window or width.
int KRFlipSkimIndex(NSView *view, int count);
// Moves the view's tracking rect (its frame inset by `inset` on every side,
// 2 points right, on the superview); answers whether the mouse lies inside
// it now.
bool KRFlipResetTrackingRect(NSView *view, NSTrackingRectTag &tag, CGFloat inset = 0);
// A cleared premultiplied ARGB context of the view's whole pixels in the
// monitor's colour space; null for no pixels or sides above 2^15.
CGContextRef KRFlipCreateContext(NSView *view);
// Turns a context of width × height about its centre by a photo's rotation
// in degrees (none within 1.1920929e-7); for quarter turns the way back from
// the centre has width and height exchanged.
void KRFlipRotateAboutCentre(CGContextRef context, float rotation, CGFloat width, CGFloat height);
// "SkimmingPhotoWithLocation" from the view, with the photo's latitude and
// longitude, when it has a place for lookups within ±90 and ±180.
void KRFlipAnnounceSkimmedPlace(NSView *view, KRPhotoInfo *photo);

// A frame around a control that lights up while the mouse is over it, or
// while the control has the focus or is being edited.
class FlipRolloverView : public NSView {
    KR_DECLARE_CLASS(FlipRolloverView, NSView)
public:
    FlipRolloverView() : FlipRolloverView(NSZeroRect) {}
    explicit FlipRolloverView(NSRect frame) : NSView(frame) {}

    NSView *control() const { return mControl.get(); }
    void setControl(NSView *control) { mControl = control; }
    bool isMouseOver() const { return mMouseOver; }
    NSTrackingRectTag trackingRect() const { return mTrackingRect; }

    // Installs the tracking rect over the frame in the superview.
    void awakeFromNib() override;
    void setFrame(NSRect frame) override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    bool isLit() const;

private:
    NSTrackingRectTag mTrackingRect = 0;
    bool mMouseOver = false;
    KRWeak<NSView> mControl;
};

// An image view whose clicks go to its superview.
class ClickToSuperview : public NSImageView {
    KR_DECLARE_CLASS(ClickToSuperview, NSImageView)
public:
    ClickToSuperview() : ClickToSuperview(NSZeroRect) {}
    explicit ClickToSuperview(NSRect frame) : NSImageView(frame) {}
    bool acceptsFirstResponder() const override { return false; }
    void mouseDown(NSEvent *event) override;
};
