// How the rest of the program finishes what edit mode has pending: the
// application resets it (out of full screen) when it hides or resigns, and
// commits its edits before quitting; output and import wait for the
// background rendering of edited photos so that the files they read are
// finished. The print project shown in the editor is stored with them: the
// editor itself stores it only when it leaves a page or the album.
#include "Archive/window/ArchiveController.h"

#include "Album/Album.h"
#include "Edit/Views/EditMgr.h"
#include "platform/Foundation/NSUserDefaults.h"

void ArchiveController::resetEdit()
{
    auto *edit = dynamic_cast<EditMgr *>(_editMgr.get());
    if (edit && edit->inFullScreen() && !NSUserDefaults::standardUserDefaults()->boolForKey("FullScreenDebug"_ns))
        edit->switchFromFullScreenWithWaitStayingInEdit(true);
}

// The loaded project of the book album the editor shows goes into the library.
static void storeShownPrintProject(ArchiveController &window)
{
    if (!window.bookController() || window.currentDisplay() != window.bookController())
        return;
    auto *album = dynamic_cast<BookAlbum *>(window.realCurrentAlbum());
    if (!album || !album->bookIfLoaded())
        return;
    album->saveBookToDatabase();
}

void ArchiveController::commitImageEdits()
{
    storeShownPrintProject(*this);
    auto *edit = dynamic_cast<EditMgr *>(_editMgr.get());
    if (!edit)
        return;
    Ref<EditMgr> keep(edit);
    if (isInEditMode())
        edit->done(id(this));
    edit->resetHUDControllers();
    edit->finishBackgroundRenderingWork();
}

void ArchiveController::finishBackgroundRenderingWork()
{
    if (auto *edit = dynamic_cast<EditMgr *>(_editMgr.get()))
        edit->finishBackgroundRenderingWork();
}
