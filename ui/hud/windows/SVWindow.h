// SVWindow: a window without the platform's title bar whose whole frame
// (title bar, optional middle bar, bottom bar, rounded corners, title, the
// close, minimise and zoom buttons, the document icon and the resize corner)
// is drawn and handled by its content view, an SVWindowBackgroundView that
// holds the window's real content as subviews. The window keeps its top edge
// on screen, tells the window server which parts of it are opaque, sets its
// drop shadow after every flush and can be parked off screen (obscured).
//
// SVWindowResizeControl: the 18×18 corner view that resizes the window (or,
// with the resize indicator off, moves it).
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"

class NSBezierPath;
class NSGraphicsContext;
class SVWindow;

class SVWindowBackgroundView : public NSView {
    KR_DECLARE_CLASS(SVWindowBackgroundView, NSView)
public:
    explicit SVWindowBackgroundView(NSRect frame);
    void windowBackgroundViewPrivateInit();
    void createWindowButtons();
    void refreshWindowButtons();

    CGFloat titleBarHeight() const { return mTitleBarHeight; }
    void setTitleBarHeight(CGFloat height);
    CGFloat bottomBarHeight() const { return mBottomBarHeight; }
    void setBottomBarHeight(CGFloat height);
    CGFloat midBarHeight() const { return mMidBarHeight; }
    CGFloat midBarOriginY() const { return mMidBarOriginY; }
    void setMidBarHeight(CGFloat height, CGFloat originY);
    int windowStyle() const { return mWindowStyle; }
    void setWindowStyle(int style) { mWindowStyle = style; }
    Ref<NSString> title() const { return mWindowTitle; }
    void setTitle(const Ref<NSString> &title);
    void setRepresentedFilename(const Ref<NSString> &name);
    void setDocumentEdited(bool flag);
    void showsTrafficLights(bool flag);
    Ref<NSString> _displayName() const { return mDocumentDisplayName; }
    void _setDisplayName(const Ref<NSString> &name) { mDocumentDisplayName = name; }
    bool useLeopardStyle() const { return mUseLeopardStyle; }
    void setUseLeopardStyle(bool flag) { mUseLeopardStyle = flag; }

    NSButton *closeButton() const { return mCloseButton.get(); }
    NSButton *minimizeButton() const { return mMinimizeButton.get(); }
    NSButton *zoomButton() const { return mZoomButton.get(); }
    NSButton *documentButton() const { return mDocumentButton.get(); }
    NSView *resizeControl() const { return mResizeControl.get(); }

    void resizeSubviewsWithOldSize(NSSize oldSize) override;
    void mouseDown(NSEvent *event) override;
    bool mouseDownCanMoveWindow() const { return true; }
    bool acceptsFirstResponder() const override { return false; }
    void mouseEntered(NSEvent *event) override { _setMouseEnteredGroup(true); }
    void mouseExited(NSEvent *event) override { _setMouseEnteredGroup(false); }
    void _setMouseEnteredGroup(bool flag);
    bool mouseInGroup(NSView *button) const override;
    NSRect _buttonGroupRect() const;
    void _updateMouseTracking();
    void _updateDocumentButtonPosition();
    NSRect titleTextFrame(const Ref<NSString> &text) const;
    static Ref<NSFont> titleFont();
    // A closed path from the middle of the top edge through arcs at the
    // top-left, bottom-left, bottom-right and top-right corners.
    static Ref<NSBezierPath> bezierPathWithRoundedRectangle(NSRect rect, CGFloat radius);

    // -- Drawing --
    void drawRect(NSRect dirtyRect) override;
    void drawTitle();
    void drawTitleBarInRect(NSRect rect);
    void drawMidBarInRect(NSRect rect);
    void drawBottomBarInRect(NSRect rect);
    void drawWindowBevel(NSRect clip, NSRect frame, bool topCornerRounded, bool bottomCornerRounded);
    void drawGradient(NSRect rect, const Ref<NSColor> &start, const Ref<NSColor> &end);
    NSRect titleBarRect() const;
    NSRect midBarRect() const;
    NSRect bottomBarRect() const;

    // -- Palette --
    Ref<NSColor> backgroundColor() const;
    Ref<NSColor> gradientStartColor() const;
    Ref<NSColor> gradientEndColor() const;
    Ref<NSColor> gradientEndColorBottomBar() const;
    Ref<NSColor> edgeColor() const;
    Ref<NSColor> topEdgeColor() const;
    Ref<NSColor> bottomEdgeColor() const;
    Ref<NSColor> topWindowEdgeColor() const;
    Ref<NSColor> bottomWindowEdgeColor() const;
    Ref<NSColor> titleColor() const;

    // After each flush of the window: the shadow's parameters, and the
    // given context flushed (none: nothing more), with the screen's updates
    // held meanwhile.
    void _drawFrameShadowAndFlushContext(NSGraphicsContext *context);
    void _setShadowParameters();

private:
    // Active: the window is main, or the older appearance (never dims).
    bool isActive() const;
    Ref<NSColor> paletteColor(int entry) const;
    Ref<NSButton> placeButton(NSButton *old, NSWindowButton which, unsigned styleMask, NSPoint origin);

    KRWeak<NSButton> mCloseButton, mMinimizeButton, mZoomButton, mDocumentButton;
    KRWeak<NSView> mResizeControl;
    CGFloat mTitleBarHeight = 25, mBottomBarHeight = 25;
    CGFloat mMidBarHeight = 0, mMidBarOriginY = 0;
    int mWindowStyle = 0;
    NSTrackingRectTag mButtonGroupTrackingTag = 0;
    bool mMouseInGroup = false;
    Ref<NSString> mWindowTitle;
    Ref<NSString> mDocumentDisplayName;
    bool mUseLeopardStyle = true;  // our kit counts as the newer platform
};

class SVWindowResizeControl : public NSView {
    KR_DECLARE_CLASS(SVWindowResizeControl, NSView)
public:
    explicit SVWindowResizeControl(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    bool mouseDownCanMoveWindow() const { return false; }
};

class SVWindow : public NSWindow {
    KR_DECLARE_CLASS(SVWindow, NSWindow)
public:
    // The style mask is replaced by miniaturizable only (no platform title
    // bar); the frame view is made but installed only by awakeFromNib or
    // setContentView.
    SVWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer);

    void awakeFromNib() override;
    void setContentView(const Ref<NSView> &view) override;
    SVWindowBackgroundView *backgroundView() const { return mSVBackgroundView.get(); }
    // Whether the frame looks active (its shadow and palette): main or key
    // here; a window class whose look follows something else overrides it.
    virtual bool _hasActiveAppearanceIgnoringKeyFocus() const { return isMainWindow() || isKeyWindow(); }

    void setTitleBarHeight(CGFloat h) { mSVBackgroundView->setTitleBarHeight(h); }
    CGFloat titleBarHeight() const { return mSVBackgroundView->titleBarHeight(); }
    void setBottomBarHeight(CGFloat h) { mSVBackgroundView->setBottomBarHeight(h); }
    CGFloat bottomBarHeight() const { return mSVBackgroundView->bottomBarHeight(); }
    void setMidBarHeight(CGFloat h, CGFloat originY) { mSVBackgroundView->setMidBarHeight(h, originY); }
    CGFloat midBarHeight() const { return mSVBackgroundView->midBarHeight(); }
    CGFloat midBarOriginY() const { return mSVBackgroundView->midBarOriginY(); }
    void setShowsTrafficLight(bool flag) { mSVBackgroundView->showsTrafficLights(flag); }
    Ref<NSColor> backgroundColor() const { return mSVBackgroundView->backgroundColor(); }
    void setDocumentEdited(bool flag);
    void setRepresentedFilename(const Ref<NSString> &name);
    void setTitle(const Ref<NSString> &title) override;
    int windowStyle() const { return mWindowStyle; }
    void setWindowStyle(int style);
    bool showsResizeIndicator() const { return mShowResizeIndicator; }
    void setShowsResizeIndicator(bool flag) { mShowResizeIndicator = flag; }

    void setFrame(NSRect frame, bool display, bool animate = false) override;
    void didOrderWindow() override;
    void didFlushWindow() override;
    NSRect keepTopVisibleOnMajorityScreen(NSRect rect) const;
    void updateOpaqueRegionForFrame(NSRect frame);
    void performClose(const id &sender) override;
    void performMiniaturize(const id &sender) { miniaturize(self()); }
    void performZoom(const id &sender) { zoom(self()); }
    bool validateMenuItem(NSMenuItem *item) override;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    bool isExcludedFromWindowsMenu() const { return false; }
    void becomeMainWindow() override;
    void resignMainWindow() override;
    bool isClosing() const { return mWindowIsClosing; }

    // Parks the window at (−15000, −15000), keeping its origin; unobscure
    // brings it back. A flag marks the parked state (any origin, (0, 0)
    // too, comes back).
    void obscure();
    void unobscure();
    bool isObscured() const { return mObscured; }

private:
    Ref<SVWindowBackgroundView> mSVBackgroundView;
    int mWindowStyle = 2;
    bool mShowResizeIndicator = true;
    bool mWindowIsClosing = false;
    NSPoint mUnobscuredOrigin{0, 0};
    bool mObscured = false;
};

// ---- NSView(SVWindowViewAdditions)
inline CGFloat contentAlpha(const NSView *) { return 1.0; }
