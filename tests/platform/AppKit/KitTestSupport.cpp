#include "KitTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace krtest {

KR_DEFINE_CLASS(ActionRecorder, NSObject)
KR_METHODS(ActionRecorder) {
    cls.addMethod("fire:", &ActionRecorder::fire);
    cls.addMethod("other:", &ActionRecorder::other);
}

void ActionRecorder::fire(const id &sender) {
    ++fired;
    lastSender = sender;
    if (onFire) onFire();
}

void ActionRecorder::other(const id &sender) {
    ++others;
    lastSender = sender;
}

void KitTest::SetUp() {
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "kit-test", mHome));
    setenv("HOME", mHome.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", mHome.c_str(), 1);
    setenv("TZ", "UTC", 1);
    KRSetAnswerDefaults(0);
    NSApplication::resetSharedApplication();
    auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
    mScreen = screen.get();
    KRWindowServer::setShared(std::move(screen));
    NSApplication::sharedApplication();
    NSApplication::setExitHandler([this](int status) { mExitStatus = status; });
}

void KitTest::TearDown() {
    drain();
    NSApplication::resetSharedApplication();
    NSApplication::setExitHandler(nullptr);
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    KRSetAnswerDefaults(-1);
    // Written now, not into the removed folder at the exit.
    NSUserDefaults::resetStandardUserDefaults();
    kr::fs::removeItem(mHome);
}

Ref<NSWindow> KitTest::makeWindow(NSRect content, unsigned style) {
    auto w = makeRef<NSWindow>(content, style, NSBackingStoreBuffered, false);
    w->setReleasedWhenClosed(false);
    w->makeKeyAndOrderFront(nullptr);
    return w;
}

void KitTest::drain() { KRVirtualScreen::drain(); }

void KitTest::click(NSView *view) { mScreen->clickView(view); }

std::vector<uint8_t> KitTest::pixel(NSWindow *window, NSPoint base) {
    CGImageRef image = window->copyBackingImage();
    std::vector<uint8_t> argb(4, 0);
    size_t h = CGImageGetHeight(image);
    size_t x = static_cast<size_t>(base.x), y = h - 1 - static_cast<size_t>(base.y);
    KRImageGetPixelARGB(image, x, y, argb.data());
    CGImageRelease(image);
    return argb;
}

::testing::AssertionResult KitTest::matchesGolden(CGImageRef image, const std::string &name, int tolerance) {
    std::string path = std::string(KR_TEST_DATA_DIR "/golden/") + name + ".png";
    if (std::getenv("KR_UPDATE_GOLDENS")) {
        KRImageWritePNGFile(image, path.c_str());
        return ::testing::AssertionSuccess() << "updated " << path;
    }
    CGImageRef golden = KRImageCreateWithContentsOfFile(path.c_str());
    if (!golden) return ::testing::AssertionFailure() << "no golden " << path << " (run with KR_UPDATE_GOLDENS=1)";
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    if (w != CGImageGetWidth(golden) || h != CGImageGetHeight(golden)) {
        CGImageRelease(golden);
        return ::testing::AssertionFailure() << name << ": size differs";
    }
    std::vector<uint8_t> a = KRImageARGBPixels(image), b = KRImageARGBPixels(golden);
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
        worst = std::max(worst, d);
        if (d > tolerance) ++differing;
    }
    CGImageRelease(golden);
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than " << tolerance
                                         << " (worst " << worst << ")";
}

CGImageRef KRCopyViewImage(NSView *view) {
    NSWindow *w = view->window();
    if (!w) return nullptr;
    CGImageRef whole = w->copyBackingImage();
    NSRect base = view->convertRectToView(view->bounds(), nullptr);
    CGFloat s = w->backingScaleFactor();
    CGFloat hh = static_cast<CGFloat>(CGImageGetHeight(whole));
    CGRect pixels = CGRectMake(base.origin.x * s, hh - (base.origin.y + base.size.height) * s, base.size.width * s,
                               base.size.height * s);
    CGImageRef part = CGImageCreateWithImageInRect(whole, pixels);
    CGImageRelease(whole);
    return part;
}

void writeExecutable(const std::string &path, const std::string &text) {
    kr::fs::writeFile(path, text.data(), text.size());
    chmod(path.c_str(), 0755);
}

std::string recorderScript(const std::string &callsFolder) {
    return "#!/bin/sh\nf='" + callsFolder + "'/$$\nprintf '%s|' $# \"$@\" > \"$f.part\" && mv \"$f.part\" \"$f.call\"\n";
}

std::vector<std::string> waitForCalls(const std::string &callsFolder, size_t count, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::string> calls;
    do {
        calls.clear();
        std::vector<std::string> names;
        kr::fs::listDirectory(callsFolder, names);
        for (const std::string &name : names) {
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".call") != 0) continue;
            std::string text;
            kr::fs::readFile(callsFolder + "/" + name, text);
            calls.push_back(text);
        }
        if (calls.size() >= count) break;
        usleep(5000);
    } while (std::chrono::steady_clock::now() < deadline);
    return calls;
}

void TextViewKitTest::SetUp() {
    KitTest::SetUp();
    window = makeWindow(NSMakeRect(100, 200, 400, 300));
    text = makeRef<NSTextView>(textFrame());
    window->contentView()->addSubview(text);
    window->makeFirstResponder(text.get());
    drain();
}

}  // namespace krtest
