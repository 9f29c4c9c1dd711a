// Copies of a library document for export: chosen photos with their events,
// or chosen albums with their photos, in a mounted document over the same
// root; a cancel answers nothing. What the copies must hold is read from the
// library's database with SQLite itself.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Upgrade/ArchiveDocument.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <sstream>

namespace {

using namespace app_test;

struct Progress : DBCopyProgress {
    bool isIndeterminate() const override { return indeterminate; }
    void setRange(double lo, double hi) override { minValue = lo, maxValue = hi, indeterminate = false; }
    void advance(double by) override { done += by; }
    bool isCancelled() const override { return cancelAt > 0 && done >= cancelAt; }
    bool indeterminate = true;
    double minValue = -1, maxValue = -1, done = 0, cancelAt = 0;
};

class DocumentCopiesTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Export Library";
        std::string error;
        ASSERT_TRUE(oldlib::makeOldLibrary(mRoot, 3, 12, &error)) << error;
        mDocument = makeRef<ArchiveDocument>();
        ASSERT_TRUE(mDocument->initializeForUpgradeFromPath(NSSTR(mRoot)));
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        AppTest::TearDown();
    }
    std::string sql(const std::string &query)
    {
        return upgrade_test::commandOutput("sqlite3 '" + mRoot + "/KestroMain.db' \"" + query + "\"");
    }
    std::vector<KRPhotoInfo *> photos(const std::vector<uint32_t> &keys)
    {
        std::vector<KRPhotoInfo *> found;
        for (uint32_t key : keys)
            if (KRPhotoInfo *p = mDocument->db()->photoForKey(key))
                found.push_back(p);
        return found;
    }
    Album *album(const char *name)
    {
        return static_cast<AlbumMgr *>(mDocument->albumMgr())->findWithSameCapitalization(NSSTR(name));
    }
    static std::string keysText(std::vector<Key> keys)
    {
        std::sort(keys.begin(), keys.end());
        std::ostringstream s;
        for (Key k : keys)
            s << k << "\n";
        return s.str();
    }

    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
};

TEST_F(DocumentCopiesTest, ChosenPhotosAreCopiedWithTheirEventsAndTheLibraryAlbum)
{
    const std::vector<uint32_t> chosen = {1, 2, 12};
    Progress progress;
    Ref<DBDocument> copy = mDocument->documentWithPhotos(photos(chosen), &progress);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isMounted());
    EXPECT_EQ(copy->rootNoPackaging()->UTF8String(), mRoot);
    EXPECT_EQ(progress.maxValue, 3);
    EXPECT_EQ(progress.done, 3);
    ImageDB *store = copy->db();
    EXPECT_FALSE(store->isTemporary());
    store->beginTransaction();
    EXPECT_EQ(store->count(), 3u);
    for (uint32_t key : chosen) {
        KRPhotoInfo *photo = store->photoForKey(key);
        ASSERT_NE(photo, nullptr) << key;
        KRPhotoInfo *original = mDocument->db()->photoForKey(key);
        EXPECT_NE(photo, original);
        EXPECT_EQ(photo->eventKey(), std::stoul(sql("select event from SqPhotoInfo where primaryKey = " +
                                                  std::to_string(key))));
        ASSERT_TRUE(photo->fileImage(kKRImageCurrent));
        EXPECT_TRUE(photo->fileImage(kKRImageCurrent)->fileInfo().path(0)->isEqualToString(
            original->fileImage(kKRImageCurrent)->fileInfo().path(0)));
        KRRoll *event = store->rollForKey(photo->eventKey());
        ASSERT_NE(event, nullptr);
        // The source event's key photo when it was copied too, else one of the copies.
        const uint32_t keyPhoto = uint32_t(
            std::stoul(sql("select keyPhotoKey from SqEvent where primaryKey = " + std::to_string(photo->eventKey()))));
        if (std::count(chosen.begin(), chosen.end(), keyPhoto))
            EXPECT_EQ(event->keyPhotoKey(), keyPhoto);
        else
            EXPECT_TRUE(std::count(chosen.begin(), chosen.end(), event->keyPhotoKey())) << event->keyPhotoKey();
    }
    EXPECT_EQ(store->photoForKey(3), nullptr);
    EXPECT_EQ(store->rollCount(), std::stoul(sql("select count(distinct event) from SqPhotoInfo where primaryKey in "
                                                 "(1, 2, 12)")));
    store->endTransaction();
    auto *manager = dynamic_cast<AlbumMgr *>(copy->albumMgr());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->archiveAlbum(), nullptr);
    EXPECT_EQ(manager->archiveAlbum()->key(), 999000u);
    EXPECT_EQ(manager->archiveAlbum()->sortOrder(),
              dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum()->sortOrder());
    copy->close();
    EXPECT_EQ(sql("select count(*) from SqPhotoInfo"), "12\n");  // the library itself is as it was
}

TEST_F(DocumentCopiesTest, AlbumsAreCopiedWithTheirPhotosAndTheLibraryAlbumIsNotCopied)
{
    Album *favourites = album("Favourites");
    ASSERT_NE(favourites, nullptr);
    Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
    mDocument->db()->beginWriteTransaction();
    favourites->setSortOrder(3);
    mDocument->db()->endTransaction();
    Progress progress;
    progress.indeterminate = false;
    Ref<DBDocument> copy = mDocument->documentWithAlbums({favourites, library}, &progress);
    ASSERT_TRUE(copy);
    EXPECT_EQ(progress.maxValue, 12 + 2);  // every photo (the library album is among them), both albums
    EXPECT_EQ(progress.done, 12 + 1);      // the library album is not copied
    auto *manager = dynamic_cast<AlbumMgr *>(copy->albumMgr());
    ASSERT_NE(manager, nullptr);
    Album *copied = manager->findWithSameCapitalization("Favourites"_ns);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, favourites);
    EXPECT_EQ(copied->key(), favourites->key());
    EXPECT_EQ(copied->sortOrder(), 3);  // the album's settings come along
    ASSERT_TRUE(copied->uid() && favourites->uid());
    EXPECT_FALSE(copied->uid()->isEqualToString(favourites->uid()));  // a static copy is another album
    EXPECT_EQ(keysText(copied->photoKeys()),
              sql("select j.sqPhotoInfo from SqAlbum a join AlbumsPhotosJoin j on j.sqAlbum = a.primaryKey "
                  "where a.name = 'Favourites' order by j.sqPhotoInfo"));
    copy->close();

    Progress only;
    Ref<DBDocument> favouritesOnly = mDocument->documentWithAlbums({favourites}, &only);
    ASSERT_TRUE(favouritesOnly);
    favouritesOnly->db()->beginTransaction();
    EXPECT_EQ(favouritesOnly->db()->count(), 6u);
    favouritesOnly->db()->endTransaction();
    favouritesOnly->close();
}

TEST_F(DocumentCopiesTest, ACancelledCopyAnswersNothing)
{
    struct Case {
        const char *name;
        double cancelAt;
        bool albums;
    } cases[] = {
        {"photos, at the second photo", 2, false},
        {"albums, while copying photos", 3, true},
        {"albums, at the album", 7, true},  // six photos, then the album
    };
    for (const Case &c : cases) {
        Progress progress;
        progress.cancelAt = c.cancelAt;
        Ref<DBDocument> copy = c.albums ? mDocument->documentWithAlbums({album("Favourites")}, &progress)
                                        : mDocument->documentWithPhotos(photos({1, 2, 3}), &progress);
        EXPECT_FALSE(copy) << c.name;
        EXPECT_EQ(progress.done, c.cancelAt) << c.name;  // nothing more after the cancel
    }
}

}  // namespace
