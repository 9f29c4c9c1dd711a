// KRToolTipManager: self-drawn tool tips for one owner view. Each tip shows in
// a borderless window of its own (a black, 80 % opaque rounded panel with
// white 10-point text) below the middle of its rectangle, kept on screen. A
// tip comes 0.5 s after the pointer enters its rectangle, stays 10 s while the
// pointer hovers and goes 1 s after it leaves.
//
// The manager holds its owner view and the tips' owners weakly, and the
// window's tracking rectangles hold the manager weakly: a manager may go
// before or after its view, and nothing freed is ever messaged.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSAttributedString.h"

#include <map>

// What a show timer carries.
class KRToolTipContext : public NSObject {
    KR_DECLARE_CLASS(KRToolTipContext, NSObject)
public:
    KRToolTipContext() = default;
    static Ref<KRToolTipContext> contextWithTag(int tag, NSPoint point);
    int tag() const { return mTag; }
    void setTag(int tag) { mTag = tag; }
    NSPoint point() const { return mPoint; }
    void setPoint(NSPoint point) { mPoint = point; }

private:
    int mTag = 0;
    NSPoint mPoint{};
};

// One tooltip rectangle (owner view coordinates).
struct KRToolTipInfo {
    NSRect _rect{};
    KRWeak<NSObject> _owner;  // the manager itself for the whole-view tip
    void *_userData = nullptr;
    NSTrackingRectTag _trackingTag = 0;
};

// Implemented by owners that supply their own content (else: description).
class KRToolTipContentDelegate {
public:
    virtual ~KRToolTipContentDelegate() = default;
    // The content of the tip (nil: none), `point` in the owner view.
    virtual id view(NSView *view, int contentForToolTip, NSPoint point, void *userData) = 0;
};

// The view drawn in a tip window; a subclass replaces sizeForContent and
// drawRect to draw other content.
class KRToolTipView : public NSView {
    KR_DECLARE_CLASS(KRToolTipView, NSView)
public:
    KRToolTipView() = default;
    explicit KRToolTipView(NSRect frame) : NSView(frame) {}
    ~KRToolTipView() override;
    // The content laid out 250 points wide, plus 10 in both directions.
    virtual NSSize sizeForContent(const id &content) const;

    id content() const { return _content; }
    void setContent(const id &content) { _content = content; }
    const KRToolTipInfo &entry() const { return _entry; }
    void setEntry(const KRToolTipInfo &entry) { _entry = entry; }
    NSView *ownerView() const { return _ownerView.get(); }
    void setOwnerView(NSView *view) { _ownerView = view; }
    bool hideOnExit() const { return _hideOnExit; }
    void setHideOnExit(bool flag) { _hideOnExit = flag; }
    bool inWindow() const { return _inWindow; }

    void drawRect(NSRect dirtyRect) override;
    void viewDidMoveToWindow() override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void _frameChanged(NSNotification *notification);

private:
    void _addTracking();
    id _content;
    KRToolTipInfo _entry;
    KRWeak<NSView> _ownerView;
    bool _hideOnExit = false;
    bool _inWindow = false;
    NSTrackingRectTag _trackingTag = 0;
    bool _observing = false;
};

class KRToolTipWindow : public NSWindow {
    KR_DECLARE_CLASS(KRToolTipWindow, NSWindow)
public:
    explicit KRToolTipWindow(NSRect contentRect);
    static Ref<KRToolTipWindow> showWithContent(const id &content, const KRToolTipInfo &entry, NSView *ownerView,
                                                NSClass *viewClass, NSPoint forPoint);
    void updateWithContent(const id &content, const KRToolTipInfo &entry, NSView *ownerView, NSClass *viewClass,
                           NSPoint forPoint);
    // The rect moved onto the screen that holds its origin (5 points in;
    // below the bottom it flips above the anchor).
    static NSRect safeRect(NSRect rect);
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    bool hideOnExit() const;
    void setHideOnExit(bool flag);
    bool inWindow() const;

private:
    KRToolTipView *tipView() const;
};

class KRToolTipManager : public NSResponder {
    KR_DECLARE_CLASS(KRToolTipManager, NSResponder)
public:
    KRToolTipManager() = default;
    explicit KRToolTipManager(NSView *view);
    ~KRToolTipManager() override;

    // -- The owner view's side --
    int addToolTipRect(NSRect rect, NSObject *owner, void *userData);
    void removeToolTip(int tag);
    void removeAllToolTips();
    void setToolTip(const Ref<NSString> &text);
    Ref<NSString> toolTip() const { return _toolTip; }
    void setAttributedToolTip(const Ref<NSAttributedString> &text);
    Ref<NSAttributedString> attributedToolTip() const { return _attrToolTip; }
    void setToolTipViewClass(NSClass *cls) { _toolTipViewClass = cls; }
    NSClass *toolTipViewClass() const { return _toolTipViewClass; }
    void setTimedHideWhenHover(bool flag) { _timedHideWhenHover = flag; }
    bool timedHideWhenHover() const { return _timedHideWhenHover; }
    void setDontHideWhenOverTip(bool flag) { _dontHideWhenOverTip = flag; }
    bool dontHideWhenOverTip() const { return _dontHideWhenOverTip; }

    // -- Tracking and timers --
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseEnteredToolTip(int tag, NSWindow *inWindow, NSEvent *withEvent);
    void mouseExitedToolTip(int tag, NSWindow *inWindow, NSEvent *withEvent);
    void setShowTimerForTag(int tag, NSPoint atPoint, bool quick);
    void setHideTimerForTag(int tag, bool hovering);
    void showTimerFired(NSTimer *timer);
    void hideTimerFired(NSTimer *timer);
    void stopTimer();
    void showToolTip(int tag, NSPoint atPoint);
    void hideToolTip(bool force);
    void startListening();
    void stopListening();
    void _hideFromNotification(const Ref<NSNotification> &notification);

    // For tests and owners: the state.
    NSView *ownerView() const { return _ownerView.get(); }
    int visibleToolTipTag() const { return _visibleToolTipTag; }
    KRToolTipWindow *toolTipWindow() const { return _toolTipWindow.get(); }
    bool hasTimer() const { return _toolTipTimer.get() != nullptr; }
    size_t toolTipCount() const { return _toolTipMap.size(); }

private:
    void _addWholeViewToolTip();
    void _removeWholeViewToolTip();
    void scheduleTimer(NSTimeInterval seconds, const KRToolTipContext *context, bool show);
    id contentFor(int tag, const KRToolTipInfo &info, NSPoint inView);

    KRWeak<NSView> _ownerView;
    Ref<NSString> _toolTip;
    Ref<NSAttributedString> _attrToolTip;
    int _nextTag = 1;
    std::map<int, KRToolTipInfo> _toolTipMap;
    int _wholeViewToolTipTag = 0;
    int _visibleToolTipTag = 0;
    Ref<KRToolTipWindow> _toolTipWindow;
    KRWeak<NSTimer> _toolTipTimer;  // the run loop holds it
    Ref<KRToolTipContext> mTimerContext;  // what the pending show timer carries
    NSClass *_toolTipViewClass = KRToolTipView::classObject();
    bool _timedHideWhenHover = true;
    bool _dontHideWhenOverTip = false;
};
