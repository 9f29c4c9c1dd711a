#include "platform/AppKit/KRHelpTags.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kTipFontSize = 11;
constexpr CGFloat kTipMaxTextWidth = 300;
constexpr CGFloat kTipPadding = 4;
constexpr CGFloat kTipBelowPointer = 20;  // the pointer's own height, roughly
constexpr CGFloat kTipAbovePointer = 4;

Ref<NSFont> tipFont() { return NSFont::systemFontOfSize(kTipFontSize); }

// Draws the text on a pale yellow ground with a grey edge.
class KRHelpTagView : public NSView {
public:
    KRHelpTagView(NSRect frame, const Ref<NSString> &text) : NSView(frame), mText(text) {}
    void drawRect(NSRect) override {
        kr::look::drawBezel(bounds(), 0, NSColor::colorWithCalibratedRed(1.0, 1.0, 0.82, 1.0), kr::look::grey(0.5));
        kr::look::drawTextBlock(mText, NSInsetRect(bounds(), kTipPadding, kTipPadding), tipFont(),
                                NSColor::blackColor(), NSLeftTextAlignment);
    }

private:
    Ref<NSString> mText;
};

NSSize tipSize(const Ref<NSString> &text) {
    CGFloat width = std::min(std::ceil(kr::look::textSize(text, tipFont()).width), kTipMaxTextWidth);
    CGFloat height = std::ceil(kr::look::wrappedTextHeight(text, tipFont(), width));
    return NSMakeSize(width + 2 * kTipPadding, height + 2 * kTipPadding);
}

// What the pointer rests on: the view, its tip's rectangle (own coordinates)
// and the text.
struct Tip {
    KRWeak<NSView> view;
    NSRect rect = NSZeroRect;
    Ref<NSString> text;
    bool sameAs(const Tip &other) const {
        return view.get() == other.view.get() && rect == other.rect && kr::toStdString(text) == kr::toStdString(other.text);
    }
};

struct HelpTagState {
    Tip current;
    NSPoint pointer{};  // screen coordinates
    KRWeak<NSWindow> sourceWindow;
    KRWeak<NSTimer> timer;  // the run loop holds it
    Ref<KRHelpTagWindow> window;
};

// Never destroyed: a tip may be up when the program ends.
HelpTagState &state() {
    static auto *s = new HelpTagState;
    return *s;
}

Tip tipAt(NSWindow *window, NSPoint base) {
    if (!window || !window->isVisible() || window->ignoresMouseEvents()) return {};
    for (NSView *v = window->frameView()->hitTest(base); v; v = v->superview()) {
        NSRect rect = NSZeroRect;
        Ref<NSString> text = v->toolTipAtPoint(v->convertPoint(base, nullptr), &rect);
        if (text && text->length()) return {KRWeak<NSView>(v), rect, text};
    }
    return {};
}

void showPending() {
    HelpTagState &s = state();
    s.timer = nullptr;
    if (!s.current.view || !s.current.text) return;
    s.window = makeRef<KRHelpTagWindow>(s.current.text, s.pointer);
    s.window->orderFront(nullptr);
}

void pointerMoved(NSWindow *window, NSPoint base) {
    HelpTagState &s = state();
    Tip tip = tipAt(window, base);
    if (tip.text && tip.sameAs(s.current)) return;
    KRHelpTags::hide();
    if (!tip.text) return;
    s.current = tip;
    s.sourceWindow = window;
    s.pointer = window->convertBaseToScreen(base);
    // Common modes: the views of modal windows show their tips too.
    Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(KRHelpTagDelay, false, [](NSTimer *) { showPending(); });
    NSRunLoop::currentRunLoop()->addTimer(timer.get(), NSRunLoopCommonModes);
    s.timer = timer;
}
}  // namespace

KR_DEFINE_CLASS(KRHelpTagWindow, NSWindow)

KRHelpTagWindow::KRHelpTagWindow(const Ref<NSString> &text, NSPoint pointer)
    : NSWindow(frameForTip(tipSize(text), pointer), NSBorderlessWindowMask, NSBackingStoreBuffered, false),
      mText(text) {
    setLevel(NSPopUpMenuWindowLevel);
    setIgnoresMouseEvents(true);
    setHasShadow(true);
    setReleasedWhenClosed(false);
    NSSize size = frame().size;
    setContentView(makeRef<KRHelpTagView>(NSMakeRect(0, 0, size.width, size.height), text));
}

NSRect KRHelpTagWindow::frameForTip(NSSize size, NSPoint pointer) {
    NSRect screen = NSZeroRect;
    Ref<NSArray> screens = NSScreen::screens();
    for (NSUInteger i = 0; screens && i < screens->count(); ++i) {
        NSRect f = kr_cast<NSScreen>(screens->objectAtIndex(i))->frame();
        if (i == 0 || NSMouseInRect(pointer, f, false)) screen = f;
    }
    NSRect r = NSMakeRect(pointer.x, pointer.y - kTipBelowPointer - size.height, size.width, size.height);
    if (NSMinY(r) < NSMinY(screen)) r.origin.y = pointer.y + kTipAbovePointer;  // no room below: above
    r.origin.x = std::max(NSMinX(screen), std::min(r.origin.x, NSMaxX(screen) - size.width));
    r.origin.y = std::max(NSMinY(screen), std::min(r.origin.y, NSMaxY(screen) - size.height));
    return r;
}

namespace KRHelpTags {

void noteEvent(NSEvent *event, NSWindow *window) {
    switch (event->type()) {
    case NSMouseMoved: pointerMoved(window, event->locationInWindow()); break;
    case NSLeftMouseDown:
    case NSRightMouseDown:
    case NSOtherMouseDown:
    case NSKeyDown:
    case NSScrollWheel: hide(); break;
    default: break;
    }
}

void windowOrderedOut(NSWindow *window) {
    HelpTagState &s = state();
    if (window && (window == s.sourceWindow.get() || window == s.window.get())) hide();
}

void hide() {
    HelpTagState &s = state();
    if (NSTimer *timer = s.timer.get()) timer->invalidate();
    s.timer = nullptr;
    s.current = {};
    s.sourceWindow = nullptr;
    Ref<KRHelpTagWindow> window = std::move(s.window);
    s.window = nullptr;
    if (window) window->orderOut(nullptr);
}

KRHelpTagWindow *shownWindow() { return state().window.get(); }

Ref<NSString> pendingText() { return state().timer ? state().current.text : nullptr; }

}  // namespace KRHelpTags
