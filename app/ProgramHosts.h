// The program's side of the interfaces the layers below declare for it: the
// store's alerts shown through the kit's alerts (a window, the terminal
// front-end or the answered defaults, as the upgrade window's own), the
// application delegate the store and the face worker ask, the image layer's
// host and the photo model's application services. Each is installed by
// KRInstallAppServices.
#pragma once

#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/LibraryFinder.h"
#include "Utils/PreferenceHost.h"
#include "images/ImageHost.h"
#include "model/KRModelServices.h"
#include "ui/hud/HUDHost.h"

#include <map>
#include <vector>
#include <mutex>

// Alerts through NSAlert: the localized title and message, one button per
// key (the first the default); the answer is the index of the chosen button.
// Progress panels become the upgrade window's progress.
class ProgramAlertBackend : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &request) override;
    void beginProgress(const Ref<NSString> &text, double minValue, double maxValue) override;
    void advanceProgress(double by) override;
    void endProgress() override;

private:
    double mMin = 0, mMax = 0, mValue = 0;
    int mShownPercent = -1;
};

// The application delegate of the store: its registry of open stores, the
// upgrade driver's terminate queue, launch flag and quit.
class ProgramApplicationDelegate : public DBApplicationDelegate {
public:
    uint32_t addDB(ImageDB *db) override;
    void removeDB(ImageDB *db) override;
    ImageDB *dbWithKey(uint32_t key) override;
    // Removes the store registered under the key; nothing for an unknown key.
    void removeDBWithKey(uint32_t key);
    // The registered stores in the order they were added.
    std::vector<ImageDB *> allDBs();
    // Asks the application to quit; the driver refuses while it upgrades.
    void terminate() override;
    void addToTerminateQueue(NSObject *object, SEL selector) override;
    void removeFromTerminateQueue(NSObject *object) override;
    bool lastLaunchWasSuccessful() override;
    uint64_t freeSpaceAtPath(const Ref<NSString> &path) override;
    // The open store of the lowest key that belongs to a document (the library).
    ImageDB *firstDBWithDocument();

private:
    std::mutex mLock;
    std::map<uint32_t, ImageDB *> mDBList;  // keys grow: in the order of adding
    uint32_t mNextDBKey = 1;
};

// The image layer's view of the program: the store's document and its
// library album, the upgrade window's progress and the terminate queue.
class ProgramImageHost : public ImageHost {
public:
    bool isMounted(KRLibraryStore *library) override;
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *library) override;
    NSObject *documentOf(KRLibraryStore *library) override;
    void thumbnailChanged(KRPhotoInfo *photo) override;
    void setProgressStateWithText(const Ref<NSString> &text, double value) override;
    void keepResponsive() override;
    void addToTerminateQueue(NSObject *object, SEL selector) override;
    void removeFromTerminateQueue(NSObject *object) override;
};

// The photo model's view of the application: the terminate queue (thumbnail
// jobs of photos wait there until they end). The tool has no library window,
// so there is no current album or document controller.
class ProgramApplicationServices : public KRApplicationServices {
public:
    void addToTerminateQueue(const id &object, SEL selector) override;
    void removeFromTerminateQueue(const id &object) override;
    // The album the open library document shows.
    AlbumInterface *currentAlbum() override;
};

// The web gallery the publishing preferences check: the gallery plug-in's
// utilities and the publishing kit's error texts.
class ProgramOnlineServiceUtils : public PreferenceOnlineServiceUtils {
public:
    bool canTalkToNimbo(Ref<NSError> *error) override;
    Ref<NSURL> galleryUploadURL() override;
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) override;
};

// The preferences window's view of the program: the last-window guard of
// the application delegate, the beep, pane switches animated by the window
// kit (0.125 s, linear, the alpha kept), the sharing client and server of
// the program switched and restarted from the defaults they read, the open
// library's sharable albums, and the keychain the sharing server reads its
// password from. No firewall blocks the sharing port here; the tool keeps
// no library undo history across the window.
class ProgramPreferenceHost : public PreferenceHost {
public:
    void ignoreOneLastWindowClosed(int delta) override;
    void beep() override;
    void animateWindowFrame(NSWindow *window, NSRect frame) override;
    PreferenceOnlineServiceUtils *nimboUtils() override { return &mOnlineServiceUtils; }
    void enableDPAPClient() override;
    void disableDPAPClient() override;
    void restartSharingServerIfRunning() override;
    void toggleSharingServer() override;
    bool sharingHasConnectedClients() override;
    // An alert over the preferences window: "Cancel" (1) keeps sharing, the
    // alternate button (0) stops it.
    void runServiceShutdownAlert(std::function<void(int)> done) override;
    std::vector<SharableAlbum> sharableAlbums() override;
    GenericPasswordKeychain *keychain() override;

private:
    ProgramOnlineServiceUtils mOnlineServiceUtils;
};

// The HUD kit's view of the places: location dictionaries of photos and
// events from the location helpers, the place databases, and the panels'
// field editor (text 2 points further left, drawn without font smoothing).
// The tool has no map or drop-down list of places of its own.
class ProgramHUDHost : public HUDHost {
public:
    Ref<NSResponder> makeFlipFieldEditor() override;
    Ref<NSDictionary> inheritedLocationDictFromPhoto(KRPhotoInfo *photo) override;
    Ref<NSDictionary> locationDictFromRoll(KRRoll *event) override;
    void assignLocationDictToRoll(const Ref<NSDictionary> &dict, KRRoll *event) override;
    Ref<NSDictionary> locationForeignKeyDictFromPhoto(KRPhotoInfo *photo) override;
    void assignLocationForeignKeyDict(const Ref<NSDictionary> &keys, KRPhotoInfo *photo) override;
    Ref<NSDictionary> locationDictFromPhoto(KRPhotoInfo *photo) override;
    void setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict) override;
    id makeLocationData() override;
    void addGPSTrackingDataToEvents(KRSelectionList *selection) override;
    void addGPSTrackingDataFromPhoneForEvents(KRSelectionList *selection) override;
};

// The face store's screen notes as the kit's confirmation badges: the text
// drawn into a badge centred on the main screen's middle, the fraction up it.
class ProgramFaceScreenNotes : public FaceScreenNotes {
public:
    void showNote(const Ref<NSString> &text, double seconds, float screenFraction, const Ref<NSColor> &textColor,
                  NSInteger windowLevel) override;
};

// The library finder's view of the program: the upgrade window hosts its
// open panel, a library picked there goes to the driver, and the document
// controller opens the library (no library window opens in this tool).
class ProgramLibraryFinderHost : public LibraryFinderHost {
public:
    NSWindow *applicationWindow() override;
    void newLibraryChosen(const Ref<NSString> &path) override;
    void relaunch(const Ref<NSString> &root) override;
    void clearDelayWindowVisibility() override;
    void openLibraryDocumentIgnoringMissingOnce() override;
};

// The upgrade driver's terminate queue (none without a driver).
void KRJoinTerminateQueue(NSObject *object, SEL selector);
void KRLeaveTerminateQueue(NSObject *object);
