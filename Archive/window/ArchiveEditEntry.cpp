// The library window's ways into editing and its steps through the photos
// of the current album.
#include "Archive/window/ArchiveController.h"

#include "Browser/grid/PhotoViewer.h"
#include "Edit/Views/EditMgr.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSUserDefaults.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("editImageUsingPreference:", &ArchiveController::editImageUsingPreference);
    cls.addMethod("editImageFullScreen:", &ArchiveController::editImageFullScreen);
    cls.addMethod("clearEditsForCurrentEditMode:", &ArchiveController::clearEditsForCurrentEditMode);
    cls.addMethod("showMovie:", &ArchiveController::showMovie);
    cls.addMethod("setMaxThumbSize:", &ArchiveController::setMaxThumbSize);
    cls.addMethod("setMinThumbSize:", &ArchiveController::setMinThumbSize);
}

namespace {

bool behaviourIs(const Ref<NSString> &behaviour, const char *value)
{
    return behaviour && behaviour->isEqualToString(NSString::stringWithUTF8String(value));
}

}  // namespace

void ArchiveController::editImageUsingPreference(const id &sender)
{
    Ref<NSString> behaviour = NSUserDefaults::standardUserDefaults()->stringForKey("EditDoubleClickBehavior"_ns);
    NSUndoManager *undo = documentUndoManager();
    if (undo)
        undo->removeAllActions();
    Album *album = realCurrentAlbum();
    if (album && album->isInGroup(kTrashGroup))
        return;
    if (undo)
        undo->removeAllActions();
    if (behaviourIs(behaviour, "DoubleClickExternalEditor")) {
        if (album && album->isInGroup(kDPAPGroup | kSubscriptionGroup)) {
            editImage(sender);
            return;
        }
        if (KRViewController *display = currentDisplay(); display && display->magnifyController())
            display->dismissMagnifier();
        editImageInExternalEditor(sender);
    } else if (behaviourIs(behaviour, "DoubleClickFullScreen")) {
        editImageFullScreen(sender);
    } else {
        editImage(sender);
    }
}

void ArchiveController::editImageFullScreen(const id &)
{
    switchToEditViewInFullScreen(true);
    _showOrHideHiddenPhotosAsNecessary();
}

bool ArchiveController::inFullScreen()
{
    EditMgr *edit = shownEditMode();
    return edit && edit->inFullScreen();
}

void ArchiveController::clearEditsForCurrentEditMode(const id &sender)
{
    KRViewController *edit = _editMgr.get();
    if (edit && edit->respondsToSelector(SEL("clearEditsForCurrentEditMode:")))
        edit->performSelector(SEL("clearEditsForCurrentEditMode:"), sender);
}

void ArchiveController::showMovie(const id &object)
{
    KRPhotoInfo *photo = nullptr;
    if (auto *proxy = kr_cast<KRPhotoObjCProxy>(object.get()))
        photo = proxy->photoInfo();
    if (!KRPhotoInfo::isValid(photo))
        return;
    Ref<NSString> path = photo->originalPath(false, kKRPathResolveWithUI);
    if (path && path->length() != 0)
        NSWorkspace::sharedWorkspace()->openFile(path);
}

void ArchiveController::editImage(const id &)
{
    if (mEnableEditMode)
        switchToEditView();
}

namespace {

// The visible photo at the index of the album (null when there is none).
KRPhotoInfo *visiblePhoto(Album *album, int32_t index)
{
    KRLibraryStore *db = album ? album->db() : nullptr;
    if (!db || index < 0 || index >= album->visibleCount())
        return nullptr;
    return db->photoForKey(album->visiblePhotoAtIndex(index));
}

}  // namespace

void ArchiveController::firstImage(const id &)
{
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    Album *album = currentAlbum();
    _establishEditPhoto(visiblePhoto(album, 0), album);
}

void ArchiveController::lastImage(const id &)
{
    if (NSWindow *window = documentWindow())
        window->endEditingFor(nullptr);
    Album *album = currentAlbum();
    _establishEditPhoto(visiblePhoto(album, album ? album->visibleCount() - 1 : -1), album);
}

void ArchiveController::nextImage(const id &)
{
    KRViewController *display = currentDisplay();
    if (display && display == _photoDisplay.get() && _photoDisplay->photoViewer())
        _photoDisplay->photoViewer()->nextImage();
    else if (display && display == _editMgr.get() && display->respondsToSelector(SEL("nextImage")))
        display->performSelector(SEL("nextImage"));
    else
        NSBeep();
}

void ArchiveController::previousImage(const id &)
{
    KRViewController *display = currentDisplay();
    if (display && display == _photoDisplay.get() && _photoDisplay->photoViewer())
        _photoDisplay->photoViewer()->previousImage();
    else if (display && display == _editMgr.get() && display->respondsToSelector(SEL("previousImage")))
        display->performSelector(SEL("previousImage"));
    else
        NSBeep();
}

void ArchiveController::setSizeIncrement(float value)
{
    if (KRViewController *display = currentDisplay())
        display->setSizeIncrement(value);
}

// ---- Devices and imports

void ArchiveController::notifyNewDevice(const id &)
{
    if (NSWindow *window = documentWindow())
        window->makeKeyAndOrderFront(nullptr);
}
