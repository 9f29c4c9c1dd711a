// The end of an import into the window's library (done or cancelled): the
// user is told, the imported photos are shown, and the follow-up work runs
// on them: an album of the photos without faces when asked for, the split
// into events, and the events' places.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchiveWindowServices.h"

#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "Key/KeyMgr.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSSound.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <vector>

KR_METHODS(ArchiveController) { cls.addMethod("endImport:", &ArchiveController::endImport); }

namespace {

// The source list's stand-in rows of the three browsing albums give way to
// the albums themselves when an import ends in one of them.
struct FauxRow {
    Key album;
    void (AlbumViewController::*turnOff)(bool);
};
constexpr FauxRow kFauxRows[] = {
    {Key(kEventsAlbumKey), &AlbumViewController::setFauxAllEvents},
    {Key(kPeopleAlbumKey), &AlbumViewController::setFauxPeople},
    {Key(kPlacesAlbumKey), &AlbumViewController::setFauxPlaces},
};

bool defaultOn(const char *key) { return NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR(key)); }

}  // namespace

void ArchiveController::endImport(NSNotification *note)
{
    Ref<ImportSession2> import(kr_cast<ImportSession2>(note ? note->object().get() : nullptr));
    if (!import || !library() || import->db() != library())
        return;
    // Handled before the import goes on to end its session (which takes its
    // album, and with it the import view, away).
    KRWeak<ArchiveController> self(this);
    KRPerformOnMainThread([self, import] {
        if (ArchiveController *controller = self.get())
            controller->finishImport(import.get());
    }, true);
}

void ArchiveController::finishImport(ImportSession2 *import)
{
    if (!import || import->db() != library())
        return;
    const bool split = defaultOn(import->isDeviceImport() ? "AutoSplitEventsAfterImport" : "AutoSplitNonCameraImport");
    const Ref<PLHolder> holder = import->importedPhotos();
    KRPhotoList *photos = holder ? holder->photoList() : nullptr;
    const bool imported = KRPhotoListCount(photos) > 0;
    const bool importShown = mCurrentDisplay && mCurrentDisplay.get() == _importDisplay.get();
    noticeImportEnd(importShown);
    if (importShown)
        showImportResult(import, imported ? photos : nullptr);
    if (!imported)
        return;
    if (PreferenceKeys::flagWithKey("CreateFacelessAlbum"_ns, false))
        makeFacelessAlbum(photos);
    if (split)
        if (auto *events = dynamic_cast<KREventView *>(eventView()))
            events->autoSplitPhotos(photos, false, false, false, false, -1);
    locateImportedEvents(photos);
}

// The sound, unless the import view is in front of the user; a request for
// the user's attention while the program is in the background.
void ArchiveController::noticeImportEnd(bool importShown)
{
    if (!defaultOn("NotifyAfterImportEnabled"))
        return;
    const bool active = NSApp && NSApp->isActive();
    if (!(active && importShown))
        if (Ref<NSSound> sound = NSSound::soundNamed("BurnSuccess"_ns))
            sound->play();
    if (NSApp && !active)
        NSApp->requestUserAttention(NSInformationalRequest);
}

void ArchiveController::showImportResult(ImportSession2 *import, KRPhotoList *photos)
{
    auto *albums = dynamic_cast<AlbumMgr *>(albumMgr());
    if (!mAlbumViewController || !albums)
        return;
    if (import->isDeviceImport() && !import->forceAllPhotos()) {
        switchImportToAdvancedView(import->cameraAlbum());
        return;
    }
    Album *shown = dynamic_cast<Album *>(import->destinationAlbum());
    if (!shown)
        shown = albums->lastImportAlbum();
    if (!shown)
        return;
    if (import->isDeviceImport()) {
        mAlbumViewController->selectAlbum(shown);
        return;
    }
    for (const FauxRow &row : kFauxRows)
        if (shown->key() == row.album) {
            (mAlbumViewController.get()->*row.turnOff)(false);
            mAlbumViewController->selectAlbum(shown);
            return;
        }
    if (shown->key() == Key(kEventDetailAlbumKey))
        mAlbumViewController->setOneShotSkipAlbumChange(true);
    ArchiveController *front = ArchiveController::front();
    if (DBDocument *document = front ? front->document() : mDocument)
        document->_setCurrentAlbum(shown, false, true);
    PhotoViewer *browser = _photoDisplay ? _photoDisplay->photoViewer() : nullptr;
    if (photos && browser) {
        KRSelectionList *selection = KRSelectionListNewFromPhotoList(photos);
        browser->installSelection(selection);
        KRSelectionListDelete(selection);
    }
}

// The imported photos the face store knows no face of go into a new album
// "Faceless" of the library.
void ArchiveController::makeFacelessAlbum(const KRPhotoList *photos)
{
    ImageDBFaceDetector *faces = FaceDetectorOfStore(library());
    NewFaceDetector *store = faces ? faces->detector() : nullptr;
    if (!store || !store->isOpen() || !mAlbumViewController)
        return;
    std::vector<Key> faceless;
    for (int32_t i = 0, n = KRPhotoListCount(photos); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        const std::unique_ptr<KeySet> known = photo ? store->faceKeysForPhotoKey(photo->key()) : nullptr;
        if (photo && (!known || known->empty()))
            faceless.push_back(Key(photo->key()));
    }
    if (!faceless.empty())
        mAlbumViewController->createNewAlbumInDB(library(), "Faceless"_ns, faceless, -1, nullptr);
}

// Each event of the photos once, in the order the photos first show it.
void ArchiveController::locateImportedEvents(const KRPhotoList *photos)
{
    std::vector<KRRoll *> events;
    ImageDB *db = library();
    db->beginTransaction();
    for (int32_t i = 0, n = KRPhotoListCount(photos); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        KRRoll *event = photo ? photo->roll() : nullptr;
        if (event && std::find(events.begin(), events.end(), event) == events.end())
            events.push_back(event);
    }
    db->endTransaction();
    for (KRRoll *event : events)
        ArchiveWindowServices::shared().determineLocationForEventIfNecessary(event);
}
