// Book albums: the page thumbnail cache beside the stored project, the
// photos placed on the pages, and the idle purge of a loaded project.
#include "Album/Album.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"

namespace {

constexpr double kIdlePurgeDelay = 60;

// The project's pages as mutable dictionaries, written back into the project (nil without pages).
Ref<NSMutableArray> mutablePages(const Ref<NSMutableDictionary> &project) {
    auto pages = project ? kr_cast<NSArray>(project->objectForKey("Pages"_ns)) : nullptr;
    if (!pages) return nullptr;
    auto copy = NSMutableArray::array();
    for (const id &o : *pages) {
        auto page = kr_cast<NSDictionary>(o);
        copy->addObject(page ? Ref<NSObject>(page->mutableCopy()) : Ref<NSObject>(NSMutableDictionary::dictionary()));
    }
    project->setObject(copy, "Pages"_ns);
    return copy;
}

// The cache file's dictionary when it is readable and of the current version.
Ref<NSArray> cachedThumbnails(const Ref<NSString> &path) {
    auto data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data) return nullptr;
    try {
        auto cache = kr_cast<NSDictionary>(NSUnarchiver::unarchiveObjectWithData(data));
        auto version = cache ? kr_cast<NSString>(cache->objectForKey("CacheVersion"_ns)) : nullptr;
        if (!version || !version->isEqualToString("1"_ns)) return nullptr;
        return kr_cast<NSArray>(cache->objectForKey("CacheData"_ns));
    } catch (const NSExceptionError &e) {
        NSLog("Book thumbnail cache %@ unreadable: %@", path, e.reason());
        return nullptr;
    }
}

}  // namespace

// ---- Page thumbnail cache ---------------------------------------------------------------------------

Ref<NSArray> BookAlbum::extractThumbnails(const Ref<NSMutableDictionary> &project) {
    auto thumbnails = NSMutableArray::array();
    auto pages = mutablePages(project);
    if (!pages) return thumbnails;
    for (const id &o : *pages) {
        auto page = kr_cast<NSMutableDictionary>(o);
        auto data = kr_cast<NSData>(page->objectForKey("ThumbnailData"_ns));
        thumbnails->addObject(data ? data : NSData::data());
        page->removeObjectForKey("ThumbnailData"_ns);
    }
    return thumbnails;
}

void BookAlbum::injectThumbnails(const Ref<NSMutableDictionary> &project) const {
    auto name = cacheFileName();
    if (!name || !mDB || !mDB->root()) return;
    auto cache = cachedThumbnails(mDB->root()->stringByAppendingPathComponent("Caches"_ns)->stringByAppendingPathComponent(name));
    auto pages = cache ? mutablePages(project) : nullptr;
    if (!pages || pages->count() != cache->count()) return;  // another layout: the book makes them again
    for (NSUInteger i = 0; i < pages->count(); ++i) {
        auto data = kr_cast<NSData>(cache->objectAtIndex(i));
        if (data && data->length() > 0)
            kr_cast<NSMutableDictionary>(pages->objectAtIndex(i))->setObject(data, "ThumbnailData"_ns);
    }
}

void BookAlbum::deinjectThumbnails(const Ref<NSMutableDictionary> &project) {
    if (auto pages = mutablePages(project))
        for (const id &o : *pages) kr_cast<NSMutableDictionary>(o)->removeObjectForKey("ThumbnailData"_ns);
}

Ref<NSString> BookAlbum::makeCachePath() {
    if (!mDB || !mDB->root()) return nullptr;
    auto folder = mDB->root()->stringByAppendingPathComponent("Caches"_ns);
    if (!FilePath::createDir(folder)) return nullptr;
    if (!cacheFileName()) setCacheFileName(FilePath::generateUUID());
    // A stored name is a file name, never a path leading elsewhere.
    return folder->stringByAppendingPathComponent(cacheFileName()->lastPathComponent());
}

bool BookAlbum::writeThumbnailCache(const Ref<NSArray> &thumbnails) {
    auto path = makeCachePath();
    if (!path) return false;
    auto cache = NSDictionary::dictionaryWithObjectsAndKeys("1"_ns, "CacheVersion"_ns,
                                                           thumbnails ? thumbnails : NSArray::array(), "CacheData"_ns);
    bool written = NSArchiver::archivedDataWithRootObject(cache)->writeToFile(path, true);
    if (!written) NSLog("Book thumbnail cache %@ could not be written", path);
    return written;
}

void BookAlbum::willBeRemoved() {
    auto name = cacheFileName();
    if (name && mDB && mDB->root())
        NSFileManager::defaultManager()->removeItemAtPath(
            mDB->root()->stringByAppendingPathComponent("Caches"_ns)->stringByAppendingPathComponent(name->lastPathComponent()));
    if (name) setCacheFileName(nullptr);
}

void BookAlbum::prepareForRelease() {
    albumWillBeSelected();  // no purge pending
    if (mSqBookAlbum && mSqBookAlbum->owner) mSqBookAlbum = nullptr;
    Album::prepareForRelease();
}

// ---- Placed photos -----------------------------------------------------------------------------------------

const std::map<Key, int32_t> &BookAlbum::placedPhotos() {
    if (!mPlacedPhotos) {
        mPlacedPhotos.emplace();
        if (BookProject *project = book())
            for (Key k : project->allPlacedPhotos()) ++(*mPlacedPhotos)[k];
    }
    return *mPlacedPhotos;
}

void BookAlbum::changePlacedCount(KRPhotoInfo *photo, int32_t delta) {
    if (!photo) return;
    placedPhotos();
    PhotosCountMapAddPhoto(*mPlacedPhotos, photo->key(), delta);
    // A count never goes below none.
    if (PhotosCountMapCountForPhoto(*mPlacedPhotos, photo->key()) < 0) mPlacedPhotos->erase(photo->key());
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPlacedPhotosChanged"_ns, Ref<BookAlbum>(this));
}

void BookAlbum::addPhotoToPlacedList(KRPhotoInfo *photo) { changePlacedCount(photo, +1); }
void BookAlbum::removePhotoFromPlacedList(KRPhotoInfo *photo) { changePlacedCount(photo, -1); }
void BookAlbum::removePhotosFromPlacedList(const std::vector<KRPhotoInfo *> &photos) {
    for (KRPhotoInfo *p : photos) removePhotoFromPlacedList(p);
}

// ---- Idle purge --------------------------------------------------------------------------------------------------

bool BookAlbum::isCurrentAlbum() const {
    DBDocument *doc = mDB ? mDB->document() : nullptr;
    return doc && doc->currentAlbum() == this;
}

void BookAlbum::albumWillBeSelected() {
    if (mPurgeTimer) mPurgeTimer->invalidate();
    mPurgeTimer = nullptr;
}

void BookAlbum::albumDeselected() { _rescheduleBookPurge(); }

void BookAlbum::_rescheduleBookPurge() {
    if (mPurgeTimer) mPurgeTimer->invalidate();
    // The album drops the timer before it goes (prepareForRelease, destructor).
    mPurgeTimer = NSTimer::scheduledTimerWithTimeInterval(kIdlePurgeDelay, false, [this](NSTimer *) {
        mPurgeTimer = nullptr;
        _idleBookPurge();
    });
}

void BookAlbum::_idleBookPurge() {
    if (isCurrentAlbum()) return;
    BookProject *project = book();
    if (!project || !mDB) return;
    mDB->beginTransaction();
    if (auto data = project->encodeForArchive()) setBookData(data);
    project->unloadCachedObjects();
    mDB->endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName("BookWillBeRemoved"_ns, nullptr);
}
