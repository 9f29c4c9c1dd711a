// What the utilities, the library store and the places code ask of the
// program's interface: the application's current event (its modifier keys
// and time stamp), the size of a drawn text (for truncating texts to a
// width), and the main library window: whether it shows events and its
// events view.
#pragma once

#include "DB/DBServices.h"
#include "Location/LocationEventBrowser.h"
#include "Utils/KRCurrentEvent.h"

// The event the application is dispatching on the main thread; no event
// between events and on other threads.
KRCurrentEventInfo ProgramCurrentEvent();

// The events view of the main library window while it shows its events.
class ProgramLocationEventBrowser : public LocationEventBrowser {
public:
    static ProgramLocationEventBrowser &shared();
    void updateInlineCaptionEditor(int editor, int field) override;
    NSView *eventView() override;
};

// The main library window as the store asks it when it splits the unnamed
// events of an upgraded library: whether the window shows events, and its
// events grid (made when first asked); neither without a window.
class ProgramMainWindowController : public DBMainWindowController {
public:
    static ProgramMainWindowController &shared();
    bool showFilmRolls() override;
    DBEventView *eventView() override;
};

void ProgramInstallInterfaceServices();
