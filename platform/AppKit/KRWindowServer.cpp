#include "platform/AppKit/KRWindowServer.h"

#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
std::unique_ptr<KRWindowServer> &serverSlot() {
    static std::unique_ptr<KRWindowServer> *slot = new std::unique_ptr<KRWindowServer>;
    return *slot;
}

int gAnswerDefaultsOverride = -1;

std::string argumentOrEnvironment(const char *key, const char *environmentName) {
    Ref<NSString> value = NSUserDefaults::standardUserDefaults()->stringForKey(NSString::stringWithUTF8String(key));
    if (value) return value->UTF8String();
    const char *env = std::getenv(environmentName);
    return env ? env : "";
}

bool isYes(const std::string &text) {
    return text == "YES" || text == "yes" || text == "Y" || text == "y" || text == "1" || text == "true";
}

void installProgramFrontEnd(bool interactive) {
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO,
                                                                     interactive, KRAnswerDefaults()));
}

// The virtual screen made for the program, with its terminal front-end.
std::unique_ptr<KRWindowServer> makeProgramVirtualScreen() {
    installProgramFrontEnd(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
    return std::make_unique<KRVirtualScreen>();
}
}  // namespace

KRDisplayKind KRWindowServer::chosenKind() {
    std::string asked = argumentOrEnvironment("KRDisplay", "KR_DISPLAY");
    if (asked == "virtual") return KRDisplayKind::Virtual;
    if (asked == "sdl") return KRDisplayKind::SDL;
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    bool present = (x && *x) || (wayland && *wayland);
    return present ? KRDisplayKind::SDL : KRDisplayKind::Virtual;
}

KRWindowServer *KRWindowServer::shared() {
    auto &slot = serverSlot();
    if (slot) return slot.get();
    if (chosenKind() == KRDisplayKind::SDL) {
        slot = KRMakeSDLDisplay();
        if (!slot) NSLog("The display cannot be opened; the windows are kept on a virtual screen."_ns);
        // A script's answers come from the front-end on the display too.
        else if (KRAnswerDefaults()) installProgramFrontEnd(false);
    }
    if (!slot) slot = makeProgramVirtualScreen();
    return slot.get();
}

void KRWindowServer::setShared(std::unique_ptr<KRWindowServer> server) {
    KRTerminalFrontEnd::install(nullptr);
    serverSlot() = std::move(server);
}

bool KRAnswerDefaults() {
    if (gAnswerDefaultsOverride >= 0) return gAnswerDefaultsOverride == 1;
    return isYes(argumentOrEnvironment("KRAnswerDefaults", "KR_ANSWER_DEFAULTS"));
}

void KRSetAnswerDefaults(int answer) { gAnswerDefaultsOverride = answer; }

std::vector<uint8_t> KRImageARGBPixels(CGImageRef image) {
    if (!image) return {};
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    std::vector<uint8_t> data(w * h * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(data.data(), w, h, 8, w * 4, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    if (!c) return {};
    CGContextDrawImage(c, CGRectMake(0, 0, w, h), image);
    CGContextRelease(c);
    return data;
}

// -- Window effects -----------------------------------------------------------------------------

bool KRWindowServer::setWindowWarp(NSWindow *window, int columns, int rows, const KRWarpPoint *points, size_t count) {
    if (!window || !KRWarpIsValid(columns, rows, points, count)) return false;
    if (count == 0) {
        mWarps.erase(window->windowNumber());
    } else {
        KRWindowWarp &warp = mWarps[window->windowNumber()];
        warp.columns = columns;
        warp.rows = rows;
        warp.points.assign(points, points + count);
    }
    windowEffectsChanged(window);
    return true;
}

const KRWindowWarp *KRWindowServer::windowWarp(const NSWindow *window) const {
    auto it = window ? mWarps.find(window->windowNumber()) : mWarps.end();
    return it == mWarps.end() ? nullptr : &it->second;
}

void KRWindowServer::setWindowTransform(NSWindow *window, CGAffineTransform transform) {
    if (!window) return;
    if (CGAffineTransformIsIdentity(transform)) mTransforms.erase(window->windowNumber());
    else mTransforms[window->windowNumber()] = transform;
    windowEffectsChanged(window);
}

CGAffineTransform KRWindowServer::windowTransform(const NSWindow *window) const {
    auto it = window ? mTransforms.find(window->windowNumber()) : mTransforms.end();
    return it == mTransforms.end() ? CGAffineTransformIdentity : it->second;
}

NSPoint KRWindowServer::screenTopLeft(const NSWindow *window) const {
    NSRect f = window->frame();
    return NSMakePoint(f.origin.x, screenFrame(0).size.height - NSMaxY(f));
}

KRWindowWarp KRWindowServer::effectiveWarp(const NSWindow *window) const {
    if (const KRWindowWarp *warp = windowWarp(window)) return *warp;
    auto it = window ? mTransforms.find(window->windowNumber()) : mTransforms.end();
    if (it == mTransforms.end()) return {};
    return KRWarpForTransform(window->frame().size, it->second, screenTopLeft(window));
}

void KRWindowServer::forgetWindowEffects(const NSWindow *window) {
    mWarps.erase(window->windowNumber());
    mTransforms.erase(window->windowNumber());
}

void KRWindowServer::disableUpdate() {
    if (mUpdateSuspensions++ == 0) updatesWillStop();
}

void KRWindowServer::reenableUpdate() {
    if (mUpdateSuspensions == 0) return;
    if (--mUpdateSuspensions == 0) updatesResumed();
}

NSInteger CGWindowLevelForKey(int key) {
    static const struct {
        int key;
        NSInteger level;
    } kLevels[] = {
        {kCGNormalWindowLevelKey, 0},          {kCGFloatingWindowLevelKey, 3},     {kCGMainMenuWindowLevelKey, 24},
        {kCGStatusWindowLevelKey, 25},         {kCGModalPanelWindowLevelKey, 8},   {kCGPopUpMenuWindowLevelKey, 101},
        {kCGScreenSaverWindowLevelKey, 1000},
    };
    for (const auto &l : kLevels)
        if (l.key == key) return l.level;
    return 0;
}

void KRWindowServer::setWindowShadowParameters(NSWindow *window, const ShadowParameters &parameters) {
    for (auto &s : mShadows)
        if (s.first == window) {
            s.second = parameters;
            return;
        }
    mShadows.emplace_back(window, parameters);
}

KRWindowServer::ShadowParameters KRWindowServer::windowShadowParameters(const NSWindow *window) const {
    for (const auto &s : mShadows)
        if (s.first == window) return s.second;
    return {};
}

void KRWindowServer::setWindowOpaqueShape(NSWindow *window, const std::vector<NSRect> &rects) {
    for (size_t i = 0; i < mOpaqueShapes.size(); ++i)
        if (mOpaqueShapes[i].first == window) {
            if (rects.empty()) mOpaqueShapes.erase(mOpaqueShapes.begin() + long(i));
            else mOpaqueShapes[i].second = rects;
            return;
        }
    if (!rects.empty()) mOpaqueShapes.emplace_back(window, rects);
}

std::vector<NSRect> KRWindowServer::windowOpaqueShape(const NSWindow *window) const {
    for (const auto &s : mOpaqueShapes)
        if (s.first == window) return s.second;
    return {};
}

void KRWindowServer::forgetWindowRecords(const NSWindow *window) {
    std::erase_if(mShadows, [window](const auto &s) { return s.first == window; });
    std::erase_if(mOpaqueShapes, [window](const auto &s) { return s.first == window; });
}
