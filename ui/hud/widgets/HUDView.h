// HUDView: the content view of a floating heads-up panel. A dark, rounded
// panel (translucent while the "TransparentHUD" default is on) with a
// 19-point title bar carrying a centred title, an optional close button at
// its left end and an optional menu button at its right end. Dragging the
// panel's background moves its window, which stays below the top of the
// screen's visible area and keeps its title bar above the bottom of it.
//
// A panel lower than 57 points is a dialogue panel: one capsule with the
// title and close button centred between its top and bottom edges. The
// version-8 style uses other close art, a bold grey title, small offsets, and
// a background picture composed from nine slices when resized to a content
// size.
//
// The delegate (not retained) may answer closeHUD: (the close button, or the
// panel itself from performClose:) and toggleHUDMenu: (the menu button).
#pragma once

#include "ui/hud/windows/HUDWindow.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSImage.h"

class HUDView : public NSView, public HUDContentView, public NSMenuValidation {
    KR_DECLARE_CLASS(HUDView, NSView)
public:
    // Fixed metrics shared by every panel.
    static constexpr CGFloat kTitleBarHeight = 19;
    static constexpr CGFloat kCornerRadius = 6;
    static constexpr CGFloat kCornerControl = 3;
    static constexpr CGFloat kButtonMargin = 3;
    static constexpr CGFloat kTitleSideInset = 15.5;
    static constexpr CGFloat kZoneRadiusSquared = 42.25;
    static constexpr CGFloat kDialogueLimit = 57;
    static constexpr CGFloat kDialogueHeight = 24.7;

    HUDView() : HUDView(NSZeroRect) {}
    // initWithFrame: no delegate, no menu, a close button, classic style.
    explicit HUDView(NSRect frame) : HUDView(frame, nullptr, false, true, false) {}
    // initWithFrame:delegate:showMenu:showClose:Kestro8Style:
    HUDView(NSRect frame, NSObject *delegate, bool showMenu, bool showClose, bool kestro8Style = false);
    ~HUDView() override;
    // initDialogueViewWithOrigin:width:delegate: a 24.7-point dialogue panel.
    static Ref<HUDView> dialogueViewWithOrigin(NSPoint origin, CGFloat width, NSObject *delegate);

    static CGFloat titleBarHeight() { return kTitleBarHeight; }
    // The rect grown by the title bar.
    static NSRect frameRectForContentRect(NSRect rect);

    // -- Title, message, size --
    // Also sets the window's title; cut to fit the bar unless the panel
    // resizes to its title.
    virtual void setTitle(const Ref<NSString> &title);
    Ref<NSString> title() const { return _pTitle; }
    virtual void setMessage(const Ref<NSString> &message);
    Ref<NSString> message() const { return mMessage; }
    // Makes the content area (below the title bar) the given size, keeping
    // the window's top edge.
    virtual void resizeToAccomodateSize(NSSize size);
    NSRect contentRect() const;
    bool isDialogue() const { return frame().size.height < kDialogueLimit; }
    void setUsesBGArt(bool flag, const Ref<NSString> &name);
    NSImage *backgroundImage() const { return _bgImage.get(); }

    // -- Settings (the setters only store) --
    bool hasDismissButton() const { return _hasDismissButton; }
    void setHasDismissButton(bool flag) { _hasDismissButton = flag; }
    bool resizesToTitle() const { return _resizesToTitle; }
    void setResizesToTitle(bool flag) { _resizesToTitle = flag; }
    bool divideSubviews() const { return _divideSubviews; }
    void setDivideSubviews(bool flag) { _divideSubviews = flag; }
    bool useTransparency() const { return _useTransparency; }
    void setUseTransparency(bool flag) { _useTransparency = flag; }
    float opacity() const { return _opacity; }
    void setOpacity(float opacity) { _opacity = opacity; }
    float backgroundGray() const { return _backgroundGray; }
    void setBackgroundGray(float gray) { _backgroundGray = gray; }
    // Calibrated white at the body's grey and the panel alpha.
    Ref<NSColor> backgroundColor() const;
    bool isKestro8Style() const { return mKestro8StyleHUD; }

    // -- Delegate and actions --
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate);
    NSButton *closeButton() const { return mCloseButton.get(); }
    NSButton *menuButton() const { return mMenuButton.get(); }
    // Sends closeHUD: with the panel to the close button's target.
    void performClose(const id &sender);
    // Only Close (performClose:) is enabled, and only with a close button.
    bool validateMenuItem(NSMenuItem *item) override;

    // -- Geometry helpers --
    NSPoint dismissCenter() const;
    NSPoint inspectorCenter() const;
    bool dismissHitCheck(NSPoint point) const;
    bool inspectorHitCheck(NSPoint point) const;
    bool menuHitCheck(NSPoint point) const;
    // The event moved to the title's origin (window coordinates), for a menu
    // popped up under the title.
    Ref<NSEvent> doHUDMenu(NSEvent *event) const;
    NSRect titleDrawRect() const { return _strDrawRect; }
    NSRect titleHitRect() const { return _strHitRect; }
    NSPoint imagePoint() const { return _imagePoint; }

    // -- Mouse --
    void mouseDown(NSEvent *event) override;
    void mouseDragged(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void moveWindow(NSEvent *event);
    // Lifts a window released too low so its title bar shows.
    void didMoveWindow();
    bool isMovingWindow() const { return _isMovingWindow; }
    bool isAboutToDismiss() const { return _isAboutToDismiss; }
    bool isAboutToShowInspector() const { return _isAboutToShowInspector; }

    // Re-reads "TransparentHUD" and redraws when it changed.
    void defaultsChanged(const Ref<NSNotification> &notification);
    void drawRect(NSRect dirtyRect) override;

    // As a HUD window's content view.
    Ref<NSColor> hudBackgroundColor() const override { return backgroundColor(); }
    void setHUDTitle(const Ref<NSString> &title) override { setTitle(title); }

protected:
    // The alpha of the panel's fills: the opacity while translucent, else 1.
    CGFloat panelAlpha() const { return _useTransparency ? _opacity : 1.0; }
    // A borderless momentary-change button showing the image, wired to the
    // delegate's action when it answers it.
    Ref<NSButton> makeBarButton(const Ref<NSImage> &image, SEL action) const;
    void wire(NSButton *button, SEL action) const;
    // The attributes of the message text (word-wrapping, centred, white).
    static Ref<NSDictionary> messageAttributes();
    // HUD text: centred, with the shadow of offset (0, -1) and blur 1.
    static Ref<NSDictionary> hudTextAttributes(NSLineBreakMode lineBreak, const Ref<NSFont> &font,
                                               const Ref<NSColor> &colour);
    void setStoredMessage(const Ref<NSString> &message, const Ref<NSDictionary> &attributes);
    // The window's width becomes `width`, its centre kept, without display.
    void resizeWindowWidthKeepingCentre(CGFloat width);
    // The view's and window's height become `height` (width `width`), the
    // window's top edge kept; with display and animation.
    void resizeKeepingTop(CGFloat width, CGFloat height);
    // The background art (YES: the named image, the window taking its size
    // without display; NO: none).
    void storeBackgroundArt(bool flag, const Ref<NSString> &name);
    // Etched lines under each subview but the last whose top lies below
    // `limit`.
    void drawDividers(NSRect bounds, CGFloat limit);

    Ref<NSString> _pTitle;
    NSPoint _initialWindowPos = NSZeroPoint;
    NSPoint _initialMousePos = NSZeroPoint;
    bool _isMovingWindow = false;
    bool _hasDismissButton = true;
    bool _isDismissingWindow = false;
    bool _isAboutToDismiss = false;
    bool _isShowingInspector = false;
    bool _isAboutToShowInspector = false;
    bool _resizesToTitle = false;
    bool _divideSubviews = true;
    float _opacity = 0.85f;
    float _backgroundGray = 32;
    bool _useTransparency = false;
    Ref<NSAttributedString> _pDisplayStr;
    NSRect _strDrawRect = NSZeroRect;
    NSRect _strHitRect = NSZeroRect;
    NSPoint _imagePoint = NSZeroPoint;
    Ref<NSButton> mCloseButton;
    Ref<NSButton> mMenuButton;
    KRWeak<NSObject> mDelegate;
    Ref<NSAttributedString> mMessageAttString;
    Ref<NSString> mMessage;
    Ref<NSImage> _bgImage;
    bool mKestro8StyleHUD = false;
    NSPoint mCloseButtonOffset = NSZeroPoint;
    NSPoint mTitleOffset = NSZeroPoint;

private:
    Ref<NSDictionary> titleAttributes() const;
    Ref<NSString> cutTitleToFit(const Ref<NSString> &title, const Ref<NSDictionary> &attributes, CGFloat closeWidth);
    void resizeToTitle(CGFloat titleWidth, CGFloat closeWidth);
    void placeTitle(CGFloat titleW, CGFloat titleH);
    void composeBackground(NSSize size);
    void drawRegularPanel(NSRect bounds);
    void placeButtons(NSRect bounds);
    void placeButtonsWhileDrawing(NSRect bounds, NSRect drawn);
    static void moveButton(NSView *button, NSRect frame);
};

// The rounded-rect path of the HUD shapes: corners of radius 6 drawn as
// cubic curves whose control points lie 3 points from the corner. The flags
// choose the rounded corners; the others are square.
Ref<NSBezierPath> HUDPanelPath(NSRect rect, bool topRounded, bool bottomRounded);
