// The library window as the import sees it. The window's controller lives in
// a layer above the import, so the import reaches it through this interface:
// the program installs the finder of a library's window controller.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>

class Album;
class DBAlbum;
class DBDocument;
class ImageDB;
class NSView;
class NSWindow;
class ImportPhotoViewer;

class ImportArchiveController {
public:
    virtual ~ImportArchiveController() = default;
    // The library document of the window, and the window itself.
    virtual DBDocument *document() = 0;
    virtual NSWindow *documentWindow() = 0;
    // Shows the album's import view in the window's main area while it is
    // the window's current album.
    virtual void switchImportToImportView(Album *album) = 0;
    // The window's photo browser; nil while it has none.
    virtual ImportPhotoViewer *photoViewer() = 0;
    // The window's source list of albums.
    virtual NSView *albumView() = 0;
    // The window's commands on the selection: edit it as the user prefers,
    // delete the selected photos.
    virtual void editImageUsingPreference(const id &sender) = 0;
    virtual void deleteSelectedImages(const id &sender) = 0;
    // What the application tells the window: the edit mode ends (hiding,
    // resigning); the times of images being edited in another program are
    // recorded (resigning) and looked at again (activation); an album is
    // subscribed to by URL once the user agrees. A window without an edit
    // mode, external editing or subscriptions has nothing to do.
    virtual void resetEdit() {}
    virtual void markExternallyEditedImagesModifiedTime() {}
    virtual void updateExternallyEditedImages() {}
    virtual void subscribeWithConfirmationToAlbumWithURL(const Ref<NSString> &url) {}

    // -- What an import shows in the window
    // Chooses the album in the source list (a file import's album while it runs).
    virtual void selectAlbum(DBAlbum *album) = 0;
};

// The window controller of the library's document; null when it has none.
using ImportArchiveControllerFinder = std::function<ImportArchiveController *(ImageDB *db)>;
void ImportSetArchiveControllerFinder(ImportArchiveControllerFinder finder);
bool ImportArchiveControllerFinderInstalled();
// Null while no finder is installed or the library has no window.
ImportArchiveController *ImportArchiveControllerFor(ImageDB *db);
