// HUDWindow: the fade-type disappearing window that carries a HUD panel.
// Its content view (a HUD panel view) gives it its title and background
// colour; the window has settable rules for becoming key and main, and can
// drop mouse and key input while it fades out.
#pragma once

#include "ui/hud/windows/DisappearingWindow.h"

// What a HUD window asks of its content view; a content view that does not
// adopt it answers nothing (the background is then clear).
class HUDContentView {
public:
    virtual ~HUDContentView() = default;
    virtual Ref<NSColor> hudBackgroundColor() const = 0;
    virtual void setHUDTitle(const Ref<NSString> &title) = 0;
};

class HUDWindow : public DisappearingWindow {
    KR_DECLARE_CLASS(HUDWindow, DisappearingWindow)
public:
    HUDWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool defer, int type = 0);
    // A floating, translucent-capable HUD window whose content view is a new
    // HUD panel view (its delegate: the given one, else the window).
    static Ref<HUDWindow> HUDWindowWithContentRect(NSRect rect, const Ref<NSString> &title, NSObject *delegate,
                                                   bool showMenu, bool showClose);

    NSView *view() const { return contentView(); }
    // The content view's background colour, else the clear colour.
    Ref<NSColor> backgroundColor() const;
    void setTitle(const Ref<NSString> &title) override;

    bool canBecomeKeyWindow() const override { return _canBecomeKeyWindow; }
    void setCanBecomeKeyWindow(bool flag) { _canBecomeKeyWindow = flag; }
    bool canBecomeMainWindow() const override { return _canBecomeMainWindow; }
    void setCanBecomeMainWindow(bool flag) { _canBecomeMainWindow = flag; }
    // Whether the content view enables a close item (performClose:).
    bool hasCloseButton() const;
    // Refreshes the shadow with flushing held and draws what was marked, so
    // both show together.
    void invalidateShadow() override;
    bool isExcludedFromWindowsMenu() const { return false; }

    bool isHUDFadingOut() const { return _isFadingOut; }
    void setIsHUDFadingOut(bool flag) { _isFadingOut = flag; }
    // Fades out, dropping input meanwhile. Input comes back when the window
    // is shown again, or at once when the fade does not run (the mouse is
    // inside the window).
    void fadeClosed();

    // Showing the window ends a fade-out's input block.
    void animateOn() override;
    void instantOnIfNecessary() override;

    // No forwarding to a move-tracking sibling.
    void mouseMoved(NSEvent *event) override {}
    // While fading out, mouse buttons, moves, drags and keys are dropped.
    void sendEvent(NSEvent *event) override;

private:
    bool _isFadingOut = false;
    bool _canBecomeKeyWindow = false;
    bool _canBecomeMainWindow = true;
};
