// What the source list needs of the library window above it. The window
// controller implements it (and the tests a fake); the source list never
// reaches the window any other way.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <vector>

class Album;
class ImageDB;
class NSEvent;
class NSMenuItem;
class NSUndoManager;
class NSWindow;
struct AVPublishingService;

class AlbumViewControllerHost {
public:
    virtual ~AlbumViewControllerHost() = default;

    // The library document's undo manager.
    virtual NSUndoManager *undoManager() = 0;
    // The window is in edit mode (new albums neither select nor start editing).
    virtual bool isInEditMode() = 0;
    // The main area shows the photo browser (Events, People and Places stand for their detail albums).
    virtual bool currentDisplayIsOrganizeView() = 0;
    // An application-modal window is up or the window has a sheet.
    virtual bool hasModalWindowOrSheet() = 0;
    virtual bool importIsRunning() = 0;
    // After the last album of a group went with nothing to select.
    virtual void returnToEvents() = 0;
    virtual void clearShelf(const id &sender) = 0;
    // The window's chosen photos become these (before a command on them).
    virtual void setPhotoSelection(const std::vector<uint32_t> &) {}
    // Clears the photo selection (before albums of another library are imported).
    virtual void clearSelection() = 0;
    // Albums of another library into this database (nothing while an import runs).
    virtual void importAlbums(const std::vector<Ref<Album>> &albums, ImageDB *db) = 0;
    // The device import view imports its chosen photos into the album.
    virtual void beginImportToAlbum(Album *, bool /*deleteAlbumOnCancel*/) {}
    // "ImportInProgressTitle" / "ErrorWaitForImport".
    virtual void showImportInProgressAlert() = 0;
    // A published album left its service folder (the folder updates itself).
    virtual void publishedAlbumRemoved(Album *album, Album *parent) = 0;
    // The publishing sections' names are settled for the main database.
    virtual void determinePublishedSectionName(ImageDB *db) = 0;
    // The publishing services present at start, highest priority first.
    virtual std::vector<AVPublishingService> publishingServices() = 0;
    // The window's own validation of the commands the list passes up.
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
    // A window command the list forwards (addAlbum:, sortAlbums:...).
    virtual void performCommand(SEL action, const id &sender) = 0;
    // Duplicates the album (the window's doDuplicateAlbum:select:).
    virtual Album *doDuplicateAlbum(Album *album, bool select) = 0;
    // The main area shows the event browser (its view takes the focus back after a rename).
    virtual bool currentDisplayIsEventView() { return false; }
    // The window's focusOnEventView:.
    virtual void focusOnEventView(const id &) {}
    // While the photo browser is shown, the pointer's moves over the list go
    // to its photo viewer (hover effects follow the pointer).
    virtual void photoViewerMouseMoved(NSEvent *) {}
    // While another mode is shown, the pointer's moves go to its main view
    // (the events and people grids skim under the pointer).
    virtual void shownModeMouseMoved(NSEvent *) {}
};
