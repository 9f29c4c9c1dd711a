// The real display: the kit's windows as SDL2 windows.
//
// Each kit window is one borderless SDL window showing the window's backing
// store (title bar included, drawn by the kit). SDL's events are pumped by a
// repeating timer in the common run-loop modes (which include the modal-panel
// and event-tracking modes) and by the event loop itself, and become the
// kit's events in the application's queue. The Control key stands for the
// command key of the old keyboard, Alt for the option key.
//
// Drawing is cheap for the work that draws: a flushed part of a window is
// noted, and what was noted goes to the screen at most kFrameRate times a
// second (by the flush itself when a frame is due, else by the pump timer),
// only the part that changed, through X11's own window image rather than a
// software-rendered texture.
#include "platform/AppKit/KRIndirectTouches.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRTouchpadGestures.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSTimer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct KeyMapping {
    SDL_Keycode sym;
    unichar character;
    unsigned short keyCode;
};

// The keys that do not type text.
constexpr KeyMapping kKeys[] = {
    {SDLK_RETURN, NSCarriageReturnCharacter, KRKeyCodeReturn},
    {SDLK_KP_ENTER, NSEnterCharacter, 76},
    {SDLK_BACKSPACE, NSDeleteCharacter, KRKeyCodeDelete},
    {SDLK_TAB, NSTabCharacter, KRKeyCodeTab},
    {SDLK_ESCAPE, KREscapeCharacter, KRKeyCodeEscape},
    {SDLK_DELETE, NSDeleteFunctionKey, KRKeyCodeForwardDelete},
    {SDLK_LEFT, NSLeftArrowFunctionKey, KRKeyCodeLeftArrow},
    {SDLK_RIGHT, NSRightArrowFunctionKey, KRKeyCodeRightArrow},
    {SDLK_DOWN, NSDownArrowFunctionKey, KRKeyCodeDownArrow},
    {SDLK_UP, NSUpArrowFunctionKey, KRKeyCodeUpArrow},
    {SDLK_HOME, NSHomeFunctionKey, KRKeyCodeHome},
    {SDLK_END, NSEndFunctionKey, KRKeyCodeEnd},
    {SDLK_PAGEUP, NSPageUpFunctionKey, KRKeyCodePageUp},
    {SDLK_PAGEDOWN, NSPageDownFunctionKey, KRKeyCodePageDown},
};

const KeyMapping *mappingForSym(SDL_Keycode sym) {
    for (const KeyMapping &k : kKeys)
        if (k.sym == sym) return &k;
    return nullptr;
}

const KeyMapping *mappingForKeyCode(unsigned short code) {
    for (const KeyMapping &k : kKeys)
        if (k.keyCode == code) return &k;
    return nullptr;
}

unsigned long modifiersOf(Uint16 mod) {
    unsigned long flags = 0;
    if (mod & KMOD_SHIFT) flags |= NSShiftKeyMask;
    if (mod & KMOD_CTRL) flags |= NSCommandKeyMask;
    if (mod & KMOD_ALT) flags |= NSAlternateKeyMask;
    if (mod & KMOD_GUI) flags |= NSControlKeyMask;
    if (mod & KMOD_CAPS) flags |= NSAlphaShiftKeyMask;
    return flags;
}

NSTimeInterval now() { return KRClock::current().now(); }

constexpr double kFrameRate = 30;
constexpr NSTimeInterval kFrameInterval = 1 / kFrameRate;
constexpr NSTimeInterval kPumpInterval = 0.005;

// What of a window waits for the screen, and when the screen last took it.
struct Presentation {
    NSRect pending = NSZeroRect;  // in the window's base coordinates
    NSTimeInterval presentedAt = -1;
    float opacity = -1;
};

class KRSDLDisplay final : public KRWindowServer {
public:
    KRSDLDisplay() = default;
    ~KRSDLDisplay() override {
        if (mPumpTimer) mPumpTimer->invalidate();
        mShown.clear();
        for (auto &[window, sdl] : mWindows) SDL_DestroyWindow(sdl);
        for (auto &[kind, cursor] : mCursors) SDL_FreeCursor(cursor);
        if (mGestureDisplay) XCloseDisplay(mGestureDisplay);
        if (mVisualDisplay) XCloseDisplay(mVisualDisplay);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open() {
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without a GPU SDL would show each window through a software OpenGL
        // renderer: every flush a whole-window texture upload and a rendered
        // frame. The window system's own image (shared memory) is far cheaper.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The display the environment names, and no other: a passing failure
        // to reach it is tried again rather than answered by another video
        // driver (whose windows and clipboard no one else would see).
        if (const char *driver = environmentVideoDriver()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (!initVideo()) return false;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return false;
        mMainHeight = bounds.h;
        float ddpi = 0;
        if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi >= 168) mScale = 2;
        SDL_StartTextInput();
        openGestureConnection();
        openVisualConnection();
        return true;
    }

    // Windows that are not opaque are made with the X server's 32-bit
    // TrueColor visual, found on a connection of our own, so that a
    // compositor blends their premultiplied pixels with what lies below.
    void openVisualConnection() {
        const char *driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) mVisualDisplay = XOpenDisplay(nullptr);
    }
    // The id of the 32-bit visual ("" when the server has none).
    std::string translucentVisualID() const {
        XVisualInfo info{};
        if (!mVisualDisplay || !XMatchVisualInfo(mVisualDisplay, DefaultScreen(mVisualDisplay), 32, TrueColor, &info))
            return {};
        return std::to_string(info.visualid);
    }

    // Touchpad gestures come from the X server to a connection of our own
    // that announces XInput 2.4 (SDL's own connection announces an older
    // version, which the server then holds it to).
    void openGestureConnection() {
        const char *driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0) return;
        Display *display = XOpenDisplay(nullptr);
        if (!display) return;
        int event = 0, error = 0, major = 2, minor = 4;
        if (!XQueryExtension(display, "XInputExtension", &mXIOpcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 4)) {
            XCloseDisplay(display);
            return;
        }
        mGestureDisplay = display;
    }
    Display *gestureConnection() const { return mGestureDisplay; }
    void selectGestures(SDL_Window *sdl);
    void readTouchpadGestures();
    void handleGestureSteps(const std::vector<KRGestureStep> &steps);
    NSWindow *kitWindowForX(unsigned long xWindow) const;
    // SDL's X11 side of the window (false on another window system).
    static bool x11Info(SDL_Window *sdl, SDL_SysWMinfo &info) {
        SDL_VERSION(&info.version);
        return sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11;
    }
    static unsigned long xWindowOf(SDL_Window *sdl) {
        SDL_SysWMinfo info;
        return x11Info(sdl, info) ? info.info.x11.window : 0;
    }
    // Whether the window has the keyboard focus. On X the server is asked:
    // SDL learns of a change only once it has read its event, so a menu shown
    // and hidden before then would never have had the keyboard for it.
    static bool hasKeyboard(SDL_Window *sdl) {
        SDL_SysWMinfo info;
        if (!x11Info(sdl, info)) return SDL_GetKeyboardFocus() == sdl;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(info.info.x11.display, &focus, &revert);
        return focus == info.info.x11.window;
    }
    KRGestureReader &gestures() { return mGestures; }

    // Touch devices: SDL's, or the type a test declared for a device of its own.
    SDL_TouchDeviceType touchDeviceType(SDL_TouchID device) const {
        auto it = mDeclaredTouchDevices.find(device);
        return it != mDeclaredTouchDevices.end() ? it->second : SDL_GetTouchDeviceType(device);
    }
    bool hasIndirectTouchDevice() const override {
        for (int i = 0, n = SDL_GetNumTouchDevices(); i < n; ++i)
            if (KRTouchDeviceGivesTouches(touchDeviceType(SDL_GetTouchDevice(i)))) return true;
        return std::any_of(mDeclaredTouchDevices.begin(), mDeclaredTouchDevices.end(),
                           [](const auto &d) { return KRTouchDeviceGivesTouches(d.second); });
    }
    void declareTouchDevice(SDL_TouchID device, SDL_TouchDeviceType type) {
        if (type == SDL_TOUCH_DEVICE_INVALID) mDeclaredTouchDevices.erase(device);
        else mDeclaredTouchDevices[device] = type;
    }

    static const char *environmentVideoDriver() {
        const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
        if (x && *x) return "x11";
        if (wayland && *wayland) return "wayland";
        return nullptr;
    }

    static bool initVideo() {
        for (int attempt = 1;; ++attempt) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
            if (attempt == 5) return false;
            SDL_Delay(static_cast<Uint32>(100 * attempt));
        }
    }

    KRDisplayKind kind() const override { return KRDisplayKind::SDL; }
    // The key window's, else any shown window's task-bar entry flashes.
    void requestUserAttention(bool critical) override {
        NSWindow *key = NSApp ? NSApp->keyWindow() : nullptr;
        SDL_Window *sdl = key ? sdlWindow(key, false) : nullptr;
        if (!sdl && !mWindows.empty()) sdl = mWindows.begin()->second;
        if (sdl) SDL_FlashWindow(sdl, critical ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_BRIEFLY);
    }
    int screenCount() const override { return std::max(1, SDL_GetNumVideoDisplays()); }
    NSRect screenFrame(int screen) const override { return toKit(bounds(screen, false)); }
    NSRect screenVisibleFrame(int screen) const override { return toKit(bounds(screen, true)); }
    CGFloat screenScale(int) const override { return mScale; }
    int screenDepth(int screen) const override {
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(screen, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) == 0) return 32;
        return int(SDL_BITSPERPIXEL(mode.format));
    }

    void windowOrderedIn(NSWindow *window) override {
        SDL_Window *sdl = sdlWindow(window, true);
        if (!sdl) return;
        if (!isPlaced(window, sdl)) place(window, sdl);  // the frame may have changed while the window was out
        SDL_ShowWindow(sdl);
        // Levels above the normal one stay above it by the window system.
        SDL_SetWindowAlwaysOnTop(sdl, window->level() > NSNormalWindowLevel ? SDL_TRUE : SDL_FALSE);
        SDL_RaiseWindow(sdl);
        stack(window);
        ensurePumping();
    }
    void windowOrderedOut(NSWindow *window) override {
        mShown.erase(window);
        std::erase(mStack, window);
        if (SDL_Window *sdl = sdlWindow(window, false)) {
            const bool focused = hasKeyboard(sdl);
            SDL_HideWindow(sdl);
            // A hidden window that had the keyboard (a panel or menu raised
            // over the key window takes it) hands it back to the key window:
            // the X server would otherwise send the keys nowhere.
            NSWindow *key = NSApp ? NSApp->keyWindow() : nullptr;
            SDL_Window *keySdl = key && key != window && key->isVisible() ? sdlWindow(key, false) : nullptr;
            if (focused && keySdl) SDL_SetWindowInputFocus(keySdl);
        }
        if (auto *front = KRTerminalFrontEnd::current()) front->windowClosed(window);
    }
    void windowClosed(NSWindow *window) override {
        forgetWindowEffects(window);
        if (auto *front = KRTerminalFrontEnd::current()) front->windowClosed(window);
        mShown.erase(window);
        std::erase(mStack, window);
        auto it = mWindows.find(window);
        if (it == mWindows.end()) return;
        SDL_DestroyWindow(it->second);
        mWindows.erase(it);
    }
    void windowFrameChanged(NSWindow *window) override {
        SDL_Window *sdl = sdlWindow(window, false);
        if (!sdl) return;
        place(window, sdl);
        presentWhole(window);
    }
    // The key window takes the keyboard while the program has it, unless
    // the window system's own focus change made it key.
    void windowBecameKey(NSWindow *window) override {
        SDL_Window *sdl = window->isVisible() ? sdlWindow(window, false) : nullptr;
        if (sdl && !mFollowingFocus && NSApp && NSApp->isActive() && !hasKeyboard(sdl)) SDL_SetWindowInputFocus(sdl);
    }
    void windowTitleChanged(NSWindow *window) override {
        if (SDL_Window *sdl = sdlWindow(window, false)) SDL_SetWindowTitle(sdl, window->title()->UTF8String().c_str());
    }
    void windowFlushed(NSWindow *window, NSRect rect) override {
        Presentation &p = mShown[window];
        p.pending = NSUnionRect(p.pending, rect);
        if (!updatesDisabled() && now() - p.presentedAt >= kFrameInterval) present(window);
    }
    void setCursor(NSCursor *cursor) override;
    NSUInteger pressedMouseButtons() const override {
        Uint32 held = SDL_GetMouseState(nullptr, nullptr);
        return ((held & SDL_BUTTON_LMASK) ? 1 : 0) | ((held & SDL_BUTTON_RMASK) ? 2 : 0) |
               ((held & SDL_BUTTON_MMASK) ? 4 : 0);
    }
    bool keyIsDown(unsigned short keyCode) const override {
        const KeyMapping *k = mappingForKeyCode(keyCode);
        int count = 0;
        const Uint8 *state = SDL_GetKeyboardState(&count);
        SDL_Scancode code = k ? SDL_GetScancodeFromKey(k->sym) : SDL_SCANCODE_UNKNOWN;
        return state && code > SDL_SCANCODE_UNKNOWN && code < count && state[code];
    }
    bool copySystemClipboardText(std::string *text) override {
        if (!SDL_HasClipboardText()) return false;
        char *utf8 = SDL_GetClipboardText();
        if (!utf8) return false;
        *text = utf8;
        SDL_free(utf8);
        return true;
    }
    void setSystemClipboardText(const std::string &text) override { SDL_SetClipboardText(text.c_str()); }
    void pumpEvents() override;
    double pollInterval() const override { return 0.01; }
    CGImageRef copyWindowImage(NSWindow *window) override;

    SDL_Window *sdlWindow(NSWindow *window, bool create);
    NSWindow *kitWindow(Uint32 id) const {
        for (auto &[window, sdl] : mWindows)
            if (SDL_GetWindowID(sdl) == id) return window;
        return nullptr;
    }
    CGFloat scale() const { return mScale; }

protected:
    void windowEffectsChanged(NSWindow *window) override {
        if (sdlWindow(window, false)) presentWhole(window);
    }
    void updatesResumed() override { presentDue(); }

private:
    void drawWarped(NSWindow *window, SDL_Window *sdl, const KRWindowWarp &warp);
    int pixels(CGFloat points) const { return static_cast<int>(std::ceil(points * mScale)); }
    // Where a frame puts the SDL window: its top-left corner, its size in pixels.
    SDL_Rect placeOf(NSRect f) const {
        return {static_cast<int>(f.origin.x), mMainHeight - static_cast<int>(NSMaxY(f)), pixels(f.size.width),
                pixels(f.size.height)};
    }
    static SDL_Rect placeOf(SDL_Window *sdl) {
        SDL_Rect r{0, 0, 0, 0};
        SDL_GetWindowPosition(sdl, &r.x, &r.y);
        SDL_GetWindowSize(sdl, &r.w, &r.h);
        return r;
    }
    // The SDL window where the kit window's frame is.
    void place(NSWindow *window, SDL_Window *sdl) {
        const SDL_Rect r = placeOf(window->frame());
        SDL_SetWindowSize(sdl, r.w, r.h);
        SDL_SetWindowPosition(sdl, r.x, r.y);
    }
    bool isPlaced(NSWindow *window, SDL_Window *sdl) const {
        const SDL_Rect want = placeOf(window->frame()), is = placeOf(sdl);
        return want.x == is.x && want.y == is.y && want.w == is.w && want.h == is.h;
    }
    // A place in a window's pixels, top-down, in the window's own points, bottom-up.
    NSPoint basePoint(NSWindow *window, int x, int y) const {
        return NSPoint{x / mScale, window->frame().size.height - y / mScale};
    }
    SDL_Rect bounds(int screen, bool usable) const {
        SDL_Rect r{0, 0, 0, 0};
        if (usable) SDL_GetDisplayUsableBounds(screen, &r);
        else SDL_GetDisplayBounds(screen, &r);
        return r;
    }
    NSRect toKit(SDL_Rect r) const {
        return NSMakeRect(r.x, mMainHeight - (r.y + r.h), r.w, r.h);
    }
    void present(NSWindow *window);
    void presentWhole(NSWindow *window) {
        NSRect f = window->frame();
        mShown[window].pending = NSMakeRect(0, 0, f.size.width, f.size.height);
        present(window);
    }
    void presentDue();
    void copyToSurface(NSWindow *window, SDL_Window *sdl, NSRect rect);
    void ensurePumping() {
        if (mPumpTimer) return;
        mPumpTimer = NSTimer::timerWithTimeInterval(0.01, true, [this](NSTimer *) { pumpEvents(); });
        NSRunLoop::mainRunLoop()->addTimer(mPumpTimer.get(), NSRunLoopCommonModes);
    }
    void stack(NSWindow *window);
    void postMouse(NSEventType type, Uint32 windowID, int x, int y, int clicks);
    void postKey(NSWindow *window, const Ref<NSString> &chars, unsigned short keyCode, unsigned long flags);
    void windowEvent(const SDL_WindowEvent &e);
    void followWindowSystem(NSWindow *window, SDL_Window *sdl);
    void mouseButton(const SDL_MouseButtonEvent &e);
    void mouseWheel(const SDL_MouseWheelEvent &e);
    void keyDown(const SDL_KeyboardEvent &e);
    void textInput(const SDL_TextInputEvent &e);
    void fileDrop(const SDL_DropEvent &e);
    void multiGesture(const SDL_MultiGestureEvent &e);
    void fingerEvent(const SDL_TouchFingerEvent &e);

    std::map<NSWindow *, SDL_Window *> mWindows;
    std::map<NSWindow *, Presentation> mShown;
    std::vector<NSWindow *> mStack;  // the shown windows from the bottom up: by level, then as ordered in
    std::map<int, SDL_Cursor *> mCursors;
    int mMainHeight = 768;
    CGFloat mScale = 1;
    Ref<NSTimer> mPumpTimer;
    NSTimeInterval mPumpedAt = -1;
    Ref<NSMutableArray> mDropPaths;  // files of a drop in progress
    bool mFocusCheck = false;         // a window lost the keyboard: is it another program's now?
    bool mFollowingFocus = false;     // a window is made key because the window system gave it the keyboard
    // The modifier keys as the events read so far leave them. SDL's own state
    // is that after every event it has taken in, so a release read in the same
    // pass as a click would already show in the click.
    Uint16 mKeyMods = KMOD_NONE;
    unsigned long eventModifiers() const;
    // The key held now went out as a command key: the text the window system
    // also reports it typing (Control-comma types a comma) is not a second press.
    bool mCommandKeyPosted = false;
    Display *mGestureDisplay = nullptr;  // our connection for touchpad gestures (X only)
    Display *mVisualDisplay = nullptr;   // our connection for finding visuals (X only)
    int mXIOpcode = 0;
    KRGestureReader mGestures;
    KRFingerTracker mFingers;
    std::map<SDL_TouchID, SDL_TouchDeviceType> mDeclaredTouchDevices;
};

// The system's cursor for each kind; image cursors show the arrow.
void KRSDLDisplay::setCursor(NSCursor *cursor) {
    static const std::map<KRCursorKind, SDL_SystemCursor> kSystem{
        {KRCursorKind::Arrow, SDL_SYSTEM_CURSOR_ARROW},
        {KRCursorKind::IBeam, SDL_SYSTEM_CURSOR_IBEAM},
        {KRCursorKind::PointingHand, SDL_SYSTEM_CURSOR_HAND},
        {KRCursorKind::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {KRCursorKind::ResizeLeftRight, SDL_SYSTEM_CURSOR_SIZEWE},
        {KRCursorKind::ResizeUpDown, SDL_SYSTEM_CURSOR_SIZENS},
        {KRCursorKind::OpenHand, SDL_SYSTEM_CURSOR_HAND},
        {KRCursorKind::ClosedHand, SDL_SYSTEM_CURSOR_SIZEALL},
        {KRCursorKind::OperationNotAllowed, SDL_SYSTEM_CURSOR_NO},
        {KRCursorKind::ResizeUp, SDL_SYSTEM_CURSOR_SIZENS},
        {KRCursorKind::ResizeDown, SDL_SYSTEM_CURSOR_SIZENS},
        {KRCursorKind::ResizeLeft, SDL_SYSTEM_CURSOR_SIZEWE},
        {KRCursorKind::ResizeRight, SDL_SYSTEM_CURSOR_SIZEWE},
    };
    auto it = kSystem.find(cursor ? cursor->kind() : KRCursorKind::Arrow);
    SDL_SystemCursor id = it == kSystem.end() ? SDL_SYSTEM_CURSOR_ARROW : it->second;
    SDL_Cursor *&c = mCursors[static_cast<int>(id)];
    if (!c) c = SDL_CreateSystemCursor(id);
    if (c) SDL_SetCursor(c);
}

SDL_Window *KRSDLDisplay::sdlWindow(NSWindow *window, bool create) {
    auto it = mWindows.find(window);
    if (it != mWindows.end()) return it->second;
    if (!create) return nullptr;
    const SDL_Rect r = placeOf(window->frame());
    // The backing store's pixels are premultiplied ARGB: on the 32-bit
    // visual they go to the window as they stand.
    std::string visual = window->isOpaque() ? std::string() : translucentVisualID();
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, visual.c_str());
    SDL_Window *sdl = SDL_CreateWindow(window->title()->UTF8String().c_str(), r.x, r.y, r.w, r.h,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
    if (!sdl) {
        NSLog("The display refused a window: %s"_ns, SDL_GetError());
        return nullptr;
    }
    mWindows[window] = sdl;
    selectGestures(sdl);
    return sdl;
}

// The window, just raised to the top, goes under the shown windows of higher
// levels: those are raised again over it, from the lowest up, on SDL's own
// connection so that the X server takes them after SDL's raise. (The window
// system keeps levels above the normal one above it, but among them it
// knows only the order they were raised in.)
void KRSDLDisplay::stack(NSWindow *window) {
    std::erase(mStack, window);
    auto above = std::find_if(mStack.begin(), mStack.end(), [&](NSWindow *w) { return w->level() > window->level(); });
    for (auto it = std::next(mStack.insert(above, window)); it != mStack.end(); ++it) {
        SDL_SysWMinfo info;
        if (!x11Info(sdlWindow(*it, false), info)) continue;
        XRaiseWindow(info.info.x11.display, info.info.x11.window);
        XFlush(info.info.x11.display);
    }
}

// -- Gestures -------------------------------------------------------------------------------

void KRSDLDisplay::selectGestures(SDL_Window *sdl) {
    unsigned long xWindow = mGestureDisplay ? xWindowOf(sdl) : 0;
    if (!xWindow) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type : {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd, XI_GestureSwipeBegin,
                     XI_GestureSwipeUpdate, XI_GestureSwipeEnd})
        XISetMask(bits, type);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    // A refusal (the window went meanwhile) costs the gestures, not the
    // program: Xlib's default answer to an error is to exit.
    XSync(mGestureDisplay, False);
    auto previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XISelectEvents(mGestureDisplay, xWindow, &mask, 1);
    XSync(mGestureDisplay, False);
    XSetErrorHandler(previous);
}

// The gestures the X server sent since the last pump (events of windows
// gone meanwhile find no kit window and are dropped).
void KRSDLDisplay::readTouchpadGestures() {
    if (!mGestureDisplay) return;
    while (XPending(mGestureDisplay) > 0) {
        XEvent e;
        XNextEvent(mGestureDisplay, &e);
        XGenericEventCookie *cookie = &e.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != mXIOpcode) continue;
        if (!XGetEventData(mGestureDisplay, cookie)) continue;
        if (cookie->evtype >= XI_GesturePinchBegin && cookie->evtype <= XI_GesturePinchEnd)
            handleGestureSteps(mGestures.pinch(*static_cast<const XIGesturePinchEvent *>(cookie->data)));
        else if (cookie->evtype >= XI_GestureSwipeBegin && cookie->evtype <= XI_GestureSwipeEnd)
            handleGestureSteps(mGestures.swipe(*static_cast<const XIGestureSwipeEvent *>(cookie->data)));
        XFreeEventData(mGestureDisplay, cookie);
    }
}

NSWindow *KRSDLDisplay::kitWindowForX(unsigned long xWindow) const {
    for (const auto &[window, sdl] : mWindows)
        if (xWindowOf(sdl) == xWindow) return window;
    return nullptr;
}

// Each step to the kit window it names (SDL's gestures: the window under the
// pointer), at its point in the window's base coordinates.
void KRSDLDisplay::handleGestureSteps(const std::vector<KRGestureStep> &steps) {
    for (const KRGestureStep &s : steps) {
        NSWindow *window = nullptr;
        if (s.xWindow) window = kitWindowForX(s.xWindow);
        else if (SDL_Window *focus = SDL_GetMouseFocus()) window = kitWindow(SDL_GetWindowID(focus));
        if (!window || !NSApp) continue;
        NSPoint base{static_cast<CGFloat>(s.x / mScale),
                     static_cast<CGFloat>(window->frame().size.height - s.y / mScale)};
        KRSetMouseLocation(window->convertBaseToScreen(base));
        NSApp->postEvent(NSEvent::gestureEventWithType(s.type, base, eventModifiers(), now(),
                                                       window->windowNumber(), s.magnification, s.rotation,
                                                       s.deltaX, s.deltaY),
                         false);
    }
}

void KRSDLDisplay::multiGesture(const SDL_MultiGestureEvent &e) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    handleGestureSteps(mGestures.multiGesture(e, x, y));
}

// A finger of an indirect device: the kit's touch event goes to the window
// the finger's event names, else the one under the pointer, at the
// pointer's place (the device itself has no place on the screen). Fingers
// of other devices only end SDL's gesture.
void KRSDLDisplay::fingerEvent(const SDL_TouchFingerEvent &e) {
    if (e.type == SDL_FINGERUP) handleGestureSteps(mGestures.fingerUp());
    if (!KRTouchDeviceGivesTouches(touchDeviceType(e.touchId))) return;
    std::vector<Ref<NSTouch>> touches = mFingers.fingerEvent(e);
    NSWindow *window = kitWindow(e.windowID);
    if (!window) window = SDL_GetMouseFocus() ? kitWindow(SDL_GetWindowID(SDL_GetMouseFocus())) : nullptr;
    SDL_Window *sdl = window ? sdlWindow(window, false) : nullptr;
    if (touches.empty() || !sdl || !NSApp) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl, &wx, &wy);
    NSPoint base = basePoint(window, gx - wx, gy - wy);
    KRSetMouseLocation(window->convertBaseToScreen(base));
    NSApp->postEvent(NSEvent::touchEventWithLocation(base, eventModifiers(), now(),
                                                     window->windowNumber(), std::move(touches)),
                     false);
}

// The window's pending part goes to the screen; the terminal front-end hears
// of the change at the same pace.
void KRSDLDisplay::present(NSWindow *window) {
    Ref<NSWindow> keep(window);
    Presentation &p = mShown[window];
    NSRect rect = p.pending;
    p.pending = NSZeroRect;
    p.presentedAt = now();
    SDL_Window *sdl = sdlWindow(window, false);
    KRWindowWarp warp = effectiveWarp(window);
    if (sdl && !warp.isEmpty()) drawWarped(window, sdl, warp);
    else if (sdl && !NSIsEmptyRect(rect)) copyToSurface(window, sdl, rect);
    if (sdl && p.opacity != static_cast<float>(window->alphaValue())) {
        p.opacity = static_cast<float>(window->alphaValue());
        SDL_SetWindowOpacity(sdl, p.opacity);
    }
    if (auto *front = KRTerminalFrontEnd::current()) front->windowUpdated(window);
}

// Converts the pixels of a part of the backing store (base coordinates, the
// origin at the bottom left) into the window surface and shows that part.
void KRSDLDisplay::copyToSurface(NSWindow *window, SDL_Window *sdl, NSRect rect) {
    SDL_Surface *surface = SDL_GetWindowSurface(sdl);
    CGContextRef backing = window->backingContext();
    if (!surface || !backing) return;
    int w = std::min<int>(surface->w, static_cast<int>(CGBitmapContextGetWidth(backing)));
    int h = std::min<int>(surface->h, static_cast<int>(CGBitmapContextGetHeight(backing)));
    int backingHeight = static_cast<int>(CGBitmapContextGetHeight(backing));
    int x0 = std::clamp(static_cast<int>(std::floor(NSMinX(rect) * mScale)), 0, w);
    int x1 = std::clamp(static_cast<int>(std::ceil(NSMaxX(rect) * mScale)), 0, w);
    int y0 = std::clamp(backingHeight - static_cast<int>(std::ceil(NSMaxY(rect) * mScale)), 0, h);
    int y1 = std::clamp(backingHeight - static_cast<int>(std::floor(NSMinY(rect) * mScale)), 0, h);
    if (x1 <= x0 || y1 <= y0) return;
    size_t rowBytes = CGBitmapContextGetBytesPerRow(backing);
    const auto *from = static_cast<const uint8_t *>(CGBitmapContextGetData(backing)) +
                       static_cast<size_t>(y0) * rowBytes + static_cast<size_t>(x0) * 4;
    SDL_LockSurface(surface);
    auto *to = static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(y0) * surface->pitch +
               x0 * surface->format->BytesPerPixel;
    SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_ARGB8888, from, static_cast<int>(rowBytes),
                      surface->format->format, to, surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_Rect shown{x0, y0, x1 - x0, y1 - y0};
    SDL_UpdateWindowSurfaceRects(sdl, &shown, 1);
}

// The whole backing store drawn through the mesh by SDL's geometry rendering
// into the window's own area (what falls outside it is not shown).
void KRSDLDisplay::drawWarped(NSWindow *window, SDL_Window *sdl, const KRWindowWarp &warp) {
    SDL_Surface *surface = SDL_GetWindowSurface(sdl);
    CGContextRef backing = window->backingContext();
    if (!surface || !backing) return;
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) return;
    int w = static_cast<int>(CGBitmapContextGetWidth(backing)), h = static_cast<int>(CGBitmapContextGetHeight(backing));
    SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormatFrom(CGBitmapContextGetData(backing), w, h, 32,
                                                              static_cast<int>(CGBitmapContextGetBytesPerRow(backing)),
                                                              SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture *texture = picture ? SDL_CreateTextureFromSurface(renderer, picture) : nullptr;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    NSSize size = window->frame().size;
    if (texture && size.width > 0 && size.height > 0) {
        NSPoint origin = screenTopLeft(window);
        std::vector<SDL_Vertex> vertices;
        for (const KRWarpPoint &p : warp.points)
            vertices.push_back({{static_cast<float>((p.screenX - origin.x) * mScale),
                                 static_cast<float>((p.screenY - origin.y) * mScale)},
                                {255, 255, 255, 255},
                                {static_cast<float>(p.windowX / size.width), static_cast<float>(p.windowY / size.height)}});
        std::vector<uint32_t> triangles = KRWarpTriangles(warp);
        std::vector<int> indices(triangles.begin(), triangles.end());
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        SDL_DestroyTexture(texture);
    }
    SDL_RenderPresent(renderer);
    if (picture) SDL_FreeSurface(picture);
    SDL_DestroyRenderer(renderer);
    SDL_UpdateWindowSurface(sdl);
}

// The windows whose pending part has waited a frame.
void KRSDLDisplay::presentDue() {
    if (updatesDisabled()) return;
    std::vector<NSWindow *> due;
    for (auto &[window, p] : mShown)
        if (!NSIsEmptyRect(p.pending) && now() - p.presentedAt >= kFrameInterval) due.push_back(window);
    for (NSWindow *window : due) present(window);
}

CGImageRef KRSDLDisplay::copyWindowImage(NSWindow *window) {
    SDL_Window *sdl = sdlWindow(window, false);
    if (sdl && !NSIsEmptyRect(mShown[window].pending)) present(window);
    SDL_Surface *surface = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (!surface) return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, static_cast<size_t>(surface->w), static_cast<size_t>(surface->h),
                                           8, 0, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    if (!c) return nullptr;
    SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_ARGB8888, CGBitmapContextGetData(c),
                      static_cast<int>(CGBitmapContextGetBytesPerRow(c)));
    SDL_UnlockSurface(surface);
    if (surface->format->Amask == 0) {
        // The window surface has no alpha: read it as opaque.
        auto *p = static_cast<uint32_t *>(CGBitmapContextGetData(c));
        size_t words = CGBitmapContextGetBytesPerRow(c) / 4 * static_cast<size_t>(surface->h);
        for (size_t i = 0; i < words; ++i) p[i] |= 0xFF000000u;
    }
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

void KRSDLDisplay::postMouse(NSEventType type, Uint32 windowID, int x, int y, int clicks) {
    NSWindow *window = kitWindow(windowID);
    if (!window || !NSApp) return;
    NSPoint base = basePoint(window, x, y);
    KRSetMouseLocation(window->convertBaseToScreen(base));
    unsigned long flags = eventModifiers();
    NSApp->postEvent(NSEvent::mouseEventWithType(type, base, flags, now(), window->windowNumber(), nullptr, 0, clicks,
                                                 type == NSLeftMouseUp ? 0 : 1),
                     false);
}

void KRSDLDisplay::postKey(NSWindow *window, const Ref<NSString> &chars, unsigned short keyCode, unsigned long flags) {
    if (!NSApp) return;
    NSInteger number = window ? window->windowNumber() : 0;
    for (NSEventType type : {NSKeyDown, NSKeyUp})
        NSApp->postEvent(NSEvent::keyEventWithType(type, NSZeroPoint, flags, now(), number, nullptr, chars, chars, false,
                                                   keyCode),
                         false);
}

void KRSDLDisplay::windowEvent(const SDL_WindowEvent &e) {
    NSWindow *window = kitWindow(e.windowID);
    if (!window) return;
    Ref<NSWindow> keep(window);
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: presentWhole(window); break;
    case SDL_WINDOWEVENT_LEAVE: {
        // The pointer may jump out without a move outside the window: a move
        // to where it went lets the window's tracking rects see it leave.
        SDL_Window *sdl = SDL_GetWindowFromID(e.windowID);
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        if (sdl) SDL_GetWindowPosition(sdl, &wx, &wy);
        postMouse(NSMouseMoved, e.windowID, gx - wx, gy - wy, 0);
        break;
    }
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (SDL_Window *sdl = SDL_GetWindowFromID(e.windowID)) followWindowSystem(window, sdl);
        break;
    case SDL_WINDOWEVENT_CLOSE: window->performClose(nullptr); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        // Keys pressed or released while another program had the keyboard.
        mKeyMods = static_cast<Uint16>(SDL_GetModState());
        if (NSApp) NSApp->activateIgnoringOtherApps(true);
        // A window showing a sheet keeps the sheet key (its keys reach the
        // sheet through the key window).
        NSWindow *key = window;
        while (key->attachedSheet() && key->attachedSheet()->isVisible()) key = key->attachedSheet();
        mFollowingFocus = true;
        key->makeKeyWindow();
        mFollowingFocus = false;
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST: mFocusCheck = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: window->setMiniaturizedByDisplay(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: window->setMiniaturizedByDisplay(false); break;
    default: break;
    }
}

// The window system moved or resized the window (a window manager, another
// program, or the echo of the kit's own change): the frame follows the SDL
// window as SDL now knows it, not as the event says, so that the echo of an
// earlier change the kit has since made again does not bring it back. The
// delegate may limit a new size; what it refuses goes back to the window system.
void KRSDLDisplay::followWindowSystem(NSWindow *window, SDL_Window *sdl) {
    const NSRect f = window->frame();
    const SDL_Rect is = placeOf(sdl), was = placeOf(f);
    const bool sameSize = is.w == was.w && is.h == was.h;
    NSSize size = sameSize ? f.size : NSSize{is.w / mScale, is.h / mScale};
    if (auto *delegate = dynamic_cast<NSWindowDelegate *>(window->delegate()); delegate && !sameSize)
        size = delegate->windowWillResize(window, size);
    // The top-left corner stays where the window system has it; a frame
    // already there (to the whole point) keeps its own.
    NSPoint origin{static_cast<CGFloat>(is.x), mMainHeight - is.y - size.height};
    if (is.x == was.x) origin.x = f.origin.x;
    if (is.y == was.y) origin.y = NSMaxY(f) - size.height;
    const NSRect next{origin, size};
    if (next != f) window->setFrame(next, true);
    else if (!sameSize) windowFrameChanged(window);
}

void KRSDLDisplay::mouseButton(const SDL_MouseButtonEvent &e) {
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    NSEventType type = e.button == SDL_BUTTON_RIGHT ? (down ? NSRightMouseDown : NSRightMouseUp)
                                                    : (down ? NSLeftMouseDown : NSLeftMouseUp);
    postMouse(type, e.windowID, e.x, e.y, e.clicks);
}

void KRSDLDisplay::mouseWheel(const SDL_MouseWheelEvent &e) {
    NSWindow *window = kitWindow(e.windowID);
    if (!window || !NSApp) return;
    NSPoint base = window->convertScreenToBase(NSEvent::mouseLocation());
    // Fractions of a line from touch pads; a flipped direction turned back.
    float flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    NSApp->postEvent(NSEvent::scrollWheelEventWithLocation(base, eventModifiers(), now(),
                                                           window->windowNumber(), flip * e.preciseX,
                                                           flip * e.preciseY),
                     false);
}

// Keys that type no text; with the command key, the key's character.
void KRSDLDisplay::keyDown(const SDL_KeyboardEvent &e) {
    mKeyMods = e.keysym.mod;
    mCommandKeyPosted = false;
    unsigned long flags = modifiersOf(e.keysym.mod);
    NSWindow *window = kitWindow(e.windowID);
    if (const KeyMapping *k = mappingForSym(e.keysym.sym)) {
        postKey(window, NSString::stringWithCharacters(&k->character, 1), k->keyCode, flags);
    } else if ((flags & NSCommandKeyMask) && e.keysym.sym > 0 && e.keysym.sym < 128) {
        postKey(window, NSString::stringWithUTF8String(std::string(1, static_cast<char>(e.keysym.sym))), 0, flags);
        mCommandKeyPosted = true;
    }
}

// Typed text: one key event per character.
void KRSDLDisplay::textInput(const SDL_TextInputEvent &e) {
    if (std::exchange(mCommandKeyPosted, false)) return;
    Ref<NSString> text = NSString::stringWithUTF8String(e.text);
    if (!text) return;
    NSWindow *window = kitWindow(e.windowID);
    if (!window && NSApp) window = NSApp->keyWindow();
    for (const Ref<NSString> &key : KRSplitTypedText(text)) postKey(window, key, 0, eventModifiers());
}

// Files dropped on a window: collected from the drop's begin to its end (a
// lone file is a drop of its own), then handed to the view under the mouse
// from the run loop, outside the event pump.
void KRSDLDisplay::fileDrop(const SDL_DropEvent &e) {
    if (e.type == SDL_DROPBEGIN) {
        mDropPaths = NSMutableArray::array();
        return;
    }
    bool lone = !mDropPaths;
    if (lone) mDropPaths = NSMutableArray::array();
    if (e.type == SDL_DROPFILE && e.file) {
        mDropPaths->addObject(NSString::stringWithUTF8String(e.file));
        SDL_free(e.file);
    }
    if (e.type == SDL_DROPFILE && !lone) return;
    Ref<NSArray> paths = std::move(mDropPaths);
    Ref<NSWindow> window(kitWindow(e.windowID));
    if (!window || paths->count() == 0) return;
    int x = 0, y = 0;
    SDL_Window *focus = SDL_GetMouseFocus();
    NSSize size = window->frame().size;
    NSPoint base{size.width / 2, size.height / 2};
    if (focus && focus == sdlWindow(window.get(), false)) {
        SDL_GetMouseState(&x, &y);
        base = basePoint(window.get(), x, y);
    }
    KRPerformOnMainThread([window, base, paths] { KRDropFiles(window.get(), base, paths); }, false);
}

// Work that keeps its window responsive asks for events after each of its
// steps: the display is asked at most every kPumpInterval, which no one can
// tell from at once.
void KRSDLDisplay::pumpEvents() {
    if (now() - mPumpedAt < kPumpInterval && now() >= mPumpedAt) {
        presentDue();
        return;
    }
    mPumpedAt = now();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouseButton(e.button); break;
        case SDL_MOUSEMOTION:
            postMouse((e.motion.state & SDL_BUTTON_LMASK) ? NSLeftMouseDragged : NSMouseMoved, e.motion.windowID,
                      e.motion.x, e.motion.y, 0);
            break;
        case SDL_MOUSEWHEEL: mouseWheel(e.wheel); break;
        case SDL_MULTIGESTURE: multiGesture(e.mgesture); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: fingerEvent(e.tfinger); break;
        case SDL_KEYDOWN: keyDown(e.key); break;
        case SDL_KEYUP:
            mKeyMods = e.key.keysym.mod;
            mCommandKeyPosted = false;
            break;
        case SDL_TEXTINPUT: textInput(e.text); break;
        case SDL_WINDOWEVENT: windowEvent(e.window); break;
        case SDL_DISPLAYEVENT:
            if (NSApp) NSApp->screenParametersChanged();
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPCOMPLETE: fileDrop(e.drop); break;
        case SDL_QUIT:
            if (NSApp) NSApp->terminate(nullptr);
            break;
        default: break;
        }
    }
    readTouchpadGestures();
    if (std::exchange(mFocusCheck, false)) {
        SDL_Window *focus = SDL_GetKeyboardFocus();
        if (NSApp && (!focus || !kitWindow(SDL_GetWindowID(focus)))) NSApp->deactivate();
    }
    presentDue();
}

unsigned long KRSDLDisplay::eventModifiers() const { return modifiersOf(mKeyMods); }

KRSDLDisplay *sdlDisplay() { return dynamic_cast<KRSDLDisplay *>(KRWindowServer::shared()); }

}  // namespace

std::unique_ptr<KRWindowServer> KRMakeSDLDisplay() {
    auto display = std::make_unique<KRSDLDisplay>();
    if (!display->open()) {
        NSLog("SDL cannot open the display: %s"_ns, SDL_GetError());
        return nullptr;
    }
    return display;
}

bool KRSDLPushClick(NSWindow *window, NSPoint base) {
    KRSDLDisplay *display = sdlDisplay();
    SDL_Window *sdl = display ? display->sdlWindow(window, false) : nullptr;
    if (!sdl) return false;
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(sdl);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(base.x * display->scale());
        e.button.y = static_cast<Sint32>((window->frame().size.height - base.y) * display->scale());
        if (SDL_PushEvent(&e) < 0) return false;
    }
    return true;
}

bool KRSDLPushMinimized(NSWindow *window, bool minimized) {
    KRSDLDisplay *display = sdlDisplay();
    SDL_Window *sdl = display ? display->sdlWindow(window, false) : nullptr;
    if (!sdl) return false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl);
    e.window.event = minimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
    return SDL_PushEvent(&e) >= 0;
}

bool KRSDLPushDisplayChange() {
    if (!sdlDisplay()) return false;
    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.display = 0;
    e.display.event = SDL_DISPLAYEVENT_CONNECTED;
    return SDL_PushEvent(&e) >= 0;
}

bool KRSDLPushKey(NSWindow *window, const std::string &text, unsigned short keyCode) {
    KRSDLDisplay *display = sdlDisplay();
    SDL_Window *sdl = display ? display->sdlWindow(window, false) : nullptr;
    if (!sdl) return false;
    SDL_Event e{};
    if (const KeyMapping *k = mappingForKeyCode(keyCode)) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            e = SDL_Event{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(sdl);
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k->sym;
            if (SDL_PushEvent(&e) < 0) return false;
        }
        return true;
    }
    if (text.empty() || text.size() >= sizeof(e.text.text)) return false;
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(sdl);
    std::memcpy(e.text.text, text.c_str(), text.size() + 1);
    return SDL_PushEvent(&e) >= 0;
}

bool KRSDLFeedPinch(NSWindow *window, XIGesturePinchEvent event) {
    KRSDLDisplay *display = sdlDisplay();
    event.event = window ? KRSDLXWindow(window) : 0;
    if (!display || !event.event) return false;
    display->handleGestureSteps(display->gestures().pinch(event));
    return true;
}

bool KRSDLFeedSwipe(NSWindow *window, XIGestureSwipeEvent event) {
    KRSDLDisplay *display = sdlDisplay();
    event.event = window ? KRSDLXWindow(window) : 0;
    if (!display || !event.event) return false;
    display->handleGestureSteps(display->gestures().swipe(event));
    return true;
}

bool KRSDLPushMultiGesture(float dTheta, float dDist, Uint16 fingers) {
    if (!sdlDisplay()) return false;
    SDL_Event e{};
    e.type = SDL_MULTIGESTURE;
    e.mgesture.dTheta = dTheta;
    e.mgesture.dDist = dDist;
    e.mgesture.numFingers = fingers;
    return SDL_PushEvent(&e) >= 0;
}

bool KRSDLPushFingerUp() {
    if (!sdlDisplay()) return false;
    SDL_Event e{};
    e.type = SDL_FINGERUP;
    return SDL_PushEvent(&e) >= 0;
}

bool KRSDLDeclareTouchDevice(SDL_TouchID device, SDL_TouchDeviceType type) {
    KRSDLDisplay *display = sdlDisplay();
    if (!display) return false;
    display->declareTouchDevice(device, type);
    return true;
}

unsigned long KRSDLXWindow(NSWindow *window) {
    KRSDLDisplay *display = sdlDisplay();
    return display ? KRSDLDisplay::xWindowOf(display->sdlWindow(window, false)) : 0;
}

Display *KRSDLGestureConnection() {
    KRSDLDisplay *display = sdlDisplay();
    return display ? display->gestureConnection() : nullptr;
}
