// ImageDB: opening the library databases (vacuum on request, the copy a
// mounted document works on, the fast open from a local copy) and the
// fix-ups of a library copied from an older schema.
#include "DB/ImageDB.h"

#include "DB/ImageDBFiles.h"
#include "Edit/EditList/EditList.h"
#include "SqDB/SqRecovery.h"
#include "Utils/FilePath.h"
#include "Utils/TimingHelpers.h"
#include "images/ImageUserData.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <map>

namespace {

std::string inFolder(const std::string &folder, const char *name) { return kr::fs::joinPath(folder, name); }

double megabytes(const std::string &path) {
    kr::fs::Attributes a;
    return kr::fs::attributes(path, true, a) ? double(a.size) / 1024 / 1024 : 0;
}

// Runs fn inside one exclusive database transaction.
template <class Fn>
void inExclusiveTransaction(SqDB *db, Fn fn) {
    db->beginExclusiveTransaction();
    fn();
    db->endTransaction();
}

// Before 155 the GPS position lived only in the photo's user data; the
// copy filled the columns the old tables lacked with 0, a position off
// Africa, so a photo without user data gets the no-position marker.
void copyGpsFromUserData(SqDB *db) {
    std::vector<SqPhotoInfo *> photos;
    db->allPhotoInfos(photos);
    auto metadata = ImageUserData::imageUserData();
    for (SqPhotoInfo *photo : photos) {
        Ref<NSData> data = SqPhotoInfoUserData(photo);
        double latitude = double(FLT_MAX), longitude = double(FLT_MAX);
        if (data) {
            metadata->setData(data);
            latitude = metadata->gpsLatitude();
            longitude = metadata->gpsLongitude();
        }
        SqPhotoInfoSetGpsLatitude(photo, latitude);
        SqPhotoInfoSetGpsLongitude(photo, longitude);
    }
}

// Before 157 the album icons were two entries of the attribute dictionary.
void moveAlbumIconsToColumns(SqDB *db) {
    std::vector<SqAlbum *> albums;
    db->allAlbums(albums);
    for (SqAlbum *album : albums) {
        auto attributes = kr_cast<NSDictionary>(album->attributes);
        auto copy = attributes ? attributes->mutableCopy() : NSMutableDictionary::dictionary();
        SqAlbumSetLargeIconImageName(album, kr_cast<NSString>(copy->objectForKey("LargeImageName"_ns)));
        SqAlbumSetIconImageName(album, kr_cast<NSString>(copy->objectForKey("Name"_ns)));
        copy->removeObjectForKey("LargeImageName"_ns);
        copy->removeObjectForKey("Name"_ns);
        SqAlbumSetAttributes(album, copy);
    }
}

// Before 164 action 1 was numbered 10 and no action was marked most recent.
void renumberPhotoActions(SqDB *db) {
    db->runStatement("UPDATE SqPhotoAction SET action=10 WHERE action=1");
    std::vector<SqPhotoAction *> actions;
    db->photoActionsWhere("date=(SELECT MAX(date) from SqPhotoAction AS b WHERE SqPhotoAction.photo=b.photo)", actions);
    for (SqPhotoAction *action : actions) SqPhotoActionSetMostRecent(action, true);
}

// Before 166 events and photos had no uid.
void giveUids(SqDB *db) {
    std::vector<SqEvent *> events;
    db->allEvents(events);
    for (SqEvent *event : events)
        if (!event->uid || !event->uid->length()) SqEventSetUid(event, FilePath::generateUUID());
    std::vector<SqPhotoInfo *> photos;
    db->allPhotoInfos(photos);
    for (SqPhotoInfo *photo : photos)
        if (!photo->uid || !photo->uid->length()) SqPhotoInfoSetUid(photo, FilePath::generateUUID());
}

// Before 191 the rotation of an unedited photo lived in its original (or,
// without one, its source) file image; it becomes the edit list's rotation.
void moveRotationIntoEditLists(SqDB *db) {
    std::vector<SqFileImage *> images;
    db->allFileImages(images);
    std::map<uint32_t, SqFileImage *> originals, sources;
    for (SqFileImage *image : images) {
        if (image->imageType == kKRImageOriginal) originals[uint32_t(image->photoKey)] = image;
        if (image->imageType == kKRImageSource) sources[uint32_t(image->photoKey)] = image;
    }
    std::vector<SqPhotoInfo *> photos;
    db->allPhotoInfos(photos);
    for (SqPhotoInfo *photo : photos) {
        if (photo->editState != 0) continue;
        const uint32_t key = uint32_t(photo->primaryKey);
        SqFileImage *image = originals.count(key) ? originals[key] : sources.count(key) ? sources[key] : nullptr;
        if (!image || image->currentToOriginalRotation == 0.0f) continue;
        auto edits = MutableEditList::editListWithDictionary(kr_cast<NSDictionary>(SqPhotoInfoEditListDictionary(photo)));
        edits->setEdit(image->currentToOriginalRotation, "rotation"_ns);
        SqPhotoInfoSetEditListDictionary(photo, edits->data());
        SqPhotoInfoSetEditState(photo, 4);
        SqPhotoInfoUnloadSubsections(photo);
    }
}

}  // namespace

// A photo row copied from an older library whose edit list is only a
// rotation is marked as such (edit state 4).
void DBFixUpCopiedRow(NSString *className, NSMutableDictionary *row) {
    if (!className || !className->isEqualToString("SqPhotoInfo"_ns)) return;
    auto state = kr_cast<NSNumber>(row->objectForKey("editState"_ns));
    auto edits = kr_cast<NSDictionary>(row->objectForKey("editListDictionary"_ns));
    if (!state || state->intValue() != 1 || !edits) return;
    if (EditList::editListWithDictionary(edits)->isRotateOnly())
        row->setObject(NSNumber::numberWithInt(4), "editState"_ns);
}

void ImageDB::vacuumIfRequested() {
    if (mIsTemporary || !(mRepairOptions & kRepairVacuum)) return;
    TimedCodeSection section("Vacuum main and aux database files", mShowLoadSaveTimes);
    mRepairOptions &= ~kRepairVacuum;
    for (const char *name : DBLibraryDatabaseFileNames()) {
        auto path = mRoot->stringByAppendingPathComponent(NSString::stringWithUTF8String(name));
        if (FilePath::doesFileExist(path)) SqVacuumFile(path.get(), true);
    }
}

// A mounted document works on a copy of the database files in a fresh
// temporary folder; the library's own files stay untouched.
bool ImageDB::useTemporaryCopyOfDatabases() {
    const std::string root = mRoot->UTF8String(), copy = tempPath()->UTF8String();
    for (const char *name : DBLibraryDatabaseFileNames()) {
        const std::string from = inFolder(root, name);
        if (kr::fs::exists(from) && !kr::fs::copyItem(from, inFolder(copy, name))) return false;
    }
    return mSqDB->setRootPath(copy);
}

// The main file is read from a local copy (the auxiliary file through a
// link beside it), then the connections move to the library's own files.
bool ImageDB::_openDatabaseFromTempCopy() {
    const std::string root = mSqDB->rootPath(), copy = tempPath()->UTF8String();
    bool copied = kr::fs::copyItem(inFolder(root, SqDBMainFileName()), inFolder(copy, SqDBMainFileName())) &&
                  kr::fs::createSymbolicLink(inFolder(copy, SqDBAuxFileName()), inFolder(root, SqDBAuxFileName()));
    bool opened = copied && mSqDB->setRootPath(copy) && mSqDB->open(true) && mSqDB->moveToPath(root.c_str(), false);
    if (copied && !opened) {
        mSqDB = std::make_unique<SqDB>(root);  // nothing of the failed try stays loaded
        mSqDB->mDelegate = this;
    }
    kr::fs::removeItem(copy);
    return opened;
}

bool ImageDB::openCurrentDatabase() {
    TimedCodeSection section("Open main and aux sql databases and load", mShowLoadSaveTimes);
    auto defaults = NSUserDefaults::standardUserDefaults();
    bool opened = defaults->boolForKey("FastOpenNetworkedDatabase"_ns) && !isMounted() && _openDatabaseFromTempCopy();
    if (!opened) {
        SqPrefetchFile(mSqDB->mainDatabasePath().c_str());
        opened = mSqDB->open(true);
    }
    if (opened && mShowLoadSaveTimes) {
        NSLog("Main sql database is %1.2f MB"_ns, megabytes(mSqDB->mainDatabasePath()));
        NSLog("Auxiliary sql database is %1.2f MB"_ns, megabytes(mSqDB->auxDatabasePath()));
    }
    return opened;
}

// The fix-ups of a library copied from schema `version`, each in its own
// exclusive transaction, oldest first; then the folders older versions left.
void ImageDB::fixUpOlderSchema(int version) {
    SqDB *db = mSqDB.get();
    if (version < 155) inExclusiveTransaction(db, [db] { copyGpsFromUserData(db); });
    if (version < 157) inExclusiveTransaction(db, [db] { moveAlbumIconsToColumns(db); });
    if (version < 164) inExclusiveTransaction(db, [db] { renumberPhotoActions(db); });
    if (version < 166) inExclusiveTransaction(db, [db] { giveUids(db); });
    if (version < 191) inExclusiveTransaction(db, [db] { moveRotationIntoEditLists(db); });
    if (isMounted()) return;  // a mounted library's folders are not ours to change
    const std::string root = mRoot->UTF8String();
    if (version < 198) kr::fs::removeItem(kr::fs::joinPath(root, "Metadata Backup/Event Groups"));
    if (version < 210) kr::fs::removeItem(kr::fs::joinPath(root, "upgrade temp"));
}
