// Tool tips of the kit's views (NSView::setToolTip, addToolTipRect and the
// views that answer toolTipAtPoint). When the pointer rests over a tip for
// KRHelpTagDelay seconds of the run loop's clock, a borderless window shows
// its text just below the pointer, kept on the pointer's screen. Moving off
// the tip's rectangle, a click, a key, a wheel turn or the window going away
// hides it; only one tip shows at a time.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"

class NSEvent;

inline constexpr NSTimeInterval KRHelpTagDelay = 1.0;

// The owner of a tip rectangle answers its text (adopt by deriving). Owners
// that do not adopt it show their description; a string owner is the text.
class NSToolTipOwner {
public:
    virtual ~NSToolTipOwner() = default;
    // view:stringForToolTip:point:userData: (`point` in the view).
    virtual Ref<NSString> view(NSView *view, NSToolTipTag stringForToolTip, NSPoint point, void *userData) = 0;
};

// The window a tip shows in: it never takes the mouse or the keyboard.
class KRHelpTagWindow : public NSWindow {
    KR_DECLARE_CLASS(KRHelpTagWindow, NSWindow)
public:
    KRHelpTagWindow(const Ref<NSString> &text, NSPoint pointer);
    Ref<NSString> text() const { return mText; }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    // The frame for a tip of `size` at the pointer (screen coordinates).
    static NSRect frameForTip(NSSize size, NSPoint pointer);

private:
    Ref<NSString> mText;
};

namespace KRHelpTags {
// Called by the application for every event it sends (`window` is the one
// the event goes to, nil for the desktop).
void noteEvent(NSEvent *event, NSWindow *window);
// Called when a window goes off screen.
void windowOrderedOut(NSWindow *window);
// Hides the tip and forgets the pending one.
void hide();
// The window showing a tip now, or null.
KRHelpTagWindow *shownWindow();
// The text waiting for its delay, or nil.
Ref<NSString> pendingText();
}  // namespace KRHelpTags
