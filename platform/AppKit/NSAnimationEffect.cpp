#include "platform/AppKit/NSAnimationEffect.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <string>

namespace {

class PoofWindow;
void forget(PoofWindow *window);

Ref<NSImage> frameArt(int frame) {
    std::string name = "NSPoof" + std::to_string(frame);
    return NSImage::imageNamed(NSString::stringWithUTF8String(name.c_str()));
}

// Draws the current frame's art over its whole bounds.
class PoofView : public NSView {
public:
    explicit PoofView(NSRect frame) : NSView(frame) {}
    void setArt(const Ref<NSImage> &art) {
        mArt = art;
        setNeedsDisplay(true);
    }
    void drawRect(NSRect) override {
        NSRect b = bounds();
        NSColor::clearColor()->setFill();
        NSRectFillUsingOperation(b, NSCompositeCopy);
        if (mArt) mArt->drawInRect(b, NSZeroRect, NSCompositeSourceOver, 1.0);
    }

private:
    Ref<NSImage> mArt;
};

class PoofWindow : public NSWindow {
public:
    PoofWindow(NSRect frame, NSObject *delegate, SEL didEnd, void *context)
        : NSWindow(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false),
          mDelegate(delegate), mDidEnd(didEnd), mContext(context) {
        setIgnoresMouseEvents(true);
        setLevel(NSPopUpMenuWindowLevel);
        setBackgroundColor(NSColor::clearColor());
        setOpaque(false);
        setHasShadow(false);
        setReleasedWhenClosed(false);
        mView = makeRef<PoofView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
        setContentView(mView);
    }
    ~PoofWindow() override {
        if (mTimer) mTimer->invalidate();
    }

    void start() {
        showFrame(1);
        orderFront(nullptr);
        KRWeak<PoofWindow> weak(this);
        mTimer = NSTimer::timerWithTimeInterval(KRAnimationEffectFrameInterval, true, [weak](NSTimer *) {
            if (Ref<PoofWindow> w = weak.strong()) w->step();
        });
        Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
        loop->addTimer(mTimer.get(), NSDefaultRunLoopMode);
        loop->addTimer(mTimer.get(), NSModalPanelRunLoopMode);
        loop->addTimer(mTimer.get(), NSEventTrackingRunLoopMode);
    }
    // Ends at once, without telling the delegate (another effect takes over).
    void cut() { finish(false); }
    int frameShown() const { return mFrame; }

private:
    void step() {
        if (mFrame < KRAnimationEffectFrameCount) showFrame(mFrame + 1);
        else finish(true);
    }
    void showFrame(int frame) {
        mFrame = frame;
        mView->setArt(frameArt(frame));
        display();
    }
    void finish(bool tell) {
        Ref<PoofWindow> keep(this);
        if (mTimer) mTimer->invalidate();
        mTimer = nullptr;
        forget(this);
        close();
        if (tell) KRSendDidEnd(mDelegate.get(), mDidEnd, nullptr, 0, mContext);
    }

    Ref<NSObject> mDelegate;
    SEL mDidEnd;
    void *mContext;
    Ref<PoofView> mView;
    Ref<NSTimer> mTimer;
    int mFrame = 0;
};

Ref<PoofWindow> gPlaying;  // held while it plays

void forget(PoofWindow *window) {
    if (gPlaying.get() == window) gPlaying = nullptr;
}

}  // namespace

void NSShowAnimationEffect(NSAnimationEffect, NSPoint centre, NSSize size, NSObject *delegate, SEL didEndSelector,
                           void *contextInfo) {
    if (!(size.width > 0) || !(size.height > 0)) {
        Ref<NSImage> first = frameArt(1);
        size = first ? first->size() : NSMakeSize(64, 64);
    }
    if (Ref<PoofWindow> old = gPlaying) old->cut();
    NSRect frame = NSMakeRect(centre.x - size.width * 0.5f, centre.y - size.height * 0.5f, size.width, size.height);
    auto window = makeRef<PoofWindow>(frame, delegate, didEndSelector, contextInfo);
    gPlaying = window;
    window->start();
}

NSWindow *KRAnimationEffectWindow() { return gPlaying.get(); }

int KRAnimationEffectFrame() {
    return gPlaying ? gPlaying->frameShown() : 0;
}
