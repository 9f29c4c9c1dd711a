// The albums in the check before the commit of an upgrade: a library whose
// albums hold nested albums, every stored kind, duplicates and keys of
// missing photos is committed; a conversion that loses an album or a
// membership, and album data that does not decode, are refused with the
// library left byte for byte as it was.
#include "Upgrade/ArchiveDocument.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/DB/DBTestSupport.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/Upgrade/UpgradeTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

Ref<KeyMgr> keys(std::initializer_list<Key> list) {
    std::vector<Key> v(list);
    return KeyMgr::keyMgrWithKeys(v.data(), v.size());
}

template <class Kind>
Ref<Kind> album(const char *name, Key key, std::initializer_list<Key> photoKeys) {
    auto a = makeRef<Kind>();
    a->setName(NSString::stringWithUTF8String(name));
    a->setKey(key);
    if (photoKeys.size()) a->_setKeys(keys(photoKeys));
    return a;
}

bool writeAlbumFile(const std::string &root, const std::string &name, const Ref<Album> &a) {
    std::string path = root + "/Albums/" + name + "/Album.data";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return NSArchiver::archiveRootObject(a, NSString::stringWithUTF8String(path));
}

// The album folder of an older library (photos 1-12 exist). Counted by hand:
// 9 albums (the folder, the album inside it, the slideshow, book, print,
// published, subscribed and event albums, a user album) and 3 + 2 + 1 + 2 +
// 1 + 1 = 10 memberships (folders, subscriptions and event albums compute
// their photos; duplicates count once, photo 9999 does not exist).
constexpr size_t kAlbums = 9, kMemberships = 10;

bool writeOldAlbums(const std::string &root) {
    auto trips = album<FolderAlbum>("Trips", 200, {});
    trips->addChild(album<Album>("Lyon", 201, {3, 1, 2, 1, 9999, 3}));
    auto party = album<EventAlbum>("Party", 240, {});
    party->setRollID(13);
    return writeAlbumFile(root, "Trips", trips) && writeAlbumFile(root, "Show", album<SlideshowAlbum>("Show", 210, {5, 4, 5})) &&
           writeAlbumFile(root, "Book", album<BookAlbum>("Book", 211, {6, 7})) &&
           writeAlbumFile(root, "Prints", album<PrintAlbum>("Prints", 230, {8, 9999})) &&
           writeAlbumFile(root, "Web", album<PublishedAlbum>("Web", 231, {10})) &&
           writeAlbumFile(root, "Feed", album<SubscribedAlbum>("Feed", 220, {})) && writeAlbumFile(root, "Party", party) &&
           writeAlbumFile(root, "Beach", album<Album>("Beach", 250, {11, 11}));
}

// An album manager whose conversion loses what `fault` takes from its albums
// after they were read.
class FaultyAlbumMgr : public AlbumMgr {
public:
    FaultyAlbumMgr(DBDocument *document, std::function<void(std::vector<DBAlbum *> &)> fault)
        : AlbumMgr(document, document->db()), mFault(std::move(fault)) {}
    std::vector<DBAlbum *> dbAlbums() override {
        auto albums = AlbumMgr::dbAlbums();
        mFault(albums);
        return albums;
    }

private:
    std::function<void(std::vector<DBAlbum *> &)> mFault;
};

Album *findAlbum(const std::vector<DBAlbum *> &albums, Key key) {
    for (DBAlbum *a : albums) {
        auto *album = dynamic_cast<Album *>(a);
        if (!album) continue;
        std::vector<Album *> tree;
        album->addSelfAndChildrenToAlbumList(tree);
        for (Album *t : tree)
            if (t->key() == key) return t;
    }
    return nullptr;
}

class AlbumTallyUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override { pinUpgradeTestEnvironment(mHome.path); }
    void TearDown() override {
        AlbumMgr::installStoreFactories();
        NSUserDefaults::resetStandardUserDefaults();
    }
    // Generation 2 with the album folder above, or generation 3 with its album data block.
    void writeLibrary(int32_t version, const oldlib::OldLibrary &lib = oldlib::sampleLibrary(12)) {
        ASSERT_TRUE(oldlib::writeImages(mRoot.path, lib));
        if (version) {
            ASSERT_TRUE(oldlib::writeArchiveLibrary(mRoot.path, lib, version));
            ASSERT_TRUE(writeOldAlbums(mRoot.path));
        } else {
            ASSERT_TRUE(oldlib::writeGeneration3(mRoot.path, lib));
        }
    }
    void installFault(std::function<void(std::vector<DBAlbum *> &)> fault) {
        DBSetAlbumManagerFactory([fault](DBDocument *document, bool, bool rebuildKeys, bool) {
            auto mgr = std::make_unique<FaultyAlbumMgr>(document, fault);
            mgr->setRebuildKeys(rebuildKeys);
            return std::unique_ptr<DBAlbumManager>(std::move(mgr));
        });
    }
    // The run is refused with the alert `title`; nothing of the library changed.
    void expectRefused(const char *title) {
        const auto before = snapshot(mRoot.path);
        auto document = makeRef<ArchiveDocument>();
        EXPECT_FALSE(document->initializeForUpgradeFromPath(mRoot.ns()));
        EXPECT_FALSE(gUpgradeLibraryLoaded);
        EXPECT_NE(std::find(mAlerts.shown.begin(), mAlerts.shown.end(), title), mAlerts.shown.end())
            << ::testing::PrintToString(mAlerts.shown);
        document = nullptr;
        EXPECT_EQ(snapshot(mRoot.path), before);
    }
    std::string single(const std::string &sql) {
        auto rows = kr_test::queryFileTexts(mRoot.path + "/KestroMain.db", sql);
        return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
    }

    DBTempDir mHome, mRoot;
    ScriptedAlerts mAlerts;
};

TEST_F(AlbumTallyUpgradeTest, NestedAlbumsDuplicatesAndMissingPhotosAreCommitted) {
    writeLibrary(14);
    auto document = makeRef<ArchiveDocument>();
    ASSERT_TRUE(document->initializeForUpgradeFromPath(mRoot.ns())) << ::testing::PrintToString(mAlerts.shown);
    ASSERT_TRUE(document->albumMgr());
    const DBAlbumTally tally = document->albumMgr()->oldAlbumTally();
    EXPECT_TRUE(tally.known);
    EXPECT_FALSE(tally.damaged);
    EXPECT_EQ(tally.albumsRead, kAlbums);
    EXPECT_EQ(tally.membershipsRead, kMemberships);
    EXPECT_EQ(tally.albumsConverted, kAlbums);
    EXPECT_EQ(tally.membershipsConverted, kMemberships);
    EXPECT_EQ(single("SELECT count(*) FROM SqAlbum WHERE primaryKey IN (200,201,210,211,220,230,231,240,250)"),
              std::to_string(kAlbums));
    EXPECT_EQ(single("SELECT count(*) FROM AlbumsPhotosJoin WHERE sqAlbum IN (201,210,211,230,231,250)"),
              std::to_string(kMemberships));
}

// Generation 3: the album data block of the sample library (two albums, the
// odd and the even photos), with a duplicate and a missing photo added.
TEST_F(AlbumTallyUpgradeTest, AlbumDataBlockIsCountedAsRead) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    lib.albums[0].photoKeys.push_back(lib.albums[0].photoKeys.front());
    lib.albums[1].photoKeys.push_back(9999);
    writeLibrary(0, lib);
    auto document = makeRef<ArchiveDocument>();
    ASSERT_TRUE(document->initializeForUpgradeFromPath(mRoot.ns())) << ::testing::PrintToString(mAlerts.shown);
    const DBAlbumTally tally = document->albumMgr()->oldAlbumTally();
    EXPECT_TRUE(tally.known);
    EXPECT_EQ(tally.albumsRead, 2u);
    EXPECT_EQ(tally.membershipsRead, 12u);
    EXPECT_EQ(tally.albumsConverted, 2u);
    EXPECT_EQ(tally.membershipsConverted, 12u);
}

// A nested album's photo that exists but does not reach the new database.
TEST_F(AlbumTallyUpgradeTest, AMembershipLostByTheConversionIsNotCommitted) {
    writeLibrary(14);
    installFault([](std::vector<DBAlbum *> &albums) {
        if (Album *lyon = findAlbum(albums, 201)) lyon->_setKeys(keys({3, 1}));
    });
    expectRefused("DBLibraryUpgradeWouldLoseTitle");
}

// An album of a new kind left out of the conversion, with its photos.
TEST_F(AlbumTallyUpgradeTest, AnAlbumLostByTheConversionIsNotCommitted) {
    writeLibrary(14);
    installFault([](std::vector<DBAlbum *> &albums) {
        std::erase_if(albums, [](DBAlbum *a) {
            auto *published = dynamic_cast<PublishedAlbum *>(a);
            return published && published->key() == 231;
        });
    });
    expectRefused("DBLibraryUpgradeWouldLoseTitle");
}

// A photo added to one album does not make up for one lost from another.
TEST_F(AlbumTallyUpgradeTest, AGainedMembershipDoesNotHideALostOne) {
    writeLibrary(14);
    installFault([](std::vector<DBAlbum *> &albums) {
        if (Album *beach = findAlbum(albums, 250)) beach->_setKeys(keys({11, 12}));
        if (Album *show = findAlbum(albums, 210)) show->_setKeys(keys({5}));
    });
    expectRefused("DBLibraryUpgradeWouldLoseTitle");
}

// Album data that does not decode refuses the library as damaged: the album
// data block of generation 3 cut short, an album file of the album folder
// that is no archive.
TEST_F(AlbumTallyUpgradeTest, AlbumDataThatDoesNotDecodeRefusesTheLibrary) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    lib.albumDataCut = 12;
    writeLibrary(0, lib);
    expectRefused("DBLibraryUpgradeCorruptLibraryTitle");
}

TEST_F(AlbumTallyUpgradeTest, AnAlbumFileThatIsNoArchiveRefusesTheLibrary) {
    writeLibrary(14);
    std::filesystem::create_directories(mRoot.file("Albums/Broken"));
    const uint8_t notAnArchive[] = {0x04, 0x0b, 't', 'y', 'p'};
    ASSERT_TRUE(kr::fs::writeFile(mRoot.file("Albums/Broken/Album.data"), notAnArchive, sizeof notAnArchive));
    expectRefused("DBLibraryUpgradeCorruptLibraryTitle");
}

}  // namespace

// An album of an older library that collapsed two events and opened a stack
// keeps them in the new database and has them again when the new library is
// opened.
TEST_F(AlbumTallyUpgradeTest, ClosedEventsAndOpenStacksOfAnOldAlbumReachTheNewLibrary) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_EQ(lib.albums[0].key, 15u);
    ASSERT_EQ(lib.events.size(), 2u);
    ASSERT_EQ(lib.events[0].key, 13u);
    lib.albums[0].blocks = {{"ClosedRolls", {13, 0, 0, 0, 14, 0, 0, 0}}, {"ClosedStacks", {7, 0, 0, 0}}};
    writeLibrary(0, lib);
    auto document = makeRef<ArchiveDocument>();
    ASSERT_TRUE(document->initializeForUpgradeFromPath(mRoot.ns())) << ::testing::PrintToString(mAlerts.shown);
    // The column holds the archive of the set, worked out by hand.
    const std::string head =
        "040B" "73747265616D7479706564" "81E803"  // streamer version, "streamtyped", system 1000
        "840140" "84"                             // "@", a new object
        "8484" "0A" "4E53496E646578536574" "00"                // class NSIndexSet, version 0
        "8484" "08" "4E534F626A656374" "00" "85"              // NSObject, end of the chain
        "840149";                                              // "I": the range count
    const std::string range = "840D" "7B5F4E5352616E67653D49497D";  // "{_NSRange=II}"
    EXPECT_EQ(single("SELECT hex(closedRolls) FROM SqAlbum WHERE primaryKey = 15"), head + "01" + range + "0D02" "86");
    EXPECT_EQ(single("SELECT hex(closedStacks) FROM SqAlbum WHERE primaryKey = 15"), head + "01" + range + "0701" "86");
    EXPECT_EQ(single("SELECT count(*) FROM SqAlbum WHERE closedRolls IS NOT NULL OR closedStacks IS NOT NULL"), "1");
    document->close();
    document = nullptr;

    auto reopened = makeRef<DBDocument>();
    ASSERT_TRUE(reopened->setRoot(mRoot.ns(), true));
    auto *mgr = dynamic_cast<AlbumMgr *>(reopened->albumMgr());
    ASSERT_TRUE(mgr);
    Album *favourites = mgr->albumWithKey(15), *holiday = mgr->albumWithKey(16);
    ASSERT_TRUE(favourites && holiday);
    EXPECT_FALSE(favourites->isRollOpenForKey(13));
    EXPECT_FALSE(favourites->isRollOpenForKey(14));
    EXPECT_TRUE(favourites->isRollOpenForKey(15));
    EXPECT_TRUE(favourites->isStackOpenForKey(7));
    EXPECT_TRUE(holiday->isRollOpenForKey(13));
    EXPECT_FALSE(holiday->isStackOpenForKey(7));
    reopened->close();
}
