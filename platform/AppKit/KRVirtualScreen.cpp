#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowShadow.h"

#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
constexpr NSInteger kVisibleInset = 0;
constexpr CGFloat kMenuBarHeight = 22;

NSTimeInterval eventTime() { return KRClock::current().now(); }
}  // namespace

KRVirtualScreen::KRVirtualScreen(NSSize size, CGFloat scale) : mSize(size), mScale(scale > 0 ? scale : 1) {}

KRVirtualScreen::~KRVirtualScreen() { CGImageRelease(mFrozen); }

KRVirtualScreen *KRVirtualScreen::current() { return dynamic_cast<KRVirtualScreen *>(KRWindowServer::shared()); }

NSRect KRVirtualScreen::screenFrame(int) const { return NSRect{{0, 0}, mSize}; }

void KRVirtualScreen::setScreenSize(NSSize size) {
    mSize = size;
    if (NSApp) NSApp->screenParametersChanged();
}

NSRect KRVirtualScreen::screenVisibleFrame(int) const {
    return NSMakeRect(kVisibleInset, 0, mSize.width, mSize.height - kMenuBarHeight);
}

// -- Windows ------------------------------------------------------------------------------

void KRVirtualScreen::windowOrderedIn(NSWindow *window) {
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
    auto above = std::find_if(mWindows.begin(), mWindows.end(),
                              [&](NSWindow *w) { return w->level() > window->level(); });
    mWindows.insert(above, window);
}

void KRVirtualScreen::windowOrderedOut(NSWindow *window) {
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
    if (auto *front = KRTerminalFrontEnd::current()) front->windowClosed(window);
}

void KRVirtualScreen::windowClosed(NSWindow *window) {
    forgetWindowEffects(window);
    windowOrderedOut(window);
}

void KRVirtualScreen::windowFlushed(NSWindow *window, NSRect) {
    ++mFlushes;
    if (auto *front = KRTerminalFrontEnd::current()) front->windowUpdated(window);
}

CGImageRef KRVirtualScreen::copyWindowImage(NSWindow *window) {
    if (std::find(mWindows.begin(), mWindows.end(), window) == mWindows.end()) return nullptr;
    return window->copyBackingImage();
}

NSWindow *KRVirtualScreen::windowAtPoint(NSPoint p) const {
    for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it)
        if (!(*it)->ignoresMouseEvents() && NSMouseInRect(p, (*it)->frame(), false)) return *it;
    return nullptr;
}

void KRVirtualScreen::updatesWillStop() {
    CGImageRelease(mFrozen);
    mFrozen = composeScreen();
}

void KRVirtualScreen::updatesResumed() {
    CGImageRelease(mFrozen);
    mFrozen = nullptr;
}

CGImageRef KRVirtualScreen::copyScreenImage() const {
    if (mFrozen) return CGImageRetain(mFrozen);
    return composeScreen();
}

namespace {
// Lays the window's picture over the screen bitmap through its mesh.
void drawWarped(CGContextRef screen, NSWindow *window, CGImageRef image, const KRWindowWarp &warp, CGFloat scale) {
    std::vector<uint8_t> bytes = KRImageARGBPixels(image);
    std::vector<uint32_t> picture(bytes.size() / 4);
    std::memcpy(picture.data(), bytes.data(), picture.size() * 4);
    KRDrawWarpedPicture(static_cast<uint32_t *>(CGBitmapContextGetData(screen)), CGBitmapContextGetWidth(screen),
                        CGBitmapContextGetHeight(screen), CGBitmapContextGetBytesPerRow(screen) / 4, picture.data(),
                        CGImageGetWidth(image), CGImageGetHeight(image), warp, scale, window->alphaValue());
}
}  // namespace

// The screen pictures handed out as images. A picture's pixels come back
// when its image goes, and the next picture is drawn into them: composing
// does not fault in fresh pages each time. Images may go on any thread.
struct KRScreenPicturePool {
    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[]>> spare;  // each `size` bytes
    size_t size = 0;
    static constexpr size_t kKept = 2;
};

namespace {

struct PictureLease {
    std::shared_ptr<KRScreenPicturePool> pool;
    std::unique_ptr<uint8_t[]> pixels;
};

std::unique_ptr<uint8_t[]> takePixels(KRScreenPicturePool &pool, size_t size) {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.size != size) pool.spare.clear(), pool.size = size;
    if (pool.spare.empty()) return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
    std::unique_ptr<uint8_t[]> pixels = std::move(pool.spare.back());
    pool.spare.pop_back();
    return pixels;
}

void returnPixels(void *info, const void *, size_t size) {
    std::unique_ptr<PictureLease> lease(static_cast<PictureLease *>(info));
    std::lock_guard<std::mutex> hold(lease->pool->lock);
    if (lease->pool->size == size && lease->pool->spare.size() < KRScreenPicturePool::kKept)
        lease->pool->spare.push_back(std::move(lease->pixels));
}
}  // namespace

size_t KRVirtualScreen::bottomShownWindow() const {
    NSRect screen{{0, 0}, mSize};
    for (size_t i = mWindows.size(); i-- > 0;) {
        NSWindow *w = mWindows[i];
        if (w->isOpaque() && w->alphaValue() >= 1 && NSContainsRect(w->frame(), screen) && effectiveWarp(w).isEmpty())
            return i;
    }
    return mWindows.size();
}

namespace {
// The largest rectangle of whole screen pixels inside the window's opaque
// part (its opaque shape, else its frame when the window and its background
// are opaque); empty for a window drawn with alpha or through a warp.
NSRect coveredRect(const KRWindowServer &server, NSWindow *window, CGFloat scale) {
    if (window->alphaValue() < 1 || !server.effectiveWarp(window).isEmpty()) return NSZeroRect;
    const NSRect frame = window->frame();
    std::vector<NSRect> shape = server.windowOpaqueShape(window);
    const Ref<NSColor> background = window->backgroundColor();
    if (shape.empty() && window->isOpaque() && background && background->alphaComponent() >= 1)
        shape.push_back(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    NSRect best = NSZeroRect;
    for (const NSRect &r : shape) {
        const CGFloat x0 = std::ceil((frame.origin.x + r.origin.x) * scale) / scale,
                      y0 = std::ceil((frame.origin.y + r.origin.y) * scale) / scale,
                      x1 = std::floor((frame.origin.x + NSMaxX(r)) * scale) / scale,
                      y1 = std::floor((frame.origin.y + NSMaxY(r)) * scale) / scale;
        if (x1 > x0 && y1 > y0 && (x1 - x0) * (y1 - y0) > best.size.width * best.size.height)
            best = NSMakeRect(x0, y0, x1 - x0, y1 - y0);
    }
    return best;
}

// Clips to the screen less a rectangle (the bands around it).
void clipOut(CGContextRef c, NSSize screen, NSRect hole) {
    if (NSIsEmptyRect(hole)) return;
    const CGFloat w = screen.width, h = screen.height;
    const CGRect bands[] = {CGRectMake(0, 0, w, NSMinY(hole)), CGRectMake(0, NSMaxY(hole), w, h - NSMaxY(hole)),
                            CGRectMake(0, NSMinY(hole), NSMinX(hole), hole.size.height),
                            CGRectMake(NSMaxX(hole), NSMinY(hole), w - NSMaxX(hole), hole.size.height)};
    CGContextClipToRects(c, bands, 4);
}

// What each window's shadow leaves out (the last entry: below all windows):
// the largest rectangle that a window drawn after it covers with opaque
// pixels. Most of a shadow's pixels lie under its own window, where they are
// never seen.
std::vector<NSRect> hiddenBelow(const KRWindowServer &server, const std::vector<NSWindow *> &windows, size_t first,
                                CGFloat scale) {
    std::vector<NSRect> hidden(windows.size() + 1, NSZeroRect);
    for (size_t i = windows.size(); i-- > first;) {
        const NSRect mine = coveredRect(server, windows[i], scale), above = hidden[i + 1];
        hidden[i] = mine.size.width * mine.size.height >= above.size.width * above.size.height ? mine : above;
    }
    return hidden;
}
}  // namespace

void KRVirtualScreen::drawScreen(CGContextRef c) const {
    CGContextScaleCTM(c, mScale, mScale);
    // The pixels start out undefined: the first layer replaces them.
    CGContextSetBlendMode(c, kCGBlendModeCopy);
    size_t first = bottomShownWindow();
    bool desktop = first == mWindows.size();
    if (desktop) {
        CGContextSetRGBFillColor(c, 0.45f, 0.5f, 0.55f, 1);
        CGContextFillRect(c, NSRect{{0, 0}, mSize});
        CGContextSetBlendMode(c, kCGBlendModeNormal);
        first = 0;
    }
    const std::vector<NSRect> hidden = hiddenBelow(*this, mWindows, first, mScale);
    for (size_t i = first; i < mWindows.size(); ++i) {
        NSWindow *window = mWindows[i];
        KRWindowWarp warp = effectiveWarp(window);
        // The window that hides all below it hides its own shadow too.
        if (warp.isEmpty() && (desktop || i > first)) {
            CGContextSaveGState(c);
            clipOut(c, mSize, hidden[i]);
            drawShadow(c, window);
            CGContextRestoreGState(c);
        }
        if (!warp.isEmpty()) {
            CGImageRef image = window->copyBackingImage();
            if (image) drawWarped(c, window, image, warp, mScale);
            CGImageRelease(image);
            continue;
        }
        CGContextSaveGState(c);
        CGContextSetAlpha(c, window->alphaValue());
        KRContextDrawBitmapContext(c, window->frame(), window->backingContext());
        CGContextRestoreGState(c);
        CGContextSetBlendMode(c, kCGBlendModeNormal);
    }
}

void KRVirtualScreen::drawShadow(CGContextRef c, NSWindow *window) const {
    if (!window->hasShadow()) return;
    std::vector<NSRect> shape = windowOpaqueShape(window);
    NSPoint origin = window->frame().origin;
    for (NSRect &r : shape) r.origin = NSMakePoint(r.origin.x + origin.x, r.origin.y + origin.y);
    if (shape.empty()) shape.push_back(window->frame());
    KRDrawWindowShadow(c, windowShadowParameters(window), shape, window->alphaValue(), mSize, mScale);
}

CGImageRef KRVirtualScreen::composeScreen() const {
    size_t w = static_cast<size_t>(std::ceil(mSize.width * mScale));
    size_t h = static_cast<size_t>(std::ceil(mSize.height * mScale));
    if (!mPictures) mPictures = std::make_shared<KRScreenPicturePool>();
    auto lease = std::make_unique<PictureLease>();
    lease->pool = mPictures;
    lease->pixels = takePixels(*mPictures, w * h * 4);
    constexpr CGBitmapInfo kLayout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(lease->pixels.get(), w, h, 8, w * 4, space, kLayout);
    CGImageRef screen = nullptr;
    if (c) {
        drawScreen(c);
        CGContextRelease(c);
        // The image keeps the pixels; they go back to the pool with it.
        uint8_t *pixels = lease->pixels.get();
        CGDataProviderRef provider = CGDataProviderCreateWithData(lease.release(), pixels, w * h * 4, returnPixels);
        screen = CGImageCreate(w, h, 8, 32, w * 4, space, kLayout, provider, nullptr, true, kCGRenderingIntentDefault);
        CGDataProviderRelease(provider);
    }
    CGColorSpaceRelease(space);
    return screen;
}

// -- Event injection -------------------------------------------------------------------------

void KRVirtualScreen::post(const Ref<NSEvent> &event) { NSApplication::sharedApplication()->postEvent(event, false); }

NSInteger KRVirtualScreen::windowNumberAt(NSPoint screenPoint, NSPoint *base) const {
    NSWindow *w = windowAtPoint(screenPoint);
    *base = w ? w->convertScreenToBase(screenPoint) : screenPoint;
    return w ? w->windowNumber() : 0;
}

void KRVirtualScreen::mouseDown(NSPoint p, unsigned long modifiers, NSInteger clickCount) {
    NSPoint base;
    mMouseDownWindow = windowNumberAt(p, &base);
    mButtons |= 1;
    mMouse = p;
    KRSetMouseLocation(p);
    post(NSEvent::mouseEventWithType(NSLeftMouseDown, base, modifiers, eventTime(), mMouseDownWindow, nullptr, 0,
                                     clickCount, 1));
}

void KRVirtualScreen::mouseUp(NSPoint p, unsigned long modifiers, NSInteger clickCount) {
    NSPoint base = p;
    NSInteger number = mMouseDownWindow;
    if (NSWindow *w = NSApp ? NSApp->windowWithWindowNumber(number) : nullptr) base = w->convertScreenToBase(p);
    else number = windowNumberAt(p, &base);
    mMouseDownWindow = 0;
    mButtons &= ~NSUInteger(1);
    mMouse = p;
    KRSetMouseLocation(p);
    post(NSEvent::mouseEventWithType(NSLeftMouseUp, base, modifiers, eventTime(), number, nullptr, 0, clickCount, 0));
}

void KRVirtualScreen::mouseMove(NSPoint p, bool buttonDown, unsigned long modifiers) {
    NSPoint base = p;
    NSInteger number = 0;
    NSWindow *down = buttonDown && NSApp ? NSApp->windowWithWindowNumber(mMouseDownWindow) : nullptr;
    if (down) base = down->convertScreenToBase(p), number = mMouseDownWindow;
    else number = windowNumberAt(p, &base);
    mMouse = p;
    KRSetMouseLocation(p);
    post(NSEvent::mouseEventWithType(buttonDown ? NSLeftMouseDragged : NSMouseMoved, base, modifiers, eventTime(), number,
                                     nullptr, 0, 0, buttonDown ? 1 : 0));
}

void KRVirtualScreen::click(NSPoint p, unsigned long modifiers) {
    mouseDown(p, modifiers);
    mouseUp(p, modifiers);
}

void KRVirtualScreen::key(const std::string &characters, unsigned short keyCode, unsigned long modifiers) {
    pressKey(characters, keyCode, modifiers);
    releaseKey(characters, keyCode, modifiers);
}

void KRVirtualScreen::postKey(NSEventType type, const std::string &characters, unsigned short keyCode,
                              unsigned long modifiers) {
    NSWindow *key = NSApplication::sharedApplication()->keyWindow();
    NSInteger number = key ? key->windowNumber() : 0;
    Ref<NSString> chars = NSString::stringWithUTF8String(characters);
    NSPoint base = key ? key->convertScreenToBase(mMouse) : mMouse;
    post(NSEvent::keyEventWithType(type, base, modifiers, eventTime(), number, nullptr, chars, chars, false, keyCode));
}

void KRVirtualScreen::pressKey(const std::string &characters, unsigned short keyCode, unsigned long modifiers) {
    if (keyCode && !keyIsDown(keyCode)) mKeysDown.push_back(keyCode);
    postKey(NSKeyDown, characters, keyCode, modifiers);
}

void KRVirtualScreen::releaseKey(const std::string &characters, unsigned short keyCode, unsigned long modifiers) {
    mKeysDown.erase(std::remove(mKeysDown.begin(), mKeysDown.end(), keyCode), mKeysDown.end());
    postKey(NSKeyUp, characters, keyCode, modifiers);
}

bool KRVirtualScreen::keyIsDown(unsigned short keyCode) const {
    return keyCode && std::find(mKeysDown.begin(), mKeysDown.end(), keyCode) != mKeysDown.end();
}

void KRVirtualScreen::type(const std::string &text) {
    for (const Ref<NSString> &k : KRSplitTypedText(NSString::stringWithUTF8String(text))) key(k->UTF8String(), 0, 0);
}

void KRVirtualScreen::scroll(NSPoint p, CGFloat deltaX, CGFloat deltaY) {
    NSPoint base;
    NSInteger number = windowNumberAt(p, &base);
    post(NSEvent::scrollWheelEventWithLocation(base, 0, eventTime(), number, deltaX, deltaY));
}

void KRVirtualScreen::gestureEvent(NSEventType type, NSPoint p, CGFloat value, CGFloat deltaX, CGFloat deltaY,
                                   unsigned long modifiers) {
    NSPoint base;
    NSInteger number = windowNumberAt(p, &base);
    mMouse = p;
    KRSetMouseLocation(p);
    CGFloat magnification = type == NSEventTypeMagnify ? value : 0;
    CGFloat rotation = type == NSEventTypeRotate ? value : 0;
    post(NSEvent::gestureEventWithType(type, base, modifiers, eventTime(), number, magnification, rotation, deltaX,
                                       deltaY));
}

void KRVirtualScreen::gesture(NSEventType type, NSPoint p, const std::vector<CGFloat> &steps,
                              unsigned long modifiers) {
    gestureEvent(NSEventTypeBeginGesture, p, 0, 0, 0, modifiers);
    for (CGFloat step : steps) gestureEvent(type, p, step, 0, 0, modifiers);
    gestureEvent(NSEventTypeEndGesture, p, 0, 0, 0, modifiers);
}

void KRVirtualScreen::swipe(NSPoint p, CGFloat deltaX, CGFloat deltaY, unsigned long modifiers) {
    gestureEvent(NSEventTypeBeginGesture, p, 0, 0, 0, modifiers);
    gestureEvent(NSEventTypeSwipe, p, 0, deltaX, deltaY, modifiers);
    gestureEvent(NSEventTypeEndGesture, p, 0, 0, 0, modifiers);
}

void KRVirtualScreen::touchEvent(NSPoint p, std::vector<Ref<NSTouch>> touches, unsigned long modifiers) {
    NSPoint base;
    NSInteger number = windowNumberAt(p, &base);
    mMouse = p;
    KRSetMouseLocation(p);
    post(NSEvent::touchEventWithLocation(base, modifiers, eventTime(), number, std::move(touches)));
}

NSPoint KRVirtualScreen::screenCenterOfView(const NSView *view) {
    NSRect b = view->bounds();
    NSPoint base = view->convertPointToView(NSMakePoint(NSMidX(b), NSMidY(b)), nullptr);
    return view->window() ? view->window()->convertBaseToScreen(base) : base;
}

void KRVirtualScreen::clickView(const NSView *view) {
    click(screenCenterOfView(view));
    drain();
}

void KRVirtualScreen::drain() {
    if (!NSApp) return;
    for (int i = 0; i < 100000; ++i) {
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, eventTime() - 1, NSDefaultRunLoopMode, true);
        if (!e) break;
        NSApp->sendEvent(e.get());
    }
    NSApp->updateWindows();
}

// -- Scripts -------------------------------------------------------------------------------------

void KRVirtualScreen::script(Step step, std::string what) {
    mScript.push_back({std::move(step), std::move(what), 0});
    mScriptFailure.clear();
}

void KRVirtualScreen::scriptClick(std::function<NSView *()> findView, std::string what) {
    script(
        [this, findView] {
            NSView *v = findView();
            if (!v || !v->window() || !v->window()->isVisible() || v->isHiddenOrHasHiddenAncestor()) return false;
            click(screenCenterOfView(v));
            return true;
        },
        what.empty() ? "click" : what);
}

void KRVirtualScreen::scriptKey(const std::string &characters, unsigned short keyCode, unsigned long modifiers) {
    script([=, this] { key(characters, keyCode, modifiers); return true; }, "key");
}

void KRVirtualScreen::scriptType(const std::string &text) {
    script([=, this] { type(text); return true; }, "type \"" + text + "\"");
}

void KRVirtualScreen::pumpEvents() {
    if (mInScript || mScript.empty() || !NSApp || NSApp->queuedEventCount() > 0) return;
    mInScript = true;
    ScriptStep &step = mScript.front();
    if (step.step()) {
        mScript.pop_front();
    } else if (++step.waited > mPatience) {
        mScriptFailure = "script step \"" + step.what + "\" waited too long";
        mScript.clear();
        NSApp->abortModal();
    }
    mInScript = false;
}

double KRVirtualScreen::pollInterval() const { return mScript.empty() ? -1 : 0.001; }
