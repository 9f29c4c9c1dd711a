// The face detector of a library store and the photo model's face services.
#include "FaceDetection/FaceDetectionInstall.h"

#include "DB/ImageDB.h"
#include "model/KRModelServices.h"

namespace {

bool isSameFolder(const Ref<NSString> &a, const Ref<NSString> &b)
{
    return a && b && a->stringByStandardizingPath()->isEqualToString(b->stringByStandardizingPath());
}

ImageDB *storeOf(KRLibraryStore *db) { return dynamic_cast<ImageDB *>(db); }

// The photo model asks for faces through these; a store without a face
// detector answers as one without faces.
class StoreFaceServices : public KRFaceServices {
public:
    Ref<NSArray> faceIndicesForImageKey(KRLibraryStore *db, uint32_t photoKey, bool includeIgnored) override
    {
        NewFaceDetector *faces = detectorOf(db);
        if (!faces)
            return nullptr;
        auto indices = faces->detectedFaceCache()->faceIndicesForImageKey(int32_t(photoKey), includeIgnored);
        auto numbers = NSMutableArray::array();
        for (NSUInteger i = indices->firstIndex(); i != NSNotFound; i = indices->indexGreaterThanIndex(i))
            numbers->addObject(NSNumber::numberWithInt(int32_t(i)));
        return numbers;
    }
    uint32_t faceKeyForPhotoKey(KRLibraryStore *db, uint32_t photoKey, int32_t index) override
    {
        NewFaceDetector *faces = detectorOf(db);
        return faces ? uint32_t(std::max(0, faces->faceKeyForPhotoKey(photoKey, index))) : 0;
    }
    Ref<NSString> faceXMLForImageKey(KRLibraryStore *db, uint32_t photoKey) override
    {
        NewFaceDetector *faces = detectorOf(db);
        return faces ? faces->faceXMLForImageKey(photoKey) : nullptr;
    }
    int32_t externalServiceKeyForService(const id &service) override
    {
        return NewFaceDetector::externalServiceKeyForService(kr_cast<NSString>(service));
    }
    void queueDetectFaces(KRLibraryStore *db, const Ref<NSArray> &photoKeys, const Ref<NSString> &context) override
    {
        if (NewFaceDetector *faces = detectorOf(db))
            faces->queueDetectFacesInPhotosWithKeys(photoKeys, photoKeys, false, context);
    }

private:
    static NewFaceDetector *detectorOf(KRLibraryStore *db)
    {
        ImageDBFaceDetector *detector = FaceDetectorOfStore(storeOf(db));
        NewFaceDetector *faces = detector ? detector->detector() : nullptr;
        return faces && faces->isOpen() ? faces : nullptr;
    }
};

} // namespace

ImageDBFaceDetector::ImageDBFaceDetector(ImageDB *db, const Ref<NSString> &databaseRoot) : mLibrary(db)
{
    // A store that read a library of an older version this session is
    // upgrading it, also once its databases have moved into the library folder.
    const int32_t version = db->loadedVersion();
    const bool besideNewDatabases = !isSameFolder(db->root(), databaseRoot);
    mOnUpgradeRoad = (version > 0 && version < gImageDBVersion) || besideNewDatabases;
    FaceDetectorOptions options;
    // Built in "upgrade temp": the commit flushes it with the new databases.
    options.syncedByCommit = besideNewDatabases;
    if (mOnUpgradeRoad) {
        // Detection runs at the next open of the library, not while upgrading.
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = false;
    }
    mDetector = NewFaceDetector::detectorWithLibrary(&mLibrary, databaseRoot, options);
}

// The face store may outlive this (a worker or a queue holds it): it lets go
// of the library when the library is about to go, at the latest here.
ImageDBFaceDetector::~ImageDBFaceDetector() { storeWillGoAway(); }

void ImageDBFaceDetector::storeWillGoAway()
{
    if (mDetector)
        mDetector->detachFromLibrary();
}

void ImageDBFaceDetector::scheduleCompleteBackup()
{
    if (mDetector->isOpen())
        mDetector->scheduleCompleteBackup();
}

int ImageDBFaceDetector::imagesNeedingBackup() { return mDetector->imagesNeedingBackup(); }

int ImageDBFaceDetector::facesNeedingBackup() { return mDetector->facesNeedingBackup(); }

// A closed face store has nothing to write: its files were left as they were.
int ImageDBFaceDetector::writeAnImageBackup() { return mDetector->isOpen() ? mDetector->writeAnImageBackup() : 0; }

int ImageDBFaceDetector::writeAFaceBackup() { return mDetector->isOpen() ? mDetector->writeAFaceBackup() : 0; }

int ImageDBFaceDetector::writeImageBackups(int limit)
{
    return mDetector->isOpen() ? mDetector->writeImageBackups(limit) : 0;
}

int ImageDBFaceDetector::writeFaceBackups(int limit)
{
    return mDetector->isOpen() ? mDetector->writeFaceBackups(limit) : 0;
}

void FaceDetectionInstall()
{
    static StoreFaceServices services;
    DBSetFaceDetectorFactory([](ImageDB *db, const Ref<NSString> &databaseRoot) -> std::unique_ptr<DBFaceDetector> {
        if (!db || !databaseRoot)
            return nullptr;
        return std::make_unique<ImageDBFaceDetector>(db, databaseRoot);
    });
    KRFaceServices::setShared(&services);
}

ImageDBFaceDetector *FaceDetectorOfStore(ImageDB *db)
{
    return db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
}

BackupFaceEngine *FaceBackupEngineOfStore(ImageDB *db) { return FaceDetectorOfStore(db); }
