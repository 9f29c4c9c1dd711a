// What the album kinds answer in place of every album's members: the sort
// order rules, the trash's count, index and scripting list (asked through the
// base album), the event album's photos brought up to date, the print theme.
#include "AlbumSampleLibrary.h"

#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumAppHost.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <functional>
#include <set>

namespace {

using Keys = std::vector<Key>;

class AlbumKindMembersTest : public AlbumsMadeInSampleLibraryTest {};

Ref<Album> kindFor(const char *kind, Key key) {
    Ref<Album> album;
    if (std::string(kind) == "Album") album = makeRef<Album>();
    if (std::string(kind) == "FilterAlbum") album = makeRef<FilterAlbum>();
    if (std::string(kind) == "FolderAlbum") album = makeRef<FolderAlbum>();
    album->setKey(key);
    return album;
}

}  // namespace

TEST(AlbumSortOrderRules, ManualOrderOnlyWhereThePhotosAreTheAlbumsOwn) {
    AlbumTestPinEnvironment();
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    struct Case {
        const char *kind;
        Key key;
        int32_t first, set;
        int32_t order, honorRolls;
    } cases[] = {
        {"Album", 500, 1, 0, 0, 0},                 // a plain album takes manual order
        {"Album", 500, 0, 3, 3, 0},                 // other orders as they are
        {"Album", 500, 0, 5, 1, 1},                 // 5: by date, kept together by event
        {"FilterAlbum", 500, 3, 0, 3, 0},           // a smart album refuses manual order
        {"FolderAlbum", 500, 3, 0, 3, 0},           // so does a folder
        {"FilterAlbum", 500, 3, 5, 1, 1},           // 5 on a smart album
        {"FilterAlbum", kEventDetailAlbumKey, 3, 0, 0, 0},  // a detail album may be ordered by hand
        {"FilterAlbum", kPeopleAlbumKey, 3, 0, 0, 0},       // so may the people album
    };
    for (const Case &c : cases) {
        Ref<Album> album = kindFor(c.kind, c.key);
        album->setSortOrder(c.first);
        album->setSortOrder(c.set);
        EXPECT_EQ(album->sortOrder(), c.order) << c.kind << " " << c.key << " set " << c.set;
        EXPECT_EQ(album->sortHonorRolls(), c.honorRolls) << c.kind << " " << c.key << " set " << c.set;
    }
}

TEST_F(AlbumKindMembersTest, TheTrashCountsAndIndexesEveryPhotoItHoldsThroughTheBaseAlbum) {
    openLibrary(4);
    ASSERT_GE(photos.size(), 3u);
    db->beginWriteTransaction();
    auto trash = inLibrary<TrashAlbum>(888100);
    trash->addPhoto(photos[2], true);
    trash->addPhoto(photos[0], true);
    // A plain album holding the same (now hidden) photos shows none of them.
    auto plain = inLibrary<Album>(888101);
    plain->addPhoto(photos[2], true);
    plain->addPhoto(photos[0], true);
    db->endTransaction();
    EXPECT_FALSE(db->photoForKey(photos[2])->isVisible());

    Album &asAlbum = *trash;
    Album &asPlain = *plain;
    EXPECT_EQ(asPlain.visibleCount(), 0);
    EXPECT_EQ(asAlbum.visibleCount(), 2);
    EXPECT_EQ(asPlain.visibleIndexOfPhoto(photos[0]), -1);
    EXPECT_GE(asAlbum.visibleIndexOfPhoto(photos[0]), 0);
    EXPECT_EQ(asAlbum.visibleIndexOfPhoto(photos[1]), -1);  // not in the trash
    EXPECT_EQ(asAlbum.visibleIndexOfPhoto(0), -1);          // the base album answers 0x7fffffff
    EXPECT_EQ(asPlain.visibleIndexOfPhoto(0), 0x7fffffff);

    // Scripts see every photo of the trash in stored order.
    Ref<NSArray> scripted = asAlbum.aeVisiblePhotos();
    ASSERT_EQ(scripted->count(), 2u);
    db->beginTransaction();
    EXPECT_EQ(scripted->objectAtIndex(0).get(), db->photoForKey(photos[2])->objcProxy());
    EXPECT_EQ(scripted->objectAtIndex(1).get(), db->photoForKey(photos[0])->objcProxy());
    db->endTransaction();
    EXPECT_EQ(asPlain.aeVisiblePhotos()->count(), 0u);

    // Every list of the base album holds the hidden trashed photos; nothing is left out.
    EXPECT_TRUE(asAlbum.ignoresPhotoVisibility());
    EXPECT_FALSE(asPlain.ignoresPhotoVisibility());
    db->beginTransaction();
    const std::set<Key> both{photos[0], photos[2]};
    Keys sorted = asAlbum.visiblePhotoKeys();
    EXPECT_EQ(std::set<Key>(sorted.begin(), sorted.end()), both);
    EXPECT_EQ(sorted.size(), 2u);
    EXPECT_EQ(asAlbum.unsortedVisiblePhotoKeys(), (Keys{photos[2], photos[0]}));  // stored order
    EXPECT_TRUE(asAlbum.hiddenOrDeletedPhotoKeys().empty());
    EXPECT_EQ(asPlain.hiddenOrDeletedPhotoKeys().size(), 2u);
    EXPECT_GE(asAlbum.visibleIndexOfPhotoNoMovies(photos[2]), 0);
    db->endTransaction();
    EXPECT_EQ(asAlbum.visiblePhotoAtIndex(0), sorted[0]);  // takes its own read transaction
    EXPECT_EQ(asAlbum.visiblePhotoAtIndex(1), sorted[1]);
    EXPECT_EQ(asAlbum.visiblePhotoAtIndex(2), 0u);
    EXPECT_TRUE(trash->invisibleImageRecs().empty());
    EXPECT_EQ(trash->unsortedVisibleRecs(), (Keys{photos[2], photos[0]}));
    // The photo-object list of the stored photos, hidden ones too, in stored order.
    for (Album *album : {&asAlbum, &asPlain}) {
        db->beginTransaction();
        KRPhotoList *unsorted = album->unsortedArray();
        ASSERT_EQ(KRPhotoListCount(unsorted), 2);
        EXPECT_EQ(KRPhotoListPhotoAtIndex(unsorted, 0), db->photoForKey(photos[2]));
        EXPECT_EQ(KRPhotoListPhotoAtIndex(unsorted, 1), db->photoForKey(photos[0]));
        KRPhotoListDelete(unsorted);
        EXPECT_EQ(album->_unsortedArrayNoCopy(), (Keys{photos[2], photos[0]}));
        // The visible ones as photo objects: the trash's hidden photo too, none of the plain album's.
        KRPhotoList *visible = album->unsortedVisiblePhotos();
        const bool trashed = album == &asAlbum;
        ASSERT_EQ(KRPhotoListCount(visible), trashed ? 2 : 0);
        if (trashed) {
            EXPECT_EQ(KRPhotoListPhotoAtIndex(visible, 0), db->photoForKey(photos[2]));
            EXPECT_EQ(KRPhotoListPhotoAtIndex(visible, 1), db->photoForKey(photos[0]));
        }
        KRPhotoListDelete(visible);
        db->endTransaction();
    }

    // Taken out of the trash a photo shows again, unless the trash is being emptied.
    db->beginWriteTransaction();
    trash->setEmptyingTrash(true);
    EXPECT_TRUE(asAlbum.removePhoto(photos[2]));
    trash->setEmptyingTrash(false);
    EXPECT_TRUE(asAlbum.removePhoto(photos[0]));
    db->endTransaction();
    EXPECT_FALSE(db->photoForKey(photos[2])->isVisible());
    EXPECT_TRUE(db->photoForKey(photos[0])->isVisible());
    EXPECT_EQ(trash->trashState(), int32_t(TrashAlbum::kEmpty));

    // No reordering by hand in the trash.
    EXPECT_FALSE(trash->allowsReorderFlag());
    EXPECT_FALSE(asAlbum.allowsReorder());
    EXPECT_TRUE(asPlain.allowsReorder());
    plain->setAllowsModification(false);
    EXPECT_FALSE(asPlain.allowsReorder());
}

TEST_F(AlbumKindMembersTest, AnEventAlbumBringsItsPhotosUpToDateWhenAsked) {
    openLibrary(4);
    db->clearLoadingFlag();
    db->beginWriteTransaction();
    for (Key k : photos) db->photoForKey(k)->setRating(0, true, false);
    db->photoForKey(photos[1])->setRating(5, true, false);
    auto event = inLibrary<EventAlbum>(888200);
    mgr->addAlbum(event, nullptr);
    event->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    auto smart = inLibrary<FilterAlbum>(888201);
    mgr->addAlbum(smart, nullptr);
    smart->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    db->endTransaction();
    event->_doFilterScheduling();
    smart->_doFilterScheduling();
    FilterAlbum &eventAsSmart = *event;
    EXPECT_FALSE(smart->photosAreComputed());  // a smart album only says so
    EXPECT_TRUE(eventAsSmart.photosAreComputed());
    db->beginTransaction();
    EXPECT_EQ(event->Album::photoKeys(), Keys{photos[1]});
    db->endTransaction();
}

TEST_F(AlbumKindMembersTest, AnEventAlbumNamesAndDescribesItsStoredEvent) {
    openLibrary(2);
    db->beginTransaction();
    KRRoll *roll = db->photoForKey(photos[0])->roll();
    db->endTransaction();
    ASSERT_TRUE(roll);
    db->beginWriteTransaction();
    auto event = inLibrary<EventAlbum>(888210);
    event->setRollID(roll->key());
    Album &asAlbum = *event;
    asAlbum.setName("Harbour Walk"_ns);
    asAlbum.setComments("Windy all day"_ns);
    asAlbum.setComments(""_ns);  // ignored: the event keeps its comment
    asAlbum.setName(nullptr);
    db->endTransaction();
    EXPECT_TRUE(roll->displayName(false, false)->isEqualToString("Harbour Walk"_ns));
    EXPECT_TRUE(roll->comment(true)->isEqualToString("Windy all day"_ns));
    EXPECT_TRUE(asAlbum.name()->isEqualToString("Harbour Walk"_ns));
    EXPECT_TRUE(asAlbum.comments()->isEqualToString("Windy all day"_ns));
    // Without its event the album answers its own.
    event->setRollID(0);
    EXPECT_TRUE(asAlbum.comments()->isEqualToString("Windy all day"_ns));
}

// The event's row, as an outside reader of the library file finds it, holds
// what was given through the album; empty texts leave the row as it was.
TEST_F(AlbumKindMembersTest, TheStoredEventKeepsTheNameAndCommentGivenThroughAnEventOrRecentAlbum) {
    openLibrary(2);
    db->beginTransaction();
    KRRoll *roll = db->photoForKey(photos[0])->roll();
    db->endTransaction();
    ASSERT_TRUE(roll);
    const std::string main = root.file("KestroMain.db");
    const std::string row = "SELECT ifnull(name, '<none>') || '|' || ifnull(comment, '<none>') FROM SqEvent "
                            "WHERE primaryKey = " + std::to_string(roll->key());
    ASSERT_EQ(albumQuery(main, "SELECT ifnull(comment, '<none>') FROM SqEvent WHERE primaryKey = " +
                                   std::to_string(roll->key())),
              std::vector<std::string>{"<none>"});
    struct Case {
        const char *kind;
        Key key;
        const char *name, *comment;
        const char *stored;
    } cases[] = {
        {"EventAlbum", 888220, "Harbour Walk", "Windy all day", "Harbour Walk|Windy all day"},
        {"EventAlbum", 888221, "", "", "Harbour Walk|Windy all day"},  // empty texts are ignored
        {"RecentAlbum", 888222, "Caf\u00e9 \u65e5\u672c", "Rain, then sun", "Caf\u00e9 \u65e5\u672c|Rain, then sun"},
        {"RecentAlbum", 888223, "", "", "Caf\u00e9 \u65e5\u672c|Rain, then sun"},
    };
    bool first = true;
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        Ref<EventAlbum> album = std::string(c.kind) == "EventAlbum" ? Ref<EventAlbum>(inLibrary<EventAlbum>(c.key))
                                                                     : Ref<EventAlbum>(inLibrary<RecentAlbum>(c.key));
        album->setRollID(roll->key());
        Album &asAlbum = *album;
        // An event without a comment describes its album with an empty text.
        if (first) {
            EXPECT_TRUE(asAlbum.comments()->isEqualToString(""_ns)) << c.kind;
        }
        first = false;
        asAlbum.setName(ns(c.name));
        asAlbum.setComments(ns(c.comment));
        db->endTransaction();
        EXPECT_EQ(albumQuery(main, row), std::vector<std::string>{c.stored}) << c.kind << " " << c.key;
        const std::string stored(c.stored);
        EXPECT_EQ(std::string(asAlbum.name()->UTF8String()) + "|" + asAlbum.comments()->UTF8String(), stored)
            << c.kind << " " << c.key;
    }
}

TEST_F(AlbumKindMembersTest, APrintAlbumHoldsItsTheme) {
    auto print = makeRef<PrintAlbum>();
    EXPECT_FALSE(print->theme());
    auto theme = NSDictionary::dictionaryWithObjectsAndKeys("Contact sheet"_ns, "Name"_ns);
    print->setTheme(theme);
    EXPECT_EQ(print->theme().get(), theme.get());
    auto out = NSMutableDictionary::dictionary();
    print->encodeWithDictionary(out);  // memory only: nothing of it is stored
    Ref<NSArray> keys = out->allKeys();
    for (const id &k : *keys) EXPECT_FALSE(out->objectForKey(kr_cast<NSString>(k))->isEqual(theme));
    print->setTheme(nullptr);
    EXPECT_FALSE(print->theme());
}

// Each kind with a row of its own: added once with the album row (twice asked),
// read back from it, and removed with it, as an outside reader of the database sees.
TEST_F(AlbumKindMembersTest, EveryKindsRowPairsWithItsAlbumRow) {
    openLibrary(2);
    struct Case {
        Key key;
        const char *table;
        std::function<Ref<Album>()> make;
    } cases[] = {
        {888500, "SqSlideshowAlbum", [] { return Ref<Album>(makeRef<SlideshowAlbum>()); }},
        {888501, "SqPublishedAlbum", [] { return Ref<Album>(makeRef<PublishedAlbum>()); }},
        {888502, "SqSubscribedAlbum", [] { return Ref<Album>(makeRef<SubscribedAlbum>()); }},
        {888503, "SqPrintAlbum", [] { return Ref<Album>(makeRef<PrintAlbum>()); }},
    };
    const std::string main = root.file("KestroMain.db");
    auto rows = [&](const Case &c) {
        const std::string key = std::to_string(c.key);
        return albumQuery(main, "SELECT (SELECT count(*) FROM SqAlbum WHERE primaryKey = " + key + ") || ' ' || "
                                "(SELECT count(*) FROM " + c.table + " WHERE primaryKey = " + key + ")");
    };
    for (const Case &c : cases) {
        Ref<Album> album = c.make();
        db->beginWriteTransaction();
        album->setKey(c.key);
        album->setDB(db);
        EXPECT_TRUE(album->addToSqDB(db->sqDB())) << c.table;
        EXPECT_TRUE(album->addToSqDB(db->sqDB())) << c.table;
        db->endTransaction();
        EXPECT_EQ(rows(c), std::vector<std::string>{"1 1"}) << c.table;
        auto reloaded = c.make();
        db->beginWriteTransaction();
        reloaded->setKey(c.key);
        reloaded->loadFromSqDB(db->sqDB()->albumForKey(c.key));
        EXPECT_TRUE(reloaded->sqAlbum()->owner) << c.table;
        reloaded = nullptr;  // one album holds the rows when they leave the library
        album->removeFromSqDB();
        album = nullptr;  // and leaves the library with them
        db->endTransaction();
        EXPECT_EQ(rows(c), std::vector<std::string>{"0 0"}) << c.table;
    }
}

// Album data archives before version 2 could hold one photo twice under one
// unique id: their published albums are repaired when read, later ones not.
TEST_F(AlbumKindMembersTest, OnlyAlbumDataBeforeVersionTwoHasItsUniqueIdsRepaired) {
    openLibrary(3);
    ASSERT_GE(photos.size(), 2u);
    for (int32_t version : {1, 2}) {
        db->beginWriteTransaction();
        Ref<NSString> shared = db->photoForKey(photos[0])->uid();
        db->photoForKey(photos[1])->setUid(shared);
        db->endTransaction();
        auto web = makeRef<PublishedAlbum>();
        web->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
            "Gallery"_ns, "AlbumPublishedName"_ns, "Web"_ns, "Name"_ns, NSNumber::numberWithUnsignedLong(888600 + version),
            "Key"_ns));
        web->_setKeys(KeyMgr::keyMgrWithKeys(photos.data(), 2));
        Ref<NSArchiver> a(new NSArchiver());
        a->encodeInt(version);
        a->encodeObject(web);
        a->encodeObject(NSNumber::numberWithInt(0));
        db->beginWriteTransaction();
        mgr->readAlbumDataArchive(a->archiverData());
        db->endTransaction();
        const bool repaired = !db->photoForKey(photos[1])->uid()->isEqualToString(shared);
        EXPECT_EQ(repaired, version < 2) << "version " << version;
        EXPECT_TRUE(db->photoForKey(photos[0])->uid()->isEqualToString(shared)) << "version " << version;
    }
}

TEST_F(AlbumKindMembersTest, AnAlbumTreeReadWithoutKeysGetsKeysParentsFirst) {
    openLibrary(1);
    auto folder = makeRef<FolderAlbum>(), inner = makeRef<FolderAlbum>();
    auto leafWithoutKey = makeRef<Album>(), keyed = makeRef<Album>();
    keyed->setKey(888700);
    inner->addChild(leafWithoutKey);
    inner->addChild(keyed);
    folder->addChild(inner);
    db->beginWriteTransaction();
    const Key next = db->nextKeyAndIncrement();
    mgr->_updateAlbumRecursive(folder.get());
    db->endTransaction();
    // Depth first, parents before children; a key already given stays.
    EXPECT_EQ(folder->key(), next + 1);
    EXPECT_EQ(inner->key(), next + 2);
    EXPECT_EQ(leafWithoutKey->key(), next + 3);
    EXPECT_EQ(keyed->key(), 888700u);
}
