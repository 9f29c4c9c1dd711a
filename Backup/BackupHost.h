// What the metadata backup needs of the library store that owns it. The
// store implements it; every answer of this base class is the neutral one
// (no database, nothing waiting, nothing to show).
#pragma once

#include "SqDB/SqDB.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The face engine's own backup records.
class BackupFaceEngine {
public:
    virtual ~BackupFaceEngine() = default;
    virtual void scheduleCompleteBackup() {}
    virtual int imagesNeedingBackup() { return 0; }
    virtual int facesNeedingBackup() { return 0; }
    // > 0 one record written, 0 nothing pending, < 0 an error.
    virtual int writeAnImageBackup() { return 0; }
    virtual int writeAFaceBackup() { return 0; }
    // Up to `limit` records: > 0 the number written, 0 nothing pending, < 0
    // an error (what could be written was).
    virtual int writeImageBackups(int limit) { return writeSome(&BackupFaceEngine::writeAnImageBackup, limit); }
    virtual int writeFaceBackups(int limit) { return writeSome(&BackupFaceEngine::writeAFaceBackup, limit); }

private:
    int writeSome(int (BackupFaceEngine::*writeOne)(), int limit)
    {
        int written = 0, rc = 0;
        while (written < limit && (rc = (this->*writeOne)()) > 0)
            ++written;
        return rc < 0 ? rc : written;
    }
};

class BackupHost {
public:
    virtual ~BackupHost() = default;

    virtual SqDB *sqDB() { return nullptr; }
    // The folder that holds the backup folder: where the library's databases
    // are (during an upgrade, the upgrade's own folder until the commit).
    virtual Ref<NSString> root() { return nullptr; }
    // The library folder itself, named in the status file.
    virtual Ref<NSString> libraryRoot() { return root(); }

    // The store's transaction (normal priority), around the driver's run
    // and the state writers.
    virtual void beginTransaction() {}
    virtual void endTransaction() {}
    // True on the thread that may write the database directly (the
    // interface thread).
    virtual bool isWriteTransactionThread() { return true; }
    // Another thread waits for the store with high priority.
    virtual bool highPriorityWaiting() { return false; }

    virtual bool quitWithoutWrite() { return false; }
    virtual bool isTemporaryLibrary() { return false; }
    virtual bool isMountedLibrary() { return false; }
    virtual bool isLoading() { return false; }
    virtual bool isQuitting() { return false; }
    virtual bool logPeriodicSaving() { return false; }

    // The photo object of a key exists in the store, and its original image
    // path (falling back to its source image path); empty when none.
    virtual bool photoExists(uint32_t key) { return false; }
    virtual std::string photoOriginalPath(uint32_t key) { return {}; }
    // Names shown in the saving log.
    virtual Ref<NSString> photoCaption(uint32_t key) { return nullptr; }
    virtual Ref<NSString> albumName(uint32_t key) { return nullptr; }
    virtual Ref<NSString> eventName(uint32_t key) { return nullptr; }

    // The library metadata ("photos to touch").
    virtual Ref<NSData> metaDataForKey(const Ref<NSString> &key) { return nullptr; }
    virtual void setMetaData(const Ref<NSData> &value, const Ref<NSString> &key) {}

    // The face engine; nullptr while it has not been made.
    virtual BackupFaceEngine *faceEngine() { return nullptr; }

    // The wait sheet of a backup that must finish: opened with the texts of
    // the string-table keys and a range of total; advance() answers true
    // when the user cancelled.
    virtual void openWaitSheet(const Ref<NSString> &primaryKey, const Ref<NSString> &secondaryKey,
                               const Ref<NSString> &cancelKey, unsigned total) {}
    virtual bool advanceWaitSheet() { return false; }
    virtual void closeWaitSheet() {}

    // Runs the work on the interface thread without waiting.
    virtual void performOnMainThread(std::function<void()> work) { work(); }
    virtual void queueDelayedSave() {}
    virtual void clearModified() {}
    virtual void setLaunchSucceeded() {}
    // The application's "CFBundleVersion".
    virtual Ref<NSString> applicationVersion() { return nullptr; }
};
