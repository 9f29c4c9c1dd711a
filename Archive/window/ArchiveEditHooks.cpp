// How the rest of the program finishes what edit mode has pending: the
// application resets it (out of full screen) when it hides or resigns, and
// commits its edits before quitting; output and import wait for the
// background rendering of edited photos so that the files they read are
// finished.
#include "Archive/window/ArchiveController.h"

#include "Edit/Views/EditMgr.h"
#include "platform/Foundation/NSUserDefaults.h"

void ArchiveController::resetEdit()
{
    auto *edit = dynamic_cast<EditMgr *>(_editMgr.get());
    if (edit && edit->inFullScreen() && !NSUserDefaults::standardUserDefaults()->boolForKey("FullScreenDebug"_ns))
        edit->switchFromFullScreenWithWaitStayingInEdit(true);
}

void ArchiveController::commitImageEdits()
{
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
