#include "ControlsTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>

namespace controlstest {

KR_DEFINE_CLASS(Recorder, NSObject)
KR_METHODS(Recorder) {
    cls.addMethod("fire:", &Recorder::fire);
    cls.addMethod("down:", &Recorder::down);
    cls.addMethod("up:", &Recorder::up);
    cls.addMethod("other:", &Recorder::other);
}

void Recorder::note(const id &sender, int &count) {
    ++count;
    lastSender = sender;
    const char *name = &count == &fired ? "fire" : &count == &downs ? "down" : &count == &ups ? "up" : "other";
    order.push_back(name);
    if (&count == &fired) {
        auto *c = kr_cast<NSControl>(sender.get());
        values.push_back(c ? c->doubleValue() : 0);
    }
}

void ControlsTest::SetUp() {
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "controls-test", mHome));
    setenv("HOME", mHome.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", mHome.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    NSApplication::resetSharedApplication();
    auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
    mScreen = screen.get();
    KRWindowServer::setShared(std::move(screen));
    NSApplication::sharedApplication();
}

void ControlsTest::TearDown() {
    drain();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    // Written now, not into the removed folder at the exit.
    NSUserDefaults::resetStandardUserDefaults();
    kr::fs::removeItem(mHome);
}

Ref<NSWindow> ControlsTest::makeWindow(NSRect content) {
    auto w = makeRef<NSWindow>(content, NSTitledWindowMask, NSBackingStoreBuffered, false);
    w->setReleasedWhenClosed(false);
    w->makeKeyAndOrderFront(nullptr);
    return w;
}

NSPoint ControlsTest::screenPoint(NSView *view, NSPoint local) {
    return view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
}

void ControlsTest::pressDragRelease(NSView *view, NSPoint a, NSPoint b, NSPoint c) {
    NSPoint pa = screenPoint(view, a), pb = screenPoint(view, b), pc = screenPoint(view, c);
    mScreen->mouseDown(pa);
    mScreen->mouseMove(pb, true);
    mScreen->mouseUp(pc);
    drain();
}

std::vector<uint8_t> ControlsTest::pixel(NSView *view, NSPoint local) {
    NSWindow *window = view->window();
    window->displayIfNeeded();
    NSPoint base = view->convertPointToView(local, nullptr);
    CGImageRef image = window->copyBackingImage();
    std::vector<uint8_t> argb(4, 0);
    size_t h = CGImageGetHeight(image);
    size_t x = static_cast<size_t>(base.x), y = h - 1 - static_cast<size_t>(base.y);
    KRImageGetPixelARGB(image, x, y, argb.data());
    CGImageRelease(image);
    return argb;
}

}  // namespace controlstest
