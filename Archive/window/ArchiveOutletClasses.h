// The outlets of the library window that this tool has no classes for:
// the slideshow editor of the main area, the information inspector and the
// information pane. The
// program may give the window one of each; while none is given the window
// does without.
#pragma once

#include "ui/controls/KRViewController.h"

class Album;

class KRSlideshowController : public KRViewController {
public:
    // The slideshow album it shows (nil when none).
    virtual Album *album() = 0;
    // Forgets the shown slideshow; the current album's comes next.
    virtual void resetSlideshow() = 0;
    // Shows the current album's slideshow.
    virtual void installCurrentAlbum() = 0;
    // The player: whether a slideshow is open, and its controls.
    virtual bool isOpened() = 0;
    virtual void pause() = 0;
    virtual void play() = 0;
    virtual void next(const id &sender) = 0;
    virtual void previous(const id &sender) = 0;
    virtual void close(const id &sender) = 0;
    // Plays the current slideshow; mode bit 1: a script asked, bit 2: on the
    // video chat's screen.
    virtual void playCurrentSlideshowWithZentascriptMode(int mode) = 0;
    // Closes its heads-up windows (the window is closing).
    virtual void closeHUDs() = 0;
};

// The information inspector: the window tells it when its heads-up look
// ends (full screen is left).
class InfoInspector {
public:
    virtual ~InfoInspector() = default;
    virtual void useHUDLook(bool hud) = 0;
};

// The information pane under the source list. This tool has none; the
// window asks the one it is given (none: nothing to ask) for its least
// height, to restore its position, and to show or hide itself as the
// shown display needs.
class InfoController {
public:
    virtual ~InfoController() = default;
    virtual float minimumHeight() = 0;
    virtual void loadSavedPosition() = 0;
    virtual void showOrHideIfNeeded() = 0;
    // The shown photos' data changed.
    virtual void dataChanged(const id &sender) = 0;
    // Mode 0 closes the pane (animated when asked).
    virtual void setMode(int mode, bool animate) = 0;
};
