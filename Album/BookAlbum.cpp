// Book albums: the photos a print project may use and the project's own row
// (product, settings, pending upgrade messages, the archived project and its
// thumbnail cache name); the project model itself lives in the book folder.
// Also the masked years the library album keeps from older libraries.
#include "Album/Album.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <sys/stat.h>

namespace {

// The icons of each product (small, large); any other value shows a book.
struct ProductIcons {
    int32_t type;
    const char *small;
    const char *large;
};
const ProductIcons kProductIcons[] = {
    {2, "sl-icon-small_card", "sl-icon_card"},
    {1, "sl-icon-small_calendar", "sl-icon_calendar"},
    {4, "sl-icon-small_printer", "sl-icon_printer"},
};

template <class T, class F>
T bookColumn(const SqBookAlbum *r, F &&get) {
    return r && r->tag == kSqBookAlbumTag ? get(r) : T{};
}

Ref<NSNumber> numberIn(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

}  // namespace

KR_DEFINE_CLASS(BookProject, NSObject)

Ref<NSDictionary> BookProject::encodeForArchive() {
    auto dictionary = NSMutableDictionary::dictionary();
    encodeWithDictionary(dictionary, true);
    return dictionary;
}

Ref<NSString> BookProject::themePath() {
    auto dictionary = NSMutableDictionary::dictionary();
    encodeWithDictionary(dictionary, false);
    auto theme = kr_cast<NSDictionary>(dictionary->objectForKey("Template"_ns));
    return theme ? kr_cast<NSString>(theme->objectForKey("ThemeName"_ns)) : nullptr;
}

KR_DEFINE_CLASS(BookAlbum, Album)
KR_CODING_CLASS(BookAlbum, 9)

BookAlbum::BookAlbum() : mSqBookAlbum(SqBookAlbumCreate()) {
    setIconImageName("sl-icon-small_book"_ns);
    setLargeIconImageName("sl-icon_book"_ns);
    markAsModified();
    setVersion(1);
    addUpgradeMessage(0);
}

BookAlbum::~BookAlbum() {
    if (mPurgeTimer) mPurgeTimer->invalidate();
    if (mBook)
        NSNotificationCenter::defaultCenter()->postNotificationName("BookWillBeRemoved"_ns, id(mBook));
    if (mSqBookAlbum && !mSqBookAlbum->owner) SqBookAlbumFree(mSqBookAlbum);
}

int32_t BookAlbum::productType() const { return bookColumn<int32_t>(mSqBookAlbum, [](auto r) { return r->bookProductType; }); }

void BookAlbum::setProductType(int32_t type) {
    SqBookAlbumSetBookProductType(mSqBookAlbum, type);
    const char *small = "sl-icon-small_book", *large = "sl-icon_book";
    for (const auto &p : kProductIcons)
        if (p.type == type) small = p.small, large = p.large;
    setIconImageName(NSString::stringWithUTF8String(small));
    setLargeIconImageName(NSString::stringWithUTF8String(large));
}

int32_t BookAlbum::version() const { return bookColumn<int32_t>(mSqBookAlbum, [](auto r) { return r->bookAlbumVersion; }); }
void BookAlbum::setVersion(int32_t version) { SqBookAlbumSetBookAlbumVersion(mSqBookAlbum, version); }
bool BookAlbum::onePhotoPerPage() const { return bookColumn<bool>(mSqBookAlbum, [](auto r) { return r->onePhotoPerPage; }); }
void BookAlbum::setOnePhotoPerPage(bool on) { SqBookAlbumSetOnePhotoPerPage(mSqBookAlbum, on); }
bool BookAlbum::photosAdded() const { return bookColumn<bool>(mSqBookAlbum, [](auto r) { return r->photosAdded; }); }
void BookAlbum::setPhotosAdded(bool added) { SqBookAlbumSetPhotosAdded(mSqBookAlbum, added); }

// The offline columns are read from the library on first use.
Ref<NSString> BookAlbum::cacheFileName() const { return mSqBookAlbum ? SqBookAlbumCacheFileName(mSqBookAlbum) : nullptr; }
void BookAlbum::setCacheFileName(const Ref<NSString> &name) { SqBookAlbumSetCacheFileName(mSqBookAlbum, name); }

Ref<NSDictionary> BookAlbum::bookData() const {
    Ref<NSData> data = mSqBookAlbum ? SqBookAlbumBookData(mSqBookAlbum) : nullptr;
    return data ? kr_cast<NSDictionary>(NSUnarchiver::unarchiveObjectWithData(data)) : nullptr;
}

void BookAlbum::setBookData(const Ref<NSDictionary> &data) {
    SqBookAlbumSetBookData(mSqBookAlbum, data ? NSArchiver::archivedDataWithRootObject(data) : nullptr);
}

void BookAlbum::addUpgradeMessage(uint32_t bits) {
    uint32_t current = bookColumn<uint32_t>(mSqBookAlbum, [](auto r) { return r->bookShowUpgraded; });
    SqBookAlbumSetBookShowUpgraded(mSqBookAlbum, current | bits);
}

void BookAlbum::removeUpgradeMessage(uint32_t bits) {
    uint32_t current = bookColumn<uint32_t>(mSqBookAlbum, [](auto r) { return r->bookShowUpgraded; });
    SqBookAlbumSetBookShowUpgraded(mSqBookAlbum, current & ~bits);
}

bool BookAlbum::hasUpgradeMessage(uint32_t bits) const {
    if (!mSqBookAlbum || mSqBookAlbum->tag != kSqBookAlbumTag) return bits == 0;
    return (mSqBookAlbum->bookShowUpgraded & bits) == bits;
}

void BookAlbum::setDB(ImageDB *db) {
    Album::setDB(db);
    // A library still being converted is not written to before its upgrade is
    // committed: its older projects move onto their themes when it next opens.
    const bool upgrading = mIsBeingUpgraded || (db && db->moveToSQL());
    if (version() == 0 && !upgrading) {
        setVersion(0);
        upgradePre7Book();
    }
    if (db && db->loadedVersion() >= kFirstVersion7Library && db->loadedVersion() <= 102) addUpgradeMessage(2);
}

// ---- Photos

void BookAlbum::photosWereAdded() {
    if (mBook) mBook->recenterMapElements(true);
    if (!isCurrentAlbum()) _rescheduleBookPurge();
}

void BookAlbum::add(KRPhotoInfo *photo) {
    if (!photo) return;
    if (count() > 0) setSortOrder(0);
    if (!photo->isMovie()) Album::add(photo);
    setPhotosAdded(true);
    photosWereAdded();
}

bool BookAlbum::addUnique(KRPhotoInfo *photo) {
    if (!photo) return false;
    if (count() > 0) setSortOrder(0);
    bool added = !photo->isMovie() && addPhoto(photo->key(), true);
    setPhotosAdded(true);
    photosWereAdded();
    return added;
}

std::vector<Key> BookAlbum::addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) {
    if (count() > 0) setSortOrder(0);
    std::vector<Key> added = Album::addUniqueWithArray(keys, true);
    setPhotosAdded(true);
    photosWereAdded();
    return returnResults ? added : std::vector<Key>{};
}

bool BookAlbum::addPhoto(Key key, bool unique) {
    setPhotosAdded(true);
    return Album::addPhoto(key, unique);
}

bool BookAlbum::removePhoto(Key key) {
    if (mBook && hasPhoto(key) && mDB)
        if (KRPhotoInfo *photo = mDB->photoForKey(key)) mBook->createHolesForPageElementsWithPhoto(photo);
    return Album::removePhoto(key);
}

void BookAlbum::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) {
    // A photo of the album whose image changed size or shape is put afresh into its holes.
    constexpr uint64_t kRefillBits = 0x80000000u | 0x4000000u | 0x200000u;
    // Only a photo message's first word is a photo.
    auto *photo = mBook && code == kMsgPhotosChanged && data1
                      ? dynamic_cast<KRPhotoInfo *>(reinterpret_cast<KRSelectable *>(data1))
                      : nullptr;
    if (photo && hasPhoto(photo->key())) {
        auto *mask = reinterpret_cast<const uint64_t *>(data2);
        mBook->clearCacheForPageElementsWithPhoto(photo, mask && (*mask & 0xFFFFFFFFu & kRefillBits) != 0);
    }
    // A photo the library removed leaves holes from the photo the message
    // carries: the store may no longer answer its key. It then leaves the
    // album here, so the album's own handling finds nothing more to do.
    auto *removed = mBook && code == kMsgPhotosRemoved && data1
                        ? dynamic_cast<KRPhotoInfo *>(reinterpret_cast<KRSelectable *>(data1))
                        : nullptr;
    if (removed && hasPhoto(removed->key())) {
        mBook->createHolesForPageElementsWithPhoto(removed);
        Album::removePhoto(removed->key());
    }
    Album::_handleDBMessage(code, data1, data2, data3);
}

// ---- The project

BookProject *BookAlbum::book() {
    if (mBook) return mBook.get();
    Ref<NSDictionary> stored = bookData();
    if (!stored) return nullptr;
    Ref<NSMutableDictionary> project = stored->mutableCopy();
    injectThumbnails(project);
    Ref<BookProject> made = BookProjectFactory::shared().projectFromDictionary(project, this);
    deinjectThumbnails(project);
    if (made) setBook(made.get());
    return mBook.get();
}

void BookAlbum::setBook(BookProject *book) {
    if (book == mBook.get()) return;
    mBook = Ref<BookProject>(book);
    if (book) book->setAlbum(this);
    clearPlacedPhotoCache();
    AlbumWriteTransaction transaction(mDB);
    markAsModified();
}

bool BookAlbum::hasValidTheme() {
    BookProject *project = book();
    Ref<NSString> path = project ? project->themePath() : nullptr;
    if (!path || path->length() == 0) return false;
    struct stat st {};
    return ::stat(path->fileSystemRepresentation().c_str(), &st) == 0;
}

void BookAlbum::saveBookToDatabase() {
    encodeWithDictionary(NSMutableDictionary::dictionary());  // refreshes the thumbnail cache
    BookProject *project = book();
    if (!project) return;
    Ref<NSDictionary> encoded = project->encodeForArchive();
    if (hasValidTheme()) setBookData(encoded);
}

void BookAlbum::storeKeyInProject() {
    Ref<NSDictionary> project;
    if (mBook) {
        mBook->setAlbum(this);
        project = mBook->encodeForArchive();
    } else {
        project = bookData();
    }
    if (!project) return;
    Ref<NSMutableDictionary> keyed = project->mutableCopy();
    keyed->setObject(NSNumber::numberWithUnsignedInt(mKey), "Album"_ns);
    setBookData(keyed);
}

void BookAlbum::setKey(uint32_t key) {
    const uint32_t before = mKey;
    Album::setKey(key);
    if (mKey != before) storeKeyInProject();
}

void BookAlbum::clearModified() {
    Album::clearModified();
    if (mBook) mBook->clearModified();
}

void BookAlbum::upgradePre7Book() {
    if (!isBookProduct() || version() == 1) return;
    BookProject *project = book();
    if (!project) return;
    project->setAlbum(this);
    if (!project->upgradeFromPre7Library()) return;
    setVersion(1);
    addUpgradeMessage(1);
    saveBookToDatabase();
}

void BookAlbum::convertOldBook() {
    Ref<Book> old = oldBook();
    if (!old || bookData()) return;
    setLegacyBookInfo(old->dictionaryWithLegacyBookInfo());
    if (!BookProjectFactory::shared().projectFromOldBook(this) || !mBook || !hasValidTheme()) return;
    setBookData(mBook->encodeForArchive());
    setVersion(1);
}

// ---- Stored forms

// The project of a library older than version 101 is marked, so that the
// print project model upgrades it when it first opens it.
Ref<NSDictionary> BookAlbum::projectAsRead(const Ref<NSDictionary> &project) {
    ImageDB *library = AlbumLibraryBeingRead::library();
    if (!library || library->loadedVersion() >= kFirstVersion7Library) return project;
    Ref<NSMutableDictionary> marked = project->mutableCopy();
    marked->setObject(NSNumber::numberWithBool(true), "UpgradingFromPre7Library"_ns);
    return marked;
}

void BookAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    if (!d) return;
    setGroup(defaultGroup());
    // The cache name of an older archive is taken only as a plain file name inside "Caches".
    auto cacheName = kr_cast<NSString>(d->objectForKey("BookPageThumbCacheName"_ns));
    if (isSafeCacheFileName(cacheName)) setCacheFileName(cacheName);
    else if (cacheName) NSLog("Book album %@: cache name refused", name());
    if (auto data = kr_cast<NSDictionary>(d->objectForKey("BookData"_ns))) setBookData(projectAsRead(data));
    auto product = numberIn(d, "BookProductType");
    setProductType(product ? product->intValue() : 0);
    if (auto one = numberIn(d, "OnePhotoPerPage")) setOnePhotoPerPage(one->boolValue());
    if (auto added = numberIn(d, "PhotosAdded")) setPhotosAdded(added->boolValue());
    auto upgraded = numberIn(d, "BookNotifyUpgraded");
    SqBookAlbumSetBookShowUpgraded(mSqBookAlbum, upgraded ? upgraded->unsignedIntValue() : 0);
    auto version = numberIn(d, "BookAlbumVersion");
    setVersion(version ? version->intValue() : 0);
}

void BookAlbum::initWithAlbum(const Album &other) {
    Album::initWithAlbum(other);
    auto *book = dynamic_cast<const BookAlbum *>(&other);
    if (!book) return;
    setGroup(kBookGroup);
    // The other album's project as it stands (loaded for the copy when it was not).
    if (BookProject *project = const_cast<BookAlbum *>(book)->book()) setBookData(project->encodeForArchive());
}

void BookAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (!d) return;
    Ref<NSDictionary> project = mBook ? mBook->encodeForArchive() : bookData();
    if (project && (mBook || !cacheFileName())) {
        // The page thumbnails move to the cache file; they stay in the project when it cannot be written.
        Ref<NSMutableDictionary> lean = project->mutableCopy();
        if (const_cast<BookAlbum *>(this)->writeThumbnailCache(extractThumbnails(lean))) project = lean;
    }
    if (project) {
        d->setObject(project, "BookData"_ns);
        d->setObject(NSNumber::numberWithInt(productType()), "BookProductType"_ns);
        if (auto cache = cacheFileName()) d->setObject(cache, "BookPageThumbCacheName"_ns);
    }
    d->setObject(NSNumber::numberWithBool(onePhotoPerPage()), "OnePhotoPerPage"_ns);
    d->setObject(NSNumber::numberWithInt(version()), "BookAlbumVersion"_ns);
    d->setObject(NSNumber::numberWithBool(photosAdded()), "PhotosAdded"_ns);
    uint32_t upgraded = bookColumn<uint32_t>(mSqBookAlbum, [](auto r) { return r->bookShowUpgraded; });
    d->setObject(NSNumber::numberWithUnsignedInt(upgraded), "BookNotifyUpgraded"_ns);
    Album::encodeWithDictionary(d);
}

bool BookAlbum::addToSqDB(SqDB *db) {
    if (!mPersistent || (mSqBookAlbum && mSqBookAlbum->owner)) return Album::addToSqDB(db);
    if (!db || !mSqBookAlbum) return false;
    SqBookAlbumSetPrimaryKey(mSqBookAlbum, mKey);
    if (!db->addBookAlbum(mSqBookAlbum)) return false;
    return Album::addToSqDB(db);
}

void BookAlbum::loadFromSqDB(SqAlbum *record) {
    if (!record || !record->owner) return;
    Album::loadFromSqDB(record);
    SqBookAlbum *bookRecord = record->owner->bookAlbumForKey(mKey);
    if (!bookRecord) return;
    if (mSqBookAlbum && !mSqBookAlbum->owner) SqBookAlbumFree(mSqBookAlbum);
    mSqBookAlbum = bookRecord;
}

void BookAlbum::removeFromSqDB() {
    if (mSqBookAlbum && mSqBookAlbum->owner) mSqBookAlbum->owner->removeBookAlbum(mSqBookAlbum);
    Album::removeFromSqDB();
}

// ---- The library album's masked years

Ref<NSDictionary> ArchiveAlbum::maskedYears() const {
    return mSqAlbum ? kr_cast<NSDictionary>(SqAlbumLoadedMaskedYears(mSqAlbum)) : nullptr;
}

void ArchiveAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    if (auto masked = d ? kr_cast<NSDictionary>(d->objectForKey("Masked Years"_ns)) : nullptr)
        SqAlbumSetLoadedMaskedYears(mSqAlbum, masked);
}
