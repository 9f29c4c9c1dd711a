// The window server: what the kit needs of a display, behind one interface
// with three front ends.
//
// - The virtual screen (KRVirtualScreen.h): in process, deterministic, no
//   threads. Windows are composed into a screen picture that can be captured
//   as PNG; tests inject events into it. Every test runs on it.
// - The real display through SDL2 (KRSDLDisplay.cpp): one SDL window per kit
//   window; SDL's events are pumped by a run-loop source into the
//   application's event queue, so modal loops see them in every mode.
// - The terminal front-end (KRTerminalFrontEnd.h) rides on the virtual
//   screen: when the program runs from a terminal, its main-interface window
//   is mirrored as text and alerts are asked on the terminal.
//
// Choosing: KRWindowServer::shared() makes the server on first use. The
// argument "-KRDisplay virtual" (or KR_DISPLAY=virtual in the environment)
// forces the virtual screen; "-KRDisplay sdl" forces the real display. By
// default the real display is used when DISPLAY or WAYLAND_DISPLAY is set and
// SDL can open it, the virtual screen otherwise. "-KRAnswerDefaults YES"
// makes the terminal front-end answer every alert and the main window's
// default button by itself (for scripts and CI), on the real display too
// (the windows show, and the answers are written to standard output).
//
// Coordinates are the kit's screen coordinates: y up, (0, 0) at the lower
// left of the main screen, in points. A window's picture is its backing store:
// the whole frame (title bar included) at the screen's scale.
#pragma once

#include "platform/AppKit/KRWindowWarp.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NSCursor;
class NSWindow;

enum class KRDisplayKind { Virtual, SDL };

class KRWindowServer {
public:
    virtual ~KRWindowServer() = default;

    // The server of this process, made on first use (see above).
    static KRWindowServer *shared();
    // Installs a server (tests install a fresh virtual screen); the previous
    // one is destroyed. Windows must all be closed before.
    static void setShared(std::unique_ptr<KRWindowServer> server);
    // The kind the start-up rules choose for the arguments and environment.
    static KRDisplayKind chosenKind();

    virtual KRDisplayKind kind() const = 0;

    // Screens: index 0 is the main screen.
    virtual int screenCount() const { return 1; }
    virtual NSRect screenFrame(int screen) const = 0;
    virtual NSRect screenVisibleFrame(int screen) const = 0;
    virtual CGFloat screenScale(int screen) const = 0;
    // Bits per pixel (the virtual screen's pictures are 32-bit).
    virtual int screenDepth(int screen) const { return 32; }

    // Window life: the server learns of each kit window when it is first
    // ordered in, and forgets it on close.
    virtual void windowOrderedIn(NSWindow *window) = 0;
    virtual void windowOrderedOut(NSWindow *window) = 0;
    virtual void windowClosed(NSWindow *window) = 0;
    virtual void windowFrameChanged(NSWindow *window) = 0;
    virtual void windowTitleChanged(NSWindow *window) {}
    // The window became the key window.
    virtual void windowBecameKey(NSWindow *window) {}
    // The window's backing store changed in `rect` (window base coordinates).
    virtual void windowFlushed(NSWindow *window, NSRect rect) = 0;

    // Moves events from the display into the application's queue. Called by
    // the event loop before it looks at the queue and before it waits.
    virtual void pumpEvents() {}
    // How long the event loop may wait before it pumps again, in seconds
    // (negative: until a run-loop source wakes it).
    virtual double pollInterval() const { return -1; }

    // The window's pixels as the display shows them (a new image owned by the
    // caller), nil when the window is not on screen. The virtual screen
    // answers the backing store; SDL reads its window surface back.
    virtual CGImageRef copyWindowImage(NSWindow *window) = 0;

    // The mouse buttons held now (bit 0 left, 1 right, 2 middle) and whether
    // the key of an old-layout key code is held, as the display knows them.
    virtual NSUInteger pressedMouseButtons() const { return 0; }
    virtual bool keyIsDown(unsigned short keyCode) const { return false; }
    // Whether an indirect touch device (a touchpad that reports its
    // fingers) is attached: its raw touches reach views that accept them.
    virtual bool hasIndirectTouchDevice() const = 0;

    // Sound for NSBeep.
    virtual void beep() {}
    // The user is asked to look at the application (critical: until it is
    // active again; informational: once).
    virtual void requestUserAttention(bool critical) {}
    // Shows the cursor (NSCursor::set).
    virtual void setCursor(NSCursor *cursor) {}

    // The system clipboard's text (real displays; the virtual screen has
    // none): NO when there is no clipboard or no text on it.
    virtual bool copySystemClipboardText(std::string *text) { return false; }
    virtual void setSystemClipboardText(const std::string &text) {}

    // -- Window effects: warps, transforms, suspended updates --
    // Both backends draw a window through its mesh (KRWindowWarp.h): the
    // virtual screen in software when it composes, the real display with
    // SDL's geometry rendering into the window's own area.
    //
    // Sets the window's warp; an empty mesh (0, 0, no points) removes it. A
    // mesh whose point count does not match, or that holds a value that is
    // not a finite number, is refused: NO, and the window keeps its warp.
    bool setWindowWarp(NSWindow *window, int columns, int rows, const KRWarpPoint *points, size_t count);
    // The window's warp, nil when it has none.
    const KRWindowWarp *windowWarp(const NSWindow *window) const;
    // The transform the window's picture is shown through: a window point p
    // (top-left origin, y down) shows at the window's top-left corner on the
    // screen + T(p). The identity removes it. A warp takes precedence.
    void setWindowTransform(NSWindow *window, CGAffineTransform transform);
    CGAffineTransform windowTransform(const NSWindow *window) const;
    // The mesh the window is drawn through: its warp, else its transform's,
    // else an empty mesh (drawn as usual).
    KRWindowWarp effectiveWarp(const NSWindow *window) const;
    // The window's top-left corner in screen-top coordinates (y down from
    // the main screen's top).
    NSPoint screenTopLeft(const NSWindow *window) const;
    // Suspends what the screen shows (the picture stays as it was) until the
    // matching reenableUpdate: calls nest, only the outermost pair counts.
    void disableUpdate();
    void reenableUpdate();
    bool updatesDisabled() const { return mUpdateSuspensions > 0; }

protected:
    // Backends hear of changes: a window's mesh changed; updates are about to
    // stop; updates run again.
    virtual void windowEffectsChanged(NSWindow *window) {}
    virtual void updatesWillStop() {}
    virtual void updatesResumed() {}
    // Drops the window's warp and transform (on close).
    void forgetWindowEffects(const NSWindow *window);

private:
    std::map<NSInteger, KRWindowWarp> mWarps;
    std::map<NSInteger, CGAffineTransform> mTransforms;
    int mUpdateSuspensions = 0;

public:
    // The system UI mode (what of the menu bar and dock shows: 0 normal,
    // 2 content hidden, 3 all hidden) with its options. Linux shows no menu
    // bar of ours, so servers record it.
    virtual void setSystemUIMode(int mode, unsigned options) {
        mSystemUIMode = mode;
        mSystemUIOptions = options;
    }
    int systemUIMode() const { return mSystemUIMode; }
    unsigned systemUIOptions() const { return mSystemUIOptions; }

    // A window's drop shadow: Gaussian standard deviation, density (the
    // shadow's peak alpha), offset (y up) and stretch, recorded per window.
    struct ShadowParameters {
        double standardDeviation = 0, density = 0, offsetX = 0, offsetY = 0, stretchX = 0, stretchY = 0;
        int flags = 0;
    };
    virtual void setWindowShadowParameters(NSWindow *window, const ShadowParameters &parameters);
    // The parameters last set for the window (all zero when none were).
    ShadowParameters windowShadowParameters(const NSWindow *window) const;
    // The parts of a window that are opaque (window base coordinates); an
    // empty list forgets the shape.
    virtual void setWindowOpaqueShape(NSWindow *window, const std::vector<NSRect> &rects);
    std::vector<NSRect> windowOpaqueShape(const NSWindow *window) const;
    // Drops what was recorded for a window that goes away.
    void forgetWindowRecords(const NSWindow *window);

private:
    int mSystemUIMode = 0;
    unsigned mSystemUIOptions = 0;
    std::vector<std::pair<const NSWindow *, ShadowParameters>> mShadows;
    std::vector<std::pair<const NSWindow *, std::vector<NSRect>>> mOpaqueShapes;
};

// Window level keys of the window server, and the level each stands for
// (unknown keys: the normal level).
enum : int {
    kCGNormalWindowLevelKey = 4,
    kCGFloatingWindowLevelKey = 5,
    kCGMainMenuWindowLevelKey = 8,
    kCGStatusWindowLevelKey = 9,
    kCGModalPanelWindowLevelKey = 10,
    kCGPopUpMenuWindowLevelKey = 11,
    kCGScreenSaverWindowLevelKey = 13,
};
NSInteger CGWindowLevelForKey(int key);
// The system UI mode options the kit passes (auto-show menu bar | disable
// process switching).
inline constexpr unsigned kKRSystemUIOptionsMenuTie = 129;

// The image's pixels as 8-bit premultiplied ARGB words in host order, rows
// from the top (for comparing captures).
std::vector<uint8_t> KRImageARGBPixels(CGImageRef image);

// True when the argument "-KRAnswerDefaults YES" (or KR_ANSWER_DEFAULTS=YES)
// was given: alerts and the main interface window answer their defaults.
bool KRAnswerDefaults();
// For tests: overrides the argument (-1 back to the argument's value).
void KRSetAnswerDefaults(int answer);
