// The library window's ways into editing and its steps through the photos
// of the current album.
#include "Archive/window/ArchiveController.h"

#include "Browser/grid/PhotoViewer.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSAlert.h"

void ArchiveController::editImage(const id &)
{
    if (mEnableEditMode)
        showEditMode();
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
    if (display && display == mPhotoDisplay.get() && mPhotoDisplay->photoViewer())
        mPhotoDisplay->photoViewer()->nextImage();
    else if (display && display == mEditController.get() && display->respondsToSelector(SEL("nextImage")))
        display->performSelector(SEL("nextImage"));
    else
        NSBeep();
}

void ArchiveController::previousImage(const id &)
{
    KRViewController *display = currentDisplay();
    if (display && display == mPhotoDisplay.get() && mPhotoDisplay->photoViewer())
        mPhotoDisplay->photoViewer()->previousImage();
    else if (display && display == mEditController.get() && display->respondsToSelector(SEL("previousImage")))
        display->performSelector(SEL("previousImage"));
    else
        NSBeep();
}

void ArchiveController::setSizeIncrement(float value)
{
    if (KRViewController *display = currentDisplay())
        display->setSizeIncrement(value);
}

// ---- What the shown mode allows

namespace {

bool isPlacesKey(const Album *album)
{
    return album && (album->key() == kPlacesAlbumKey || album->key() == kPlacesDetailAlbumKey);
}

}  // namespace

bool ArchiveController::isInPlacesMode()
{
    Album *album = currentAlbum();
    return isPlacesKey(album) || (album && isPlacesKey(album->representedAlbum()));
}

bool ArchiveController::isSearchingAllowed()
{
    return mPhotoDisplay && currentDisplay() == mPhotoDisplay.get();
}

bool ArchiveController::isKeywordChangingAllowed() { return isSearchingAllowed() || isInEditMode(); }

// ---- Devices and imports

void ArchiveController::notifyNewDevice(const id &)
{
    if (NSWindow *window = documentWindow())
        window->makeKeyAndOrderFront(nullptr);
}
