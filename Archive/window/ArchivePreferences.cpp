// The library window's preferences read at activation and whenever the user
// defaults change, and the members of the remote slideshow and shared
// library's notices that have nothing to do in this window.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumContents.h"
#include "platform/Foundation/NSUserDefaults.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("_loadPreferences:", &ArchiveController::_loadPreferences);
    cls.addMethod("_dpapItemDataUpdateDidEnd:", &ArchiveController::_dpapItemDataUpdateDidEnd);
    cls.addMethod("_dpapItemDataUpdateWillBegin:", &ArchiveController::_dpapItemDataUpdateWillBegin);
    cls.addMethod("_slideshowStarting:", &ArchiveController::_slideshowStarting);
}

void ArchiveController::_loadPreferences(NSNotification *)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    showRotateDirection(defaults->boolForKey("RotateClockwise"_ns));
    AlbumSetShowUserHidden(defaults->boolForKey("ShowUserHidden"_ns));
    AlbumSetHideImportedPhotos(defaults->boolForKey("HideImportedPhotos"_ns));
}

void ArchiveController::observePreferences()
{
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("_loadPreferences:"), "UserDefaultsChanged"_ns, nullptr);
    center->addObserver(this, SEL("_dpapItemDataUpdateDidEnd:"), "DPAPItemDataUpdateDidEndNotification"_ns, nullptr);
    center->addObserver(this, SEL("_dpapItemDataUpdateWillBegin:"), "DPAPItemDataUpdateWillBeginNotification"_ns,
                        nullptr);
}
