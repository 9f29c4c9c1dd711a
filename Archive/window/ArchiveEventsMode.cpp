// The library window's events mode: made by the program's modes, shown in
// the main area for the library's events album in place of the photo
// display, and, while it exists, the grid the library's upgrade asks how
// to split the events of unnamed rolls.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"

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

KREventViewController *ArchiveController::eventViewController()
{
    if (!mEventViewController) {
        Ref<KRViewController> made = ArchiveModes::shared().newModeController(ArchiveModeKind::events);
        mEventViewController = Ref<KREventViewController>(kr_cast<KREventViewController>(made.get()));
        if (!mEventViewController)
            return nullptr;
        mEventViewController->setController(this);
        mEventViewController->loadNib();
        mEventsSeam = std::make_unique<WindowEventsSeam>(mEventViewController.get());
        if (mActive)
            DBSetMainWindowController(mEventsSeam.get());
    }
    return mEventViewController.get();
}

void ArchiveController::chooseBrowsingDisplay(Album *album)
{
    ArchiveImportArea *area = importArea();
    if (!area || !mPhotoDisplay)
        return;  // the photo table stands in until the photo display is shown
    const bool events = album && album->key() == kEventsAlbumKey;
    KRViewController *mode = events ? eventViewController() : nullptr;
    area->setBrowsingDisplay(mode ? mode : static_cast<KRViewController *>(mPhotoDisplay.get()));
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
    if (mEventViewController)
        mEventViewController->teardown();
}

NSView *ArchiveController::eventView()
{
    return mEventViewController ? static_cast<NSView *>(mEventViewController->eventView()) : nullptr;
}

bool ArchiveController::inEventView()
{
    return mEventViewController && currentDisplay() == mEventViewController.get();
}
