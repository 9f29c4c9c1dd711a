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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The library's "Caches" folder opened without following a link (-1 when
// missing, a link or not a folder); created first when asked.
int openCachesFolder(const Ref<NSString> &root, bool create) {
    if (!root) return -1;
    int rootFD = open(root->fileSystemRepresentation().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFD < 0) return -1;
    if (create) mkdirat(rootFD, "Caches", 0755);  // an existing one stays
    int fd = openat(rootFD, "Caches", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(rootFD);
    return fd;
}

// The cache file's bytes, opened inside the folder without following a link
// and read only when it is a plain file of a sane size.
Ref<NSData> readCacheFile(int folder, const std::string &name) {
    constexpr off_t kLargestCache = off_t(256) << 20;
    int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    Ref<NSData> data;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestCache) {
        std::vector<uint8_t> bytes(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == bytes.size()) data = NSData::dataWithBytes(bytes.data(), bytes.size());
    }
    close(fd);
    return data;
}

// The cache file's dictionary when it is readable and of the current version.
Ref<NSArray> cachedThumbnails(const Ref<NSData> &data) {
    if (!data) return nullptr;
    try {
        auto cache = kr_cast<NSDictionary>(NSUnarchiver::unarchiveObjectWithData(data));
        auto version = cache ? kr_cast<NSString>(cache->objectForKey("CacheVersion"_ns)) : nullptr;
        if (!version || !version->isEqualToString("1"_ns)) return nullptr;
        return kr_cast<NSArray>(cache->objectForKey("CacheData"_ns));
    } catch (const NSExceptionError &e) {
        NSLog("Book thumbnail cache unreadable: %@", e.reason());
        return nullptr;
    }
}

// Writes the bytes under a new temporary name in the folder and renames it
// over the cache name (a link of that name is replaced, never followed).
bool writeCacheFile(int folder, const std::string &name, const Ref<NSData> &data) {
    std::string temporary = "." + name + ".tmp";
    unlinkat(folder, temporary.c_str(), 0);
    int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto *bytes = static_cast<const uint8_t *>(data->bytes());
    size_t done = 0;
    while (done < data->length()) {
        ssize_t n = write(fd, bytes + done, data->length() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == data->length() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
    unlinkat(folder, temporary.c_str(), 0);
    return false;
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

bool BookAlbum::isSafeCacheFileName(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return false;
    for (NSUInteger i = 0; i < name->length(); ++i)
        if (name->characterAtIndex(i) == 0) return false;
    const std::string text = name->UTF8String();
    if (text.empty() || text.size() > 255 || text.find('\0') != std::string::npos) return false;
    return text != "." && text != ".." && text.find('/') == std::string::npos;
}

void BookAlbum::injectThumbnails(const Ref<NSMutableDictionary> &project) const {
    auto name = cacheFileName();
    if (!isSafeCacheFileName(name) || !mDB || !mDB->root()) return;
    int folder = openCachesFolder(mDB->root(), false);
    if (folder < 0) return;
    auto cache = cachedThumbnails(readCacheFile(folder, name->UTF8String()));
    close(folder);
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
    // A stored name that is no plain file name is replaced, never used.
    if (!isSafeCacheFileName(cacheFileName())) setCacheFileName(FilePath::generateUUID());
    return mDB->root()->stringByAppendingPathComponent("Caches"_ns)->stringByAppendingPathComponent(cacheFileName());
}

bool BookAlbum::writeThumbnailCache(const Ref<NSArray> &thumbnails) {
    if (!makeCachePath()) return false;
    int folder = openCachesFolder(mDB->root(), true);
    auto cache = NSDictionary::dictionaryWithObjectsAndKeys("1"_ns, "CacheVersion"_ns,
                                                           thumbnails ? thumbnails : NSArray::array(), "CacheData"_ns);
    bool written = folder >= 0 && writeCacheFile(folder, cacheFileName()->UTF8String(),
                                                 NSArchiver::archivedDataWithRootObject(cache));
    if (folder >= 0) close(folder);
    if (!written) NSLog("Book thumbnail cache %@ could not be written", cacheFileName());
    return written;
}

void BookAlbum::willBeRemoved() {
    auto name = cacheFileName();
    if (isSafeCacheFileName(name) && mDB && mDB->root()) {
        // Only a file (or a link, itself) of that name inside "Caches" goes.
        int folder = openCachesFolder(mDB->root(), false);
        struct stat st {};
        const std::string file = name->UTF8String();
        if (folder >= 0 && fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(folder, file.c_str(), 0);
        if (folder >= 0) close(folder);
    }
    if (name) setCacheFileName(nullptr);
    Album::willBeRemoved();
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
            for (Key k : project->placedPhotoKeys()) ++(*mPlacedPhotos)[k];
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
    Ref<BookProject> project = mBook;
    if (!project || !mDB) return;
    mDB->beginTransaction();
    if (auto data = project->encodeForArchive()) setBookData(data);
    project->unloadCachedObjects();
    mDB->endTransaction();
    // The editor lets go of the project; the album keeps it.
    NSNotificationCenter::defaultCenter()->postNotificationName("BookWillBeRemoved"_ns, id(project));
}
