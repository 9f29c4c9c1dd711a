// A view shown in a borderless, transparent child window laid exactly over
// the visible part of another view (its parent view), so that it can draw
// and take events above a view of another window. While shown, the cover
// window is key; when hidden, the windows that were main and key before it
// appeared are main and key again (unless they went away meanwhile: they
// are held weakly). Main thread only.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

class PlainWindow;
class NSNotification;

class KRCoverWindowView : public NSView {
    KR_DECLARE_CLASS(KRCoverWindowView, NSView)
public:
    KRCoverWindowView() : KRCoverWindowView(NSZeroRect) {}
    explicit KRCoverWindowView(NSRect frame) : NSView(frame) {}
    ~KRCoverWindowView() override;

    // The cover's view takes the keys while shown.
    bool acceptsFirstResponder() const override { return true; }
    // Does nothing while the view has a window.
    virtual void showForParentView(NSView *parent);
    // Does nothing without a window or a parent view.
    virtual void hide();
    bool isVisible() const;
    // A rectangle of one view converted into another, also across windows.
    static NSRect translateRect(NSRect rect, const NSView *fromView, const NSView *toView);
    void parentWindowResized(NSNotification *notification);

    NSView *parentView() const { return _parentView.get(); }
    void setParentView(NSView *view) { _parentView = view; }
    NSWindow *cachedMainWindow() const { return _cachedMainWindow.get(); }
    void setCachedMainWindow(NSWindow *window) { _cachedMainWindow = window; }
    NSWindow *cachedKeyWindow() const { return _cachedKeyWindow.get(); }
    void setCachedKeyWindow(NSWindow *window) { _cachedKeyWindow = window; }
    NSWindow *coverWindow() const;

private:
    // The parent view's visible rectangle on the screen.
    NSRect parentScreenRect() const;

    KRWeak<NSView> _parentView;
    KRWeak<NSWindow> _cachedMainWindow, _cachedKeyWindow;
    Ref<NSWindow> _coverWindow;  // from showForParentView to hide
};
