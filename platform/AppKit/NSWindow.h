// NSWindow and NSPanel: a window of the window server with a view tree.
//
// A window holds its frame (screen coordinates, title bar included), its
// content view and a backing store: a bitmap of the whole frame at the
// screen's scale into which the views draw; the window server shows it. A
// titled window draws its own title bar with the title and, when closable, a
// close button (standardWindowButton(NSWindowCloseButton), an NSButton whose
// target is the window and action "performClose:").
//
// Lifetime: whoever makes a window holds it (a Ref); while it is on screen the
// application holds it too, so a window is never destroyed inside its own
// event handling. close orders it out and drops the application's hold;
// releasedWhenClosed is kept for callers that ask.
//
// The delegate (not retained, cleared when it is destroyed) takes part in the
// responder chain after the window and is asked through NSWindowDelegate when
// it adopts it.
#pragma once

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSResponder.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

class NSButton;
class NSButtonCell;
class NSEvent;
class NSScreen;
class NSTextView;
class NSWindow;
class KRWindowFrameView;
class NSToolbar;

enum : unsigned {
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1,
    NSClosableWindowMask = 2,
    NSMiniaturizableWindowMask = 4,
    NSResizableWindowMask = 8,
    NSUtilityWindowMask = 16,
};

enum NSBackingStoreType { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };

enum NSWindowButton {
    NSWindowCloseButton = 0,
    NSWindowMiniaturizeButton = 1,
    NSWindowZoomButton = 2,
    NSWindowToolbarButton = 3,
    NSWindowDocumentIconButton = 4,
};

// Window levels.
enum : NSInteger {
    NSNormalWindowLevel = 0,
    NSFloatingWindowLevel = 3,
    NSModalPanelWindowLevel = 8,
    NSMainMenuWindowLevel = 24,
    NSStatusWindowLevel = 25,
    NSPopUpMenuWindowLevel = 101,
    NSScreenSaverWindowLevel = 1000,
};

inline constexpr NSStringConstant NSWindowWillCloseNotification{"NSWindowWillCloseNotification"};
inline constexpr NSStringConstant NSWindowDidBecomeKeyNotification{"NSWindowDidBecomeKeyNotification"};
inline constexpr NSStringConstant NSWindowDidResignKeyNotification{"NSWindowDidResignKeyNotification"};
inline constexpr NSStringConstant NSWindowDidBecomeMainNotification{"NSWindowDidBecomeMainNotification"};
inline constexpr NSStringConstant NSWindowDidResignMainNotification{"NSWindowDidResignMainNotification"};
inline constexpr NSStringConstant NSWindowDidResizeNotification{"NSWindowDidResizeNotification"};
inline constexpr NSStringConstant NSWindowDidMoveNotification{"NSWindowDidMoveNotification"};
inline constexpr NSStringConstant NSWindowWillBeginSheetNotification{"NSWindowWillBeginSheetNotification"};
inline constexpr NSStringConstant NSWindowDidEndSheetNotification{"NSWindowDidEndSheetNotification"};
inline constexpr NSStringConstant NSWindowDidChangeScreenNotification{"NSWindowDidChangeScreenNotification"};
inline constexpr NSStringConstant NSWindowDidMiniaturizeNotification{"NSWindowDidMiniaturizeNotification"};

// The window delegate's messages (adopt by deriving). Each default is the
// answer of a delegate that does not implement the message.
class NSWindowDelegate {
public:
    virtual ~NSWindowDelegate() = default;
    virtual bool windowShouldClose(NSWindow *sender) { return true; }
    virtual void windowWillClose(NSNotification *notification) {}
    virtual void windowDidBecomeKey(NSNotification *notification) {}
    virtual void windowDidResignKey(NSNotification *notification) {}
    virtual void windowDidResize(NSNotification *notification) {}
    virtual void windowDidMove(NSNotification *notification) {}
    virtual void windowDidBecomeMain(NSNotification *notification) {}
    virtual void windowDidResignMain(NSNotification *notification) {}
    // The size the user's resize of the window gives it (the proposed one
    // unless the delegate limits it).
    virtual NSSize windowWillResize(NSWindow *sender, NSSize proposed) { return proposed; }
    // The undo manager the window answers (nil: the window's own).
    virtual NSUndoManager *windowWillReturnUndoManager(NSWindow *window) { return nullptr; }
    // The field editor for an object (nil, or anything but a text view: the
    // window's own).
    virtual NSResponder *windowWillReturnFieldEditor(NSWindow *window, const id &object) { return nullptr; }
};

class NSWindow : public NSResponder, public NSMenuValidation {
    KR_DECLARE_CLASS(NSWindow, NSResponder)
public:
    // initWithContentRect:styleMask:backing:defer: (content rect in screen
    // coordinates). A window starts invisible.
    NSWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer);
    NSWindow() : NSWindow(NSMakeRect(0, 0, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false) {}
    ~NSWindow() override;

    static NSRect frameRectForContentRect(NSRect contentRect, unsigned styleMask);
    static NSRect contentRectForFrameRect(NSRect frameRect, unsigned styleMask);
    static CGFloat titleBarHeight() { return 22; }

    // -- Appearance --
    unsigned styleMask() const { return mStyleMask; }
    Ref<NSString> title() const { return mTitle; }
    virtual void setTitle(const Ref<NSString> &title);
    // Keeps the frame in the user defaults under "NSWindow Frame <name>", as
    // the text "x y width height" of the frame followed by that of its
    // screen's visible frame (whole points); no name keeps nothing.
    void saveFrameUsingName(const Ref<NSString> &name) const;
    // The name the window's frame is kept under; its delegate saves the
    // frame (saveFrameUsingName) as the window moves and resizes.
    Ref<NSString> frameAutosaveName() const { return mFrameAutosaveName; }
    void setFrameAutosaveName(const Ref<NSString> &name) { mFrameAutosaveName = name; }
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color);
    CGFloat alphaValue() const { return mAlpha; }
    virtual void setAlphaValue(CGFloat alpha);
    bool hasShadow() const { return mHasShadow; }
    void setHasShadow(bool flag) { mHasShadow = flag; }
    bool isOpaque() const { return mOpaque; }
    void setOpaque(bool flag) { mOpaque = flag; }
    NSInteger level() const { return mLevel; }
    void setLevel(NSInteger level);
    NSBackingStoreType backingType() const { return mBackingType; }
    // The title bar's buttons (only the close button exists; nil for others
    // and for windows without one).
    NSButton *standardWindowButton(NSWindowButton which) const;
    // A new title-bar button of the kind for a style (a KRStandardWindowButton;
    // nil for the toolbar button and for styles without that button: close
    // needs closable, miniaturise miniaturizable, zoom resizable, all titled).
    static Ref<NSButton> standardWindowButton(NSWindowButton which, unsigned styleMask);

    // -- Geometry --
    NSRect frame() const { return mFrame; }
    // A sheet shows no title bar: its content fills its frame.
    NSRect contentRectForFrameRect(NSRect frameRect) const { return contentRectForFrameRect(frameRect, shownStyle()); }
    NSRect frameRectForContentRect(NSRect contentRect) const { return frameRectForContentRect(contentRect, shownStyle()); }
    // Moves and sizes the window (the content view follows with its
    // autoresizing); `animate` is taken as an immediate change.
    virtual void setFrame(NSRect frame, bool display, bool animate = false);
    // How long an animated move to the frame takes: 0.2 s for every 150
    // points the farthest-moving edge travels.
    virtual NSTimeInterval animationResizeTime(NSRect newFrame) const;
    void setFrameOrigin(NSPoint origin);
    void setFrameTopLeftPoint(NSPoint point);
    void setContentSize(NSSize size);
    // Puts the window slightly above the middle of its screen.
    void center();
    NSPoint convertBaseToScreen(NSPoint point) const;
    NSPoint convertScreenToBase(NSPoint point) const;
    NSRect convertRectToScreen(NSRect rect) const;
    NSRect convertRectFromScreen(NSRect rect) const;
    Ref<NSScreen> screen() const;
    // The mouse position in the window's base coordinates.
    NSPoint mouseLocationOutsideOfEventStream() const;

    // -- Views --
    NSView *contentView() const { return mContentView.get(); }
    virtual void setContentView(const Ref<NSView> &view);
    // The root of the tree: the frame view holding the title bar and content.
    NSView *frameView() const;
    NSResponder *firstResponder() const { return mFirstResponder.get(); }
    // Asks the old first responder to resign and the new one to accept and
    // become; nil makes the window itself first responder.
    // Virtual: a window may refuse the focus to its views.
    virtual bool makeFirstResponder(NSResponder *responder);
    NSView *initialFirstResponder() const { return mInitialFirstResponder.get(); }
    void setInitialFirstResponder(NSView *view) { mInitialFirstResponder = view; }
    // Tab moves the focus through the views that accept it, in tree order
    // or along the views' next key views.
    void selectNextKeyView(const id &sender);
    void selectPreviousKeyView(const id &sender);
    // The button pressed by Return (its key equivalent becomes "\r").
    NSButtonCell *defaultButtonCell() const;
    void setDefaultButtonCell(NSButtonCell *cell);

    // -- Ordering (virtual: a window may wrap them, e.g. to stop a fade) --
    virtual void makeKeyAndOrderFront(const id &sender);
    virtual void orderFront(const id &sender);
    virtual void orderFrontRegardless();
    virtual void orderBack(const id &sender);
    virtual void orderOut(const id &sender);
    virtual void orderWindow(NSWindowOrderingMode place, NSInteger otherWindowNumber);
    bool isVisible() const { return mVisible; }
    void setIsVisible(bool flag);
    void makeKeyWindow();
    void makeMainWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    NSInteger windowNumber() const { return mWindowNumber; }

    // -- Closing --
    // Asks windowShouldClose (the delegate, then the window), then closes.
    virtual void performClose(const id &sender);
    // Posts NSWindowWillCloseNotification, ends an attached sheet, orders out.
    virtual void close();
    bool isReleasedWhenClosed() const { return mReleasedWhenClosed; }
    void setReleasedWhenClosed(bool flag) { mReleasedWhenClosed = flag; }
    // Asked by performClose after the delegate; a subclass may veto.
    virtual bool windowShouldClose(NSWindow *sender) { return true; }

    // -- Delegate, children, sheets --
    NSObject *delegate() const { return mDelegate.get(); }
    virtual void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    // Child windows move with the window and are ordered above it.
    void addChildWindow(NSWindow *child, NSWindowOrderingMode place);
    void removeChildWindow(NSWindow *child);
    Ref<NSArray> childWindows() const;
    NSWindow *parentWindow() const { return mParentWindow.get(); }
    NSWindow *attachedSheet() const { return mAttachedSheet.get(); }
    bool isSheet() const { return mSheetParent.get() != nullptr; }
    NSWindow *sheetParent() const { return mSheetParent.get(); }
    // Panels that still take events while the application is modal.
    virtual bool worksWhenModal() const { return false; }

    // -- Events --
    virtual void sendEvent(NSEvent *event);
    // The application's queue, for tracking loops.
    Ref<NSEvent> nextEventMatchingMask(unsigned long long mask);
    Ref<NSEvent> nextEventMatchingMask(unsigned long long mask, NSTimeInterval untilDate, const KRRunLoopMode &mode,
                                       bool dequeue);
    bool acceptsMouseMovedEvents() const { return mAcceptsMouseMoved; }
    void setAcceptsMouseMovedEvents(bool flag) { mAcceptsMouseMoved = flag; }
    bool ignoresMouseEvents() const { return mIgnoresMouseEvents; }
    void setIgnoresMouseEvents(bool flag) { mIgnoresMouseEvents = flag; }
    void keyDown(NSEvent *event) override;
    bool performKeyEquivalent(NSEvent *event) override;
    bool tryToPerform(SEL action, const id &object) override;
    // -- Undo --
    // The delegate's undo manager, else one of the window's own (made when
    // first asked).
    NSUndoManager *undoManager() const override;
    // The window's own undo manager (made on first use), the one undoManager
    // answers unless the delegate names another.
    NSUndoManager *ownUndoManager() const;
    // -- Field editor --
    // The text view that edits an object's text: the delegate's, else the
    // one the object's cell brings, else the window's shared one (a field
    // editor, made on the first request with createFlag, then kept).
    NSTextView *fieldEditor(bool createFlag, const id &object);
    // Ends the field editor's editing of the object (nil: of whatever it
    // edits): the edited field takes the text and gives up the focus, even
    // when it would refuse; the editor is free for its next use.
    void endEditingFor(const id &object);
    void undo(const id &sender);
    void redo(const id &sender);
    // undo: and redo: are enabled when there is something to undo or redo
    // and titled "Undo <action name>" / "Redo <action name>"; performClose:
    // when the window has a close box; other items are enabled.
    bool validateMenuItem(NSMenuItem *item) override;

    // The event being handled by sendEvent (nil outside it).
    NSEvent *currentEvent() const { return mCurrentEvent.get(); }

    // -- Drawing --
    // Redraws every view.
    void display();
    // Redraws what the views marked.
    virtual void displayIfNeeded();
    // Hooks for subclasses: after each flush of drawn pixels to the window
    // server, and after each ordering in (the orderFront family,
    // makeKeyAndOrderFront, orderWindow).
    virtual void didFlushWindow() {}
    virtual void didOrderWindow() {}
    bool viewsNeedDisplay() const { return !NSIsEmptyRect(mDirtyRect); }
    void setViewsNeedDisplay(bool flag);
    // For the kit's views: marks a rect (window base coordinates) and plans a
    // redraw at the end of the run-loop pass.
    void invalidateRect(NSRect rect);
    // The union of the marked rects (window base coordinates).
    NSRect dirtyRect() const { return mDirtyRect; }
    // Stops and resumes the drawing of changes (displayIfNeeded does nothing
    // meanwhile).
    void disableFlushWindow() { ++mFlushDisabled; }
    void enableFlushWindow() { if (mFlushDisabled > 0) --mFlushDisabled; }
    bool isFlushWindowDisabled() const { return mFlushDisabled > 0; }
    // Holds what the screen shows (NSDisableScreenUpdates) until the window's
    // next flush: its next redraw at the end of a pass, or its ordering out.
    void disableScreenUpdatesUntilFlush();

    // -- Live resize --
    // Starts and ends a live resize of the whole view tree (each view hears
    // viewWillStartLiveResize and viewDidEndLiveResize once; a second start
    // before the end does nothing).
    void startLiveResize();
    void endLiveResize();
    // The backing store: the whole frame, y up, at backingScaleFactor.
    CGContextRef backingContext();
    CGFloat backingScaleFactor() const;
    // The backing store as a new image (owned by the caller).
    CGImageRef copyBackingImage();

    // -- Cursor rects --
    // Asks every view again (resetCursorRects) before the next mouse move.
    void invalidateCursorRectsForView(NSView *view);
    void resetCursorRects();
    bool areCursorRectsEnabled() const { return mCursorRectsEnabled; }
    void enableCursorRects() { mCursorRectsEnabled = true; }
    void disableCursorRects() { mCursorRectsEnabled = false; }
    // For views: their rects in base coordinates.
    void addCursorRect(NSRect baseRect, NSCursor *cursor, NSView *view);
    void removeCursorRects(NSView *view, const NSRect *baseRect, NSCursor *cursor);

    // -- Window states kept for the program --
    void miniaturize(const id &sender);
    void deminiaturize(const id &sender);
    bool isMiniaturized() const { return mMiniaturized; }
    // The display minimised the window itself (or showed it again): it stays
    // ordered in.
    void setMiniaturizedByDisplay(bool flag);
    void zoom(const id &sender);
    bool isZoomed() const { return mZoomed; }
    void performMiniaturize(const id &sender) { miniaturize(sender); }
    void performZoom(const id &sender) { zoom(sender); }
    bool isDocumentEdited() const { return mDocumentEdited; }
    void setDocumentEdited(bool flag) { mDocumentEdited = flag; }
    Ref<NSString> representedFilename() const { return mRepresentedFilename; }
    void setRepresentedFilename(const Ref<NSString> &path) { mRepresentedFilename = path; }
    bool showsResizeIndicator() const { return mShowsResizeIndicator; }
    void setShowsResizeIndicator(bool flag) { mShowsResizeIndicator = flag; }
    bool isMovableByWindowBackground() const { return mMovableByBackground; }
    void setMovableByWindowBackground(bool flag) { mMovableByBackground = flag; }
    bool hidesOnDeactivate() const { return mHidesOnDeactivate; }
    void setHidesOnDeactivate(bool flag) { mHidesOnDeactivate = flag; }
    virtual void invalidateShadow() {}
    NSSize minSize() const { return mMinSize; }
    void setMinSize(NSSize size) { mMinSize = size; }
    NSSize maxSize() const { return mMaxSize; }
    void setMaxSize(NSSize size) { mMaxSize = size; }

    // -- Tracking rects (NSView::addTrackingRect) --
    NSTrackingRectTag addTrackingRect(NSRect baseRect, NSResponder *owner, void *userData, bool assumeInside);
    void removeTrackingRect(NSTrackingRectTag tag);

    // -- Toolbar --
    // Installs the toolbar's strip under the title bar; the window grows by
    // its height (keeping its top edge) and the content view stays below it.
    void setToolbar(const Ref<NSToolbar> &toolbar);
    NSToolbar *toolbar() const;

    // For the kit: the application and server side.
    // Becoming a sheet drops the title bar and leaving one takes it back;
    // the content keeps its size and the frame its top edge.
    void setSheetParent(NSWindow *parent);
    void setAttachedSheet(NSWindow *sheet) { mAttachedSheet = sheet; }
    void *serverData() const { return mServerData; }
    void setServerData(void *data) { mServerData = data; }
    // Whether the user-input event may reach this window now (modal state,
    // attached sheet).
    bool acceptsUserInputNow() const;
    Ref<NSString> description() const override;

private:
    friend class NSApplication;
    void dispatchMouseEvent(NSEvent *event);
    void dispatchKeyEvent(NSEvent *event);
    void dispatchGestureEvent(NSEvent *event);
    void dispatchTouchEvent(NSEvent *event);
    void updateTrackingRects(NSEvent *event);
    void updateCursor(NSPoint basePoint);
    void layoutFrameView(NSSize oldFrameSize);
    // The style the frame is drawn in: a sheet's without its title bar.
    unsigned shownStyle() const { return isSheet() ? mStyleMask & ~NSTitledWindowMask : mStyleMask; }
    void drawDirtyRect(NSRect rect);
    void drawViewTree(NSView *view, NSRect baseRect);
    void scheduleDisplay();
    void postNotification(NSStringConstant name);
    void orderIn(bool makeKey);
    void releaseBackingStore();
    NSView *keyViewAfter(NSView *view, bool forward);
    void drawFocusRing(NSView *view);
    void releaseUpdatesHeldUntilFlush();

    NSRect mFrame;
    unsigned mStyleMask;
    NSBackingStoreType mBackingType;
    NSInteger mWindowNumber;
    Ref<NSString> mTitle;
    Ref<NSString> mFrameAutosaveName;
    Ref<NSColor> mBackgroundColor;
    CGFloat mAlpha = 1;
    bool mHasShadow = true;
    bool mOpaque = true;
    NSInteger mLevel = NSNormalWindowLevel;
    bool mVisible = false;
    bool mReleasedWhenClosed = true;
    bool mClosed = false;
    bool mAcceptsMouseMoved = false;
    bool mIgnoresMouseEvents = false;
    bool mDisplayScheduled = false;
    int mFlushDisabled = 0;
    bool mUpdatesHeldUntilFlush = false;
    bool mInLiveResize = false;
    Ref<KRWindowFrameView> mFrameView;
    Ref<NSView> mContentView;
    Ref<NSToolbar> mToolbar;
    KRWeak<NSResponder> mFirstResponder;
    KRWeak<NSView> mInitialFirstResponder;
    KRWeak<NSButtonCell> mDefaultButtonCell;
    KRWeak<NSObject> mDelegate;
    KRWeak<NSWindow> mParentWindow;
    KRWeak<NSWindow> mSheetParent;
    Ref<NSWindow> mAttachedSheet;
    std::vector<Ref<NSWindow>> mChildWindows;
    Ref<NSEvent> mCurrentEvent;
    KRWeak<NSView> mMouseDownView;
    KRWeak<NSView> mGestureView;  // takes the gesture under way
    KRWeak<NSView> mTouchView;    // takes the touch sequence under way
    NSRect mDirtyRect = NSZeroRect;
    CGContextRef mBacking = nullptr;
    CGFloat mBackingScale = 1;
    void *mServerData = nullptr;
    struct TrackingRect {
        NSTrackingRectTag tag;
        NSRect rect;
        KRWeak<NSResponder> owner;
        void *userData;
        bool inside;
    };
    std::vector<TrackingRect> mTrackingRects;
    struct CursorRect {
        NSRect rect;
        Ref<NSCursor> cursor;
        KRWeak<NSView> view;
    };
    std::vector<CursorRect> mCursorRects;
    bool mCursorRectsValid = false;
    bool mCursorRectsEnabled = true;
    bool mMiniaturized = false;
    bool mZoomed = false;
    bool mDocumentEdited = false;
    bool mShowsResizeIndicator = true;
    bool mMovableByBackground = false;
    bool mHidesOnDeactivate = false;
    NSRect mUnzoomedFrame = NSZeroRect;
    NSSize mMinSize{1, 1};
    NSSize mMaxSize{10000, 10000};
    Ref<NSString> mRepresentedFilename;
    mutable Ref<NSUndoManager> mUndoManager;
    Ref<NSTextView> mFieldEditor;
};

// Hold and release what the screen shows (the window server's suspended
// updates): while held the screen keeps its picture; calls nest, and the
// screen shows again after the last release.
void NSDisableScreenUpdates();
void NSEnableScreenUpdates();

// NSPanel: a window for auxiliary work (alerts, open panels); by default it
// hides when the application is inactive, and can become key only when
// needed.
enum : unsigned { NSDocModalWindowMask = 64, NSNonactivatingPanelMask = 128 };

class NSPanel : public NSWindow {
    KR_DECLARE_CLASS(NSPanel, NSWindow)
public:
    NSPanel(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer)
        : NSWindow(contentRect, styleMask, backing, defer) { setReleasedWhenClosed(false); }
    NSPanel() : NSPanel(NSMakeRect(0, 0, 400, 200), NSTitledWindowMask, NSBackingStoreBuffered, false) {}
    bool isFloatingPanel() const { return mFloating; }
    void setFloatingPanel(bool flag);
    bool becomesKeyOnlyIfNeeded() const { return mKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool flag) { mKeyOnlyIfNeeded = flag; }
    bool worksWhenModal() const override { return mWorksWhenModal; }
    void setWorksWhenModal(bool flag) { mWorksWhenModal = flag; }

private:
    bool mFloating = false;
    bool mKeyOnlyIfNeeded = false;
    bool mWorksWhenModal = false;
};

// The root view of a window: fills the frame with the background colour,
// draws the title bar of a titled window and holds the close button and the
// content view.
class KRWindowFrameView : public NSView {
    KR_DECLARE_CLASS(KRWindowFrameView, NSView)
public:
    KRWindowFrameView() = default;
    void drawRect(NSRect dirtyRect) override;
    NSButton *closeButton() const { return mCloseButton.get(); }
    void setCloseButton(const Ref<NSButton> &button);
    // Dragging the title bar moves the window.
    void mouseDown(NSEvent *event) override;

private:
    Ref<NSButton> mCloseButton;
};
