// Book albums: product icons, upgrade messages, the dictionary form of older
// archives, their own row in the library, and photos (no movies).
#include "AlbumSampleLibrary.h"

#include <fstream>
#include <set>

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/Generated/SqAlbum.h"
#include "SqDB/Generated/SqBookAlbum.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <filesystem>
#include <map>

namespace {

std::string text(const Ref<NSString> &s) { return s ? std::string(s->UTF8String()) : "<nil>"; }

std::string smallIcon(const BookAlbum &album) { return text(album.sqAlbum()->iconImageName); }

}  // namespace

TEST(BookAlbumTest, NewAlbumIsACurrentBookInTheBookGroup) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    EXPECT_EQ(album->group(), kBookGroup);
    EXPECT_EQ(album->version(), 1);
    EXPECT_TRUE(album->isBookProduct());
    EXPECT_EQ(smallIcon(*album), "sl-icon-small_book");
    EXPECT_FALSE(album->allowsMovies());
    EXPECT_TRUE(album->reducedSlideshowOptions());
    EXPECT_EQ(album->book(), nullptr);
    EXPECT_FALSE(album->bookData());
    EXPECT_EQ(makeRef<PrintAlbum>()->group(), kPrinterGroup);
}

TEST(BookAlbumTest, ProductTypesChooseTheirIcons) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    struct Case {
        int32_t type;
        const char *small;
        const char *large;
    } cases[] = {{2, "sl-icon-small_card", "sl-icon_card"},       {1, "sl-icon-small_calendar", "sl-icon_calendar"},
                 {4, "sl-icon-small_printer", "sl-icon_printer"}, {3, "sl-icon-small_book", "sl-icon_book"},
                 {0, "sl-icon-small_book", "sl-icon_book"},       {9, "sl-icon-small_book", "sl-icon_book"}};
    for (const auto &c : cases) {
        album->setProductType(c.type);
        EXPECT_EQ(album->productType(), c.type);
        EXPECT_EQ(smallIcon(*album), c.small) << c.type;
        EXPECT_EQ(text(album->sqAlbum()->largeIconImageName), c.large) << c.type;
    }
    album->setProductType(3);
    EXPECT_TRUE(album->isSlideshowProduct());
    EXPECT_FALSE(album->isBookProduct());
}

TEST(BookAlbumTest, UpgradeMessagesNeedEveryBit) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    EXPECT_TRUE(album->hasUpgradeMessage(0));
    album->addUpgradeMessage(1);
    EXPECT_TRUE(album->hasUpgradeMessage(1));
    EXPECT_FALSE(album->hasUpgradeMessage(3));
    album->addUpgradeMessage(2);
    EXPECT_TRUE(album->hasUpgradeMessage(3));
    album->removeUpgradeMessage(1);
    EXPECT_FALSE(album->hasUpgradeMessage(3));
    EXPECT_TRUE(album->hasUpgradeMessage(2));
}

TEST(BookAlbumTest, DictionaryFormOfOlderArchives) {
    AlbumTestPinEnvironment();
    auto project = NSDictionary::dictionaryWithObjectsAndKeys(NSArray::array(), "Pages"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("Trip book"), "AlbumName"_ns);
    d->setObject(project, "BookData"_ns);
    d->setObject(NSNumber::numberWithInt(1), "BookProductType"_ns);
    d->setObject(NSNumber::numberWithBool(true), "OnePhotoPerPage"_ns);
    d->setObject(NSNumber::numberWithUnsignedInt(2), "BookNotifyUpgraded"_ns);
    d->setObject(ns("cache-1"), "BookPageThumbCacheName"_ns);
    auto album = makeRef<BookAlbum>();
    album->initWithDictionary(d);
    EXPECT_TRUE(album->isCalendarProduct());
    EXPECT_EQ(smallIcon(*album), "sl-icon-small_calendar");
    EXPECT_TRUE(album->onePhotoPerPage());
    EXPECT_FALSE(album->photosAdded());
    EXPECT_EQ(album->version(), 0);  // absent: made before the current generation
    EXPECT_TRUE(album->hasUpgradeMessage(2));
    EXPECT_EQ(text(album->cacheFileName()), "cache-1");
    ASSERT_TRUE(album->bookData());
    EXPECT_TRUE(album->bookData()->isEqual(project));

    auto out = NSMutableDictionary::dictionary();
    album->encodeWithDictionary(out);
    EXPECT_TRUE(kr_cast<NSDictionary>(out->objectForKey("BookData"_ns))->isEqual(project));
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookProductType"_ns))->intValue(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookNotifyUpgraded"_ns))->unsignedIntValue(), 2u);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookAlbumVersion"_ns))->intValue(), 0);
    EXPECT_EQ(text(kr_cast<NSString>(out->objectForKey("BookPageThumbCacheName"_ns))), "cache-1");

    // Without a project only the settings are written.
    auto empty = NSMutableDictionary::dictionary();
    makeRef<BookAlbum>()->encodeWithDictionary(empty);
    EXPECT_FALSE(empty->objectForKey("BookData"_ns));
    EXPECT_FALSE(empty->objectForKey("BookProductType"_ns));
    EXPECT_TRUE(empty->objectForKey("OnePhotoPerPage"_ns));
}

TEST(BookAlbumTest, LibraryAlbumKeepsTheMaskedYearsOfOlderArchives) {
    AlbumTestPinEnvironment();
    auto masked = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(true), "2007"_ns,
                                                             NSNumber::numberWithBool(false), "2006"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(masked, "Masked Years"_ns);
    auto library = makeRef<ArchiveAlbum>();
    EXPECT_FALSE(library->maskedYears());
    library->initWithDictionary(d);
    ASSERT_TRUE(library->maskedYears());
    EXPECT_TRUE(library->maskedYears()->isEqual(masked));
    struct Case {
        int32_t action;
        bool ejectable;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto &c : cases) {
        library->setEjectAction(c.action);
        EXPECT_EQ(library->isEjectable(), c.ejectable) << c.action;
    }
}

namespace {

// Book albums in a small converted library.
class BookAlbumLibraryTest : public AlbumSampleLibraryTest {
protected:
    // A new book album of the library (inside the caller's write transaction).
    Ref<BookAlbum> bookAlbum(Key key) {
        auto album = makeRef<BookAlbum>();
        album->setKey(key);
        album->setDB(db);
        return album;
    }
};

}  // namespace

TEST_F(BookAlbumLibraryTest, OwnRowFollowsTheAlbumInTheLibrary) {
    openLibrary(3);
    db->beginWriteTransaction();
    ASSERT_GE(photos.size(), 2u);
    auto album = bookAlbum(888001);
    EXPECT_FALSE(album->hasUpgradeMessage(2));  // only libraries loaded from 101 or 102 announce it
    album->setSortOrder(1);
    album->setProductType(2);
    album->add(db->photoForKey(photos[0]));
    EXPECT_EQ(album->sortOrder(), 1);  // the first photo keeps the order
    EXPECT_TRUE(album->photosAdded());
    album->add(db->photoForKey(photos[1]));
    EXPECT_EQ(album->sortOrder(), 0);  // adding to a book with photos: manual order
    EXPECT_FALSE(album->addUnique(db->photoForKey(photos[1])));
    ASSERT_TRUE(album->addToSqDB(db->sqDB()));
    SqBookAlbum *row = db->sqDB()->bookAlbumForKey(888001);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bookProductType, 2);
    auto reloaded = makeRef<BookAlbum>();
    reloaded->setKey(888001);
    reloaded->loadFromSqDB(album->sqAlbum());
    EXPECT_EQ(reloaded->sqBookAlbum(), row);
    EXPECT_TRUE(reloaded->isCardProduct());
    reloaded = nullptr;  // one album holds the row when it leaves the library
    album->removeFromSqDB();
    EXPECT_FALSE(db->sqDB()->bookAlbumForKey(888001));
    db->endTransaction();
    album = nullptr;
}

namespace {

Ref<NSDictionary> page(const char *thumbnail) {
    auto p = NSMutableDictionary::dictionary();
    p->setObject("KRPage"_ns, "Design"_ns);
    if (thumbnail) p->setObject(NSData::dataWithBytes(thumbnail, std::strlen(thumbnail)), "ThumbnailData"_ns);
    return p;
}

Ref<NSMutableDictionary> project(std::initializer_list<const char *> thumbnails) {
    auto pages = NSMutableArray::array();
    for (const char *t : thumbnails) pages->addObject(page(t));
    return NSDictionary::dictionaryWithObject(pages, "Pages"_ns)->mutableCopy();
}

std::vector<std::string> thumbnailsOf(const Ref<NSDictionary> &project) {
    std::vector<std::string> out;
    for (const id &o : *kr_cast<NSArray>(project->objectForKey("Pages"_ns))) {
        auto data = kr_cast<NSData>(kr_cast<NSDictionary>(o)->objectForKey("ThumbnailData"_ns));
        out.push_back(data ? std::string(reinterpret_cast<const char *>(data->bytes()), data->length()) : "-");
    }
    return out;
}

}  // namespace

TEST_F(BookAlbumLibraryTest, PageThumbnailsLiveInTheirCacheFile) {
    openLibrary(2);
    db->beginWriteTransaction();
    auto album = bookAlbum(888002);
    album->setBookData(project({"abc", nullptr, "xyz"}));
    db->endTransaction();
    // Encoding moves the thumbnails out of the stored project into a new cache file.
    auto encoded = NSMutableDictionary::dictionary();
    album->encodeWithDictionary(encoded);
    auto stored = kr_cast<NSDictionary>(encoded->objectForKey("BookData"_ns));
    ASSERT_TRUE(stored);
    EXPECT_EQ(thumbnailsOf(stored), (std::vector<std::string>{"-", "-", "-"}));
    ASSERT_TRUE(album->cacheFileName());
    EXPECT_TRUE(kr_cast<NSString>(encoded->objectForKey("BookPageThumbCacheName"_ns))->isEqualToString(album->cacheFileName()));
    const std::string cachePath = root.path + "/Caches/" + text(album->cacheFileName());
    auto cache = kr_cast<NSDictionary>(NSUnarchiver::unarchiveObjectWithData(NSData::dataWithContentsOfFile(ns(cachePath.c_str()))));
    ASSERT_TRUE(cache);
    EXPECT_EQ(text(kr_cast<NSString>(cache->objectForKey("CacheVersion"_ns))), "1");
    EXPECT_EQ(kr_cast<NSArray>(cache->objectForKey("CacheData"_ns))->count(), 3u);

    // They come back into a project of the same layout only.
    auto same = project({nullptr, nullptr, nullptr});
    album->injectThumbnails(same);
    EXPECT_EQ(thumbnailsOf(same), (std::vector<std::string>{"abc", "-", "xyz"}));
    BookAlbum::deinjectThumbnails(same);
    EXPECT_EQ(thumbnailsOf(same), (std::vector<std::string>{"-", "-", "-"}));
    auto other = project({nullptr, nullptr});
    album->injectThumbnails(other);
    EXPECT_EQ(thumbnailsOf(other), (std::vector<std::string>{"-", "-"}));
    // A damaged cache file gives none.
    {
        auto bytes = NSData::dataWithContentsOfFile(ns(cachePath.c_str()));
        ASSERT_TRUE(NSData::dataWithBytes(bytes->bytes(), bytes->length() / 2)->writeToFile(ns(cachePath.c_str()), false));
    }
    auto again = project({nullptr, nullptr, nullptr});
    album->injectThumbnails(again);
    EXPECT_EQ(thumbnailsOf(again), (std::vector<std::string>{"-", "-", "-"}));

    // The cache file goes with the album; a stored name never leads out of the folder.
    album->willBeRemoved();
    EXPECT_FALSE(album->cacheFileName());
    EXPECT_FALSE(std::filesystem::exists(cachePath));
    db->beginWriteTransaction();
    album->setCacheFileName("../../outside"_ns);
    auto path = album->makeCachePath();
    db->endTransaction();
    EXPECT_TRUE(BookAlbum::isSafeCacheFileName(album->cacheFileName()));
    EXPECT_EQ(text(path), root.path + "/Caches/" + text(album->cacheFileName()));
    album->prepareForRelease();
}

namespace {

// Every file and folder below a folder (links not followed), with the bytes of each file.
std::map<std::string, std::string> snapshot(const std::string &folder) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string rel = std::filesystem::relative(it->path(), folder).string();
        if (it->is_symlink()) out[rel] = "link -> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "folder";
        else {
            std::ifstream in(it->path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// The names at the top of a folder.
std::set<std::string> topLevel(const std::string &folder) {
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

// A cache name from an older archive is only ever a plain file name inside
// "Caches": refused when read, and checked again when the cache is read or
// removed, through the folder's descriptor (a link named like the cache is
// never followed).
TEST_F(BookAlbumLibraryTest, HostileCacheNamesReachNothingOutsideTheCacheFile) {
    openLibrary(2);
    AlbumTempFolder outside;
    std::filesystem::create_directories(root.path + "/Caches/a");
    std::ofstream(root.path + "/Caches/a/b") << "cache of another album";
    std::ofstream(root.path + "/Caches/kept") << "kept";
    std::ofstream(outside.path + "/target") << "outside";
    std::filesystem::create_symlink(outside.path + "/target", root.path + "/Caches/linked");
    const std::string absolute = outside.path + "/target";
    const auto cachesBefore = snapshot(root.path + "/Caches"), outsideBefore = snapshot(outside.path);
    const auto libraryBefore = topLevel(root.path);

    struct Case {
        const char *what;
        Ref<NSString> name;
    } cases[] = {{"parent", ".."_ns}, {"itself", "."_ns}, {"empty", ""_ns}, {"path", "a/b"_ns},
                 {"absolute", ns(absolute.c_str())}, {"NUL", NSString::stringWithUTF8String(std::string_view("kept\0x", 6))},
                 {"too long", ns(std::string(256, 'n').c_str())}};
    db->beginWriteTransaction();
    auto album = bookAlbum(888100);
    db->endTransaction();
    auto useName = [&](const Ref<NSString> &name) {
        db->beginWriteTransaction();
        album->setCacheFileName(name);
        db->endTransaction();
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(BookAlbum::isSafeCacheFileName(c.name)) << c.what;
        // Refused when read from an older archive.
        auto read = makeRef<BookAlbum>();
        read->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(c.name, "BookPageThumbCacheName"_ns));
        EXPECT_FALSE(read->cacheFileName()) << c.what;
        // Never used when stored some other way.
        useName(c.name);
        auto pages = project({nullptr});
        album->injectThumbnails(pages);
        album->willBeRemoved();
        EXPECT_EQ(snapshot(root.path + "/Caches"), cachesBefore) << c.what;
        EXPECT_EQ(topLevel(root.path), libraryBefore) << c.what;
    }
    EXPECT_EQ(snapshot(outside.path), outsideBefore);

    // A link named like the cache: its target is neither read nor removed.
    auto cache = NSDictionary::dictionaryWithObjectsAndKeys("1"_ns, "CacheVersion"_ns,
                                                           NSArray::arrayWithObject(NSData::dataWithBytes("out", 3)), "CacheData"_ns);
    ASSERT_TRUE(NSArchiver::archivedDataWithRootObject(cache)->writeToFile(ns(absolute.c_str()), false));
    const auto outsideWithCache = snapshot(outside.path);
    useName("linked"_ns);
    auto pages = project({nullptr});
    album->injectThumbnails(pages);
    EXPECT_EQ(thumbnailsOf(pages), (std::vector<std::string>{"-"}));
    album->willBeRemoved();
    EXPECT_EQ(snapshot(outside.path), outsideWithCache);
    EXPECT_TRUE(std::filesystem::exists(root.path + "/Caches/kept"));

    // "Caches" itself a link to a folder elsewhere: nothing there is removed or written.
    std::filesystem::remove_all(root.path + "/Caches");
    std::ofstream(outside.path + "/named") << "outside";
    std::filesystem::create_symlink(outside.path, root.path + "/Caches");
    const auto outsideNow = snapshot(outside.path);
    useName("named"_ns);
    album->willBeRemoved();
    useName("new"_ns);
    EXPECT_FALSE(album->writeThumbnailCache(NSArray::array()));
    EXPECT_EQ(snapshot(outside.path), outsideNow);
    album->prepareForRelease();
}

TEST_F(BookAlbumLibraryTest, PlacedPhotosAreCountedAndTheIdlePurgeFollowsSelection) {
    openLibrary(2);
    db->beginWriteTransaction();
    auto album = bookAlbum(888003);
    KRPhotoInfo *photo = db->photoForKey(photos.front());
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName("BookPlacedPhotosChanged"_ns, album.get(),
                                                                       [&](NSNotification *) { ++posted; });
    EXPECT_TRUE(album->placedPhotos().empty());  // no project loaded
    album->addPhotoToPlacedList(photo);
    album->addPhotoToPlacedList(photo);
    album->removePhotoFromPlacedList(photo);
    album->addPhotoToPlacedList(nullptr);
    EXPECT_EQ(album->placedPhotos(), (std::map<Key, int32_t>{{photo->key(), 1}}));
    album->removePhotosFromPlacedList({photo, photo});  // never below none
    EXPECT_TRUE(album->placedPhotos().empty());
    EXPECT_EQ(posted, 5);  // every change but the null photo
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());

    // Adding photos to an album that is not shown schedules the purge; selecting it cancels it.
    EXPECT_FALSE(album->isPurgeScheduled());
    album->add(photo);
    EXPECT_TRUE(album->isPurgeScheduled());
    album->albumWillBeSelected();
    EXPECT_FALSE(album->isPurgeScheduled());
    album->albumDeselected();
    EXPECT_TRUE(album->isPurgeScheduled());
    db->endTransaction();
    album->prepareForRelease();
    EXPECT_FALSE(album->isPurgeScheduled());
}
