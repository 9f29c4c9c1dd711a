// The application delegate's face diagnostics: detection and correlation of
// every photo of the library (or of the library window's selection) queued on
// the library's face store, and pausing or resuming detection.
#include "app/AppController.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Archive/window/ArchiveController.h"
#include "Upgrade/ArchiveDocument.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <memory>

namespace {

const NSStringConstant kDebugContext{"FR_DEBUG_CONTEXT"};
const NSStringConstant kTryHarderContext{"FR_TRYHARDER_CONTEXT"};

NewFaceDetector *faceStoreOf(ImageDB *db)
{
    ImageDBFaceDetector *detector = db ? FaceDetectorOfStore(db) : nullptr;
    return detector ? detector->detector() : nullptr;
}

// The keys of every photo of the library album, read in a transaction.
Ref<NSArray> libraryPhotoKeys(ImageDB *db, AlbumMgr *albums)
{
    Album *library = albums ? albums->albumWithKey(kLibraryAlbumKey) : nullptr;
    if (!library)
        return NSArray::array();
    db->beginTransaction();
    std::unique_ptr<KRPhotoList> photos(library->unsortedArray());
    Ref<NSArray> keys = photos ? photos->keyArray() : NSArray::array();
    db->endTransaction();
    return keys;
}

}  // namespace

NewFaceDetector *AppController::libraryFaceStore() const
{
    ArchiveDocument *document = archiveDocument();
    return faceStoreOf(document ? document->db() : nullptr);
}

void AppController::runLibraryFaceRequest(bool detect)
{
    ArchiveDocument *document = archiveDocument();
    ImageDB *db = document ? document->db() : nullptr;
    NewFaceDetector *faces = faceStoreOf(db);
    if (!faces)
        return;
    Ref<NSArray> keys = libraryPhotoKeys(db, dynamic_cast<AlbumMgr *>(document->albumMgr()));
    faces->queueDetectFacesInPhotosWithKeys(detect ? keys : nullptr, keys, true, kDebugContext);
}

void AppController::_doRunFaceDetectionAndCorrelation(const id &) { runLibraryFaceRequest(true); }

void AppController::_doRunFaceCorrelation(const id &) { runLibraryFaceRequest(false); }

void AppController::_doRunFaceDetectionAndCorrelationOnSelection(const id &)
{
    ArchiveDocument *document = archiveDocument();
    ArchiveController *controller = document ? document->controller() : nullptr;
    NewFaceDetector *faces = faceStoreOf(document ? document->db() : nullptr);
    if (!controller || !faces)
        return;
    Ref<NSMutableArray> keys = NSMutableArray::array();
    for (KRPhotoInfo *photo : controller->selectedPhotos())
        if (photo)
            keys->addObject(NSNumber::numberWithInt(int(photo->key())));
    if (keys->count() > 0)
        faces->queueDetectFacesInPhotosWithKeys(keys, keys, false, kTryHarderContext);
}

void AppController::_toggleSuspendFaceDetection(const id &)
{
    NewFaceDetector *faces = libraryFaceStore();
    if (!faces)
        return;
    if (faces->isFaceDetectionSuspended())
        faces->resumeFaceDetection();
    else
        faces->suspendFaceDetection();
}
