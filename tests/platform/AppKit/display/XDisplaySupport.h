// Shared helpers of the real-display tests: the kit's run loop driven until a
// condition holds (with a deadline), shell tools' output (bounded by
// timeout(1)), the X server's own picture of the screen (ImageMagick's
// import), the X window behind a kit window, and a compositor (xcompmgr) the
// test starts and stops itself.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "tests/fixtures/RealDisplay.h"

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

// Last: Xlib defines names (None, Bool) that the other headers use.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

extern char **environ;

namespace xdisplay {

// Runs the kit's events until `done` answers true or `seconds` pass.
inline bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

// The whole output of a shell command (bounded by timeout(1)).
inline std::string output(const std::string &command) {
    std::string text;
    FILE *p = popen(("timeout 10 " + command).c_str(), "r");
    if (!p) return text;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) text.append(buffer.data(), n);
    pclose(p);
    return text;
}

// The X server's picture of the screen at a point (top-left origin): R, G, B.
inline std::array<int, 3> rootPixel(int x, int y) {
    std::string bytes =
        output("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:-");
    if (bytes.size() != 3) return {-1, -1, -1};
    return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
            static_cast<unsigned char>(bytes[2])};
}

inline unsigned long xWindowOf(SDL_Window *sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

inline SDL_Window *sdlWindowTitled(const char *title) {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window *w = SDL_GetWindowFromID(id))
            if (std::string(SDL_GetWindowTitle(w)) == title) return w;
    return nullptr;
}

// xcompmgr on the current display, from start() until it owns the screen's
// compositing-manager selection, to stop() (or the end of the object).
class Compositor {
public:
    Compositor() = default;
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;
    ~Compositor() { stop(); }

    // The reason it could not start, or "" once it composites.
    std::string start() {
        char name[] = "xcompmgr";
        char *argv[] = {name, nullptr};
        if (posix_spawnp(&mPid, "xcompmgr", nullptr, nullptr, argv, environ) != 0) {
            mPid = 0;
            return "xcompmgr is missing: run tools/install-deps";
        }
        Display *x = XOpenDisplay(nullptr);
        if (!x) return "cannot open the X display";
        Atom selection = XInternAtom(x, "_NET_WM_CM_S0", False);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool owned = false;
        while (!(owned = XGetSelectionOwner(x, selection) != None) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(x);
        return owned ? "" : "xcompmgr did not start compositing";
    }
    void stop() {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int status = 0;
        while (waitpid(mPid, &status, WNOHANG) != mPid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(mPid, SIGKILL);
                waitpid(mPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mPid = 0;
    }

private:
    pid_t mPid = 0;
};

}  // namespace xdisplay
