// What the albums need of the program around them: start-up state, the
// terminate queue, and the main window's source list and views. The
// start-up layer implements it and installs it with AlbumSetAppHost; unset
// (headless, tests) every call answers the neutral value: no sections (so
// the album export lists no album), no slideshow playing, nothing rendering.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class DVMessage;
class KRPhotoInfo;
class NSProgressIndicator;
class KRPhotoList;
class DBDocument;
class NSWindow;

// Keys of the section dictionaries of albumMasksForSections.
inline constexpr NSStringConstant AMSectionEntryGroupMaskKey{"AMSectionEntryGroupMaskKey"};
inline constexpr NSStringConstant AMSectionEntrySubgroupKey{"AMSectionEntrySubgroupKey"};

class AlbumAppHost {
public:
    virtual ~AlbumAppHost() = default;

    // ---- Start-up
    virtual bool finishedLaunching() { return false; }
    virtual bool lastLaunchWasSuccessful() { return false; }
    // The main bundle's CFBundleVersion.
    virtual Ref<NSString> bundleVersion() { return nullptr; }
    // The terminate queue: `object` is asked `selector` before the program quits.
    virtual void addToTerminateQueue(const id &object, SEL selector) {}
    virtual void removeFromTerminateQueue(const id &object) {}
    // A member that answered "later" gives its answer (NO: the quit is called off).
    virtual void replyToApplicationShouldTerminate(bool ok, const id &object, SEL selector) {}

    // ---- Main window
    // One dictionary per shown source-list section, in display order
    // (AMSectionEntryGroupMaskKey, optionally AMSectionEntrySubgroupKey).
    virtual Ref<NSArray> albumMasksForSections() { return nullptr; }
    virtual bool slideshowIsPlaying() { return false; }
    // The library document of the main window, or null.
    virtual DBDocument *archiveDocument() { return nullptr; }
    // The window of a library document (null: none shown).
    virtual NSWindow *documentWindow(DBDocument *document) { return nullptr; }
    // A photo list the caller deletes, or null.
    virtual KRPhotoList *volatileImages() { return nullptr; }
    // The main window's edit controller is rendering edited images in the background.
    virtual bool backgroundRenderMgrIsActive() { return false; }
    virtual bool fauxAllEvents() { return false; }
    virtual bool fauxPeople() { return false; }
    virtual bool fauxPlaces() { return false; }
    virtual void setFauxAllEvents(bool on) {}
    virtual void setFauxPeople(bool on) {}
    virtual void setFauxPlaces(bool on) {}
    virtual void rebuildSourceList(bool rebuild) {}
    // The class of the progress indicators of album rows (nil: the row draws none).
    virtual Class albumProgressIndicatorClass() { return nullptr; }
    // The indicator's stop button sends the message (nil: no stop button).
    virtual void setProgressCancelMessage(NSProgressIndicator *indicator, const Ref<DVMessage> &message) {}
    // The event view names an album after the events of the key list.
    virtual void smartNameAlbum(NSObject *album, const Ref<NSObject> &rollKeys) {}
    // The main window shows or hides the event headers of its photo view.
    virtual void setShowFilmRolls(bool show, bool rebuild) {}
    // Asks and deletes the albums (an array of albums).
    virtual void promptAndDeleteAlbums(const Ref<NSArray> &albums) {}
    // A mounted library document goes away.
    virtual void unmount(DBDocument *document) {}
    // The source list shows or drops a mounted library document.
    virtual void addDocument(DBDocument *document) {}
    virtual void removeDocument(DBDocument *document) {}
    // The workspace unmounts and ejects the device at the path.
    virtual void unmountAndEjectDeviceAtPath(const Ref<NSString> &path) {}

    // ---- Script commands: the front library window and the application.
    // The window's controller selects the album (an Album).
    virtual void selectAlbum(NSObject *album) {}
    // Adds a sound file to the music choices of the preferences.
    virtual void addSongToMusicChoices(const Ref<NSString> &path) {}
    // The controller's selection becomes the photos, and its current display first responder.
    virtual void selectPhotos(const std::vector<KRPhotoInfo *> &photos) {}
    // The controller removes the album (after its usual confirmation).
    virtual void removeAlbum(NSObject *album) {}
    // The controller duplicates the album and answers the copy (nil when it made none).
    virtual Ref<NSObject> doDuplicateAlbum(NSObject *album, bool select) { return nullptr; }
    // The front library document shows the album.
    virtual void setCurrentAlbum(NSObject *album) {}
    // The application imports the files into the album (copied when forceCopy).
    virtual void doImportScriptCommand(const Ref<NSArray> &paths, NSObject *album, bool forceCopy) {}

    // ---- Devices
    // The library document (a DBDocument) on a volume just mounted, opened
    // read-only, or nil when the volume holds no library.
    virtual id libraryDocumentOnVolume(const Ref<NSString> &mountPoint, bool readOnly) { return nullptr; }
    // A camera album for a device of the camera layer (an opaque handle), or
    // nil; the import subsystem makes them.
    virtual Ref<NSObject> cameraAlbumForDevice(const id &device) { return nullptr; }
    // The device's property dictionary ("deviceDatabase" -> "modelName" ...).
    virtual Ref<NSDictionary> devicePropertyDictionary(const id &device) { return nullptr; }
};

void AlbumSetAppHost(AlbumAppHost *host);
// The installed host, or a neutral one.
AlbumAppHost &AlbumApp();
