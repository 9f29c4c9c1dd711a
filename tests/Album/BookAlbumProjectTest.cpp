// A book album and its project: loaded on first use from the stored data
// (with the cached page thumbnails), stored back through the project when
// its theme file is there, keyed, told of photos that change or leave, and
// upgraded from older library generations. The project is a recording fake.
#include "AlbumSampleLibrary.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string text(const Ref<NSString> &s) { return s ? std::string(s->UTF8String()) : "<nil>"; }

// What the album asked of its project.
class FakeProject : public BookProject {
public:
    explicit FakeProject(Ref<NSDictionary> stored) : stored(std::move(stored)) {}
    void encodeWithDictionary(const Ref<NSMutableDictionary> &d, bool forArchive) override {
        Ref<NSArray> keys = stored->allKeys();
        for (const id &k : *keys) d->setObject(stored->objectForKey(kr_cast<NSString>(k)), kr_cast<NSString>(k));
        d->setObject(NSNumber::numberWithBool(forArchive), "EncodedForArchive"_ns);
    }
    std::vector<Key> placedPhotoKeys() override { return placed; }
    void unloadCachedObjects() override { ++unloads; }
    void clearModified() override { ++clears; }
    void setAlbum(BookAlbum *a) override { album = a; }
    void recenterMapElements(bool reset) override { recentres.push_back(reset); }
    void clearCacheForPageElementsWithPhoto(KRPhotoInfo *photo, bool refill) override {
        refills.push_back({photo->key(), refill});
    }
    void createHolesForPageElementsWithPhoto(KRPhotoInfo *photo) override { holes.push_back(photo->key()); }
    bool upgradeFromPre7Library() override {
        ++upgrades;
        return upgradeFinds;
    }

    Ref<NSDictionary> stored;
    std::vector<Key> placed;
    BookAlbum *album = nullptr;
    int unloads = 0, clears = 0, upgrades = 0;
    bool upgradeFinds = true;
    std::vector<bool> recentres;
    std::vector<std::pair<Key, bool>> refills;
    std::vector<Key> holes;
};

// Makes a fake project of the dictionary it is given and keeps what it saw.
class FakeFactory : public BookProjectFactory {
public:
    Ref<BookProject> projectFromDictionary(const Ref<NSDictionary> &d, BookAlbum *album) override {
        // The pages' thumbnails as the project reads them ("-": none).
        thumbnails.clear();
        Ref<NSArray> pages = kr_cast<NSArray>(d->objectForKey("Pages"_ns));
        for (NSUInteger i = 0; pages && i < pages->count(); ++i) {
            auto data = kr_cast<NSData>(kr_cast<NSDictionary>(pages->objectAtIndex(i))->objectForKey("ThumbnailData"_ns));
            thumbnails.push_back(data ? std::string(reinterpret_cast<const char *>(data->bytes()), data->length()) : "-");
        }
        ++made;
        auto project = makeRef<FakeProject>(d);
        project->setAlbum(album);
        return project;
    }
    std::vector<std::string> thumbnails;
    int made = 0;
};

Ref<NSDictionary> page(const char *thumbnail) {
    auto d = NSMutableDictionary::dictionary();
    if (thumbnail) d->setObject(NSData::dataWithBytes(thumbnail, std::strlen(thumbnail)), "ThumbnailData"_ns);
    return d;
}

// A stored project of two pages on the theme at the path.
Ref<NSDictionary> storedProject(const std::string &themePath, const char *marker) {
    auto pages = NSMutableArray::arrayWithObjects(page(nullptr), page(nullptr));
    auto theme = NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(themePath.c_str()), "ThemeName"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(pages, "Pages"_ns);
    d->setObject(theme, "Template"_ns);
    d->setObject(NSString::stringWithUTF8String(marker), "Marker"_ns);
    return d;
}

class BookAlbumProjectTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { BookProjectFactory::setShared(&factory); }
    void TearDown() override {
        if (album) album->prepareForRelease();
        album = nullptr;
        BookProjectFactory::setShared(nullptr);
        AlbumSampleLibraryTest::TearDown();
    }
    // A book album of the library holding the first photos.
    void makeAlbum(Key key, int photoCount) {
        db->beginWriteTransaction();
        album = makeRef<BookAlbum>();
        album->setKey(key);
        album->setDB(db);
        for (int i = 0; i < photoCount; ++i) album->add(db->photoForKey(photos[size_t(i)]));
        db->endTransaction();
    }
    void store(const Ref<NSDictionary> &project) {
        db->beginWriteTransaction();
        album->setBookData(project);
        db->endTransaction();
    }
    FakeProject *loaded() { return dynamic_cast<FakeProject *>(album->bookIfLoaded()); }
    std::string themeFile() {
        const std::string path = root.path + "/Theme.KRBookTheme";
        std::ofstream(path) << "theme";
        return path;
    }

    FakeFactory factory;
    Ref<BookAlbum> album;
};

}  // namespace

TEST_F(BookAlbumProjectTest, ProjectLoadsOnceFromTheStoredDataWithItsCachedThumbnails) {
    openLibrary(2);
    makeAlbum(889001, 0);
    EXPECT_EQ(album->book(), nullptr);  // nothing stored
    EXPECT_EQ(factory.made, 0);

    // The thumbnails go to the cache file when the album is written out.
    auto withThumbs = storedProject("/nowhere", "first")->mutableCopy();
    kr_cast<NSMutableArray>(withThumbs->objectForKey("Pages"_ns))->replaceObjectAtIndex(1, page("thumb"));
    store(withThumbs);
    album->encodeWithDictionary(NSMutableDictionary::dictionary());
    ASSERT_TRUE(album->cacheFileName());
    store(storedProject("/nowhere", "lean"));  // the stored pages carry none

    db->beginWriteTransaction();
    BookProject *project = album->book();
    db->endTransaction();
    ASSERT_TRUE(project);
    EXPECT_EQ(album->book(), project);  // once
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(loaded()->album, album.get());
    // The factory read the pages with the cached thumbnails put back.
    EXPECT_EQ(factory.thumbnails, (std::vector<std::string>{"-", "thumb"}));
}

TEST_F(BookAlbumProjectTest, SetBookMarksTheAlbumOnlyForAnotherProject) {
    openLibrary(1);
    makeAlbum(889002, 0);
    auto project = makeRef<FakeProject>(storedProject("/nowhere", "p"));
    db->beginWriteTransaction();
    album->clearModified();
    album->setBook(project.get());
    EXPECT_TRUE(album->isModified());
    EXPECT_EQ(album->bookIfLoaded(), project.get());
    EXPECT_EQ(project->album, album.get());
    album->clearModified();
    EXPECT_EQ(project->clears, 1);  // the album's clearModified reaches the project
    album->setBook(project.get());
    EXPECT_FALSE(album->isModified());  // the same project changes nothing
    db->endTransaction();
}

TEST_F(BookAlbumProjectTest, SavingStoresTheProjectOnlyWhenItsThemeFileExists) {
    openLibrary(1);
    makeAlbum(889003, 0);
    struct Case {
        const char *what;
        std::string theme;
        bool valid;
    } cases[] = {{"missing theme file", root.path + "/Gone.KRBookTheme", false},
                 {"no theme path", "", false},
                 {"theme file there", themeFile(), true}};
    for (const auto &c : cases) {
        store(storedProject("/old", "stored"));
        auto project = makeRef<FakeProject>(storedProject(c.theme, "edited"));
        db->beginWriteTransaction();
        album->setBook(project.get());
        EXPECT_EQ(album->hasValidTheme(), c.valid) << c.what;
        album->saveBookToDatabase();
        db->endTransaction();
        auto now = album->bookData();
        ASSERT_TRUE(now) << c.what;
        EXPECT_EQ(text(kr_cast<NSString>(now->objectForKey("Marker"_ns))), c.valid ? "edited" : "stored") << c.what;
        if (c.valid) {
            EXPECT_TRUE(kr_cast<NSNumber>(now->objectForKey("EncodedForArchive"_ns))->boolValue());
        }
    }
}

TEST_F(BookAlbumProjectTest, TheKeyIsStoredInTheProject) {
    openLibrary(1);
    db->beginWriteTransaction();
    album = makeRef<BookAlbum>();
    album->setDB(db);
    album->setBookData(storedProject("/t", "k"));
    album->setKey(889004);
    db->endTransaction();
    ASSERT_TRUE(album->bookData());
    EXPECT_EQ(kr_cast<NSNumber>(album->bookData()->objectForKey("Album"_ns))->unsignedIntValue(), 889004u);
    EXPECT_EQ(text(kr_cast<NSString>(album->bookData()->objectForKey("Marker"_ns))), "k");
}

TEST_F(BookAlbumProjectTest, ChangedAndRemovedPhotosReachTheLoadedProject) {
    openLibrary(3);
    makeAlbum(889005, 2);
    store(storedProject("/t", "p"));
    db->beginWriteTransaction();
    ASSERT_TRUE(album->book());
    KRPhotoInfo *held = db->photoForKey(photos[0]);
    KRPhotoInfo *other = db->photoForKey(photos[2]);
    // The low word of the change mask decides the refill.
    struct Case {
        KRPhotoInfo *photo;
        uint64_t mask;
    } cases[] = {{held, 0x80000000u}, {held, 0x4000000u}, {held, 0x200000u}, {held, 0x1u},
                 {held, 0x80000000ull << 32}, {other, 0x4000000u}};
    for (const auto &c : cases)
        album->_handleDBMessage(kMsgPhotosChanged, reinterpret_cast<SupportWord>(static_cast<KRSelectable *>(c.photo)),
                                reinterpret_cast<SupportWord>(&c.mask), 0);
    std::vector<std::pair<Key, bool>> expected = {
        {photos[0], true}, {photos[0], true}, {photos[0], true}, {photos[0], false}, {photos[0], false}};
    EXPECT_EQ(loaded()->refills, expected);

    // A photo leaving the album leaves holes; one it never held does not.
    album->remove(other);
    album->remove(held);
    db->endTransaction();
    EXPECT_EQ(loaded()->holes, (std::vector<Key>{photos[0]}));
    EXPECT_FALSE(album->hasPhoto(photos[0]));
}

TEST_F(BookAlbumProjectTest, PhotosTheLibraryRemovesLeaveHolesOnce) {
    openLibrary(3);
    makeAlbum(889008, 2);
    store(storedProject("/t", "p"));
    db->beginWriteTransaction();
    ASSERT_TRUE(album->book());
    KRPhotoInfo *held = db->photoForKey(photos[0]);
    KRPhotoInfo *other = db->photoForKey(photos[2]);
    // The store's 'pirm': the photo, then the store.
    for (KRPhotoInfo *photo : {other, held, held})
        album->_handleDBMessage(kMsgPhotosRemoved, reinterpret_cast<SupportWord>(static_cast<KRSelectable *>(photo)),
                                reinterpret_cast<SupportWord>(db), 0);
    db->endTransaction();
    EXPECT_EQ(loaded()->holes, (std::vector<Key>{photos[0]}));
    EXPECT_FALSE(album->hasPhoto(photos[0]));
    EXPECT_TRUE(album->hasPhoto(photos[1]));
    EXPECT_EQ(album->count(), 1);
}

TEST_F(BookAlbumProjectTest, AddedPhotosRecentreTheMaps) {
    openLibrary(3);
    makeAlbum(889006, 0);
    auto project = makeRef<FakeProject>(storedProject("/t", "p"));
    db->beginWriteTransaction();
    album->setBook(project.get());
    album->add(db->photoForKey(photos[0]));
    album->addUnique(db->photoForKey(photos[1]));
    auto added = album->addUniqueWithArray({photos[1], photos[2]}, true);
    auto quiet = album->addUniqueWithArray({photos[0]}, false);
    db->endTransaction();
    EXPECT_EQ(project->recentres, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(added, (std::vector<Key>{photos[2]}));
    EXPECT_TRUE(quiet.empty());
    EXPECT_EQ(album->count(), 3);
    EXPECT_EQ(album->sortOrder(), 0);
}

TEST_F(BookAlbumProjectTest, PlacedPhotosComeFromTheProject) {
    openLibrary(2);
    makeAlbum(889007, 2);
    auto project = makeRef<FakeProject>(storedProject("/t", "p"));
    project->placed = {photos[0], photos[1], photos[0]};
    db->beginWriteTransaction();
    album->setBook(project.get());
    db->endTransaction();
    EXPECT_EQ(album->placedPhotos(), (std::map<Key, int32_t>{{photos[0], 2}, {photos[1], 1}}));
}

TEST_F(BookAlbumProjectTest, OlderBooksAreUpgradedOnceByTheirProject) {
    openLibrary(1);
    struct Case {
        const char *what;
        int32_t product, version;
        bool themeFound;
        int upgrades;
        int32_t versionAfter;
        bool message;
    } cases[] = {{"old book", 0, 0, true, 1, 1, true},
                 {"old book without its theme", 0, 0, false, 1, 0, false},
                 {"current book", 0, 1, true, 0, 1, false},
                 {"old calendar", 1, 0, true, 0, 0, false}};
    Key key = 889100;
    std::vector<Ref<BookAlbum>> kept;  // the library refers to each until the end
    for (const auto &c : cases) {
        if (album) kept.push_back(album);
        makeAlbum(++key, 0);
        store(storedProject(themeFile(), "old"));
        db->beginWriteTransaction();
        album->setProductType(c.product);
        album->setVersion(c.version);
        album->removeUpgradeMessage(1);
        album->book();
        loaded()->upgradeFinds = c.themeFound;
        album->upgradePre7Book();
        db->endTransaction();
        EXPECT_EQ(loaded()->upgrades, c.upgrades) << c.what;
        EXPECT_EQ(album->version(), c.versionAfter) << c.what;
        EXPECT_EQ(album->hasUpgradeMessage(1), c.message) << c.what;
    }
    for (const auto &a : kept) a->prepareForRelease();
}

TEST_F(BookAlbumProjectTest, IdlePurgeStoresTheProjectAndTellsTheEditor) {
    openLibrary(1);
    makeAlbum(889008, 0);
    auto project = makeRef<FakeProject>(storedProject("/t", "purged"));
    db->beginWriteTransaction();
    album->setBook(project.get());
    db->endTransaction();
    std::vector<NSObject *> removed;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "BookWillBeRemoved"_ns, nullptr, [&](NSNotification *n) { removed.push_back(n->object().get()); });
    album->_idleBookPurge();
    EXPECT_EQ(project->unloads, 1);
    EXPECT_EQ(text(kr_cast<NSString>(album->bookData()->objectForKey("Marker"_ns))), "purged");
    EXPECT_EQ(album->bookIfLoaded(), project.get());  // the album keeps it
    // The album going tells once more.
    album->prepareForRelease();
    album = nullptr;
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(removed, (std::vector<NSObject *>{project.get(), project.get()}));
}

TEST_F(BookAlbumProjectTest, CopyStoresTheOtherAlbumsProject) {
    openLibrary(1);
    makeAlbum(889009, 0);
    store(storedProject("/t", "stored"));
    auto project = makeRef<FakeProject>(storedProject("/t", "edited"));
    db->beginWriteTransaction();
    album->setBook(project.get());
    auto copy = makeRef<BookAlbum>();
    copy->initWithAlbum(*album);
    db->endTransaction();
    ASSERT_TRUE(copy->bookData());
    EXPECT_EQ(text(kr_cast<NSString>(copy->bookData()->objectForKey("Marker"_ns))), "edited");
    EXPECT_EQ(copy->group(), kBookGroup);
    EXPECT_EQ(copy->bookIfLoaded(), nullptr);  // the copy reads its own when asked
}
