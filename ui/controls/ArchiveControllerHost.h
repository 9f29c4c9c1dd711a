// ArchiveControllerHost: the library window's controller as the views in its
// main area see it. The controller lives in a layer above them, so they reach
// it through this interface (the program installs the application's side,
// which answers the window controller).
#pragma once

#include "Import/ImportArchiveController.h"
#include "platform/Foundation/NSDictionary.h"

#include <cstdint>

class AlbumMgr;
class KRPhotoList;
class KRViewController;
class NSMenuItem;
class NSSlider;

class ArchiveControllerHost : public ImportArchiveController {
public:
    // -- What the window shows
    virtual Album *currentAlbum() = 0;
    virtual AlbumMgr *albumMgr() = 0;
    // The window's size slider (0 to 100); nil while it has none.
    virtual NSSlider *thumbnailSizer() = 0;
    // The controller shown in the main area.
    virtual KRViewController *currentDisplay() = 0;
    // The other grids of the window (the events and people views); nil while absent.
    virtual NSView *eventView() = 0;
    virtual NSView *peopleView() = 0;
    // Whether the main area shows the events browser (a window without one
    // never does).
    virtual bool inEventView() { return false; }
    virtual id infoController() = 0;
    virtual id albumViewController() = 0;
    // The source list lets its next album change pass without making it the
    // current album, once (a window without a source list has none to skip).
    virtual void setOneShotSkipAlbumChange(bool) {}
    // The photo browser's display (made on first need); a window without
    // one answers nil and does not switch to it.
    virtual KRViewController *organizeView() { return nullptr; }
    virtual void switchToOrganizeView() {}

    // The window's hidden-photos option (a window without one shows none).
    virtual bool showHiddenPhotos() const { return false; }

    // -- Grouping by event
    virtual bool showFilmRolls() = 0;
    virtual void setShowFilmRolls(bool flag, bool rebuild) = 0;
    virtual void toggleShowFilmRolls(const id &sender) = 0;

    // -- Status and controls
    // Updates the status, then posts "ACCurrentImageChangedNotification".
    virtual void selectionChanged() = 0;
    virtual void updateStatus() = 0;
    virtual void configureControlsToActive(bool active) = 0;
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
    virtual void updateSliderForCurrentDisplay() = 0;
    // The slider's action and its start- and end-tracking actions.
    virtual void resizeThumbnails(const id &sender) = 0;
    virtual void _startLiveResize(const id &sender) = 0;
    virtual void _endLiveResize(const id &sender) = 0;

    // -- Saved window state: "kDisplayView", "kAlbum", "kSelection"
    virtual Ref<NSDictionary> stateDictionary() = 0;
    virtual void resetState(const Ref<NSDictionary> &state) = 0;

    // -- Commands the views pass up
    virtual void editImageFullScreen(const id &sender) = 0;
    virtual void _doCommandRotateImagesByDegrees(float degrees, const id &state, KRPhotoList *photos) = 0;
    virtual void find(const id &sender) = 0;
    virtual void selectAll(const id &sender) = 0;
    virtual void finishBackgroundRenderingWork() = 0;
    virtual void switchToEventViewForCurrentDetail() = 0;
    virtual void switchToPeopleViewForCurrentDetail() = 0;
    // The people mode's controller (nil while the window makes none) and the
    // switch to it.
    virtual KRViewController *peopleViewController() { return nullptr; }
    virtual void switchToPeopleView() {}
    // Opens the photo's source file (a photo proxy) in the platform's player;
    // a window without one does nothing.
    virtual void showMovie(const id &photo) {}

    // -- Print projects
    // Orders the project: the purchase operation has the target make the
    // file at the path (generateBookPDFForPurchase); a window without the
    // operation orders nothing.
    virtual void purchaseBook(const id &project, const Ref<NSString> &path, const id &generatorTarget) {}
    // Takes the album out of the source list and the library, with an undo entry when asked.
    virtual void removeAlbum(Album *album, bool undo) {}
    // Runs the mail script's "mail_images" handler with the arguments (a
    // window without mail sends nothing).
    virtual void _showMailDuring(const Ref<NSString> &scriptPath, const Ref<NSArray> &arguments) {}
    // The user's own address, the sender of mail; nil when unknown.
    virtual Ref<NSString> addressForEmail() { return nullptr; }
};

// The application's side of the window controller.
class ArchiveControllerApplication {
public:
    virtual ~ArchiveControllerApplication() = default;
    // The library window's controller; null while there is none.
    virtual ArchiveControllerHost *archiveController() = 0;
    // Whether the application is terminating (one that is not asked to
    // terminate never is).
    virtual bool isQuitting() { return false; }
    // The library window's close button: the application asks its terminate
    // queue and quits when the answer allows it (the quit closes the window).
    virtual void libraryWindowWantsToClose() {}
    // The open library of a key (the store's registry); null when none has it.
    static ImageDB *dbWithKey(uint32_t key);
    static bool finishedLaunching();
};

// Installed by the program; null while none is installed.
void ArchiveControllerSetApplication(ArchiveControllerApplication *application);
ArchiveControllerApplication *ArchiveControllerGetApplication();
// The installed application's library window; null without either.
ArchiveControllerHost *ArchiveControllerGetHost();
