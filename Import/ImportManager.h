// The entry point through which the library starts an import of files and
// folders. One session runs at a time; further imports wait in arrival order
// and start when the running one has ended ("ICPostImport"). Before a
// session is made the library's folders must be accessible and its disk
// must have room.
#pragma once
#include "DB/DBServices.h"
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Album;
class NSNotification;
class ImageDB;

class ImportManager : public DBImportManager {
public:
    static ImportManager &sharedImportManager();
    // The library's folders can be read and written; otherwise an alert was
    // shown.
    static bool checkLibraryForImport(ImageDB *db);

    bool importIsRunning() override { return mCurrentSession != nullptr; }
    void importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *album, bool forceCopy, bool deleteSource,
                     bool albumDeleteOnCancel, int reference, bool allowLibraryImport) override;
    // The Import command: an open panel of files and folders (several at
    // once) of the formats the library reads, starting in the folder of the
    // default "ImportLocation"; on OK that default keeps the panel's folder
    // and the chosen items are imported into `db`.
    void userImportFilesToDB(ImageDB *db);
    // Photos of a library copied in as new photos of this one (the source
    // photos stay as they are).
    void importPhotos(const KRPhotoList *photos, ImageDB *db, DBAlbum *album, bool avoidGlobalFileCache);
    // The photos of a Photo CD album, written from the disc into a new
    // event (named and described as given); not while a file or photo
    // import runs.
    void importFromPhotoCDAlbum(Album *album, ImageDB *db, const KRPhotoList *photos, NSObject *referenceObj,
                                DBAlbum *toAlbum, bool deleteAlbumOnCancel, const Ref<NSString> &eventName,
                                const Ref<NSString> &eventDesc);
    // The photos of a camera album, downloaded from the device into a new
    // event (named and described as given); not while a file or photo
    // import runs. `allPhotos` is not used.
    void importFromCameraAlbum(Album *album, ImageDB *db, const KRPhotoList *photos, bool allPhotos,
                               NSObject *referenceObj, DBAlbum *toAlbum, bool deleteAlbumOnCancel,
                               const Ref<NSString> &eventName, const Ref<NSString> &eventDesc);
    // The unique photos of the albums and of every album below them (trashed
    // photos left out) imported as new photos; nothing without photos.
    void importAlbums(const std::vector<Album *> &albums, ImageDB *db);
    // Each photo gets a copy in its own event with files of its own, made at
    // once on the main thread; a photo whose files could not all be copied
    // gets none. The copies join the album (unless it is the library),
    // after their sources when it is in manual order.
    void duplicatePhotos(const KRPhotoList *photos, ImageDB *db, Album *album);
    // Gives the copies the faces of their sources (lists paired by index).
    using FaceDuplicator = std::function<void(const KRPhotoList &sources, const KRPhotoList &copies)>;
    static void setFaceDuplicator(FaceDuplicator duplicator);
    bool _checkDiskSpaceForDB(ImageDB *db, bool copy);
    // The running session (null when idle) and the number waiting.
    ImportSession2 *currentSession() const { return mCurrentSession.get(); }
    size_t queuedCount() const { return mImportQueue.size(); }
    // The outcome of the last session that ended.
    const ImportOutcome &lastOutcome() const { return mLast; }
    // Runs the main loop until no import runs or `timeout` seconds passed;
    // true when idle.
    bool waitUntilIdle(double timeout);

private:
    struct QueuedImportSession {
        Ref<ImportSession2> session;
        Ref<NSArray> files;
        std::shared_ptr<KRPhotoList> photos;  // the session's own copy of the list
        Album *photoCDAlbum;
        id photoCDAlbumHeld;
        Album *cameraAlbum;
        id cameraAlbumHeld;
    };
    // The session runs now, or waits behind the running one.
    void startOrQueue(QueuedImportSession entry);
    static bool start(const QueuedImportSession &entry);
    static void addCopiesToAlbum(const KRPhotoList &sources, const KRPhotoList &copies, Album *album);
    static void showFirstCopy(const KRPhotoList &copies, Album *album);
    bool admitsFileImport();
    bool admitsDeviceImport();
    static Ref<ImportSession2> newSession(ImageDB *db, DBAlbum *album, bool copy);
    Ref<ImportSession2> deviceSession(Album *album, ImageDB *db, const KRPhotoList *photos, NSObject *referenceObj,
                                      DBAlbum *toAlbum, bool deleteAlbumOnCancel, const Ref<NSString> &eventName,
                                      const Ref<NSString> &eventDesc);
    ImportManager();
    // A session began: nothing to do (the running session is already known).
    void _importStartNotification(NSNotification *) {}
    void _importComplete();

    Ref<ImportSession2> mCurrentSession;
    std::deque<QueuedImportSession> mImportQueue;
    ImportOutcome mLast;
};
