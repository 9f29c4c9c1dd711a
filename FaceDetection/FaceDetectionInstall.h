// The face store of each library store: the store's face detector (made by
// the factory installed here) wraps a NewFaceDetector over the store, and the
// photo model reaches faces through the face services installed here.
//
// Call FaceDetectionInstall() once at start-up, before any library is read.
//
// A detector of a store that is upgrading an older library (its databases
// are built in "upgrade temp" and later moved into the library folder), or
// whose databases lie elsewhere than the library folder, is set up without
// starting any worker: a new face database primes every photo for detection, which runs at
// the next open of the library. Its face backup ("Metadata Backup/Faces") goes
// with the store's metadata backup: in "upgrade temp" until it moves in.
#pragma once

#include "Backup/BackupHost.h"
#include "DB/DBServices.h"
#include "FaceDetection/ImageDBFaceLibrary.h"
#include "FaceDetection/NewFaceDetector.h"

class ImageDBFaceDetector : public DBFaceDetector, public BackupFaceEngine {
public:
    ImageDBFaceDetector(ImageDB *db, const Ref<NSString> &databaseRoot);
    ~ImageDBFaceDetector() override;

    // The face store (open or closed: a face database that could not be read
    // stays closed this session and answers as empty).
    NewFaceDetector *detector() const { return mDetector.get(); }
    ImageDBFaceLibrary *library() { return &mLibrary; }
    // Whether the store was set up for the upgrade road (no worker started).
    bool isOnUpgradeRoad() const { return mOnUpgradeRoad; }

    // Queues every face and photo row of the face store for the metadata backup.
    void scheduleCompleteBackup() override;
    void storeWillGoAway() override;
    int imagesNeedingBackup() override;
    int facesNeedingBackup() override;
    int writeAnImageBackup() override;
    int writeAFaceBackup() override;
    int writeImageBackups(int limit) override;
    int writeFaceBackups(int limit) override;

private:
    ImageDBFaceLibrary mLibrary;
    bool mOnUpgradeRoad = false;
    Ref<NewFaceDetector> mDetector;
};

// Registers the face detector factory with the library store and installs
// the photo model's face services. Safe to call more than once.
void FaceDetectionInstall();

// The face detector of a library store (made on first use), or null when the
// store has none (a temporary or mounted library, no database yet).
ImageDBFaceDetector *FaceDetectorOfStore(ImageDB *db);
// The same as the metadata backup sees it.
BackupFaceEngine *FaceBackupEngineOfStore(ImageDB *db);
