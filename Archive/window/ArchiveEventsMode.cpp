// The library window's events mode: made by the program's modes, shown in
// the main area for the library's events album in place of the photo
// display, and, while it exists, the grid the library's upgrade asks how
// to split the events of unnamed rolls.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"
#include "ui/controls/ArchiveModes.h"

namespace {

// The window as the library store sees it: its events grid.
class WindowEventsSeam : public DBMainWindowController {
public:
    explicit WindowEventsSeam(KREventViewController *mode) : mMode(mode) {}
    DBEventView *eventView() override
    {
        KREventView *grid = mMode ? mMode->eventView() : nullptr;
        return grid ? grid->upgradeEventView() : nullptr;
    }

private:
    KRWeak<KREventViewController> mMode;
};

}  // namespace

// The events mode loads its layout (and builds its grid's cells) on first
// need: when it is shown or its grid is asked for, not when it is made.
KREventViewController *ArchiveController::eventViewController()
{
    if (!_eventViewController) {
        Ref<KRViewController> made = ArchiveModes::shared().newModeController(ArchiveModeKind::events);
        if (made) {
            made->setController(this);
            made->preheat();  // what needs no views is prepared at once
        }
        _eventViewController = Ref<KREventViewController>(kr_cast<KREventViewController>(made.get()));
        if (!_eventViewController)
            return nullptr;
        mEventsSeam = std::make_unique<WindowEventsSeam>(_eventViewController.get());
        if (mActive)
            DBSetMainWindowController(mEventsSeam.get());
    }
    return _eventViewController.get();
}

void ArchiveController::activateEventsMode(bool active)
{
    if (active && mEventsSeam)
        DBSetMainWindowController(mEventsSeam.get());
    else if (!active && mEventsSeam && DBMainWindow() == mEventsSeam.get())
        DBSetMainWindowController(nullptr);
}

void ArchiveController::releaseEventsMode()
{
    if (mEventsSeam && DBMainWindow() == mEventsSeam.get())
        DBSetMainWindowController(nullptr);
    mEventsSeam.reset();
}

NSView *ArchiveController::eventView()
{
    return _eventViewController ? static_cast<NSView *>(_eventViewController->eventView()) : nullptr;
}
