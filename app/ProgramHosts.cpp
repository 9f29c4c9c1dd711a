#include "app/ProgramHosts.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "app/AppController.h"
#include "app/ArchiveDocController.h"
#include "app/ProgramSearchHost.h"
#include "app/ProgramSharing.h"
#include "Sharing/Library/SharingContext.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "Location/FlippedViewTextField.h"
#include "Location/LocationCommon.h"
#include "Location/LocationController.h"
#include "Location/LocationData.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "platform/AppKit/NSAlert.h"
#include "ui/controls/ActionIndicator.h"
#include "ui/hud/animation/SVMultiWindowAnimation.h"

#include <algorithm>

// ---- Alerts

int ProgramAlertBackend::runAlert(const DBAlertRequest &request)
{
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(request.title ? request.title : ""_ns);
    alert->setInformativeText(request.message ? request.message : ""_ns);
    for (const Ref<NSString> &key : request.buttonKeys)
        alert->addButtonWithTitle(DBLocalizedString(key));
    if (request.buttonKeys.empty())
        alert->addButtonWithTitle(DBLocalizedString("OK"_ns));
    const NSInteger answer = alert->runModal() - NSAlertFirstButtonReturn;
    return int(std::clamp<NSInteger>(answer, 0, NSInteger(alert->buttonCount()) - 1));
}

void ProgramAlertBackend::beginProgress(const Ref<NSString> &text, double minValue, double maxValue)
{
    mMin = minValue;
    mMax = maxValue;
    mValue = minValue;
    mShownPercent = 0;  // the bar starts at its beginning
    if (DBUpgradeProgress *window = DBUpgradeWindow()) {
        window->setProgressStateWithText(text, maxValue > minValue ? 0.0 : -1.0);
        window->keepResponsive();
    }
}

// The window is told of whole percents only: a panel advanced once per photo
// costs the work nothing more than a hundred redraws.
void ProgramAlertBackend::advanceProgress(double by)
{
    mValue += by;
    DBUpgradeProgress *window = DBUpgradeWindow();
    if (!window || mMax <= mMin)
        return;
    const double fraction = std::clamp((mValue - mMin) / (mMax - mMin), 0.0, 1.0);
    const int percent = int(fraction * 100);
    if (percent == mShownPercent)
        return;
    mShownPercent = percent;
    window->setProgressStateWithText(nullptr, fraction);
    window->keepResponsive();
}

void ProgramAlertBackend::endProgress()
{
    mMin = mMax = mValue = 0;
    mShownPercent = -1;
}

// ---- The terminate queue of the driver

void KRJoinTerminateQueue(NSObject *object, SEL selector)
{
    if (AppController *controller = AppController::controller(); controller && object)
        controller->terminateQueue().addToTerminateQueue(Ref<NSObject>(object), selector);
}

void KRLeaveTerminateQueue(NSObject *object)
{
    if (AppController *controller = AppController::controller(); controller && object)
        controller->terminateQueue().removeFromTerminateQueue(object);
}

// ---- Application delegate of the store

uint32_t ProgramApplicationDelegate::addDB(ImageDB *db)
{
    std::lock_guard<std::mutex> hold(mLock);
    const uint32_t key = mNextDBKey++;
    mDBList[key] = db;
    return key;
}

ImageDB *ProgramApplicationDelegate::firstDBWithDocument()
{
    std::map<uint32_t, ImageDB *> stores;
    {
        std::lock_guard<std::mutex> hold(mLock);
        stores = mDBList;
    }
    // Asked outside the lock: a document finds its store through this delegate.
    for (auto &[key, db] : stores)
        if (db && db->document() && db->document()->db() == db)
            return db;
    return nullptr;
}

void ProgramApplicationDelegate::removeDB(ImageDB *db)
{
    std::lock_guard<std::mutex> hold(mLock);
    for (auto it = mDBList.begin(); it != mDBList.end(); ++it)
        if (it->second == db) {
            mDBList.erase(it);
            return;
        }
}

void ProgramApplicationDelegate::removeDBWithKey(uint32_t key)
{
    std::lock_guard<std::mutex> hold(mLock);
    mDBList.erase(key);
}

std::vector<ImageDB *> ProgramApplicationDelegate::allDBs()
{
    std::lock_guard<std::mutex> hold(mLock);
    std::vector<ImageDB *> stores;
    for (auto &[key, db] : mDBList)
        stores.push_back(db);
    return stores;
}

ImageDB *ProgramApplicationDelegate::dbWithKey(uint32_t key)
{
    std::lock_guard<std::mutex> hold(mLock);
    auto it = mDBList.find(key);
    return it == mDBList.end() ? nullptr : it->second;
}

void ProgramApplicationDelegate::terminate()
{
    if (NSApp)
        NSApp->terminate(nullptr);
}

void ProgramApplicationDelegate::addToTerminateQueue(NSObject *object, SEL selector)
{
    KRJoinTerminateQueue(object, selector);
}

void ProgramApplicationDelegate::removeFromTerminateQueue(NSObject *object) { KRLeaveTerminateQueue(object); }

bool ProgramApplicationDelegate::lastLaunchWasSuccessful()
{
    AppController *controller = AppController::controller();
    return !controller || controller->lastLaunchWasSuccessful();
}

uint64_t ProgramApplicationDelegate::freeSpaceAtPath(const Ref<NSString> &path)
{
    return AppController::freeSpaceAtPath(path);
}

// ---- Image host

namespace {
DBDocument *documentOfStore(KRLibraryStore *library)
{
    auto *db = dynamic_cast<ImageDB *>(library);
    return db ? db->document() : nullptr;
}
}  // namespace

bool ProgramImageHost::isMounted(KRLibraryStore *library)
{
    DBDocument *document = documentOfStore(library);
    return document && document->isMounted();
}

KRPhotoList *ProgramImageHost::newLibraryAlbumPhotoList(KRLibraryStore *library)
{
    auto *db = dynamic_cast<ImageDB *>(library);
    DBDocument *document = db ? db->document() : nullptr;
    DBAlbumManager *albums = document ? document->albumMgr() : nullptr;
    auto *libraryAlbum = albums ? dynamic_cast<Album *>(albums->archiveAlbum()) : nullptr;
    if (!libraryAlbum)
        return nullptr;
    // Indexed: each photo once, found without a walk of the list.
    KRPhotoList *list = KRPhotoListNewIndexed();
    for (uint32_t key : libraryAlbum->sortedPhotoKeys())
        if (KRPhotoInfo *photo = db->photoForKey(key))
            list->insertPhoto(photo, true, -1, false, false);
    return list;
}

NSObject *ProgramImageHost::documentOf(KRLibraryStore *library) { return documentOfStore(library); }

void ProgramImageHost::thumbnailChanged(KRPhotoInfo *photo)
{
    if (!photo)
        return;
    photo->addPendingChanges(uint64_t(kKRChangeThumbnail));
    photo->sendPendingChanges();
}

void ProgramImageHost::setProgressStateWithText(const Ref<NSString> &text, double value)
{
    if (DBUpgradeProgress *window = DBUpgradeWindow())
        window->setProgressStateWithText(text, value);
}

void ProgramImageHost::keepResponsive()
{
    if (DBUpgradeProgress *window = DBUpgradeWindow())
        window->keepResponsive();
}

void ProgramImageHost::addToTerminateQueue(NSObject *object, SEL selector) { KRJoinTerminateQueue(object, selector); }

void ProgramImageHost::removeFromTerminateQueue(NSObject *object) { KRLeaveTerminateQueue(object); }

// ---- Application services of the photo model

void ProgramApplicationServices::addToTerminateQueue(const id &object, SEL selector)
{
    KRJoinTerminateQueue(object.get(), selector);
}

void ProgramApplicationServices::removeFromTerminateQueue(const id &object) { KRLeaveTerminateQueue(object.get()); }

AlbumInterface *ProgramApplicationServices::currentAlbum() { return ProgramDocumentAlbum(); }

// ---- The library finder

NSWindow *ProgramLibraryFinderHost::applicationWindow()
{
    AppController *controller = AppController::controller();
    return controller ? controller->window() : nullptr;
}

void ProgramLibraryFinderHost::newLibraryChosen(const Ref<NSString> &path)
{
    if (AppController *controller = AppController::controller())
        controller->newLibraryChosen(path);
}

void ProgramLibraryFinderHost::relaunch(const Ref<NSString> &root)
{
    if (AppController *controller = AppController::controller())
        controller->relaunch(root);
}

void ProgramLibraryFinderHost::clearDelayWindowVisibility()
{
    if (AppController *controller = AppController::controller())
        controller->setDelayWindowVisibility(false);
}

void ProgramLibraryFinderHost::openLibraryDocumentIgnoringMissingOnce()
{
    auto documents = makeRef<ArchiveDocController>();
    documents->setIgnoreMissingOnce(true);
    documents->openUntitledDocumentOfType(ArchiveDocController::kLibraryType.str(), true);
}

void ProgramPreferenceHost::ignoreOneLastWindowClosed(int delta)
{
    if (AppController *app = AppController::controller())
        app->ignoreOneLastWindowClosed(delta);
}

void ProgramPreferenceHost::beep() { NSBeep(); }

bool ProgramOnlineServiceUtils::canTalkToNimbo(Ref<NSError> *error)
{
    return KRHGalleryUtilities::sharedUtilities()->canTalkToNimbo(error);
}

Ref<NSURL> ProgramOnlineServiceUtils::galleryUploadURL() { return KRHGalleryUtilities::sharedUtilities()->galleryUploadURL(); }

Ref<NSString> ProgramOnlineServiceUtils::errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url)
{
    return KRHNetworkErrorFormater::errorDisplayStringForError(error, url);
}

void ProgramPreferenceHost::animateWindowFrame(NSWindow *window, NSRect frame)
{
    auto animation = makeRef<SVMultiWindowAnimation>(0.125, SVAnimationLinear);
    const float alpha = float(window->alphaValue());
    animation->addWindow(window, window->frame(), frame, alpha, alpha);
    animation->setDelegate(nullptr);
    animation->startAnimation();
}

void ProgramPreferenceHost::enableDPAPClient() { KREnableDPAPClient(); }

void ProgramPreferenceHost::disableDPAPClient() { KRDisableDPAPClient(); }

void ProgramPreferenceHost::restartSharingServerIfRunning() { KRRestartSharingServerIfRunning(); }

void ProgramPreferenceHost::toggleSharingServer() { KRToggleSharingServer(); }

bool ProgramPreferenceHost::sharingHasConnectedClients() { return SharingHasConnectedClients(KRSharingContext()); }

void ProgramPreferenceHost::runServiceShutdownAlert(std::function<void(int)> done)
{
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(StringUtil::localizedString("DPAPServiceShutdownAlertTitle"_ns));
    alert->setInformativeText(StringUtil::localizedString("DPAPServiceShutdownAlertMessage"_ns));
    alert->addButtonWithTitle(StringUtil::localizedString("Cancel"_ns));
    alert->addButtonWithTitle(StringUtil::localizedString("DPAPServiceShutdownAlertButtonTitle"_ns));
    done(alert->runModal() == NSAlertFirstButtonReturn ? 1 : 0);
}

std::vector<SharableAlbum> ProgramPreferenceHost::sharableAlbums()
{
    std::vector<SharableAlbum> albums;
    for (DBAlbum *album : GetSharableAlbums(ProgramSharingHost().archiveDocument())) {
        Ref<NSString> name = album->name();
        albums.push_back({album->key(), name ? name->UTF8String() : std::string()});
    }
    return albums;
}

GenericPasswordKeychain *ProgramPreferenceHost::keychain() { return ProgramSharingHost().keychain(); }

Ref<NSDictionary> ProgramHUDHost::inheritedLocationDictFromPhoto(KRPhotoInfo *photo)
{
    return LocationCommon::inheritedlocationDictFromPhoto(photo);
}

Ref<NSDictionary> ProgramHUDHost::locationDictFromRoll(KRRoll *event) { return LocationCommon::locationDictFromRoll(event); }

Ref<NSDictionary> ProgramHUDHost::locationDictFromPhoto(KRPhotoInfo *photo)
{
    return LocationCommon::locationDictFromPhoto(photo);
}

void ProgramHUDHost::setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict)
{
    LocationCommon::setLocationForPhoto(photo, dict);
}

// The events' GPS track commands are the shared places controller's.
void ProgramHUDHost::addGPSTrackingDataToEvents(KRSelectionList *selection)
{
    LocationController::sharedLocationController()->addGPSTrackingDataToEvents(selection);
}

void ProgramHUDHost::addGPSTrackingDataFromPhoneForEvents(KRSelectionList *selection)
{
    LocationController::sharedLocationController()->addGPSTrackingDataFromPhoneForEvents(selection);
}

void ProgramHUDHost::assignLocationDictToRoll(const Ref<NSDictionary> &dict, KRRoll *event)
{
    LocationCommon::assignLocationDict(dict, event);
}

Ref<NSDictionary> ProgramHUDHost::locationForeignKeyDictFromPhoto(KRPhotoInfo *photo)
{
    return LocationCommon::locationForiegnKeyDictFromPhoto(photo);
}

void ProgramHUDHost::assignLocationForeignKeyDict(const Ref<NSDictionary> &keys, KRPhotoInfo *photo)
{
    LocationCommon::assignLocationForiegnKeyDict(keys, photo);
}

id ProgramHUDHost::makeLocationData() { return makeRef<LocationData>(); }

Ref<NSResponder> ProgramHUDHost::makeFlipFieldEditor() {
    auto editor = makeRef<FlippViewTextFieldEditor>(NSZeroRect);
    editor->setFieldEditor(true);
    return editor;
}

void ProgramFaceScreenNotes::showNote(const Ref<NSString> &text, double seconds, float screenFraction,
                                      const Ref<NSColor> &textColor, NSInteger windowLevel)
{
    KRShowActionIndicatorNote(text, seconds, KRActionIndicatorPointOnMainScreen(screenFraction), textColor,
                              int(windowLevel), false);
}
